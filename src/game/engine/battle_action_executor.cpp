/*
 * Carries out what units do in the battle phase beyond ordinary attacks: used abilities, the
 * automatic nova and berserk turns, and the effects at the phase's end. The rule systems decide
 * targets and outcomes; the methods here change the shared game state where that is left to them,
 * add messages, and show hitsplats and visuals. The longer actions are coroutines that pause for
 * the display. The match may close during a pause, so each takes a life guard before it first
 * waits and tests it before using the match again.
 */
#include "game/engine/battle_action_executor.h"

#include "animation/game_animation_helper.h"
#include "game/core/systems/berserk_system.h"
#include "game/core/systems/effect_values.h"
#include "game/core/systems/end_of_battle_phase_system.h"
#include "game/core/systems/passive_ability_system.h"
#include "game/engine/match_context.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/log/game_action_log.h"
#include "platform/async.h"
#include "platform/lifetime.h"
#include "platform/number_format.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

namespace {

const std::string kArrow = "  → ";

// Flame Wave waits between its cells and once after its deaths; a debuff without its own visual
// stays on show a moment; the automatic turns pause before they act.
constexpr int64_t kLineCellPauseMs = 500;
constexpr int64_t kAfterLinePauseMs = 300;
constexpr int64_t kDebuffPauseMs = 600;
constexpr int64_t kAutomaticTurnPauseMs = 300;
constexpr int64_t kEndOfBattlePhasePauseMs = 300;

const std::string& nameOf(const UnitOnBoard& unit) { return unit.card->name; }

// Going from 7 to 4 HP reads " (7 → 4)"; the leading space lets it follow a name directly.
std::string hpChange(int64_t before, int64_t after) {
    return " (" + formatNumber(before) + " → " + formatNumber(after) + ")";
}

// Hit points fall by the damage, never below 0, unless the unit is immune to damage.
void takeDamage(UnitOnBoard& unit, int64_t damage) {
    if (!unit.hasAnyAbility("damage_immune")) {
        unit.currentHp = std::max<int64_t>(unit.currentHp - damage, 0);
    }
}

// Units are compared by pointer. A unit that covers several cells can be met more than once in one
// action, yet must be reported and removed once.
void noteOnce(std::vector<std::shared_ptr<UnitOnBoard>>& noted, const std::shared_ptr<UnitOnBoard>& unit) {
    if (std::find(noted.begin(), noted.end(), unit) == noted.end()) {
        noted.push_back(unit);
    }
}

std::optional<std::string> vfxApplyOf(const std::optional<Json>& value) {
    return value ? optionalString(*value, "vfx_apply") : std::nullopt;
}

} // namespace

// The token registry logs through a callback that holds this executor, so the executor must stay
// at its address while the registry is in use.
BattleActionExecutor::BattleActionExecutor(MatchContext& context)
    : m_context(context), m_state(context.gameState), m_turnManager(context.turnManager),
      m_hitsplats(context.hitsplatController), m_vfx(context.vfxController), m_animationHelper(context.animationHelper),
      m_tokens([this](const std::string& line) { _log(line); }), m_life(context.guard()) {}

// Captures the context and not this executor, so a system holding the callback depends only on the
// context staying alive.
RuleLogCallback BattleActionExecutor::_ruleLog() const {
    return [&context = m_context](const std::string& line) { context.hooks.log(line); };
}

void BattleActionExecutor::registerTokenCards(const std::vector<CardModelPtr>& cardPool) {
    m_tokens.registerTokenCards(cardPool);
    for (const auto& card : cardPool) {
        if (card && card->rarity == "token") {
            _log("[BattleActionExecutor] Registered token: " + card->id);
        }
    }
}

CardModelPtr BattleActionExecutor::_getTokenCard(const std::string& id) const { return m_tokens.getTokenCard(id); }

// Returns the first matching entry as a pointer into the card's own effects, valid only while the
// card lives and its effect list is unchanged.
const CardEffect* BattleActionExecutor::_findBattleAbilityEffect(const CardModel& card, const std::string& effect) {
    for (const auto& entry : card.effects) {
        if (entry.trigger == "battle_ability" && entry.effect == effect) {
            return &entry;
        }
    }
    return nullptr;
}

