#pragma once

#include "game/story/story_episode.h"

#include <QCoroTask>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zd {

// Reads the story episodes installed with the program and keeps them for the life of the
// process: the episode list asks for all of them, the story player for one by id. Files are read
// and parsed within one event-loop step, so overlapping requests never interleave.
class StoryLoaderService {
public:
    using EpisodePtr = std::shared_ptr<const StoryEpisode>;
    using EpisodeList = std::vector<EpisodePtr>;

    static constexpr const char* kEpisodeFolder = "assets/story/episodes/";
    static constexpr const char* kManifest = "assets/story/episodes/manifest.json";
    // Loaded, with every demo episode present, when the manifest cannot serve.
    static constexpr const char* kFallbackEpisode = "ep_00_test";

    static StoryLoaderService& instance();
    // Forgets every episode and the list, as at process start (tests).
    static void resetForTesting();

    // The episode of the id: the cached one at once, else read from its file and cached. None when
    // it cannot be read (printed), and then nothing is cached, so a later call reads again. Never
    // fails.
    QCoro::Task<EpisodePtr> loadEpisode(std::string id);
    // Every episode the manifest lists that reads, sorted by order (ties keep manifest order);
    // built once and the same list answered after. A manifest entry that is not an id, or names an
    // id listed before, is skipped with its own line; an episode file whose id another file gave
    // first is skipped with a line naming both. Never fails.
    QCoro::Task<std::shared_ptr<const EpisodeList>> getAllEpisodes();

    // Whether an id can name an episode file: letters, digits, "_" and "-" only.
    static bool isValidEpisodeId(const std::string& id);

private:
    StoryLoaderService() = default;

    EpisodePtr loadEpisodeNow(const std::string& id);
    // The manifest's ids, bad entries told and skipped; throws with the reason when the manifest
    // as a whole cannot serve.
    static std::vector<std::string> readManifest();
    // The proving ground and the names of the demo episode files present, for a manifest that
    // cannot serve.
    std::vector<std::string> fallbackIds();

    std::vector<std::pair<std::string, EpisodePtr>> m_cache;
    std::shared_ptr<const EpisodeList> m_allEpisodes;
};

} // namespace zd
