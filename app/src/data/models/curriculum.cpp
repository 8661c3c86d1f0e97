/*
 * Converts a child's curriculum between JSON and nested records, in both directions. Reading runs
 * top-down: the volume reads its units, each unit its lessons and each lesson its characters, so
 * an exception from deep in the tree leaves through the outer readers and no partial volume is
 * returned. Writing walks the same tree with the same member names. Counts, flags and next-lesson
 * markers are taken as sent and are not checked against the characters.
 */
#include "data/models/curriculum.h"

#include "core/errors/errors.h"
#include "data/models/json_read.h"

#include <QJsonArray>

namespace mt {

namespace {

QJsonValue refOrNull(const std::optional<CurriculumLessonRef> &ref)
{
    return ref ? QJsonValue(ref->toJson()) : QJsonValue(QJsonValue::Null);
}

// A lesson reference where the member is an object; anything else means none.
std::optional<CurriculumLessonRef> optionalRef(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    // Only the container is read leniently: a null, a text or a missing member gives none, but an
    // object lacking "unit" still throws from CurriculumLessonRef::fromJson.
    if (!value.isObject())
        return std::nullopt;
    return CurriculumLessonRef::fromJson(value);
}

// Every element of a required list must be an object and is read by `read`.
template <typename T, typename Read>
QList<T> requiredObjectList(const QJsonObject &object, QStringView key, Read read)
{
    const QJsonArray array = json::requiredList(object, key);
    QList<T> items;
    items.reserve(array.size());
    // The object check runs before `read`, so a bad element is reported under its list: a number
    // inside "chars" fails with a message about an element of "chars". The first failing element
    // ends the read.
    for (const QJsonValue &element : array)
        items.append(read(json::requireObject(element, QStringLiteral("\"%1\" 的元素").arg(key))));
    return items;
}

template <typename T>
QJsonArray toJsonArray(const QList<T> &items)
{
    QJsonArray array;
    for (const T &item : items)
        array.append(item.toJson());
    return array;
}

} // namespace

CurriculumCharState parseCurriculumCharState(const QJsonValue &value)
{
    // Names match exactly, case included. A value that is not a text skips the comparisons and
    // reaches the same throw, where jsonTextForm makes it printable: an absent state is reported
    // as "null", the number 3 as "3".
    if (value.isString()) {
        const QString name = value.toString();
        if (name == u"pending")
            return CurriculumCharState::pending;
        if (name == u"learned")
            return CurriculumCharState::learned;
        if (name == u"review")
            return CurriculumCharState::review;
    }
    throw FormatError(QStringLiteral("未知课程字状态: ") + jsonTextForm(value));
}

QString curriculumCharStateName(CurriculumCharState state)
{
    // Without a default branch, a compiler with switch warnings can point here when a state is
    // added. parseCurriculumCharState needs the matching name too, or written data could not be
    // read back.
    switch (state) {
    case CurriculumCharState::pending: return QStringLiteral("pending");
    case CurriculumCharState::learned: return QStringLiteral("learned");
    case CurriculumCharState::review: return QStringLiteral("review");
    }
    return QString();
}

CurriculumLessonRef CurriculumLessonRef::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json::requireObject(json, u"课次坐标");
    // Braced initialisers are evaluated left to right, so a wrong volume is reported before a
    // wrong unit or lesson. Their order must follow the field order of the struct.
    return {json::requiredNumber(o, u"volume"), json::requiredNumber(o, u"unit"), json::requiredNumber(o, u"lesson")};
}

QJsonObject CurriculumLessonRef::toJson() const
{
    return QJsonObject{{QStringLiteral("volume"), volume}, {QStringLiteral("unit"), unit}, {QStringLiteral("lesson"), lesson}};
}

CurriculumChar CurriculumChar::fromJson(const QJsonValue &json, const QUrl &assetBase)
{
    const QJsonObject o = json::requireObject(json, u"课程字");
    CurriculumChar c;
    c.id = json::requiredNumber64(o, u"id");
    c.character = json::requiredText(o, u"char");
    c.pinyin = json::requiredText(o, u"pinyin");
    c.curriculumOrder = json::requiredNumber(o, u"curriculumOrder");
    c.state = parseCurriculumCharState(o.value(u"state"));
    c.scene = json::assetAddress(o.value(QLatin1String("scene")), assetBase);
    return c;
}

QJsonObject CurriculumChar::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("char"), character},
        {QStringLiteral("pinyin"), pinyin},
        {QStringLiteral("curriculumOrder"), curriculumOrder},
        {QStringLiteral("state"), curriculumCharStateName(state)},
    };
    // Left out rather than written as null, unlike the optional members of lessons and volumes;
    // the reader takes both as no scene.
    if (scene)
        o.insert(QStringLiteral("scene"), *scene);
    return o;
}

