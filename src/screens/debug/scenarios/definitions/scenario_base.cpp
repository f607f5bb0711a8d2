/*
 * Converts battle scenarios between JSON and plain values, and builds the ready-made settings for
 * the computer opponent. Text is parsed, checked to be an object and passed to the scenario
 * reader, which hands nested blocks to their own readers along with a key path, so that a failure
 * deep inside can name its place. Errors travel up as exceptions, and no partly filled scenario is
 * returned. The writers mirror the readers and skip many values that equal a default. Such a
 * default is therefore spelled out in the header, in the reader and often in the writer, and these
 * must stay equal.
 */
#include "screens/debug/scenarios/definitions/scenario_base.h"

#include "models/json_integer_literal.h"
#include "platform/json_text.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace zd {

namespace {

using cardjson::JsonFields;

// The fallback covers only a key without a value; a value of the wrong type throws inside
// optionalInt instead of being replaced.
int64_t numberOr(const JsonFields& fields, std::string_view key, int64_t fallback) {
    return fields.optionalInt(key).value_or(fallback);
}

bool boolOr(const JsonFields& fields, std::string_view key, bool fallback) {
    return fields.optionalBool(key).value_or(fallback);
}

std::vector<std::string> stringList(const JsonFields& fields, std::string_view key) {
    return fields.optionalStringList(key).value_or(std::vector<std::string>{});
}

// The position as a whole may be missing, but once the key has a value both "row" and "col" are
// required: {"row": 3} throws instead of counting as unset.
std::optional<Position> optionalScenarioPos(const JsonFields& fields, std::string_view key) {
    const Json* value = fields.find(key);
    return value ? std::optional(scenarioPosFromJson(*value, fields.pathOf(key))) : std::nullopt;
}

// A list of records, each element an object read by the record's own reader.
template <typename R> std::vector<R> recordList(const JsonFields& fields, std::string_view key) {
    // A missing list and an empty one give the same result, which is why the writer can leave out
    // empty lists.
    std::vector<R> records;
    const Json* list = fields.find(key);
    if (list == nullptr) {
        return records;
    }
    const std::string path = fields.pathOf(key);
    // A single object in place of a list is refused here, not treated as a list of one.
    if (!list->is_array()) {
        cardjson::failType(path, "array", *list);
    }
    records.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        // The index goes into the path, so an error in the third record points at element 2 of
        // this list. One bad record throws and abandons the whole list.
        records.push_back(R::fromJson((*list)[i], cardjson::elementPath(path, i)));
    }
    return records;
}

// Tests whether a value is present, not whether it is zero: an overrideHp of 0 is written as 0,
// while an unset one leaves no key, and reading keeps the two apart.
template <typename T> void writeIfSet(Json& out, const char* key, const std::optional<T>& value) {
    if (value) {
        out[key] = *value;
    }
}

void writeIfNotEmpty(Json& out, const char* key, const std::vector<std::string>& list) {
    if (!list.empty()) {
        out[key] = list;
    }
}

// Works for a record type that has a toJson of its own, the counterpart of the fromJson that
// recordList calls. The records keep their order, which matters for scripted actions.
template <typename R> void writeRecordsIfNotEmpty(Json& out, const char* key, const std::vector<R>& records) {
    if (records.empty()) {
        return;
    }
    Json list = Json::array();
    for (const auto& record : records) {
        list.push_back(record.toJson());
    }
    out[key] = std::move(list);
}

void writePosIfSet(Json& out, const char* key, const std::optional<Position>& value) {
    if (value) {
        out[key] = scenarioPosToJson(*value);
    }
}

// Fits only flags whose default is false. A flag that defaults to true, such as skipSetup, would
// lose its false value here and come back as true.
void writeIfTrue(Json& out, const char* key, bool value) {
    if (value) {
        out[key] = true;
    }
}

} // namespace

