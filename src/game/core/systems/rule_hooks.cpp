#include "game/core/systems/rule_hooks.h"

#include "platform/log.h"

namespace zd {

RuleLogCallback consoleRuleLog() {
    return [](const std::string& text) {
        try {
            logLine(text);
        } catch (...) {
            // A log line is never worth failing a game action for.
        }
    };
}

} // namespace zd
