/*
 * Pins down how a running cycle count becomes something a player can read: a day and a position in
 * it, a weekday and date label, a named time of day and a blended sky palette. Most tests are
 * tables of input and expected result, with the calendars and palettes read from JSON text so that
 * the defaults and the handling of odd values are checked along the way. The tests share no state.
 * The expected values fix the edge rules: low and huge counts are clamped, zero lengths are
 * raised, and values of the wrong JSON type throw.
 */
#include "screens/world/world_calendar.h"
#include "screens/world/world_day_cycle.h"
#include "screens/world/world_map_cycles.h"

#include "models/card_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zd {
namespace {

using Day = WorldCalendar::CycleDay;

WorldCalendar calendarOf(const std::string& text) { return WorldCalendar::fromJson(Json::parse(text)); }

TEST(WorldCalendarTest, CountsCyclesIntoDaysOfWholeAndFractionalLength) {
    struct Case {
        std::string calendar;
        int64_t cycle;
        Day expected;
    };
    // The expected triple is the day index from 0, the number of cycles in that day, and the
    // position in it from 0. Cycles count from 1, and 0 or less is taken as 1. With 3.5 cycles a
    // day two days end at cycle 7, so cycle 8 opens day 2, which has the three cycles 8 to 10. The
    // last row gives the day of cycle 1000000000, so a larger count is capped.
    const std::vector<Case> cases = {
        {"{}", 1, {0, 3, 0}},
        {"{}", 2, {0, 3, 1}},
        {"{}", 3, {0, 3, 2}},
        {"{}", 4, {1, 3, 0}},
        {"{}", 0, {0, 3, 0}},
        {"{}", -3, {0, 3, 0}},
        // With 3.5 cycles a day, day 0 has cycles 1 to 3 and day 1 cycles 4 to 7.
        {R"({"dayLength": 3.5})", 3, {0, 3, 2}},
        {R"({"dayLength": 3.5})", 4, {1, 4, 0}},
        {R"({"dayLength": 3.5})", 7, {1, 4, 3}},
        {R"({"dayLength": 3.5})", 8, {2, 3, 0}},
        // A day shorter than 0.01 cycles counts as one cycle a day.
        {R"({"dayLength": 0})", 5, {4, 1, 0}},
        {R"({"dayLength": 1})", 1000000000000, {999999999, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calendarOf(c.calendar).dayAt(c.cycle), c.expected) << c.calendar << " cycle " << c.cycle;
    }
}

TEST(WorldCalendarTest, LabelsDaysWithWeekdayAndDate) {
    const std::string twelve = R"("months": ["M1","M2","M3","M4","M5","M6","M7","M8","M9","M10","M11","M12"])";
    struct Case {
        std::string calendar;
        int64_t day;
        WorldCalendar::DayLabel expected;
    };
    // The epoch day shifts both weekday and date. An epoch of -1 wraps backwards: weekday 1 of 2
    // is "Tu" and the date is day 365, while the year stays at 1 instead of falling to 0. A year
    // of 0 days counts as one day. The 1e15 epoch is capped at 1000000000, which is 2739726 years
    // of 365 days plus 10, hence day 11 of the next year.
    const std::vector<Case> cases = {
        {"{}", 0, {"Day", "Day 1 · Yr 1"}},
        {"{}", 365, {"Day", "Day 1 · Yr 2"}},
        {R"({"weekdays": ["Mo","Tu","We","Th","Fr","Sa","Su"], "epochDay": 3})", 0, {"Th", "Day 4 · Yr 1"}},
        {R"({"weekdays": ["Mo","Tu"], "epochDay": -1})", 0, {"Tu", "Day 365 · Yr 1"}},
        {R"({"weekdays": []})", 0, {"Day", "Day 1 · Yr 1"}},
        {R"({"daysPerYear": 0})", 5, {"Day", "Day 1 · Yr 6"}},
        {R"({"daysPerYear": 0})", -4, {"Day", "Day 1 · Yr 1"}},
        // Twelve months in 365 days: eleven of 31 and a last one of 24.
        {"{" + twelve + "}", 0, {"Day", "1 M1 · Yr 1"}},
        {"{" + twelve + "}", 340, {"Day", "31 M11 · Yr 1"}},
        {"{" + twelve + "}", 341, {"Day", "1 M12 · Yr 1"}},
        {"{" + twelve + "}", 364, {"Day", "24 M12 · Yr 1"}},
        {R"({"months": ["A","B"], "monthDays": [10, 5], "daysPerYear": 30})", 12, {"Day", "3 B · Yr 1"}},
        // Lengths that add up to less than the year: the last month runs on.
        {R"({"months": ["A","B"], "monthDays": [10, 5], "daysPerYear": 30})", 29, {"Day", "20 B · Yr 1"}},
        // More lengths than month names: one per name.
        {R"({"months": ["A","B"], "monthDays": [10, 10, 10], "daysPerYear": 30})", 25, {"Day", "16 B · Yr 1"}},
        {R"({"monthDays": [10, 10], "daysPerYear": 30})", 25, {"Day", "Day 26 · Yr 1"}},
        {R"({"epochDay": 1e15})", 0, {"Day", "Day 11 · Yr 2739727"}},
    };
    for (const Case& c : cases) {
        // Only the day index varies here; the cycle count 1 and position 0 just fill the struct.
        EXPECT_EQ(calendarOf(c.calendar).label({c.day, 1, 0}), c.expected) << c.calendar << " day " << c.day;
    }
}

TEST(WorldCalendarTest, ReadsTruncatedNumbersAndRefusesWrongTypes) {
    const WorldCalendar read = calendarOf(R"({"daysPerYear": 100.9, "epochDay": -2.7, "monthDays": [3.5],
                                              "dayLength": 2.5, "weekdays": null})");
    // Whole-number fields drop the fraction towards zero, so -2.7 becomes -2 and not -3, while the
    // day length keeps its fraction. A null list counts as absent and gives the default weekday.
    EXPECT_EQ(read.daysPerYear, 100);
    EXPECT_EQ(read.epochDay, -2);
    EXPECT_EQ(read.monthDays, std::vector<int64_t>{3});
    EXPECT_EQ(read.dayLength, 2.5);
    EXPECT_EQ(read.weekdays, std::vector<std::string>{"Day"});
    EXPECT_EQ(calendarOf("{}"), WorldCalendar{});
    // A value of the right type can still be refused for its size, as the day length of 2e6 and
    // the year of 1e300 show.
    for (const std::string text :
         {R"({"weekdays": 7})", R"({"months": [1]})", R"({"monthDays": ["x"]})", R"({"dayLength": "long"})",
          R"({"dayLength": 2e6})", R"({"daysPerYear": 1e300})", R"({"epochDay": true})", "[]"}) {
        EXPECT_THROW(calendarOf(text), CardJsonError) << text;
    }
}

TEST(WorldDayCycleTest, NamesTimesOfDayEvenlyWithNumeralsAndLeapCycles) {
    const std::vector<std::string> three{"Dawn", "Noon", "Dusk"};
    const std::vector<std::string> four{"A", "B", "C", "D"};
    struct Case {
        std::vector<std::string> phases;
        std::optional<std::string> leap;
        int64_t phase;
        int64_t cyclesInDay;
        int64_t baseCycles;
        std::string expected;
    };
    // Names share the base cycles evenly: three names over six cycles get two each, so position 5
    // is the second cycle of the third name, "Dusk II". The numeral is left out when a name covers
    // one cycle. A position at or past the base count is the leap cycle, so base 0 makes position
    // 0 one.
    const std::vector<Case> cases = {
        {three, std::nullopt, 0, 6, 6, "Dawn I"},
        {three, std::nullopt, 1, 6, 6, "Dawn II"},
        {three, std::nullopt, 2, 6, 6, "Noon I"},
        {three, std::nullopt, 5, 6, 6, "Dusk II"},
        {three, std::nullopt, 0, 3, 3, "Dawn"},
        {three, std::nullopt, 2, 3, 3, "Dusk"},
        // The extra cycle of a long day.
        {three, std::nullopt, 3, 4, 3, "Leap Cycle"},
        {three, "Witching Hour", 3, 4, 3, "Witching Hour"},
        // Four names over three cycles: the fourth is never used.
        {four, std::nullopt, 2, 3, 3, "C"},
        {{"Only"}, std::nullopt, 0, 1, 0, "Leap Cycle"},
        {{"Only"}, std::nullopt, 1, 3, 3, "Only II"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(worldCycleName(c.phases, c.leap, c.phase, c.cyclesInDay, c.baseCycles), c.expected)
            << c.phase << " of " << c.cyclesInDay;
    }
    // Only 1 to 3999 have a numeral; outside that range the plain decimal number comes back.
    for (const auto& [n, text] : std::vector<std::pair<int64_t, std::string>>{
             {1994, "MCMXCIV"}, {4, "IV"}, {3999, "MMMCMXCIX"}, {1, "I"}, {4000, "4000"}, {0, "0"}, {-7, "-7"}}) {
        EXPECT_EQ(romanNumeral(n), text);
    }
}

TEST(WorldMapCyclesTest, ReadsPalettesAndBlendsThemThroughTheDay) {
    const CycleDef night = CycleDef::fromJson(Json::parse(
        R"({"name": "Night", "skyTop": "#00000000", "skyBottom": "102030", "horizon": "GG0000", "ground": "FF000000"})"));
    EXPECT_EQ(night.name, "Night");
    // Eight digits carry their own alpha, six are read as opaque, and a string that is no hex
    // colour falls back to the field's default. A value that is not a string throws instead.
    EXPECT_EQ(night.skyTop, 0x00000000u);
    EXPECT_EQ(night.skyBottom, 0xFF102030u);
    EXPECT_EQ(night.horizon, 0xFF7FA86Au);
    EXPECT_EQ(CycleDef::fromJson(Json::object()), CycleDef{});
    EXPECT_THROW(CycleDef::fromJson(Json::parse(R"({"skyTop": 5})")), CardJsonError);

    CycleDef day;
    day.skyTop = 0xFF0000FF;
    day.skyBottom = 0xFFFFFFFF;
    day.horizon = 0x80402010;
    day.ground = 0xFF000000;
    const std::vector<CycleDef> both{day, night};
    CycleDef first = day;
    first.name = "Dawn";
    EXPECT_EQ(_lerpCyclePalette(both, "Dawn", 0), first);
    CycleDef last = night;
    last.name = "Dusk";
    EXPECT_EQ(_lerpCyclePalette(both, "Dusk", 1), last);
    // A fraction above 1 stops at the last palette.
    EXPECT_EQ(_lerpCyclePalette(both, "Dusk", 7), last);
    const CycleDef half = _lerpCyclePalette(both, "Noon", 0.5);
    EXPECT_EQ(half.name, "Noon");
    // Alpha is blended like the colour channels, and halves round up: 255 and 0 give 127.5, stored
    // as 0x80.
    EXPECT_EQ(half.skyTop, 0x80000080u);
    EXPECT_EQ(half.skyBottom, 0xFF889098u);
    EXPECT_EQ(half.ground, 0xFF000000u);
    CycleDef only = night;
    only.name = "Any";
    // With a single palette there is nothing to blend, so the fraction has no effect and just the
    // name is replaced.
    EXPECT_EQ(_lerpCyclePalette({night}, "Any", 0.7), only);
}

} // namespace
} // namespace zd
