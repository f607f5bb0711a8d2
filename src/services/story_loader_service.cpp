/*
 * Loads story episodes from the asset bundle and builds the ordered list of them. getAllEpisodes
 * takes file names from the manifest, or from a scan for demo episodes when the manifest cannot be
 * read, and loads each through loadEpisodeNow, which keeps what it has read in m_cache. Episodes
 * are looked up by file name, while duplicates are judged by the id inside the file. Faults in
 * single files or entries are logged and skipped, so the rest of the story stays available.
 */
#include "services/story_loader_service.h"

#include "game/story/story_json.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace zd {

namespace {

// Held by pointer so that resetForTesting can swap the whole service, caches included.
std::unique_ptr<StoryLoaderService>& serviceSlot() {
    static std::unique_ptr<StoryLoaderService> slot;
    return slot;
}

// The largest story file read; a larger one is refused unparsed.
constexpr size_t kMaxStoryFileBytes = 4 * 1024 * 1024;

// Throws with the path in the message, both for a file that cannot be read and for one over the
// size limit.
std::string readAsset(const std::string& path) {
    std::string error;
    std::optional<std::string> text = AssetBundle::instance().loadString(path, &error);
    if (!text) {
        throw std::runtime_error(path + ": " + error);
    }
    if (text->size() > kMaxStoryFileBytes) {
        throw std::runtime_error(path + ": the file holds " + std::to_string(text->size()) + " bytes, more than the " +
                                 std::to_string(kMaxStoryFileBytes) + " a story file may hold");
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

// References obtained from instance() before this call are dangling afterwards.
void StoryLoaderService::resetForTesting() { serviceSlot().reset(new StoryLoaderService()); }

// Letters, digits, "_" and "-" only. Without a slash or a dot an id can name just a file directly
// in the episode folder.
bool StoryLoaderService::isValidEpisodeId(const std::string& id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Returns null on failure, after logging why. Failures are not kept, so the next call tries the
// file again.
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
        // Kept under the name that was asked for, which may differ from the id the episode
        // declares.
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

// Throws when the manifest as a whole is unusable, which sends getAllEpisodes to fallbackIds. The
// result keeps the manifest's order, and that order later decides ties.
std::vector<std::string> StoryLoaderService::readManifest() {
    const Json manifest = storyjson::parseObjectText(readAsset(kManifest), kManifest);
    const auto list = manifest.find("episodes");
    if (list == manifest.end()) {
        storyjson::fail("episodes", "required key is missing");
    }
    if (!list->is_array()) {
        storyjson::fail("episodes", "expected a list, found " + storyjson::describe(*list));
    }
    // One bad entry costs only itself: it is told and the others are kept.
    std::vector<std::string> ids;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& entry = (*list)[i];
        const std::string where = std::string(kManifest) + " episodes[" + std::to_string(i) + "]";
        if (!entry.is_string()) {
            logLine("[StoryLoaderService] Skipped manifest entry " + where + ": expected an episode id, found " +
                    storyjson::describe(entry));
            continue;
        }
        const std::string id = entry.get<std::string>();
        // Only repeated names are dropped here. Whether a name is valid and its file exists shows
        // when loadEpisodeNow tries it.
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            logLine("[StoryLoaderService] Skipped manifest entry " + where + ": episode " + id +
                    " is listed already; the first entry is kept");
            continue;
        }
        ids.push_back(id);
    }
    return ids;
}

// The fallback episode comes first and whether or not it is marked as demo content; the other
// files must carry the mark.
std::vector<std::string> StoryLoaderService::fallbackIds() {
    std::vector<std::string> ids{kFallbackEpisode};
    const std::string folder = kEpisodeFolder;
    std::vector<std::string> paths = AssetBundle::instance().list(folder);
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        if (!path.ends_with(".json") || path == kManifest) {
            continue;
        }
        // Takes off the folder and the 5 characters of ".json", so "intro.json" in the folder
        // gives "intro". A name that still holds a slash lies in a sub-folder and is passed over.
        const std::string name = path.substr(folder.size(), path.size() - folder.size() - 5);
        if (name.find('/') != std::string::npos || name == kFallbackEpisode || !isValidEpisodeId(name)) {
            continue;
        }
        // The mark is inside the file, so each candidate is loaded in full. m_cache keeps them,
        // and getAllEpisodes does not read them a second time.
        if (const EpisodePtr episode = loadEpisodeNow(name); episode && episode->isDemoContent) {
            ids.push_back(name);
        }
    }
    return ids;
}

// Builds the list on the first call and hands out the same shared object afterwards. It is const,
// so callers cannot change each other's view.
QCoro::Task<std::shared_ptr<const StoryLoaderService::EpisodeList>> StoryLoaderService::getAllEpisodes() {
    // Handed out as a copy of the pointer: co_return of a member lvalue would move it out.
    const auto kept = [this] { return std::shared_ptr<const EpisodeList>(m_allEpisodes); };
    if (m_allEpisodes) {
        co_return kept();
    }
    std::vector<std::string> ids;
    bool fromManifest = true;
    try {
        ids = readManifest();
    } catch (const std::exception& error) {
        // The proving ground and every demo episode present, so a demo keeps its story.
        logLine(std::string("[StoryLoaderService] Error loading episode manifest: ") + error.what());
        ids = fallbackIds();
        // Remembered because an empty list is treated differently at the end: one from a readable
        // manifest is kept, one from the fallback is not.
        fromManifest = false;
    }
    EpisodeList episodes;
    // Which file gave each episode id, so a second file claiming an id is told and left out.
    std::vector<std::pair<std::string, std::string>> sources;
    for (const std::string& name : ids) {
        EpisodePtr episode = loadEpisodeNow(name);
        if (!episode) {
            continue;
        }
        // Compares the ids the episodes declare. If the files "a" and "b" both declare "x", "a"
        // stays and "b" is logged and left out, whatever their order values are.
        const auto first = std::find_if(sources.begin(), sources.end(),
                                        [&](const auto& source) { return source.first == episode->id; });
        if (first != sources.end()) {
            logLine("[StoryLoaderService] Skipped episode file " + std::string(kEpisodeFolder) + name +
                    ".json: its id " + episode->id + " is already used by " + kEpisodeFolder + first->second +
                    ".json; the first is kept");
            continue;
        }
        sources.emplace_back(episode->id, name);
        episodes.push_back(std::move(episode));
    }
    // Stable, so episodes with equal order values stay as listed: a with 2, b with 1 and c with 1
    // become b, c, a.
    std::stable_sort(episodes.begin(), episodes.end(),
                     [](const EpisodePtr& a, const EpisodePtr& b) { return a->order < b->order; });
    if (!fromManifest && episodes.empty()) {
        co_return std::make_shared<const EpisodeList>(); // not kept: a later call reads again
    }
    m_allEpisodes = std::make_shared<const EpisodeList>(std::move(episodes));
    co_return kept();
}

} // namespace zd
