/*
 * Gives the application its current time through one replaceable clock and turns times into date,
 * zone and ISO texts. Clock::instance() looks up the installed clock on each call, so a swap also
 * reaches the next todayLocalDate(). The text helpers use only their argument and the system's
 * time zone.
 */
#include "core/time/clock.h"

#include <QTimeZone>
#include <chrono>
#include <cstdlib>

namespace mt {

namespace {
Clock *installed = nullptr;
}

QDateTime Clock::nowUtc() const
{
    return QDateTime::currentDateTimeUtc();
}

// Read separately from nowUtc(), so a replacement clock must override both to keep them in step.
qint64 Clock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

Clock &Clock::instance()
{
    static Clock system;
    return installed ? *installed : system;
}

void Clock::install(Clock *clock)
{
    installed = clock;
}

QString localDateText(const QDateTime &t)
{
    return t.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString todayLocalDate()
{
    return localDateText(Clock::instance().nowUtc());
}

QByteArray localZoneId(const QDateTime &t)
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (!id.isEmpty() && QTimeZone::isTimeZoneIdAvailable(id))
        return id;
    const int offset = t.toLocalTime().offsetFromUtc();
    // The sign is written separately, so the split works on the absolute value: -12600 seconds
    // gives 210 minutes and "UTC-03:30".
    const int minutes = std::abs(offset) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

QString utcIsoText(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString localIsoTextMicros(qint64 micros)
{
    // Rounds down before 1970 too, which keeps restMicros within 0 to 999: -1 gives ms -1 and rest
    // 999.
    const qint64 ms = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    const int restMicros = int(micros - ms * 1000);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int fraction = local.time().msec() * 1000 + restMicros;
    if (fraction != 0)
        text += QStringLiteral(".%1").arg(fraction, 6, 10, QLatin1Char('0'));
    return text;
}

QDateTime parseIsoTime(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    return t;
}

} // namespace mt
