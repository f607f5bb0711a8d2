/*
 * Turns a unit card into a unit standing on the board and answers where it may stand.
 * placeUnitAfterCast runs the whole path: it validates the anchor, has standSummonedUnit build and
 * place the unit, then afterSummonedUnitStands adds animation, vision, log, triggers and auras. A
 * failure in the first two steps returns before any follow-up runs. The animation and the summon
 * triggers are started without being waited for, so they may still be going when the call returns.
 */
#include "game/engine/summon_executor.h"

#include "game/engine/game_start_executor.h"

#include "animation/game_animation_helper.h"
#include "game/ai/ai_tactics.h"
#include "game/chain/chain_controller.h"
#include "game/core/board/board_queries.h"
#include "game/core/board/footprint.h"
#include "game/core/systems/game_start_system.h"
#include "game/engine/match_context.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "platform/async.h"
#include "utils/text.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace zd {

namespace {

// The summon animation, then whatever follows it (the hit-point glow of a castle bonus), unless
// the match was closed meanwhile.
QCoro::Task<void> playSummonThenGlow(GameAnimationHelper* helper, CardModelPtr card, Position position,
                                     std::function<void()> afterwards, LifeGuard match) {
    // The parameters are taken by value because the task runs detached and can outlast the
    // caller's locals. Without a helper the glow follows at once.
    if (helper) {
        QCoro::Task<void> animation = helper->playSummonVfx(card, position);
        co_await std::move(animation);
    }
    if (afterwards && match) {
        afterwards();
    }
}

} // namespace

UnitOptions summonedUnitOptions(const CardModel& card) {
    UnitOptions options;
    // A card without stats is treated as no structure and keeps the default options.
    if (card.stats && card.stats->is_structure) {
        options.withCategory(UnitCategory::building)
            .withBlocksMovement(true)
            .withBlocksVision(card.stats->blocksVision.value_or(true));
    }
    return options;
}

SummonExecutor::SummonExecutor(MatchContext& context)
    : m_context(context), m_state(context.gameState), m_chainController(&context.chainController),
      m_vfxController(context.vfxController), m_animationHelper(context.animationHelper) {}

void SummonExecutor::_log(const std::string& line) const { m_context.hooks.log(line); }

std::string SummonExecutor::_playerName(Player player) const {
    if (m_context.hooks.getPlayerName) {
        return m_context.hooks.getPlayerName(player);
    }
    return player == Player::player1 ? m_state.player1.name : m_state.player2.name;
}

std::vector<Position> SummonExecutor::getValidPlacementPositions(const CardModel& card,
                                                                 std::optional<Player> player) const {
    const Player side = player.value_or(m_state.currentPlayer);
    // A terrain card is answered entirely by the builder query: neither the deployment zone nor
    // the footprint test below applies to it.
    if (card.stats && card.stats->hasPlacementTerrain()) {
        const auto cells =
            AITactics::getBuilderPlacementPositions(side, m_state, card.material, card.stats->placementTerrain);
        return std::vector<Position>(cells.begin(), cells.end());
    }
    // Without stats the unit takes one cell. A 1 by 2 card counts as multi-tile too, since either
    // side reaching 2 is enough.
    const int width = card.stats ? static_cast<int>(card.stats->width) : 1;
    const int height = card.stats ? static_cast<int>(card.stats->height) : 1;
    const bool multiTile = width >= 2 || height >= 2;
    const int bound = m_state.boardSquareSize();
    std::vector<Position> valid;
    std::vector<std::string> occupied;
    for (int row = 0; row < bound; ++row) {
        for (int col = 0; col < bound; ++col) {
            const Position cell(row, col);
            if (!isInDeploymentZone(cell, side)) {
                continue;
            }
            // The single-cell case needs just one lookup. The occupied list feeds the log line and
            // has no part in the answer.
            if (!multiTile) {
                if (const auto* unit = m_state.unitsByCell.get(cell)) {
                    occupied.push_back("(" + std::to_string(row) + "," + std::to_string(col) +
                                       ")=" + (*unit)->card->name);
                    continue;
                }
                valid.push_back(cell);
                continue;
            }
            // An anchor counts only if its whole footprint fits: on a board of side 9, one covered
            // cell in column 9 rules it out, as does one that is occupied or outside the zone. The
            // bounds are tested first, so the zone and the unit map are asked about board cells
            // alone.
            bool fits = true;
            for (const Position& covered : computeFootprint(cell, width, height)) {
                if (covered.row < 0 || covered.col < 0 || covered.row >= bound || covered.col >= bound ||
                    !isInDeploymentZone(covered, side) || m_state.unitsByCell.contains(covered)) {
                    fits = false;
                    break;
                }
            }
            if (fits) {
                valid.push_back(cell);
            }
        }
    }
    std::vector<std::string> validTexts;
    for (const auto& cell : valid) {
        validTexts.push_back(cell.toString());
    }
    _log("[SummonExecutor] getValidPlacementPositions: player=" + std::string(toString(side)) + ", multiTile=" +
         std::to_string(width) + "x" + std::to_string(height) + ", zone occupied: " + "[" + joinText(occupied) + "]" +
         ", valid: " + std::to_string(valid.size()) + " positions: " + "[" + joinText(validTexts) + "]");
    return valid;
}

