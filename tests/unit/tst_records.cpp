// The immutable records read from the server and the caches: Character, the curriculum tree and
// the daily plan with its local overlay.

#include "core/errors/errors.h"
#include "data/models/character.h"
#include "data/models/curriculum.h"
#include "data/models/daily_plan.h"
#include "data/models/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace mt;

namespace {

// One JSON value from its text; scalars are accepted too.
QJsonValue j(const QString &text)
{
    QJsonParseError error;
    // The brackets make any JSON value, including a bare number or null, a document QJsonDocument
    // can parse; the value is then the first array element. Thus 3 is parsed as [3].
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    // A typing mistake in a test's JSON aborts the run, so it cannot pass for the failure a test
    // expects.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in test: %s", qPrintable(text));
    return doc.array().at(0);
}

QJsonValue j(const char *text)
{
    // The literals hold Chinese text, so their bytes are decoded as UTF-8.
    return j(QString::fromUtf8(text));
}

// Returns a copy of node with the value at the path set, or removed when value is empty. Qt's JSON
// containers are values, so an inner change has to be written back at each level: the call
// recurses to the last step and rebuilds the parents on the way out.
QJsonValue setAt(const QJsonValue &node, const QStringList &path, qsizetype i, const std::optional<QJsonValue> &value)
{
    const QString &step = path.at(i);
    const bool last = i == path.size() - 1;
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        // In an array the step must be written in digits. Any other text converts to 0 and would
        // silently address the first element.
        const int index = step.toInt();
        // An index equal to the size is allowed for the last step alone, where it appends. Earlier
        // steps need an existing element.
        if (!last)
            array[index] = setAt(array.at(index), path, i + 1, value);
        else if (!value)
            array.removeAt(index);
        else if (index == array.size())
            array.append(*value);
        else
            array[index] = *value;
        return array;
    }
    // A missing or scalar node turns into an empty object here, so a patch can create the objects
    // along its path but would also replace a scalar it runs through.
    QJsonObject object = node.toObject();
    if (!last)
        object[step] = setAt(object.value(step), path, i + 1, value);
    else if (!value)
        object.remove(step);
    else
        object[step] = *value;
    return object;
}

// Applies patches of the form "a/0/b=<json>" (set; an index one past the end appends) or "a/0/b"
// (remove) to a JSON document.
QJsonObject patched(const QJsonObject &base, const QStringList &patches)
{
    // Patches are applied in the order given, each to the result of the one before.
    QJsonValue doc = base;
    for (const QString &patch : patches) {
        const qsizetype eq = patch.indexOf(u'=');
        // Without an equals sign eq is -1, and QString::left with a negative length returns the
        // whole text, so a removal needs no branch of its own. Only the first equals sign splits,
        // so the JSON may contain more, as in audio/a.mp3?v=2.
        const QStringList path = patch.left(eq).split(u'/');
        // The empty optional means removal. It differs from the patch "a=null", which stores a
        // JSON null; the tables use both to tell an absent member from a null one.
        std::optional<QJsonValue> value;
        if (eq >= 0)
            value = j(patch.mid(eq + 1));
        doc = setAt(doc, path, 0, value);
    }
    return doc.toObject();
}

// What a call throws: the kind of error with the message to show; type errors by kind only,
// since their wording is our own.
template <typename F>
QString failureOf(F &&call)
{
    // The specific kinds are caught before std::exception, which would otherwise take them too if
    // they derive from it. An error of another kind gets the prefix "unexpected" and so cannot
    // match an expected text.
    try {
        call();
    } catch (const StateError &e) {
        return QStringLiteral("StateError: ") + e.message();
    } catch (const FormatError &e) {
        return QStringLiteral("FormatError: ") + e.message();
    } catch (const TypeError &) {
        return QStringLiteral("TypeError");
    } catch (const std::exception &e) {
        return QStringLiteral("unexpected: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

// The marker keeps an absent text apart from an empty one. Several tables depend on that
// difference.
QString shown(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("<none>");
}

QString shown(const std::optional<qint64> &number)
{
    return number ? QString::number(*number) : QStringLiteral("<none>");
}

QStringList keysOf(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

const QUrl kAssets(QStringLiteral("https://assets.example.org"));

// The smallest character the tests read without failure. Whatever a patch does not add takes its
// default.
QJsonObject minimalCharacter()
{
    return j(R"({"id": 1, "char": "人", "pinyin": "rén"})").toObject();
}

// The valid volume that the curriculum tables patch one member at a time. The learned count of 2
// covers the learned and the review character, and the next character is the pending one. The test
// of large ids replaces parts of its compact text, so the spellings of childId 7, character 3 and
// both next-character members matter there.
QJsonObject validVolume()
{
    return j(R"({
        "childId": 7, "volume": 1, "curriculumVersion": "cv-2", "contentVersion": "ct-5",
        "units": [{"unit": 1, "lessons": [{
            "volume": 1, "unit": 1, "lesson": 1,
            "chars": [
                {"id": 1, "char": "人", "pinyin": "rén", "curriculumOrder": 1, "state": "learned"},
                {"id": 2, "char": "口", "pinyin": "kǒu", "curriculumOrder": 2, "state": "review"},
                {"id": 3, "char": "手", "pinyin": "shǒu", "curriculumOrder": 3, "state": "pending"}],
            "completed": false, "learnedCount": 2, "reviewDueCount": 1, "locked": false, "nextCharId": 3}]}],
        "globalNextLesson": {"volume": 1, "unit": 1, "lesson": 1},
        "globalNextCharId": 3,
        "volumeNextLesson": null})")
        .toObject();
}

// The valid plan that the plan tables patch. The round trip compares it with the written form
// member for member, so it must contain each member toJson writes, in the same form. The course
// order 370 belongs to volume 2, unit 3, lesson 4. The number 373 may stand for nothing but that
// character, because one test replaces it throughout the text.
QJsonObject validPlan()
{
    return j(R"({
        "planId": "plan-7-2024-03-05", "childId": 7, "date": "2024-03-05", "version": 3,
        "curriculumVersion": "cv-2", "contentVersion": "ct-5",
        "tasks": [{"taskId": "learn-1", "type": "learn", "charIds": [371, 372, 373]},
                  {"taskId": "review-1", "type": "review", "charIds": [11, 12, 13]}],
        "completedTaskIds": ["review-0"],
        "completedNewCharIds": [371],
        "localPendingCompletedIds": [372],
        "localPendingWrongCounts": {"373": 2},
        "completedReviewCharIds": [11],
        "course": {"order": 370, "volume": 2, "unit": 3, "lesson": 4, "title": "第4课"},
        "characterProgress": [{"charId": 371, "todayCorrectCount": 1, "todayWrongCount": 0,
                               "lastResult": "correct", "nextReview": "2024-03-06"}]})")
        .toObject();
}

DailyPlanTask task(const QString &id, const QString &type, const QList<qint64> &charIds)
{
    return {id, type, charIds};
}

} // namespace

// The slots are declared here and defined below by subject. Qt Test runs a slot once for each row
// of the function with the same name and the ending _data. Many rows state patches to a valid
// document together with the value or failure they must lead to.
class TestRecords : public QObject {
    Q_OBJECT

private slots:
    // Character
    void characterDefaults();
    void characterStage_data();
    void characterStage();
    void characterTextFallbacks_data();
    void characterTextFallbacks();
    void characterVoices_data();
    void characterVoices();
    void characterVoicesUseDeploymentHostByDefault();
    void malformedVoiceIsNoVoice_data();
    void malformedVoiceIsNoVoice();
    void idsBeyondIntSurviveTheRoundTrip_data();
    void idsBeyondIntSurviveTheRoundTrip();
    void characterBadMembers_data();
    void characterBadMembers();
    void characterEqualityAndHash();
    void characterRoundTrip();

    // Curriculum
    void volumeReads();
    void badVolumes_data();
    void badVolumes();
    void volumeRoundTrip();
    void charStateNames();
    void lessonAt_data();
    void lessonAt();

    // Daily plan: strict helpers
    void textForm_data();
    void textForm();
    void strictInt_data();
    void strictInt();
    void dateOnly_data();
    void dateOnly();
    void pendingWrongCounts();

    // Daily plan: reads
    void planReads();
    void badPlans_data();
    void badPlans();
    void planRoundTrip();

    // Daily plan: operations
    void withPendingOverlay();
    void withPendingWrong();
    void completeLocally();
    void completedAndRemaining_data();
    void completedAndRemaining();
};

// ---------------------------------------------------------------------------------------------
// Character

void TestRecords::characterDefaults()
{
    const Character c = Character::fromJson(minimalCharacter(), kAssets);
    // Absent plain texts read as empty, while the question type and the five voices read as none
    // and are written as null. Comparing the whole object also shows that toJson writes no further
    // members.
    QCOMPARE(c.toJson(), j(R"({
        "id": 1, "char": "人", "pinyin": "rén", "stage": 1, "theme": "", "strokes": 0, "radical": "",
        "zi_li": "", "words": [], "sentence": "", "question_type": null, "audio_zili": null,
        "audio_char": null, "audio_word0": null, "audio_word1": null, "audio_sentence": null})")
                              .toObject());
}

