/*
 * Moves items from the hand into a unit's slots, activates them, takes them off, and disposes of
 * them when their bearer dies. The player-facing operations test their conditions first and return
 * a refusal text; only then do they pay, move the card and run the card's effects whose trigger
 * fits the moment. Effects are told apart by their text names, and a name with no branch here
 * leaves just a log line. Hit points are written directly on the units, while removals, piles and
 * messages go through the shared match state.
 */
#include "game/engine/item_system_executor.h"

#include "game/engine/legal_targets.h"

#include "game/core/systems/effect_values.h"
#include "game/core/systems/flow_payment.h"
#include "game/engine/item_activation_phase.h"
#include "game/engine/match_context.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "models/key_words.h"
#include "vfx/unit_overlay_controller.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zd {

namespace {

std::string numberText(int64_t value) { return std::to_string(value); }

// The effect's value when it is a whole number (its integer form first), else 0.
int64_t wholeValueOr0(const CardEffect& effect) {
    if (effect.int_value) {
        return *effect.int_value;
    }
    if (effect.value) {
        return wholeInt(*effect.value).value_or(0);
    }
    return 0;
}

// The effect's value when it is a map, else nullptr.
const Json* valueMapOf(const CardEffect& effect) {
    // The pointer leads into the effect itself, so it may be used only while that effect lives.
    if (effect.value && effect.value->is_object()) {
        return &*effect.value;
    }
    return nullptr;
}

std::string textEntry(const Json& map, std::string_view key, const std::string& fallback) {
    return optionalString(map, key).value_or(fallback);
}

// The map under the first key present, else nullptr.
const Json* firstEntry(const Json& map, std::string_view key, std::string_view fallbackKey) {
    // The second key is looked up only when the first gives nothing, which lets a card spell the
    // same map in either of two ways.
    const Json* entry = entryOf(map, key);
    return entry ? entry : entryOf(map, fallbackKey);
}

// Reads through the card pointer without a test, so the unit must have a card.
std::string unitName(const UnitOnBoard& unit) { return unit.card->name; }

// player2 is the enemy of player1; player1 of every other side.
Player enemyOf(const std::optional<Player>& owner) {
    // An empty owner compares unequal to player1, so an ownerless unit has player1 as its enemy.
    return owner == Player::player1 ? Player::player2 : Player::player1;
}

} // namespace

bool isItemActivationInBattleOnly(const CardModel& card) {
    for (const auto& effect : card.effects) {
        // The condition is a free-form JSON value, and reading a non-string as a string would
        // throw, hence the type test before the comparison. A condition given as a map does not
        // count.
        if (effect.trigger == "on_item_activate" && effect.condition && effect.condition->is_string() &&
            effect.condition->get<std::string>() == "battle_phase_only") {
            // One such effect is enough to bind the whole item to the battle phase, whatever its
            // other effects say.
            return true;
        }
    }
    return false;
}

