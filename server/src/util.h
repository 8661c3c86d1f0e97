// Small shared helpers: API errors, JSON access with strict typing, time.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace mingtu {

// An answer other than success. Thrown by handlers, turned into the envelope by the router.
struct ApiError : std::runtime_error {
    int status;
    std::string code;
    QString message;
    ApiError(int s, std::string c, QString m)
        : std::runtime_error(c), status(s), code(std::move(c)), message(std::move(m)) {}
};

[[noreturn]] inline void badRequest(const QString &m) { throw ApiError(400, "VALIDATION_FAILED", m); }
[[noreturn]] inline void unprocessable(const QString &m) { throw ApiError(422, "VALIDATION_FAILED", m); }
[[noreturn]] inline void forbidden() { throw ApiError(403, "FORBIDDEN", QStringLiteral("无权访问该孩子或账号的数据")); }
[[noreturn]] inline void notFound(const QString &m = QStringLiteral("请求的内容不存在")) { throw ApiError(404, "NOT_FOUND", m); }

// Members of a JSON request body, read strictly: a present member of the wrong type is a 400.
class Body {
public:
    explicit Body(const std::string &raw);
    explicit Body(QJsonObject o) : obj_(std::move(o)) {}
    const QJsonObject &object() const { return obj_; }
    bool has(const char *key) const;
    int64_t requireInt(const char *key, int64_t min, int64_t max) const;
    std::optional<int64_t> optionalInt(const char *key, int64_t min, int64_t max) const;
    QString requireText(const char *key) const;
    std::optional<QString> optionalText(const char *key) const;
    bool requireBool(const char *key) const;
    QJsonArray requireArray(const char *key) const;

private:
    QJsonObject obj_;
};

// An integral JSON number (7 and 7.0 both pass, 7.5 and "7" do not).
std::optional<int64_t> jsonInt(const QJsonValue &v);
// Decimal text of a query parameter, digits only.
std::optional<int64_t> parseDecimal(const std::string &s);

QByteArray compactJson(const QJsonObject &o);

// Time: milliseconds since the Unix epoch.
int64_t nowMs();  // wall clock plus the configured shift (a testing aid)
void setClockShiftSeconds(int64_t s);
void setDayOffsetMinutes(int m);  // offset of the server's day boundary from UTC
// The family's zone for the request being answered on this thread: the day functions below follow it until it is
// cleared; without one they use the server's offset. An unknown or malformed id gives nullopt.
std::optional<QByteArray> zoneIdOf(const std::string &text);
void setRequestZone(const QByteArray &zoneId);  // an empty id clears it
std::optional<int64_t> parseIsoUtc(const QString &text);  // ISO 8601 with Z or ±hh:mm
QString isoUtc(int64_t ms);                                // 2026-01-02T03:04:05.000Z
QString dayOf(int64_t ms);                                 // YYYY-MM-DD in the family's (or the server's) zone
int64_t dayNumberOf(int64_t ms);                           // days since 1970-01-01 in that zone
QString dayText(int64_t dayNumber);                        // YYYY-MM-DD of such a day number
std::optional<int64_t> dayNumberOfText(const QString &day);  // the day number of a YYYY-MM-DD
QString compactDay(const QString &day);                    // YYYYMMDD

std::string toStd(const QString &s);
inline QString fromStd(const std::string &s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace mingtu
