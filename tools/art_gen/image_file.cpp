/*
 * Writes pictures and raw bytes through one shared routine, which makes the folder, opens a
 * QSaveFile, lets a callback fill it and then commits. The two public functions differ in the
 * callback they pass, and the picture one turns away a null image first. The target changes only
 * at the commit, so a failure before it leaves the old file in place.
 */
#include "image_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <functional>

namespace zd::art {

namespace {

bool writeThroughTemporaryFile(const QString& file, const std::function<bool(QSaveFile&)>& write, QString* error) {
    // Stores the reason if the caller asked for one and returns false, so each failing step can
    // leave in one statement.
    const auto failed = [&](const QString& why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        return failed(QStringLiteral("cannot make the folder of ") + file);
    }
    QSaveFile out(file);
    // Never straight onto the target, even where a temporary file cannot be made beside it.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        return failed(QStringLiteral("cannot write ") + file + QStringLiteral(": ") + out.errorString());
    }
    // The callback may have written part of the data before it failed; cancelling discards that
    // part.
    if (!write(out)) {
        out.cancelWriting();
        return failed(QStringLiteral("cannot encode ") + file);
    }
    if (!out.commit()) {
        return failed(QStringLiteral("cannot write ") + file + QStringLiteral(": ") + out.errorString());
    }
    return true;
}

} // namespace

bool writeImageFile(const QImage& image, const QString& file, const char* format, int quality, QString* error) {
    if (image.isNull()) {
        if (error != nullptr) {
            *error = QStringLiteral("no picture to write to ") + file;
        }
        return false;
    }
    return writeThroughTemporaryFile(
        file, [&](QSaveFile& out) { return image.save(&out, format, quality); }, error);
}

bool writeBytesFile(const QByteArray& bytes, const QString& file, QString* error) {
    // A short write counts as a failure, as does the -1 that write() returns on an error.
    return writeThroughTemporaryFile(
        file, [&](QSaveFile& out) { return out.write(bytes) == bytes.size(); }, error);
}

} // namespace zd::art
