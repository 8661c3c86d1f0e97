/*
 * Turns single JSON values into checked C++ values and into text. The required and optional
 * readers take a member out of its object, test its type and either return the plain value or
 * throw through wrongType. Numbers can be read truncated or exact, in 32 or 64 bits; the exact
 * checks return none, and their callers decide whether that is an error. The asset functions
 * instead reject a reference by returning none.
 */
#include "data/models/json_read.h"

#include "core/errors/errors.h"

#include <QJsonDocument>
#include <QLocale>
#include <climits>
#include <limits>
#include <cmath>

namespace mt {

namespace {

QString numberTextForm(const QJsonValue &value)
{
    // Whole numbers Qt holds as 64-bit integers print exactly; the others go through the double.
    const qint64 whole = value.toInteger(0);
    // toInteger returns its argument when the value is no whole 64-bit number, so two different
    // defaults agree only for a real integer. For 0.5 the calls give 0 and 1, for 7 both give 7.
    if (whole == value.toInteger(1))
        return QString::number(whole);
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::isnan(number) ? QStringLiteral("NaN")
                                  : (number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    if (number == 0)
        return QStringLiteral("0");
    const double magnitude = std::fabs(number);
    // Plain decimals cover 1e-6 up to but not including 1e21: 1e20 prints as 1 with twenty zeros,
    // 1.5 as "1.5". Outside that range the exponent form below applies.
    if (magnitude >= 1e-6 && magnitude < 1e21) {
        if (number == std::trunc(number))
            return QString::number(number, 'f', 0);
        return QString::number(number, 'f', QLocale::FloatingPointShortest);
    }
    // Exponent form as "1.5e-7" / "1e+21", without the padding zeros of printf.
    QString text = QString::number(number, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0) {
        qsizetype digits = e + 2; // after the sign
        // "1.5e-07" has its e at index 3, so digits starts at 5, the first exponent digit, and
        // removing that zero gives "1.5e-7". The size() - 1 bound always leaves one exponent
        // digit.
        while (digits < text.size() - 1 && text.at(digits) == u'0')
            text.remove(digits, 1);
    }
    return text;
}

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("布尔值");
    case QJsonValue::Double: return QStringLiteral("数字");
    case QJsonValue::String: return QStringLiteral("文本");
    case QJsonValue::Array: return QStringLiteral("数组");
    case QJsonValue::Object: return QStringLiteral("对象");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("缺失");
}

// The noreturn mark lets callers dereference an optional right after their check without a return
// of their own. A missing key is reported as 缺失, since object.value gives undefined for it.
[[noreturn]] void wrongType(QStringView key, const QString &expected, const QJsonValue &value)
{
    throw TypeError(QStringLiteral("成员 \"%1\" 必须是%2，实际为%3").arg(key.toString(), expected, typeName(value)));
}

} // namespace

QString jsonTextForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: return numberTextForm(value);
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("null");
}

namespace json {

std::optional<QString> assetAddress(const std::optional<QString> &reference, const QUrl &base)
{
    if (!reference || reference->isEmpty())
        return std::nullopt;
    const QUrl parsed(*reference);
    if (!parsed.isValid())
        return std::nullopt;
    // An absolute reference keeps its own scheme and host, a relative one takes them from `base`.
    // The test that follows turns away results without a host, such as a data: reference.
    const QUrl resolved = base.resolved(parsed);
    if (!resolved.isValid() || resolved.scheme().isEmpty() || resolved.host().isEmpty())
        return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded);
}

std::optional<QString> assetAddress(const QJsonValue &member, const QUrl &base)
{
    // The explicit optional picks the other overload; a bare QString converts equally well to
    // QJsonValue and would make the call ambiguous.
    return member.isString() ? assetAddress(std::optional<QString>(member.toString()), base) : std::nullopt;
}

QJsonObject requireObject(const QJsonValue &value, QStringView what)
{
    if (!value.isObject())
        throw TypeError(QStringLiteral("%1 必须是对象，实际为%2").arg(what.toString(), typeName(value)));
    return value.toObject();
}

int truncateToInt(double number)
{
    // NaN compares false with both bounds and would reach the cast, which is undefined for it. The
    // bounds keep out numbers the cast cannot hold: 3e9 gives INT_MAX, while -2.9 passes and gives
    // -2.
    if (std::isnan(number))
        return 0;
    if (number >= double(INT_MAX))
        return INT_MAX;
    if (number <= double(INT_MIN))
        return INT_MIN;
    return static_cast<int>(number); // toward zero
}