// Gives no value when the ability was used and the refusal text when it was not. The phase and the
// acting unit are checked before the ability system is called, so those two refusals cost nothing.
QCoro::Task<std::optional<std::string>>
BattleActionExecutor::useBattleAbility(UnitPtr unit, CardModelPtr discardCard, std::optional<Position> target,
                                       std::optional<int64_t> chosenCostAmount) {
    const LifeGuard alive = m_life.guard();
    if (m_state.phase != GamePhase::battlePhase) {
        co_return "Can only use battle abilities during Battle Phase";
    }
    // This is a reference to the turn manager's own pointer, not a copy, so it follows the current
    // unit; it is used only before the first wait. Units are matched by instance id.
    const UnitPtr& acting = m_turnManager.currentBattleUnit;
    if (!unit || !acting || acting->instanceId != unit->instanceId) {
        co_return "Not this unit's turn in battle phase";
    }
    std::vector<CardModelPtr> discards;
    if (discardCard) {
        discards.push_back(discardCard);
    }
    const TokenLookup lookup = m_tokens.lookup();
    const BattleAbilityResult result =
        BattleAbilitySystem::useBattleAbility(*unit, m_state, discards, target, lookup, chosenCostAmount);
    // The message is added before success is tested, so a failed attempt also appears among the
    // match messages.
    m_state.messages.push_back(result.message);
    if (!result.success) {
        // A cost taken before the failure stays taken; nothing of it is shown.
        co_return result.message;
    }

    if (m_state.structuredLog) {
        // A token summoned where the log's side does not see it is logged without its cell.
        std::string line = result.message;
        // The cut is made at the last " at ", so the same word earlier in the line survives. If
        // there is none, rfind gives npos and substr keeps the whole line.
        if (result.summonedUnit && !cellTextForLog(m_state, *result.summonedUnit)) {
            line = line.substr(0, line.rfind(" at "));
        }
        m_state.structuredLog->logEffect(line, unit->owner == Player::player1, unit->card);
    }
    for (const auto& card : result.discardedCards) {
        m_state.messages.push_back(kArrow + "Discarded " + card->name);
    }
    if (result.flowPaid > 0) {
        m_state.messages.push_back(kArrow + "Paid " + formatNumber(result.flowPaid) + " Flow");
    }
    if (result.hpSacrificed > 0) {
        m_state.messages.push_back(kArrow + "Sacrificed " + formatNumber(result.hpSacrificed) + " HP");
        if (m_hitsplats) {
            m_hitsplats->showRawDamage(result.hpSacrificed, unit->position, unit->instanceId);
        }
    }
    if (const auto& token = result.summonedUnit) {
        if (m_animationHelper) {
            // The summon visual runs detached, so vision and auras take the new token into account
            // at once instead of after the animation.
            detach(m_animationHelper->playSummonVfx(token->card, token->position), "playSummonVfx");
        }
        _recalculateVision();
        m_context.hooks.recalculateAuras();
    }
    // Both fields must be present, because the two display coroutines read the target position,
    // and the heal also the target id, without testing them again.
    const bool aimed = result.targetPosition && result.targetUnitId;
    if (result.healedAmount > 0 && aimed) {
        QCoro::Task<void> shown = _showHeal(unit, result);
        co_await shown;
    } else if (aimed && !result.summonedUnit && result.healedAmount == 0) {
        QCoro::Task<void> shown = _showDebuff(unit, result);
        co_await shown;
    }
    // The ability was used: a match closed while it was on show has nothing more to show.
    if (!alive) {
        co_return std::nullopt;
    }
    // The ability system only names the cells here; _flameWave walks them and deals the damage,
    // cell by cell, in step with the display.
    if (!result.affectedPositions.empty()) {
        const auto ability = BattleAbilitySystem::getBattleAbility(*unit);
        if (ability) {
            QCoro::Task<void> wave = _flameWave(unit, *ability, result.affectedPositions);
            co_await wave;
        }
    }
    co_return std::nullopt;
}

