#pragma once

// One happening of a running story battle as the story engine sees it; the scene's battle beats
// test its fields against their triggers.

#include "game/core/models/game_enums.h"
#include "game/story/story_trigger.h"
#include "models/json_value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

struct StoryGameEvent {
    TriggerType type = TriggerType::custom;
    // The match's turn number (turn starts only).
    std::optional<int64_t> turn;
    // The side the event concerns.
    std::optional<Player> player;
    // The new phase (phase changes only).
    std::optional<GamePhase> phase;
    // The card id of the unit concerned, not its instance id in the match.
    std::optional<std::string> unitId;
    // A card id, or the name of a custom event.
    std::optional<std::string> cardId;
    // Hit points, Flow or a unit count.
    std::optional<int64_t> value;
    // Extra values of the kind, an object; sides are written by their value names.
    OptionalJson data;

    static StoryGameEvent turnStart(Player player, int64_t turn);
    static StoryGameEvent phaseChange(GamePhase phase, Player player);
    // sunPhaseStart when the cycle turns to Sun, else moonPhaseStart.
    static StoryGameEvent zerithPhaseStart(bool isSun);
    static StoryGameEvent unitSummoned(const std::string& cardId, Player player, const std::string& unitId);
    static StoryGameEvent spellCast(const std::string& cardId, Player player);
    // The side's Flow has fallen below the threshold.
    static StoryGameEvent playerFlowBelow(Player player, int64_t flow, int64_t threshold);
    static StoryGameEvent attackDeclared(Player attackerOwner, const std::string& attackerCardId, Player defenderOwner,
                                         const std::string& defenderCardId);
    // The killer's entries are null when there is none.
    static StoryGameEvent unitDeath(std::optional<Player> killerOwner, const std::optional<std::string>& killerCardId,
                                    Player deadOwner, const std::string& deadCardId);
    static StoryGameEvent unitKill(std::optional<Player> killerOwner, const std::optional<std::string>& killerCardId,
                                   Player deadOwner, const std::string& deadCardId);
    static StoryGameEvent firstBlood(std::optional<Player> killerOwner, const std::optional<std::string>& killerCardId,
                                     Player deadOwner, const std::string& deadCardId);
    static StoryGameEvent setupChampion(Player player);
    static StoryGameEvent setupCastle(Player player);
    static StoryGameEvent custom(const std::string& name);

    // "StoryGameEvent(type: turnStart, turn: 3, player: player1, unitId: null, cardId: null,
    // value: null)"; absent fields print as null.
    std::string toString() const;
    bool operator==(const StoryGameEvent&) const = default;
};

} // namespace zd
