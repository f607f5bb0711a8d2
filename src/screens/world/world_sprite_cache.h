#pragma once

#include <QImage>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace zd {

// The decoded sprite images of the process, by asset path. Painters cannot wait for a file, so
// they ask on every frame: the first request starts the decode on a later step and answers
// nothing; once it has finished the image is answered. A path whose file is missing or cannot be
// decoded is reported once and never tried again. Nothing is evicted, and nobody is notified: a
// painter draws a stand-in meanwhile and finds the image on a later frame by itself.
class WorldSpriteCache {
public:
    static WorldSpriteCache& instance();
    // Forgets every image and failure and drops decodes on their way (tests).
    static void resetInstance();

    WorldSpriteCache();
    ~WorldSpriteCache();
    WorldSpriteCache(const WorldSpriteCache&) = delete;
    WorldSpriteCache& operator=(const WorldSpriteCache&) = delete;

    // The image of the asset path when it is decoded; otherwise nothing (and the first request
    // starts the decode).
    std::optional<QImage> imageFor(const std::string& path);
    // The same without a copy: the cache's own image, which stays as long as the cache does, or
    // none while it is not decoded (and the first request starts the decode).
    const QImage* decoded(const std::string& path);

    bool isPending(const std::string& path) const { return m_state->pending.contains(path); }
    bool hasFailed(const std::string& path) const { return m_state->failed.contains(path); }

private:
    struct State {
        std::map<std::string, QImage> images;
        std::set<std::string> pending;
        std::set<std::string> failed;
    };
    static void decode(const std::shared_ptr<State>& state, const std::string& path);

    std::shared_ptr<State> m_state;
};

// The process-wide cache, made on first use.
inline WorldSpriteCache& worldSpriteCache() { return WorldSpriteCache::instance(); }

} // namespace zd