void applyItemEquipBuffEffect(const CardEffect& effect, const CardModelPtr& itemCard, int64_t turnNumber,
                              UnitOnBoard& unit, const std::function<void(const std::string&)>& onLog,
                              VfxController* vfxController) {
    // Both guards are needed: the map holds the buff's description, and the card's id and name are
    // read below to mark its source.
    const Json* map = valueMapOf(effect);
    if (!map || !itemCard) {
        return;
    }
    const std::string name = textEntry(*map, "name", "Buff");
    // Two fallbacks work in turn: a missing entry becomes "physical", and a text that names no
    // known category becomes physical as well. The duration mode below is read the same way and
    // ends as permanent.
    const BuffDebuffCategory category =
        buffCategoryFromName(textEntry(*map, "category", "physical")).value_or(BuffDebuffCategory::physical);
    const DurationMode mode =
        durationModeFromName(textEntry(*map, "duration_mode", "permanent")).value_or(DurationMode::permanent);
    const std::optional<std::string> applyVfx = optionalString(*map, "vfx_apply");

    BuffDebuffInstance buff(generateBuffDebuffId(), BuffDebuffType::buff, category, name, mode, turnNumber, turnNumber);
    // This id ties the buff to its item. Unequipping looks for it to find the buffs to erase, so a
    // buff without it would outlast the item that gave it.
    buff.sourceCardId = itemCard->id;
    buff.sourceName = itemCard->name;
    buff.iconId = optionalString(*map, "icon_id");
    buff.stacks = 1;
    buff.canBeDispelled = true;
    buff.visibleToEnemy = true;
    buff.applyVfxId = applyVfx;
    buff.statModifiers = numericEntries(entryOf(*map, "stats"));
    // Either spelling of the key is accepted; when both are present, the one with the underscore
    // wins.
    buff.manifestAtkModifiers = numericEntries(firstEntry(*map, "manifest_atk", "manifestAtk"));
    buff.manifestDefModifiers = numericEntries(firstEntry(*map, "manifest_def", "manifestDef"));
    // The buff is moved away here, so the log line and the visual below use the local name and
    // applyVfx instead of its fields.
    unit.addBuff(std::move(buff));

    if (onLog) {
        onLog("[ItemEffect] applied buff \"" + name + "\" to " + unitName(unit) + " (source: " + itemCard->id + ")");
    }
    if (applyVfx && vfxController) {
        vfxController->play(*applyVfx, unit.position);
    }
}

// The controller pointers are copied once, so a controller set on the context after construction
// is not seen here. Each of them may be null: every use tests it first, and the rules then run
// without visuals.
ItemSystemExecutor::ItemSystemExecutor(MatchContext& context)
    : m_context(context), m_state(context.gameState), m_hitsplats(context.hitsplatController),
      m_vfx(context.vfxController), m_overlays(context.unitOverlayController) {}

// The tests run from the cheapest facts to the payment and the slot, and nothing is changed until
// all have passed. Only then is Flow spent and the card taken out of the hand. The equipping
// itself can still fail, in which case Flow and card are given back.
std::optional<std::string> ItemSystemExecutor::equipItemToUnit(const CardModelPtr& card, const UnitPtr& unit) {
    if (!card || !card->isItem()) {
        return "Card is not an item";
    }
    // The owner is optional, and an empty one differs from the current player, so ownerless units
    // are refused too.
    if (!unit || unit->owner != m_state.currentPlayer) {
        return "Can only equip items to your own units";
    }
    if (m_state.phase != GamePhase::mainPhase) {
        return "Can only equip items during Main Phase";
    }
    PlayerState& player = m_state.getCurrentPlayerState();
    // The search compares pointers, so the caller must pass the very card object held in the hand,
    // not an equal copy.
    const auto inHand = std::find(player.hand.begin(), player.hand.end(), card);
    if (inHand == player.hand.end()) {
        return "Item not in hand";
    }
    if (!unit->canEquipItem(*card)) {
        return "Unit cannot equip this item";
    }
    // An item without a configuration adds no equip cost; the card's own cost is still part of the
    // quote.
    const int64_t equipCost = card->item_config ? card->item_config->equip_cost : 0;
    const FlowPayment payment =
        FlowPayment::quote(m_state, *card, m_state.currentPlayer, CardCost::effective, equipCost);
    // The quote is tested against the player before anything is taken, so this refusal needs no
    // undoing.
    if (auto shortfall = payment.shortfall(player)) {
        return shortfall;
    }
    // Being allowed to carry the item and having room for it are separate questions; -1 is the
    // answer for no room.
    const int64_t slot = unit->findSlotForItem(*card);
    if (slot == -1) {
        return "No available slot for this item";
    }

    const int64_t flowBefore = player.currentFlow;
    // The place in the hand is kept as a number, such as 2 for the third card, and turned back
    // into an iterator only after paying, because the payment is given the whole player.
    const std::size_t handIndex = static_cast<std::size_t>(inHand - player.hand.begin());
    payment.pay(player);
    player.hand.erase(player.hand.begin() + static_cast<std::ptrdiff_t>(handIndex));
    if (!unit->equipItem(card, slot, m_state.isSunPhase())) {
        // Exactly what was taken comes back: the spend may also have cut Flow above the cap.
        player.currentFlow = flowBefore;
        player.hand.push_back(card);
        return "Failed to equip item";
    }
    _playAtUnit(card->equipVfxId().value_or("equipment_equip"), *unit);
    m_state.messages.push_back(player.name + " equipped " + card->name + " to " + unitName(*unit));
    // Runs last, with the item already in its slot, so a heal on equipping is limited by the
    // maximum the unit has while wearing it.
    executeItemEquipEffects(card, unit);
    return std::nullopt;
}