std::optional<std::string> SummonExecutor::validateUnitPosition(const Position& position, const CardModel& card) const {
    const int bound = m_state.boardSquareSize();
    // The first failing check gives the text returned. The bounds come first, so the unit map and
    // the tile lookup are asked about cells on the board.
    if (position.row < 0 || position.row >= bound || position.col >= bound || position.col < 0) {
        return "Invalid position";
    }
    if (m_state.unitsByCell.contains(position)) {
        return "Position occupied";
    }
    if (!card.stats || !card.stats->hasPlacementTerrain()) {
        if (!isInDeploymentZone(position, m_state.currentPlayer)) {
            return "Can only place units in your deployment zone";
        }
        return std::nullopt;
    }
    const auto& terrain = *card.stats->placementTerrain;
    // The tile's type is compared as text, so the card's terrain names must be spelled as toString
    // writes them.
    const Tile* tile = m_state.getTile(position);
    if (!tile || std::find(terrain.begin(), terrain.end(), std::string(toString(tile->type))) == terrain.end()) {
        return "Must place on a valid water tile";
    }
    if (tile->upgrade && tile->upgrade->type == "wood_bridge") {
        return "Cannot place on a bridge";
    }
    // This is the query getValidPlacementPositions uses for terrain cards, so both judge nearness
    // to a builder alike.
    if (!AITactics::getBuilderPlacementPositions(m_state.currentPlayer, m_state, card.material, terrain)
             .contains(position)) {
        return "Must place adjacent to a builder unit";
    }
    return std::nullopt;
}

std::optional<std::string> SummonExecutor::placeUnitAfterCast(const CardModelPtr& card, const Position& position) {
    if (!card) {
        return "Invalid position";
    }
    // Validation comes before the unit is built, so a refusal leaves the board, the log and the
    // messages as they were.
    if (auto error = validateUnitPosition(position, *card)) {
        return error;
    }
    const Player player = m_state.currentPlayer;
    const StandingUnit standing = standSummonedUnit(card, position, player);
    // The anchor check can pass while the board still refuses a larger footprint; the unit then
    // comes back null.
    if (!standing.unit) {
        return "Failed to place unit";
    }
    m_state.messages.push_back(_playerName(player) + " placed " + card->name + " at " + position.toString());
    afterSummonedUnitStands(standing, card, player);
    return std::nullopt;
}

SummonExecutor::StandingUnit SummonExecutor::standSummonedUnit(const CardModelPtr& card, const Position& position,
                                                               Player player) {
    const std::string prefix = std::string(toString(player)) + "_unit";
    auto unit = std::make_shared<UnitOnBoard>(card, m_state.generateInstanceId(prefix), player, position,
                                              summonedUnitOptions(*card));
    // Passives and the castle bonus are applied before placing, so the unit is complete the moment
    // it is on the board. If the board refuses it, nothing else holds the unit and it is dropped.
    unit->applyCardPassives();
    const bool bonus = _applySummonBonusHp(*unit, position);
    if (!m_state.placeUnit(unit, position)) {
        return {};
    }
    return StandingUnit{std::move(unit), bonus};
}

void SummonExecutor::afterSummonedUnitStands(const StandingUnit& standing, const CardModelPtr& card, Player player) {
    const UnitPtr& unit = standing.unit;
    const Position position = unit->position;
    std::function<void()> glow;
    // The glow captures the position and the id as values, so it does not need the unit itself
    // when it plays after the animation.
    if (standing.bonusHp && m_vfxController) {
        VfxController* vfx = m_vfxController;
        const std::string unitId = unit->instanceId;
        glow = [vfx, position, unitId]() { vfx->play("buff_hp_glow", position, std::nullopt, unitId); };
    }
    // The presentation controllers outlive every executor of the match, so the glow may follow
    // the animation after this call has returned, as long as the match lasts.
    detach(playSummonThenGlow(m_animationHelper, card, position, glow, m_context.guard()), "playSummonVfx");
    // Vision is brought up to date before the summon triggers start, since the new unit may change
    // what the sides see.
    m_state.calculateVisionForBothSides();
    if (!m_state.structuredLog) {
        std::ostringstream identity;
        identity << static_cast<const void*>(&m_state);
        _log("[SummonExecutor] WARNING: structuredLog is NULL when summoning " + card->name +
             "! (gameState hash: " + identity.str() + ")");
    } else {
        m_state.structuredLog->logSummon(card->name, cellTextForLog(m_state, *unit), player == Player::player1, card);
    }
    if (m_chainController) {
        // The triggers are detached: the socket pass and the auras below do not wait for them to
        // finish.
        detach(m_chainController->onUnitSummoned(unit, card), "onUnitSummoned");
    }
    if (onApplySocketPassiveModifiers) {
        onApplySocketPassiveModifiers();
    }
    m_context.hooks.recalculateAuras();
}

bool SummonExecutor::_applySummonBonusHp(UnitOnBoard& unit, const Position& position) {
    return grantSummonBonusHp(m_state, unit, position, m_context.hooks.onLog);
}

void SummonExecutor::_playBuffHpGlow(const UnitOnBoard& unit, const Position& position) {
    if (m_vfxController) {
        m_vfxController->play("buff_hp_glow", position, std::nullopt, unit.instanceId);
    }
}

} // namespace zd
