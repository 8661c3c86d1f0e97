/*
 * Loads the picture-book shelf and single books through getKept, and hands finished readings to
 * SyncService to be stored and replayed. Loading the shelf first replays what the current child
 * has queued, then asks for the books, so the answer can reflect those readings. A shelf answer
 * that cannot be used is raised as an exception, while a book that cannot be had becomes none.
 * Both reads share one flag, which turns true once an answer came from the device and is not set
 * back here.
 */
#include "data/api/book_api.h"

#include "core/errors/errors.h"
#include "core/time/clock.h"
#include "data/api/api_client.h"
#include "data/api/kept_read.h"

#include <QJsonArray>
#include <QUrl>
#include <QUuid>

namespace mt {

// The flag sits on the heap so that a running coroutine can hold it on its own; copies of a
// BookApi share it as well.
BookApi::BookApi(ApiClient *client, LocalStorageService storage)
    : client_(client), storage_(std::move(storage)), fromDevice_(std::make_shared<bool>(false))
{
}

QCoro::Task<QList<PictureBook>> BookApi::getBooks(qint64 userId)
{
    // The members are copied before the first co_await, and nothing after it reads one, so the
    // coroutine can go on without this object. The client is a bare pointer and must outlive the
    // call.
    ApiClient *client = client_;
    LocalStorageService storage = storage_;
    std::shared_ptr<bool> fromDevice = fromDevice_;
    co_await storage.init();
    QString key;
    // The replay's result is not looked at, so records that stay queued do not keep the shelf from
    // loading. Without a child nothing is replayed and key stays empty.
    if (const std::optional<qint64> child = client->childId()) {
        SyncService sync(storage, client);
        auto replay = sync.syncAll(userId, *child);
        co_await std::move(replay);
        // The shelf's locks are the child's: kept per account and child.
        key = LocalStorageService::answerKey(QStringLiteral("book_shelf"), userId, child);
    }
    auto request = getKept(client, storage, key, QStringLiteral("/books"));
    const KeptResponse kept = co_await std::move(request);
    const ApiResponse &response = kept.response;
    if (kept.fromDevice)
        *fromDevice = true;
    if (!response.isAccepted() || !response.hasData())
        throw StateError(response.errorOr(QStringLiteral("绘本加载失败")));
    if (!response.data.isObject())
        throw TypeError(QStringLiteral("绘本列表响应必须是对象"));
    const QJsonValue list = response.data.toObject().value(QLatin1String("list"));
    QList<PictureBook> books;
    // A data object without a list, such as {}, is an empty shelf, whereas {"list": 5} throws
    // below.
    if (list.isUndefined() || list.isNull())
        co_return books;
    if (!list.isArray())
        throw TypeError(QStringLiteral("绘本列表必须是数组"));
    const QJsonArray entries = list.toArray();
    for (const QJsonValue &entry : entries)
        books.append(PictureBook::fromJson(entry));
    co_return books;
}

QCoro::Task<std::optional<PictureBook>> BookApi::getBook(QString id)
{
    // The id is one path segment: anything that could leave it is encoded. A book is the same for
    // every account: kept by its id.
    const QString segment = QString::fromUtf8(QUrl::toPercentEncoding(id));
    std::shared_ptr<bool> fromDevice = fromDevice_;
    // The encoded segment serves both key and path: the id "a/b" becomes "a%2Fb" in each.
    auto request = getKept(client_, storage_, LocalStorageService::scopedKey(QStringLiteral("picture_book"), {segment}),
                           QStringLiteral("/books/") + segment);
    const KeptResponse kept = co_await std::move(request);
    const ApiResponse &response = kept.response;
    if (kept.fromDevice)
        *fromDevice = true;
    std::optional<PictureBook> book;
    if (response.isAccepted() && response.hasData()) {
        try {
            book = PictureBook::fromJson(response.data);
        } catch (const std::exception &) {
            // A book that does not read is no book.
        }
    }
    co_return book;
}

QJsonObject BookApi::readingRecord(const QString &bookId, qint64 userId, qint64 childId)
{
    // Each call makes a new event id, so two calls for one book describe two separate readings.
    return QJsonObject{
        {QStringLiteral("eventId"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("occurredAt"), utcIsoText(Clock::instance().nowUtc())},
        {QStringLiteral("userId"), userId},
        {QStringLiteral("childId"), childId},
        {QStringLiteral("bookId"), bookId},
        {QStringLiteral("completed"), true},
    };
}

QCoro::Task<SyncResult> BookApi::recordReading(QString bookId, qint64 userId)
{
    ApiClient *client = client_;
    LocalStorageService storage = storage_;
    // Read once, so the record and the replay name the same child even if the client's current
    // child changes meanwhile.
    const std::optional<qint64> child = client->childId();
    if (!child)
        co_return SyncResult::refusal(QStringLiteral("请先选择孩子"));
    auto recording = SyncService::storeAndReplay(storage, client, userId, *child, &LocalStorageService::addBookReadingRecord,
                                                 readingRecord(bookId, userId, *child));
    SyncResult result = co_await std::move(recording);
    co_return result;
}

} // namespace mt
