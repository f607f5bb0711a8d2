/*
 * Turns an episode's JSON into plain values and back. Reading runs from the top down: the episode
 * reads its own keys, hands each entry of its scene list to the scene reader, and that reader
 * hands beats, battle configuration and post-battle beats to their own readers. Each reader wraps
 * its object in a field helper that carries the path so far, so a nested reader knows where in the
 * file it stands. Writing follows the same tree and emits all keys, with null or a default where a
 * value was not given.
 */
#include "game/story/story_episode.h"

#include "game/story/story_json.h"

#include <nlohmann/json.hpp>

namespace zd {

// Two values are told apart by a single test, so a scene type added later would be written as
// "dialogue" until it gets its own case here.
std::string_view toString(SceneType value) { return value == SceneType::battle ? "battle" : "dialogue"; }

std::optional<SceneType> sceneTypeFromName(std::string_view name) {
    if (name == "dialogue") {
        return SceneType::dialogue;
    }
    if (name == "battle") {
        return SceneType::battle;
    }
    return std::nullopt;
}

PostBattleBeats PostBattleBeats::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields f(json, path);
    return {storyjson::readBeats(f, "victory"), storyjson::readBeats(f, "defeat")};
}

Json PostBattleBeats::toJson() const {
    Json json = Json::object();
    json["victory"] = storyjson::writeBeats(victory);
    json["defeat"] = storyjson::writeBeats(defeat);
    return json;
}

StoryScene StoryScene::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields f(json, path);
    StoryScene scene;
    scene.id = f.requiredText("id");
    if (const std::optional<std::string> type = f.text("type")) {
        // An unknown name falls back here rather than in sceneTypeFromName, which lets other
        // callers tell it apart: "Battle" with a capital gives nothing there and dialogue here.
        scene.type = sceneTypeFromName(*type).value_or(SceneType::dialogue);
    }
    scene.background = f.text("background");
    scene.beats = storyjson::readBeats(f, "beats");
    if (const auto config = f.find("battleConfig")) {
        scene.battleConfig = BattleConfig::fromJson(*config.value, config.path);
    }
    scene.preBattleBeats = storyjson::readBeats(f, "preBattleBeats");
    if (auto elements = f.objects("battleBeats")) {
        scene.battleBeats.reserve(elements->size());
        for (const auto& element : *elements) {
            // Beats are added in file order, and toJson walks them in the same order, so a round
            // trip keeps the sequence.
            scene.battleBeats.add(BattleBeat::fromJson(*element.value, element.path));
        }
    }
    if (const auto post = f.find("postBattleBeats")) {
        scene.postBattleBeats = PostBattleBeats::fromJson(*post.value, post.path);
    }
    return scene;
}

Json StoryScene::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["type"] = std::string(zd::toString(type));
    json["background"] = storyjson::orNull(background);
    json["beats"] = storyjson::writeBeats(beats);
    json["battleConfig"] = battleConfig ? battleConfig->toJson() : Json(nullptr);
    json["preBattleBeats"] = storyjson::writeBeats(preBattleBeats);
    Json battle = Json::array();
    for (const BattleBeatPtr& beat : battleBeats) {
        battle.push_back(beat->toJson());
    }
    json["battleBeats"] = std::move(battle);
    json["postBattleBeats"] = postBattleBeats ? postBattleBeats->toJson() : Json(nullptr);
    return json;
}

StoryEpisode StoryEpisode::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields f(json, path);
    StoryEpisode episode;
    episode.id = f.requiredText("id");
    episode.title = f.requiredText("title");
    episode.description = f.text("description").value_or("");
    // An episode without an order gets 1, the same value as the member's default, so it sorts
    // level with one that states 1.
    episode.order = f.integer("order").value_or(1);
    episode.unlockCondition = f.text("unlockCondition");
    episode.isDemoContent = f.flag("isDemoContent").value_or(false);
    if (auto elements = f.objects("scenes")) {
        episode.scenes.reserve(elements->size());
        for (const auto& element : *elements) {
            episode.scenes.push_back(StoryScene::fromJson(*element.value, element.path));
        }
    }
    return episode;
}

StoryEpisode StoryEpisode::fromJsonText(std::string_view text, const std::string& source) {
    // No path is passed on, so key paths start at the root of the episode; the source name goes to
    // the parser alone.
    return fromJson(storyjson::parseObjectText(text, source));
}

Json StoryEpisode::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["title"] = title;
    json["description"] = description;
    json["order"] = order;
    json["unlockCondition"] = storyjson::orNull(unlockCondition);
    json["isDemoContent"] = isDemoContent;
    Json list = Json::array();
    for (const StoryScene& scene : scenes) {
        list.push_back(scene.toJson());
    }
    json["scenes"] = std::move(list);
    return json;
}

} // namespace zd
