/*
 * Applies the bonuses that castles, relics and units give at game start, at turn start and on
 * summoning. GameStartSystem works out each result from the card or the board, and the code here
 * carries it into the player's Flow, hand or unit HP, then into the messages, the structured log
 * and the visual effects. Flow won at game start goes into startingFlowBonus, while Flow from
 * units at turn start goes straight into currentFlow under the maximum. The game-start steps keep
 * no record of having run, so each should be called once per match.
 */
#include "game/engine/game_start_executor.h"

#include "game/core/systems/game_start_system.h"
#include "game/engine/match_context.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

GameStartExecutor::GameStartExecutor(MatchContext& context)
    : gameState(context.gameState), vfxController(context.vfxController), m_context(context) {}

void GameStartExecutor::_log(const std::string& line) const { m_context.hooks.log(line); }

// Any value other than player1 gives the second player's state.
PlayerState& GameStartExecutor::stateOf(Player player) {
    return player == Player::player1 ? gameState.player1 : gameState.player2;
}

// Both castles come first, player 1 before player 2, then the relics. The relic step is included,
// so calling processRelicGameStartEffects as well would grant the relic bonuses twice.
void GameStartExecutor::processGameStartEffects() {
    if (gameState.player1.castleUnit) {
        const auto castle = gameState.player1.castleUnit;
        _processCastleGameStart(*castle, Player::player1, "Player 1", gameState.player1);
    }
    if (gameState.player2.castleUnit) {
        const auto castle = gameState.player2.castleUnit;
        _processCastleGameStart(*castle, Player::player2, "Player 2", gameState.player2);
    }
    processRelicGameStartEffects();
}

// Does not depend on a castle: a player with a relic but no castle still gets the relic's bonus.
void GameStartExecutor::processRelicGameStartEffects() {
    if (gameState.player1.relicCard) {
        _processRelicGameStart(Player::player1, "Player 1", gameState.player1, gameState.player1.relicCard);
    }
    if (gameState.player2.relicCard) {
        _processRelicGameStart(Player::player2, "Player 2", gameState.player2, gameState.player2.relicCard);
    }
}

void GameStartExecutor::_processCastleGameStart(const UnitOnBoard& castle, Player player, const std::string& label,
                                                PlayerState& state) {
    const GameStartResult result = GameStartSystem::processGameStartEffects(castle, state.name);
    // A result with neither Flow nor cards ends here, and any messages it carries are dropped with
    // it.
    if (result.flowBonus <= 0 && result.cardsToDraw <= 0) {
        return;
    }
    if (result.flowBonus > 0) {
        // Added to the bonus, not assigned, so sources stack: a castle giving 2 and a relic giving
        // 1 raise it by 3.
        state.startingFlowBonus += result.flowBonus;
        _log("[GameStart] " + label + " starting flow bonus increased by " + std::to_string(result.flowBonus));
    }
    for (int64_t i = 0; i < result.cardsToDraw; ++i) {
        state.drawCard();
    }
    _playDrawVfx(result.drawVfx, castle, player);
    for (const auto& line : result.messages) {
        gameState.messages.push_back(line);
    }
    if (gameState.structuredLog) {
        for (const auto& line : result.messages) {
            gameState.structuredLog->logEffect(line, player == Player::player1, castle.card);
        }
    }
}

// Follows the same path as the castle version but plays no draw effects, since _playDrawVfx shows
// them at a castle's position.
void GameStartExecutor::_processRelicGameStart(Player player, const std::string& label, PlayerState& state,
                                               const CardModelPtr& relic) {
    const GameStartResult result = GameStartSystem::processRelicGameStartEffects(state.name, *relic);
    if (result.flowBonus <= 0 && result.cardsToDraw <= 0) {
        return;
    }
    if (result.flowBonus > 0) {
        state.startingFlowBonus += result.flowBonus;
        _log("[GameStart] " + label + " relic starting flow bonus increased by " + std::to_string(result.flowBonus));
    }
    for (int64_t i = 0; i < result.cardsToDraw; ++i) {
        state.drawCard();
    }
    for (const auto& line : result.messages) {
        gameState.messages.push_back(line);
    }
    if (gameState.structuredLog) {
        for (const auto& line : result.messages) {
            gameState.structuredLog->logEffect(line, player == Player::player1, relic);
        }
    }
}

