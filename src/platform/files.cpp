/*
 * Writes files atomically, reads them whole, removes temporaries that interrupted writes left, and
 * works out the program's folders. Failures come back as values: an error text from a write,
 * nothing from a read. The clean-up relies on the name form QSaveFile gives its temporaries and on
 * the process start time. The folder lookup shares one override, consulted afresh on each call.
 */
#include "platform/files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace zd {

namespace {
std::optional<std::string>& localOverride() {
    static std::optional<std::string> folder;
    return folder;
}

// Taken while the program loads, before any store is opened or written.
const QDateTime kProcessStart = QDateTime::currentDateTimeUtc();

// The name an atomic write gives its temporary file: the target's name, a dot, six letters.
bool isTemporaryNameOf(const QString& name, const QString& target) {
    constexpr qsizetype kRandomPart = 6;
    // For "a.json" (6 characters) a match has 6 + 1 + 6 = 13: "a.json.aBcDeF" passes, "a.json.bak"
    // fails on length, "a.json.12ab34" on its digits.
    if (name.size() != target.size() + 1 + kRandomPart || !name.startsWith(target + '.')) {
        return false;
    }
    for (qsizetype i = target.size() + 1; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            return false;
        }
    }
    return true;
}
} // namespace

std::optional<std::string> writeFileAtomically(const std::string& path, std::string_view bytes) {
    const QString target = QString::fromStdString(path);
    // QSaveFile creates no folders. The result is not checked here because a missing folder makes
    // the open below fail.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        return "cannot open " + path + " for writing: " + file.errorString().toStdString();
    }
    const auto written = file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size())) {
        // Copied first, since cancelWriting() replaces the error text with its own.
        const auto error = file.errorString().toStdString();
        file.cancelWriting();
        return "cannot write " + path + ": " + error;
    }
    // Buffered data may fail only now, so a full write() count does not yet mean success.
    if (!file.commit()) {
        return "cannot replace " + path + ": " + file.errorString().toStdString();
    }
    return std::nullopt;
}

std::vector<std::string> removeLeftoverTemporaryFiles(const std::string& path) {
    std::vector<std::string> removed;
    const QFileInfo target(QString::fromStdString(path));
    const QDir folder = target.absoluteDir();
    if (!folder.exists()) {
        return removed;
    }
    const QString targetName = target.fileName();
    const auto entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // isFile() follows symbolic links, so links need their own test.
        if (entry.isSymLink() || !entry.isFile() || !isTemporaryNameOf(entry.fileName(), targetName)) {
            continue;
        }
        if (entry.lastModified().toUTC() >= kProcessStart) {
            continue;
        }
        // A file that cannot be removed is left out of the answer and stays for a later call.
        if (QFile::remove(entry.absoluteFilePath())) {
            removed.push_back(entry.fileName().toStdString());
        }
    }
    return removed;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray data = file.readAll();
    // The explicit size keeps NUL bytes; an empty file gives an empty string, not nothing.
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

std::string localDataFolder() {
    if (localOverride()) {
        return *localOverride();
    }
    const QByteArray fromEnv = qgetenv("LOCALAPPDATA");
    if (!fromEnv.isEmpty()) {
        return QString::fromLocal8Bit(fromEnv).toStdString();
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

// Passing nothing restores the normal lookup from the next call on.
void setLocalDataFolderOverride(std::optional<std::string> folder) { localOverride() = std::move(folder); }

std::string appDataFolder() { return localDataFolder() + "/ZerithDromen"; }

std::string executableFolder() {
    // Qt needs the application object to know this path; before it exists, the current folder
    // stands in.
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath().toStdString();
    }
    return QDir::currentPath().toStdString();
}

} // namespace zd
