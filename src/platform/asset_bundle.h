#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// The game's content files. Asset paths are relative and begin with "assets/"
// ("assets/cards/tokens/x.json"); they resolve inside the root folder's "assets" folder
// only, so a path read from data can never reach a file outside it. That holds for the
// file's real path too: a symbolic link (or a linked folder) inside the assets folder that
// leads out of it is never followed.
class AssetBundle {
public:
    // root: the folder that holds the "assets" folder (by default the executable's).
    explicit AssetBundle(std::string root);

    static AssetBundle& instance();
    // Points the process-wide bundle at another root (tests, tools).
    static void setInstanceRoot(const std::string& root);

    const std::string& root() const { return m_root; }

    // The file the asset path names, or nothing when the path, or the real path of an
    // existing file, leaves the assets folder. A missing file resolves to where it would be.
    // With error, the reason for nothing.
    std::optional<std::string> resolve(const std::string& assetPath, std::string* error = nullptr) const;

    // The asset's text; nothing when it does not resolve or cannot be read, the reason in
    // error ("the file's real path lies outside the assets folder").
    std::optional<std::string> loadString(const std::string& assetPath, std::string* error = nullptr) const;
    bool exists(const std::string& assetPath) const;

    // Every asset path (files only) that begins with prefix, sorted. The listing is the
    // bundle's manifest, read once from disk and kept until refresh().
    std::vector<std::string> list(const std::string& prefix) const;
    // Forgets the manifest and the assets folder's real path, to be read again.
    void refresh() const;

private:
    // The real path of the assets folder, found on first use: every file is judged against it.
    const std::string& assetsRealPath() const;
    // The assets folder, held open from first use to judge plain paths against; -1 while missing.
    int assetsFolder() const;

    // Closes the folder when the last bundle that shares it goes.
    struct FolderHandle {
        explicit FolderHandle(int opened) : fd(opened) {}
        ~FolderHandle();
        FolderHandle(const FolderHandle&) = delete;
        FolderHandle& operator=(const FolderHandle&) = delete;
        int fd;
    };

    std::string m_root;
    mutable std::shared_ptr<std::vector<std::string>> m_manifest;
    mutable std::string m_assetsRealPath;
    mutable std::shared_ptr<const FolderHandle> m_assetsFolder;
};

} // namespace zd