// Does nothing for a player without a castle. The turn number is passed on, so the result can
// depend on the turn.
void GameStartExecutor::processCastleTurnStartEffects(Player player) {
    PlayerState& state = stateOf(player);
    if (!state.castleUnit) {
        return;
    }
    const auto castle = state.castleUnit;
    const TurnStartResult result = GameStartSystem::processTurnStartEffects(*castle, gameState.turnNumber, state.name);
    if (result.cardsToDraw <= 0) {
        return;
    }
    for (int64_t i = 0; i < result.cardsToDraw; ++i) {
        // A draw can come back empty, in which case only the log line is skipped and the loop goes
        // on.
        if (const CardModelPtr card = state.drawCard()) {
            _log("[TurnStart] " + state.name + " draws " + card->name + " from " + castle->card->name);
        }
    }
    _playDrawVfx(result.drawVfx, *castle, player);
    for (const auto& line : result.messages) {
        gameState.messages.push_back(line);
    }
    if (gameState.structuredLog) {
        // The count asked for, even when the deck ran out.
        gameState.structuredLog->logEffect(castle->card->name + ": " + state.name + " drew " +
                                               std::to_string(result.cardsToDraw) + " card" +
                                               (result.cardsToDraw == 1 ? "" : "s"),
                                           player == Player::player1, castle->card);
    }
}

// Sums up what the player's units grant, adds it under the Flow maximum and announces it.
void GameStartExecutor::processUnitTurnStartEffects(Player player) {
    PlayerState& state = stateOf(player);
    const UnitTurnStartResult result =
        GameStartSystem::processUnitTurnStartEffects(gameState.unitsByCell, player, state.name, gameState.tiles);
    if (result.flowGained <= 0) {
        return;
    }
    const int64_t before = state.currentFlow;
    // The bounds cannot cross: a maximum below 0 keeps Flow at 0.
    state.currentFlow = std::max<int64_t>(0, std::min(before + result.flowGained, state.maxFlow));
    const int64_t gained = state.currentFlow - before;
    // At the maximum the gain is 0 and this line is left out, yet the messages and sparkles below
    // still appear.
    if (gained > 0) {
        _log("[UnitTurnStart] " + state.name + " gains +" + std::to_string(gained) + " Flow from unit effects");
    }
    for (const auto& line : result.messages) {
        gameState.messages.push_back(line);
    }
    if (vfxController) {
        for (const auto& unit : result.units) {
            vfxController->play("flow_gain_sparkle", unit->position);
        }
    }
    if (gameState.structuredLog) {
        // Records the grant before the cap: 5 in the example above, not 2.
        gameState.structuredLog->logFlowChange(result.flowGained, player == Player::player1);
    }
}

// Gives a newly summoned unit its HP bonus and tells the caller whether there was one. It is a
// free function that takes the state and the log as arguments, so it works without an executor and
// plays no visual effect. A unit without an owner gets nothing, as the lookup needs a side.
bool grantSummonBonusHp(GameState& state, UnitOnBoard& unit, const Position& position,
                        const std::function<void(const std::string&)>& log) {
    if (!unit.owner) {
        return false;
    }
    const SummonBonusResult result = GameStartSystem::getSummonBonusHp(state.unitsByCell, position, *unit.owner);
    if (result.amount < 1) {
        return false;
    }
    // Current HP and the permanent layer must rise by the same amount: a bonus of 3 adds 3 to
    // each. Raising only one would leave the two out of step.
    unit.currentHp += result.amount;
    unit.layer(StatLayerId::permanent).hp += result.amount;
    // The log callback may be empty, and calling an empty std::function would throw.
    if (log) {
        log("[Summon] " + unit.card->name + " gained +" + std::to_string(result.amount) + " HP from " +
            result.sourceName.value_or(""));
    }
    if (result.message) {
        state.messages.push_back(*result.message);
    }
    return true;
}

// Adds the glow to grantSummonBonusHp, and only when HP was really granted. The position is a
// separate argument because _playUnit calls this before the unit is on the board.
void GameStartExecutor::applySummonBonusHp(UnitOnBoard& unit, const Position& position) {
    if (!grantSummonBonusHp(gameState, unit, position, m_context.hooks.onLog)) {
        return;
    }
    if (vfxController) {
        vfxController->play("buff_hp_glow", position, std::nullopt, unit.instanceId);
    }
}

// Records the buildings and champions of both sides, as no owner is tested. An entry already held
// for the same cell is replaced.
void GameStartExecutor::initializeEnemyBuildingFog() {
    for (const auto& [cell, unit] : gameState.unitsByCell) {
        if (unit->category == UnitCategory::building || unit->category == UnitCategory::champion) {
            gameState.lastKnownBuildings.insert_or_assign(cell, unit);
        }
    }
}

// Runs once per entry in the list, not once per card drawn. The visual effect and the notification
// are independent, so listeners are told even when there is no effect controller.
void GameStartExecutor::_playDrawVfx(const std::vector<DrawVfxInfo>& list, const UnitOnBoard& castle, Player player) {
    for (const DrawVfxInfo& info : list) {
        _log("[DrawVFX] Playing " + info.vfxId + " at " + castle.position.toString() + " for " + info.cardName);
        if (vfxController) {
            vfxController->play(info.vfxId, castle.position);
        }
        if (onDrawNotification) {
            // The entry is read-only here, so a copy receives the castle's position before it is
            // passed on.
            DrawVfxInfo placed = info;
            placed.position = castle.position;
            onDrawNotification(placed, player);
        }
    }
}

} // namespace zd
