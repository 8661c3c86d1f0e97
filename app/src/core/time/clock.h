#pragma once

#include <QDateTime>
#include <QString>

namespace mt {

// The application's one source of time. Production reads the system clock; tests install a
// clock they can move, so a whole day can be walked through without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime nowUtc() const;
    QDateTime nowLocal() const { return nowUtc().toLocalTime(); }
    qint64 nowMs() const { return nowUtc().toMSecsSinceEpoch(); }
    virtual qint64 nowMicros() const;

    // The process-wide clock (the system clock unless a test installed another).
    static Clock &instance();
    // Installs a clock for the rest of the process or until reset with nullptr; not owned.
    static void install(Clock *clock);
};

// A clock that stands still until moved; for tests and benchmarks.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime startUtc) : now_(startUtc.toUTC()) {}
    QDateTime nowUtc() const override { return now_; }
    qint64 nowMicros() const override { return now_.toMSecsSinceEpoch() * 1000; }
    void set(const QDateTime &t) { now_ = t.toUTC(); }
    void advanceMs(qint64 ms) { now_ = now_.addMSecs(ms); }
    void advanceSecs(qint64 s) { now_ = now_.addSecs(s); }

private:
    QDateTime now_;
};

// Today's local calendar date as YYYY-MM-DD.
QString localDateText(const QDateTime &t);
QString todayLocalDate();
// The zone the device's local days are counted in, as the family server reads it: the system's IANA id
// ("America/New_York"), or its offset at t ("UTC-05:00") when the system names no zone Qt knows.
QByteArray localZoneId(const QDateTime &t);
// UTC time as ISO 8601 with milliseconds and "Z" (2024-05-01T10:00:00.123Z).
QString utcIsoText(const QDateTime &t);
// Local time as ISO 8601 without a zone designator; microseconds written when not zero.
QString localIsoTextMicros(qint64 microsSinceEpoch);
// Parses an ISO 8601 time with or without zone designator (none is local time); invalid when it does not parse.
QDateTime parseIsoTime(const QString &text);

} // namespace mt
