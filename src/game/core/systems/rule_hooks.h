#pragma once

#include "game/core/models/position.h"
#include "models/card_model.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd {

class UnitOnBoard;

// The hooks through which the match's owner serves the rule systems. Each is empty when the
// owner installs nothing; the systems test them before use.

// Takes one finished console line (the system's bracketed tag already in front); returns
// nothing and must not fail.
using RuleLogCallback = std::function<void(const std::string&)>;

// Whether a pushed unit may be placed with its anchor on this cell.
using PushPlacementPredicate = std::function<bool(const Position&)>;

// The registered token card with that id, or nullptr.
using TokenLookup = std::function<CardModelPtr(const std::string&)>;

// The log callback the match owner gives its rule systems: each text goes to the console sink
// as one line. Never throws.
RuleLogCallback consoleRuleLog();

// The rule systems walk units through plain pointers; the board holds them shared.
std::vector<UnitOnBoard*> unitPointers(const std::vector<std::shared_ptr<UnitOnBoard>>& units);

} // namespace zd
