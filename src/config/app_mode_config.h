#pragma once

#include <string>
#include <string_view>

namespace zd {

enum class AppMode { debug, demo, release };

// The build mode, fixed when the program is compiled and read by every screen and service
// that behaves differently in debug, demo and release builds.
class AppModeConfig {
public:
    // Takes the build mode the program was compiled with.
    static void initialize();
    // Takes the mode from a build-mode text: "demo", "release" or "regular" (any letter
    // case); anything else is debug.
    static void initialize(std::string_view buildModeText);

    static AppMode current() { return _current; }
    // Puts a mode back as it was (a test that changed it for itself).
    static void restore(AppMode mode) { _current = mode; }
    static bool isRelease() { return _current == AppMode::release; }
    static bool isDemo() { return _current == AppMode::demo; }
    static bool showDebugSection() { return _current == AppMode::debug; }
    // Whether the console may trace what a side cannot see (the computer's hand and reasoning,
    // face-down sockets): in debug builds only.
    static bool tracesHiddenInformation() { return _current == AppMode::debug; }
    static std::string displayName();
    static std::string versionSuffix();

private:
    static inline AppMode _current = AppMode::debug;
};

} // namespace zd
