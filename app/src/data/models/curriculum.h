#pragma once

#include "core/config/deployment.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// The curriculum tree as the server computes it for one child: volume -> unit -> lesson ->
// character. Strict readers: every malformed member fails the read (FormatError with the text to
// show, TypeError for a member of the wrong type). Numbers are truncated toward zero.
namespace mt {

// A character's state in the curriculum. Its JSON form is the member name.
enum class CurriculumCharState { pending, learned, review };

// "pending", "learned" or "review"; any other value (also absent) fails with a FormatError.
CurriculumCharState parseCurriculumCharState(const QJsonValue &value);
QString curriculumCharStateName(CurriculumCharState state);

// A lesson's coordinate.
struct CurriculumLessonRef {
    int volume = 0;
    int unit = 0;
    int lesson = 0;

    static CurriculumLessonRef fromJson(const QJsonValue &json);
    QJsonObject toJson() const;
    friend bool operator==(const CurriculumLessonRef &, const CurriculumLessonRef &) = default;
};

struct CurriculumChar {
    qint64 id = 0;
    QString character; // the character itself (JSON "char")
    QString pinyin;
    int curriculumOrder = 0; // position in the whole curriculum; larger means later
    CurriculumCharState state = CurriculumCharState::pending;
    // Absolute address of the character's scene picture on the asset host, read leniently: none
    // when absent, not a text or no address.
    std::optional<QString> scene;

    static CurriculumChar fromJson(const QJsonValue &json, const QUrl &assetBase = deployment::assetHost());
    QJsonObject toJson() const;
    friend bool operator==(const CurriculumChar &, const CurriculumChar &) = default;
};

struct CurriculumLesson {
    int volume = 0;
    int unit = 0;
    int lesson = 0;
    QList<CurriculumChar> chars; // in teaching order
    bool completed = false;
    int learnedCount = 0;
    int reviewDueCount = 0;
    bool locked = false;
    std::optional<qint64> nextCharId; // where the server says to continue

    static CurriculumLesson fromJson(const QJsonValue &json);
    QJsonObject toJson() const;
    friend bool operator==(const CurriculumLesson &, const CurriculumLesson &) = default;
};

struct CurriculumUnit {
    int unit = 0;
    QList<CurriculumLesson> lessons;

    static CurriculumUnit fromJson(const QJsonValue &json);
    QJsonObject toJson() const;
    friend bool operator==(const CurriculumUnit &, const CurriculumUnit &) = default;
};

struct CurriculumVolume {
    qint64 childId = 0;
    int volume = 0;
    QString curriculumVersion; // never empty
    QString contentVersion;    // never empty
    QList<CurriculumUnit> units;
    std::optional<CurriculumLessonRef> globalNextLesson; // across all volumes
    std::optional<qint64> globalNextCharId;                // across all volumes
    std::optional<CurriculumLessonRef> volumeNextLesson; // within this volume

    // Fails with the FormatError "课程版本信息缺失" before anything else when a version is absent
    // or empty.
    static CurriculumVolume fromJson(const QJsonValue &json);
    QJsonObject toJson() const;
    friend bool operator==(const CurriculumVolume &, const CurriculumVolume &) = default;

    // The first lesson `lesson` of the first unit `unit`; a StateError
    // "第 <unit> 单元第 <lesson> 课不存在" when either is missing.
    CurriculumLesson lessonAt(int unit, int lesson) const;
};

} // namespace mt
