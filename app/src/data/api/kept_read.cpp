/*
 * Sends a GET and, for reads with a key, stores each accepted answer that has data, to stand in
 * when a later request fails in a retryable way.
 */
#include "data/api/kept_read.h"

#include "data/api/api_client.h"

namespace mt {

void keepAnswerQuietly(LocalStorageService &storage, const QString &key, const QJsonValue &data)
{
    // Every exception is swallowed, so a full or unreadable store cannot turn a received answer
    // into a failure.
    try {
        storage.openNow();
        storage.saveKeptAnswer(key, data);
    } catch (...) {
    }
}

QCoro::Task<KeptResponse> getKept(ApiClient *client, LocalStorageService storage, QString key, QString path,
                                  QUrlQuery query)
{
    auto request = client->get(std::move(path), std::move(query));
    ApiResponse response = co_await std::move(request);
    if (key.isEmpty())
        co_return KeptResponse{response, false};
    co_await storage.init();
    if (response.isAccepted() && response.hasData()) {
        keepAnswerQuietly(storage, key, response.data);
        co_return KeptResponse{response, false};
    }
    if (response.isRetryable()) {
        if (const std::optional<QJsonValue> kept = storage.getKeptAnswer(key)) {
            // Built afresh, so the failed request's status and error do not travel with the kept
            // data.
            ApiResponse answer;
            answer.success = true;
            answer.data = *kept;
            co_return KeptResponse{answer, true};
        }
    }
    co_return KeptResponse{response, false};
}

} // namespace mt