// Reads all it needs from the slot, runs the effects that end with the item, empties the slot, and
// then puts the card in the pile chosen beforehand.
std::optional<std::string> ItemSystemExecutor::unequipItemFromUnit(const UnitPtr& unit, int64_t slot) {
    if (!unit || unit->owner != m_state.currentPlayer) {
        return "Can only unequip from your own units";
    }
    if (m_state.phase != GamePhase::mainPhase) {
        return "Can only unequip items during Main Phase";
    }
    const EquippedItem* item = unit->getEquippedItem(slot);
    if (!item) {
        return "No item in that slot";
    }
    // The item pointer leads into the unit's slot, which is emptied further down. Card, kill
    // stacks and destination are therefore copied out first and the pointer is not used
    // afterwards.
    const CardModelPtr card = item->card;
    const int64_t killStacks = item->killStacks;
    const ItemDestination destination = item->getDestinationOnUnequip();

    _executeItemUnequipEffects(card, *unit);
    // Only an item that has gathered kill stacks has its overlay taken down.
    if (killStacks > 0 && m_overlays) {
        m_overlays->removeKillStackOverlay(unit->instanceId, card->id);
    }
    unit->unequipItem(slot, m_state.isSunPhase());
    PlayerState& player = m_state.getCurrentPlayerState();
    if (destination == ItemDestination::hand) {
        player.hand.push_back(card);
        m_state.messages.push_back(card->name + " (possessed) returned to hand");
    } else {
        player.discardPile.push_back(card);
        m_state.messages.push_back(card->name + " sent to scrap");
    }
    _playAtUnit(card->unequipVfxId().value_or("equipment_equip"), *unit);
    return std::nullopt;
}

// Checks ownership, slot, phase, readiness and Flow in that order, then pays, counts the use, runs
// the effects and finally discards the item if that was its last use.
std::optional<std::string> ItemSystemExecutor::useItemAbility(const UnitPtr& unit, int64_t slot) {
    if (!unit || unit->owner != m_state.currentPlayer) {
        return "Can only use items on your own units";
    }
    EquippedItem* item = unit->getEquippedItem(slot);
    if (!item) {
        return "No item in that slot";
    }
    const CardModelPtr card = item->card;
    // The card decides the phase: a battle-only item is refused in the main phase, and any other
    // item is refused in the battle phase.
    if (isItemActivationInBattleOnly(*card)) {
        if (m_state.phase != GamePhase::battlePhase) {
            return "Can only use " + card->name + " during Battle Phase";
        }
    } else if (m_state.phase != GamePhase::mainPhase) {
        return "Can only use items during Main Phase";
    }
    // canActivate answers only yes or no, so the tests inside work out the reason to show.
    // Cooldown comes first: an item that is both cooling down and out of uses reports the
    // cooldown.
    if (!item->canActivate()) {
        if (item->currentCooldown > 0) {
            return "Item is on cooldown (" + countOf(item->currentCooldown, "turn", "turns") + " remaining)";
        }
        if (item->remainingUses == 0) {
            return "Item has no uses remaining";
        }
        return "Item has no activated ability";
    }
    // Both the configuration and its activation cost may be missing, and either gap means the
    // ability is free.
    const int64_t activateCost =
        card->item_config && card->item_config->activate_cost ? *card->item_config->activate_cost : 0;
    PlayerState& player = m_state.getCurrentPlayerState();
    if (player.currentFlow < activateCost) {
        return "Not enough Flow (need " + numberText(activateCost) + ", have " + numberText(player.currentFlow) + ")";
    }

    player.spendFlow(activateCost);
    // The use is counted before the effects run, but its result is only acted on at the end, so
    // the item is still in its slot while its effects work on the unit.
    const bool usedUp = item->use();
    _executeItemActivateEffects(card, *unit);
    // Only an activation in battle taps the unit; in the main phase its tapped state stays as it
    // was.
    if (m_state.phase == GamePhase::battlePhase) {
        unit->isTapped = true;
    }
    m_state.messages.push_back(player.name + " activated " + card->name);
    if (usedUp) {
        unit->unequipItem(slot, m_state.isSunPhase());
        player.discardPile.push_back(card);
        m_state.messages.push_back(card->name + " was consumed");
    }
    return std::nullopt;
}

