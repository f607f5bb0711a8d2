// What an attack killed: deaths, on-death effects, kill rewards and experience.

#include "animation/game_animation_helper.h"
#include "game/chain/chain_controller.h"
#include "game/core/systems/effect_values.h"
#include "game/core/systems/on_death_system.h"
#include "game/core/systems/on_kill_system.h"
#include "game/core/systems/push_placement.h"
#include "game/engine/combat_executor.h"
#include "game/engine/match_context.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/log/game_action_log.h"
#include "platform/async.h"
#include "platform/lifetime.h"
#include "platform/number_format.h"
#include "vfx/player_portrait_vfx_controller.h"
#include "vfx/unit_overlay_controller.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <QColor>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace zd {

namespace {

// Only the immediate attack waits this long before paying the kill, so the direct strike is over
// before stacks, on-kill effects and experience arrive. The animated form pays as soon as the
// death animation has ended.
constexpr int64_t kImmediateRewardDelayMs = 400;
// These three delays count from the moment the kill is paid and keep the numbers apart on screen.
// After an immediate attack, which pays at 400 ms, gold shows at 1000 ms, experience at 1500 ms
// and the level up at 2100 ms, all in match time.
constexpr int64_t kGoldNumberDelayMs = 600;
constexpr int64_t kExpNumberDelayMs = 1100;
constexpr int64_t kLevelUpNumberDelayMs = 1700;
// A hero already at this level before the kill still goes through gainExp, but no experience
// message or number is shown for it.
constexpr int64_t kMaxLevel = 5;
// QRgb puts alpha in the top byte, and QColor::fromRgba honours it, so the leading FF is what
// keeps the pulse opaque.
const QRgb kDeathGoldColour = 0xFFFFD700;

std::string numText(int64_t value) { return formatNumber(value); }

// The unit's items by slot index, lowest first.
std::vector<EquippedItem*> itemsInSlotOrder(UnitOnBoard& unit) {
    // Sorting a separate list means the result does not depend on the order in which equippedItems
    // is walked. The pointers lead to the unit's own items, so callers change the real ones, and
    // the list must not be used after an item has been taken off.
    std::vector<std::pair<int64_t, EquippedItem*>> bySlot;
    for (auto& [slot, item] : unit.equippedItems) {
        bySlot.emplace_back(slot, &item);
    }
    std::stable_sort(bySlot.begin(), bySlot.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<EquippedItem*> items;
    for (const auto& entry : bySlot) {
        items.push_back(entry.second);
    }
    return items;
}

// Only the first effect with this trigger counts, so a card that lists two gives one stack per
// kill, with the bonus text of the first. The pointer leads into the card and is null when no
// effect matches.
const CardEffect* firstKillEffect(const CardModel& card) {
    for (const auto& effect : card.effects) {
        if (effect.trigger == "on_equipped_unit_kills") {
            return &effect;
        }
    }
    return nullptr;
}

// The vfx_config entry of a card as an object, or null.
const Json* vfxEntry(const CardModel& card, const char* key) {
    // A missing config, a config that is not an object, a missing key and an entry that is not an
    // object all end as null, so callers need a single test before they read the entry.
    if (!card.vfx_config || !card.vfx_config->is_object()) {
        return nullptr;
    }
    const Json* entry = entryOf(*card.vfx_config, key);
    return entry != nullptr && entry->is_object() ? entry : nullptr;
}

} // namespace

// Without a hook, or with a hook that names no viewer, every gain is shown. Otherwise the two
// sides must match: with player 1 on view, a gain of player 2 is hidden, and so is the gain of a
// unit without an owner, because an empty optional differs from a set one.
bool CombatExecutor::_goldGainVisibleToViewer(std::optional<Player> player) const {
    if (!getViewingPlayer) {
        return true;
    }
    const std::optional<Player> viewer = getViewingPlayer();
    return !viewer || viewer == player;
}

// The order counts: the log first, then the items, which must be off the unit before an on-death
// effect may send it back to the hand, then the unit's own effects, then the chain's triggers.
// Removing the unit and raising its tokens is left to the caller, which is why the result is
// handed back instead of being used here.
CombatExecutor::SettledDeath CombatExecutor::_settleDeath(const UnitPtr& dead, const UnitPtr& killer) {
    if (gameState.structuredLog) {
        gameState.structuredLog->logDeath(dead->card->name, dead->owner == Player::player1, dead->card);
    }
    if (handleEquippedItemsOnDeath) {
        handleEquippedItemsOnDeath(dead);
    }
    SettledDeath settled = _processOnDeathEffects(dead, killer);
    // Its triggers resolve inside this call; only the event's closing steps come later.
    detach(chainController.onUnitDied(dead, killer), "onUnitDied");
    return settled;
}

void CombatExecutor::_raiseDeathTokens(const UnitPtr& dead, const std::vector<std::string>& tokens,
                                       const Position& cell) {
    for (const std::string& id : tokens) {
        // Without a lookup the id is treated like an unknown card: it is logged and skipped, and
        // the remaining ids still get their try.
        const CardModelPtr tokenCard = tokenLookup ? tokenLookup(id) : nullptr;
        if (!tokenCard) {
            _log("[OnDeath] Token card not found: " + id);
            continue;
        }
        // The token starts with an empty instance id because the placement test needs a unit to
        // measure. The real id is generated only after that test, so a token that finds no room
        // asks for none.
        auto token = std::make_shared<UnitOnBoard>(tokenCard, std::string(), dead->owner, cell);
        // The fallen unit's cell may be taken again (a push, an earlier token): nothing rises then.
        if (!pushPlacementPredicate(gameState, *token)(cell)) {
            _log("[OnDeath] No room for " + tokenCard->name + " where " + dead->card->name + " fell");
            continue;
        }
        const std::string ownerName = dead->owner ? std::string(toString(*dead->owner)) : std::string("neutral");
        token->instanceId = gameState.generateInstanceId(ownerName + "_token");
        token->applyCardPassives();
        // The placement itself has the last word: on a refusal nothing is announced, animated or
        // logged as a summon.
        if (!gameState.placeUnit(token, cell)) {
            continue;
        }
        _message(tokenCard->name + " rises where " + dead->card->name + " fell");
        if (animationHelper) {
            detach(animationHelper->playSummonVfx(tokenCard, cell), "deathTokenSummonVfx");
        }
        // The new unit sees from its cell at once, so vision is renewed after each token instead
        // of waiting for the next move.
        gameState.calculateVisionForBothSides();
        if (gameState.structuredLog) {
            gameState.structuredLog->logSummon(tokenCard->name, cellTextForLog(gameState, *token),
                                               dead->owner == Player::player1, tokenCard);
        }
    }
}

QCoro::Task<void> CombatExecutor::_handleDeathsAfterCombatAnimated(UnitPtr attacker, UnitPtr defender) {
    // Taken before the first wait. Once the coroutine has been suspended, the executor may be
    // gone, and this guard is the only thing that may be asked before a member is touched again.
    const LifeGuard alive = m_life.guard();
    // Both cells are noted before anything is settled, because an on-kill move or a return to the
    // hand can change where a unit stands, while tokens and the kill-stack overlay need the place
    // of the fall.
    const Position attackerCell = attacker->position;
    const Position defenderCell = defender->position;
    // Each dead unit is settled and removed, then its killer paid; defender first.
    const std::vector<std::pair<UnitPtr, std::pair<UnitPtr, Position>>> order = {
        {defender, {attacker, defenderCell}},
        {attacker, {defender, attackerCell}},
    };
    bool anyDied = false;
    for (const auto& [dead, killerAndCell] : order) {
        // Hit points are read when the unit's turn comes, not up front. An attacker with 3 HP that
        // falls below 1 through the damage the dying defender sends back is therefore found dead
        // in the second pass and settled as the defender's kill.
        if (dead->currentHp >= 1) {
            continue;
        }
        anyDied = true;
        const UnitPtr killer = killerAndCell.first;
        const SettledDeath settled = _settleDeath(dead, killer);
        // A unit that went back to the hand has already left the board, so it gets no death
        // animation, no removal and no tokens. Its killer is still paid below.
        if (!settled.returned) {
            GameState* state = &gameState;
            const UnitPtr removed = dead;
            // The animation calls this at a moment of its own choosing, perhaps after the match
            // has ended. It therefore holds the unit itself and asks the guard before it follows
            // the plain state pointer.
            std::function<void()> removeFromBoard = [alive, state, removed]() {
                if (alive) {
                    state->removeUnit(removed);
                }
            };
            if (animationHelper) {
                const UnitPtr dying = dead;
                co_await animationHelper->playDeathAnimation(removeFromBoard, dying);
                // The match may have closed during the animation. Leaving here skips the tokens,
                // the rewards and the game-over check, all of which would reach into freed
                // objects.
                if (!alive) {
                    co_return;
                }
            } else {
                removeFromBoard();
            }
            // A death animation that ended without its completion step still leaves no corpse.
            gameState.removeUnit(dead);
            // The tokens come after the removal, since the fallen unit would otherwise still
            // occupy the cell they need.
            _raiseDeathTokens(dead, settled.tokens, killerAndCell.second);
        }
        _awardExpForKill(killer, dead, killerAndCell.second);
    }
    // One pass after both units are settled. It also takes in tokens that rose and rewards paid
    // after the last unit left the board.
    if (anyDied) {
        m_context.hooks.recalculateAuras();
    }
    // Asked even when nobody died, and last, so that the answer rests on the board as the whole
    // exchange left it.
    m_context.hooks.checkGameOver();
}

// The counterpart without waiting: effects and tokens are settled before it returns, the death
// visuals are started and left to run, and only the killer's reward is put on a timer. That timer
// reads the killer's hit points when it fires, so one that died in between still gains item stacks
// but no on-kill effects or experience.
void CombatExecutor::_handleDeathsAfterCombat(const UnitPtr& attacker, const UnitPtr& defender) {
    const std::vector<std::pair<UnitPtr, UnitPtr>> order = {{defender, attacker}, {attacker, defender}};
    bool anyDied = false;
    for (const auto& [dead, killer] : order) {
        if (dead->currentHp >= 1) {
            continue;
        }
        anyDied = true;
        // The unit is off the board but still held here, and its position still names the cell it
        // fell on.
        const Position deathCell = dead->position;
        if (animationHelper) {
            detach(animationHelper->playDeathVfx(dead->card, deathCell), "playDeathVfx");
        }
        // The direct attack has already taken it off the board and discarded its card once.
        const SettledDeath settled = _settleDeath(dead, killer);
        if (!settled.returned) {
            _raiseDeathTokens(dead, settled.tokens, deathCell);
        }
        // The timer needs shared copies of its own: dead and killer are only names for entries of
        // the local list, which is gone long before the timer fires.
        const UnitPtr paid = killer;
        const UnitPtr victim = dead;
        _later(kImmediateRewardDelayMs,
               [this, paid, victim, deathCell]() { _awardExpForKill(paid, victim, deathCell); });
    }
    if (anyDied) {
        m_context.hooks.recalculateAuras();
    }
    m_context.hooks.checkGameOver();
}

// Pays in a fixed order: item stacks, on-kill effects, then experience, each with its own
// condition. Stacks and effects come first, so a killer that moved onto the victim's cell shows
// its experience number there.
void CombatExecutor::_awardExpForKill(const UnitPtr& killer, const UnitPtr& victim, const Position& deathCell) {
    // Kill stacks of the killer's items, also when the killer died in the same attack.
    _processKillStacksForUnit(killer, deathCell);
    // On-kill effects.
    _processOnKillEffects(killer, victim);
    // Experience, for a living hero only.
    const CardStats* stats = killer->card->stats ? &*killer->card->stats : nullptr;
    if (stats == nullptr || !stats->isHeroUnit || stats->is_castle || killer->currentHp < 1) {
        return;
    }
    const int64_t amount = victim->expValueOnKill();
    // Read before gainExp, which may raise the level by more than one step; the messages below
    // need the level from which it started.
    const int64_t oldLevel = killer->level;
    const bool leveled = killer->gainExp(amount);
    // Cell and id are copied now because the numbers appear one to two seconds later, when the
    // killer may have moved or left the board.
    const Position cell = killer->position;
    const std::string killerId = killer->instanceId;
    HitsplatController* hitsplats = hitsplatController;
    if (oldLevel < kMaxLevel) {
        _message(killer->card->name + " gained " + numText(amount) + " EXP");
        if (hitsplats && amount > 0 && _goldGainVisibleToViewer(killer->owner)) {
            _later(kExpNumberDelayMs,
                   [hitsplats, amount, cell, killerId]() { hitsplats->showExpGain(amount, cell, killerId, killerId); });
        }
    }
    if (leveled) {
        if (hitsplats) {
            _later(kLevelUpNumberDelayMs,
                   [hitsplats, cell, killerId]() { hitsplats->showLevelUp(cell, killerId, killerId); });
        }
        // One message per level reached, though the floating number appears once: from level 2 to
        // level 4 it tells of level 3 and level 4.
        for (int64_t level = oldLevel + 1; level <= killer->level; ++level) {
            _message(killer->card->name + " leveled up to Level " + numText(level) + "!");
        }
        if (animationHelper) {
            animationHelper->playLevelUpVfx(killer);
        }
    }
}

// Runs for a dead killer too, so it must not rely on the killer still being on the board. Items
// are handled lowest slot first, which fixes the order of the messages.
void CombatExecutor::_processKillStacksForUnit(const UnitPtr& killer, const Position& deathCell) {
    bool changed = false;
    for (EquippedItem* item : itemsInSlotOrder(*killer)) {
        const CardEffect* effect = firstKillEffect(*item->card);
        if (effect == nullptr) {
            continue;
        }
        // A full stack, or an item that takes none, is passed over.
        const int64_t max = item->maxKillStacks();
        // A negative maximum means no limit, while a maximum of 0 counts as full from the start.
        // With a maximum of 3, an item at 2 stacks goes to 3 and is passed over from the next kill
        // on.
        if ((max >= 0 && item->killStacks >= max) || !item->canGainKillStacks()) {
            continue;
        }
        // One more stack.
        item->killStacks += 1;
        changed = true;
        // The stack's bonus, as the item's effect names it.
        const OptionalJson& value = effect->value_map ? effect->value_map : effect->value;
        std::vector<std::string> entries;
        if (value && value->is_object()) {
            for (const auto& [key, amount] : value->items()) {
                const std::optional<int64_t> whole = amount.is_number_integer() ? wholeInt(amount) : std::nullopt;
                if (whole && *whole != 0) {
                    entries.push_back("+" + numText(*whole) + " " + formatStatName(key));
                }
            }
        }
        // The message and the light depend on a bonus worth naming. The stack itself has been
        // counted already, and the overlay below is updated either way.
        if (!entries.empty()) {
            std::string joined;
            for (const auto& entry : entries) {
                joined += (joined.empty() ? "" : ", ") + entry;
            }
            _message("  → " + item->card->name + " absorbed essence (" + joined + ") [" + numText(item->killStacks) +
                     "/" + numText(max) + "]");
            if (vfxController) {
                // Only a card with an on_kill_stack entry gets a light; when that entry names no
                // vfx_id as text, buff_dark stands in.
                if (const Json* stack = vfxEntry(*item->card, "on_kill_stack")) {
                    const Json* id = entryOf(*stack, "vfx_id");
                    vfxController->play(id && id->is_string() ? id->get<std::string>() : "buff_dark", killer->position);
                }
            }
        }
        // The stack count shown on the unit.
        if (unitOverlayController) {
            unitOverlayController->updateKillStackOverlay(
                *killer,
                {.itemId = item->card->id, .stacks = item->killStacks, .maxStacks = max, .sourcePosition = deathCell});
        }
    }
    // The stack scaling of the items.
    if (changed) {
        killer->recalculateItemBonuses();
    }
}

// The system works out what the kill brings and this method carries it out. The return to the hand
// comes after everything that needs the killer on its cell.
void CombatExecutor::_processOnKillEffects(const UnitPtr& killer, const UnitPtr& victim) {
    if (killer->currentHp <= 0) {
        return;
    }
    const OnKillResult result = onKillSystem.processOnKillEffects(*killer, *victim, gameState.turnNumber);
    if (!result.hasEffects()) {
        return;
    }
    const std::string& name = killer->card->name;
    // Null for a killer without a player's side. Cards, flow, gold and the return to the hand are
    // then skipped, while healing, extra attacks and the move still apply.
    PlayerState* owner = gameState.playerStateOrNull(killer->owner);
    // Extra attacks.
    if (result.extraAttacks > 0) {
        killer->bonusAttacks += result.extraAttacks;
        _log("[OnKill] " + name + " gained " + numText(result.extraAttacks) + " extra attack(s)");
    }
    // Cards drawn.
    if (result.cardsToDraw > 0 && owner != nullptr) {
        for (int64_t i = 0; i < result.cardsToDraw; ++i) {
            owner->drawCard();
        }
        _log("[OnKill] " + name + " drew " + numText(result.cardsToDraw) + " card(s)");
    }
    // Healing.
    if (result.healAmount > 0) {
        // The gain is measured instead of assumed: if only 2 of 5 points took effect, the number
        // and the log both say 2, and a heal that changed nothing shows no number.
        const int64_t before = killer->currentHp;
        killer->heal(result.healAmount);
        const int64_t gained = killer->currentHp - before;
        if (gained > 0 && hitsplatController) {
            hitsplatController->showHealing(gained, killer->position, killer->instanceId);
        }
        _log("[OnKill] " + name + " healed " + numText(gained) + " HP");
    }
    // Flow, with no cap.
    if (result.flowGained > 0 && owner != nullptr) {
        owner->currentFlow += result.flowGained;
        _log("[OnKill] " + name + " gained " + numText(result.flowGained) + " flow");
    }
    // Gold.
    if (result.goldGained > 0 && owner != nullptr) {
        owner->addGold(result.goldGained);
        _log("[OnKill] " + name + "'s owner gained " + numText(result.goldGained) + " gold");
        if (hitsplatController && _goldGainVisibleToViewer(killer->owner)) {
            HitsplatController* hitsplats = hitsplatController;
            const int64_t gold = result.goldGained;
            // The gold number rises where the victim fell, but it belongs to the killer's id. Both
            // are copied for the timer.
            const Position cell = victim->position;
            const std::string killerId = killer->instanceId;
            _later(kGoldNumberDelayMs,
                   [hitsplats, gold, cell, killerId]() { hitsplats->showGoldGain(gold, cell, killerId); });
        }
    }
    // A buff, with its light.
    if (result.buffApplied) {
        // The light, the overlay and the log line each stand alone, so a buff without an id still
        // gets its light and its line.
        if (result.buffVfxId && vfxController) {
            vfxController->play(*result.buffVfxId, killer->position);
        }
        if (result.buffId && unitOverlayController) {
            unitOverlayController->updateBuffOverlay({.unitId = killer->instanceId,
                                                      .buffId = *result.buffId,
                                                      .category = "physical",
                                                      .stacks = 1,
                                                      .maxStacks = 1,
                                                      .iconId = result.buffIconId});
        }
        _log("[OnKill] " + name + " buff applied: " + result.buffName.value_or("unknown"));
    }
    // The kill-stack count shown on the unit.
    if (result.killStackCardId && result.killStackCurrent > 0 && unitOverlayController) {
        unitOverlayController->updateKillStackOverlay(*killer, {.itemId = *result.killStackCardId,
                                                                .stacks = result.killStackCurrent,
                                                                .maxStacks = result.killStackMax,
                                                                .sourcePosition = victim->position});
    }
    // Moving onto the victim's cell: the whole footprint must fit there, so the cell index stays whole.
    if (result.moveToTargetTile && !result.returnToHand) {
        const Position target = victim->position;
        const PushPlacementPredicate fits = pushPlacementPredicate(gameState, *killer);
        // The cell may be taken again, for example by a token the victim raised just before, and
        // then the killer stays where it is.
        if (!gameState.unitsByCell.contains(target) && fits(target)) {
            const Position from = killer->position;
            if (gameState.relocateUnit(killer, target)) {
                _log("[OnKill] " + name + " trampled into " + target.toString() + " from " + from.toString());
            }
        }
    }
    // Back to the hand.
    if (result.returnToHand && owner != nullptr) {
        if (vfxController) {
            vfxController->play("buff_light", killer->position);
        }
        if (gameState.returnUnitToHand(killer)) {
            _log("[OnKill] " + killer->card->name + " returned to hand");
        }
    }
    // The effects' lines.
    for (const auto& line : result.messages) {
        _message(line);
    }
}

// Carries out what the dead unit's effects ask for, in a fixed order: messages, damage to enemies,
// damage to the killer, cards, gold, and last the return to the hand. An empty result means the
// unit is destroyed and raises no tokens.
CombatExecutor::SettledDeath CombatExecutor::_processOnDeathEffects(const UnitPtr& dead, const UnitPtr& killer) {
    const OnDeathResult result = onDeathSystem.processOnDeathEffects(*dead, DeathContext::combat(*killer));
    if (!result.hasEffects()) {
        return {};
    }
    // The effects' lines.
    for (const auto& line : result.messages) {
        _message(line);
    }
    const std::string& name = dead->card->name;
    // Damage to the dead unit's enemies, shown on the immune ones too; the fallen leave the board.
    const auto strike = [this, &dead](const std::vector<UnitOnBoardPtr>& targets, int64_t amount) {
        for (const auto& target : targets) {
            if (target == dead) {
                continue;
            }
            target->takeRawDamage(amount);
            if (hitsplatController) {
                hitsplatController->showRawDamage(amount, target->position, target->instanceId);
            }
            if (target->currentHp < 1) {
                gameState.removeUnit(target);
            }
        }
    };
    // Damage to every enemy.
    if (result.damageAllEnemies > 0 && dead->owner) {
        const Player other = dead->owner == Player::player1 ? Player::player2 : Player::player1;
        std::vector<UnitOnBoardPtr> targets;
        for (const auto& unit : gameState.getPlayerUnits(other)) {
            if (unit->category != UnitCategory::building) {
                targets.push_back(unit);
            }
        }
        strike(targets, result.damageAllEnemies);
    }
    // Damage to every visible enemy.
    if (result.damageVisibleEnemies > 0 && dead->owner) {
        std::vector<UnitOnBoardPtr> targets;
        for (const auto& unit : gameState.getVisibleEnemyUnits(*dead->owner)) {
            if (unit->category != UnitCategory::building && unit->isNonStructure()) {
                targets.push_back(unit);
            }
        }
        strike(targets, result.damageVisibleEnemies);
        _log("[OnDeath] " + name + " dealt " + numText(result.damageVisibleEnemies) + " damage to " +
             numText(static_cast<int64_t>(targets.size())) + " visible non-structure enemies");
    }
    // The blast around the fallen unit, to the enemies within its radius.
    if (result.explodeDamage > 0 && dead->owner) {
        std::vector<UnitOnBoardPtr> targets;
        for (const auto& unit :
             gameState.getPlayerUnits(dead->owner == Player::player1 ? Player::player2 : Player::player1)) {
            // The larger of the row and column distances, so a diagonal step counts as one. From
            // row 4, column 4 to row 6, column 5 it is max(2, 1) = 2: hit with radius 2, spared
            // with radius 1.
            const int64_t distance = std::max(std::abs(unit->position.row - dead->position.row),
                                              std::abs(unit->position.col - dead->position.col));
            if (unit->category != UnitCategory::building && distance <= result.explodeRadius) {
                targets.push_back(unit);
            }
        }
        strike(targets, result.explodeDamage);
    }
    // Damage back to the killer.
    if (result.damageToKiller > 0 && killer->currentHp > 0) {
        killer->takeRawDamage(result.damageToKiller);
        if (hitsplatController) {
            hitsplatController->showRawDamage(result.damageToKiller, killer->position, killer->instanceId);
        }
        if (killer->currentHp < 1) {
            gameState.removeUnit(killer);
        }
    }
    PlayerState* deadOwner = gameState.playerStateOrNull(dead->owner);
    // Cards drawn by the dead unit's side.
    if (result.cardsToDraw > 0 && deadOwner != nullptr) {
        for (int64_t i = 0; i < result.cardsToDraw; ++i) {
            deadOwner->drawCard();
        }
    }
    // Gold passed from the dead unit's side to the killer's.
    if (result.goldTransferPercent > 0 && dead->owner && killer->owner && dead->owner != killer->owner) {
        PlayerState* killerOwner = gameState.playerStateOrNull(killer->owner);
        if (deadOwner != nullptr && killerOwner != nullptr) {
            // Multiplied before dividing, and the rest is dropped: 50 percent of 75 gold is 3750 /
            // 100 = 37. A share below one coin, such as 25 percent of 3, comes to 0 and nothing is
            // moved or announced.
            const int64_t moved = result.goldTransferPercent * deadOwner->gold / 100;
            if (moved > 0) {
                deadOwner->spendGold(moved);
                killerOwner->addGold(moved);
                const std::string text =
                    killerOwner->name + " gained " + numText(moved) + " Gold from " + name + "'s hoard";
                _message(text);
                if (gameState.structuredLog) {
                    gameState.structuredLog->log(ActionCategory::death, text,
                                                 GameActionOptions().withIsPlayer1(killer->owner == Player::player1));
                }
                PlayerPortraitVfxController::instance().pulseGoldSpent(*dead->owner, moved);
                // The loser's portrait pulses whoever is watching; only the gain is held back from
                // the other side.
                if (_goldGainVisibleToViewer(killer->owner)) {
                    if (hitsplatController) {
                        hitsplatController->showGoldGain(moved, killer->position, killer->instanceId);
                    }
                    PlayerPortraitVfxController::instance().pulse(*killer->owner, QColor::fromRgba(kDeathGoldColour),
                                                                  "+" + numText(moved) + " Gold");
                }
                _log("[OnDeath] " + name + " hoard transferred: " + numText(moved) + " Gold from " + deadOwner->name +
                     " to " + killerOwner->name);
            }
        }
    }
    // Back to the hand: its card goes to the hand and never also onto the discard pile.
    if (result.returnToHand && deadOwner != nullptr) {
        if (vfxController) {
            vfxController->play("buff_light", dead->position);
        }
        // Only a return that succeeded counts as one, and it drops the tokens, as the unit was not
        // destroyed. If it is refused, the death goes on as usual and the tokens are handed to the
        // caller.
        if (gameState.returnUnitToHand(dead)) {
            _log("[OnDeath] " + dead->card->name + " returned to hand instead of being destroyed");
            return {true, {}};
        }
    }
    // The card was not returned: its tokens rise once it has left the board.
    return {false, result.tokensToSummon};
}

} // namespace zd