Position scenarioPosFromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    // Row is handled before column, so when both are bad the error is about the row. The key's
    // path goes along with the number into the index conversion.
    const int row = scenarioCellIndex(fields.requiredInt("row"), fields.pathOf("row"));
    const int col = scenarioCellIndex(fields.requiredInt("col"), fields.pathOf("col"));
    return {row, col};
}

Json scenarioPosToJson(const Position& position) {
    Json json = Json::object();
    json["row"] = position.row;
    json["col"] = position.col;
    return json;
}

Player scenarioPlayerFromJson(const std::optional<std::string>& owner) {
    return owner && *owner == "player2" ? Player::player2 : Player::player1;
}

// Only the position and the card id are required. The override numbers are stored as read, without
// a range check at this point, and stay unset when absent so that "no override" differs from any
// number.
ScenarioUnit ScenarioUnit::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    ScenarioUnit unit;
    unit.position = scenarioPosFromJson(fields.required("position"), fields.pathOf("position"));
    unit.cardId = fields.requiredString("cardId");
    unit.owner = scenarioPlayerFromJson(fields.optionalString("owner"));
    unit.overrideHp = fields.optionalInt("overrideHp");
    unit.overrideLevel = fields.optionalInt("overrideLevel");
    unit.overrideMana = fields.optionalInt("overrideMana");
    unit.equippedItemIds = stringList(fields, "equippedItemIds");
    return unit;
}

Json ScenarioUnit::toJson() const {
    Json json = Json::object();
    json["position"] = scenarioPosToJson(position);
    json["cardId"] = cardId;
    // The reader recognises only the exact text "player2", so toString must give that spelling for
    // the second player or the unit would change sides on reload.
    json["owner"] = std::string(toString(owner));
    writeIfSet(json, "overrideHp", overrideHp);
    writeIfSet(json, "overrideLevel", overrideLevel);
    writeIfSet(json, "overrideMana", overrideMana);
    writeIfNotEmpty(json, "equippedItemIds", equippedItemIds);
    return json;
}

ScenarioSocketCard ScenarioSocketCard::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    ScenarioSocketCard card;
    card.cardId = fields.requiredString("cardId");
    card.owner = scenarioPlayerFromJson(fields.optionalString("owner"));
    card.slotIndex = fields.optionalInt("slotIndex");
    // The two flags have opposite fallbacks: a card that mentions neither is face down but
    // enabled. They must match the member defaults in the header.
    card.isFaceUp = boolOr(fields, "isFaceUp", false);
    card.isEnabled = boolOr(fields, "isEnabled", true);
    return card;
}

Json ScenarioSocketCard::toJson() const {
    Json json = Json::object();
    json["cardId"] = cardId;
    json["owner"] = std::string(toString(owner));
    writeIfSet(json, "slotIndex", slotIndex);
    // Both flags are written whatever their value, so a saved card does not depend on the reader's
    // fallbacks.
    json["isFaceUp"] = isFaceUp;
    json["isEnabled"] = isEnabled;
    return json;
}

ScenarioTileOverride ScenarioTileOverride::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    ScenarioTileOverride tile;
    tile.position = scenarioPosFromJson(fields.required("position"), fields.pathOf("position"));
    if (auto type = fields.optionalString("tileType")) {
        // A misspelt terrain name quietly becomes grass, whereas a value that is not a string
        // throws in optionalString.
        tile.tileType = tileTypeFromName(*type).value_or(TileType::grass);
    }
    return tile;
}

Json ScenarioTileOverride::toJson() const {
    Json json = Json::object();
    json["position"] = scenarioPosToJson(position);
    // This name has to be one that tileTypeFromName accepts, or the terrain would come back as
    // grass.
    json["tileType"] = std::string(toString(tileType));
    return json;
}

