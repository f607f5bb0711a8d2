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
#include "platform/number_format.h"
#include "vfx/player_portrait_vfx_controller.h"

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

// What one animated attack shares with its impact step.
struct AttackRecord {
    std::optional<std::string> manifest;
    int64_t attackCount = 1;
    bool prevented = false;
    int64_t damage = 0;
    int64_t dealt = 0;
    int64_t blocked = 0;
};

std::string num(int64_t value) { return formatNumber(value); }

// The defender's first basic-attack manifest when it fights with manifests, else none.
std::optional<std::string> counterManifestOf(const UnitOnBoard& defender) {
    if (defender.hasManifestStats() && !defender.basicAttackManifests.empty()) {
        return defender.basicAttackManifests.front();
    }
    return std::nullopt;
}

} // namespace

CombatExecutor::CombatExecutor(MatchContext& context)
    : gameState(context.gameState), turnManager(context.turnManager), chainController(context.chainController),
      hitsplatController(context.hitsplatController), vfxController(context.vfxController),
      animationHelper(context.animationHelper), unitOverlayController(context.unitOverlayController),
      onKillSystem([&context](const std::string& line) { context.hooks.log(line); }),
      onDeathSystem([&context](const std::string& line) { context.hooks.log(line); }), m_context(context) {}

CombatExecutor::~CombatExecutor() = default;

void CombatExecutor::_log(const std::string& line) const { m_context.hooks.log(line); }

void CombatExecutor::_message(const std::string& line) { gameState.messages.push_back(line); }

