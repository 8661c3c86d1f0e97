// The pending-sync queue: enqueue validation, identities and scopes (records of earlier versions
// included), state updates, removal, and changes from several storage instances at once.
#include "core/errors/errors.h"
#include "data/local/pending_record.h"
#include "support/store_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>
#include <vector>

using namespace mt;
using namespace mt::test;

namespace {

// Builds the data of a queued record, by default for account 1 and child 2. An empty event id
// leaves the member out instead of storing an empty text, which gives the tests a record without
// an identity of its own.
QJsonObject payload(const QString &eventId, qint64 userId = 1, qint64 childId = 2)
{
    QJsonObject p{{"userId", userId}, {"childId", childId}, {"score", 1}};
    if (!eventId.isEmpty())
        p.insert("eventId", eventId);
    return p;
}

} // namespace

class TestPendingQueue : public QObject {
    Q_OBJECT

private slots:
    void enqueueRejectsRecordsWithoutAccountOrChild_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("message");
        // The expected argument names the member that fails and the message says why. Zero, a
        // missing member and a text are refused alike for the account, and a negative number is
        // refused for the child.
        QTest::newRow("account 0") << payload("e", 0, 2) << "userId" << "必须是有效账号";
        QTest::newRow("no account") << QJsonObject{{"childId", 2}, {"eventId", "e"}} << "userId" << "必须是有效账号";
        QTest::newRow("account as text") << QJsonObject{{"userId", "x"}, {"childId", 2}} << "userId" << "必须是有效账号";
        QTest::newRow("no child") << QJsonObject{{"userId", 1}, {"eventId", "e"}} << "childId" << "必须是有效孩子";
        QTest::newRow("negative child") << payload("e", 1, -4) << "childId" << "必须是有效孩子";
    }

    void enqueueRejectsRecordsWithoutAccountOrChild()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(QString, argument);
        QFETCH(QString, message);
        StoreFixture f;
        auto s = f.service();
        // The call and the await share the try block, so it makes no difference whether the check
        // throws at once or through the task.
        try {
            await(s.addGameRecord(payload));
            QFAIL("enqueued a record without a valid scope");
        } catch (const ArgumentError &e) {
            QCOMPARE(e.name(), argument);
            QCOMPARE(e.message(), message);
        }
        // A refused record must leave no trace. The key itself stays absent, not merely the list
        // empty.
        QVERIFY(!f.store->contains("pending_sync"));
    }

    void enqueueIsIdempotentPerEventAndScope()
    {
        StoreFixture f;
        // The clock is held still so that the stored timestamp and the identity made from it can
        // be compared exactly.
        ScopedClock clock(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 123), Qt::LocalTime));
        auto s = f.service();
        // Four calls leave three records. The second repeats both event id and scope and adds
        // nothing, the third has the same event id for child 3 and is kept, and the fourth has no
        // event id and gets its own identity.
        await(s.addToPendingSync(pending::kGameRecords, payload("e1")));
        await(s.addToPendingSync(pending::kGameRecords, payload("e1")));
        await(s.addToPendingSync(pending::kGameRecords, payload("e1", 1, 3)));
        await(s.addToPendingSync(pending::kGameRecords, payload("")));
        QCOMPARE(s.getPendingSync(1, 2).size(), 2);
        QCOMPARE(s.getPendingSync(1, 3).size(), 1);

        const QJsonObject first = s.getPendingSync(1, 2).first();
        QCOMPARE(first.value("id").toString(), QStringLiteral("e1"));
        QCOMPARE(first.value("type").toString(), QStringLiteral("game_records"));
        QCOMPARE(first.value("syncState").toString(), QStringLiteral("pending"));
        QCOMPARE(first.value("retryCount").toInt(), 0);
        QCOMPARE(first.value("data").toObject(), payload("e1"));
        // The timestamp is local time without a zone suffix and has six fractional digits, so 123
        // ms is written as .123000.
        QCOMPARE(first.value("timestamp").toString(), QStringLiteral("2024-05-01T10:00:00.123000"));
        QVERIFY(!first.contains("lastStatus") && !first.contains("lastError") && !first.contains("nextRetryAt"));

        const QJsonObject noEvent = s.getPendingSync(1, 2).last();
        // Without an event id the identity is the record type, an underscore and the clock's
        // microseconds.
        QCOMPARE(noEvent.value("id").toString(), QStringLiteral("game_records_%1").arg(clock->nowMicros()));
    }

    void recordsOfEarlierVersionsAreFoundAndRemoved()
    {
        StoreFixture f;
        // Neither record has an id and the second has no syncState either. The account and child
        // appear nowhere but in the data, so the scope has to be read from there.
        const QJsonArray legacy{
            QJsonObject{{"type", "game_records"}, {"timestamp", "2023-01-01T08:00:00"}, {"syncState", "pending"},
                        {"data", payload("")}},
            QJsonObject{{"type", "game_records"}, {"timestamp", "2023-01-01T09:00:00"}, {"data", payload("", 1, 5)}},
        };
        f.store->setString("pending_sync", QString::fromUtf8(QJsonDocument(legacy).toJson()));
        auto s = f.service();
        const auto mine = s.getPendingSync(1, 2);
        QCOMPARE(mine.size(), 1);
        // With no id present, the timestamp serves as the key that removals must name.
        QCOMPARE(pending::recordKey(mine.first()), std::optional<QString>("2023-01-01T08:00:00"));
        // A removal names keys of its own scope only.
        await(s.removeSyncedData(1, 5, {"2023-01-01T08:00:00"}));
        QCOMPARE(s.getAllPendingSync().size(), 2);
        await(s.removeSyncedData(1, 2, {"2023-01-01T08:00:00"}));
        QCOMPARE(s.getAllPendingSync().size(), 1);
        await(s.removeSyncedData(1, 5, {"2023-01-01T09:00:00"}));
        QVERIFY(!f.store->contains("pending_sync")); // the last removal removes the key
    }

    void updateStatesTheWholeOutcome()
    {
        StoreFixture f;
        auto s = f.service();
        await(s.addToPendingSync(pending::kGameRecords, payload("e1")));
        // The time carries an offset of eight hours, so 18:30:05 has to be stored as 10:30:05 UTC.
        const QDateTime retryAt(QDate(2024, 5, 1), QTime(18, 30, 5), QTimeZone(8 * 3600));
        await(s.updatePendingSyncState(1, 2, "e1", pending::kPending,
                                       PendingUpdate{.error = QStringLiteral("网络错误"), .nextRetryAt = retryAt,
                                                     .retryCount = 3, .statusCode = 503}));
        QJsonObject r = s.getPendingSync(1, 2).first();
        QCOMPARE(r.value("retryCount").toInt(), 3);
        QCOMPARE(r.value("lastStatus").toInt(), 503);
        QCOMPARE(r.value("lastError").toString(), QStringLiteral("网络错误"));
        QCOMPARE(r.value("nextRetryAt").toString(), QStringLiteral("2024-05-01T10:30:05.000Z"));

        // Omitted options remove their members: no stale status, error or retry time survives.
        await(s.updatePendingSyncState(1, 2, "e1", pending::kFailed, PendingUpdate{.error = QString()}));
        r = s.getPendingSync(1, 2).first();
        QCOMPARE(r.value("syncState").toString(), QStringLiteral("failed"));
        QCOMPARE(r.value("retryCount").toInt(), 0);
        QVERIFY(!r.contains("lastStatus") && !r.contains("lastError") && !r.contains("nextRetryAt"));

        // The stored text is compared as a whole, so a change to any record would show, not just
        // one in the record looked up.
        const QString before = *f.store->getString("pending_sync");
        await(s.updatePendingSyncState(1, 2, "missing", pending::kFailed));
        await(s.updatePendingSyncState(1, 9, "e1", pending::kConflict)); // same id, other child
        QCOMPARE(*f.store->getString("pending_sync"), before);

        // The new data replaces the old object entirely and no longer names an account or child.
        // The record must still be found under 1 and 2, so its scope cannot depend on the data
        // alone.
        await(s.updatePendingSyncState(1, 2, "e1", pending::kPending, PendingUpdate{.data = QJsonObject{{"v", 2}}}));
        QCOMPARE(s.getPendingSync(1, 2).first().value("data").toObject(), (QJsonObject{{"v", 2}}));
    }

    void instancesEnqueuingTogetherLoseNothing()
    {
        StoreFixture f;
        auto a = f.service();
        auto b = f.service();
        // The tasks are collected first and awaited later, so 150 changes from two instances are
        // under way together.
        std::vector<QCoro::Task<void>> running;
        for (int i = 0; i < 50; ++i) {
            running.push_back(a.addGameRecord(payload(QStringLiteral("a%1").arg(i))));
            running.push_back(b.addLearningRecord(payload(QStringLiteral("b%1").arg(i))));
            // Instance b updates a record that instance a has just enqueued. An update for an
            // unknown id changes nothing, so if it ran too early the record would still read
            // pending below.
            running.push_back(b.updatePendingSyncState(1, 2, QStringLiteral("a%1").arg(i), pending::kFailed));
        }
        for (auto &t : running)
            await(std::move(t));
        f.reopen();
        const auto queue = f.service().getPendingSync(1, 2);
        // Fifty records from each instance remain; the fifty updates add none. Records alternate,
        // so for i = 3 index 6 holds a3 and index 7 holds b3.
        QCOMPARE(queue.size(), 100);
        for (int i = 0; i < 50; ++i) {
            QCOMPARE(queue[2 * i].value("id").toString(), QStringLiteral("a%1").arg(i)); // call order kept
            QCOMPARE(queue[2 * i].value("syncState").toString(), QStringLiteral("failed"));
            QCOMPARE(queue[2 * i + 1].value("id").toString(), QStringLiteral("b%1").arg(i));
        }
    }

    void aFailingChangeDoesNotStopTheChain()
    {
        StoreFixture f;
        auto s = f.service();
        std::function<void(QList<QJsonObject> &)> explode = [](QList<QJsonObject> &) { throw FormatError(QStringLiteral("boom")); };
        auto failing = s.mutatePending(std::move(explode));
        // This change is requested before the failing one is awaited, so it has to get past a
        // predecessor that ends in an exception.
        auto next = s.addGameRecord(payload("after"));
        // The exception reaches the caller of the failing change alone, and the change after it
        // completes normally.
        QVERIFY_THROWS_EXCEPTION(FormatError, await(std::move(failing)));
        await(std::move(next));
        QCOMPARE(s.getPendingSync(1, 2).size(), 1);
    }
};

// The guiless main provides a QCoreApplication without a display. The moc include that follows is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestPendingQueue)
#include "tst_pending_queue.moc"