std::vector<ItemSystemExecutor::UnitPtr> ItemSystemExecutor::getValidEquipTargets(const CardModelPtr& card) const {
    if (!card || !card->isItem()) {
        return {};
    }
    // Uses the same list that LegalTargets::check tests an item's target against, so the offered
    // units and the accepted ones agree.
    return LegalTargets(m_state, m_state.currentPlayer).itemBearers(*card);
}

// Must be called while the unit still has its position and slots: the spirit effects measure
// adjacency from the position, and the items are read from the slots.
void ItemSystemExecutor::handleEquippedItemsOnDeath(const UnitPtr& unit) {
    if (!unit) {
        return;
    }
    // May be null for a unit without an owner. Its items still run their effects and are reported
    // lost, but go to no discard pile.
    PlayerState* owner = m_state.getOwnerState(unit->owner);
    m_context.hooks.clearBuffDebuffOverlays(*unit);
    if (m_overlays) {
        m_overlays->removeAllForUnit(unit->instanceId);
    }
    // The slots are read from a copy: the spirit-release effects may change the board.
    std::vector<std::pair<CardModelPtr, bool>> items;
    for (const EquippedItem* item : unit->getAllEquippedItems()) {
        items.emplace_back(item->card, item->card->item_config && item->card->item_config->possessed);
    }
    for (const auto& [card, possessed] : items) {
        _executeItemDestroyedEffects(card);
        // Only possessed items release a spirit; the others go straight to the discard pile.
        if (possessed) {
            _executeItemSpiritReleasedEffects(card, *unit);
        }
        if (owner) {
            owner->discardPile.push_back(card);
        }
        m_state.messages.push_back(card->name + " was lost!");
    }
    // The slots are emptied after the loop, so the spirit effects still see the unit with its
    // items on.
    unit->equippedItems.clear();
}

void ItemSystemExecutor::executeItemEquipEffects(const CardModelPtr& card, const UnitPtr& unit) {
    if (!card || !unit) {
        return;
    }
    for (const auto& effect : card->effects) {
        if (effect.trigger != "on_equip") {
            continue;
        }
        _log("[ItemEffect] on_equip: " + effect.effect + " on " + unitName(*unit));
        if (effect.effect == "heal_equipped_unit") {
            _healEquippedUnit(effect, *unit);
        } else if (effect.effect == "apply_buff") {
            // The buff function stands outside this class and knows no context, so it is handed
            // the logger as a callback.
            const auto log = [this](const std::string& line) { _log(line); };
            applyItemEquipBuffEffect(effect, card, m_state.turnNumber, *unit, log, m_vfx);
        }
        // "grant_ability" and "grant_stats_and_ability" live in the unit's item layer.
    }
}