// Has to test every field of the block. The scenario writer drops a story for which this returns
// true, so a new field forgotten here would be lost whenever it is the only one set. An optional
// that holds a value counts as set, even if its text is empty.
bool ScenarioStoryMeta::isEmpty() const {
    return !opponentCharacterId && !background && !music && !introText && !requiredCondition && !aiDeckId &&
           onWinFlags.empty() && onLoseFlags.empty() && onWinVars.empty() && onLoseVars.empty() &&
           forceStartingHand.empty();
}

// No key is required, so an empty object is accepted and yields a block for which isEmpty is true.
ScenarioStoryMeta ScenarioStoryMeta::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    ScenarioStoryMeta story;
    story.opponentCharacterId = fields.optionalString("opponentCharacterId");
    story.background = fields.optionalString("background");
    story.music = fields.optionalString("music");
    story.introText = fields.optionalString("introText");
    story.onWinFlags = stringList(fields, "onWinFlags");
    story.onLoseFlags = stringList(fields, "onLoseFlags");
    story.onWinVars = stringList(fields, "onWinVars");
    story.onLoseVars = stringList(fields, "onLoseVars");
    story.requiredCondition = fields.optionalString("requiredCondition");
    story.forceStartingHand = stringList(fields, "forceStartingHand");
    story.aiDeckId = fields.optionalString("aiDeckId");
    return story;
}

Json ScenarioStoryMeta::toJson() const {
    Json json = Json::object();
    writeIfSet(json, "opponentCharacterId", opponentCharacterId);
    writeIfSet(json, "background", background);
    writeIfSet(json, "music", music);
    writeIfSet(json, "introText", introText);
    writeIfNotEmpty(json, "onWinFlags", onWinFlags);
    writeIfNotEmpty(json, "onLoseFlags", onLoseFlags);
    writeIfNotEmpty(json, "onWinVars", onWinVars);
    writeIfNotEmpty(json, "onLoseVars", onLoseVars);
    writeIfSet(json, "requiredCondition", requiredCondition);
    writeIfNotEmpty(json, "forceStartingHand", forceStartingHand);
    writeIfSet(json, "aiDeckId", aiDeckId);
    return json;
}

ScenarioAISettings ScenarioAISettings::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    ScenarioAISettings settings;
    settings.useScriptedAI = boolOr(fields, "useScriptedAI", false);
    settings.player1PersonalityId = fields.optionalString("player1PersonalityId");
    settings.player2PersonalityId = fields.optionalString("player2PersonalityId");
    settings.player1Actions = recordList<ScenarioAction>(fields, "player1Actions");
    settings.player2Actions = recordList<ScenarioAction>(fields, "player2Actions");
    settings.loopActions = boolOr(fields, "loopActions", false);
    // Read apart from the other numbers because it must be written as a plain integer: 300 is
    // accepted, 300.0 and 3e2 throw. Without the key the member default of 300 stays.
    if (const Json* delay = fields.find("actionDelayMs")) {
        settings.actionDelayMs = cardjson::readIntegerLiteral(*delay, fields.pathOf("actionDelayMs"));
    }
    settings.verboseLogging = boolOr(fields, "verboseLogging", true);
    settings.behaviorOverride = fields.optionalString("behaviorOverride");
    return settings;
}

// Because the flags and the delay are written unconditionally, settings made only of defaults
// still produce a non-empty object, and reading it gives equal settings.
Json ScenarioAISettings::toJson() const {
    Json json = Json::object();
    json["useScriptedAI"] = useScriptedAI;
    writeIfSet(json, "player1PersonalityId", player1PersonalityId);
    writeIfSet(json, "player2PersonalityId", player2PersonalityId);
    writeRecordsIfNotEmpty(json, "player1Actions", player1Actions);
    writeRecordsIfNotEmpty(json, "player2Actions", player2Actions);
    json["loopActions"] = loopActions;
    json["actionDelayMs"] = actionDelayMs;
    json["verboseLogging"] = verboseLogging;
    writeIfSet(json, "behaviorOverride", behaviorOverride);
    return json;
}

