/*
 * Decides whether a battle event fires a trigger by running the trigger's filters one after
 * another; the event must pass all of them. A filter the trigger leaves unset is skipped, so a
 * trigger that sets only its type accepts any event of that type. The helpers cover the filters
 * that need more than an equality test: side wildcards, numeric limits and the killer's id held in
 * the event's JSON data. Nothing is kept between calls, so the answer depends on the two arguments
 * alone.
 */
#include "game/story/trigger_matcher.h"

#include "game/story/story_game_event.h"
#include "game/story/story_trigger.h"

#include <nlohmann/json.hpp>

namespace zd {

namespace {

// A side-relative unit id ("enemy_any", "ally_any"): every "_any" goes, and what remains names
// the side that must not be the event's. Any other remainder ("boss") takes every unit.
bool matchesSideWildcard(std::string unitId, std::optional<Player> eventPlayer) {
    const std::string wildcard = "_any";
    for (std::size_t at = unitId.find(wildcard); at != std::string::npos; at = unitId.find(wildcard, at)) {
        unitId.erase(at, wildcard.size());
    }
    if (unitId == "enemy") {
        // An event without a player passes as well, because an empty optional differs from
        // player1; the "ally" test behaves the same way against player2.
        return eventPlayer != Player::player1;
    }
    if (unitId == "ally") {
        return eventPlayer != Player::player2;
    }
    return true;
}

bool passesThreshold(const StoryTrigger& trigger, int64_t value) {
    // The trigger must have a threshold here; matches tests that before calling.
    const int64_t threshold = *trigger.threshold;
    switch (trigger.type) {
    case TriggerType::unitHpBelow:
    case TriggerType::playerFlowBelow:
    case TriggerType::championHpBelow:
        // Strictly below: with a threshold of 10, a value of 9 passes and 10 does not.
        return value < threshold;
    case TriggerType::unitCount: {
        // Without a comparison the count is an upper limit: threshold 2 accepts 0, 1 and 2. A
        // comparison text other than the three below filters nothing.
        const std::string comparison = trigger.comparison.value_or("lte");
        if (comparison == "lte") {
            return value <= threshold;
        }
        if (comparison == "gte") {
            return value >= threshold;
        }
        if (comparison == "eq") {
            return value == threshold;
        }
        return true;
    }
    default:
        return true;
    }
}

std::optional<std::string> killerOf(const StoryGameEvent& event) {
    if (!event.data || !event.data->is_object()) {
        return std::nullopt;
    }
    const auto it = event.data->find("killerUnitId");
    if (it == event.data->end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

} // namespace

bool TriggerMatcher::matchesPlayer(std::string_view player, std::optional<Player> eventPlayer) {
    if (player == "any") {
        return true;
    }
    if (!eventPlayer) {
        return false;
    }
    if (player == "player") {
        return *eventPlayer == Player::player1;
    }
    if (player == "opponent") {
        return *eventPlayer == Player::player2;
    }
    return false;
}

bool TriggerMatcher::matches(const StoryTrigger& trigger, const StoryGameEvent& event) {
    if (trigger.type != event.type) {
        return false;
    }
    if (trigger.turn && event.turn != trigger.turn) {
        return false;
    }
    if (trigger.player && !matchesPlayer(*trigger.player, event.player)) {
        return false;
    }
    if (trigger.phase && (!event.phase || zd::toString(*event.phase) != *trigger.phase)) {
        return false;
    }
    if (trigger.unitId && *trigger.unitId != "any") {
        const std::string& unitId = *trigger.unitId;
        const bool sideWildcard = unitId.size() >= 4 && unitId.compare(unitId.size() - 4, 4, "_any") == 0;
        if (sideWildcard ? !matchesSideWildcard(unitId, event.player) : event.unitId != unitId) {
            return false;
        }
    }
    if (trigger.cardId && event.cardId != trigger.cardId) {
        return false;
    }
    // An event that carries no value is not held to the threshold and goes on to the next test.
    if (trigger.threshold && event.value && !passesThreshold(trigger, *event.value)) {
        return false;
    }
    // Here an event without a value fails, since an empty optional never equals a set one.
    if (trigger.cycle && trigger.type == TriggerType::cycleStart && event.value != trigger.cycle) {
        return false;
    }
    // An event whose data names no killer as text fails a specific killer id, while "any" skips
    // the lookup altogether.
    if (trigger.killerUnitId && trigger.type == TriggerType::unitKill && *trigger.killerUnitId != "any" &&
        killerOf(event) != trigger.killerUnitId) {
        return false;
    }
    // For an equip event the item's id is read from the event's cardId, the same field the card
    // filter uses.
    if (trigger.itemId && trigger.type == TriggerType::itemEquipped && event.cardId != trigger.itemId) {
        return false;
    }
    return true;
}

} // namespace zd
