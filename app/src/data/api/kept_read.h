#pragma once

#include "data/api/api_response.h"
#include "data/local/local_storage_service.h"

#include <QCoro/QCoroTask>
#include <QUrlQuery>

namespace mt {

class ApiClient;

// An answer of a read: the server's own, or the last good one kept on the device when the server
// could not be reached (or failed with 5xx).
struct KeptResponse {
    ApiResponse response;
    bool fromDevice = false;
};

// What a page shows above what the device kept, while the server cannot be reached.
inline const QString kKeptAnswersNotice = QStringLiteral("现在连不上网络，先用上次保存的内容学习");

// Keeps an answer on the device for later reads without the server. The copy is a convenience:
// a store that cannot keep it fails nothing (the answer itself was received).
void keepAnswerQuietly(LocalStorageService &storage, const QString &key, const QJsonValue &data);

// GETs the path. An accepted answer with data is kept under the key (an empty key keeps nothing);
// a retryable failure answers with the kept one, as an accepted answer, when there is one.
QCoro::Task<KeptResponse> getKept(ApiClient *client, LocalStorageService storage, QString key, QString path,
                                  QUrlQuery query = {});

} // namespace mt
