#include "services/story_save_io.h"

#include "data/database_helper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zd {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBackupFolder = ".backup";

fs::path savesPath() {
    const fs::path databases = fs::path(DatabaseHelper::databaseDirectory()).lexically_normal();
    const fs::path folder = databases.parent_path() / "story_saves";
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        fs::create_directories(folder); // throws fs::filesystem_error with the path
    }
    return folder;
}

fs::path fileOf(const std::string& name) {
    if (!isPlainSaveName(name)) {
        throw std::invalid_argument("not a story save name: \"" + name + "\"");
    }
    return savesPath() / name;
}

std::string systemError(const std::string& what, const fs::path& path, int code) {
    return what + " " + path.string() + ": " + std::strerror(code);
}

// Writes the whole text to the file (created or emptied) and makes it durable before answering.
void writeDurably(const fs::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error(systemError("cannot open", path, errno));
    }
    std::size_t done = 0;
    while (done < text.size()) {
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
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        throw std::runtime_error(systemError("cannot flush", path, code));
    }
    if (::close(fd) != 0) {
        throw std::runtime_error(systemError("cannot close", path, errno));
    }
}

} // namespace

std::string storySavesDir() { return savesPath().string(); }

bool isPlainSaveName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

std::optional<std::string> readStorySaveNow(const std::string& name) {
    const fs::path path = fileOf(name);
    std::error_code error;
    if (!fs::exists(path, error)) {
        return std::nullopt;
    }
    if (!fs::is_regular_file(path, error)) {
        throw std::runtime_error(path.string() + " is not a file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::move(text).str();
}

bool copyStorySaveToBackup(const std::string& name, const std::string& suffix) {
    try {
        const fs::path target = fileOf(name);
        std::error_code error;
        if (!fs::is_regular_file(target, error)) {
            return false;
        }
        const fs::path backups = target.parent_path() / kBackupFolder;
        fs::create_directories(backups, error);
        return fs::copy_file(target, backups / (name + suffix), fs::copy_options::overwrite_existing, error) && !error;
    } catch (const std::exception&) {
        return false;
    }
}

void writeStorySaveNow(const std::string& name, const std::string& text) {
    const fs::path target = fileOf(name);
    std::error_code error;
    if (fs::exists(target, error)) {
        // The previous content, for a player who wants it back; a write never waits on it.
        copyStorySaveToBackup(name, ".bak");
    }
    const fs::path temporary = target.parent_path() / (name + ".tmp");
    writeDurably(temporary, text);
    fs::rename(temporary, target); // atomic on one file system; throws with both paths
}

void deleteStorySaveNow(const std::string& name) {
    const fs::path target = fileOf(name);
    std::error_code error;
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
        if (entry.is_regular_file(error) && name.size() > 5 && name.ends_with(".json")) {
            names.push_back(name);
        }
    }
    return names;
}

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
