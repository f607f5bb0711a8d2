#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/models/unit_on_board.h"
#include "models/card_model.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class ChainController;
class GameAnimationHelper;
class GameState;
class MatchContext;
class VfxController;

// Puts the unit of a resolved unit card on the board and answers where such a unit may go:
// any free cell of the side's deployment zone, or, for a card with a placement terrain, a cell
// next to one of the side's builders of the card's material. Keeps no state of its own; one per
// match, built by the match engine.
class SummonExecutor {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    // Logs, names the sides and recalculates auras through the context's hooks.
    explicit SummonExecutor(MatchContext& context);

    // The continuous socket effects' pass over every unit, run after a placement.
    std::function<void()> onApplySocketPassiveModifiers;

    // The cells where the card's unit may be placed by the player (default: the current player),
    // rows outer, columns inner.
    std::vector<Position> getValidPlacementPositions(const CardModel& card,
                                                     std::optional<Player> player = std::nullopt) const;
    // The refusal text for placing the card's unit at the anchor cell for the current player.
    // Only the anchor is tested; GameState::placeUnit tests the rest of a larger footprint.
    std::optional<std::string> validateUnitPosition(const Position& position, const CardModel& card) const;
    // Places a unit for the current player once its card's cast has resolved, with the card's
    // passives, the castle summon bonus and the summon triggers.
    std::optional<std::string> placeUnitAfterCast(const CardModelPtr& card, const Position& position);

    // A summoned unit standing on its cell, and whether a castle's summon bonus raised it.
    struct StandingUnit {
        UnitPtr unit;
        bool bonusHp = false;
    };
    // Every way of summoning a unit card (placed after its cast, as a person does, or cast onto
    // its cell, as the computer and a peer's replay do) enters the unit through these two, so
    // that the unit is the same whichever way it came. The first builds the player's unit with
    // the card's passives and the summon bonus of the player's castles around the cell and puts
    // it there; nothing (and no unit on the board) when the cell takes none. The second is what
    // follows once it stands: the summon animation (with the bonus's glow), vision, the log, the
    // chain's summon triggers and the auras.
    StandingUnit standSummonedUnit(const CardModelPtr& card, const Position& position, Player player);
    void afterSummonedUnitStands(const StandingUnit& standing, const CardModelPtr& card, Player player);

private:
    // Adds the summon bonus of the owner's castles around the cell; true when one was applied.
    bool _applySummonBonusHp(UnitOnBoard& unit, const Position& position);
    void _playBuffHpGlow(const UnitOnBoard& unit, const Position& position);
    void _log(const std::string& line) const;
    std::string _playerName(Player player) const;

    MatchContext& m_context;
    GameState& m_state;
    ChainController* m_chainController;
    VfxController* m_vfxController;
    GameAnimationHelper* m_animationHelper;
};

// The options of a new unit built from a card played onto the board: a structure becomes a
// building that blocks movement, and vision unless its stats say otherwise.
UnitOptions summonedUnitOptions(const CardModel& card);

} // namespace zd
