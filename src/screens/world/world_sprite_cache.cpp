/*
 * Decodes sprite images outside the caller's frame. A lookup answers from the images, or marks the
 * path pending and posts the decode to the loop; the decode then files the path under images or
 * failures. These three collections live in one shared State without a lock, so lookups and
 * decodes belong on the same thread.
 */
#include "screens/world/world_sprite_cache.h"

#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/log.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>

namespace zd {

namespace {

std::unique_ptr<WorldSpriteCache>& globalCache() {
    static std::unique_ptr<WorldSpriteCache> cache;
    return cache;
}

// The asset's first frame, or the reason it has none.
std::optional<QImage> readFirstFrame(const std::string& path, std::string& error) {
    const auto file = AssetBundle::instance().resolve(path, &error);
    if (!file) {
        return std::nullopt;
    }
    QFile input(QString::fromStdString(*file));
    if (!input.open(QIODevice::ReadOnly)) {
        error = input.errorString().toStdString();
        return std::nullopt;
    }
    QByteArray bytes = input.readAll();
    // The buffer reads from bytes without copying them, so bytes has to outlive the reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull()) {
        error = reader.errorString().toStdString();
        return std::nullopt;
    }
    return image;
}

} // namespace

WorldSpriteCache& WorldSpriteCache::instance() {
    auto& cache = globalCache();
    if (!cache) {
        cache = std::make_unique<WorldSpriteCache>();
    }
    return *cache;
}

void WorldSpriteCache::resetInstance() { globalCache().reset(); }

WorldSpriteCache::WorldSpriteCache() : m_state(std::make_shared<State>()) {}

WorldSpriteCache::~WorldSpriteCache() = default;

std::optional<QImage> WorldSpriteCache::imageFor(const std::string& path) {
    const QImage* image = decoded(path);
    return image != nullptr ? std::optional<QImage>(*image) : std::nullopt;
}

const QImage* WorldSpriteCache::decoded(const std::string& path) {
    const auto found = m_state->images.find(path);
    if (found != m_state->images.end()) {
        // The address stays valid while other images arrive, because a std::map does not move its
        // entries on insertion.
        return &found->second;
    }
    if (!m_state->failed.contains(path) && !m_state->pending.contains(path)) {
        // Marked before the decode starts, so a path is decoded once however many ask for it.
        m_state->pending.insert(path);
        // The step holds the State weakly and captures no this: once the cache is destroyed or
        // reset, lock() gives null and the decode is dropped.
        postToLoop([weak = std::weak_ptr<State>(m_state), path] {
            if (auto state = weak.lock()) {
                decode(state, path);
            }
        });
    }
    return nullptr;
}

void WorldSpriteCache::decode(const std::shared_ptr<State>& state, const std::string& path) {
    std::string error;
    const std::optional<QImage> image = readFirstFrame(path, error);
    if (image) {
        state->images[path] = *image;
        logLine("[WorldSpriteCache] loaded " + path + " (" + std::to_string(image->width()) + "x" +
                std::to_string(image->height()) + ")");
    } else {
        state->failed.insert(path);
        logLine("[WorldSpriteCache] MISSING/undecodable sprite sheet: " + path + " (" + error + ")");
    }
    // Erased only after the outcome is filed, since a path found in none of the three collections
    // would be queued again.
    state->pending.erase(path);
}

} // namespace zd
