#include "game/engine/combat_executor.h"

#include "animation/game_animation_helper.h"
#include "game/chain/chain_controller.h"
#include "game/core/systems/combat_system.h"
#include "game/core/systems/combat_trigger_system.h"
#include "game/core/systems/effect_values.h"
#include "game/core/systems/passive_ability_system.h"
#include "game/core/systems/push_placement.h"
#include "game/engine/match_context.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/log/game_action_log.h"
#include "platform/async.h"
#include "platform/lifetime.h"
#include "platform/number_format.h"
#include "vfx/player_portrait_vfx_controller.h"

#include <nlohmann/json.hpp>

#include <QColor>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zd {

namespace {

constexpr const char* kStealthed = "Stealthed";
constexpr const char* kInvisible = "Invisible";
// The colour of gold gains on the player portraits.
const QRgb kGoldColour = 0xFFFFD700;

using UnitPtr = std::shared_ptr<UnitOnBoard>;

std::string attackNumber(int64_t value) { return formatNumber(value); }

// What the steps of one animated attack act on besides the two units.
struct AttackStage {
    GameState& state;
    HitsplatController* hitsplats;
    std::function<void(const std::string&)> log;

    void message(const std::string& line) const { state.messages.push_back(line); }
};

// What one animated attack shares with its impact step.
struct AttackRecord {
    std::string manifest;
    int64_t attackCount = 1;
    bool prevented = false;
    // Before shields.
    int64_t damage = 0;
    int64_t dealt = 0;
    int64_t blocked = 0;

    // The defender takes damage at impact.
    bool lands() const { return !prevented && dealt > 0; }
};

// Push-back, curses and their messages; they apply even when the damage was prevented.
void applyOnAttackEffects(const AttackStage& stage, const UnitOnBoard& attacker, const UnitPtr& defender) {
    const PushPlacementPredicate canPlace = pushPlacementPredicate(stage.state, *defender);
    const OnAttackResult onAttack = CombatTriggerSystem::processOnAttackEffects(
        attacker, canPlace, stage.state.turnNumber, stage.state.turnNumber, *defender);
    if (!onAttack.hasEffects()) {
        return;
    }
    if (onAttack.pushed && onAttack.pushPosition && *onAttack.pushPosition != defender->position) {
        const Position from = defender->position;
        // Every cell of the footprint moves, so a larger unit stays whole in the cell index.
        if (stage.state.relocateUnit(defender, *onAttack.pushPosition)) {
            stage.log("[Attack] Push back: " + defender->card->name + " pushed from " + from.toString() + " to " +
                      defender->position.toString());
        }
    }
    for (const auto& debuff : onAttack.debuffs) {
        defender->addDebuff(debuff);
        stage.log("[Attack] Applied " + debuff.name + " to " + defender->card->name);
    }
    for (const auto& line : onAttack.messages) {
        stage.message(line);
    }
}

// The blow is planned where the defender stood when it was struck, so a charge that pushes it
// out of reach still lands; push-back and curses on attack follow; whether the defender strikes
// back is read after any push, from where it stands then. First strike and lifesteal are read
// with the plan, before any damage.
AttackPlan strikeWithOnAttackEffects(const AttackStage& stage, const UnitOnBoard& attacker, const UnitPtr& defender,
                                     const std::optional<std::string>& manifest) {
    const Position struckAt = defender->position;
    AttackPlan plan = planAttack(attacker, *defender, manifest);
    applyOnAttackEffects(stage, attacker, defender);
    if (defender->position != struckAt) {
        const AttackPlan afterPush = planAttack(attacker, *defender, manifest);
        plan.counter = afterPush.counter;
        plan.counterManifest = afterPush.counterManifest;
    }
    return plan;
}

// The defender's shields take what they can of the planned damage now, unless it was prevented.
void absorbWithShields(UnitOnBoard& defender, AttackRecord& record) {
    if (!record.prevented && record.damage > 0 && !defender.shields.empty()) {
        record.dealt = defender.processShieldedDamage(record.damage, record.manifest);
        record.blocked = record.damage - record.dealt;
    } else {
        record.dealt = record.damage;
        record.blocked = 0;
    }
}

// What a blow that lands does to the defender besides the damage: a feral unit turns hostile, and
// a hidden one loses the stealth and invisibility it had before the blow.
struct HiddenBeforeTheBlow {
    bool stealthed = false;
    bool invisible = false;