void TestRecords::characterStage_data()
{
    QTest::addColumn<QStringList>("patches");
    QTest::addColumn<int>("stage");

    // The stage comes from three sources in turn: a stage that is not null, then the number after
    // the L of the level, then 1.
    QTest::newRow("explicit") << QStringList{"stage=4"} << 4;
    QTest::newRow("explicit wins over level") << QStringList{"stage=5", R"(level="L2")"} << 5;
    // An explicit 0 is taken as it is, whereas level L0 further down is raised to 1.
    QTest::newRow("explicit zero is kept") << QStringList{"stage=0"} << 0;
    QTest::newRow("null stage, level L3") << QStringList{"stage=null", R"(level="L3")"} << 3;
    QTest::newRow("level L2") << QStringList{R"(level="L2")"} << 2;
    // The whole number after the letter counts, not just its first digit.
    QTest::newRow("level L10") << QStringList{R"(level="L10")"} << 10;
    QTest::newRow("level L") << QStringList{R"(level="L")"} << 1;
    QTest::newRow("empty level") << QStringList{R"(level="")"} << 1;
    QTest::newRow("no level") << QStringList{} << 1;
    QTest::newRow("null level") << QStringList{"level=null"} << 1;
    QTest::newRow("level Lx") << QStringList{R"(level="Lx")"} << 1;
    // Digits followed by something else are not read as 2; the level then gives the default.
    QTest::newRow("level L2x") << QStringList{R"(level="L2x")"} << 1;
    QTest::newRow("level L0 derives at least 1") << QStringList{R"(level="L0")"} << 1;
    // The number does not fit an int. That leads to the default stage and not to a failure.
    QTest::newRow("level too large") << QStringList{R"(level="L99999999999")"} << 1;
}

void TestRecords::characterStage()
{
    QFETCH(QStringList, patches);
    QFETCH(int, stage);
    QCOMPARE(Character::fromJson(patched(minimalCharacter(), patches), kAssets).stage, stage);
}

void TestRecords::characterTextFallbacks_data()
{
    QTest::addColumn<QStringList>("patches");
    QTest::addColumn<QString>("ziLi");
    QTest::addColumn<QString>("questionType");

    QTest::newRow("camel") << QStringList{R"(ziLi="人字像人")", R"(questionType="choice")"} << "人字像人"
                           << "choice";
    QTest::newRow("snake") << QStringList{R"(zi_li="两条腿")", R"(question_type="pinyin")"} << "两条腿"
                           << "pinyin";
    // A null in camel case counts as absent, so the snake-case member is read.
    QTest::newRow("camel null falls back to snake")
        << QStringList{"ziLi=null", R"(zi_li="两条腿")", "questionType=null", R"(question_type="listen")"}
        << "两条腿"
        << "listen";
    // An empty text is a value, so it hides the snake-case member. For the question type, absent
    // in both forms, the marker for none is expected.
    QTest::newRow("empty camel text is kept") << QStringList{R"(ziLi="")", R"(zi_li="两条腿")"} << ""
                                              << "<none>";
    QTest::newRow("camel first when both") << QStringList{R"(ziLi="a")", R"(zi_li="b")", R"(questionType="x")",
                                                          R"(question_type="y")"}
                                           << "a"
                                           << "x";
    // The question type is more lenient than the other texts: a wrong type gives none here, while
    // a number for ziLi fails the character.
    QTest::newRow("question type number is none") << QStringList{"question_type=3"} << "" << "<none>";
    // The camel-case member is chosen because it is not null, and only then found not to be a
    // text. The snake-case member is not consulted again.
    QTest::newRow("question type of wrong type hides snake")
        << QStringList{"questionType=true", R"(question_type="y")"} << ""
        << "<none>";
}

void TestRecords::characterTextFallbacks()
{
    QFETCH(QStringList, patches);
    QFETCH(QString, ziLi);
    QFETCH(QString, questionType);
    const Character c = Character::fromJson(patched(minimalCharacter(), patches), kAssets);
    QCOMPARE(c.ziLi, ziLi);
    QCOMPARE(shown(c.questionType), questionType);
}

void TestRecords::characterVoices_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("patches");
    QTest::addColumn<QString>("field"); // snake-case member of toJson
    QTest::addColumn<QString>("address");

    const QString host = QStringLiteral("https://assets.example.org");
    // This row and the next two differ in where the slash between host and path comes from. The
    // result has exactly one in each case.
    QTest::newRow("rooted path") << host << QStringList{R"(audioChar="/audio/a.mp3")"} << "audio_char"
                                 << "https://assets.example.org/audio/a.mp3";
    QTest::newRow("relative path") << host << QStringList{R"(audioChar="audio/a.mp3")"} << "audio_char"
                                   << "https://assets.example.org/audio/a.mp3";
    QTest::newRow("base with slash") << host + u'/' << QStringList{R"(audioChar="audio/a.mp3")"} << "audio_char"
                                     << "https://assets.example.org/audio/a.mp3";
    // Dot segments are resolved here: ./x/../audio/a.mp3 goes into x, back out and ends at
    // /audio/a.mp3.
    QTest::newRow("dot segments") << host << QStringList{R"(audioChar="./x/../audio/a.mp3")"} << "audio_char"
                                  << "https://assets.example.org/audio/a.mp3";
    QTest::newRow("query kept") << host << QStringList{R"(audioChar="audio/a.mp3?v=2")"} << "audio_char"
                                << "https://assets.example.org/audio/a.mp3?v=2";
    // An absolute address may name another host, port and scheme and is kept as it is. Character
    // voices are not tied to the asset host the way picture-book assets are.
    QTest::newRow("absolute unchanged") << host << QStringList{R"(audioChar="http://cdn.example.com:8080/v/a.mp3")"}
                                        << "audio_char"
                                        << "http://cdn.example.com:8080/v/a.mp3";
    QTest::newRow("network path takes base scheme")
        << host << QStringList{R"(audioChar="//cdn.example.com/a.mp3")"} << "audio_char"
        << "https://cdn.example.com/a.mp3";
    // The character's three UTF-8 bytes E4 BA BA appear percent-encoded in the result.
    QTest::newRow("non-ASCII path percent-encoded")
        << host << QStringList{R"(audioChar="/audio/人.mp3")"} << "audio_char"
        << "https://assets.example.org/audio/%E4%BA%BA.mp3";
    QTest::newRow("empty is none") << host << QStringList{R"(audioChar="")"} << "audio_char"
                                   << "<none>";
    QTest::newRow("absent is none") << host << QStringList{} << "audio_char"
                                    << "<none>";
    // The empty camel-case address wins over the snake-case one and then means no voice, so the
    // two steps happen in this order.
    QTest::newRow("empty camel is none, no fallback")
        << host << QStringList{R"(audioChar="")", R"(audio_char="/b.mp3")"} << "audio_char"
        << "<none>";
    QTest::newRow("null camel falls back")
        << host << QStringList{"audioChar=null", R"(audio_char="/b.mp3")"} << "audio_char"
        << "https://assets.example.org/b.mp3";
    // From here on the rows go through the remaining voice members, so that a mix-up between two
    // of them would show.
    QTest::newRow("audio_zili") << host << QStringList{R"(audio_zili="z.mp3")"} << "audio_zili"
                                << "https://assets.example.org/z.mp3";
    QTest::newRow("audioZili") << host << QStringList{R"(audioZili="z.mp3")"} << "audio_zili"
                               << "https://assets.example.org/z.mp3";
    QTest::newRow("audio_word0") << host << QStringList{R"(audio_word0="/w0.mp3")"} << "audio_word0"
                                 << "https://assets.example.org/w0.mp3";
    QTest::newRow("audioWord1") << host << QStringList{R"(audioWord1="/w1.mp3")"} << "audio_word1"
                                << "https://assets.example.org/w1.mp3";
    QTest::newRow("audio_sentence") << host << QStringList{R"(audio_sentence="/s.mp3")"} << "audio_sentence"
                                    << "https://assets.example.org/s.mp3";
}

void TestRecords::characterVoices()
{
    QFETCH(QString, base);
    QFETCH(QStringList, patches);
    QFETCH(QString, field);
    QFETCH(QString, address);
    const Character c = Character::fromJson(patched(minimalCharacter(), patches), QUrl(base));
    // The voice is looked up in the written form, which lets one table reach all five members by
    // name.
    const QJsonValue written = c.toJson().value(field);
    // A member missing from the written form is undefined and not null. It would give an empty
    // text and fail the comparison instead of passing as none.
    QCOMPARE(written.isNull() ? QStringLiteral("<none>") : written.toString(), address);
}

void TestRecords::malformedVoiceIsNoVoice_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("unclosed IPv6 host") << "http://[::1/a.mp3";
    QTest::newRow("bracket in host") << "http://exa[mple.com/a.mp3";
    // Ports end at 65535, so the address cannot be parsed.
    QTest::newRow("port out of range") << "https://host:99999/a.mp3";
    QTest::newRow("space in host") << "http://a b.com/x.mp3";
    // The encoding does not help: decoded, the host still contains a space.
    QTest::newRow("encoded space in host") << "https://ex%20ample.com/a.mp3";
    QTest::newRow("bad IPv6 in network path") << "//[x]/a.mp3";
    QTest::newRow("colons only") << "::::";
    // The scheme and path are well formed, but a web address without a host gives nothing to fetch
    // from.
    QTest::newRow("no host") << "http:///a.mp3";
}

