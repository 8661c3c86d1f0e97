/*
 * Converts a character's teaching record between JSON and the Character value. Reading takes the
 * required members first, settles the stage from "stage" or else "level", fills plain defaults for
 * missing optional members, and resolves the voice and scene references against the asset base.
 * Several members are looked up under a camel-case name and then a snake-case one, while writing
 * produces the snake-case names alone, so an object written here can be read back by the same
 * reader.
 */
#include "data/models/character.h"

#include "core/errors/errors.h"
#include "data/models/json_read.h"

#include <QJsonArray>

namespace mt {

namespace {

// The member under `camel`, or under `snake` when the first is absent or null.
QJsonValue camelOrSnake(const QJsonObject &object, QStringView camel, QStringView snake, QStringView &usedKey)
{
    // An explicit null under the camel name also falls through to the snake name. When neither
    // holds a value, the snake name is the one reported and its absent or null value is returned.
    const QJsonValue value = object.value(camel);
    if (!json::isAbsent(value)) {
        usedKey = camel;
        return value;
    }
    usedKey = snake;
    return object.value(snake);
}

std::optional<QString> optionalTextEither(const QJsonObject &object, QStringView camel, QStringView snake)
{
    QStringView key;
    const QJsonValue value = camelOrSnake(object, camel, snake, key);
    return json::optionalText(value, key); // a type error names the key actually used
}

// The stage derived from a level such as "L3": the decimal integer after the first character.
std::optional<int> stageFromLevel(const std::optional<QString> &level)
{
    // The first character is skipped unchecked, so "X3" gives 3 just like "L3"; a lone "L" gives
    // none.
    if (!level || level->size() < 2)
        return std::nullopt;
    const QStringView digits = QStringView(*level).mid(1);
    qsizetype start = 0;
    if (digits.front() == u'+' || digits.front() == u'-')
        start = 1;
    // A sign needs at least one digit after it: "L-2" gives -2 here, but "L+" gives none.
    if (start == digits.size())
        return std::nullopt;
    // Checked by hand because toInt tolerates surrounding whitespace, which would let "L 3"
    // through as 3.
    for (qsizetype i = start; i < digits.size(); ++i) {
        if (digits.at(i) < u'0' || digits.at(i) > u'9')
            return std::nullopt;
    }
    // Digits too large for an int, as in "L99999999999", give none instead of a wrapped number.
    bool ok = false;
    const int value = digits.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

Character Character::fromJson(const QJsonValue &json, const QUrl &assetBase)
{
    const QJsonObject o = json::requireObject(json, u"汉字");
    Character c;
    c.id = json::requiredInteger64(o, u"id");
    c.character = json::requiredText(o, u"char");
    c.pinyin = json::requiredText(o, u"pinyin");

    // An explicit stage wins and is taken without a range check: "stage" 0 stays 0, whereas level
    // "L0" derives 0, is dropped and ends as 1.
    std::optional<int> stage = json::optionalInteger(o, u"stage");
    if (!stage) {
        stage = stageFromLevel(json::optionalText(o, u"level"));
        if (stage && *stage < 1) // a derived stage is at least 1
            stage.reset();
    }
    c.stage = stage.value_or(1);

    c.theme = json::optionalText(o, u"theme").value_or(QString());
    c.strokes = json::optionalInteger(o, u"strokes").value_or(0);
    c.radical = json::optionalText(o, u"radical").value_or(QString());
    c.sentence = json::optionalText(o, u"sentence").value_or(QString());
    c.ziLi = optionalTextEither(o, u"ziLi", u"zi_li").value_or(QString());

    const QJsonArray words = json::optionalList(o, u"words");
    c.words.reserve(words.size());
    for (const QJsonValue &word : words) {
        // One element that is not a text fails the whole character; it is not skipped.
        if (!word.isString())
            throw TypeError(QStringLiteral("成员 \"words\" 的元素必须是文本"));
        c.words.append(word.toString());
    }

    QStringView questionKey;
    const QJsonValue questionType = camelOrSnake(o, u"questionType", u"question_type", questionKey);
    // Unlike the other text members, a question type of another JSON type is ignored without an
    // error.
    if (questionType.isString())
        c.questionType = questionType.toString();

    // A bad voice address is no voice, like an absent one: one bad address must not make the
    // whole character unreadable.
    c.audioZili = json::assetAddress(optionalTextEither(o, u"audioZili", u"audio_zili"), assetBase);
    c.audioChar = json::assetAddress(optionalTextEither(o, u"audioChar", u"audio_char"), assetBase);
    c.audioWord0 = json::assetAddress(optionalTextEither(o, u"audioWord0", u"audio_word0"), assetBase);
    c.audioWord1 = json::assetAddress(optionalTextEither(o, u"audioWord1", u"audio_word1"), assetBase);
    c.audioSentence = json::assetAddress(optionalTextEither(o, u"audioSentence", u"audio_sentence"), assetBase);
    // The scene is read more leniently still: a member of any other type is no picture either.
    c.scene = json::assetAddress(o.value(QLatin1String("scene")), assetBase);
    return c;
}

QJsonObject Character::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("char"), character},
        {QStringLiteral("pinyin"), pinyin},
        {QStringLiteral("stage"), stage},
        {QStringLiteral("theme"), theme},
        {QStringLiteral("strokes"), strokes},
        {QStringLiteral("radical"), radical},
        {QStringLiteral("zi_li"), ziLi},
        {QStringLiteral("words"), QJsonArray::fromStringList(words)},
        {QStringLiteral("sentence"), sentence},
        {QStringLiteral("question_type"), json::orNull(questionType)},
        {QStringLiteral("audio_zili"), json::orNull(audioZili)},
        {QStringLiteral("audio_char"), json::orNull(audioChar)},
        {QStringLiteral("audio_word0"), json::orNull(audioWord0)},
        {QStringLiteral("audio_word1"), json::orNull(audioWord1)},
        {QStringLiteral("audio_sentence"), json::orNull(audioSentence)},
    };
    // Left out entirely when there is no picture, whereas the voices keep their member in the
    // object.
    if (scene)
        o.insert(QStringLiteral("scene"), *scene);
    return o;
}

size_t qHash(const Character &c, size_t seed) noexcept
{
    // Must use no field that operator== leaves out, or equal characters could hash differently and
    // be missed in a QSet or QHash.
    return qHashMulti(seed, c.id, c.character, c.pinyin, c.stage, c.theme);
}

} // namespace mt
