/*
 * Turns zone-free local times into ISO-8601 text and back. toLocal() is the one place where an
 * instant becomes local time, both for the clock's present time and for parsed text that carries a
 * zone; text without a zone is taken as local already and skips it. For four-digit years, what
 * formatLocalIsoTime() writes is read back by parseIsoDateTime() as the same value.
 */
#include "data/local_date_time.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace zd {

namespace {

using namespace std::chrono;

// The local time of an instant, by the platform's zone rules.
LocalDateTime toLocal(sys_time<microseconds> instant) {
    // Rounding down keeps the fraction between 0 and 999999 before 1970 too: -0.25 s becomes -1 s
    // plus 750000 microseconds.
    const auto seconds = floor<std::chrono::seconds>(instant);
    const microseconds fraction = instant - seconds;
    const std::time_t raw = system_clock::to_time_t(system_clock::time_point(seconds.time_since_epoch()));
    std::tm local{};
    localtime_r(&raw, &local);
    // tm_year counts from 1900 and tm_mon from 0, so May 2026 arrives here as 126 and 4.
    const local_days day{year(local.tm_year + 1900) / month(static_cast<unsigned>(local.tm_mon + 1)) /
                         static_cast<unsigned>(local.tm_mday)};
    return LocalDateTime(day.time_since_epoch()) + hours(local.tm_hour) + minutes(local.tm_min) +
           std::chrono::seconds(local.tm_sec) + fraction;
}

} // namespace

LocalDateTime currentLocalDateTime() { return toLocal(time_point_cast<microseconds>(system_clock::now())); }

std::string formatLocalIsoTime(LocalDateTime time) {
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<microseconds> clock{time - day};
    const int64_t fraction = clock.subseconds().count();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    char tail[32];
    // A fraction of 125000 gives ".125", 125042 gives ".125042" and 0 gives ".000".
    if (fraction % 1000 == 0) {
        std::snprintf(tail, sizeof tail, ".%03lld", static_cast<long long>(fraction / 1000));
    } else {
        std::snprintf(tail, sizeof tail, ".%06lld", static_cast<long long>(fraction));
    }
    return std::string(text) + tail;
}

std::optional<LocalDateTime> parseIsoDateTime(std::string_view text) {
    // Date, then optionally the time, then optionally a zone; separators may be left out.
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch match =
        pattern.match(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // A group that took no part in the match reads as empty and converts to 0, which is how a date
    // alone becomes midnight.
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const year_month_day date{year(number(1)), month(static_cast<unsigned>(number(2))),
                              day(static_cast<unsigned>(number(3)))};
    const int hour = number(4);
    const int minute = number(5);
    const int second = number(6);
    // This must come before the date is converted: 2026-02-30 would otherwise roll over into
    // March.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    // Microseconds: the first six fraction digits, the rest cut.
    const QString fractionDigits = (match.captured(7) + QStringLiteral("000000")).left(6);
    // The zeros appended on the right scale short fractions: "5" becomes 500000, and "1234567"
    // becomes 123456.
    const microseconds clock =
        hours(hour) + minutes(minute) + seconds(second) + microseconds(fractionDigits.toLongLong());

    if (match.captured(8).isEmpty()) {
        return LocalDateTime(local_days(date).time_since_epoch()) + clock;
    }
    sys_time<microseconds> instant = sys_days(date) + clock;
    if (!match.captured(9).isEmpty()) {
        const int offsetHours = number(10);
        const int offsetMinutes = number(11);
        if (offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        const minutes offset = hours(offsetHours) + minutes(offsetMinutes);
        // Local time is UTC plus the offset, so the offset is taken off: 14:00+02:00 is 12:00 UTC
        // and 14:00-05:30 is 19:30 UTC. "Z" leaves group 9 empty and shifts nothing.
        instant -= match.captured(9) == QStringLiteral("-") ? -offset : offset;
    }
    return toLocal(instant);
}

} // namespace zd