void ItemSystemExecutor::_executeItemUnequipEffects(const CardModelPtr& card, UnitOnBoard& unit) {
    // Finds the buffs by the source id written when they were applied, so buffs from other cards
    // stay.
    const std::size_t removed =
        unit.buffs.eraseIf([&](const BuffDebuffInstance& buff) { return buff.sourceCardId == card->id; });
    if (removed > 0) {
        // The erasing works on the list itself, so the unit's totals are recomputed afterwards;
        // with nothing removed they are still right.
        unit.recalculateBuffDebuffBonuses();
        _log("[ItemEffect] removed " + numberText(static_cast<int64_t>(removed)) + " buff(s) from " + unitName(unit) +
             " sourced by " + card->id);
    }
    for (const auto& effect : card->effects) {
        if (effect.trigger == "on_unequip") {
            _log("[ItemEffect] on_unequip: " + effect.effect + " on " + unitName(unit));
        }
    }
}

void ItemSystemExecutor::_executeItemActivateEffects(const CardModelPtr& card, UnitOnBoard& unit) {
    for (const auto& effect : card->effects) {
        if (effect.trigger != "on_item_activate") {
            continue;
        }
        _log("[ItemEffect] on_item_activate: " + effect.effect + " on " + unitName(unit));
        if (effect.effect == "heal_equipped_unit") {
            _healEquippedUnit(effect, unit);
            // The visual belongs to activation alone; the same heal on equipping plays none.
            _playAtUnit("heal_burst", unit);
        }
    }
}

void ItemSystemExecutor::_executeItemDestroyedEffects(const CardModelPtr& card) {
    for (const auto& effect : card->effects) {
        if (effect.trigger == "on_item_destroyed") {
            _log("[ItemEffect] on_item_destroyed: " + effect.effect);
        }
    }
}

void ItemSystemExecutor::_executeItemSpiritReleasedEffects(const CardModelPtr& card, const UnitOnBoard& unit) {
    for (const auto& effect : card->effects) {
        if (effect.trigger != "on_spirit_released") {
            continue;
        }
        _log("[ItemEffect] on_spirit_released: " + effect.effect);
        if (effect.effect == "deal_damage_to_enemies_nearby") {
            _executeDealDamageNearby(effect, unit);
        } else if (effect.effect == "spirit_light_burst") {
            _executeSpiritLightBurst(effect, unit);
        }
    }
    // Asked once per released item, after all its effects, since their damage may have taken units
    // off the board.
    m_context.hooks.checkGameOver();
}

void ItemSystemExecutor::_executeDealDamageNearby(const CardEffect& effect, const UnitOnBoard& unit) {
    // A missing or fractional value gives 0 damage.
    const int64_t damage = wholeValueOr0(effect);
    for (const auto& target : m_state.getPlayerUnits(enemyOf(unit.owner))) {
        // Only units next to the dying one are hit, and it never hits itself.
        if (target.get() == &unit || !target->position.isAdjacentTo(unit.position)) {
            continue;
        }
        _damageAndMaybeRemove(target, damage,
                              "  → Spirit dealt " + numberText(damage) + " damage to " + unitName(*target));
    }
    _playAtUnit("explosion_shadow", unit);
}

