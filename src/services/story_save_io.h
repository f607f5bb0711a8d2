#pragma once

// The story saves folder and its files. Every write goes through a temporary file beside the
// target ("<name>.<process id>.tmp") that is flushed to the disk and renamed over it, so a kill at
// any moment leaves the old file or the new one; the temporaries a killed process left are removed
// when a process first opens the folder. The functions do all their file work within the
// event-loop step that calls them, so two writes of one file never overlap. Used by the story save
// service only.

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The largest story save file read; a larger one is refused unread, like any unreadable file.
inline constexpr std::uintmax_t kMaxStorySaveBytes = 8 * 1024 * 1024;

// The folder of the story saves, the sibling "story_saves" of the databases folder, created with
// its parents when missing. Throws when the database factory is not installed yet or the folder
// cannot be made.
std::string storySavesDir();

// Whether a name can name a file of the saves folder: not empty, no path separator, not "." or
// "..", no NUL. Every function below refuses (std::invalid_argument) any other name, so nothing
// from outside reaches beyond the folder.
bool isPlainSaveName(const std::string& name);

// The text of the file of that name, or none when it does not exist. Throws when it exists and
// cannot be read, is not a file, is a link leading outside the folder, or holds more than
// kMaxStorySaveBytes.
QCoro::Task<std::optional<std::string>> readStorySave(std::string name);
// The safe write: the old file (when there is one) is copied to ".backup/<name>.bak" through its
// own temporary (a failure there is passed over), the text goes to the temporary, flushed to the
// disk, and that is renamed over the target. Failures of the last two steps throw, the temporary
// is removed and the old file is left as it was.
QCoro::Task<void> writeStorySave(std::string name, std::string text);
// Deletes the file when it exists; no backup is made.
QCoro::Task<void> deleteStorySave(std::string name);
// The names of the plain files directly in the folder ending in ".json"; empty when the folder is
// missing.
QCoro::Task<std::vector<std::string>> listStorySaveFiles();

// The synchronous forms of the functions above.
std::optional<std::string> readStorySaveNow(const std::string& name);
void writeStorySaveNow(const std::string& name, const std::string& text);
void deleteStorySaveNow(const std::string& name);
std::vector<std::string> listStorySaveFilesNow();
// Copies the file's current content to ".backup/" + name + suffix through a temporary, replacing
// an older copy; false when the file is missing, a link, or the copy failed.
bool copyStorySaveToBackup(const std::string& name, const std::string& suffix);
// Moves whatever stands under that name (a file, a folder, a link) to ".backup/" + name + suffix
// (numbered ".2", ".3", ... when taken); the new path, or none when nothing was there or the move
// failed.
std::optional<std::string> moveStorySaveAside(const std::string& name, const std::string& suffix);
// The names of every entry directly in the folder ending in ".json", of any kind, sorted.
std::vector<std::string> listStorySaveNamesNow();

// Called with the name of each step a write reaches ("temporary opened", "temporary written",
// "temporary flushed", "renamed", "backup renamed"), so a test can stop the process there.
void setStorySaveStepHookForTesting(std::function<void(std::string_view step)> hook);
// The next use of a folder looks for leftovers again, as at the start of a process.
void forgetOpenedStorySaveFoldersForTesting();

} // namespace zd
