#include "platform/files.h"

#include <QCoreApplication>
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
} // namespace

std::optional<std::string> writeFileAtomically(const std::string& path, std::string_view bytes) {
    const QString target = QString::fromStdString(path);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        return "cannot open " + path + " for writing: " + file.errorString().toStdString();
    }
    const auto written = file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size())) {
        const auto error = file.errorString().toStdString();
        file.cancelWriting();
        return "cannot write " + path + ": " + error;
    }
    if (!file.commit()) {
        return "cannot replace " + path + ": " + file.errorString().toStdString();
    }
    return std::nullopt;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray data = file.readAll();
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

void setLocalDataFolderOverride(std::optional<std::string> folder) { localOverride() = std::move(folder); }

std::string appDataFolder() { return localDataFolder() + "/ZerithDromen"; }

std::string executableFolder() {
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath().toStdString();
    }
    return QDir::currentPath().toStdString();
}

} // namespace zd
