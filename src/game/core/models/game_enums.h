#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zd {

// A side of the match. player1 and player2 are the standard sides; players 3 to 8 exist for
// matches with more sides.
enum class Player { player1, player2, player3, player4, player5, player6, player7, player8 };

// The phase of the match, in turn order; a match starts in mulligan.
enum class GamePhase {
    mulligan,
    setup,
    standbyPhase,
    drawPhase,
    mainPhase,
    preCombatPhase,
    battlePhase,
    postCombatPhase,
    endPhase,
    gameOver,
};

enum class UnitCategory { unit, champion, building };

enum class TrapType { mechanical, magical };

enum class TrapTriggerType { onMove, onAttack, onSummon, onSpellCast, onDeath, onPhaseStart, onPhaseEnd };

enum class TrapTargetMode { opponent, own, any };

enum class FeralBehavior { hostile, retaliateOnly, hostileAfterAttacked, passive };

// The value names ("player1", "mainPhase", "onMove", ...), as they appear in generated ids and
// in written JSON.
std::string_view toString(Player value);
std::string_view toString(GamePhase value);
std::string_view toString(UnitCategory value);
std::string_view toString(TrapType value);
std::string_view toString(TrapTriggerType value);
std::string_view toString(TrapTargetMode value);
std::string_view toString(FeralBehavior value);

// The value of a value name, compared exactly; nothing for any other text.
std::optional<Player> playerFromName(std::string_view name);
std::optional<GamePhase> gamePhaseFromName(std::string_view name);
std::optional<UnitCategory> unitCategoryFromName(std::string_view name);
std::optional<TrapType> trapTypeFromName(std::string_view name);
// Trap trigger names are also read in the card files' snake case ("on_summon", "on_phase_end").
std::optional<TrapTriggerType> trapTriggerTypeFromName(std::string_view name);
std::optional<TrapTargetMode> trapTargetModeFromName(std::string_view name);
std::optional<FeralBehavior> feralBehaviorFromName(std::string_view name);

} // namespace zd
