/*
 * Builds story events through static factories. Each one starts from an empty event, sets its type
 * and fills just the fields that kind uses, leaving the rest absent. The three factories about a
 * unit's death go through killEvent, which gives their data one layout and lets them choose whose
 * side the event concerns. Inside data a side is stored as text, while the player field keeps the
 * enum.
 */
#include "game/story/story_game_event.h"

#include <nlohmann/json.hpp>

namespace zd {

namespace {

// A missing side becomes an explicit JSON null, so its key is still written and the shape of data
// doesn't depend on whether there was a killer.
Json sideOrNull(std::optional<Player> player) {
    return player ? Json(std::string(zd::toString(*player))) : Json(nullptr);
}

Json textOrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

std::string printed(const std::optional<std::string>& text) { return text.value_or("null"); }

// A unit's death seen from one side: the event concerns `player`, names the dead unit, and its data
// holds the killer's card and the other side's owner under `otherSideKey`.
StoryGameEvent killEvent(TriggerType type, std::optional<Player> player, const std::string& deadCardId,
                         const std::optional<std::string>& killerCardId, const char* otherSideKey,
                         std::optional<Player> otherSide) {
    StoryGameEvent event;
    event.type = type;
    event.player = player;
    event.unitId = deadCardId;
    // Each entry is a pair that starts with a string, which is why the JSON library reads the
    // braces as an object and not as a list of lists.
    event.data = Json{{"killerUnitId", textOrNull(killerCardId)}, {otherSideKey, sideOrNull(otherSide)}};
    return event;
}

} // namespace

StoryGameEvent StoryGameEvent::turnStart(Player player, int64_t turn) {
    StoryGameEvent event;
    event.type = TriggerType::turnStart;
    event.player = player;
    event.turn = turn;
    return event;
}

StoryGameEvent StoryGameEvent::phaseChange(GamePhase phase, Player player) {
    StoryGameEvent event;
    event.type = TriggerType::phaseChange;
    event.phase = phase;
    event.player = player;
    return event;
}

StoryGameEvent StoryGameEvent::zerithPhaseStart(bool isSun) {
    StoryGameEvent event;
    event.type = isSun ? TriggerType::sunPhaseStart : TriggerType::moonPhaseStart;
    return event;
}

StoryGameEvent StoryGameEvent::unitSummoned(const std::string& cardId, Player player, const std::string& unitId) {
    StoryGameEvent event;
    event.type = TriggerType::unitSummoned;
    event.cardId = cardId;
    event.player = player;
    event.unitId = unitId;
    return event;
}

StoryGameEvent StoryGameEvent::spellCast(const std::string& cardId, Player player) {
    StoryGameEvent event;
    event.type = TriggerType::spellCast;
    event.cardId = cardId;
    event.player = player;
    // This factory takes no target, so the key is null on every cast.
    event.data = Json{{"targetUnitId", nullptr}};
    return event;
}

// Nothing is compared here; the caller decides when the threshold is crossed. A flow of 2 against
// a threshold of 5 gives value 2 and data {"threshold": 5}.
StoryGameEvent StoryGameEvent::playerFlowBelow(Player player, int64_t flow, int64_t threshold) {
    StoryGameEvent event;
    event.type = TriggerType::playerFlowBelow;
    event.player = player;
    event.value = flow;
    event.data = Json{{"threshold", threshold}};
    return event;
}

StoryGameEvent StoryGameEvent::attackDeclared(Player attackerOwner, const std::string& attackerCardId,
                                              Player defenderOwner, const std::string& defenderCardId) {
    StoryGameEvent event;
    event.type = TriggerType::attackDeclared;
    event.player = attackerOwner;
    event.unitId = attackerCardId;
    // unitId already holds the attacker, so the target's card and side go into data.
    event.data = Json{{"targetUnitId", defenderCardId}, {"targetOwner", sideOrNull(defenderOwner)}};
    return event;
}

StoryGameEvent StoryGameEvent::unitDeath(std::optional<Player> killerOwner,
                                         const std::optional<std::string>& killerCardId, Player deadOwner,
                                         const std::string& deadCardId) {
    return killEvent(TriggerType::unitDeath, deadOwner, deadCardId, killerCardId, "killerOwner", killerOwner);
}

// Swaps the sides of unitDeath: player is the killer's owner, and the dead unit's owner goes under
// victimOwner. unitId is still the dead unit's card, not the killer's. Without a killer's owner,
// player stays absent.
StoryGameEvent StoryGameEvent::unitKill(std::optional<Player> killerOwner,
                                        const std::optional<std::string>& killerCardId, Player deadOwner,
                                        const std::string& deadCardId) {
    return killEvent(TriggerType::unitKill, killerOwner, deadCardId, killerCardId, "victimOwner", deadOwner);
}

StoryGameEvent StoryGameEvent::firstBlood(std::optional<Player> killerOwner,
                                          const std::optional<std::string>& killerCardId, Player deadOwner,
                                          const std::string& deadCardId) {
    return killEvent(TriggerType::firstBlood, deadOwner, deadCardId, killerCardId, "killerOwner", killerOwner);
}

StoryGameEvent StoryGameEvent::setupChampion(Player player) {
    StoryGameEvent event;
    event.type = TriggerType::setupChampion;
    event.player = player;
    return event;
}

StoryGameEvent StoryGameEvent::setupCastle(Player player) {
    StoryGameEvent event;
    event.type = TriggerType::setupCastle;
    event.player = player;
    return event;
}

StoryGameEvent StoryGameEvent::custom(const std::string& name) {
    StoryGameEvent event;
    event.type = TriggerType::custom;
    // The name is stored twice, here and under "event" in data, so a change to one must be made to
    // the other.
    event.cardId = name;
    event.data = Json{{"event", name}};
    return event;
}

// phase and data are not printed, so two events that differ only there give the same text although
// operator== tells them apart. The zd:: prefix is needed because this member hides the free
// function of the same name.
std::string StoryGameEvent::toString() const {
    return "StoryGameEvent(type: " + std::string(zd::toString(type)) +
           ", turn: " + (turn ? std::to_string(*turn) : "null") +
           ", player: " + (player ? std::string(zd::toString(*player)) : "null") + ", unitId: " + printed(unitId) +
           ", cardId: " + printed(cardId) + ", value: " + (value ? std::to_string(*value) : "null") + ")";
}

} // namespace zd