// Leaves player 1's script empty and takes over the given actions. The delay is 500 ms here, not
// the default 300, and the presets for attacking one kind of target inherit it.
ScenarioAISettings ScenarioAISettings::scriptedP2(std::vector<ScenarioAction> actions, bool loop) {
    ScenarioAISettings settings;
    settings.useScriptedAI = true;
    settings.player2Actions = std::move(actions);
    settings.loopActions = loop;
    settings.actionDelayMs = 500;
    settings.verboseLogging = true;
    return settings;
}

ScenarioAISettings ScenarioAISettings::attackAdjacent() {
    // Entry order matters: the attack comes first and the pass second, and looping returns to the
    // attack after the wait. The three attack presets differ only in label and target type.
    return scriptedP2({ScenarioAction::attackDynamic("Attack adjacent enemy", ScenarioTargetType::adjacentEnemy),
                       ScenarioAction::pass("Wait")},
                      true);
}

ScenarioAISettings ScenarioAISettings::focusLowHp() {
    return scriptedP2({ScenarioAction::attackDynamic("Attack lowest HP enemy", ScenarioTargetType::lowestHpEnemy),
                       ScenarioAction::pass("Wait")},
                      true);
}

ScenarioAISettings ScenarioAISettings::attackPlayerChampion() {
    return scriptedP2({ScenarioAction::attackDynamic("Attack enemy champion", ScenarioTargetType::enemyChampion),
                       ScenarioAction::pass("Wait")},
                      true);
}

ScenarioAISettings ScenarioAISettings::withPersonality() {
    ScenarioAISettings settings;
    // With scripting off both action lists stay empty, and the personality id is what describes
    // player 2's play.
    settings.useScriptedAI = false;
    settings.player2PersonalityId = "arcana_07_the_chariot";
    settings.loopActions = false;
    settings.actionDelayMs = 300;
    settings.verboseLogging = true;
    return settings;
}

ScenarioAISettings ScenarioAISettings::passive() {
    ScenarioAISettings settings;
    settings.useScriptedAI = true;
    // A default entry is a pass without a label.
    settings.player1Actions = {ScenarioAction{}};
    // Needs an explicit entry: an empty list would hold no pass to repeat. Looping makes the one
    // entry last beyond its first use.
    settings.player2Actions = {ScenarioAction{}};
    settings.loopActions = true;
    settings.actionDelayMs = 300;
    settings.verboseLogging = true;
    return settings;
}

