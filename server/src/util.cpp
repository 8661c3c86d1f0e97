/*
 * Turns request bodies, query numbers, instants and calendar days into typed values, and times
 * back into text. Readers of a Body check presence before type and leave through an ApiError at
 * the first failure, while the free parsers answer bad input with nullopt. Day arithmetic runs on
 * days since 1970-01-01, through two calendar conversions that undo each other. Where a day begins
 * depends on the zone set for the current thread, so that must be set before a request's days are
 * computed.
 */
#include "util.h"

#include <QDateTime>
#include <QTimeZone>

#include <atomic>
#include <cctype>
#include <cstring>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace mingtu {

namespace {
std::atomic<int64_t> g_shiftMs{0};
// Minutes east of UTC, so 480 is UTC+08:00; it counts only while the thread has no valid request
// zone.
std::atomic<int> g_dayOffsetMin{480};

// Days since 1970-01-01 for a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. For 1970-01-01 that gives year 1969, era 4, year of era 369 and day of year
    // 306: 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 here; adding -3 to the unsigned month wraps round to the right value. (153
    // * month + 2) / 5 is the number of days before that month: 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int &y, unsigned &m, unsigned &d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On day 1460, the leap day that ends a
    // four-year run, 1459 / 365 gives year 3, where a plain division would already say 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yy + (m <= 2));
}

// Rounds down where C++ division rounds toward zero: -1 over 86400000 is day -1, not day 0, as
// instants before 1970 need.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

Body::Body(const std::string &raw) {
    QJsonParseError err{};
    // fromRawData borrows the bytes of raw without copying, so raw must outlive the parse. An
    // empty body is a parse error.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(raw.data(), static_cast<qsizetype>(raw.size())), &err);
    if (err.error != QJsonParseError::NoError) badRequest(QStringLiteral("请求内容不是有效的 JSON"));
    if (!doc.isObject()) badRequest(QStringLiteral("请求内容必须是 JSON 对象"));
    obj_ = doc.object();
}

bool Body::has(const char *key) const {
    const auto v = obj_.value(QLatin1String(key));
    // An explicit null counts as absent: optional readers give nullopt, required ones report the
    // parameter as missing.
    return !v.isUndefined() && !v.isNull();
}

static QString missing(const char *key) { return QStringLiteral("缺少参数 %1").arg(QLatin1String(key)); }
static QString wrongType(const char *key) { return QStringLiteral("参数 %1 的类型不正确").arg(QLatin1String(key)); }

std::optional<int64_t> Body::optionalInt(const char *key, int64_t min, int64_t max) const {
    if (!has(key)) return std::nullopt;
    const auto i = jsonInt(obj_.value(QLatin1String(key)));
    if (!i) badRequest(wrongType(key));
    // Both bounds are allowed values. Outside them the answer is a 422, while a wrong type is a
    // 400.
    if (*i < min || *i > max) unprocessable(QStringLiteral("参数 %1 超出允许范围").arg(QLatin1String(key)));
    return i;
}

int64_t Body::requireInt(const char *key, int64_t min, int64_t max) const {
    if (!has(key)) badRequest(missing(key));
    return *optionalInt(key, min, max);
}

std::optional<QString> Body::optionalText(const char *key) const {
    if (!has(key)) return std::nullopt;
    const auto v = obj_.value(QLatin1String(key));
    if (!v.isString()) badRequest(wrongType(key));
    return v.toString();
}

QString Body::requireText(const char *key) const {
    auto t = optionalText(key);
    if (!t) badRequest(missing(key));
    return *t;
}

bool Body::requireBool(const char *key) const {
    if (!has(key)) badRequest(missing(key));
    const auto v = obj_.value(QLatin1String(key));
    if (!v.isBool()) badRequest(wrongType(key));
    return v.toBool();
}

QJsonArray Body::requireArray(const char *key) const {
    if (!has(key)) badRequest(missing(key));
    const auto v = obj_.value(QLatin1String(key));
    if (!v.isArray()) badRequest(wrongType(key));
    return v.toArray();
}

std::optional<int64_t> jsonInt(const QJsonValue &v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // Above 2^53 - 1 neighbouring whole numbers can share one double, so the value sent could no
    // longer be told.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9007199254740991.0) return std::nullopt;
    return static_cast<int64_t>(d);
}

