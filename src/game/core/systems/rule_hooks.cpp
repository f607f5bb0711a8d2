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

std::vector<UnitOnBoard*> unitPointers(const std::vector<std::shared_ptr<UnitOnBoard>>& units) {
    std::vector<UnitOnBoard*> result;
    result.reserve(units.size());
    for (const auto& unit : units) {
        result.push_back(unit.get());
    }
    return result;
}

} // namespace zd