std::optional<int> exactInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::trunc(number))
        return std::nullopt;
    // Both ends are included: 2147483647 is returned, while 2147483648 gives none instead of
    // saturating as in truncateToInt.
    if (number < double(INT_MIN) || number > double(INT_MAX))
        return std::nullopt;
    return static_cast<int>(number);
}

int requiredNumber(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        wrongType(key, QStringLiteral("数字"), value);
    return truncateToInt(value.toDouble());
}

std::optional<int> optionalNumber(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isDouble())
        wrongType(key, QStringLiteral("数字"), value);
    return truncateToInt(value.toDouble());
}

int requiredInteger(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    const std::optional<int> whole = exactInt(value);
    // typeName knows only JSON types, so 3.5 is reported as expected 整数, found 数字.
    if (!whole)
        wrongType(key, QStringLiteral("整数"), value);
    return *whole;
}

std::optional<int> optionalInteger(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    // Absence is settled first because exactInt also returns none for wrong values; without this
    // test a null member would throw.
    if (isAbsent(value))
        return std::nullopt;
    const std::optional<int> whole = exactInt(value);
    if (!whole)
        wrongType(key, QStringLiteral("整数"), value);
    return whole;
}

qint64 truncateToInt64(double number)
{
    if (std::isnan(number))
        return 0;
    // As a double this constant rounds up to 2^63, one more than qint64 can hold, so equality must
    // saturate as well.
    if (number >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (number <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(number); // toward zero
}

std::optional<qint64> exactInt64(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps whole numbers read from JSON text as 64-bit integers; toInteger gives them
    // exactly, and gives the default for fractions and numbers out of range.
    const qint64 whole = value.toInteger(0);
    // Going through a double would lose digits above 2^53: 9007199254740993 would become
    // 9007199254740992. The two defaults work as in numberTextForm.
    if (whole != value.toInteger(1))
        return std::nullopt;
    return whole;
}

namespace {

qint64 truncatedNumber64(const QJsonValue &value)
{
    // The exact path comes first so that large ids keep their last digits; only fractions and
    // out-of-range numbers use the double. 7.9 gives 7 and 1e30 gives the largest qint64.
    if (const std::optional<qint64> whole = exactInt64(value))
        return *whole;
    return truncateToInt64(value.toDouble());
}

} // namespace

qint64 requiredNumber64(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        wrongType(key, QStringLiteral("数字"), value);
    return truncatedNumber64(value);
}

std::optional<qint64> optionalNumber64(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isDouble())
        wrongType(key, QStringLiteral("数字"), value);
    return truncatedNumber64(value);
}

qint64 requiredInteger64(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    const std::optional<qint64> whole = exactInt64(value);
    if (!whole)
        wrongType(key, QStringLiteral("整数"), value);
    return *whole;
}

std::optional<qint64> optionalInteger64(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    const std::optional<qint64> whole = exactInt64(value);
    if (!whole)
        wrongType(key, QStringLiteral("整数"), value);
    return whole;
}

QString requiredText(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        wrongType(key, QStringLiteral("文本"), value);
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &object, QStringView key)
{
    return optionalText(object.value(key), key);
}

std::optional<QString> optionalText(const QJsonValue &value, QStringView key)
{
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        wrongType(key, QStringLiteral("文本"), value);
    return value.toString();
}

bool requiredBool(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    // No conversion takes place: 1 and "true" are type errors.
    if (!value.isBool())
        wrongType(key, QStringLiteral("布尔值"), value);
    return value.toBool();
}

QJsonArray requiredList(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        wrongType(key, QStringLiteral("数组"), value);
    return value.toArray();
}

QJsonArray optionalList(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    // The result does not tell an absent list from an empty one.
    if (isAbsent(value))
        return {};
    if (!value.isArray())
        wrongType(key, QStringLiteral("数组"), value);
    return value.toArray();
}

QString textFormOr(const QJsonObject &object, QStringView key, const QString &absent)
{
    const QJsonValue value = object.value(key);
    // No type fails here: 3 gives "3" and an object its compact JSON. An empty text counts as
    // present, so it stays empty and `absent` is not used.
    return isAbsent(value) ? absent : jsonTextForm(value);
}

} // namespace json
} // namespace mt