void TestRecords::malformedVoiceIsNoVoice()
{
    // One bad address gives no voice for that member; the rest of the character reads as usual.
    QFETCH(QString, address);
    // Adds one good voice and a sentence that must survive next to the bad addresses.
    QJsonObject json = patched(minimalCharacter(), {R"(audio_word0="/w0.mp3")", R"(sentence="人来了")"});
    // The address is inserted as a value and not through a patch, so it needs no JSON quoting. It
    // goes into one camel-case and one snake-case member.
    json.insert("audioChar", address);
    json.insert("audio_sentence", address);
    const Character c = Character::fromJson(json, kAssets);
    QVERIFY(!c.audioChar);
    QVERIFY(!c.audioSentence);
    QCOMPARE(shown(c.audioWord0), "https://assets.example.org/w0.mp3");
    QCOMPARE(c.sentence, "人来了");
    QCOMPARE(c.id, Character::fromJson(minimalCharacter(), kAssets).id);
    // The cached form reads back the same.
    QCOMPARE(Character::fromJson(c.toJson(), kAssets).toJson(), c.toJson());
}

void TestRecords::idsBeyondIntSurviveTheRoundTrip_data()
{
    // The id stays text until it is placed in the JSON. On the way through a double,
    // 9007199254740993 would become 9007199254740992.
    QTest::addColumn<QString>("id"); // decimal text, put into the JSON as a number
    QTest::newRow("2^31") << "2147483648";
    // Cut to 32 bits this id becomes 7, which is the child id of the fixtures, so a loss of the
    // upper half would name a different, plausible child.
    QTest::newRow("2^32 + 7") << "4294967303";
    QTest::newRow("2^53 + 1") << "9007199254740993";
}

void TestRecords::idsBeyondIntSurviveTheRoundTrip()
{
    // Child and character ids read from the server's JSON keep their value (an int would make
    // them another child or character), and the cached form reads back the same.
    QFETCH(QString, id);
    const qint64 expected = id.toLongLong();
    // Goes through real JSON text and back, so the writing and the parsing of large numbers are
    // both covered, not just the object in memory.
    const auto written = [](const QJsonObject &o) { return j(QString::fromUtf8(QJsonDocument(o).toJson())).toObject(); };

    const Character c = Character::fromJson(j(QStringLiteral(R"({"id": %1, "char": "人", "pinyin": "rén"})").arg(id)),
                                            kAssets);
    QCOMPARE(c.id, expected);
    QCOMPARE(Character::fromJson(written(c.toJson()), kAssets).id, expected);

    // The compact form has no blank after the colon, which the replacements below depend on. A
    // replacement that finds nothing reports nothing, but the old id would then fail the
    // comparisons.
    QString volumeText = QString::fromUtf8(QJsonDocument(validVolume()).toJson(QJsonDocument::Compact));
    volumeText.replace(QLatin1String(R"("childId":7)"), QStringLiteral(R"("childId":%1)").arg(id));
    // The quote before the lower-case id keeps this from touching childId or nextCharId.
    volumeText.replace(QLatin1String(R"("id":3)"), QStringLiteral(R"("id":%1)").arg(id));
    // The opening quote keeps this from matching inside globalNextCharId, which therefore needs
    // its own replacement.
    volumeText.replace(QLatin1String(R"("nextCharId":3)"), QStringLiteral(R"("nextCharId":%1)").arg(id));
    volumeText.replace(QLatin1String(R"("globalNextCharId":3)"), QStringLiteral(R"("globalNextCharId":%1)").arg(id));
    const CurriculumVolume v = CurriculumVolume::fromJson(j(volumeText));
    QCOMPARE(v.childId, expected);
    QCOMPARE(v.globalNextCharId, std::optional<qint64>(expected));
    QCOMPARE(v.units.first().lessons.first().nextCharId, std::optional<qint64>(expected));
    QCOMPARE(v.units.first().lessons.first().chars.last().id, expected);
    QCOMPARE(CurriculumVolume::fromJson(written(v.toJson())), v);

    QString planText = QString::fromUtf8(QJsonDocument(validPlan()).toJson(QJsonDocument::Compact));
    planText.replace(QLatin1String(R"("childId":7)"), QStringLiteral(R"("childId":%1)").arg(id));
    planText.replace(QLatin1String("373"), id); // the learn task's third character, also in the overlay
    const DailyPlan plan = DailyPlan::fromJson(j(planText));
    QCOMPARE(plan.childId, expected);
    QCOMPARE(plan.tasks.first().charIds.last(), expected);
    // The replacement also changed the key in the overlay's counts, so the fixture's count of 2 is
    // now found under the large id.
    QCOMPARE(plan.localPendingWrongCount(expected), 2);
    // Both operations must carry the full id: the wrong count rises from 2 to 3, and completing
    // the learn task adds the id to the pending set.
    const DailyPlan changed = plan.withPendingWrong(expected).completeLocally(plan.tasks.first(), {expected});
    QVERIFY(changed.localPendingCompletedIds.contains(expected));
    const DailyPlan cached = DailyPlan::fromJson(written(changed.toJson()));
    QCOMPARE(cached, changed);
    // In the cached JSON the id is an object key and therefore text, a different path from the
    // numbers in the lists.
    QCOMPARE(cached.localPendingWrongCount(expected), 3);
}

void TestRecords::characterVoicesUseDeploymentHostByDefault()
{
    const Character c = Character::fromJson(patched(minimalCharacter(), {R"(audio_char="audio/a.mp3")"}));
    // With no base given, the deployment's asset host is used. The relative path resolves from the
    // root of that host.
    QCOMPARE(shown(c.audioChar), deployment::assetHost().resolved(QUrl("/audio/a.mp3")).toString());
}

void TestRecords::characterBadMembers_data()
{
    QTest::addColumn<QStringList>("patches");
    QTest::addColumn<QString>("failure");

    // A character id must be a whole number. This is stricter than the numbers of a curriculum
    // volume, where a fraction is cut off.
    QTest::newRow("id with fraction") << QStringList{"id=1.5"} << "TypeError";
    QTest::newRow("id as text") << QStringList{R"(id="1")"} << "TypeError";
    QTest::newRow("id absent") << QStringList{"id"} << "TypeError";
    QTest::newRow("id null") << QStringList{"id=null"} << "TypeError";
    QTest::newRow("char number") << QStringList{"char=5"} << "TypeError";
    QTest::newRow("pinyin absent") << QStringList{"pinyin"} << "TypeError";
    QTest::newRow("stage text") << QStringList{R"(stage="2")"} << "TypeError";
    QTest::newRow("stage fraction") << QStringList{"stage=2.5"} << "TypeError";
    QTest::newRow("level number") << QStringList{"level=3"} << "TypeError";
    // Optional members have defaults for when they are absent, but a wrong type is not treated as
    // absent and fails the character.
    QTest::newRow("theme number") << QStringList{"theme=3"} << "TypeError";
    QTest::newRow("radical list") << QStringList{"radical=[]"} << "TypeError";
    QTest::newRow("sentence bool") << QStringList{"sentence=false"} << "TypeError";
    QTest::newRow("strokes text") << QStringList{R"(strokes="7")"} << "TypeError";
    QTest::newRow("words text") << QStringList{R"(words="人们")"} << "TypeError";
    // One wrong element fails the list; it is neither skipped nor turned into text.
    QTest::newRow("words element number") << QStringList{R"(words=["人们", 2])"} << "TypeError";
    QTest::newRow("ziLi number") << QStringList{"ziLi=5"} << "TypeError";
    QTest::newRow("zi_li number") << QStringList{"zi_li=5"} << "TypeError";
    QTest::newRow("audioChar number") << QStringList{"audioChar=5"} << "TypeError";
    // An unparsable address merely gives no voice, but a voice that is not a text at all is a type
    // error.
    QTest::newRow("audio_sentence object") << QStringList{"audio_sentence={}"} << "TypeError";
}

