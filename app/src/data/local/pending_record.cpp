/*
 * Reads keys and scopes of queued records tolerantly, taking integers from JSON numbers as well as
 * from texts.
 */
#include "data/local/pending_record.h"

#include "data/models/json_read.h"

#include <cmath>

namespace mt::pending {

std::optional<qint64> intOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        // Drops the fraction: 2.7 gives 2 and -2.7 gives -2.
        return qint64(std::trunc(d));
    }
    if (value.isString()) {
        bool ok = false;
        // Surrounding spaces are allowed, so " 12 " gives 12, but "1.5" does not parse and gives
        // none.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::optional<QString> textOf(const QJsonValue &value)
{
    if (json::isAbsent(value))
        return std::nullopt;
    return jsonTextForm(value);
}

std::optional<QString> recordKey(const QJsonObject &record)
{
    if (auto id = textOf(record.value(QLatin1String("id"))))
        return id;
    return textOf(record.value(QLatin1String("timestamp")));
}

namespace {
qint64 scopeOf(const QJsonObject &record, QLatin1String member)
{
    if (auto own = intOf(record.value(member)))
        return *own;
    // A missing or unreadable own member falls through to the payload; a "data" that is not an
    // object reads as an empty one and ends in 0.
    return intOf(record.value(QLatin1String("data")).toObject().value(member)).value_or(0);
}
} // namespace

qint64 recordUserId(const QJsonObject &record)
{
    return scopeOf(record, QLatin1String("userId"));
}

qint64 recordChildId(const QJsonObject &record)
{
    return scopeOf(record, QLatin1String("childId"));
}

} // namespace mt::pending
