/*
 * Turns the launch settings compiled into the program into typed values: a start screen and its
 * route, numeric variables, flags, switches and plain texts. The start screen comes from one
 * table, searched by text for the setting and by setting for the route. The other settings pass
 * through launchRaw(), which prefers a value given by setRawValuesForTesting(), and are parsed
 * afresh on each call. Entries that cannot be read are dropped without a report.
 */
#include "config/launch_config.h"

#include "config/build_config.h"
#include "utils/text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

namespace zd {

namespace {

std::string_view trim(std::string_view text) {
    // The cast is needed because std::isspace is undefined for negative values other than EOF,
    // which a plain char can hold for non-ASCII bytes.
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Keeps empty pieces: "a,,b" gives three and an empty text gives one, which the callers skip after
// trimming. The views point into text, which has to outlive them.
std::vector<std::string_view> splitAtCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// Leading "+" is allowed as in "+5"; the whole text must be the number.
std::string_view withoutPlus(std::string_view text) {
    // std::from_chars accepts a minus but no plus. "+5" becomes "5", while "+-5" keeps its plus
    // and so fails to parse instead of being read as -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    return text;
}

std::optional<int64_t> readInteger(std::string_view text) {
    text = withoutPlus(text);
    int64_t value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // std::from_chars stops at the first character it cannot use and still reports success, so the
    // comparison with end is what refuses "12abc". A number too large for 64 bits sets ec and
    // gives nothing here, after which parseVars() tries it as a decimal.
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> readDecimal(std::string_view text) {
    text = withoutPlus(text);
    double value = 0;
    const auto* end = text.data() + text.size();
    // Independent of the locale, so the separator is a point everywhere. Exponents such as "1e3"
    // are read too.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

struct LaunchRow {
    LaunchSetting setting;
    const char* route;
    std::array<const char*, 2> texts;
};

// The texts must be in lower case, because current() lowers its input before comparing. A new
// setting needs a row here and a larger array size; without a row, routeFor() sends it to
// "/splash".
constexpr std::array<LaunchRow, 12> kLaunchRows{{
    {LaunchSetting::defaultFlow, "/splash", {nullptr, nullptr}},
    {LaunchSetting::mainMenu, "/main-menu", {"main_menu", "mainmenu"}},
    {LaunchSetting::deckBuilder, "/deck-builder", {"deck_builder", "deckbuilder"}},
    {LaunchSetting::gameplay, "/gameplay", {"gameplay", nullptr}},
    {LaunchSetting::debugGameplay, "/debug-gameplay", {"debug_gameplay", "debuggameplay"}},
    {LaunchSetting::aiVsAi, "/ai-vs-ai", {"ai_vs_ai", "aivsai"}},
    {LaunchSetting::scenarioTest, "/scenario-test", {"scenario_test", "scenariotest"}},
    {LaunchSetting::onlineMode, "/online-mode", {"online_mode", "onlinemode"}},
    {LaunchSetting::storyMode, "/story-mode", {"story_mode", "storymode"}},
    {LaunchSetting::settings, "/settings", {"settings", nullptr}},
    {LaunchSetting::worldMapTest, "/world-map-test", {"world_map_test", "worldmaptest"}},
    {LaunchSetting::soulTest, "/soul-attack-test", {"soul_test", "soultest"}},
}};

} // namespace

double launchNumberValue(const LaunchNumber& number) {
    if (const auto* integer = std::get_if<int64_t>(&number)) {
        // Integers beyond 2^53 in magnitude may be rounded, as a double cannot hold them all.
        return static_cast<double>(*integer);
    }
    return std::get<double>(number);
}

LaunchSetting LaunchConfig::current() { return current(build_config::launchTarget); }

LaunchSetting LaunchConfig::current(std::string_view launchTargetText) {
    const auto lower = lowerCase(launchTargetText);
    for (const auto& row : kLaunchRows) {
        for (const char* text : row.texts) {
            // The null test has to come first: a row may have fewer than two texts, and comparing
            // a string with a null pointer is undefined.
            if (text != nullptr && lower == text) {
                return row.setting;
            }
        }
    }
    return LaunchSetting::defaultFlow;
}

std::string LaunchConfig::initialRoute() { return routeFor(current()); }

std::string LaunchConfig::routeFor(LaunchSetting setting) {
    for (const auto& row : kLaunchRows) {
        if (row.setting == setting) {
            return row.route;
        }
    }
    return "/splash";
}

namespace {

// The one set of test values, built on first use; launchRaw() reads it and
// setRawValuesForTesting() writes it.
LaunchConfig::RawValues& launchTestValues() {
    static LaunchConfig::RawValues values;
    return values;
}

// The test's value when one is set, else the compiled one.
std::string launchRaw(std::optional<std::string> LaunchConfig::RawValues::*field, const char* compiled) {
    const auto& given = launchTestValues().*field;
    // An empty string given by a test still counts as given and hides the compiled value.
    return given ? *given : std::string(compiled);
}

} // namespace

std::map<std::string, LaunchNumber> LaunchConfig::parseVars() {
    // The temporary string lives until the call returns, and the result owns its keys, so no view
    // into it is left behind.
    return parseVars(launchRaw(&RawValues::launchVars, build_config::launchVars));
}

std::map<std::string, LaunchNumber> LaunchConfig::parseVars(std::string_view varsText) {
    std::map<std::string, LaunchNumber> vars;
    for (auto part : splitAtCommas(varsText)) {
        part = trim(part);
        if (part.empty()) {
            continue;
        }
        const auto equals = part.find('=');
        // The piece is already trimmed, so " =5" has its sign at index 0 and is dropped, as is a
        // bare "speed".
        if (equals == std::string_view::npos || equals == 0) {
            continue;
        }
        const std::string key(trim(part.substr(0, equals)));
        const auto valueText = trim(part.substr(equals + 1));
        // The integer is tried first so that "3" stays an int64_t, while "2.5" becomes a double
        // and "abc" is dropped. The last readable value of a repeated key wins: "a=1,a=2,a=x"
        // leaves 2.
        if (const auto integer = readInteger(valueText)) {
            vars.insert_or_assign(key, LaunchNumber(*integer));
        } else if (const auto decimal = readDecimal(valueText)) {
            vars.insert_or_assign(key, LaunchNumber(*decimal));
        }
    }
    return vars;
}

std::vector<std::string> LaunchConfig::parseFlags() {
    return parseFlags(launchRaw(&RawValues::launchFlags, build_config::launchFlags));
}

// Order and repeats are kept: "x,,y,x" gives x, y, x. The flags are copied, so they do not depend
// on flagsText afterwards.
std::vector<std::string> LaunchConfig::parseFlags(std::string_view flagsText) {
    std::vector<std::string> flags;
    for (auto part : splitAtCommas(flagsText)) {
        part = trim(part);
        if (!part.empty()) {
            flags.emplace_back(part);
        }
    }
    return flags;
}

bool LaunchConfig::isTruthy(std::string_view text) {
    const auto lower = lowerCase(text);
    return lower == "1" || lower == "true" || lower == "yes" || lower == "on";
}

// Replaces the whole set, so a field left unset in values goes back to the compiled setting even
// if an earlier call had given it.
void LaunchConfig::setRawValuesForTesting(RawValues values) { launchTestValues() = std::move(values); }

bool LaunchConfig::aiRandomP1() { return isTruthy(launchRaw(&RawValues::aiRandomP1, build_config::launchAiRandomP1)); }
bool LaunchConfig::aiRandomP2() { return isTruthy(launchRaw(&RawValues::aiRandomP2, build_config::launchAiRandomP2)); }
bool LaunchConfig::aiAutoRestart() {
    return isTruthy(launchRaw(&RawValues::aiAutoRestart, build_config::launchAiAutoRestart));
}

// This and the settings below are handed out as raw text with no check, so callers have to cope
// with empty or unknown words.
std::string LaunchConfig::storySaveSlot() {
    return launchRaw(&RawValues::storySaveSlot, build_config::launchStorySlot);
}
std::string LaunchConfig::scenarioId() { return launchRaw(&RawValues::scenarioId, build_config::launchScenarioId); }
std::string LaunchConfig::aiSpeed() { return launchRaw(&RawValues::aiSpeed, build_config::launchAiSpeed); }
std::string LaunchConfig::aiVision() { return launchRaw(&RawValues::aiVision, build_config::launchAiVision); }
std::string LaunchConfig::playerSide() { return launchRaw(&RawValues::playerSide, build_config::launchPlayerSide); }

} // namespace zd
