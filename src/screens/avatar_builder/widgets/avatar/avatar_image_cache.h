#pragma once

// Avatar pictures from the assets, each read and decoded once per run: every later request, and
// every request made while the first load runs, gets the same picture. A load that fails is not
// remembered, so the next request reads the file again. Pictures are never dropped.

#include "platform/async.h"

#include <QCoroTask>
#include <QImage>

#include <memory>
#include <string>
#include <unordered_map>

namespace zd {

using AvatarPicture = std::shared_ptr<const QImage>;

class AvatarImageCache {
public:
    static AvatarImageCache& instance();
    // Forgets every picture and load (tests); loads under way then end without being stored.
    static void resetInstance();

    // The decoded picture of a path relative to the asset root ("avatar/bodies/male.png"), or none.
    QCoro::Task<AvatarPicture> loadImage(std::string path);

    // How many times a file was read and decoded (tests, benchmarks).
    int readCount() const { return m_readCount; }
    std::size_t loadedCount() const { return m_loaded.size(); }

private:
    AvatarImageCache() = default;
    AvatarPicture _loadFromAsset(const std::string& path);

    std::unordered_map<std::string, AvatarPicture> m_loaded;
    std::unordered_map<std::string, Completer<AvatarPicture>> m_pending;
    int m_readCount = 0;
};

} // namespace zd
