// The device store and the typed storage service over it: eye care, PIN, cursor, the daily-plan
// replace rule, capped histories, bad stored values and persistence across a reopen.
#include "core/errors/errors.h"
#include "data/local/parent_pin.h"
#include "support/store_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace mt;
using namespace mt::test;

namespace {

// Times are in the machine's own zone, so the day and the clock times checked below hold wherever
// the tests run.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Builds the smallest plan the replace rule can work on. newIds, pendingIds and wrong decide its
// completion rank, id and version decide whether two plans are comparable. The review list stays
// empty, so it adds nothing: plan("p1", 2, {1, 2, 3}) has rank 3, plan("p1", 3) has rank 0.
QJsonObject plan(const QString &id, int version, QJsonArray newIds = {}, QJsonArray pendingIds = {},
                 QJsonObject wrong = {})
{
    return QJsonObject{{"planId", id},
                       {"version", version},
                       {"completedNewCharIds", newIds},
                       {"localPendingCompletedIds", pendingIds},
                       {"completedReviewCharIds", QJsonArray{}},
                       {"localPendingWrongCounts", wrong}};
}


} // namespace

// Each test function makes its own StoreFixture, so no stored value passes from one test or data
// row to the next. Services taken from one fixture share its store, which lets a test write raw
// text with f.store and read it back through the typed methods. A slot ending in _data supplies
// the rows for the slot of the same name without that ending.
class TestLocalStorage : public QObject {
    Q_OBJECT

private slots:
    void storeKeepsTextsAndIntegersAcrossReopen()
    {
        StoreFixture f;
        f.store->setString("a", "文本");
        // The number needs more than 32 bits, so a store that narrows integers on the way in or
        // out fails here.
        f.store->setInt("b", 1234567890123);
        f.store->setString("c", "gone");
        // The removal happens before the reopen, so it has to reach the disk as well; otherwise
        // "gone" would come back with the file.
        f.store->remove("c");
        f.reopen();
        QCOMPARE(f.store->getString("a"), QStringLiteral("文本"));
        QCOMPARE(f.store->getInt("b"), 1234567890123);
        QVERIFY(!f.store->contains("c"));
        // The store keeps the type with the value. Asking for the other type throws instead of
        // converting the value or reporting it as absent.
        QVERIFY_THROWS_EXCEPTION(TypeError, f.store->getInt("a"));
        QVERIFY_THROWS_EXCEPTION(TypeError, f.store->getString("b"));
    }

    // A kept answer reads back as it came, whatever its JSON type, also after a reopen; a stored
    // text that no longer reads counts as no answer kept.
    void keptAnswers_data()
    {
        QTest::addColumn<QString>("stored"); // the raw text under the key ("": the answer written)
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<bool>("found");
        QTest::newRow("an object") << "" << QJsonValue(QJsonObject{{"totalLearned", 3}}) << true;
        QTest::newRow("a list") << "" << QJsonValue(QJsonArray{QJsonObject{{"id", 3}}, QJsonObject{{"id", 4}}}) << true;
        QTest::newRow("a number") << "" << QJsonValue(7) << true;
        // A kept null is still an answer: the optional has a value and that value is JSON null.
        // Only an empty optional means that nothing was kept.
        QTest::newRow("null") << "" << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("not JSON") << "{\"data\": [1," << QJsonValue() << false;
        // This text is valid JSON, but a bare list is not the form that saveKeptAnswer writes, so
        // it must read as no answer and not as the list [1, 2].
        QTest::newRow("an earlier form without its wrapper") << "[1, 2]" << QJsonValue() << false;
    }
    void keptAnswers()
    {
        QFETCH(QString, stored);
        QFETCH(QJsonValue, answer);
        QFETCH(bool, found);
        StoreFixture f;
        const QString key = LocalStorageService::answerKey("stats_overview", 7, 12);
        // The account and then the child follow the name, joined by underscores. This order is
        // what lets isChildScopedKey recognise a child's answers when the child is removed.
        QCOMPARE(key, QStringLiteral("stats_overview_7_12"));
        if (stored.isEmpty())
            f.service().saveKeptAnswer(key, answer);
        else
            f.store->setString(key, stored);
        // After the reopen the answer can only come from what was written to the store, not from
        // anything held in memory.
        f.reopen();
        const std::optional<QJsonValue> read = f.service().getKeptAnswer(key);
        QCOMPARE(read.has_value(), found);
        if (found)
            QCOMPARE(*read, answer);
        // An answer belongs to its exact key: the one kept for child 12 is not offered to child
        // 13.
        QVERIFY(!f.service().getKeptAnswer(LocalStorageService::answerKey("stats_overview", 7, 13)));
        // Without a child its part is left out altogether, with no gap or placeholder. Extra parts
        // come last, after the child when there is one.
        QCOMPARE(LocalStorageService::answerKey("children", 7, std::nullopt), QStringLiteral("children_7"));
        QCOMPARE(LocalStorageService::answerKey("parent_report", 7, 12, {"x"}), QStringLiteral("parent_report_7_12_x"));
    }

