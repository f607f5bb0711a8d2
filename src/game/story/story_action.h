#pragma once

// The battle action an action beat names, read from the beat's action name and parameters, and
// carried out on the running match by the story action executor.

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/story/story_beat.h"
#include "models/json_value.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zd {

enum class StoryActionType {
    pauseGame,
    resumeGame,
    addCardToHand,
    removeCardFromHand,
    drawCard,
    spawnUnit,
    removeUnit,
    setUnitHp,
    modifyUnitStat,
    moveUnit,
    setFlow,
    addFlow,
    forcePhase,
    endTurn,
    beginChampionPlacement,
    highlightTile,
    highlightCard,
    highlightUnit,
    highlightPlayableCards,
    clearHighlights,
    winBattle,
    loseBattle,
    setAiBehavior,
    playEffect,
    playSound,
    screenShake,
    showMessage,
    focusCamera,
    resetCamera,
    showCommentary,
    showEmote,
    setUnitInvincible,
    preventUnitDeath,
};

// The value name ("spawnUnit").
std::string_view toString(StoryActionType value);

// A parameter of the wrong kind, or a beat without an action.
class StoryActionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct StoryAction {
    StoryActionType type = StoryActionType::showMessage;
    std::optional<Player> player;
    std::optional<std::string> cardId;
    // Carried; no action uses it.
    std::optional<std::string> unitId;
    std::optional<Position> position;
    std::optional<int64_t> value;
    std::optional<std::string> stat;
    std::optional<std::string> effectType;
    // The whole parameter map, an object (empty when the beat has none).
    JsonValue params;

    // Throws StoryActionError "Beat has no action" without an action name, and for a parameter
    // of the wrong kind.
    static StoryAction fromBeat(const StoryBeat& beat);

    // Underscores removed and lower case, compared with each value name in order; an unknown
    // name is logged and reads as showMessage.
    static StoryActionType parseActionType(const std::string& name);
    // "player", "player1", "p1" give player1; "opponent", "player2", "p2", "ai" player2; in any
    // case; anything else none.
    static std::optional<Player> parsePlayer(const Json& value);
    // {"row": r, "col": c} or a list of at least two integers; anything else none. A present
    // coordinate that is not an integer throws.
    static std::optional<Position> parsePosition(const Json& value);

    // A parameter read as the kind it must have: the key, else the alias when the key is absent
    // or null; none when neither is there; a value of another kind throws StoryActionError.
    static std::optional<std::string> paramText(const Json& params, const char* key, const char* alias = nullptr);
    static std::optional<int64_t> paramInteger(const Json& params, const char* key, const char* alias = nullptr);
    static std::optional<double> paramNumber(const Json& params, const char* key);

    // "StoryAction(type: spawnUnit, player: player1, cardId: c, unitId: null, position:
    // Position(3, 4), value: null)".
    std::string toString() const;
};

} // namespace zd