// Hits adjacent enemies and heals the other adjacent units with one burst. Both amounts grow by
// the same stat of the dying unit: with base damage 5, base healing 3 and an effectiveness of 2,
// enemies take 7 and allies regain 5.
void ItemSystemExecutor::_executeSpiritLightBurst(const CardEffect& effect, const UnitOnBoard& unit) {
    int64_t baseDamage = 3;
    int64_t baseHealing = 3;
    std::string damageType = "shock";
    std::string scalingType = "shock";
    if (const Json* map = valueMapOf(effect)) {
        baseDamage = optionalInt(*map, "base_damage").value_or(3);
        baseHealing = optionalInt(*map, "base_healing").value_or(3);
        damageType = textEntry(*map, "damage_type", "shock");
        scalingType = textEntry(*map, "scaling_stat", "shockEff");
        // Cards name the stat with an "Eff" ending, while the lookup takes the bare type, so
        // "shockEff" becomes "shock". A name without the ending is used as it is.
        if (scalingType.size() >= 3 && scalingType.ends_with("Eff")) {
            scalingType.resize(scalingType.size() - 3);
        }
    }
    const int64_t scaling = unit.getEffectiveEffectiveness(scalingType);
    const int64_t damage = baseDamage + scaling;
    const int64_t healing = baseHealing + scaling;
    const Player enemy = enemyOf(unit.owner);

    // The units are gathered before any is touched, because damage can remove units from the sides
    // being walked.
    std::vector<UnitPtr> affected;
    for (Player side : {Player::player1, Player::player2}) {
        for (const auto& other : m_state.getPlayerUnits(side)) {
            if (other.get() != &unit && other->position.isAdjacentTo(unit.position)) {
                affected.push_back(other);
            }
        }
    }
    int64_t hit = 0;
    int64_t healed = 0;
    for (const auto& target : affected) {
        // Whoever is not on the enemy side is healed.
        if (target->owner == enemy) {
            _damageAndMaybeRemove(target, damage,
                                  "  → Light burst dealt " + numberText(damage) + " " + damageType + " damage to " +
                                      unitName(*target));
            ++hit;
            continue;
        }
        const int64_t before = target->currentHp;
        // The outer max keeps the upper bound from falling below 0, since std::clamp needs its
        // bounds in order. A unit at 8 of 10 healed by 5 ends at 10, and the gain shown is 2.
        target->currentHp = std::clamp<int64_t>(before + healing, 0, std::max<int64_t>(target->maxHp(), 0));
        const int64_t gain = target->currentHp - before;
        // A unit already at full health gets no number, no message and no place in the count.
        if (gain > 0) {
            if (m_hitsplats) {
                m_hitsplats->showHealing(gain, target->position, target->instanceId);
            }
            m_state.messages.push_back("  → Light burst healed " + unitName(*target) + " for " + numberText(gain) +
                                       " HP");
            ++healed;
        }
    }
    _playAtUnit("lightning_burst", unit);
    _log("[SpiritLightBurst] " + numberText(damage) + " damage to " + numberText(hit) + " enemies, healed " +
         numberText(healed) + " allies for " + numberText(healing));
}

void ItemSystemExecutor::_healEquippedUnit(const CardEffect& effect, UnitOnBoard& unit) {
    const int64_t amount = wholeValueOr0(effect);
    // The result stays between 0 and the maximum: at 7 of 10, a heal of 5 stops at 10.
    unit.currentHp = std::clamp<int64_t>(unit.currentHp + amount, 0, std::max<int64_t>(unit.maxHp(), 0));
    if (amount > 0 && m_hitsplats) {
        m_hitsplats->showHealing(amount, unit.position, unit.instanceId);
    }
    m_state.messages.push_back("  → " + unitName(unit) + " healed for " + numberText(amount) + " HP");
}

bool ItemSystemExecutor::_damageAndMaybeRemove(const UnitPtr& target, int64_t damage, const std::string& line) {
    if (!target->hasAnyAbility("damage_immune")) {
        // Stops at 0, so 6 damage to a unit with 4 hp leaves 0, and the test below then removes
        // it.
        target->currentHp = std::max<int64_t>(target->currentHp - damage, 0);
    }
    if (m_hitsplats) {
        m_hitsplats->showRawDamage(damage, target->position, target->instanceId);
    }
    m_state.messages.push_back(line);
    if (target->currentHp < 1) {
        m_state.removeUnit(target);
        // The name is read after the removal, which works because the caller's shared pointer
        // still holds the unit.
        m_state.messages.push_back("  → " + unitName(*target) + " was destroyed!");
        return true;
    }
    return false;
}

void ItemSystemExecutor::_playAtUnit(const std::string& effectId, const UnitOnBoard& unit) const {
    if (m_vfx) {
        m_vfx->play(effectId, unit.position);
    }
}

void ItemSystemExecutor::_log(const std::string& line) const { m_context.hooks.log(line); }

} // namespace zd
