/*
 * Loads avatar pictures through one shared cache. A request is answered from the decoded pictures,
 * joins a load already running for its path, or starts a new one that waits one step before
 * reading.
 */
#include "screens/avatar_builder/widgets/avatar/avatar_image_cache.h"

#include "platform/asset_bundle.h"

#include <QImageReader>

namespace zd {

namespace {

// Shared rather than unique ownership, so that a waiting load can hold a weak pointer and notice a
// reset.
std::shared_ptr<AvatarImageCache>& avatarImageCacheSlot() {
    static std::shared_ptr<AvatarImageCache> cache;
    return cache;
}

} // namespace

AvatarImageCache& AvatarImageCache::instance() {
    auto& cache = avatarImageCacheSlot();
    if (!cache) {
        cache.reset(new AvatarImageCache());
    }
    return *cache;
}

void AvatarImageCache::resetInstance() { avatarImageCacheSlot().reset(); }

QCoro::Task<AvatarPicture> AvatarImageCache::loadImage(std::string path) {
    // Named values, not an if statement's own variable: g++ 12 gives such a variable's value back
    // empty from a coroutine that ends without waiting.
    const auto found = m_loaded.find(path);
    if (found != m_loaded.end()) {
        AvatarPicture cached = found->second;
        co_return cached;
    }
    const auto running = m_pending.find(path);
    if (running != m_pending.end()) {
        // A copy, since the running load erases the map entry before it completes.
        const Completer<AvatarPicture> shared = running->second;
        AvatarPicture picture = co_await shared;
        co_return picture;
    }
    Completer<AvatarPicture> done;
    m_pending.emplace(path, done);
    // The read waits a step, so that every request made meanwhile joins this one.
    std::weak_ptr<AvatarImageCache> alive = avatarImageCacheSlot();
    co_await yieldNow();
    // After the wait this object may be gone, so no member is touched until the lock succeeds;
    // those who joined still get an empty picture.
    auto cache = alive.lock();
    if (!cache || cache.get() != this) {
        done.complete(AvatarPicture{});
        co_return AvatarPicture{};
    }
    AvatarPicture picture = _loadFromAsset(path);
    // Both maps are settled before completion: a waiter that asks again finds the picture, or
    // after a failure starts a new read.
    m_pending.erase(path);
    if (picture) {
        m_loaded.emplace(path, picture);
    }
    done.complete(picture);
    co_return picture;
}

AvatarPicture AvatarImageCache::_loadFromAsset(const std::string& path) {
    // Failed attempts count too, even when the path does not resolve.
    ++m_readCount;
    const std::optional<std::string> file = AssetBundle::instance().resolve("assets/" + path);
    if (!file) {
        return nullptr;
    }
    QImageReader reader(QString::fromStdString(*file));
    QImage image = reader.read();
    if (image.isNull()) {
        return nullptr;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return std::make_shared<const QImage>(std::move(image));
}

} // namespace zd
