/*
 * Reads, writes, backs up, moves aside and deletes files in the story saves folder. Operations on
 * a named file start at fileOf, which checks the name and then asks savesPath for the folder;
 * savesPath also creates it and clears stale temporaries on first use. A write copies the old
 * content to the backup folder, then replaceDurably writes, flushes, closes and renames, in that
 * order; backups take the same route. The step hook and the set of opened folders are shared by
 * the whole process. The coroutine forms at the end simply run the synchronous ones.
 */
#include "services/story_save_io.h"

#include "data/database_helper.h"
#include "platform/log.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zd {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBackupFolder = ".backup";
constexpr std::string_view kTemporarySuffix = ".tmp";

std::function<void(std::string_view)>& stepHook() {
    static std::function<void(std::string_view)> hook;
    return hook;
}

// Does nothing unless a test has set a hook.
void reachStep(std::string_view step) {
    if (stepHook()) {
        stepHook()(step);
    }
}

// The folders whose leftovers this process has already looked for.
std::set<std::string>& openedFolders() {
    static std::set<std::string> folders;
    return folders;
}

// The temporary a write of this process goes through: "<file>.<process id>.tmp" beside the file.
fs::path temporaryOf(const fs::path& file) {
    // It sits beside the target because a rename is atomic only within one file system. Process
    // 4312 writing "a.json" uses "a.json.4312.tmp", and the id later tells whether the writer
    // still runs.
    return file.parent_path() / (file.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
}

// Whether a file is what a killed write left: a temporary of another process that is no longer
// running, or one of the fixed name "<file>.tmp" that earlier versions used.
bool isLeftoverTemporary(const std::string& name) {
    if (name.size() <= kTemporarySuffix.size() || !name.ends_with(kTemporarySuffix)) {
        return false;
    }
    // For "a.json.4312.tmp" the stem is "a.json.4312" and "4312" is read as the process id. For
    // "a.json.tmp" the stem is "a.json", and "json" is no number, so the fixed-name rule decides.
    const std::string_view stem(name.data(), name.size() - kTemporarySuffix.size());
    const size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string_view digits = stem.substr(dot + 1);
    long pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // The whole part must be one positive number; "12ab" stops the parse early and fails. Zero and
    // negative values must not reach kill, where they address process groups.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || pid <= 0) {
        return stem.ends_with(".json") || stem.ends_with(".bak"); // the old fixed name
    }
    if (pid == static_cast<long>(::getpid())) {
        return false;
    }
    // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH counts as gone:
    // EPERM means it runs under another user, so its file stays. An id since reused by another
    // process also keeps the file.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void removeLeftoversIn(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return;
    }
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::error_code entryError;
        const std::string name = entry.path().filename().string();
        // The link test is needed because is_regular_file follows links. The removal comes last in
        // the chain, so the line is printed only when a file really went.
        if (!entry.is_symlink(entryError) && entry.is_regular_file(entryError) && isLeftoverTemporary(name) &&
            fs::remove(entry.path(), entryError)) {
            logLine("[StorySave] Removed leftover temporary file " + name);
        }
    }
}

fs::path savesPath() {
    const fs::path databases = fs::path(DatabaseHelper::databaseDirectory()).lexically_normal();
    const fs::path folder = databases.parent_path() / "story_saves";
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        fs::create_directories(folder); // throws fs::filesystem_error with the path
    }
    // Writes killed before their rename leave temporaries that nothing else would remove.
    if (openedFolders().insert(folder.string()).second) {
        // Reached once per folder path, since insert reports success only for a new entry; a
        // different databases folder gets its own sweep.
        removeLeftoversIn(folder);
        removeLeftoversIn(folder / kBackupFolder);
    }
    return folder;
}

fs::path fileOf(const std::string& name) {
    // Checked before savesPath, so a bad name throws without creating the folder.
    if (!isPlainSaveName(name)) {
        throw std::invalid_argument("not a story save name: \"" + name + "\"");
    }
    return savesPath() / name;
}

