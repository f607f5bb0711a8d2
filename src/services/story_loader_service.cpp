#include "services/story_loader_service.h"

#include "game/story/story_json.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace zd {

namespace {

std::unique_ptr<StoryLoaderService>& serviceSlot() {
    static std::unique_ptr<StoryLoaderService> slot;
    return slot;
}

std::string readAsset(const std::string& path) {
    std::string error;
    std::optional<std::string> text = AssetBundle::instance().loadString(path, &error);
    if (!text) {
        throw std::runtime_error(path + ": " + error);
    }
    return std::move(*text);
}

} // namespace

StoryLoaderService& StoryLoaderService::instance() {
    auto& slot = serviceSlot();
    if (!slot) {
        slot.reset(new StoryLoaderService());
    }
    return *slot;
}

void StoryLoaderService::resetForTesting() { serviceSlot().reset(new StoryLoaderService()); }

bool StoryLoaderService::isValidEpisodeId(const std::string& id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

StoryLoaderService::EpisodePtr StoryLoaderService::loadEpisodeNow(const std::string& id) {
    for (const auto& [cachedId, episode] : m_cache) {
        if (cachedId == id) {
            return episode;
        }
    }
    try {
        // The id becomes part of a path: a plain name only, so it can never reach another folder.
        if (!isValidEpisodeId(id)) {
            throw std::runtime_error("not a valid episode id");
        }
        const std::string path = std::string(kEpisodeFolder) + id + ".json";
        auto episode = std::make_shared<const StoryEpisode>(StoryEpisode::fromJsonText(readAsset(path), path));
        m_cache.emplace_back(id, episode);
        logLine("[StoryLoaderService] Loaded episode: " + episode->title);
        return episode;
    } catch (const std::exception& error) {
        logLine("[StoryLoaderService] Error loading episode " + id + ": " + error.what());
        return nullptr;
    }
}

QCoro::Task<StoryLoaderService::EpisodePtr> StoryLoaderService::loadEpisode(std::string id) {
    co_return loadEpisodeNow(id);
}

std::vector<std::string> StoryLoaderService::readManifest() {
    const Json manifest = storyjson::parseObjectText(readAsset(kManifest), kManifest);
    const storyjson::StoryFields fields(manifest, "");
    std::optional<std::vector<std::string>> ids = fields.texts("episodes");
    if (!ids) {
        storyjson::fail("episodes", "required key is missing");
    }
    return std::move(*ids);
}

QCoro::Task<std::shared_ptr<const StoryLoaderService::EpisodeList>> StoryLoaderService::getAllEpisodes() {
    // Handed out as a copy of the pointer: co_return of a member lvalue would move it out.
    const auto kept = [this] { return std::shared_ptr<const EpisodeList>(m_allEpisodes); };
    if (m_allEpisodes) {
        co_return kept();
    }
    std::vector<std::string> ids;
    try {
        ids = readManifest();
    } catch (const std::exception& error) {
        logLine(std::string("[StoryLoaderService] Error loading episode manifest: ") + error.what());
        EpisodePtr fallback = loadEpisodeNow(kFallbackEpisode);
        if (!fallback) {
            co_return std::make_shared<const EpisodeList>();
        }
        m_allEpisodes = std::make_shared<const EpisodeList>(EpisodeList{std::move(fallback)});
        co_return kept();
    }
    EpisodeList episodes;
    for (const std::string& id : ids) {
        if (EpisodePtr episode = loadEpisodeNow(id)) {
            episodes.push_back(std::move(episode));
        }
    }
    std::stable_sort(episodes.begin(), episodes.end(),
                     [](const EpisodePtr& a, const EpisodePtr& b) { return a->order < b->order; });
    m_allEpisodes = std::make_shared<const EpisodeList>(std::move(episodes));
    co_return kept();
}

} // namespace zd
