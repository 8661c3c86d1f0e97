#pragma once

#include <memory>

#include "data/local/local_storage_service.h"
#include "data/local/sync_service.h"
#include "data/models/picture_book.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace mt {

class ApiClient;

// The picture-book shelf, one book, and finished readings recorded offline-first.
class BookApi {
public:
    explicit BookApi(ApiClient *client, LocalStorageService storage = LocalStorageService());

    // The shelf, after the current child's queued readings have been replayed (so that the shelf
    // counts them). Raises a state error with the server's message, or "绘本加载失败"; a book that
    // does not read fails the call.
    QCoro::Task<QList<PictureBook>> getBooks(qint64 userId);
    // None on every failure. The shelf and each book read are kept on the device: a server that
    // cannot be reached gives the last good answer (answeredFromDevice tells afterwards).
    QCoro::Task<std::optional<PictureBook>> getBook(QString id);
    bool answeredFromDevice() const { return *fromDevice_; }
    // Never fails: a refusal (no child) and the replay's outcome come back as the result.
    QCoro::Task<SyncResult> recordReading(QString bookId, qint64 userId);

    // The reading record of a finished book, with a fresh event id and the current UTC time.
    static QJsonObject readingRecord(const QString &bookId, qint64 userId, qint64 childId);

private:
    ApiClient *client_;
    LocalStorageService storage_;
    std::shared_ptr<bool> fromDevice_;
};

} // namespace mt