// The code is passed in because callers may have to close the descriptor first, and close can
// overwrite errno.
std::string systemError(const std::string& what, const fs::path& path, int code) {
    return what + " " + path.string() + ": " + std::strerror(code);
}

// Writes the whole text to the file (created or emptied) and makes it durable before answering.
void writeDurably(const fs::path& path, const std::string& text) {
    // O_TRUNC empties a temporary of the same name that is still there. O_NOFOLLOW makes the open
    // fail when that name is a symbolic link, and O_CLOEXEC keeps the descriptor from programs
    // this process starts.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        throw std::runtime_error(systemError("cannot open", path, errno));
    }
    reachStep("temporary opened");
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take fewer bytes than asked, so the loop continues from done: if 4096 of
        // 10000 bytes are taken, 5904 remain. EINTR means nothing was written yet, and the same
        // stretch is tried again.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int code = errno;
            ::close(fd);
            throw std::runtime_error(systemError("cannot write", path, code));
        }
        done += static_cast<std::size_t>(n);
    }
    reachStep("temporary written");
    // The flush has to precede the rename; otherwise a power cut could leave the target's name on
    // content that never reached the disk.
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        throw std::runtime_error(systemError("cannot flush", path, code));
    }
    // close can report a late write error, so its failure also keeps the rename from happening.
    if (::close(fd) != 0) {
        throw std::runtime_error(systemError("cannot close", path, errno));
    }
    reachStep("temporary flushed");
}

// Writes the text to the file through its own temporary, renamed over it; the temporary goes
// when a step fails.
void replaceDurably(const fs::path& target, const std::string& text) {
    const fs::path temporary = temporaryOf(target);
    try {
        writeDurably(temporary, text);
        // When the target is a link, the link itself is replaced, not the file it leads to.
        fs::rename(temporary, target); // atomic on one file system; throws with both paths
    } catch (...) {
        // Removal reports into an ignored code, so its own failure cannot take the place of the
        // exception rethrown below.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    reachStep("renamed");
}

// Where a link leads must stay inside the folder that holds it.
void refuseLinkOutside(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(path, error)) {
        return;
    }
    const fs::path real = fs::weakly_canonical(path, error);
    // The folder is resolved too, so a saves folder itself reached through a link still compares
    // equal. Only direct children pass: a link to a file in ".backup" is refused.
    const fs::path folder = fs::weakly_canonical(path.parent_path(), error);
    if (error || real.parent_path() != folder) {
        throw std::runtime_error(path.string() + " is a link to " + real.string() +
                                 ", outside the saves folder: refused");
    }
}

} // namespace

std::string storySavesDir() { return savesPath().string(); }

