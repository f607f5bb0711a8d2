#include "platform/asset_bundle.h"

#include "platform/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace zd {

namespace {
std::unique_ptr<AssetBundle>& globalBundle() {
    static std::unique_ptr<AssetBundle> bundle;
    return bundle;
}
} // namespace

AssetBundle::AssetBundle(std::string root) : m_root(std::move(root)) {}

AssetBundle& AssetBundle::instance() {
    auto& bundle = globalBundle();
    if (!bundle) {
        bundle = std::make_unique<AssetBundle>(executableFolder());
    }
    return *bundle;
}

void AssetBundle::setInstanceRoot(const std::string& root) { globalBundle() = std::make_unique<AssetBundle>(root); }

std::optional<std::string> AssetBundle::resolve(const std::string& assetPath) const {
    QString path = QString::fromStdString(assetPath);
    path.replace('\\', '/');
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path.contains(':')) {
        return std::nullopt;
    }
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned != "assets" && !cleaned.startsWith("assets/")) {
        return std::nullopt;
    }
    if (cleaned.split('/').contains("..")) {
        return std::nullopt;
    }
    return QDir(QString::fromStdString(m_root)).filePath(cleaned).toStdString();
}

std::optional<std::string> AssetBundle::loadString(const std::string& assetPath) const {
    const auto file = resolve(assetPath);
    if (!file) {
        return std::nullopt;
    }
    return readWholeFile(*file);
}

bool AssetBundle::exists(const std::string& assetPath) const {
    const auto file = resolve(assetPath);
    return file && QFileInfo(QString::fromStdString(*file)).isFile();
}

void AssetBundle::refresh() const { m_manifest.reset(); }

std::vector<std::string> AssetBundle::list(const std::string& prefix) const {
    if (!m_manifest) {
        auto manifest = std::make_shared<std::vector<std::string>>();
        const QDir rootDir(QString::fromStdString(m_root));
        QDirIterator it(rootDir.filePath("assets"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            manifest->push_back(rootDir.relativeFilePath(it.next()).toStdString());
        }
        std::sort(manifest->begin(), manifest->end());
        m_manifest = std::move(manifest);
    }
    std::vector<std::string> result;
    auto first = std::lower_bound(m_manifest->begin(), m_manifest->end(), prefix);
    for (auto it = first; it != m_manifest->end() && it->compare(0, prefix.size(), prefix) == 0; ++it) {
        result.push_back(*it);
    }
    return result;
}

} // namespace zd