// Plays the heal visual to its end and then shows the healed amount. The unit and the result are
// taken by value, so they live in the coroutine's frame across the wait. The result must hold a
// target position and a target id.
QCoro::Task<void> BattleActionExecutor::_showHeal(UnitPtr unit, BattleAbilityResult result) {
    const LifeGuard alive = m_life.guard();
    const Position cell = unit->position;
    const Position targetCell = *result.targetPosition;
    // A heal on the unit's own cell has no distance to cross and uses the small visual; any other
    // target gets the beam.
    const std::string size = targetCell == cell ? "small" : "beam";
    const CardEffect* effect = _findBattleAbilityEffect(*unit->card, "heal_target");
    std::optional<AbilityVFXConfig> config;
    if (effect) {
        config = effect->abilityVfxConfig;
    }
    if (m_vfx) {
        const std::string karma = unit->card->karma;
        // A configuration that is present but empty is treated like none, and the standard heal
        // sequence plays.
        if (!config || config->isEmpty()) {
            QCoro::Task<int> sequence = m_vfx->playHealAbilitySequence(cell, size, karma, targetCell);
            co_await sequence;
        } else {
            const Json settings = config->toVfxConfigMap();
            const std::string effectId = "ability_heal_" + size;
            QCoro::Task<int> sequence = m_vfx->playCustomAbilitySequence(cell, effectId, karma, targetCell, settings);
            co_await sequence;
        }
        if (!alive) {
            co_return;
        }
    }
    if (m_hitsplats) {
        m_hitsplats->showHealing(result.healedAmount, targetCell, *result.targetUnitId);
    }
}

QCoro::Task<void> BattleActionExecutor::_showDebuff(UnitPtr unit, BattleAbilityResult result) {
    const LifeGuard alive = m_life.guard();
    const Position cell = unit->position;
    const Position targetCell = *result.targetPosition;
    std::optional<std::string> vfxId;
    if (const CardEffect* effect = _findBattleAbilityEffect(*unit->card, "apply_debuff")) {
        // The visual's name is looked up in the effect's value when that is an object, and
        // otherwise in its value map; only one of the two is consulted.
        vfxId = effect->value && effect->value->is_object() ? vfxApplyOf(effect->value) : vfxApplyOf(effect->value_map);
    }
    if (!vfxId) {
        if (m_vfx) {
            m_vfx->play("ability_debuff", targetCell);
        }
        // Nothing is touched after this pause, so the guard needs no test here; the caller tests
        // its own.
        co_await pause(kDebuffPauseMs, alive);
        co_return;
    }
    _log("[BattleAbility] Playing debuff VFX: " + *vfxId + " from " + cell.toString() + " to " + targetCell.toString());
    if (m_vfx) {
        const std::string karma = unit->card->karma;
        const std::string effectId = *vfxId;
        QCoro::Task<int> sequence = m_vfx->playAbilitySequence(cell, karma, effectId, targetCell);
        co_await sequence;
    }
}