void CombatExecutor::_later(int64_t ms, std::function<void()> fn) const {
    std::weak_ptr<int> alive = _alive;
    const auto scaled = static_cast<int64_t>(std::llround(static_cast<double>(ms) * timeScale()));
    runAfter(scaled, [alive, fn = std::move(fn)]() {
        if (!alive.expired()) {
            fn();
        }
    });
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
    // 1.
    if (auto refusal = _checkAttack(*attacker, *defender)) {
        co_return refusal;
    }
    std::weak_ptr<int> alive = _alive;
    AttackRecord record;

    // 2. Declaration.
    record.prevented = co_await chainController.onAttackDeclared(attacker, defender);
    if (alive.expired()) {
        co_return std::nullopt;
    }
    if (record.prevented) {
        _log("[Attack] Defender damage prevented by socket trigger (Holy Barrier)");
        _message(defender->card->name + " was protected by Holy Barrier!");
    }

    // 3. On-attack effects, also when the damage was prevented.
    {
        const PushPlacementPredicate canPlace = pushPlacementPredicate(gameState, *defender);
        const OnAttackResult onAttack = CombatTriggerSystem::processOnAttackEffects(
            *attacker, canPlace, gameState.turnNumber, gameState.turnNumber, *defender);
        if (onAttack.hasEffects()) {
            if (onAttack.pushed && onAttack.pushPosition && *onAttack.pushPosition != defender->position) {
                const Position from = defender->position;
                // Every cell of the footprint moves, so a larger unit stays whole in the cell index.
                if (gameState.relocateUnit(defender, *onAttack.pushPosition)) {
                    _log("[Attack] Push back: " + defender->card->name + " pushed from " + from.toString() + " to " +
                         defender->position.toString());
                }
            }
            for (const auto& debuff : onAttack.debuffs) {
                defender->addDebuff(debuff);
                _log("[Attack] Applied " + debuff.name + " to " + defender->card->name);
            }
            for (const auto& line : onAttack.messages) {
                _message(line);
            }
        }
    }

    // 4. Damage.
    if (manifest) {
        record.manifest = manifest;
        record.damage = calculateSingleManifestDamage(*attacker, *defender, *manifest);
    } else {
        record.damage = calculateBasicAttackDamage(*attacker, *defender);
        const StatMap breakdown = getBasicAttackDamageBreakdown(*attacker, *defender);
        record.manifest = breakdown.empty() ? std::string(kPhysicalDamage) : breakdown.begin()->first;
    }
    record.attackCount = PassiveAbilitySystem::getAttackCount(*attacker);
    record.damage *= record.attackCount;
    // A reduction only lowers damage: an attack that deals none is not raised to 1.
    if (defender->auraDamageReduction > 0 && record.damage > 0) {
        record.damage = std::max<int64_t>(record.damage - defender->auraDamageReduction, 1);
    }

    // 5. When-attacked effects (used in step 13).
    const bool isMelee = attacker->getAttackRangeForManifest(*record.manifest) < 2;
    const WhenAttackedResult whenAttacked = CombatTriggerSystem::processWhenAttackedEffects(
        isMelee, *attacker, attacker->minAttackDistanceToUnit(*defender), *defender);

    // 6. Read before any damage.
    const bool firstStrike = PassiveAbilitySystem::hasFirstStrike(*attacker);
    const bool lifesteal = PassiveAbilitySystem::hasLifesteal(*attacker);
    int64_t counter = calculateCounterDamage(*defender, *attacker);
    if (attacker->auraDamageReduction > 0 && counter > 0) {
        counter = std::max<int64_t>(counter - attacker->auraDamageReduction, 1);
    }

    // 7. Champion chain.
    if (defender->category == UnitCategory::champion && record.damage > 0 && !record.prevented) {
        const int64_t amount = record.damage;
        record.prevented = co_await chainController.onChampionDamage(defender, amount, attacker);
        if (alive.expired()) {
            co_return std::nullopt;
        }
        if (record.prevented) {
            _log("[Attack] Champion damage to defender prevented by socket trigger");
            _message(defender->card->name + "'s damage was prevented!");
        }
    }

    // 8. Shields.
    if (!record.prevented && record.damage > 0 && !defender->shields.empty()) {
        record.dealt = defender->processShieldedDamage(record.damage, *record.manifest);
        record.blocked = record.damage - record.dealt;
    } else {
        record.dealt = record.damage;
        record.blocked = 0;
    }

    // 9. The impact, timed by the attack animation.
    std::function<void()> onImpact = [this, attacker, defender, &record]() {
        if (!record.prevented && record.dealt > 0) {
            const bool wasStealthed = defender->hasStatus(kStealthed);
            const bool wasInvisible = defender->hasStatus(kInvisible);
            defender->applyDamage(record.dealt);
            defender->processOnDamaged(record.manifest);
            if (defender->feralBehavior == FeralBehavior::hostileAfterAttacked &&
                !defender->hasStatus("has_been_attacked")) {
                defender->addStatusEffect("has_been_attacked");
                _log("[Feral] " + defender->card->name + " has been attacked — now hostile!");
            }
            if (wasStealthed) {
                defender->removeBuffsByName(kStealthed);
                _log("[Stealth] " + defender->card->name + " lost Stealthed (took damage)");
            }
            if (wasInvisible) {
                defender->removeBuffsByName(kInvisible);
                _log("[Stealth] " + defender->card->name + " lost Invisible (took damage)");
            }
        }
        attacker->hasAttacked = true;
        _processOnAttackEffectsForUnit(attacker, defender);
        if (attacker->hasStatus(kStealthed)) {
            attacker->removeBuffsByName(kStealthed);
            _log("[Stealth] " + attacker->card->name + " lost Stealthed (attacked)");
        }
        if (attacker->hasStatus(kInvisible)) {
            attacker->removeBuffsByName(kInvisible);
            _log("[Stealth] " + attacker->card->name + " lost Invisible (attacked)");
        }
        _message(attacker->card->name + " attacked " + defender->card->name);
        if (gameState.structuredLog) {
            gameState.structuredLog->logAttack(attacker->card->name, defender->card->name,
                                               attacker->owner == Player::player1, attacker->card);
        }
        if (!record.prevented && record.dealt > 0) {
            _showHitNumbers(record.dealt, record.attackCount, record.manifest, *attacker, *defender);
        }
        if (!record.prevented && record.blocked > 0 && hitsplatController) {
            hitsplatController->showBlocked(record.blocked, defender->position, defender->instanceId);
        }
    };
    if (animationHelper) {
        const std::optional<std::string> animationManifest = record.manifest;
        co_await animationHelper->playAttackAnimation(attacker, animationManifest, onImpact, defender);
        if (alive.expired()) {
            co_return std::nullopt;
        }
    } else {
        onImpact();
    }

    // 10. Lifesteal.
    if (!record.prevented && lifesteal && record.dealt > 0) {
        const int64_t healed = PassiveAbilitySystem::applyLifesteal(*attacker, record.dealt);
        if (healed > 0) {
            if (hitsplatController) {
                hitsplatController->showHealing(healed, attacker->position, attacker->instanceId);
            }
            _message(attacker->card->name + " healed " + num(healed) + " HP (lifesteal)");
            _log("[Attack] Lifesteal: " + attacker->card->name + " healed " + num(healed) + " HP");
        }
    }

    // 11. Counter-damage, also when the attack's own damage was prevented.
    if (counter > 0 && (!firstStrike || defender->currentHp > 0)) {
        bool counterPrevented = false;
        if (attacker->category == UnitCategory::champion) {
            counterPrevented = co_await chainController.onChampionDamage(attacker, counter, defender);
            if (alive.expired()) {
                co_return std::nullopt;
            }
            if (counterPrevented) {
                _log("[Attack] Champion counter-damage to attacker prevented by socket trigger");
                _message(attacker->card->name + "'s counter-damage was prevented!");
            }
        }
        if (!counterPrevented) {
            const std::string counterManifest = counterManifestOf(*defender).value_or(kPhysicalDamage);
            const int64_t taken = attacker->processShieldedDamage(counter, counterManifest);
            attacker->applyDamage(taken);
            attacker->processOnDamaged(counterManifest);
            if (hitsplatController) {
                if (taken > 0) {
                    hitsplatController->showDamage(taken, attacker->position, attacker->instanceId, counterManifest,
                                                   defender->instanceId);
                }
                if (counter - taken > 0) {
                    hitsplatController->showBlocked(counter - taken, attacker->position, attacker->instanceId);
                }
            }
        }
    }

    // 12. On-hit effects: the damage before shields counts.
    if (!record.prevented && record.damage > 0) {
        const OnHitResult onHit = CombatTriggerSystem::processOnHitEffects(
            *attacker, gameState.turnNumber, gameState.turnNumber, record.damage, *defender);
        if (onHit.hasEffects()) {
            for (const auto& debuff : onHit.debuffs) {
                defender->addDebuff(debuff);
                _log("[Attack] On-hit: Applied " + debuff.name + " to " + defender->card->name);
            }
            for (const auto& line : onHit.messages) {
                _message(line);
            }
        }
    }

    // 13. Thorns; shields do not take them.
    const int64_t thorns = whenAttacked.counterDamage;
    if (thorns > 0 && defender->currentHp > 0) {
        attacker->applyDamage(thorns);
        if (hitsplatController) {
            hitsplatController->showRawDamage(thorns, attacker->position, attacker->instanceId, defender->instanceId);
        }
        _log("[Attack] Thorns: " + defender->card->name + " dealt " + num(thorns) + " damage to " +
             attacker->card->name);
        for (const auto& line : whenAttacked.messages) {
            _message(line);
        }
    }

    // 14.
    co_await _handleDeathsAfterCombatAnimated(attacker, defender);
    // 15.
    co_return std::nullopt;
}

