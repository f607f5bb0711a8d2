/*
 * Turns the build-mode text into one of three modes and gives the name and version suffix that go
 * with it. The mode is a static that starts as debug, so initialize() has to run before the
 * answers reflect the build.
 */
#include "config/app_mode_config.h"

#include "config/build_config.h"
#include "utils/text.h"

#include <algorithm>
#include <cctype>

namespace zd {

void AppModeConfig::initialize() { initialize(build_config::appMode); }

void AppModeConfig::initialize(std::string_view buildModeText) {
    const std::string mode = lowerCase(buildModeText);
    if (mode == "demo") {
        _current = AppMode::demo;
    } else if (mode == "release" || mode == "regular") {
        _current = AppMode::release;
    } else {
        _current = AppMode::debug;
    }
}

std::string AppModeConfig::displayName() {
    switch (_current) {
    case AppMode::debug:
        return "Debug";
    case AppMode::demo:
        return "Demo";
    case AppMode::release:
        return "Release";
    }
    // Reached only by a value outside the enumerators; debug matches the fallback of initialize().
    return "Debug";
}

std::string AppModeConfig::versionSuffix() {
    switch (_current) {
    case AppMode::debug:
        return "-debug";
    case AppMode::demo:
        return "-demo";
    case AppMode::release:
        return "";
    }
    return "-debug";
}

} // namespace zd
