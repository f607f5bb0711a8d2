#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// Writes the whole file through a temporary beside it, flushed and renamed into place,
// so a reader sees the old file or the new one, never half of either. On failure the old
// file is untouched and the error text is returned.
std::optional<std::string> writeFileAtomically(const std::string& path, std::string_view bytes);

// Removes what an atomic write of path leaves behind when the process is killed between
// creating its temporary file and the rename: regular files beside path named after it
// plus a dot and six letters ("preferences.json.aBcDeF"), last written before this process
// started (a newer one may be the write in progress of another running copy). Nothing else
// is touched. Answers the names of the files removed.
std::vector<std::string> removeLeftoverTemporaryFiles(const std::string& path);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// The per-user local data folder: LOCALAPPDATA when set, else the platform's per-user data
// folder ($XDG_DATA_HOME or ~/.local/share on Linux). Tests point it elsewhere.
std::string localDataFolder();
void setLocalDataFolderOverride(std::optional<std::string> folder);

// This program's own folder under the local data folder ("<local>/ZerithDromen").
std::string appDataFolder();

// The folder of the running executable.
std::string executableFolder();

} // namespace zd
