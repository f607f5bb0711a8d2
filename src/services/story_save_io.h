#pragma once

// The story saves folder and its files. Every write goes through a temporary file beside the
// target that is flushed to the disk and renamed over it, so a kill at any moment leaves the old
// file or the new one. The functions do all their file work within the event-loop step that calls
// them, so two writes of one file never overlap. Used by the story save service only.

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace zd {

// The folder of the story saves, the sibling "story_saves" of the databases folder, created with
// its parents when missing. Throws when the database factory is not installed yet or the folder
// cannot be made.
std::string storySavesDir();

// Whether a name can name a file of the saves folder: not empty, no path separator, not "." or
// "..", no NUL. Every function below refuses (std::invalid_argument) any other name, so nothing
// from outside reaches beyond the folder.
bool isPlainSaveName(const std::string& name);

// The text of the file of that name, or none when it does not exist. Throws when it exists and
// cannot be read.
QCoro::Task<std::optional<std::string>> readStorySave(std::string name);
// The safe write: the old file (when there is one) is copied to ".backup/<name>.bak" (a failure
// there is passed over), the text goes to "<name>.tmp", flushed to the disk, and that is renamed
// over the target. Failures of the last two steps throw, and the old file is left as it was.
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
// Copies the file's current content to ".backup/" + name + suffix, replacing an older copy; false
// when the file is missing or the copy failed.
bool copyStorySaveToBackup(const std::string& name, const std::string& suffix);

} // namespace zd