    static HiddenBeforeTheBlow of(const UnitOnBoard& defender) {
        return {defender.hasStatus(kStealthed), defender.hasStatus(kInvisible)};
    }
};

void markTheDefenderStruck(const AttackStage& stage, UnitOnBoard& defender, HiddenBeforeTheBlow hidden) {
    if (defender.feralBehavior == FeralBehavior::hostileAfterAttacked && !defender.hasStatus("has_been_attacked")) {
        defender.addStatusEffect("has_been_attacked");
        stage.log("[Feral] " + defender.card->name + " has been attacked — now hostile!");
    }
    if (hidden.stealthed) {
        defender.removeBuffsByName(kStealthed);
        stage.log("[Stealth] " + defender.card->name + " lost Stealthed (took damage)");
    }
    if (hidden.invisible) {
        defender.removeBuffsByName(kInvisible);
        stage.log("[Stealth] " + defender.card->name + " lost Invisible (took damage)");
    }
}

// The defender's side of the impact: the damage, then what the blow does besides.
void takeTheHit(const AttackStage& stage, UnitOnBoard& defender, const AttackRecord& record) {
    const HiddenBeforeTheBlow hidden = HiddenBeforeTheBlow::of(defender);
    defender.applyDamage(record.dealt);
    defender.processOnDamaged(record.manifest);
    markTheDefenderStruck(stage, defender, hidden);
}

// Whether a chain event the immediate attack does not wait for prevents the damage. The event
// opens its window and resolves its chain as it starts (a window that waits for a person
// resolves nothing yet, and so prevents nothing here), and its answer comes a loop step later:
// the chain's prevention flag tells it at once. The declaration clears the flag itself; for
// another event the flag tells only when it was clear before, as a set flag may be an older
// chain's.
bool preventedAtOnce(ChainController& chain, const std::function<QCoro::Task<bool>()>& event, bool eventClearsTheFlag,
                     const char* tag) {
    const bool clearBefore = eventClearsTheFlag || !chain.lastChainPreventedDamage();
    auto answer = std::make_shared<std::optional<bool>>();
    detach(
        [](QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
            *out = co_await std::move(task);
        }(event(), answer),
        tag);
    if (answer->has_value()) {
        return **answer;
    }
    return clearBefore && chain.lastChainPreventedDamage();
}

// Attacking gives a hidden attacker away.
void revealAttacker(const AttackStage& stage, UnitOnBoard& attacker) {
    if (attacker.hasStatus(kStealthed)) {
        attacker.removeBuffsByName(kStealthed);
        stage.log("[Stealth] " + attacker.card->name + " lost Stealthed (attacked)");
    }
    if (attacker.hasStatus(kInvisible)) {
        attacker.removeBuffsByName(kInvisible);
        stage.log("[Stealth] " + attacker.card->name + " lost Invisible (attacked)");
    }
}

void reportAttack(const AttackStage& stage, const UnitOnBoard& attacker, const UnitOnBoard& defender) {
    stage.message(attacker.card->name + " attacked " + defender.card->name);
    if (stage.state.structuredLog) {
        stage.state.structuredLog->logAttack(attacker.card->name, defender.card->name,
                                             attacker.owner == Player::player1, attacker.card);
    }
}

// The attacker heals by what got past the shields, up to its maximum HP.
void stealLife(const AttackStage& stage, UnitOnBoard& attacker, const AttackPlan& plan, const AttackRecord& record) {
    if (!plan.lifesteal || !record.lands()) {
        return;
    }
    const int64_t healed = PassiveAbilitySystem::applyLifesteal(attacker, record.dealt);
    if (healed <= 0) {
        return;
    }
    if (stage.hitsplats) {
        stage.hitsplats->showHealing(healed, attacker.position, attacker.instanceId);
    }
    stage.message(attacker.card->name + " healed " + attackNumber(healed) + " HP (lifesteal)");
    stage.log("[Attack] Lifesteal: " + attacker.card->name + " healed " + attackNumber(healed) + " HP");
}

// The counter as the attacker's shields leave it.
void takeTheCounter(const AttackStage& stage, UnitOnBoard& attacker, const UnitOnBoard& defender,
                    const AttackPlan& plan) {
    const std::string counterType = plan.counterType();
    const int64_t taken = attacker.processShieldedDamage(plan.counter, counterType);
    attacker.applyDamage(taken);
    attacker.processOnDamaged(counterType);
    if (!stage.hitsplats) {
        return;
    }
    if (taken > 0) {
        stage.hitsplats->showDamage(taken, attacker.position, attacker.instanceId, counterType, defender.instanceId);
    }
    if (plan.counter - taken > 0) {
        stage.hitsplats->showBlocked(plan.counter - taken, attacker.position, attacker.instanceId);
    }
}

// On-hit curses and poison: the damage before shields counts, so a hit the shields took whole
// still carries them.
void applyOnHitEffects(const AttackStage& stage, const UnitOnBoard& attacker, UnitOnBoard& defender,
                       const AttackRecord& record) {
    if (record.prevented || record.damage <= 0) {
        return;
    }
    const OnHitResult onHit = CombatTriggerSystem::processOnHitEffects(attacker, stage.state.turnNumber,
                                                                       stage.state.turnNumber, record.damage, defender);
    if (!onHit.hasEffects()) {
        return;
    }
    for (const auto& debuff : onHit.debuffs) {
        defender.addDebuff(debuff);
        stage.log("[Attack] On-hit: Applied " + debuff.name + " to " + defender.card->name);
    }
    for (const auto& line : onHit.messages) {
        stage.message(line);
    }
}

// Thorns of a defender still standing; shields do not take them.
void takeThorns(const AttackStage& stage, UnitOnBoard& attacker, const UnitOnBoard& defender,
                const WhenAttackedResult& whenAttacked) {
    const int64_t thorns = whenAttacked.counterDamage;
    if (thorns <= 0 || defender.currentHp <= 0) {
        return;
    }
    attacker.applyDamage(thorns);
    if (stage.hitsplats) {
        stage.hitsplats->showRawDamage(thorns, attacker.position, attacker.instanceId, defender.instanceId);
    }
    stage.log("[Attack] Thorns: " + defender.card->name + " dealt " + attackNumber(thorns) + " damage to " +
              attacker.card->name);
    for (const auto& line : whenAttacked.messages) {
        stage.message(line);
    }
}

} // namespace