void TestRecords::characterBadMembers()
{
    QFETCH(QStringList, patches);
    QFETCH(QString, failure);
    QCOMPARE(failureOf([&] { Character::fromJson(patched(minimalCharacter(), patches), kAssets); }), failure);
}

void TestRecords::characterEqualityAndHash()
{
    const QJsonObject base = patched(minimalCharacter(), {R"(theme="身体")", R"(words=["人们"])", "strokes=2"});
    const Character a = Character::fromJson(base, kAssets);
    // Words, strokes, a voice and ziLi all differ, yet the two characters must be equal: equality
    // looks at id, char, pinyin, stage and theme.
    const Character otherDetails = Character::fromJson(
        patched(base, {R"(words=["大人", "人口"])", "strokes=9", R"(audioChar="/a.mp3")", R"(ziLi="x")"}), kAssets);
    QCOMPARE(a, otherDetails);
    // Equal characters must have equal hashes, with and without a seed, or QSet and QHash would
    // keep both.
    QCOMPARE(qHash(a), qHash(otherDetails));
    QCOMPARE(qHash(a, 42), qHash(otherDetails, 42));

    // Changes each of the five compared members in turn. One left out of the comparison would make
    // its patch count as equal.
    for (const QString &patch : {QStringLiteral("id=2"), QStringLiteral(R"(char="入")"), QStringLiteral(R"(pinyin="rù")"),
                                 QStringLiteral("stage=2"), QStringLiteral(R"(theme="")")}) {
        const Character different = Character::fromJson(patched(base, {patch}), kAssets);
        QVERIFY2(!(a == different), qPrintable(patch));
    }

    const QSet<Character> set{a, otherDetails, Character::fromJson(patched(base, {"id=2"}), kAssets)};
    // Three characters go in, and the two that differ only in their details fall together.
    QCOMPARE(set.size(), 2);
}

void TestRecords::characterRoundTrip()
{
    const QJsonObject server = j(R"({
        "id": 12, "char": "口", "pinyin": "kǒu", "level": "L3", "theme": "身体", "strokes": 3,
        "radical": "口", "ziLi": "张开的嘴巴", "words": ["口袋", "人口"], "sentence": "我张开口。",
        "questionType": "choice", "audioZili": "audio/z.mp3", "audioChar": "/audio/c.mp3",
        "audioWord0": "https://cdn.example.com/w0.mp3", "audioWord1": "w1.mp3", "audioSentence": "/s.mp3"})")
                                   .toObject();
    const Character c = Character::fromJson(server, kAssets);
    const QJsonObject cached = c.toJson();
    // The cached form has its own shape: snake-case names, and a stage in place of the level the
    // server sent.
    QCOMPARE(keysOf(cached), sorted({"id", "char", "pinyin", "stage", "theme", "strokes", "radical", "zi_li",
                                     "words", "sentence", "question_type", "audio_zili", "audio_char",
                                     "audio_word0", "audio_word1", "audio_sentence"}));
    // The level L3 has become the number 3, so reading the cache does not derive the stage again.
    QCOMPARE(cached.value("stage").toInt(), 3);
    QCOMPARE(cached.value("zi_li").toString(), QStringLiteral("张开的嘴巴"));
    QCOMPARE(cached.value("audio_zili").toString(), QStringLiteral("https://assets.example.org/audio/z.mp3"));

    // The cached form reads back to the same record, field for field, whatever the asset host.
    const Character back = Character::fromJson(cached, QUrl("https://elsewhere.example.net"));
    // Equality covers just five members, so the comparison of the written forms below is what
    // proves the words, voices and other details. The other host has no effect because the voices
    // were made absolute before they were written.
    QCOMPARE(back, c);
    QCOMPARE(back.toJson(), cached);
}

// ---------------------------------------------------------------------------------------------
// Curriculum

void TestRecords::volumeReads()
{
    // Several deviations that a volume tolerates are combined here: a version with blanks, numbers
    // with fractions, a lesson reference that is not an object, and a lesson without a next
    // character.
    const CurriculumVolume v = CurriculumVolume::fromJson(
        patched(validVolume(), {R"(curriculumVersion=" cv-2 ")", "childId=7.9", "volume=-1.5",
                                R"(globalNextLesson="1-1-1")", "units/0/lessons/0/nextCharId"}));
    QCOMPARE(v.curriculumVersion, QStringLiteral(" cv-2 ")); // not trimmed
    // Fractions are cut toward zero, so 7.9 gives 7 and the -1.5 below gives -1, where rounding
    // down would give -2.
    QCOMPARE(v.childId, 7);
    QCOMPARE(v.volume, -1);
    QVERIFY(!v.globalNextLesson); // not an object: none, no failure
    QVERIFY(!v.volumeNextLesson);
    QCOMPARE(shown(v.globalNextCharId), QStringLiteral("3"));

    QCOMPARE(v.units.size(), 1);
    const CurriculumLesson &lesson = v.units.at(0).lessons.at(0);
    QCOMPARE(lesson.learnedCount, 2);
    QCOMPARE(lesson.reviewDueCount, 1);
    // The member was removed altogether. Absence means no next character and not a failure.
    QVERIFY(!lesson.nextCharId);
    QCOMPARE(lesson.chars.size(), 3);
    QCOMPARE(lesson.chars.at(1).character, QStringLiteral("口"));
    QCOMPARE(lesson.chars.at(1).state, CurriculumCharState::review);
    QCOMPARE(lesson.chars.at(2).curriculumOrder, 3);

    const CurriculumVolume withRefs = CurriculumVolume::fromJson(
        patched(validVolume(), {R"(volumeNextLesson={"volume": 1, "unit": 2.7, "lesson": 3})"}));
    QCOMPARE(withRefs.globalNextLesson, (CurriculumLessonRef{1, 1, 1}));
    // The numbers inside a reference are cut the same way: unit 2.7 becomes 2.
    QCOMPARE(withRefs.volumeNextLesson, (CurriculumLessonRef{1, 2, 3}));
}

void TestRecords::badVolumes_data()
{
    QTest::addColumn<QStringList>("patches");
    QTest::addColumn<QString>("failure");

    const QString noVersion = QStringLiteral("FormatError: 课程版本信息缺失");
    QTest::newRow("empty content version") << QStringList{R"(contentVersion="")"} << noVersion;
    // Three things are wrong at once, and the expected message shows that the versions are looked
    // at before the units and the child.
    QTest::newRow("version checked before anything else")
        << QStringList{R"(contentVersion="")", R"(units="x")", "childId"} << noVersion;
    // Absent, null and empty versions share one message, while a version of another type, two rows
    // on, is a type error.
    QTest::newRow("curriculum version absent") << QStringList{"curriculumVersion"} << noVersion;
    QTest::newRow("curriculum version null") << QStringList{"curriculumVersion=null"} << noVersion;
    QTest::newRow("version not text") << QStringList{"curriculumVersion=2"} << "TypeError";
    QTest::newRow("child absent") << QStringList{"childId"} << "TypeError";
    QTest::newRow("child as text") << QStringList{R"(childId="7")"} << "TypeError";
    QTest::newRow("units absent") << QStringList{"units"} << "TypeError";
    // Index 1 appends behind the valid unit, so the reader has to check beyond the first element.
    QTest::newRow("unit not object") << QStringList{"units/1=1"} << "TypeError";
    QTest::newRow("unit number absent") << QStringList{"units/0/unit"} << "TypeError";
    QTest::newRow("lessons absent") << QStringList{"units/0/lessons"} << "TypeError";
    QTest::newRow("lesson not object") << QStringList{R"(units/0/lessons/0="l1")"} << "TypeError";
    // The text is not interpreted as a boolean.
    QTest::newRow("completed as text") << QStringList{R"(units/0/lessons/0/completed="false")"} << "TypeError";
    // The flags and counts of a lesson have no defaults, unlike its nextCharId, which may be
    // absent.
    QTest::newRow("locked absent") << QStringList{"units/0/lessons/0/locked"} << "TypeError";
    QTest::newRow("learnedCount absent") << QStringList{"units/0/lessons/0/learnedCount"} << "TypeError";
    QTest::newRow("nextCharId text") << QStringList{R"(units/0/lessons/0/nextCharId="3")"} << "TypeError";
    QTest::newRow("char not object") << QStringList{"units/0/lessons/0/chars/3=null"} << "TypeError";
    QTest::newRow("char text not text") << QStringList{"units/0/lessons/0/chars/0/char=1"} << "TypeError";
    QTest::newRow("char order absent") << QStringList{"units/0/lessons/0/chars/0/curriculumOrder"} << "TypeError";
    // State names must match exactly, including case. The message quotes what was found.
    QTest::newRow("state done") << QStringList{R"(units/0/lessons/0/chars/0/state="done")"}
                                << "FormatError: 未知课程字状态: done";
    QTest::newRow("state capitalised") << QStringList{R"(units/0/lessons/0/chars/0/state="Learned")"}
                                       << "FormatError: 未知课程字状态: Learned";
    // The message uses the text form of JSON values: an absent state shows as null, and 2.0 in the
    // next row shows as 2.
    QTest::newRow("state absent") << QStringList{"units/0/lessons/0/chars/0/state"}
                                  << "FormatError: 未知课程字状态: null";
    QTest::newRow("state number") << QStringList{"units/0/lessons/0/chars/0/state=2.0"}
                                  << "FormatError: 未知课程字状态: 2";
    QTest::newRow("global next char text") << QStringList{R"(globalNextCharId="3")"} << "TypeError";
    // A value that is not an object reads as no reference, but once it is an object its three
    // numbers are required.
    QTest::newRow("next lesson ref incomplete") << QStringList{R"(globalNextLesson={"volume": 1, "unit": 1})"}
                                                << "TypeError";
    // This row has no patches because a patch always yields an object. The test recognises it by
    // its name and builds the list itself.
    QTest::newRow("volume not object") << QStringList{} << "TypeError";
}

