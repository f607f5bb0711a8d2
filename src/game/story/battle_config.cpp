/*
 * Converts a story battle's set-up between JSON and BattleConfig, key by key in both directions.
 */
#include "game/story/battle_config.h"

#include "game/story/story_json.h"

#include <nlohmann/json.hpp>

namespace zd {

BattleConfig BattleConfig::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields f(json, path);
    BattleConfig config;
    // The opponent is the one key that must be present; all others have a default or stay unset.
    config.opponent = f.requiredText("opponent");
    config.opponentDeck = f.text("opponentDeck");
    config.playerDeck = f.text("playerDeck");
    config.disableFeatures = f.texts("disableFeatures").value_or(std::vector<std::string>{});
    // Kept optional, unlike disableFeatures above: no list leaves the starting hand unforced,
    // which is not the same as an empty list.
    config.forceStartingHand = f.texts("forceStartingHand");
    config.skipSetup = f.flag("skipSetup").value_or(false);
    config.playerFlow = f.integer("playerFlow");
    config.opponentFlow = f.integer("opponentFlow");
    config.briefing = f.flag("briefing").value_or(false);
    config.singleTileUnits = f.flag("singleTileUnits").value_or(false);
    config.battleId = f.text("battleId");
    return config;
}

Json BattleConfig::toJson() const {
    using storyjson::orNull;
    Json json = Json::object();
    json["opponent"] = opponent;
    json["opponentDeck"] = orNull(opponentDeck);
    json["playerDeck"] = orNull(playerDeck);
    json["disableFeatures"] = disableFeatures;
    json["forceStartingHand"] = orNull(forceStartingHand);
    json["skipSetup"] = skipSetup;
    json["playerFlow"] = orNull(playerFlow);
    json["opponentFlow"] = orNull(opponentFlow);
    json["briefing"] = briefing;
    json["singleTileUnits"] = singleTileUnits;
    // Left out rather than written as null, so a configuration without a battle scenario has no
    // such key at all.
    if (battleId) {
        json["battleId"] = *battleId;
    }
    return json;
}

} // namespace zd