CombatExecutor::CombatExecutor(MatchContext& context)
    : gameState(context.gameState), turnManager(context.turnManager), chainController(context.chainController),
      hitsplatController(context.hitsplatController), vfxController(context.vfxController),
      animationHelper(context.animationHelper), unitOverlayController(context.unitOverlayController),
      onKillSystem([&context](const std::string& line) { context.hooks.log(line); }),
      onDeathSystem([&context](const std::string& line) { context.hooks.log(line); }), m_context(context),
      m_life(context.guard()) {}

CombatExecutor::~CombatExecutor() = default;

void CombatExecutor::_log(const std::string& line) const { m_context.hooks.log(line); }

void CombatExecutor::_message(const std::string& line) { gameState.messages.push_back(line); }

void CombatExecutor::_later(int64_t ms, std::function<void()> fn) const {
    const auto scaled = static_cast<int64_t>(std::llround(static_cast<double>(ms) * timeScale()));
    runAfter(scaled, std::move(fn), m_life.guard());
}

bool CombatExecutor::_stoppedByDeclaration(const UnitPtr& attacker, const UnitPtr& defender) {
    const UnitPtr* registered = gameState.unitsById.get(attacker->instanceId);
    if (registered != nullptr && registered->get() == attacker.get()) {
        return false;
    }
    // Taken off the board by the declaration's chain (a trap, a socket): the attack ends here,
    // with no damage either way and nothing to settle, the unit having left the board already.
    attacker->hasAttacked = true;
    const std::string& name = attacker->card->name;
    const std::string line =
        name + "'s attack on " + defender->card->name + " was stopped: " + name + " is no longer on the board";
    _log("[Attack] " + line);
    _message(line);
    if (gameState.structuredLog) {
        gameState.structuredLog->log(
            ActionCategory::attack, line,
            GameActionOptions().withIsPlayer1(attacker->owner == Player::player1).withCard(attacker->card));
    }
    m_context.hooks.recalculateAuras();
    m_context.hooks.checkGameOver();
    return true;
}

std::optional<std::string> CombatExecutor::_checkAttack(const UnitOnBoard& attacker,
                                                        const UnitOnBoard& defender) const {
    const bool bound = attacker.owner.has_value() && !attacker.feralBehavior.has_value();
    if (bound && *attacker.owner != gameState.currentPlayer) {
        return "Not your unit";
    }
    if (bound && gameState.unitsAllied(defender, attacker)) {
        return "Cannot attack allied units";
    }
    if (gameState.phase != GamePhase::battlePhase) {
        return "Can only attack during Battle Phase";
    }
    if (turnManager.currentBattleUnit.get() != &attacker) {
        return "Not this unit's turn in battle phase";
    }
    return std::nullopt;
}

