#pragma once

// A battle scenario: the whole setup of one battle (start phase and turn, each side's Flow,
// gold, hand and discard pile, units and socketed cards already in play, changed terrain,
// where champions and castles stand, board flags, scripted battle triggers, how the computer
// opponent plays, and the data a story battle needs). Test battles and story battles share
// the format; every record is an immutable value read from and written to JSON.
//
// Reading rules, shared by every record here:
// - an absent key and a JSON null are the same: the field keeps its default (or stays unset);
// - a required key that is absent or null, or a value of the wrong JSON type, throws
//   CardJsonError naming the key, so the whole scenario fails rather than half of it loading;
// - keys of type number take any JSON number and truncate it toward zero, keys of type
//   integer (the opponent script's) refuse a number written with a fraction or an exponent;
// - unknown keys are ignored, unknown enumeration names take their fallbacks.
// Writers leave out every value that reading would supply anyway, so reading what was written
// gives the same scenario (an empty story block comes back as none).

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/core/models/tile.h"
#include "game/engine/battle_trigger_controller.h"
#include "models/card_json.h"
#include "screens/debug/scenarios/scenario_action.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// A scenario cell: {"row": number, "col": number}, both required, each truncated toward zero.
Position scenarioPosFromJson(const Json& json, const std::string& path = {});
// {"row": r, "col": c}
Json scenarioPosToJson(const Position& position);
// Exactly "player2" is player 2; anything else, an absent owner included, is player 1.
Player scenarioPlayerFromJson(const std::optional<std::string>& owner);

// One unit the scenario puts on the board.
struct ScenarioUnit {
    Position position; // anchor cell
    std::string cardId;
    Player owner = Player::player1;
    std::optional<int64_t> overrideHp;
    std::optional<int64_t> overrideLevel; // raised to, 1 to 5
    std::optional<int64_t> overrideMana;
    std::vector<std::string> equippedItemIds;

    static ScenarioUnit fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const ScenarioUnit&) const = default;
};

// One card the scenario puts in a socket slot.
struct ScenarioSocketCard {
    std::string cardId;
    Player owner = Player::player1;
    std::optional<int64_t> slotIndex; // unset: the first empty slot
    bool isFaceUp = false;
    bool isEnabled = true;

    static ScenarioSocketCard fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const ScenarioSocketCard&) const = default;
};

// A change of terrain; an unknown or missing "tileType" is grass.
struct ScenarioTileOverride {
    Position position;
    TileType tileType = TileType::grass;

    static ScenarioTileOverride fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const ScenarioTileOverride&) const = default;
};

// What a story battle needs around the fight; every key optional.
struct ScenarioStoryMeta {
    std::optional<std::string> opponentCharacterId;
    std::optional<std::string> background;
    std::optional<std::string> music;
    std::optional<std::string> introText;
    std::vector<std::string> onWinFlags;
    std::vector<std::string> onLoseFlags;
    std::vector<std::string> onWinVars; // story variable assignments
    std::vector<std::string> onLoseVars;
    std::optional<std::string> requiredCondition;
    std::vector<std::string> forceStartingHand;
    std::optional<std::string> aiDeckId;

    // Nothing set and every list empty: such a block is not written.
    bool isEmpty() const;

    static ScenarioStoryMeta fromJson(const Json& json, const std::string& path = {});
    Json toJson() const;
    bool operator==(const ScenarioStoryMeta&) const = default;
};

// How the computer opponent plays the scenario.
struct ScenarioAISettings {
    bool useScriptedAI = false;
    std::optional<std::string> player1PersonalityId;
    std::optional<std::string> player2PersonalityId;
    std::vector<ScenarioAction> player1Actions;
    std::vector<ScenarioAction> player2Actions;
    bool loopActions = false;
    int64_t actionDelayMs = 300;
    bool verboseLogging = true;
    // "none", "reckless_rush", "aggressive", "defensive_turtle" or "cautious".
    std::optional<std::string> behaviorOverride;

    static ScenarioAISettings fromJson(const Json& json, const std::string& path = {});
    // The flags and the delay always, the rest when set or non-empty.
    Json toJson() const;
    bool operator==(const ScenarioAISettings&) const = default;

    // The settings the built-in test scenarios use. The first three script player 2 to attack
    // one kind of target with any unit in reach and then wait, over and over.
    static ScenarioAISettings attackAdjacent();
    static ScenarioAISettings focusLowHp();
    static ScenarioAISettings attackPlayerChampion();
    // Player 2 plays the given script.
    static ScenarioAISettings scriptedP2(std::vector<ScenarioAction> actions, bool loop);
    // No script: the computer plays player 2 with the Chariot's personality.
    static ScenarioAISettings withPersonality();
    // Both sides script a single unlabelled pass, over and over: player 2 never acts, so the
    // person can try the scenario's rule undisturbed.
    static ScenarioAISettings passive();
};

struct ScenarioDefinition {
    std::string id;
    std::string name; // the id when the file gives none
    std::string description;
    std::string category = "General";
    GamePhase startPhase = GamePhase::mainPhase;
    int64_t startTurnNumber = 1;
    int64_t playerFlow = 10;
    int64_t aiFlow = 10;
    std::optional<int64_t> playerMaxFlow; // unset keeps the match's own cap
    std::optional<int64_t> aiMaxFlow;
    int64_t playerGold = 0;
    int64_t aiGold = 0;
    std::vector<std::string> playerHandCardIds;
    std::vector<std::string> aiHandCardIds;
    std::vector<std::string> playerScrapCardIds;
    std::vector<std::string> aiScrapCardIds;
    std::vector<ScenarioUnit> boardUnits;
    std::vector<ScenarioSocketCard> socketedCards;
    std::vector<ScenarioTileOverride> tileOverrides;
    bool skipSetup = true;
    std::optional<Position> playerChampionPos;
    std::optional<Position> playerCastlePos;
    std::optional<Position> aiChampionPos;
    std::optional<Position> aiCastlePos;
    bool aiEnabled = false;
    bool autoAdvancePhase = false; // carried only
    bool neverComplete = false;    // a sandbox
    bool noCastle = false;
    bool playerAsChampion = false;
    std::optional<int64_t> customBoardSize;
    std::optional<int64_t> customBoardWidth;
    std::optional<int64_t> customBoardHeight;
    bool customMap = false;
    std::optional<std::string> playerChampionCardId;
    std::vector<std::string> championEquipmentIds;
    bool pvpStandard = false;
    bool randomDeck = false; // carried only
    std::vector<std::string> randomDeckExclude;
    bool singleTileUnits = false;
    std::vector<BattleTrigger> battleTriggers;
    bool noEnemyAtStart = false;
    std::optional<ScenarioAISettings> aiSettings;
    std::optional<ScenarioStoryMeta> story;

    // Throws CardJsonError naming the key when the document is not a scenario; a malformed
    // battle trigger fails the whole scenario too.
    static ScenarioDefinition fromJson(const Json& json, const std::string& path = {});
    // A scenario file's text, source naming it in errors: refused (JsonTextError) before
    // anything is built when it nests too deep or is not JSON, and (CardJsonError) when its
    // document is not an object or not a scenario.
    static ScenarioDefinition fromJsonText(std::string_view text, const std::string& source);
    // The keys in reading order, defaults left out; "id", "name" and "description" always.
    Json toJson() const;
    bool operator==(const ScenarioDefinition&) const = default;
};

} // namespace zd
