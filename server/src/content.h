// The curriculum: 5 volumes x 10 units x 10 lessons x 3 characters, immutable after start-up.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <filesystem>
#include <optional>
#include <vector>

namespace mingtu {

struct CharInfo {
    int id = 0;
    QString ch;
    QString pinyin;
    int volume = 0, unit = 0, lesson = 0, order = 0;
    QJsonObject record;  // the character as the API returns it
    // Texts the voice engine reads (numbered pinyin), by voice kind.
    QString speechChar, speechZiLi, speechSentence;
    QStringList speechWords;
};

struct LessonInfo {
    int volume = 0, unit = 0, lesson = 0;
    QString title;
    std::array<int, 3> ids{};
    int order() const { return (volume - 1) * 300 + (unit - 1) * 30 + (lesson - 1) * 3 + 1; }
};

class Content {
public:
    static constexpr int kVolumes = 5, kUnits = 10, kLessons = 10, kPerLesson = 3;
    static constexpr int kLessonCount = kVolumes * kUnits * kLessons;

    // Reads the document, checks its shape and builds the lookup tables. Throws on any defect.
    explicit Content(const QByteArray &document);

    const QString &curriculumVersion() const { return curriculumVersion_; }
    const QString &contentVersion() const { return contentVersion_; }
    const CharInfo *byId(int64_t id) const;
    const CharInfo *byChar(const QString &ch) const;
    // Lessons in curriculum order; index = (v-1)*100 + (u-1)*10 + (l-1).
    const std::vector<LessonInfo> &lessons() const { return lessons_; }
    static int lessonIndex(int v, int u, int l) { return (v - 1) * 100 + (u - 1) * 10 + (l - 1); }
    const LessonInfo &lessonOf(const CharInfo &c) const { return lessons_[lessonIndex(c.volume, c.unit, c.lesson)]; }
    size_t size() const { return chars_.size(); }

    // Where a character's scene picture lies on the asset host: scenes/v1/<code point in hex>.webp.
    static std::string scenePath(const QString &ch);
    // Names the scene ("scene") in the record of every character whose picture `exists`.
    void nameScenes(const std::function<bool(const std::string &path)> &exists);

private:
    QString curriculumVersion_, contentVersion_;
    std::vector<CharInfo> chars_;  // by id - 1
    std::vector<LessonInfo> lessons_;
    QHash<QString, int> byChar_;
};

// Loads the content file into the database when its versions differ from the stored copy, then returns the
// file's content. Without a content file the stored copy is used.
const Content &loadContent(const std::filesystem::path &contentFile);
const Content &content();
// Names the scenes the asset host has in the loaded content's records (once the pictures are read).
void nameScenes(const std::function<bool(const std::string &path)> &exists);

}  // namespace mingtu