// Walks the line cell by cell, dealing damage and pausing between cells, and then removes the dead
// together. Unit, ability and cells are copies, so they stay valid through the pauses.
QCoro::Task<void> BattleActionExecutor::_flameWave(UnitPtr unit, BattleAbility ability, std::vector<Position> cells) {
    const LifeGuard alive = m_life.guard();
    const int64_t damage = ability.lineDamage();
    const std::string type = ability.lineDamageType();
    const bool hitsFriendly = ability.hitsFriendly();
    // The owner is read once, so who counts as friendly stays the same for the whole line even if
    // the unit changes sides during a pause.
    const std::optional<Player> owner = unit->owner;
    std::vector<UnitPtr> destroyed;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Position cell = cells[i];
        if (m_vfx) {
            m_vfx->playDamage("explosion_fire", cell);
        }
        const UnitPtr* found = m_state.unitsByCell.get(cell);
        // Copying the shared pointer keeps the target alive for the rest of the step and for the
        // list of the destroyed.
        const UnitPtr target = found ? *found : nullptr;
        // A unit already at 0 HP stays on the board until the walk ends, so this test keeps a
        // later cell of the same unit from hitting it again.
        if (target && target->currentHp > 0 && (hitsFriendly || target->owner != owner)) {
            // Defence never cancels a hit: 5 damage against 2 defence deals 3, and against 8
            // defence it deals 1 and not -3. The upper limit is 999.
            const int64_t dealt = std::clamp<int64_t>(damage - target->getEffectiveManifestDef(type), 1, 999);
            const int64_t before = target->currentHp;
            takeDamage(*target, dealt);
            m_state.messages.push_back("  Flame Wave dealt " + formatNumber(dealt) + " " + type + " damage to " +
                                       nameOf(*target) + hpChange(before, target->currentHp));
            if (m_hitsplats) {
                m_hitsplats->showDamage(dealt, cell, target->instanceId, type);
            }
            if (target->currentHp < 1) {
                noteOnce(destroyed, target);
            }
        }
        // There is no pause after the last cell: three cells wait twice, 1000 ms, and the closing
        // pause brings the total to 1300 ms.
        if (i + 1 < cells.size()) {
            co_await pause(kLineCellPauseMs, alive);
            if (!alive) {
                co_return;
            }
        }
    }
    // The line is walked whole before anyone leaves the board.
    for (const auto& target : destroyed) {
        m_state.messages.push_back(kArrow + nameOf(*target) + " was destroyed by Flame Wave!");
        m_state.removeUnit(target);
    }
    co_await pause(kAfterLinePauseMs, alive);
    if (!alive) {
        co_return;
    }
    // Removed units no longer see, so vision is refreshed before the check for the match's end,
    // which may find that a champion fell in the wave.
    _recalculateVision();
    m_context.hooks.checkGameOver();
}

BattleAbilityCheckResult BattleActionExecutor::canUseBattleAbility(const UnitOnBoard& unit) const {
    return BattleAbilitySystem::canUseBattleAbility(unit, m_state);
}

std::vector<BattleActionExecutor::UnitPtr>
BattleActionExecutor::getBattleAbilityTargets(const UnitOnBoard& unit) const {
    const auto ability = BattleAbilitySystem::getBattleAbility(unit);
    if (!ability) {
        return {};
    }
    // Only heal_target has its own target rule; every other ability effect is given the debuff
    // targets.
    if (ability->effect == "heal_target") {
        return BattleAbilitySystem::getValidHealTargets(unit, m_state, *ability);
    }
    return BattleAbilitySystem::getValidDebuffTargets(unit, m_state, *ability);
}

std::vector<BattleActionExecutor::UnitPtr>
BattleActionExecutor::getBattleAbilityHealTargets(const UnitOnBoard& unit) const {
    const auto ability = BattleAbilitySystem::getBattleAbility(unit);
    if (!ability) {
        return {};
    }
    // The heal rule is applied whatever effect the ability has, so the caller must already know
    // that it heals.
    return BattleAbilitySystem::getValidHealTargets(unit, m_state, *ability);
}

std::vector<Position> BattleActionExecutor::getBattleAbilityPlacements(const UnitOnBoard& unit) const {
    if (!BattleAbilitySystem::hasBattleAbility(unit)) {
        return {};
    }
    return BattleAbilitySystem::getValidTokenPlacements(unit, m_state);
}

std::vector<Position> BattleActionExecutor::getBattleAbilityLinePositions(const UnitOnBoard& unit) const {
    const auto ability = BattleAbilitySystem::getBattleAbility(unit);
    if (!ability) {
        return {};
    }
    return BattleAbilitySystem::getValidLineAoePositions(unit, m_state, *ability);
}