std::optional<std::string> CombatExecutor::attack(UnitPtr attacker, UnitPtr defender,
                                                  const std::optional<std::string>& manifest) {
    if (!attacker || !defender) {
        return "Cannot attack";
    }
    // 1.
    if (auto refusal = _checkAttack(*attacker, *defender)) {
        return refusal;
    }
    // 2. Started; its answer is not used.
    detach(chainController.onAttackDeclared(attacker, defender), "onAttackDeclared");
    // 3. The forecast, before anything changes.
    const CombatResult prediction =
        manifest ? predictCombatWithManifest(*attacker, *defender, *manifest) : predictCombat(*attacker, *defender);
    const Position attackerCell = attacker->position;
    const Position defenderCell = defender->position;
    // 4.
    if (!gameState.attack(attacker, defender, manifest)) {
        return "Cannot attack";
    }
    // 5.
    _message(attacker->card->name + " attacked " + defender->card->name);
    if (gameState.structuredLog) {
        gameState.structuredLog->logAttack(attacker->card->name, defender->card->name,
                                           attacker->owner == Player::player1, attacker->card);
    }
    // 6.
    if (animationHelper) {
        const int64_t dayOfCycle = ((gameState.turnNumber - 1) % 6 + 6) % 6;
        detach(animationHelper->playAttackVfx(attacker, defenderCell, dayOfCycle < 3), "playAttackVfx");
    }
    // 7. The dead keep the cell they fell on.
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
                                           counterManifestOf(*defender), defender->instanceId);
        }
    }
    // 8.
    _handleDeathsAfterCombat(attacker, defender);
    return std::nullopt;
}

std::string CombatExecutor::_formatStatName(const std::string& statKey) {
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
    // 1.
    if (!defender->owner || defender->owner == attacker->owner) {
        return;
    }
    // 2.
    int64_t amount = 2;
    if (effect.value_map && effect.value_map->is_object()) {
        if (const Json* entry = entryOf(*effect.value_map, "amount")) {
            amount = truncatedInt(*entry).value_or(2);
        }
    }
    // 3.
    PlayerState* thief = gameState.playerStateOrNull(attacker->owner);
    PlayerState* victim = gameState.playerStateOrNull(defender->owner);
    if (thief == nullptr || victim == nullptr) {
        return;
    }
    // 4.
    const int64_t stolen = std::clamp<int64_t>(amount, 0, std::max<int64_t>(victim->gold, 0));
    if (stolen == 0) {
        return;
    }
    // 5.
    victim->spendGold(stolen);
    thief->addGold(stolen);
    // 6.
    const std::string text =
        thief->name + "'s Counterfeiter's Dagger steals " + num(stolen) + " Gold from " + victim->name + ".";
    _message(text);
    if (gameState.structuredLog) {
        gameState.structuredLog->log(
            ActionCategory::effect, text,
            GameActionOptions().withIsPlayer1(attacker->owner == Player::player1).withCard(item.card));
    }
    _log("[OnAttack] " + text);
    // 7.
    if (hitsplatController) {
        hitsplatController->showGoldSteal(stolen, attacker->position, attacker->instanceId, attacker->instanceId);
    }
    // 8.
    PlayerPortraitVfxController::instance().pulseGoldSpent(*defender->owner, stolen);
    PlayerPortraitVfxController::instance().pulse(*attacker->owner, QColor::fromRgba(kGoldColour),
                                                  "+" + num(stolen) + " Stolen");
}

} // namespace zd