std::optional<int64_t> parseDecimal(const std::string &s) {
    // Fifteen digits stay far below the int64_t limit, so the loop cannot overflow. Signs are
    // refused, leading zeros pass: 007 is 7.
    if (s.empty() || s.size() > 15) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

QByteArray compactJson(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + g_shiftMs.load();
}

void setClockShiftSeconds(int64_t s) { g_shiftMs = s * 1000; }
void setDayOffsetMinutes(int m) { g_dayOffsetMin = m; }

std::optional<int64_t> parseIsoUtc(const QString &text) {
    const std::string s = toStd(text);
    int y, mo, d, h, mi, se;
    int consumed = 0;
    // %n records how far the scan came and is not counted in the 6. A short field, as in
    // 2026-1-02, leaves consumed under 19. The twentieth character is the least a zone needs.
    if (s.size() < 20 || std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &se, &consumed) != 6 || consumed != 19)
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60 || y < 1970 || y > 9999) return std::nullopt;
    size_t i = 19;
    int64_t frac = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        int digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Digits past the third are dropped, not rounded, and short fractions are filled up
            // below: .1239 is 123 ms, .5 is 500 ms.
            if (digits < 3) frac = frac * 10 + (s[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 9) return std::nullopt;
        for (int k = digits; k < 3; ++k) frac *= 10;
    }
    int64_t offsetMin = 0;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z') && i + 1 == s.size()) {
    } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && s[i + 3] == ':') {
        int oh = 0, om = 0;
        if (std::sscanf(s.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2 || oh > 23 || om > 59) return std::nullopt;
        offsetMin = (oh * 60 + om) * (s[i] == '+' ? 1 : -1);
    } else {
        return std::nullopt;
    }
    const int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    int cy; unsigned cm, cd;
    // Converting back exposes a day the month lacks: 2026-02-31 returns as 3 March and is refused.
    civilFromDays(days, cy, cm, cd);
    if (cy != y || static_cast<int>(cm) != mo || static_cast<int>(cd) != d) return std::nullopt;  // no 31 February
    // Second 60 counts as 59. Subtracting the offset leads to UTC: 1970-01-01T08:00:00+08:00 is
    // 28800 - 28800 = 0.
    const int64_t secs = days * 86400 + h * 3600 + mi * 60 + std::min(se, 59) - offsetMin * 60;
    return secs * 1000 + frac;
}

QString isoUtc(int64_t ms) {
    const int64_t days = floorDiv(ms, 86400000);
    // floorDiv keeps rem between 0 and 86399999 before 1970 too: -1 ms is day -1 with rem
    // 86399999, printed as 1969-12-31T23:59:59.999Z.
    const int64_t rem = ms - days * 86400000;
    int y; unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", y, m, d, static_cast<int>(rem / 3600000),
                  static_cast<int>(rem / 60000 % 60), static_cast<int>(rem / 1000 % 60), static_cast<int>(rem % 1000));
    return QString::fromLatin1(buf);
}

namespace {
// The zone of the request on this thread; invalid when the request named none.
thread_local QTimeZone t_requestZone;
}  // namespace

std::optional<QByteArray> zoneIdOf(const std::string &text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("/_+-:", c)) return std::nullopt;
    const QByteArray id = QByteArray::fromStdString(text);
    if (!QTimeZone(id).isValid()) return std::nullopt;
    return id;
}

// The zone stays on the thread until the next call, so a thread that answers several requests must
// set or clear it for each.
void setRequestZone(const QByteArray &zoneId) { t_requestZone = zoneId.isEmpty() ? QTimeZone() : QTimeZone(zoneId); }

int64_t dayNumberOf(int64_t ms) {
    // The zone is asked for its offset at this very instant, so summer time counts. With the
    // default 480 minutes, 1970-01-01T16:00Z is 57600000 + 28800000 = 86400000, the start of day
    // 1.
    const int64_t offsetMs = t_requestZone.isValid()
                                 ? t_requestZone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)) * 1000LL
                                 : static_cast<int64_t>(g_dayOffsetMin.load()) * 60000;
    return floorDiv(ms + offsetMs, 86400000);
}

QString dayText(int64_t dayNumber) {
    int y; unsigned m, d;
    civilFromDays(dayNumber, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
    return QString::fromLatin1(buf);
}

QString dayOf(int64_t ms) { return dayText(dayNumberOf(ms)); }

std::optional<int64_t> dayNumberOfText(const QString &day) {
    if (day.size() != 10 || day[4] != QLatin1Char('-') || day[7] != QLatin1Char('-')) return std::nullopt;
    int v[3] = {0, 0, 0};
    // field moves on at each dash, so 2026-01-02 fills v with 2026, 1 and 2.
    for (int i = 0, field = 0; i < 10; ++i) {
        if (i == 4 || i == 7) {
            ++field;
            continue;
        }
        const int digit = day[i].unicode() - '0';
        if (digit < 0 || digit > 9) return std::nullopt;
        v[field] = v[field] * 10 + digit;
    }
    if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31) return std::nullopt;
    return daysFromCivil(v[0], static_cast<unsigned>(v[1]), static_cast<unsigned>(v[2]));
}

QString compactDay(const QString &day) { return QString(day).remove(QLatin1Char('-')); }

std::string toStd(const QString &s) {
    const QByteArray b = s.toUtf8();
    // Passing the size keeps text with embedded zero characters whole.
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace mingtu