// Lets the end-of-phase system work over all units and then shows its results: heals first, then
// damage and deaths, then the system's messages. Without a match generator the whole step is
// skipped.
QCoro::Task<void> BattleActionExecutor::processEndOfBattlePhaseEffects() {
    const LifeGuard alive = m_life.guard();
    // A list of shared pointers is built first, so the system works on a fixed set of units that
    // cannot be freed meanwhile.
    std::vector<UnitPtr> units;
    for (const auto& [id, unit] : m_state.unitsById) {
        units.push_back(unit);
    }
    SeededRandom* random = m_context.random();
    if (!random) {
        _log("[BattleActionExecutor] The game state has no match generator; end-of-battle-phase effects skipped");
        co_return;
    }
    // Built on the match generator as it is now, so a generator replaced by a new seed is the one drawn from.
    const EndOfBattlePhaseResult result =
        EndOfBattlePhaseSystem(*random, _ruleLog()).processEndOfBattlePhaseEffects(units);
    // With nobody healed or damaged the method ends here, without a pause and without adding any
    // messages.
    if (result.healedAmounts.empty() && result.damageAmounts.empty()) {
        co_return;
    }
    // Results name units by id. A unit no longer on the board gives null, and the loops below skip
    // it.
    const auto unitById = [this](const std::string& id) -> UnitPtr {
        const UnitPtr* found = m_state.unitsById.get(id);
        return found ? *found : nullptr;
    };
    for (const auto& [id, amount] : result.healedAmounts) {
        const UnitPtr unit = unitById(id);
        if (!unit) {
            continue;
        }
        // The amount governs only the hitsplat; a unit listed with 0 healed still gets its visual
        // if it has one.
        if (amount > 0 && m_hitsplats) {
            m_hitsplats->showHealing(amount, unit->position, unit->instanceId);
        }
        const std::string* vfxId = result.vfxByUnit.get(id);
        if (vfxId && m_vfx) {
            m_vfx->play(*vfxId, unit->position);
        }
    }
    for (const auto& [id, amount] : result.damageAmounts) {
        const UnitPtr unit = unitById(id);
        if (!unit) {
            continue;
        }
        if (m_hitsplats) {
            m_hitsplats->showRawDamage(amount, unit->position, unit->instanceId);
        }
        // HP is only read here, not lowered: the amount shown was already dealt by the system. The
        // local pointer keeps the unit usable for its messages after it leaves the board.
        if (unit->currentHp <= 0) {
            m_state.removeUnit(unit);
            m_state.messages.push_back(nameOf(*unit) + " was destroyed!");
            if (m_state.structuredLog) {
                m_state.structuredLog->logDeath(nameOf(*unit), unit->owner == Player::player1, unit->card);
            }
        }
    }
    m_state.messages.insert(m_state.messages.end(), result.messages.begin(), result.messages.end());
    co_await pause(kEndOfBattlePhasePauseMs, alive);
    // Heals cannot end a match, so the check is made only when something was damaged.
    if (alive && !result.damageAmounts.empty()) {
        m_context.hooks.checkGameOver();
    }
}

// The automatic turn of a unit with the auto_nova status: it burns the neighbouring cells, damages
// units and tile upgrades there, and ends with its move and attack spent. A unit without the
// status is left unchanged.
QCoro::Task<void> BattleActionExecutor::executeAutoNovaAction(UnitPtr unit) {
    if (!unit || !unit->hasStatus("auto_nova")) {
        co_return;
    }
    const LifeGuard alive = m_life.guard();
    m_state.messages.push_back(nameOf(*unit) + " erupts with flame!");
    co_await pause(kAutomaticTurnPauseMs, alive);
    if (!alive) {
        co_return;
    }
    // The centre is read after the pause, so the nova starts from where the unit stands now.
    const Position centre = unit->position;
    if (m_vfx) {
        m_vfx->playDamage("fire_nova_impact", centre);
    }
    const int size = m_state.boardSquareSize();
    std::vector<UnitPtr> destroyed;
    for (const Position& cell : centre.allNeighbors()) {
        // Neighbours of a unit at the edge can lie outside the board square; they get neither
        // visual nor damage.
        if (cell.row < 0 || cell.row >= size || cell.col < 0 || cell.col >= size) {
            continue;
        }
        if (m_vfx) {
            m_vfx->playDamage("explosion_fire", cell);
        }
        const UnitPtr* found = m_state.unitsByCell.get(cell);
        const UnitPtr target = found ? *found : nullptr;
        // By owner, not by team: allies of the nova's side burn too.
        if (target && target->owner != unit->owner && !PassiveAbilitySystem::hasPassive(*target, "immunity")) {
            // The base damage is 1 and defence cannot push it lower: 3 defence still takes 1,
            // while a defence of -2 raises it to 3.
            const int64_t dealt = std::max<int64_t>(1 - target->getEffectiveManifestDef("fire"), 1);
            const int64_t before = target->currentHp;
            takeDamage(*target, dealt);
            const std::string line = "Fire nova dealt " + formatNumber(dealt) + " fire damage to " + nameOf(*target) +
                                     hpChange(before, target->currentHp);
            _log("  " + line);
            m_state.messages.push_back(kArrow + line);
            if (m_hitsplats) {
                m_hitsplats->showDamage(dealt, cell, target->instanceId, std::string("fire"));
            }
            if (target->currentHp < 1) {
                // HP is not tested before the hit, so a large unit is struck once for each
                // neighbouring cell it covers. Noting it once keeps its death from being announced
                // twice.
                noteOnce(destroyed, target);
            }
        }
        Tile* tile = m_state.getTile(cell);
        // The upgrade takes its 1 damage whether or not a unit stands on the tile. When takeDamage
        // reports it destroyed, its name is read before the reset, and the terrain change is noted
        // after it.
        if (tile && tile->upgrade && tile->upgrade->takeDamage(1)) {
            m_state.messages.push_back(kArrow + tile->upgrade->displayName() + " destroyed by fire nova!");
            tile->upgrade.reset();
            m_state.noteTerrainChange();
        }
    }
    // Deaths wait until all cells are done, so the board does not change under the loop.
    for (const auto& target : destroyed) {
        m_state.messages.push_back(kArrow + nameOf(*target) + " was destroyed by fire nova!");
        m_state.removeUnit(target);
    }
    _recalculateVision();
    unit->hasMoved = true;
    unit->hasAttacked = true;
    m_context.hooks.checkGameOver();
}

