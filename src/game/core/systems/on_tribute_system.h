#pragma once

#include "game/core/models/unit_on_board.h"
#include "game/core/systems/rule_hooks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zd {

// What a unit sacrificed as a tribute gives back.
struct OnTributeResult {
    int64_t flowGained = 0;
    std::vector<std::string> messages;
};

// Reads the "on_tribute" effects of a sacrificed unit. Changes nothing. One per sacrifice.
class OnTributeSystem {
public:
    explicit OnTributeSystem(RuleLogCallback log = {});

    OnTributeResult processOnTributeEffects(const UnitOnBoard& unit) const;

private:
    void _log(const std::string& text) const;

    RuleLogCallback m_log;
};

} // namespace zd
