#pragma once

// The generators' one way to write a file into the assets: the bytes go to a temporary file
// beside the target, which is renamed over the target once it is whole. A program that reads the
// assets while a generator rewrites them finds the old file or the new one, never a part of one;
// a failed write leaves the old file as it was.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace zd::art {

// Makes the file's folder when missing. False, with the reason in error when given, on any
// failure (the folder cannot be made, the image cannot be encoded, the rename fails).
bool writeImageFile(const QImage& image, const QString& file, const char* format = "PNG", int quality = -1,
                    QString* error = nullptr);
bool writeBytesFile(const QByteArray& bytes, const QString& file, QString* error = nullptr);

} // namespace zd::art