// The automatic turn of a berserked unit: BerserkSystem chooses to move, attack, do both or wait,
// and the two callbacks carry it out. An empty callback means that part is skipped, but the turn
// is still spent.
QCoro::Task<void> BattleActionExecutor::executeBerserkAction(UnitPtr unit) {
    if (!unit || !BerserkSystem::isBerserked(*unit)) {
        co_return;
    }
    const LifeGuard alive = m_life.guard();
    m_state.messages.push_back(nameOf(*unit) + " goes " + (unit->hasStatus("feral") ? "FERAL" : "BERSERK") + "!");
    SeededRandom* random = m_context.random();
    if (!random) {
        _log("[BattleActionExecutor] The game state has no match generator; " + nameOf(*unit) + " waits");
    }
    // The choice is made before the pause and carried out after it. Without a generator the unit
    // waits, so its turn still ends normally.
    const BerserkActionResult decision =
        random ? BerserkSystem(*random, _ruleLog()).decideAction(*unit, m_state) : BerserkActionResult::wait();
    co_await pause(kAutomaticTurnPauseMs, alive);
    if (!alive) {
        co_return;
    }
    const bool moves = decision.type == BerserkActionType::move || decision.type == BerserkActionType::moveAndAttack;
    if (moves && decision.moveTo && onBerserkMove) {
        QCoro::Task<std::optional<std::string>> moved = onBerserkMove(unit, *decision.moveTo);
        // The move must finish before the attack starts, and the match may close during it, so the
        // guard is tested again before anything else is touched.
        co_await moved;
        if (!alive) {
            co_return;
        }
        // A unit without an owner belongs to no side, so its move calls for the neutral vision to
        // be recalculated.
        if (!unit->owner) {
            m_state.calculateNeutralVision();
        }
    }
    // A target killed meanwhile is left alone.
    const bool attacks =
        decision.type == BerserkActionType::attack ||
        (decision.type == BerserkActionType::moveAndAttack && decision.target && decision.target->currentHp > 0);
    if (attacks && decision.target && onBerserkAttack) {
        QCoro::Task<std::optional<std::string>> attacked = onBerserkAttack(unit, decision.target);
        co_await attacked;
        if (!alive) {
            co_return;
        }
    }
    if (decision.type == BerserkActionType::wait) {
        m_state.messages.push_back(nameOf(*unit) + " seethes with rage!");
    }
    // Both flags are set whatever was decided, even after waiting, so the unit cannot act again
    // this turn.
    unit->hasMoved = true;
    unit->hasAttacked = true;
}

void BattleActionExecutor::_recalculateVision() { m_state.calculateVisionForBothSides(); }

void BattleActionExecutor::_log(const std::string& line) const { m_context.hooks.log(line); }

} // namespace zd