void TestRecords::badVolumes()
{
    QFETCH(QStringList, patches);
    QFETCH(QString, failure);
    // Comparing with a QByteArray compares the characters of the tag; two plain char pointers
    // would be compared as addresses. Renaming the row in the table requires the same change here.
    const QJsonValue json = QTest::currentDataTag() == QByteArray("volume not object")
        ? QJsonValue(QJsonArray{validVolume()})
        : QJsonValue(patched(validVolume(), patches));
    QCOMPARE(failureOf([&] { CurriculumVolume::fromJson(json); }), failure);
}

void TestRecords::volumeRoundTrip()
{
    const CurriculumVolume full = CurriculumVolume::fromJson(
        patched(validVolume(), {R"(volumeNextLesson={"volume": 1, "unit": 1, "lesson": 2})"}));
    // Makes sure that the round trip below starts from a volume in which this optional member is
    // really filled.
    QVERIFY(full.volumeNextLesson);
    QCOMPARE(CurriculumVolume::fromJson(full.toJson()), full);

    // The counterpart of the full volume: the optionals are emptied, both flags reversed, and a
    // unit without lessons is added.
    CurriculumVolume bare = full;
    bare.globalNextLesson.reset();
    bare.globalNextCharId.reset();
    bare.volumeNextLesson.reset();
    bare.units[0].lessons[0].nextCharId.reset();
    bare.units[0].lessons[0].completed = true;
    bare.units[0].lessons[0].locked = true;
    bare.units.append(CurriculumUnit{2, {}});
    const QJsonObject written = bare.toJson();
    QCOMPARE(keysOf(written), sorted({"childId", "volume", "curriculumVersion", "contentVersion", "units",
                                      "globalNextLesson", "globalNextCharId", "volumeNextLesson"}));
    // An empty optional is written as null and not left out. For a missing member value() is
    // undefined, and isNull would be false.
    QVERIFY(written.value("globalNextLesson").isNull());
    QVERIFY(written.value("globalNextCharId").isNull());
    QCOMPARE(keysOf(bare.units[0].lessons[0].toJson()),
             sorted({"volume", "unit", "lesson", "chars", "completed", "learnedCount", "reviewDueCount", "locked",
                     "nextCharId"}));
    QCOMPARE(keysOf(bare.units[0].lessons[0].chars[0].toJson()),
             sorted({"id", "char", "pinyin", "curriculumOrder", "state"}));
    const CurriculumVolume back = CurriculumVolume::fromJson(written);
    QCOMPARE(back, bare);
    // Shows that equality does notice these changes, so the successful comparison above means
    // something.
    QVERIFY(!(back == full));
}

void TestRecords::charStateNames()
{
    for (CurriculumCharState state :
         {CurriculumCharState::pending, CurriculumCharState::learned, CurriculumCharState::review}) {
        const QString name = curriculumCharStateName(state);
        // Whatever name is written for a state must read back as that state, or a cached volume
        // would fail to load.
        QCOMPARE(parseCurriculumCharState(name), state);
    }
    QCOMPARE(curriculumCharStateName(CurriculumCharState::learned), QStringLiteral("learned"));
    // The order of the enumerators is part of what callers may use: pending, then learned, then
    // review.
    QVERIFY(CurriculumCharState::pending < CurriculumCharState::learned);
    QVERIFY(CurriculumCharState::learned < CurriculumCharState::review);
}

void TestRecords::lessonAt_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("lesson");
    QTest::addColumn<QString>("found"); // learnedCount of the lesson found, or the failure

    QTest::newRow("1-1") << 1 << 1 << "101";
    QTest::newRow("2-10") << 2 << 10 << "210";
    // The unit holds lesson 2 twice, marked 102 and 999. The first one has to be returned.
    QTest::newRow("first of two equal lessons") << 1 << 2 << "102";
    QTest::newRow("first of two equal units") << 2 << 1 << "201";
    // The lesson does exist, but in a second unit with the number 2. The search settles on the
    // first matching unit and does not go on to the next when the lesson is missing there.
    QTest::newRow("2-11 only in the later unit 2") << 2 << 11 << "StateError: 第 2 单元第 11 课不存在";
    QTest::newRow("missing unit") << 3 << 1 << "StateError: 第 3 单元第 1 课不存在";
    QTest::newRow("lesson 0") << 1 << 0 << "StateError: 第 1 单元第 0 课不存在";
}

void TestRecords::lessonAt()
{
    QFETCH(int, unit);
    QFETCH(int, lesson);
    QFETCH(QString, found);

    // The learned count serves as a marker that tells equal lessons apart. A marker of 210 means
    // lesson 10 of the first unit 2.
    const auto makeLesson = [](int u, int l, int marker) {
        CurriculumLesson x;
        x.volume = 1;
        x.unit = u;
        x.lesson = l;
        x.learnedCount = marker;
        return x;
    };
    CurriculumVolume v;
    v.curriculumVersion = v.contentVersion = QStringLiteral("v");
    v.units.append(CurriculumUnit{1, {makeLesson(1, 1, 101), makeLesson(1, 2, 102), makeLesson(1, 2, 999)}});
    CurriculumUnit two{2, {}};
    for (int l = 1; l <= 10; ++l)
        two.lessons.append(makeLesson(2, l, 200 + l));
    v.units.append(two);
    // Repeats the unit number 2 with a lesson the first one lacks and a second lesson 1, marked
    // 999, that must not be returned.
    v.units.append(CurriculumUnit{2, {makeLesson(2, 11, 211), makeLesson(2, 1, 999)}});

    QString result;
    const QString failure = failureOf([&] { result = QString::number(v.lessonAt(unit, lesson).learnedCount); });
    // When the call succeeds the marker is compared, otherwise the failure text, so one column can
    // hold either.
    QCOMPARE(failure == u"no failure" ? result : failure, found);
}

// ---------------------------------------------------------------------------------------------
// Daily plan: strict helpers

void TestRecords::textForm_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");

    // A text is passed through with its blanks and without quotes; trimming is left to the caller.
    QTest::newRow("text") << R"(" a b ")" << " a b ";
    QTest::newRow("integer") << "3" << "3";
    // Whole numbers lose their fraction, so an id written as 3.0 equals one written as 3.
    QTest::newRow("integer written with fraction") << "3.0" << "3";
    QTest::newRow("negative") << "-12" << "-12";
    // The sign of a negative zero disappears.
    QTest::newRow("negative zero") << "-0.0" << "0";
    QTest::newRow("fraction") << "2.5" << "2.5";
    // A fraction is written with the fewest digits that identify it, so 0.1 does not turn into a
    // long decimal.
    QTest::newRow("shortest fraction") << "0.1" << "0.1";
    QTest::newRow("large integer") << "123456789012" << "123456789012";
    // The integer keeps its exact value. A double would end in 992 instead of 993.
    QTest::newRow("beyond 2^53") << "9007199254740993" << "9007199254740993";
    // Very large numbers use exponent form with an explicit plus sign.
    QTest::newRow("huge") << "1e21" << "1e+21";
    QTest::newRow("tiny") << "1.5e-7" << "1.5e-7";
    QTest::newRow("true") << "true" << "true";
    QTest::newRow("false") << "false" << "false";
    QTest::newRow("null") << "null" << "null";
    QTest::newRow("absent") << "<absent>" << "null";
}

