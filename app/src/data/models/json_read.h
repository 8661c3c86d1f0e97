#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <optional>

// Small readers shared by the JSON records. The "required"/"optional" readers fail with a
// TypeError naming the member when it holds a value of the wrong type; an optional member that
// is absent or null reads as none.
namespace mt {

// The text form of a JSON value: a string as it stands, a number in its shortest decimal form
// (3, not 3.0), a bool as true/false, null (and an absent value) as "null"; lists and objects as
// compact JSON.
QString jsonTextForm(const QJsonValue &value);

namespace json {

// Absent (undefined) or JSON null.
inline bool isAbsent(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }

// The value as an object; a TypeError naming `what` otherwise.
QJsonObject requireObject(const QJsonValue &value, QStringView what);

// A number cast toward zero; values beyond the range of int saturate at its bounds.
int truncateToInt(double number);

// The integer a JSON number holds when it is finite, has no fractional part and fits in an int.
std::optional<int> exactInt(const QJsonValue &value);

// Numbers, truncated toward zero.
int requiredNumber(const QJsonObject &object, QStringView key);
std::optional<int> optionalNumber(const QJsonObject &object, QStringView key);

// Whole numbers: a number with a fraction is a type error.
int requiredInteger(const QJsonObject &object, QStringView key);
std::optional<int> optionalInteger(const QJsonObject &object, QStringView key);

// The same for ids (accounts, children, characters), which are 64-bit: never narrowed to int.
qint64 truncateToInt64(double number);
std::optional<qint64> exactInt64(const QJsonValue &value);
qint64 requiredNumber64(const QJsonObject &object, QStringView key);
std::optional<qint64> optionalNumber64(const QJsonObject &object, QStringView key);
qint64 requiredInteger64(const QJsonObject &object, QStringView key);
std::optional<qint64> optionalInteger64(const QJsonObject &object, QStringView key);

QString requiredText(const QJsonObject &object, QStringView key);
std::optional<QString> optionalText(const QJsonObject &object, QStringView key);
// The same over a value already taken out of its object; `key` names it in the error.
std::optional<QString> optionalText(const QJsonValue &value, QStringView key);

bool requiredBool(const QJsonObject &object, QStringView key);

QJsonArray requiredList(const QJsonObject &object, QStringView key);
// An absent or null member reads as an empty list.
QJsonArray optionalList(const QJsonObject &object, QStringView key);

// The member's text form; `absent` when the member is absent or null.
QString textFormOr(const QJsonObject &object, QStringView key, const QString &absent = QString());

// The absolute address of an asset (a voice, a picture) named by `reference`, resolved against
// `base` (RFC 3986). A reference that does not parse, or that resolves to no host to fetch from,
// is no address, like an absent one.
std::optional<QString> assetAddress(const std::optional<QString> &reference, const QUrl &base);
// The same for a member that may be of any type: only a text names an asset.
std::optional<QString> assetAddress(const QJsonValue &member, const QUrl &base);

// An optional JSON value from an optional record field: the value, or null.
template <typename T>
QJsonValue orNull(const std::optional<T> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace json
} // namespace mt
