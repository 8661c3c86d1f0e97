#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace mt::pending {

// The record types of the pending-sync queue.
inline const QString kLearningRecords = QStringLiteral("learning_records");
inline const QString kGameRecords = QStringLiteral("game_records");
inline const QString kBookRecords = QStringLiteral("book_records");
inline const QString kDailyTaskRecords = QStringLiteral("daily_task_records");

// The states a queued record can be stored in (an accepted record is removed, never stored).
inline const QString kPending = QStringLiteral("pending");
inline const QString kAuthRequired = QStringLiteral("authRequired");
inline const QString kFailed = QStringLiteral("failed");
inline const QString kConflict = QStringLiteral("conflict");

// A JSON value as an integer: a number truncated toward zero, or a decimal text; none otherwise.
std::optional<qint64> intOf(const QJsonValue &value);
// A JSON value's text form (see jsonTextForm); none for absent or null.
std::optional<QString> textOf(const QJsonValue &value);

// The record key: "id" as text, else "timestamp" as text (records of earlier versions); none
// when the record has neither.
std::optional<QString> recordKey(const QJsonObject &record);
// The record scope: the record's own "userId"/"childId", else the payload's; 0 when neither.
qint64 recordUserId(const QJsonObject &record);
qint64 recordChildId(const QJsonObject &record);

} // namespace mt::pending
