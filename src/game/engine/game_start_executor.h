#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/systems/draw_vfx_info.h"
#include "models/card_model.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd {

class GameState;
class MatchContext;
class PlayerState;
class UnitOnBoard;
class VfxController;

// The extra hit points of the owner's castles around the cell for a unit summoned there: its
// HP and permanent bonus, the log line and the message. False, changing nothing, for an
// ownerless unit or when no castle gives any.
bool grantSummonBonusHp(GameState& state, UnitOnBoard& unit, const Position& position,
                        const std::function<void(const std::string&)>& log);

// Applies to the match what castles, relics and units give at four moments: the game's start
// (starting Flow and extra cards), each player's turn start (castle draws, unit Flow), a
// summon next to the owner's castle (extra hit points), and the match's creation (the buildings
// on the board are remembered by both sides' fog). The rules read the card effects; this turns
// their results into state changes, log lines, messages, structured log entries and visual
// effects. No state of its own; one per match.
class GameStartExecutor {
public:
    // Logs through the context's hooks.
    explicit GameStartExecutor(MatchContext& context);

    // The context's.
    GameState& gameState;
    VfxController* vfxController;
    // A draw with a notification to show.
    std::function<void(const DrawVfxInfo&, Player)> onDrawNotification;

    // Castle game-start effects of player1 then player2, then relic game-start effects. The
    // starting Flow bonus is only recorded; the game's start adds it.
    void processGameStartEffects();
    void processRelicGameStartEffects();
    void processCastleTurnStartEffects(Player player);
    void processUnitTurnStartEffects(Player player);
    void applySummonBonusHp(UnitOnBoard& unit, const Position& position);
    void initializeEnemyBuildingFog();

private:
    void _processCastleGameStart(const UnitOnBoard& castle, Player player, const std::string& label,
                                 PlayerState& state);
    void _processRelicGameStart(Player player, const std::string& label, PlayerState& state, const CardModelPtr& relic);
    void _playDrawVfx(const std::vector<DrawVfxInfo>& list, const UnitOnBoard& castle, Player player);
    void _log(const std::string& line) const;
    // player1's state for player1, player2's for every other side.
    PlayerState& stateOf(Player player);

    MatchContext& m_context;
};

} // namespace zd