CurriculumLesson CurriculumLesson::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json::requireObject(json, u"课次");
    CurriculumLesson l;
    l.volume = json::requiredNumber(o, u"volume");
    l.unit = json::requiredNumber(o, u"unit");
    l.lesson = json::requiredNumber(o, u"lesson");
    // The lambda supplies the default asset host: a plain pointer to CurriculumChar::fromJson
    // would need two arguments, while requiredObjectList passes one. Reading a lesson therefore
    // offers no way to use another base.
    l.chars = requiredObjectList<CurriculumChar>(o, u"chars", [](const QJsonValue &c) { return CurriculumChar::fromJson(c); });
    l.completed = json::requiredBool(o, u"completed");
    l.learnedCount = json::requiredNumber(o, u"learnedCount");
    l.reviewDueCount = json::requiredNumber(o, u"reviewDueCount");
    l.locked = json::requiredBool(o, u"locked");
    l.nextCharId = json::optionalNumber64(o, u"nextCharId");
    return l;
}

QJsonObject CurriculumLesson::toJson() const
{
    return QJsonObject{
        {QStringLiteral("volume"), volume},
        {QStringLiteral("unit"), unit},
        {QStringLiteral("lesson"), lesson},
        {QStringLiteral("chars"), toJsonArray(chars)},
        {QStringLiteral("completed"), completed},
        {QStringLiteral("learnedCount"), learnedCount},
        {QStringLiteral("reviewDueCount"), reviewDueCount},
        {QStringLiteral("locked"), locked},
        {QStringLiteral("nextCharId"), json::orNull(nextCharId)},
    };
}

CurriculumUnit CurriculumUnit::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json::requireObject(json, u"单元");
    CurriculumUnit u;
    u.unit = json::requiredNumber(o, u"unit");
    u.lessons = requiredObjectList<CurriculumLesson>(o, u"lessons", &CurriculumLesson::fromJson);
    return u;
}

QJsonObject CurriculumUnit::toJson() const
{
    return QJsonObject{{QStringLiteral("unit"), unit}, {QStringLiteral("lessons"), toJsonArray(lessons)}};
}

CurriculumVolume CurriculumVolume::fromJson(const QJsonValue &json)
{
    const QJsonObject o = json::requireObject(json, u"课程册");
    const std::optional<QString> curriculumVersion = json::optionalText(o, u"curriculumVersion");
    const std::optional<QString> contentVersion = json::optionalText(o, u"contentVersion");
    // Checked ahead of the other members, so a volume with no version and broken units reports the
    // missing version. A version of another type, such as a number, has already failed with a
    // TypeError in optionalText.
    if (!curriculumVersion || curriculumVersion->isEmpty() || !contentVersion || contentVersion->isEmpty())
        throw FormatError(QStringLiteral("课程版本信息缺失"));

    CurriculumVolume v;
    v.curriculumVersion = *curriculumVersion;
    v.contentVersion = *contentVersion;
    v.childId = json::requiredNumber64(o, u"childId");
    v.volume = json::requiredNumber(o, u"volume");
    v.units = requiredObjectList<CurriculumUnit>(o, u"units", &CurriculumUnit::fromJson);
    v.globalNextLesson = optionalRef(o, u"globalNextLesson");
    v.globalNextCharId = json::optionalNumber64(o, u"globalNextCharId");
    v.volumeNextLesson = optionalRef(o, u"volumeNextLesson");
    return v;
}

QJsonObject CurriculumVolume::toJson() const
{
    return QJsonObject{
        {QStringLiteral("childId"), childId},
        {QStringLiteral("volume"), volume},
        {QStringLiteral("curriculumVersion"), curriculumVersion},
        {QStringLiteral("contentVersion"), contentVersion},
        {QStringLiteral("units"), toJsonArray(units)},
        {QStringLiteral("globalNextLesson"), refOrNull(globalNextLesson)},
        {QStringLiteral("globalNextCharId"), json::orNull(globalNextCharId)},
        {QStringLiteral("volumeNextLesson"), refOrNull(volumeNextLesson)},
    };
}

CurriculumLesson CurriculumVolume::lessonAt(int unitNumber, int lessonNumber) const
{
    for (const CurriculumUnit &u : units) {
        if (u.unit != unitNumber)
            continue;
        for (const CurriculumLesson &l : u.lessons) {
            // Matches on the lesson's own number alone; the volume and unit stored in it are not
            // compared. The result is a copy, so changing it leaves this volume as it was.
            if (l.lesson == lessonNumber)
                return l;
        }
        break; // only the first unit with that number is searched
    }
    throw StateError(QStringLiteral("第 %1 单元第 %2 课不存在").arg(unitNumber).arg(lessonNumber));
}

} // namespace mt