    void operationsNeedInit()
    {
        StoreFixture f;
        // Built by hand and without init(). The getter is not awaited, so the StateError must come
        // straight out of the call.
        LocalStorageService unopened(f.store.get());
        QVERIFY_THROWS_EXCEPTION(StateError, unopened.getEyeCareSettings(1));
    }

    void eyeCareSettingsUsageRestAndOverride()
    {
        StoreFixture f;
        // Now is fixed at 10:00 on 1 May, which makes the usage day, the end of the rest and the
        // end of the override below exact values.
        ScopedClock clock(local(2024, 5, 1, 10, 0));
        auto s = f.service();
        const QJsonObject defaults = s.getEyeCareSettings(7);
        QCOMPARE(defaults.value("daily_limit_min").toInt(), 30);
        QCOMPARE(defaults.value("session_limit_min").toInt(), 15);
        QCOMPARE(defaults.value("allowed_start").toString(), "08:00");
        QCOMPARE(defaults.value("allowed_end").toString(), "21:00");
        QCOMPARE(defaults.value("rest_reminder").toBool(), true);

        // A stored object comes back as stored, missing members and all.
        await(s.saveEyeCareSettings(7, QJsonObject{{"daily_limit_min", 45}}));
        QCOMPARE(s.getEyeCareSettings(7), (QJsonObject{{"daily_limit_min", 45}}));
        QCOMPARE(s.getEyeCareSettings(8), defaults);

        // Usage of an earlier day reads as 0; today's first addition starts from 0.
        f.store->setString("eye_care_usage_7", R"({"date":"2024-04-30","seconds":900})");
        QCOMPARE(s.getEyeCareUsageSeconds(7), 0);
        await(s.addEyeCareUsageSeconds(7, 60));
        await(s.addEyeCareUsageSeconds(7, 10));
        // 60 + 10 gives 70. Carrying over yesterday's 900 would give 970, and restarting at every
        // addition would give 10.
        QCOMPARE(s.getEyeCareUsageSeconds(7), 70);
        // Compared as a parsed object, so the order of the members does not matter. The date must
        // have moved to today together with the seconds, or the next read would take the 70 for an
        // earlier day's usage.
        QCOMPARE(QJsonDocument::fromJson(f.store->getString("eye_care_usage_7")->toUtf8()).object(),
                 (QJsonObject{{"date", "2024-05-01"}, {"seconds", 70}}));

        // A rest lasts five minutes from the time passed in: 10:00 gives 10:05. The end is
        // returned so that the caller need not compute it.
        const QDateTime until = await(s.startEyeCareRest(7, clock->nowLocal()));
        QCOMPARE(until, local(2024, 5, 1, 10, 5));
        // The end is exclusive: at 10:04:59 the rest is still active, at 10:05:00 it is over.
        QCOMPARE(s.getActiveEyeCareRestUntil(7, local(2024, 5, 1, 10, 4, 59)), until);
        QVERIFY(!s.getActiveEyeCareRestUntil(7, local(2024, 5, 1, 10, 5)));
        QVERIFY(f.store->contains("eye_care_rest_until_7")); // a past rest stays stored
        await(s.clearEyeCareRest(7));
        QVERIFY(!f.store->contains("eye_care_rest_until_7"));

        await(s.allowEyeCareOverride(7));
        // An override given at 10:00 lasts thirty minutes with an exclusive end, so 10:29:59 is
        // the last second inside it and 10:30:00 is outside.
        clock->set(local(2024, 5, 1, 10, 29, 59));
        QVERIFY(s.hasActiveEyeCareOverride(7));
        QVERIFY(!s.hasActiveEyeCareOverride(8));
        clock->set(local(2024, 5, 1, 10, 30));
        QVERIFY(!s.hasActiveEyeCareOverride(7));
    }

