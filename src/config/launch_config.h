#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zd {

// The first screen to open, chosen when the program is compiled.
enum class LaunchSetting {
    defaultFlow,
    mainMenu,
    deckBuilder,
    gameplay,
    debugGameplay,
    aiVsAi,
    scenarioTest,
    onlineMode,
    storyMode,
    settings,
    worldMapTest,
    soulTest,
};

// A launch variable's value: an integer when the text reads as one, else a decimal.
using LaunchNumber = std::variant<int64_t, double>;

// The number as a decimal, whichever form it was given in.
double launchNumberValue(const LaunchNumber& number);

// The compile-time launch settings and the parsers that developer screens read them with.
// The overloads that take a text parse that text instead of the compiled one.
class LaunchConfig {
public:
    static LaunchSetting current();
    static LaunchSetting current(std::string_view launchTargetText);

    static std::string initialRoute();
    static std::string routeFor(LaunchSetting setting);

    static std::map<std::string, LaunchNumber> parseVars();
    static std::map<std::string, LaunchNumber> parseVars(std::string_view varsText);

    static std::vector<std::string> parseFlags();
    static std::vector<std::string> parseFlags(std::string_view flagsText);

    static bool isTruthy(std::string_view text);

    // Switches of the computer-against-computer screen.
    static bool aiRandomP1();
    static bool aiRandomP2();
    static bool aiAutoRestart();

    // Raw launch values; empty when not set at build time.
    static std::string storySaveSlot();
    static std::string scenarioId();
    static std::string aiSpeed();
    static std::string aiVision();
    // The person's side in a match against the computer ("sun", "moon", "p1", ...).
    static std::string playerSide();

    // Tests only: raw values that stand in for the compiled ones while set; a default-made
    // value (every field empty) brings the compiled ones back.
    struct RawValues {
        std::optional<std::string> storySaveSlot;
        std::optional<std::string> scenarioId;
        std::optional<std::string> aiRandomP1;
        std::optional<std::string> aiRandomP2;
        std::optional<std::string> aiAutoRestart;
        std::optional<std::string> aiSpeed;
        std::optional<std::string> aiVision;
        std::optional<std::string> playerSide;
        // The texts parseFlags() and parseVars() read.
        std::optional<std::string> launchFlags;
        std::optional<std::string> launchVars;
    };
    static void setRawValuesForTesting(RawValues values);
};

} // namespace zd
