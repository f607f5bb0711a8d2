#pragma once

#include "game/core/models/position.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/rule_hooks.h"
#include "platform/random.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameState;

enum class BerserkActionType { attack, move, moveAndAttack, wait };

// What a berserk or feral unit does on its battle turn; the caller carries it out.
struct BerserkActionResult {
    BerserkActionType type = BerserkActionType::wait;
    std::optional<Position> moveTo;
    std::shared_ptr<UnitOnBoard> target;
    // A flavour line.
    std::string message;

    static BerserkActionResult move(const Position& cell);
    static BerserkActionResult attack(std::shared_ptr<UnitOnBoard> target);
    static BerserkActionResult moveAndAttack(const Position& cell, std::shared_ptr<UnitOnBoard> target);
    // The shared result of doing nothing.
    static const BerserkActionResult& wait();
};

// Chooses the action of a unit its player does not steer: one with the status "berserk" or a
// feral one. It attacks the weakest target in reach, else moves to attack or toward the nearest
// target, else creeps toward a bush or wanders. Moves are cells the path finder reaches this
// turn. Its random choices come from the match's seeded generator, so both programs of a
// networked match decide alike. Reads the game state and changes nothing. One per match.
class BerserkSystem {
public:
    // The generator must outlive the system.
    explicit BerserkSystem(SeededRandom& random, RuleLogCallback log = {});

    BerserkActionResult decideAction(const UnitOnBoard& unit, const GameState& state);

    static bool isBerserked(const UnitOnBoard& unit);
    static bool isGrassLurker(const UnitOnBoard& unit);
    static bool isHostileToAll(const UnitOnBoard& unit);
    static bool isPassiveFeral(const UnitOnBoard& unit);

    // The cells the unit can reach this turn, row by row.
    static std::vector<Position> moveCandidates(const UnitOnBoard& unit, const GameState& state);
    std::optional<Position> findRandomMove(const UnitOnBoard& unit, const GameState& state);
    // Toward the far edge for player1 (row 0) and for every other side (the last row); the
    // board's centre for an ownerless unit. The column is the middle one.
    static Position getWanderTarget(const UnitOnBoard& unit, const GameState& state);

private:
    // The reachable cell nearest to the goal (the first in row order among equals).
    static std::optional<Position> _findBestMoveToward(const UnitOnBoard& unit, const Position& goal,
                                                       const GameState& state);
    std::optional<Position> _findMoveTowardGrass(const UnitOnBoard& unit, const GameState& state);
    std::vector<std::shared_ptr<UnitOnBoard>> targetsOf(const UnitOnBoard& unit, const GameState& state) const;
    void _log(const std::string& text) const;

    SeededRandom& m_random;
    RuleLogCallback m_log;
};

} // namespace zd