void TestRecords::textForm()
{
    QFETCH(QString, json);
    QFETCH(QString, text);
    // JSON text cannot express an absent member, so a marker in the table stands for the undefined
    // value.
    const QJsonValue value = json == u"<absent>" ? QJsonValue(QJsonValue::Undefined) : j(json);
    QCOMPARE(jsonTextForm(value), text);
}

void TestRecords::strictInt_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("value");

    QTest::newRow("3") << "3" << "3";
    // Whole is judged by value and not by spelling.
    QTest::newRow("3.0") << "3.0" << "3";
    QTest::newRow("negative") << "-4" << "-4";
    // Digits in a text, a boolean and a list with one number are not converted.
    QTest::newRow("text") << R"("3")" << "<none>";
    QTest::newRow("fraction") << "2.5" << "<none>";
    QTest::newRow("null") << "null" << "<none>";
    QTest::newRow("bool") << "true" << "<none>";
    QTest::newRow("list") << "[3]" << "<none>";
    // The value is whole but larger than the int limit of 2147483647, so there is no result rather
    // than a cut-off one.
    QTest::newRow("beyond int") << "1e10" << "<none>";
}

void TestRecords::strictInt()
{
    QFETCH(QString, json);
    QFETCH(QString, value);
    // The namespace is needed because the slot has the same name and would be found first inside
    // the class.
    QCOMPARE(shown(mt::strictInt(j(json))), value);
}

void TestRecords::dateOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    // A date needs the exact shape of four, two and two digits with hyphens, and must also exist
    // in the calendar.
    QTest::newRow("plain") << "2024-03-05" << true;
    QTest::newRow("leap day") << "2024-02-29" << true;
    // Of the century years, those divisible by 400 are leap years: 2000 is one, 1900 below is not.
    QTest::newRow("leap century") << "2000-02-29" << true;
    QTest::newRow("no leap day") << "2023-02-29" << false;
    QTest::newRow("no leap century") << "1900-02-29" << false;
    QTest::newRow("february 30") << "2024-02-30" << false;
    QTest::newRow("april 31") << "2024-04-31" << false;
    QTest::newRow("month 13") << "2024-13-01" << false;
    QTest::newRow("month 0") << "2024-00-10" << false;
    QTest::newRow("day 0") << "2024-01-00" << false;
    QTest::newRow("one-digit month") << "2024-2-03" << false;
    // Nothing is trimmed, so a caller must pass the bare date.
    QTest::newRow("leading blank") << " 2024-02-03" << false;
    QTest::newRow("trailing blank") << "2024-02-03 " << false;
    QTest::newRow("with time") << "2024-02-03T08:00" << false;
    QTest::newRow("slashes") << "2024/02/03" << false;
    // Unicode counts these as digits too, but only ASCII digits are accepted.
    QTest::newRow("full-width digits") << "２０２４-02-03" << false;
    QTest::newRow("empty") << "" << false;
}

void TestRecords::dateOnly()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidDateOnly(text), valid);
}

void TestRecords::pendingWrongCounts()
{
    // The keys are ids written as text and become numbers. A count of 1.0 is accepted as 1.
    QCOMPARE(parsePendingWrongCounts(j(R"({"12": 2, "7": 1.0})")), (QMap<qint64, int>{{12, 2}, {7, 1}}));
    // Null, absent and an empty object all mean that no counts are pending.
    QVERIFY(parsePendingWrongCounts(j("null")).isEmpty());
    QVERIFY(parsePendingWrongCounts(QJsonValue(QJsonValue::Undefined)).isEmpty());
    QVERIFY(parsePendingWrongCounts(j("{}")).isEmpty());
    // The ids keep the order of the list. The second argument is the label that a failure message
    // begins with, as the table of bad plans shows.
    QCOMPARE(parseCharacterIds(j("[3, 1.0, 2]"), QStringLiteral("x")), (QList<qint64>{3, 1, 2}));
    // The failures are in the table of bad plans.
}

// ---------------------------------------------------------------------------------------------
// Daily plan: reads

void TestRecords::planReads()
{
    const DailyPlan plan = DailyPlan::fromJson(validPlan());
    QCOMPARE(plan.planId, QStringLiteral("plan-7-2024-03-05"));
    QCOMPARE(plan.childId, 7);
    QCOMPARE(plan.version, 3);
    QCOMPARE(plan.tasks.size(), 2);
    // The order of the character ids belongs to the task and is kept as sent.
    QCOMPARE(plan.tasks.at(0), task("learn-1", "learn", {371, 372, 373}));
    QCOMPARE(plan.completedTaskIds, QStringList{"review-0"});
    QCOMPARE(plan.localPendingWrongCounts, (QMap<qint64, int>{{373, 2}}));
    QCOMPARE(plan.course, (DailyCourse{370, 2, 3, 4, QStringLiteral("第4课")}));
    QCOMPARE(plan.characterProgress.at(0),
             (DailyPlanCharacterProgress{371, 1, 0, QStringLiteral("correct"), QStringLiteral("2024-03-06")}));

    // Numbers written with a fraction of zero, text forms, trimming, absent optional members.
    const QJsonObject loose = patched(validPlan(), {
        R"(planId=" p1 ")", "childId=7.0", "version=2.0", R"(curriculumVersion=" cv ")",
        R"(tasks/0/taskId=" L ")", R"(tasks/1/charIds=[])", R"(course/title=" 第4课 ")", "course/order=370.0",
        R"(completedTaskIds=[1, "t", true, null])", "completedNewCharIds=null", "localPendingCompletedIds",
        "localPendingWrongCounts=null", "completedReviewCharIds",
        R"(characterProgress=[{"charId": 5.9, "todayWrongCount": -1.5, "lastResult": 5, "nextReview": null}, {}])"});
    const DailyPlan p = DailyPlan::fromJson(loose);
    QCOMPARE(p.planId, QStringLiteral("p1"));
    QCOMPARE(p.childId, 7);
    QCOMPARE(p.version, 2);
    // The plan trims its versions, whereas the curriculum volume keeps the blanks.
    QCOMPARE(p.curriculumVersion, QStringLiteral("cv"));
    QCOMPARE(p.tasks.at(0).taskId, QStringLiteral("L"));
    QVERIFY(p.tasks.at(1).charIds.isEmpty());
    QCOMPARE(p.course.title, QStringLiteral("第4课"));
    // The elements of this list are turned into their text form and not checked, so even a null
    // becomes a text.
    QCOMPARE(p.completedTaskIds, (QStringList{"1", "t", "true", "null"}));
    QVERIFY(p.completedNewCharIds.isEmpty());
    QVERIFY(p.localPendingCompletedIds.isEmpty());
    QVERIFY(p.localPendingWrongCounts.isEmpty());
    QVERIFY(p.completedReviewCharIds.isEmpty());
    QCOMPARE(p.characterProgress.size(), 2);
    // Progress entries are read leniently: 5.9 is cut to 5 and -1.5 to -1, the missing correct
    // count is 0, the number 5 becomes text, and null is none. The plan's own ids would be refused
    // for such a fraction.
    QCOMPARE(p.characterProgress.at(0), (DailyPlanCharacterProgress{5, 0, -1, QStringLiteral("5"), std::nullopt}));
    // An empty entry is kept with default values and not skipped.
    QCOMPARE(p.characterProgress.at(1), DailyPlanCharacterProgress{});

    const DailyPlan numericId = DailyPlan::fromJson(patched(validPlan(), {"planId=123", "tasks/0/taskId=9"}));
    QCOMPARE(numericId.planId, QStringLiteral("123"));
    QCOMPARE(numericId.tasks.at(0).taskId, QStringLiteral("9"));
}