ScenarioDefinition ScenarioDefinition::fromJson(const Json& json, const std::string& path) {
    const JsonFields fields(json, path);
    ScenarioDefinition scenario;

    // Identity and browser text.
    scenario.id = fields.requiredString("id");
    // Depends on the id having been read just above. Since the writer puts the name out in any
    // case, a borrowed id becomes an explicit name after saving, and the scenario still compares
    // equal.
    scenario.name = fields.optionalString("name").value_or(scenario.id);
    scenario.description = fields.optionalString("description").value_or("");
    scenario.category = fields.optionalString("category").value_or("General");
    if (auto phase = fields.optionalString("startPhase")) {
        // An unknown phase name falls back to the main phase, the same result as leaving the key
        // out.
        scenario.startPhase = gamePhaseFromName(*phase).value_or(GamePhase::mainPhase);
    }

    // Each side's resources and cards.
    scenario.startTurnNumber = numberOr(fields, "startTurnNumber", 1);
    scenario.playerFlow = numberOr(fields, "playerFlow", 10);
    scenario.aiFlow = numberOr(fields, "aiFlow", 10);
    // The caps have no fallback number, because unset has its own meaning and must survive a save.
    scenario.playerMaxFlow = fields.optionalInt("playerMaxFlow");
    scenario.aiMaxFlow = fields.optionalInt("aiMaxFlow");
    scenario.playerGold = numberOr(fields, "playerGold", 0);
    scenario.aiGold = numberOr(fields, "aiGold", 0);
    scenario.playerHandCardIds = stringList(fields, "playerHandCardIds");
    scenario.aiHandCardIds = stringList(fields, "aiHandCardIds");
    scenario.playerScrapCardIds = stringList(fields, "playerScrapCardIds");
    scenario.aiScrapCardIds = stringList(fields, "aiScrapCardIds");

    // What is already in play.
    scenario.boardUnits = recordList<ScenarioUnit>(fields, "boardUnits");
    scenario.socketedCards = recordList<ScenarioSocketCard>(fields, "socketedCards");
    scenario.tileOverrides = recordList<ScenarioTileOverride>(fields, "tileOverrides");

    // How the match is built.
    scenario.skipSetup = boolOr(fields, "skipSetup", true);
    scenario.playerChampionPos = optionalScenarioPos(fields, "playerChampionPos");
    scenario.playerCastlePos = optionalScenarioPos(fields, "playerCastlePos");
    scenario.aiChampionPos = optionalScenarioPos(fields, "aiChampionPos");
    scenario.aiCastlePos = optionalScenarioPos(fields, "aiCastlePos");
    scenario.aiEnabled = boolOr(fields, "aiEnabled", false);
    scenario.autoAdvancePhase = boolOr(fields, "autoAdvancePhase", false);
    scenario.neverComplete = boolOr(fields, "neverComplete", false);
    scenario.noCastle = boolOr(fields, "noCastle", false);
    scenario.playerAsChampion = boolOr(fields, "playerAsChampion", false);
    scenario.customBoardSize = fields.optionalInt("customBoardSize");
    scenario.customBoardWidth = fields.optionalInt("customBoardWidth");
    scenario.customBoardHeight = fields.optionalInt("customBoardHeight");
    scenario.customMap = boolOr(fields, "customMap", false);
    scenario.playerChampionCardId = fields.optionalString("playerChampionCardId");
    scenario.championEquipmentIds = stringList(fields, "championEquipmentIds");
    scenario.pvpStandard = boolOr(fields, "pvpStandard", false);
    scenario.randomDeck = boolOr(fields, "randomDeck", false);
    scenario.randomDeckExclude = stringList(fields, "randomDeckExclude");
    scenario.singleTileUnits = boolOr(fields, "singleTileUnits", false);

    // Scripts, the opponent and the story around the battle.
    if (const Json* triggers = fields.find("battleTriggers")) {
        std::string error;
        auto read = battleTriggersFromJson(*triggers, &error);
        if (!read) {
            // The trigger reader names the keys from "battleTriggers" down.
            throw CardJsonError(error);
        }
        scenario.battleTriggers = std::move(*read);
    }
    scenario.noEnemyAtStart = boolOr(fields, "noEnemyAtStart", false);
    // Presence matters as well as content: an empty "aiSettings" object gives settings filled with
    // defaults, while an absent key leaves the optional unset. The two do not compare equal.
    if (const Json* settings = fields.find("aiSettings")) {
        scenario.aiSettings = ScenarioAISettings::fromJson(*settings, fields.pathOf("aiSettings"));
    }
    if (const Json* story = fields.find("story")) {
        scenario.story = ScenarioStoryMeta::fromJson(*story, fields.pathOf("story"));
    }
    return scenario;
}

ScenarioDefinition ScenarioDefinition::fromJsonText(std::string_view text, const std::string& source) {
    // Parsing comes first and reports broken text with the source name; only a finished document
    // reaches the checks below.
    const Json json = parseJsonText(text, source);
    // Valid JSON may still be a list or a bare number. Catching that here gives a message about
    // the scenario as a whole and the type that was found.
    if (!json.is_object()) {
        throw CardJsonError("a battle scenario must be a JSON object, not " + cardjson::typeName(json));
    }
    // No path is passed, so key paths in errors start at the scenario's own keys.
    return fromJson(json);
}

