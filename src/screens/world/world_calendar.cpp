/*
 * Loads calendar settings from optional JSON keys, then answers in two steps: dayAt turns a cycle
 * into a day number, and label turns that day into a weekday and a date. Counts are clamped while
 * loading, and label relies on those bounds for its arithmetic. Neither lookup changes the
 * calendar.
 */
#include "screens/world/world_calendar.h"

#include "models/card_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

std::vector<std::string> calendarNames(const Json& value, const std::string& path) {
    if (!value.is_array()) {
        cardjson::failType(path, "array", value);
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < value.size(); ++i) {
        names.push_back(cardjson::readString(value[i], cardjson::elementPath(path, i)));
    }
    return names;
}

int64_t heldCount(int64_t value) { return std::clamp(value, -WorldCalendar::kMaxCount, WorldCalendar::kMaxCount); }

// n modulo m (m above 0), never negative.
int64_t floorMod(int64_t n, int64_t m) {
    const int64_t r = n % m;
    return r < 0 ? r + m : r;
}

} // namespace

WorldCalendar WorldCalendar::fromJson(const Json& json, const std::string& path) {
    const cardjson::JsonFields fields(json, path);
    WorldCalendar calendar;
    if (const Json* v = fields.find("weekdays")) {
        // A list that is present replaces the default single "Day" even when it is empty; label
        // then falls back to "Day" itself.
        calendar.weekdays = calendarNames(*v, fields.pathOf("weekdays"));
    }
    if (const Json* v = fields.find("months")) {
        calendar.months = calendarNames(*v, fields.pathOf("months"));
    }
    if (const Json* v = fields.find("monthDays")) {
        const std::string listPath = fields.pathOf("monthDays");
        if (!v->is_array()) {
            cardjson::failType(listPath, "array", *v);
        }
        for (size_t i = 0; i < v->size(); ++i) {
            calendar.monthDays.push_back(heldCount(cardjson::readInt((*v)[i], cardjson::elementPath(listPath, i))));
        }
    }
    calendar.daysPerYear = heldCount(fields.optionalInt("daysPerYear").value_or(365));
    calendar.epochDay = heldCount(fields.optionalInt("epochDay").value_or(0));
    calendar.dayLength = fields.optionalDouble("dayLength").value_or(3.0);
    if (calendar.dayLength > kMaxDayLength) {
        cardjson::fail(fields.pathOf("dayLength"), "a day of more than 1000000 cycles");
    }
    return calendar;
}

WorldCalendar::CycleDay WorldCalendar::dayAt(int64_t cycle) const {
    const double length = dayLength < 0.01 ? 1.0 : dayLength;
    const int64_t c = cycle < 1 ? 0 : std::min(cycle, kMaxCount) - 1;
    // Day starts are rounded down to whole cycles, so a fractional length gives days of uneven
    // size: at 2.5 cycles, days begin at 0, 2, 5 and 7.
    auto startOf = [&](int64_t day) { return static_cast<int64_t>(std::floor(static_cast<double>(day) * length)); };
    auto day = static_cast<int64_t>(std::floor(static_cast<double>(c) / length));
    // The division can land a day early because starts are rounded down. Cycle 3 at length 2.5 has
    // c = 2, and 2 / 2.5 gives day 0, but day 1 starts at 2, so the result is day 1 with 3 cycles
    // and phase 0.
    while (c >= startOf(day + 1)) {
        ++day;
    }
    const int64_t start = startOf(day);
    const int64_t next = startOf(day + 1);
    return {day, std::max<int64_t>(next - start, 1), c - start};
}

WorldCalendar::DayLabel WorldCalendar::label(const CycleDay& cycleDay) const {
    // The upper end matches kMaxCount cycles at the shortest accepted length, 0.01, so adding
    // epochDay stays far inside 64 bits.
    const int64_t e = epochDay + std::clamp<int64_t>(cycleDay.day, 0, kMaxCount * 100);
    DayLabel out;
    out.weekday =
        weekdays.empty() ? "Day" : weekdays[static_cast<size_t>(floorMod(e, static_cast<int64_t>(weekdays.size())))];
    const int64_t perYear = std::max<int64_t>(daysPerYear, 1);
    const int64_t year = e / perYear;
    int64_t d = floorMod(e, perYear);
    const std::string yearText = " · Yr " + std::to_string(year + 1);
    if (months.empty()) {
        out.date = "Day " + std::to_string(d + 1) + yearText;
        return out;
    }
    const auto monthCount = static_cast<int64_t>(months.size());
    if (!monthDays.empty()) {
        // One length per month name: a longer list never names a month that does not exist.
        const int64_t lengths = std::min(static_cast<int64_t>(monthDays.size()), monthCount);
        int64_t i = 0;
        // The last listed month is not tested, so it takes whatever days are left. With lengths 30
        // and 28, d = 40 becomes 10 in the second month and is shown as 11.
        while (i < lengths - 1 && d >= monthDays[static_cast<size_t>(i)]) {
            d -= monthDays[static_cast<size_t>(i)];
            ++i;
        }
        out.date = std::to_string(d + 1) + " " + months[static_cast<size_t>(i)] + yearText;
        return out;
    }
    // Without month lengths the year is split evenly, rounding up: 365 days over 12 months gives
    // 31 each, which leaves 24 for the last.
    const int64_t m = perYear / monthCount + (perYear % monthCount != 0 ? 1 : 0);
    const int64_t i = std::min(d / m, monthCount - 1);
    out.date = std::to_string(d - m * i + 1) + " " + months[static_cast<size_t>(i)] + yearText;
    return out;
}

} // namespace zd