void CombatExecutor::_showHitNumbers(int64_t dealt, int64_t attackCount, const std::optional<std::string>& manifest,
                                     const UnitOnBoard& attacker, const UnitOnBoard& defender) {
    if (!hitsplatController || dealt <= 0) {
        return;
    }
    if (attackCount < 2) {
        hitsplatController->showDamage(dealt, defender.position, defender.instanceId, manifest, attacker.instanceId);
        return;
    }
    const int64_t each = dealt / attackCount;
    for (int64_t hit = 0; hit < attackCount; ++hit) {
        const int64_t amount = hit + 1 == attackCount ? each + dealt % attackCount : each;
        if (amount > 0) {
            hitsplatController->showDamage(amount, defender.position, defender.instanceId, manifest,
                                           attacker.instanceId);
        }
    }
}

QCoro::Task<std::optional<std::string>> CombatExecutor::attackAnimated(UnitPtr attacker, UnitPtr defender,
                                                                       std::optional<std::string> manifest) {
    if (!attacker || !defender) {
        co_return std::string("Cannot attack");
    }
    if (auto refusal = _checkAttack(*attacker, *defender)) {
        co_return refusal;
    }
    const LifeGuard alive = m_life.guard();
    const AttackStage stage{gameState, hitsplatController, [this](const std::string& line) { _log(line); }};
    AttackRecord record;

    // Declaration: the response chain may prevent the attack's damage.
    record.prevented = co_await chainController.onAttackDeclared(attacker, defender);
    if (!alive || _stoppedByDeclaration(attacker, defender)) {
        co_return std::nullopt;
    }
    if (record.prevented) {
        _log("[Attack] Defender damage prevented by socket trigger (Holy Barrier)");
        _message(defender->card->name + " was protected by Holy Barrier!");
    }

    AttackPlan plan = strikeWithOnAttackEffects(stage, *attacker, defender, manifest);
    record.manifest = plan.damageType;
    record.attackCount = plan.attackCount;
    record.damage = plan.damage;
    const bool isMelee = attacker->getAttackRangeForManifest(record.manifest) < 2;
    const WhenAttackedResult whenAttacked = CombatTriggerSystem::processWhenAttackedEffects(
        isMelee, *attacker, attacker->minAttackDistanceToUnit(*defender), *defender);

    // Champion chain: the champion's side may still prevent the damage.
    if (defender->category == UnitCategory::champion && record.damage > 0 && !record.prevented) {
        const int64_t amount = record.damage;
        record.prevented = co_await chainController.onChampionDamage(defender, amount, attacker);
        if (!alive) {
            co_return std::nullopt;
        }
        if (record.prevented) {
            _log("[Attack] Champion damage to defender prevented by socket trigger");
            _message(defender->card->name + "'s damage was prevented!");
        }
    }

    absorbWithShields(*defender, record);

    // Impact, timed by the attack animation.
    std::function<void()> onImpact = [this, &stage, attacker, defender, &record]() {
        if (record.lands()) {
            takeTheHit(stage, *defender, record);
        }
        attacker->hasAttacked = true;
        _processOnAttackEffectsForUnit(attacker, defender);
        revealAttacker(stage, *attacker);
        reportAttack(stage, *attacker, *defender);
        if (record.lands()) {
            _showHitNumbers(record.dealt, record.attackCount, record.manifest, *attacker, *defender);
        }
        if (!record.prevented && record.blocked > 0 && hitsplatController) {
            hitsplatController->showBlocked(record.blocked, defender->position, defender->instanceId);
        }
    };
    if (animationHelper) {
        const std::optional<std::string> animationManifest = record.manifest;
        co_await animationHelper->playAttackAnimation(attacker, animationManifest, onImpact, defender);
        if (!alive) {
            co_return std::nullopt;
        }
    } else {
        onImpact();
    }

    stealLife(stage, *attacker, plan, record);

    // Counter-damage, also when the attack's own damage was prevented; a champion's side may
    // prevent it.
    if (plan.counterLands(defender->currentHp > 0)) {
        bool counterPrevented = false;
        if (attacker->category == UnitCategory::champion) {
            counterPrevented = co_await chainController.onChampionDamage(attacker, plan.counter, defender);
            if (!alive) {
                co_return std::nullopt;
            }
            if (counterPrevented) {
                _log("[Attack] Champion counter-damage to attacker prevented by socket trigger");
                _message(attacker->card->name + "'s counter-damage was prevented!");
            }
        }
        if (!counterPrevented) {
            takeTheCounter(stage, *attacker, *defender, plan);
        }
    }

    applyOnHitEffects(stage, *attacker, *defender, record);
    takeThorns(stage, *attacker, *defender, whenAttacked);

    co_await _handleDeathsAfterCombatAnimated(attacker, defender);
    co_return std::nullopt;
}

