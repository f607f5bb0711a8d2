#pragma once

#include "game/core/models/game_enums.h"
#include "models/card_model.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zd {

class GameState;
class PlayerState;
class SocketedCard;
class UnitOnBoard;

// One stat change that a face-up continuous socket gives its owner's units.
struct SocketStatModifier {
    // The socketed card's instance id.
    std::string sourceId;
    // A plain stat ("atk", "def", "visionRange", "move", "speed") or a manifest key ("fireAtk").
    std::string stat;
    // Never 0.
    int64_t amount = 0;
    // The effect's target; none reaches every own unit.
    std::optional<std::string> scope;
};

// One ability that a face-up continuous socket grants its owner's units.
struct SocketAbilityGrant {
    std::string sourceId;
    std::string ability;
    std::optional<std::string> scope;
};

// The continuous sockets: a face-up socket that is not one-shot gives its owner's units stat
// bonuses and abilities all the time ("passive" effects) and fires its "start_of_turn" effects
// at the start of each of the owner's turns. The bonuses are not kept incrementally: every
// pass recomputes each unit's socket layer from scratch and marks each reached unit with one
// aura buff per socket, which carries no numbers and only shows where the socket reaches.
// Without a game state every operation does nothing or answers an empty list.
class ContinuousSocketSystem {
public:
    // Not owned; null before a match.
    GameState* gameState = nullptr;
    // Console lines, each beginning "[ContinuousSocketSystem] ".
    std::function<void(const std::string&)> onLog;
    // Whether onLog's lines go anywhere now; unset, every line is built. The bonuses are laid
    // again at every change of the board, so their lines are built only while someone hears.
    std::function<bool()> listening;

    void setGameState(GameState* state) { gameState = state; }

    // Recomputes the socket layers and aura buffs of both players' units.
    void applyPassiveModifiers();
    std::vector<SocketStatModifier> getActiveStatModifiers(Player player) const;
    std::vector<SocketAbilityGrant> getActiveAbilityGrants(Player player) const;
    // The player's units that the card's passive stat effects would reach, each once.
    std::vector<std::shared_ptr<UnitOnBoard>> getAffectedUnitsForCard(const CardModel& card, Player player) const;
    // Starts the per-turn socket counters again, then runs the "start_of_turn" effects of the
    // player's face-up continuous sockets in slot order.
    void processStartOfTurnEffects(Player player);

private:
    void _applyStatModifier(UnitOnBoard& unit, const SocketStatModifier& modifier) const;
    static bool _modifierAppliesToUnit(const std::optional<std::string>& scope, const UnitOnBoard& unit);
    static std::optional<std::string> _parseStatName(const CardEffect& effect);
    static std::optional<std::string> _parseAbilityName(const CardEffect& effect);
    // Drops the socket aura buffs whose ids are not among the current ones (sorted).
    void _cleanupStaleAuraBuffs(const std::vector<std::string>& currentAuraIds);
    void _processStartOfTurnEffect(const SocketedCard& socket, const CardEffect& effect, PlayerState& side);
    void _log(const std::string& line) const;
    bool _logging() const;
    PlayerState* _sideOf(Player player) const;
};

} // namespace zd