void TestRecords::badPlans_data()
{
    QTest::addColumn<QStringList>("patches");
    QTest::addColumn<QString>("failure");

    // Adds the prefix that failureOf puts before a format error, so the rows below give just the
    // message; a type error is compared by its kind alone.
    const auto row = [](const char *name, QStringList patches, const char *message) {
        QTest::newRow(name) << patches
                            << (qstrcmp(message, "TypeError") == 0 ? QStringLiteral("TypeError")
                                                                  : QStringLiteral("FormatError: ") + QString::fromUtf8(message));
    };
    row("plan id absent", {"planId"}, "今日计划ID不能为空");
    row("plan id null", {"planId=null"}, "今日计划ID不能为空");
    row("plan id blank", {R"(planId="  ")"}, "今日计划ID不能为空");
    // The rows with several faults fix the order of the checks: plan id first, then child, then
    // date, and the tasks before the course.
    row("plan id checked first", {"planId", "childId", "tasks"}, "今日计划ID不能为空");
    row("child as text", {R"(childId="7")"}, "今日计划孩子无效");
    row("child zero", {"childId=0"}, "今日计划孩子无效");
    // A child id with a fraction is refused here, while a curriculum volume would cut it.
    row("child fraction", {"childId=7.5"}, "今日计划孩子无效");
    row("child absent", {"childId"}, "今日计划孩子无效");
    // The largest 64-bit signed value is about 9.22e18, so 1e19 cannot be held and counts as
    // invalid.
    row("child beyond 64 bits", {"childId=1e19"}, "今日计划孩子无效");
    row("child before date", {"childId=-1", R"(date="x")"}, "今日计划孩子无效");
    row("one-digit month", {R"(date="2024-2-03")"}, "今日计划日期无效");
    row("date after a blank", {R"(date=" 2024-02-03")"}, "今日计划日期无效");
    row("february 30", {R"(date="2024-02-30")"}, "今日计划日期无效");
    row("date as number", {"date=20240203"}, "今日计划日期无效");
    row("date absent", {"date"}, "今日计划日期无效");
    row("version zero", {"version=0"}, "今日计划版本无效");
    row("version as text", {R"(version="3")"}, "今日计划版本无效");
    row("curriculum version blank", {R"(curriculumVersion="  ")"}, "今日课程缺少服务端课程版本");
    row("content version absent", {"contentVersion"}, "今日课程缺少服务端课程版本");
    row("tasks absent", {"tasks"}, "今日任务列表缺失");
    row("tasks object", {"tasks={}"}, "今日任务列表缺失");
    row("tasks before course", {"tasks", "course"}, "今日任务列表缺失");
    // Index 2 appends behind the two valid tasks, so the elements after them are checked as well.
    row("task not object", {R"(tasks/2="t")"}, "今日任务格式无效");
    row("task id blank", {R"(tasks/1/taskId=" ")"}, "今日任务ID不能为空");
    row("task type unknown", {R"(tasks/1/type="Review")"}, "今日任务类型无效");
    // Task ids are trimmed but task types are not; a type has to match exactly, including case.
    row("task type not trimmed", {R"(tasks/1/type=" review")"}, "今日任务类型无效");
    row("task type absent", {"tasks/1/type"}, "今日任务类型无效");
    // Messages about id lists begin with the name of the list. The same wording returns below for
    // the completed sets under their own names.
    row("task chars absent", {"tasks/1/charIds"}, "今日任务字单 必须是数组");
    row("task char as text", {R"(tasks/1/charIds=[11, "12"])"}, "今日任务字单 含无效汉字ID");
    row("task char zero", {"tasks/1/charIds=[0]"}, "今日任务字单 含无效汉字ID");
    row("task char fraction", {"tasks/1/charIds=[1.5]"}, "今日任务字单 含无效汉字ID");
    row("learn task repeats a char", {"tasks/0/charIds=[371, 371]"}, "今日任务字单 含重复汉字ID");
    // The ids differ as sent and become equal once trimmed, so the comparison has to use the
    // trimmed form.
    row("task ids repeat after trimming", {R"(tasks/1/taskId=" learn-1 ")"}, "今日任务ID重复");
    // The plan also has two learn tasks now, but the repeated id is reported first.
    row("task ids repeat before learn count", {"tasks/1/taskId=\"learn-1\"", "tasks/1/type=\"learn\""},
        "今日任务ID重复");
    // A plan has exactly one learn task. Two, none and an empty task list give the same message.
    row("two learn tasks", {R"(tasks/1/type="learn")"}, "今日计划必须且只能有一个首学任务");
    row("no learn task", {R"(tasks/0/type="review")"}, "今日计划必须且只能有一个首学任务");
    row("no tasks", {"tasks=[]"}, "今日计划必须且只能有一个首学任务");
    // The learn task holds one to three characters, while a review task may hold none.
    row("learn task of 4", {"tasks/0/charIds=[1, 2, 3, 4]"}, "首学字单必须包含1至3个不重复汉字");
    row("learn task empty", {"tasks/0/charIds=[]"}, "首学字单必须包含1至3个不重复汉字");
    row("course absent", {"course"}, "今日课次缺失");
    row("course not object", {"course=[370]"}, "今日课次缺失");
    // The order has to agree with volume, unit and lesson: 370 fits 2, 3 and 4, while 369 does
    // not.
    row("course order off by one", {"course/order=369"}, "今日课次序号不一致");
    // The order is raised together with the volume, and the expected message is the one for a
    // value out of range.
    row("course volume 6", {"course/volume=6", "course/order=1570"}, "今日课次无效");
    row("course unit 0", {"course/unit=0"}, "今日课次无效");
    row("course lesson 11", {"course/lesson=11"}, "今日课次无效");
    // This order does not fit the lesson either, but the message is the one for an invalid value,
    // so the limits are checked before the agreement.
    row("course order 1501", {"course/order=1501"}, "今日课次无效");
    row("course volume as text", {R"(course/volume="2")"}, "今日课次无效");
    row("course title blank", {R"(course/title=" ")"}, "今日课次无效");
    row("course title absent", {"course/title"}, "今日课次无效");
    // The one completed set that holds task ids fails with a type error; the sets of character ids
    // give a format error with their name.
    row("completed tasks not list", {R"(completedTaskIds="review-0")"}, "TypeError");
    row("completed new ids not list", {R"(completedNewCharIds="1")"}, "首学完成集合 必须是数组");
    row("pending ids repeat", {"localPendingCompletedIds=[2, 2]"}, "待同步完成集合 含重复汉字ID");
    row("review ids negative", {"completedReviewCharIds=[-1]"}, "复习完成集合 含无效汉字ID");
    // Null means no counts, but a list is not accepted in place of an object, even when empty.
    row("wrong counts list", {"localPendingWrongCounts=[]"}, "待同步错题计数必须是对象");
    // Keys must be positive whole numbers in plain digits. The rows below refuse zero, a fraction
    // and a leading blank.
    row("wrong counts key x", {R"(localPendingWrongCounts={"x": 1})"}, "待同步错题计数无效");
    row("wrong counts zero", {R"(localPendingWrongCounts={"12": 0})"}, "待同步错题计数无效");
    row("wrong counts key zero", {R"(localPendingWrongCounts={"0": 1})"}, "待同步错题计数无效");
    row("wrong counts key 1.5", {R"(localPendingWrongCounts={"1.5": 1})"}, "待同步错题计数无效");
    row("wrong counts key blank", {R"(localPendingWrongCounts={" 12": 1})"}, "待同步错题计数无效");
    // Each count must be a positive whole number as well; here the digits are in a text.
    row("wrong counts value text", {R"(localPendingWrongCounts={"12": "2"})"}, "待同步错题计数无效");
    row("wrong counts value fraction", {R"(localPendingWrongCounts={"12": 1.5})"}, "待同步错题计数无效");
    row("progress not list", {R"(characterProgress={})"}, "TypeError");
    row("progress element not object", {"characterProgress/1=1"}, "TypeError");
    // Counts in a progress entry may be absent or have a fraction, but may not be text.
    row("progress count as text", {R"(characterProgress/0/todayCorrectCount="1")"}, "TypeError");
}

void TestRecords::badPlans()
{
    QFETCH(QStringList, patches);
    QFETCH(QString, failure);
    QCOMPARE(failureOf([&] { DailyPlan::fromJson(patched(validPlan(), patches)); }), failure);
}

void TestRecords::planRoundTrip()
{
    const DailyPlan plan = DailyPlan::fromJson(validPlan());
    const QJsonObject written = plan.toJson();
    QCOMPARE(written, validPlan()); // the server's form, member for member
    QCOMPARE(DailyPlan::fromJson(written), plan);

    // Chains the three local operations so that the cached form contains their combined result.
    DailyPlan changed = plan.withPendingOverlay({373, 372}, {{12, 3}, {371, 1}})
                            .completeLocally(plan.tasks.at(1), {12, 13})
                            .withPendingWrong(99);
    changed.characterProgress.append(DailyPlanCharacterProgress{372, 0, 2, std::nullopt, QStringLiteral("x")});
    const QJsonObject cached = changed.toJson();
    // The overlay replaces the fixture's count for 373, leaving 12 and 371, and the later wrong
    // answer adds 99 with a count of 1.
    QCOMPARE(cached.value("localPendingWrongCounts").toObject(), j(R"({"12": 3, "371": 1, "99": 1})").toObject());
    // The appended entry has no last result; the member is written as null and not left out.
    QVERIFY(cached.value("characterProgress").toArray().at(1).toObject().value("lastResult").isNull());
    QCOMPARE(DailyPlan::fromJson(cached), changed);
}