std::optional<std::string> CombatExecutor::attack(UnitPtr attacker, UnitPtr defender,
                                                  const std::optional<std::string>& manifest) {
    if (!attacker || !defender) {
        return "Cannot attack";
    }
    if (auto refusal = _checkAttack(*attacker, *defender)) {
        return refusal;
    }
    // The declaration's chain has resolved when the call returns; a prevented attack deals the
    // defender nothing, as the animated one.
    AttackRecord record;
    record.prevented = preventedAtOnce(
        chainController, [&] { return chainController.onAttackDeclared(attacker, defender); }, true,
        "onAttackDeclared");
    if (_stoppedByDeclaration(attacker, defender)) {
        return std::nullopt;
    }
    if (record.prevented) {
        _log("[Attack] Defender damage prevented by socket trigger (Holy Barrier)");
        _message(defender->card->name + " was protected by Holy Barrier!");
    }
    if (!canAttack(*attacker, *defender)) {
        return "Cannot attack";
    }
    const AttackStage stage{gameState, hitsplatController, [this](const std::string& line) { _log(line); }};
    const Position attackerCell = attacker->position;
    const Position defenderCell = defender->position;
    // The steps of the animated attack without its waits.
    AttackPlan plan = strikeWithOnAttackEffects(stage, *attacker, defender, manifest);
    const bool isMelee = attacker->getAttackRangeForManifest(plan.damageType) < 2;
    const WhenAttackedResult whenAttacked = CombatTriggerSystem::processWhenAttackedEffects(
        isMelee, *attacker, attacker->minAttackDistanceToUnit(*defender), *defender);
    // Champion chain: the champion's side may prevent the damage to it, and the champion's
    // counter-damage when it attacks.
    if (record.prevented) {
        plan.damage = 0;
    } else if (defender->category == UnitCategory::champion && plan.damage > 0 &&
               preventedAtOnce(
                   chainController, [&] { return chainController.onChampionDamage(defender, plan.damage, attacker); },
                   false, "onChampionDamage")) {
        record.prevented = true;
        plan.damage = 0;
        _log("[Attack] Champion damage to defender prevented by socket trigger");
        _message(defender->card->name + "'s damage was prevented!");
    }
    // The forecast, before any damage, of the plan that is dealt.
    CombatResult prediction = forecastAttack(*attacker, *defender, plan);
    if (attacker->category == UnitCategory::champion && plan.counterLands(!prediction.defenderDied) &&
        preventedAtOnce(
            chainController, [&] { return chainController.onChampionDamage(attacker, plan.counter, defender); }, false,
            "onChampionDamage")) {
        plan.counter = 0;
        prediction = forecastAttack(*attacker, *defender, plan);
        _log("[Attack] Champion counter-damage to attacker prevented by socket trigger");
        _message(attacker->card->name + "'s counter-damage was prevented!");
    }
    record.manifest = plan.damageType;
    record.attackCount = plan.attackCount;
    record.damage = plan.damage;
    const HiddenBeforeTheBlow hidden = HiddenBeforeTheBlow::of(*defender);
    record.dealt = strikeAsPlanned(*attacker, *defender, plan);
    if (record.lands()) {
        markTheDefenderStruck(stage, *defender, hidden);
    }
    _processOnAttackEffectsForUnit(attacker, defender);
    revealAttacker(stage, *attacker);
    reportAttack(stage, *attacker, *defender);
    if (animationHelper) {
        detach(animationHelper->playAttackVfx(attacker, defenderCell, gameState.isSunPhase()), "playAttackVfx");
    }
    // Floating numbers from the forecast; the dead keep the cell they fell on.
    if (hitsplatController) {
        if (prediction.toDefender > 0) {
            const std::optional<std::string> shown =
                prediction.manifestDamage.empty()
                    ? std::nullopt
                    : std::optional<std::string>(prediction.manifestDamage.begin()->first);
            _showHitNumbers(prediction.toDefender, prediction.attackCount, shown, *attacker, *defender);
        }
        if (prediction.toAttacker > 0) {
            hitsplatController->showDamage(prediction.toAttacker, attackerCell, attacker->instanceId,
                                           plan.counterManifest, defender->instanceId);
        }
    }
    stealLife(stage, *attacker, plan, record);
    applyOnHitEffects(stage, *attacker, *defender, record);
    takeThorns(stage, *attacker, *defender, whenAttacked);
    // The dead leave the board, defender first, before their deaths are settled.
    for (const UnitPtr& unit : {defender, attacker}) {
        if (unit->currentHp < 1) {
            gameState.removeUnit(unit);
        }
    }
    _handleDeathsAfterCombat(attacker, defender);
    return std::nullopt;
}

