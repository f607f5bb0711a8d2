#include "platform/asset_bundle.h"

#include "platform/files.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>

namespace zd {

namespace {
// Adds every file under the open folder (named by its asset path) to files and closes the folder:
// hidden ones included, and every link that leads to a file; linked folders are not entered, and
// a folder that cannot be read adds nothing. Each entry's type comes from the folder's own
// listing, so a plain file or folder costs no call of its own (the toolkit's walk, which looked
// every entry up, was some 12 million instructions of each start over the game's 800 files).
void listFolder(int opened, const std::string& name, std::vector<std::string>& files) {
    DIR* folder = ::fdopendir(opened);
    if (folder == nullptr) {
        ::close(opened);
        return;
    }
    const int folderFd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view leaf(entry->d_name);
        if (leaf == "." || leaf == "..") {
            continue;
        }
        unsigned char type = entry->d_type;
        struct stat info {};
        if (type == DT_UNKNOWN) {
            if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : 0;
        }
        std::string path = name + "/" + entry->d_name;
        if (type == DT_REG) {
            files.push_back(std::move(path));
        } else if (type == DT_LNK) {
            if (::fstatat(folderFd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) {
                files.push_back(std::move(path));
            }
        } else if (type == DT_DIR) {
            const int child = ::openat(folderFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                listFolder(child, path, files);
            }
        }
    }
    ::closedir(folder);
}

std::unique_ptr<AssetBundle>& globalBundle() {
    static std::unique_ptr<AssetBundle> bundle;
    return bundle;
}

// A relative path under "assets/" with no empty, "." or ".." step and none of the characters that
// resolve() reads otherwise ("\\" and ":") or that a file name cannot hold.
bool isPlainAssetPath(const std::string& path) {
    return path.starts_with("assets/") && path.find_first_of(std::string_view("\\:\0", 3)) == std::string::npos &&
           path.find("//") == std::string::npos && path.find("/./") == std::string::npos &&
           path.find("/../") == std::string::npos && !path.ends_with("/") && !path.ends_with("/.") &&
           !path.ends_with("/..");
}

// Opens the file at a path relative to the open assets folder in one call, in which the kernel
// refuses every step (a link's target included) that would lead out of the folder: what it opens
// lies in the folder. -1 when it refuses, finds nothing, or cannot judge (an older kernel, an
// absolute link, a rename under way): the caller then judges the file the long way.
int openInsideAssets(int assetsFolder, const char* relative) {
    if (assetsFolder < 0) {
        return -1;
    }
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH;
    return static_cast<int>(::syscall(SYS_openat2, assetsFolder, relative, &how, sizeof how));
}

// Closes the descriptor it holds when it goes.
class AssetFileHandle {
public:
    explicit AssetFileHandle(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    explicit AssetFileHandle(int fd) : m_fd(fd) {}
    ~AssetFileHandle() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    AssetFileHandle(const AssetFileHandle&) = delete;
    AssetFileHandle& operator=(const AssetFileHandle&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// The real path of an open file, as the kernel names it; nothing where it does not say.
std::optional<std::string> openFileRealPath(int fd) {
    char link[PATH_MAX];
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(name.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof link) {
        return std::nullopt;
    }
    return std::string(link, static_cast<size_t>(length));
}

// Everything left to read of the file; nothing on a read error.
std::optional<std::string> readAssetRest(int fd, size_t sizeHint) {
    std::string text;
    text.resize(sizeHint + 1);
    size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            text.resize(text.size() * 2);
        }
        const ssize_t got = ::read(fd, text.data() + used, text.size() - used);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        used += static_cast<size_t>(got);
    }
    text.resize(used);
    return text;
}

// The text of a regular file named by a plain asset path ("assets/cards/x.json") whose real path
// lies in the assets folder, read through one open of it: the file that was opened is judged
// (where the kernel says it lies), not its name. Nothing in every other case (any other
// spelling, a missing file, a folder, a file outside), which loadString then judges the long
// way, with its reason.
std::optional<std::string> loadPlainAssetFile(const std::string& root, const std::string& assetPath,
                                              const std::string& assetsReal, int assetsFolder) {
    if (!isPlainAssetPath(assetPath) || root.empty()) {
        return std::nullopt;
    }
    constexpr size_t kAssetsPrefix = 7; // "assets/"
    const int inside = openInsideAssets(assetsFolder, assetPath.c_str() + kAssetsPrefix);
    const AssetFileHandle file = inside >= 0
                                     ? AssetFileHandle(inside)
                                     : AssetFileHandle(root.back() == '/' ? root + assetPath : root + "/" + assetPath);
    struct stat status {};
    if (file.fd() < 0 || ::fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    if (inside >= 0) {
        return readAssetRest(file.fd(), static_cast<size_t>(status.st_size));
    }
    const auto real = openFileRealPath(file.fd());
    if (!real || assetsReal.empty() || real->compare(0, assetsReal.size(), assetsReal) != 0 ||
        real->size() <= assetsReal.size() || (*real)[assetsReal.size()] != '/') {
        return std::nullopt;
    }
    return readAssetRest(file.fd(), static_cast<size_t>(status.st_size));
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
    if (auto text = loadPlainAssetFile(m_root, assetPath, assetsRealPath(), assetsFolder())) {
        return text;
    }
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

int AssetBundle::assetsFolder() const {
    if (!m_assetsFolder) {
        const std::string& real = assetsRealPath();
        if (real.empty()) {
            return -1;
        }
        m_assetsFolder = std::make_shared<const FolderHandle>(::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    return m_assetsFolder->fd;
}

AssetBundle::FolderHandle::~FolderHandle() {
    if (fd >= 0) {
        ::close(fd);
    }
}

void AssetBundle::refresh() const {
    m_manifest.reset();
    m_assetsRealPath.clear();
    m_assetsFolder.reset();
}

std::vector<std::string> AssetBundle::list(const std::string& prefix) const {
    if (!m_manifest) {
        auto manifest = std::make_shared<std::vector<std::string>>();
        const std::string folder = m_root.empty() ? std::string("assets") : m_root + "/assets";
        const int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (opened >= 0) {
            listFolder(opened, "assets", *manifest);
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