bool isPlainSaveName(const std::string& name) {
    // An embedded NUL would cut the name short once it became a C string, so another file would be
    // opened.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

std::optional<std::string> readStorySaveNow(const std::string& name) {
    const fs::path path = fileOf(name);
    std::error_code error;
    // symlink_status looks at the entry itself, so a link leading nowhere counts as present and
    // fails in the checks below instead of passing for a missing save.
    if (!fs::exists(fs::symlink_status(path, error))) {
        return std::nullopt;
    }
    refuseLinkOutside(path);
    if (!fs::is_regular_file(path, error)) {
        throw std::runtime_error(path.string() + " is not a file");
    }
    // Exactly 8388608 bytes are still accepted. When the size cannot be had, the read below
    // decides.
    if (const std::uintmax_t size = fs::file_size(path, error); !error && size > kMaxStorySaveBytes) {
        throw std::runtime_error(path.string() + " holds " + std::to_string(size) + " bytes, more than the " +
                                 std::to_string(kMaxStorySaveBytes) + " a story save may hold");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets the fail bit on text, not on in, so it gives an empty string and no
    // error.
    if (in.bad()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::move(text).str();
}

bool copyStorySaveToBackup(const std::string& name, const std::string& suffix) {
    try {
        const fs::path target = fileOf(name);
        std::error_code error;
        if (fs::is_symlink(target, error) || !fs::is_regular_file(target, error)) {
            return false;
        }
        const std::optional<std::string> text = readStorySaveNow(name);
        if (!text) {
            return false;
        }
        const fs::path backups = target.parent_path() / kBackupFolder;
        // A failure here is not looked at: without the folder, the write below cannot open its
        // temporary and the answer becomes false.
        fs::create_directories(backups, error);
        // Through its own temporary, so a kill leaves the older copy or the new one, never an empty one.
        replaceDurably(backups / (name + suffix), *text);
        reachStep("backup renamed");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void writeStorySaveNow(const std::string& name, const std::string& text) {
    const fs::path target = fileOf(name);
    std::error_code error;
    // Must come before the replacement, while the old content is still there. One generation is
    // kept: after writing A, B and C, the file holds C and the backup B.
    if (fs::exists(target, error)) {
        // The previous content, for a player who wants it back; a write never waits on it.
        copyStorySaveToBackup(name, ".bak");
    }
    replaceDurably(target, text);
}

std::optional<std::string> moveStorySaveAside(const std::string& name, const std::string& suffix) {
    try {
        const fs::path target = fileOf(name);
        std::error_code error;
        if (!fs::exists(fs::symlink_status(target, error))) {
            return std::nullopt;
        }
        const fs::path backups = target.parent_path() / kBackupFolder;
        fs::create_directories(backups, error);
        fs::path aside = backups / (name + suffix);
        // Earlier copies are kept: with the plain name and ".2" taken, the move goes to ".3". A
        // link leading nowhere counts as taken too.
        for (int n = 2; fs::exists(fs::symlink_status(aside, error)) && n < 1000; ++n) {
            aside = backups / (name + suffix + "." + std::to_string(n));
        }
        // The rename acts on the entry without reading it, so content that readStorySaveNow
        // refuses can still be moved.
        fs::rename(target, aside);
        return aside.string();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void deleteStorySaveNow(const std::string& name) {
    const fs::path target = fileOf(name);
    std::error_code error;
    // exists follows links and would miss one leading nowhere, hence the separate test. remove
    // takes away the link, not its target, and throws when it fails.
    if (fs::is_symlink(target, error) || fs::exists(target, error)) {
        fs::remove(target);
    }
}

std::vector<std::string> listStorySaveFilesNow() {
    std::vector<std::string> names;
    // Looking the folder up creates it, so a missing one lists as empty.
    const fs::path folder = savesPath();
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::error_code error;
        const std::string name = entry.path().filename().string();
        // The length test leaves out a file named just ".json". Temporaries end in ".tmp" and
        // never match.
        if (entry.is_regular_file(error) && name.size() > 5 && name.ends_with(".json")) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> listStorySaveNamesNow() {
    std::vector<std::string> names;
    const fs::path folder = savesPath();
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name.ends_with(".json")) {
            names.push_back(name);
        }
    }
    // Directory iteration has no set order; sorting gives the same answer for the same files.
    std::sort(names.begin(), names.end());
    return names;
}

// An empty function turns the hook off again.
void setStorySaveStepHookForTesting(std::function<void(std::string_view step)> hook) { stepHook() = std::move(hook); }

void forgetOpenedStorySaveFoldersForTesting() { openedFolders().clear(); }

// A QCoro task starts at once, so the file work is done when the call returns; an exception is
// kept in the task and thrown where it is awaited.
QCoro::Task<std::optional<std::string>> readStorySave(std::string name) { co_return readStorySaveNow(name); }

QCoro::Task<void> writeStorySave(std::string name, std::string text) {
    writeStorySaveNow(name, text);
    co_return;
}

QCoro::Task<void> deleteStorySave(std::string name) {
    deleteStorySaveNow(name);
    co_return;
}

QCoro::Task<std::vector<std::string>> listStorySaveFiles() { co_return listStorySaveFilesNow(); }

} // namespace zd
