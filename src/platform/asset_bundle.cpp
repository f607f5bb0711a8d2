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

std::optional<std::string> AssetBundle::resolve(const std::string& assetPath, std::string* error) const {
    const auto refuse = [&](const std::string& why) -> std::optional<std::string> {
        if (error != nullptr) {
            *error = why;
        }
        return std::nullopt;
    };
    QString path = QString::fromStdString(assetPath);
    path.replace('\\', '/');
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path.contains(':')) {
        return refuse("not an asset path");
    }
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned != "assets" && !cleaned.startsWith("assets/")) {
        return refuse("not an asset path");
    }
    if (cleaned.split('/').contains("..")) {
        return refuse("not an asset path");
    }
    const QDir rootDir(QString::fromStdString(m_root));
    const QString file = rootDir.filePath(cleaned);
    // A link is judged by where it leads: the real path of the file (every linked folder on
    // the way resolved) must lie in the real assets folder. A dangling link leads nowhere.
    const QFileInfo info(file);
    if (info.exists() || info.isSymLink()) {
        const QString real = info.canonicalFilePath();
        const QString assetsReal = QString::fromStdString(assetsRealPath());
        const bool inside =
            !real.isEmpty() && !assetsReal.isEmpty() && (real == assetsReal || real.startsWith(assetsReal + '/'));
        if (!inside) {
            return refuse("the file's real path lies outside the assets folder");
        }
    }
    return file.toStdString();
}

std::optional<std::string> AssetBundle::loadString(const std::string& assetPath, std::string* error) const {
    const auto file = resolve(assetPath, error);
    if (!file) {
        return std::nullopt;
    }
    auto text = readWholeFile(*file);
    if (!text && error != nullptr) {
        *error = "the file cannot be read";
    }
    return text;
}

bool AssetBundle::exists(const std::string& assetPath) const {
    const auto file = resolve(assetPath);
    return file && QFileInfo(QString::fromStdString(*file)).isFile();
}

const std::string& AssetBundle::assetsRealPath() const {
    if (m_assetsRealPath.empty()) {
        // Not kept while the folder is missing: it is looked for again next time.
        const QDir rootDir(QString::fromStdString(m_root));
        m_assetsRealPath = QFileInfo(rootDir.filePath("assets")).canonicalFilePath().toStdString();
    }
    return m_assetsRealPath;
}

void AssetBundle::refresh() const {
    m_manifest.reset();
    m_assetsRealPath.clear();
}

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
