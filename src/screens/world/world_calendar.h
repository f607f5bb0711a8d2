#pragma once

// A zone's calendar: which day a cycle of the world falls on, and that day's weekday and date.

#include "models/json_value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zd {

struct WorldCalendar {
    // Days and cycles are read and counted within this bound either way, so their arithmetic
    // never overflows.
    static constexpr int64_t kMaxCount = 1'000'000'000;
    // The longest day a calendar may have, in cycles.
    static constexpr double kMaxDayLength = 1e6;

    std::vector<std::string> weekdays{"Day"};
    std::vector<std::string> months;
    std::vector<int64_t> monthDays;
    int64_t daysPerYear = 365;
    int64_t epochDay = 0;
    double dayLength = 3.0;

    struct CycleDay {
        int64_t day = 0;
        int64_t cyclesInDay = 1;
        int64_t phase = 0;
        bool operator==(const CycleDay&) const = default;
    };
    struct DayLabel {
        std::string weekday;
        std::string date;
        bool operator==(const DayLabel&) const = default;
    };

    // Every key optional: "weekdays", "months" (lists of texts), "monthDays" (a list of numbers),
    // "daysPerYear", "epochDay" (numbers, truncated), "dayLength" (a number). Throws
    // CardJsonError on a value of another type, a day length above kMaxDayLength or a number
    // beyond 64 bits; "daysPerYear", "epochDay" and the month lengths are held within ±kMaxCount.
    static WorldCalendar fromJson(const Json& json, const std::string& path = "calendar");

    // The day of a cycle (cycle 1 is the first cycle of day 0; cycles below 1 count as 1), the
    // cycles of that day and the cycle's place within it. A day length below 0.01 counts as 1.
    CycleDay dayAt(int64_t cycle) const;
    // The weekday and the date ("Day 1 · Yr 1", or "3 Frost · Yr 2" with months).
    DayLabel label(const CycleDay& day) const;

    bool operator==(const WorldCalendar&) const = default;
};

} // namespace zd