    void pinValidity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("four digits") << "1234" << true;
        QTest::newRow("six digits") << "123456" << true;
        QTest::newRow("three digits") << "123" << false;
        QTest::newRow("seven digits") << "1234567" << false;
        QTest::newRow("letter") << "12a4" << false;
        // Five characters is an allowed length, so only the check of each character can refuse
        // this. The text is not trimmed before it is judged.
        QTest::newRow("leading blank") << " 1234" << false;
        // These four characters count as digits in Unicode, and QChar::isDigit would accept them.
        // Only ASCII 0 to 9 may pass.
        QTest::newRow("full-width digits") << "１２３４" << false;
    }

    void pinValidity()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isValidParentPin(text), valid);
    }

    void pinIsStoredHashedAndLegacyPinIsUpgraded()
    {
        StoreFixture f;
        auto s = f.service();
        await(s.saveParentPin(7, "2468"));
        // getParentPin returns the text as stored, not the PIN, so it cannot be compared with what
        // a parent types; verifyParentPin does that.
        const QString stored = *s.getParentPin(7);
        QVERIFY(stored.startsWith("pbkdf2-sha256$"));
        QVERIFY(!stored.contains("2468"));
        QVERIFY(await(s.verifyParentPin(7, "2468")));
        QVERIFY(!await(s.verifyParentPin(7, "2469")));
        // Two saves of the same PIN use different salts.
        await(s.saveParentPin(8, "2468"));
        QVERIFY(*s.getParentPin(8) != stored);

        // A plain PIN left by an earlier install still unlocks, and only a match replaces it.
        f.store->setString("parent_pin_9", "1357");
        QVERIFY(!await(s.verifyParentPin(9, "1358")));
        QCOMPARE(*s.getParentPin(9), QStringLiteral("1357"));
        QVERIFY(await(s.verifyParentPin(9, "1357")));
        QVERIFY(s.getParentPin(9)->startsWith("pbkdf2-sha256$"));
        // This second unlock runs against the hash written by the first one, which shows that the
        // upgrade hashed the same PIN.
        QVERIFY(await(s.verifyParentPin(9, "1357")));
        QVERIFY(!await(s.verifyParentPin(10, "1357"))); // no PIN set yet
    }

    void cursorBelongsToTheCachedVersions()
    {
        StoreFixture f;
        auto s = f.service();
        // With no volume cached the two directions differ: reading a cursor quietly finds nothing,
        // while saving one fails with a message, because there are no versions to file it under.
        QVERIFY(!s.getCurriculumCursor(1, 2, 1, 1, 1));
        QCOMPARE(errorOf([&] { await(s.saveCurriculumCursor(1, 2, 1, 1, 1, 42)); }),
                 QStringLiteral("课程版本缓存缺失，不保存续学位置"));

        await(s.saveCurriculumVolume(1, 2, 1, QJsonObject{{"curriculumVersion", "c1"}, {"contentVersion", ""}}));
        QVERIFY(!s.getCurriculumCursor(1, 2, 1, 1, 1));
        QCOMPARE(errorOf([&] { await(s.saveCurriculumCursor(1, 2, 1, 1, 1, 42)); }),
                 QStringLiteral("课程版本缓存缺失，不保存续学位置"));

        await(s.saveCurriculumVolume(1, 2, 1, QJsonObject{{"curriculumVersion", "c1"}, {"contentVersion", "t1"}}));
        await(s.saveCurriculumCursor(1, 2, 1, 3, 4, 42));
        QCOMPARE(s.getCurriculumCursor(1, 2, 1, 3, 4), 42);
        // The key holds all five numbers and then both versions. The first three numbers also name
        // the cached volume from which c1 and t1 are taken.
        QCOMPARE(f.store->getInt("curriculum_cursor_1_2_1_3_4_c1_t1"), 42);
        // -1 is an ordinary position and must be kept as such. Only nullopt takes the cursor away.
        await(s.saveCurriculumCursor(1, 2, 1, 3, 5, -1));
        QCOMPARE(s.getCurriculumCursor(1, 2, 1, 3, 5), -1);
        await(s.saveCurriculumCursor(1, 2, 1, 3, 5, std::nullopt));
        QVERIFY(!s.getCurriculumCursor(1, 2, 1, 3, 5));

        // New versions published: the old resume point is no longer found.
        await(s.saveCurriculumVolume(1, 2, 1, QJsonObject{{"curriculumVersion", "c1"}, {"contentVersion", "t2"}}));
        // The lookup now asks for a key ending in c1_t2, while the 42 was filed under c1_t1.
        QVERIFY(!s.getCurriculumCursor(1, 2, 1, 3, 4));
    }

    void completionRank_data()
    {
        QTest::addColumn<QJsonObject>("plan");
        QTest::addColumn<int>("rank");
        QTest::newRow("empty") << QJsonObject{} << 0;
        // The lists are joined as a set: {1, 2} and {2, 3} give 1, 2, 3, so the rank is 3 and not
        // 4.
        QTest::newRow("id in two lists counts once") << plan("p", 1, {1, 2}, {2, 3}) << 3;
        QTest::newRow("non-numbers skipped") << plan("p", 1, {1, "2", QJsonValue()}) << 1;
        // Wrong counts add their value, not one per character: one completed id plus the 2 for "5"
        // makes 3. Zero and negative counts add nothing; summing the -3 as well would give 0.
        QTest::newRow("wrong counts above zero") << plan("p", 1, {1}, {}, QJsonObject{{"5", 2}, {"6", 0}, {"7", -3}})
                                                 << 3;
        QTest::newRow("wrong counts not an object") << QJsonObject{{"localPendingWrongCounts", QJsonArray{4}}} << 0;
    }

    void completionRank()
    {
        QFETCH(QJsonObject, plan);
        QFETCH(int, rank);
        QCOMPARE(LocalStorageService::completionRank(plan), rank);
    }

    // The rule is decided in steps. Another planId replaces the cached plan without comparing
    // versions. For the same plan a lower version loses and a higher one wins. Only at equal
    // versions does the completion rank count, and replaceSameVersion switches that last step off.
    void dailyPlanReplaceRule_data()
    {
        QTest::addColumn<QJsonObject>("cached");
        QTest::addColumn<QJsonObject>("given");
        QTest::addColumn<bool>("replaceSameVersion");
        QTest::addColumn<bool>("keepsCached");

        const QJsonObject three = plan("p1", 2, {1, 2, 3});
        const QJsonObject two = plan("p1", 2, {1, 2});
        // The given plan has rank 3 against 0 and asks to replace, yet it loses: neither progress
        // nor the flag outweighs an older version.
        QTest::newRow("lower version of the same plan") << plan("p1", 3) << plan("p1", 2, {1, 2, 3}) << true << true;
        QTest::newRow("same version, less progress") << three << two << false << true;
        QTest::newRow("same version, less progress, replace") << three << two << true << false;
        // Both ranks are 2 although the ids differ. A tie goes to the given plan; the cached one
        // is kept only when its rank is strictly higher.
        QTest::newRow("same version, equal rank") << two << plan("p1", 2, {}, {7, 8}) << false << false;
        QTest::newRow("higher version, less progress") << three << plan("p1", 3) << false << false;
        QTest::newRow("another plan, lower version") << plan("p1", 5, {1}) << plan("p2", 1) << false << false;
    }

    void dailyPlanReplaceRule()
    {
        QFETCH(QJsonObject, cached);
        QFETCH(QJsonObject, given);
        QFETCH(bool, replaceSameVersion);
        QFETCH(bool, keepsCached);
        StoreFixture f;
        auto s = f.service();
        QCOMPARE(await(s.saveDailyPlan(7, 12, "2024-05-01", cached, false)), cached);
        // The returned plan is the one now in the store, which may not be the one passed in. The
        // reopen below checks that the two agree.
        const QJsonObject result = await(s.saveDailyPlan(7, 12, "2024-05-01", given, replaceSameVersion));
        QCOMPARE(result, keepsCached ? cached : given);
        f.reopen();
        QCOMPARE(f.service().getDailyPlan(7, 12, "2024-05-01"), std::optional(keepsCached ? cached : given));
    }

    void dailyPlanSavesRunInCallOrderAndSurviveAFailure()
    {
        StoreFixture f;
        auto s = f.service();
        auto other = f.service();
        // The damaged text sits under another day's key, so only the middle save has to read it
        // and fail.
        f.store->setString("daily_plan_7_12_2024-05-02", "{broken");
        // Issued back to back without waiting: they run in call order across instances.
        auto first = s.saveDailyPlan(7, 12, "2024-05-01", plan("p1", 2), false);
        auto broken = other.saveDailyPlan(7, 12, "2024-05-02", plan("p9", 1), false);
        // Version 1 loses to version 2 only if the first save has already been stored. Run too
        // early, this save would find no plan and return its own version 1.
        auto second = other.saveDailyPlan(7, 12, "2024-05-01", plan("p1", 1), false);
        // The last save is awaited first, so the order must come from the calls and not from the
        // waiting. That it completes at all shows that the failed save before it does not block
        // later ones.
        QCOMPARE(await(std::move(second)), plan("p1", 2)); // saw the first save's plan
        QCOMPARE(await(std::move(first)), plan("p1", 2));
        QVERIFY_THROWS_EXCEPTION(FormatError, await(std::move(broken)));
        QCOMPARE(*f.store->getString("daily_plan_7_12_2024-05-02"), QStringLiteral("{broken")); // never repaired
        // Clearing works on text that cannot be read, so it is the way out for a day whose saves
        // keep failing.
        await(s.clearDailyPlan(7, 12, "2024-05-02"));
        QVERIFY(!s.getDailyPlan(7, 12, "2024-05-02"));
    }

    // A removed child's keys are those scoped by the account and then the child, whatever the prefix.
    void childScopedKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ofChild");
        QTest::newRow("daily plan") << "daily_plan_7_12_2024-05-01" << true;
        QTest::newRow("learned characters") << "learned_chars_7_12" << true;
        QTest::newRow("lesson cache") << "curriculum_lesson_7_12_1_2_3_cur-1_content-1" << true;
        QTest::newRow("a later cache of the same form") << "home_cache_7_12" << true;
        // The 3 in the prefix must not be taken for an account or child number.
        QTest::newRow("a prefix with digits") << "ui_v3_cache_7_12_x" << true;
        // The numbers are matched as whole parts between underscores; as plain text, 7_120 begins
        // with 7_12.
        QTest::newRow("another child") << "daily_plan_7_120_2024-05-01" << false;
        QTest::newRow("another child ending alike") << "learned_chars_7_112" << false;
        // As plain text 17_12 ends with 7_12, so the account needs a boundary in front of it too.
        QTest::newRow("another account") << "learned_chars_17_12" << false;
        QTest::newRow("the account's own key") << "eye_care_settings_7" << false;
        // Both 7 and 12 occur as whole parts here, but they are not next to each other. Deleting
        // this key would take a course volume from the account.
        QTest::newRow("a volume that reads like the child") << "curriculum_volume_7_3_12" << false;
        QTest::newRow("session key") << "current_child_id" << false;
        QTest::newRow("no prefix") << "7_12" << false;
    }
    void childScopedKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, ofChild);
        QCOMPARE(LocalStorageService::isChildScopedKey(key, 7, 12), ofChild);
    }

    // Removing a child keeps nothing of it (queue, caches, histories, even a damaged history) and
    // everything of the account and its other child.
    void removingAChildKeepsNothingOfIt()
    {
        StoreFixture f;
        auto s = f.service();
        // Both children get the same data under one account, so whatever is lost for 13 was
        // removed by too wide a match.
        for (qint64 child : {12, 13}) {
            await(s.saveDailyPlan(7, child, "2024-05-01", QJsonObject{{"planId", "p"}, {"version", 1}}, true));
            await(s.saveLearnedCharacterObjects(7, child, QJsonArray{}));
            // Written straight to the store, with no typed method behind it. Removal can find it
            // only by the form of its key.
            f.store->setString(QStringLiteral("home_cache_7_%1").arg(child), "{}");
            await(s.addLearningRecord(QJsonObject{{"userId", 7}, {"childId", child}, {"eventId", QString("l%1").arg(child)}}));
            await(s.addGameRecord(QJsonObject{{"userId", 7}, {"childId", child}, {"eventId", QString("g%1").arg(child)}}));
        }
        await(s.saveEyeCareSettings(7, LocalStorageService::defaultEyeCareSettings()));
        await(s.saveParentPin(7, "1234"));
        const QStringList before = f.store->keys();

        await(s.removeChildData(7, 12));
        for (const QString &key : f.store->keys())
            QVERIFY2(!LocalStorageService::isChildScopedKey(key, 7, 12), qPrintable(key));
        QVERIFY(s.getPendingSync(7, 12).isEmpty());
        // One learning record and one game record were queued for each child, hence 2.
        QCOMPARE(s.getPendingSync(7, 13).size(), 2);
        // Each history is a single list shared by the children, so removal must filter its entries
        // and cannot simply drop the key.
        for (const QJsonArray &history : {s.getLearningRecords(), s.getGameRecords()}) {
            QCOMPARE(history.size(), 1);
            QCOMPARE(history.first().toObject().value("childId").toInt(), 13);
        }
        QVERIFY(s.getDailyPlan(7, 13, "2024-05-01"));
        QVERIFY(f.store->contains("home_cache_7_13"));
        QVERIFY(s.getParentPin(7));
        QVERIFY(f.store->contains("eye_care_settings_7"));
        QVERIFY(before.size() > f.store->keys().size());

        // The last child goes too; a history that cannot be read goes with it.
        f.store->setString("game_records", "[1");
        await(s.removeChildData(7, 13));
        QVERIFY(s.getAllPendingSync().isEmpty());
        // With child 13 gone no entry is left, and the key itself is removed instead of staying
        // behind with an empty list.
        QVERIFY(!f.store->contains("learning_records"));
        QVERIFY(!f.store->contains("game_records"));
        QVERIFY(!f.store->contains("home_cache_7_13"));
        QVERIFY(s.getParentPin(7));
    }

    void cappedHistoriesKeepTheNewest()
    {
        StoreFixture f;
        auto s = f.service();
        QJsonArray learning;
        for (int i = 0; i < 1000; ++i)
            learning.append(QJsonObject{{"n", i}});
        // Fills the history exactly to its cap in one write. These entries bypass
        // addLearningRecord and so are not queued, which is why the queue below holds only 1.
        f.store->setString("learning_records", QString::fromUtf8(QJsonDocument(learning).toJson()));
        await(s.addLearningRecord(QJsonObject{{"n", 1000}, {"userId", 1}, {"childId", 2}, {"eventId", "e"}}));
        const QJsonArray after = s.getLearningRecords();
        QCOMPARE(after.size(), 1000);
        // 1001 records are one too many: n = 0 is dropped from the front and 1 to 1000 remain,
        // oldest first.
        QCOMPARE(after.first().toObject().value("n").toInt(), 1);
        QCOMPARE(after.last().toObject().value("n").toInt(), 1000);
        QCOMPARE(s.getPendingSync(1, 2).size(), 1);

        // The game history has a smaller cap of 500. Adding 0 to 500 makes 501 records, so again
        // only n = 0 goes.
        for (int i = 0; i < 501; ++i)
            await(s.addGameRecord(QJsonObject{{"n", i}, {"userId", 1}, {"childId", 2}, {"eventId", i}}));
        const QJsonArray games = s.getGameRecords();
        QCOMPARE(games.size(), 500);
        QCOMPARE(games.first().toObject().value("n").toInt(), 1);
    }

    void aDamagedHistoryDoesNotStopRecording_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("learning") << "learning_records";
        QTest::newRow("game") << "game_records";
    }

    // The record is queued first; the local history is only a copy, and a history that cannot
    // be read neither loses the record nor reports it as unsaved.
    void aDamagedHistoryDoesNotStopRecording()
    {
        QFETCH(QString, key);
        StoreFixture f;
        auto s = f.service();
        f.store->setString(key, "[1");
        const QJsonObject record{{"userId", 1}, {"childId", 2}, {"eventId", "e"}, {"isReview", true}};
        // The method has to match the damaged key; the other one would write to an intact history
        // and prove nothing.
        await(key == "learning_records" ? s.addLearningRecord(record) : s.addGameRecord(record));
        const auto queue = s.getPendingSync(1, 2);
        QCOMPARE(queue.size(), 1);
        QCOMPARE(queue.first().value("data").toObject(), record);
        QCOMPARE(*f.store->getString(key), QStringLiteral("[1")); // not repaired
    }

    // The eye-care values are the exception: a damaged one reads as absent, so the limits fall
    // back to their defaults instead of failing every check of the gate; the next use written
    // replaces it.
    void damagedEyeCareValuesReadAsAbsent_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // Two keys with four texts each give eight rows. In every row one value is damaged and the
        // other is absent, and both getters must return the same defaults.
        for (const char *key : {"eye_care_settings_1", "eye_care_usage_1"}) {
            QTest::addRow("%s not json", key) << key << "nope";
            QTest::addRow("%s empty", key) << key << "";
            QTest::addRow("%s an array", key) << key << "[]";
            QTest::addRow("%s a number", key) << key << "30";
        }
    }

    void damagedEyeCareValuesReadAsAbsent()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        StoreFixture f;
        ScopedClock clock(local(2024, 5, 1, 10, 0));
        f.store->setString(key, text);
        auto s = f.service();
        QCOMPARE(s.getEyeCareSettings(1), LocalStorageService::defaultEyeCareSettings());
        QCOMPARE(s.getEyeCareUsageSeconds(1), 0);
        QCOMPARE(*f.store->getString(key), text); // a read repairs nothing
        // The damaged usage counts as 0, so this addition gives 0 + 12 and replaces the bad text.
        // In the settings rows it is simply the first usage stored.
        await(s.addEyeCareUsageSeconds(1, 12));
        QCOMPARE(s.getEyeCareUsageSeconds(1), 12);
    }

    void badStoredValuesFailTheRead_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("plan not json") << "daily_plan_1_2_2024-05-01" << "{not json";
        QTest::newRow("plan is an array") << "daily_plan_1_2_2024-05-01" << "[]";
        QTest::newRow("queue is an object") << "pending_sync" << R"({"id":"a"})";
        // One bad entry fails the whole read. Skipping it would shorten the queue without anyone
        // noticing.
        QTest::newRow("queue entry not an object") << "pending_sync" << R"([{"id":"a"}, 3])";
        QTest::newRow("history entry not an object") << "learning_records" << R"([1])";
        QTest::newRow("learned list not json") << "learned_chars_1_2" << "[";
    }

    void badStoredValuesFailTheRead()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        StoreFixture f;
        f.store->setString(key, text);
        auto s = f.service();
        // Each row damages one key, and the reads below run until one of them meets it. Either
        // error type will do: the rule is that the read fails, not how.
        bool threw = false;
        try {
            s.getDailyPlan(1, 2, "2024-05-01");
            // No row damages this value, and it would not throw if one did; here it only has to
            // leave the later reads to run.
            s.getEyeCareSettings(1);
            s.getPendingSync(1, 2);
            s.getLearningRecords();
            s.getLearnedCharacterObjects(1, 2);
        } catch (const FormatError &) {
            threw = true;
        } catch (const TypeError &) {
            threw = true;
        }
        QVERIFY(threw);
        QCOMPARE(*f.store->getString(key), text); // nothing repaired or deleted
    }
};

// Runs on a QCoreApplication, so no display is needed. A test that uses fonts, images on screen or
// widgets does not belong in this class.
QTEST_GUILESS_MAIN(TestLocalStorage)
#include "tst_local_storage.moc"