// Compares the plain values with the literals used by fromJson and leaves out those that match. A
// new field needs a line in both functions, or it disappears when a scenario is saved and loaded.
Json ScenarioDefinition::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["description"] = description;
    if (category != "General") {
        json["category"] = category;
    }
    if (startPhase != GamePhase::mainPhase) {
        // The text must be a name gamePhaseFromName knows; otherwise the phase would silently load
        // as the main phase.
        json["startPhase"] = std::string(toString(startPhase));
    }
    if (startTurnNumber != 1) {
        json["startTurnNumber"] = startTurnNumber;
    }
    if (playerFlow != 10) {
        json["playerFlow"] = playerFlow;
    }
    if (aiFlow != 10) {
        json["aiFlow"] = aiFlow;
    }
    // A cap is written whenever it is set, even if it equals a usual value, since leaving it out
    // would mean unset.
    writeIfSet(json, "playerMaxFlow", playerMaxFlow);
    writeIfSet(json, "aiMaxFlow", aiMaxFlow);
    if (playerGold != 0) {
        json["playerGold"] = playerGold;
    }
    if (aiGold != 0) {
        json["aiGold"] = aiGold;
    }
    writeIfNotEmpty(json, "playerHandCardIds", playerHandCardIds);
    writeIfNotEmpty(json, "aiHandCardIds", aiHandCardIds);
    writeIfNotEmpty(json, "playerScrapCardIds", playerScrapCardIds);
    writeIfNotEmpty(json, "aiScrapCardIds", aiScrapCardIds);
    writeRecordsIfNotEmpty(json, "boardUnits", boardUnits);
    writeRecordsIfNotEmpty(json, "socketedCards", socketedCards);
    writeRecordsIfNotEmpty(json, "tileOverrides", tileOverrides);
    // The reverse of writeIfTrue: this flag defaults to true, so only false carries information.
    if (!skipSetup) {
        json["skipSetup"] = false;
    }
    writePosIfSet(json, "playerChampionPos", playerChampionPos);
    writePosIfSet(json, "playerCastlePos", playerCastlePos);
    writePosIfSet(json, "aiChampionPos", aiChampionPos);
    writePosIfSet(json, "aiCastlePos", aiCastlePos);
    writeIfTrue(json, "aiEnabled", aiEnabled);
    writeIfTrue(json, "autoAdvancePhase", autoAdvancePhase);
    writeIfTrue(json, "neverComplete", neverComplete);
    writeIfTrue(json, "noCastle", noCastle);
    writeIfTrue(json, "playerAsChampion", playerAsChampion);
    writeIfSet(json, "customBoardSize", customBoardSize);
    writeIfSet(json, "customBoardWidth", customBoardWidth);
    writeIfSet(json, "customBoardHeight", customBoardHeight);
    writeIfTrue(json, "customMap", customMap);
    writeIfSet(json, "playerChampionCardId", playerChampionCardId);
    writeIfNotEmpty(json, "championEquipmentIds", championEquipmentIds);
    writeIfTrue(json, "pvpStandard", pvpStandard);
    writeIfTrue(json, "randomDeck", randomDeck);
    writeIfNotEmpty(json, "randomDeckExclude", randomDeckExclude);
    writeIfTrue(json, "singleTileUnits", singleTileUnits);
    if (!battleTriggers.empty()) {
        json["battleTriggers"] = battleTriggersToJson(battleTriggers);
    }
    writeIfTrue(json, "noEnemyAtStart", noEnemyAtStart);
    // Written whenever present, even if all of it is default, because dropping it would turn
    // present settings into none on reload.
    if (aiSettings) {
        json["aiSettings"] = aiSettings->toJson();
    }
    // The first test guards the access in the second. An empty block is treated like a missing
    // one, so a scenario read with "story": {} is saved without the key.
    if (story && !story->isEmpty()) {
        json["story"] = story->toJson();
    }
    return json;
}

} // namespace zd