std::string CombatExecutor::formatStatName(const std::string& statKey) {
    static const std::vector<std::pair<std::string, std::string>> names = {
        {"slashAtk", "Slash ATK"}, {"stabAtk", "Stab ATK"},   {"strikeAtk", "Strike ATK"}, {"shockAtk", "Shock ATK"},
        {"magicAtk", "Magic ATK"}, {"slashDef", "Slash DEF"}, {"stabDef", "Stab DEF"},     {"strikeDef", "Strike DEF"},
        {"shockDef", "Shock DEF"}, {"magicDef", "Magic DEF"},
    };
    for (const auto& [key, display] : names) {
        if (key == statKey) {
            return display;
        }
    }
    return statKey;
}

void CombatExecutor::_processOnAttackEffectsForUnit(const UnitPtr& attacker, const UnitPtr& defender) {
    if (attacker->equippedItems.empty() || !attacker->owner) {
        return;
    }
    if (defender->category != UnitCategory::champion && !defender->isCastle()) {
        return;
    }
    std::vector<std::pair<int64_t, EquippedItem>> items(attacker->equippedItems.begin(), attacker->equippedItems.end());
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [slot, item] : items) {
        for (const auto& effect : item.card->effects) {
            if (effect.trigger == "on_equipped_unit_attacks" && effect.effect == "steal_gold") {
                _resolveItemAttackStealGold(attacker, defender, effect, item);
            }
        }
    }
}

void CombatExecutor::_resolveItemAttackStealGold(const UnitPtr& attacker, const UnitPtr& defender,
                                                 const CardEffect& effect, const EquippedItem& item) {
    // Only from an enemy side.
    if (!defender->owner || defender->owner == attacker->owner) {
        return;
    }
    // The amount, 2 unless the item names one.
    int64_t amount = 2;
    if (effect.value_map && effect.value_map->is_object()) {
        if (const Json* entry = entryOf(*effect.value_map, "amount")) {
            amount = truncatedInt(*entry).value_or(2);
        }
    }
    // Both sides.
    PlayerState* thief = gameState.playerStateOrNull(attacker->owner);
    PlayerState* victim = gameState.playerStateOrNull(defender->owner);
    if (thief == nullptr || victim == nullptr) {
        return;
    }
    // Never more than the victim has.
    const int64_t stolen = std::clamp<int64_t>(amount, 0, std::max<int64_t>(victim->gold, 0));
    if (stolen == 0) {
        return;
    }
    // The transfer.
    victim->spendGold(stolen);
    thief->addGold(stolen);
    // The message and the match log.
    const std::string text =
        thief->name + "'s Counterfeiter's Dagger steals " + attackNumber(stolen) + " Gold from " + victim->name + ".";
    _message(text);
    if (gameState.structuredLog) {
        gameState.structuredLog->log(
            ActionCategory::effect, text,
            GameActionOptions().withIsPlayer1(attacker->owner == Player::player1).withCard(item.card));
    }
    _log("[OnAttack] " + text);
    // The floating number.
    if (hitsplatController) {
        hitsplatController->showGoldSteal(stolen, attacker->position, attacker->instanceId, attacker->instanceId);
    }
    // Both portraits.
    PlayerPortraitVfxController::instance().pulseGoldSpent(*defender->owner, stolen);
    PlayerPortraitVfxController::instance().pulse(*attacker->owner, QColor::fromRgba(kGoldColour),
                                                  "+" + attackNumber(stolen) + " Stolen");
}

} // namespace zd
