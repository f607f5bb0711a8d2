#pragma once

// Local dates and times without a zone, to the microsecond, as the game's files store them
// ("2026-05-01T14:03:22.125", "2026-05-01T14:03:22.125042").

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;

// The clock's time now, in the local zone.
LocalDateTime currentLocalDateTime();

// ISO-8601 extended form without a zone: date, "T", time with milliseconds, and three more
// digits of microseconds when these are not zero.
std::string formatLocalIsoTime(LocalDateTime time);

// Reads the form above and the other usual ISO-8601 forms: a date alone (midnight), the basic
// form without separators, a space for the "T", minutes or seconds left out, any number of
// fraction digits (microseconds kept, the rest cut) after "." or ",", and a zone ("Z", "+02",
// "-05:30"), which is turned into local time. Nothing when the text is none of these or names a
// day or time that does not exist.
std::optional<LocalDateTime> parseIsoDateTime(std::string_view text);

} // namespace zd