// ---------------------------------------------------------------------------------------------
// Daily plan: operations

void TestRecords::withPendingOverlay()
{
    const DailyPlan plan = DailyPlan::fromJson(validPlan());
    const DailyPlan overlaid = plan.withPendingOverlay({373, 371, 373, 372}, {{373, 1}, {12, 4}});
    // A repeated id is kept at its first place, so 373, 371, 373, 372 becomes 373, 371, 372. The
    // fixture's own pending id is not merged in.
    QCOMPARE(overlaid.localPendingCompletedIds, (QList<qint64>{373, 371, 372}));
    // The counts are replaced too and not added up: 373 goes from 2 to 1.
    QCOMPARE(overlaid.localPendingWrongCounts, (QMap<qint64, int>{{373, 1}, {12, 4}}));
    // The two overlay members are put back to their old values, so a comparison of whole plans
    // reveals a change in any other compared member.
    DailyPlan rest = overlaid;
    rest.localPendingCompletedIds = plan.localPendingCompletedIds;
    rest.localPendingWrongCounts = plan.localPendingWrongCounts;
    QCOMPARE(rest, plan); // nothing else changed
    QCOMPARE(plan.localPendingCompletedIds, QList<qint64>{372}); // the original is untouched

    // Empty arguments clear the overlay; they do not mean that it should be left alone.
    const DailyPlan cleared = plan.withPendingOverlay({}, {});
    QVERIFY(cleared.localPendingCompletedIds.isEmpty());
    QVERIFY(cleared.localPendingWrongCounts.isEmpty());

    // Ids and counts the plan could not read back are left out, so the cached copy stays valid.
    const DailyPlan odd = plan.withPendingOverlay({0, -3, 5}, {{0, 2}, {-1, 1}, {6, 0}, {7, 2}});
    // Of the ids 0, -3 and 5 only the last is positive. Of the counts, those under 0 and -1 have a
    // bad id and the one for 6 is zero, which leaves 7.
    QCOMPARE(odd.localPendingCompletedIds, QList<qint64>{5});
    QCOMPARE(odd.localPendingWrongCounts, (QMap<qint64, int>{{7, 2}}));
    QCOMPARE(DailyPlan::fromJson(odd.toJson()), odd);
}

void TestRecords::withPendingWrong()
{
    const DailyPlan plan = DailyPlan::fromJson(validPlan());
    // Each call returns a changed copy, so the plan, the copy with one mistake and the copy with
    // more can be compared side by side.
    const DailyPlan once = plan.withPendingWrong(12);
    const DailyPlan twice = once.withPendingWrong(12).withPendingWrong(373);
    QCOMPARE(plan.localPendingWrongCount(12), 0);
    QCOMPARE(once.localPendingWrongCount(12), 1);
    QCOMPARE(twice.localPendingWrongCount(12), 2);
    // Counting goes on from the fixture's 2 for this character.
    QCOMPARE(twice.localPendingWrongCount(373), 3);
    QCOMPARE(twice.localPendingWrongCount(999), 0);
    // An id that is not positive changes nothing and raises no failure.
    QCOMPARE(plan.withPendingWrong(0), plan);
}

void TestRecords::completeLocally()
{
    const DailyPlan plan = DailyPlan::fromJson(validPlan());
    const DailyPlanTask &learn = plan.tasks.at(0);
    const DailyPlanTask &review = plan.tasks.at(1);

    const DailyPlan reviewed = plan.completeLocally(review, {13, 11, 12, 13});
    // The plan already has 11. The new ids follow in the order given, each once, so 13, 11, 12, 13
    // adds 13 and then 12.
    QCOMPARE(reviewed.completedReviewCharIds, (QList<qint64>{11, 13, 12}));
    QCOMPARE(reviewed.localPendingCompletedIds, plan.localPendingCompletedIds);
    // Completing the same characters again gives an equal plan, so a repeated call does no harm.
    QCOMPARE(reviewed.completeLocally(review, {11, 12}), reviewed);

    const DailyPlan learned = plan.completeLocally(learn, {373, 372, 371});
    // First learning is recorded as pending only. The set of completed new characters is left as
    // the server sent it.
    QCOMPARE(learned.completedNewCharIds, QList<qint64>{371});
    // The pending set starts as 372, and 373 and 371 are added. The server-confirmed 371 is added
    // as well; completedFor leaves out the repetition when it reads the sets.
    QCOMPARE(learned.localPendingCompletedIds, (QList<qint64>{372, 373, 371}));
    QCOMPARE(learned.completedReviewCharIds, plan.completedReviewCharIds);

    // Any type other than "review" counts as first learning.
    const DailyPlan other = plan.completeLocally(task("x", "quiz", {5}), {5, 0});
    // The id 0 is dropped here too, so just the 5 joins the pending set.
    QCOMPARE(other.localPendingCompletedIds, (QList<qint64>{372, 5}));
    QCOMPARE(plan.localPendingCompletedIds, QList<qint64>{372});
}

void TestRecords::completedAndRemaining_data()
{
    QTest::addColumn<QStringList>("patches");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QList<qint64>>("taskChars");
    QTest::addColumn<QList<qint64>>("completed");
    QTest::addColumn<QList<qint64>>("remaining");
    QTest::addColumn<bool>("complete");

    // The completed list puts the server's 371 first and the pending 372 after it, which leaves
    // 373 to do.
    QTest::newRow("learn: server then pending") << QStringList{} << "learn" << QList<qint64>{371, 372, 373}
                                                << QList<qint64>{371, 372} << QList<qint64>{373} << false;
    // The pending set begins with 372, but the confirmed 371 comes first and is not listed twice.
    QTest::newRow("learn: pending already confirmed is not repeated")
        << QStringList{"localPendingCompletedIds=[372, 371, 373]"} << "learn" << QList<qint64>{371, 372, 373}
        << QList<qint64>{371, 372, 373} << QList<qint64>{} << true;
    // With nothing confirmed, the result follows the pending order and not the order of the task.
    QTest::newRow("learn: done by pending alone")
        << QStringList{"completedNewCharIds=[]", "localPendingCompletedIds=[373, 371, 372]"} << "learn"
        << QList<qint64>{371, 372, 373} << QList<qint64>{373, 371, 372} << QList<qint64>{} << true;
    QTest::newRow("review ignores the learn sets") << QStringList{"completedReviewCharIds=[13, 11]"} << "review"
                                                   << QList<qint64>{11, 12, 13} << QList<qint64>{13, 11} << QList<qint64>{12}
                                                   << false;
    // The completed set is not limited to the task: 4 belongs to another one and is still listed.
    // It does not keep the task from being complete.
    QTest::newRow("review done") << QStringList{"completedReviewCharIds=[13, 12, 11, 4]"} << "review"
                                 << QList<qint64>{11, 12, 13} << QList<qint64>{13, 12, 11, 4} << QList<qint64>{} << true;
    // Character 11 is completed as a review, which does not count for this type, so it remains to
    // be done.
    QTest::newRow("other type counts as learn") << QStringList{} << "quiz" << QList<qint64>{372, 11}
                                                << QList<qint64>{371, 372} << QList<qint64>{11} << false;
    // Nothing remains in a task without characters, yet it must not count as complete, so an empty
    // remainder alone is not enough.
    QTest::newRow("no characters is never complete") << QStringList{} << "review" << QList<qint64>{}
                                                     << QList<qint64>{11} << QList<qint64>{} << false;
}

void TestRecords::completedAndRemaining()
{
    QFETCH(QStringList, patches);
    QFETCH(QString, type);
    QFETCH(QList<qint64>, taskChars);
    QFETCH(QList<qint64>, completed);
    QFETCH(QList<qint64>, remaining);
    QFETCH(bool, complete);

    const DailyPlan plan = DailyPlan::fromJson(patched(validPlan(), patches));
    // The task does not have to be one of the plan's own. The completed sets are chosen by its
    // type and then compared with its characters.
    const DailyPlanTask t = task("t", type, taskChars);
    QCOMPARE(plan.completedFor(type), completed);
    QCOMPARE(plan.remainingFor(t), remaining);
    QCOMPARE(plan.isTaskComplete(t), complete);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
