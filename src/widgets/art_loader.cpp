#include "widgets/art_loader.h"

#include "config/app_mode_config.h"
#include "main_platform_io.h"
#include "platform/asset_bundle.h"

#include <QCache>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

// Decoded images by asset path; a null image records a failure so it is not retried each frame.
QCache<QString, QImage>& sourceCache() {
    static QCache<QString, QImage> cache(64 * 1024); // cost in KiB
    return cache;
}

QCache<QString, QImage>& scaledCache() {
    static QCache<QString, QImage> cache(96 * 1024);
    return cache;
}

int costOf(const QImage& image) { return std::max<int>(1, static_cast<int>(image.sizeInBytes() / 1024)); }

bool isFile(const std::string& file) { return QFileInfo(QString::fromStdString(file)).isFile(); }

QImage readImage(const std::string& file) {
    QImageReader reader(QString::fromStdString(file));
    QImage image = reader.read();
    if (!image.isNull()) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return image;
}

// The image's size in the box for the mode (before any crop).
QSizeF fittedSize(QSizeF natural, QSizeF box, ArtFit fit) {
    switch (fit) {
    case ArtFit::cover:
        return natural * std::max(box.width() / natural.width(), box.height() / natural.height());
    case ArtFit::fitWidth:
        return natural * (box.width() / natural.width());
    case ArtFit::contain:
        return natural * std::min(box.width() / natural.width(), box.height() / natural.height());
    case ArtFit::natural:
        break;
    }
    return natural;
}

} // namespace

std::optional<std::string> developerArtPath(const std::string& assetPath) {
    if (assetPath.empty() || AppModeConfig::current() != AppMode::debug) {
        return std::nullopt;
    }
    const std::string root = devCardSyncRoot();
    if (!QDir::isAbsolutePath(QString::fromStdString(root))) {
        return std::nullopt;
    }
    return AssetBundle(root).resolve(assetPath);
}

std::optional<ResolvedArt> resolveArtFile(const std::string& assetPath, ArtSource source) {
    if (assetPath.empty()) {
        return std::nullopt;
    }
    if (const auto file = source == ArtSource::developerFirst ? developerArtPath(assetPath) : std::nullopt;
        file && isFile(*file)) {
        return ResolvedArt{*file, true};
    }
    const auto file = AssetBundle::instance().resolve(assetPath);
    if (file && isFile(*file)) {
        return ResolvedArt{*file, false};
    }
    return std::nullopt;
}

namespace {

// A file's key in the caches: its path (a developer copy and the packaged one differ), its
// size and its time of change (a rewritten file is read again).
QString fileKey(const QString& file) {
    const QFileInfo info(file);
    return QStringLiteral("%1|%2|%3").arg(file).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

QImage loadFile(const QString& file, const QString& key) {
    if (const QImage* kept = sourceCache().object(key)) {
        return *kept;
    }
    QImage image = readImage(file.toStdString());
    sourceCache().insert(key, new QImage(image), costOf(image));
    return image;
}

} // namespace

QImage loadArtImage(const std::string& assetPath) {
    const auto resolved = resolveArtFile(assetPath);
    if (!resolved) {
        return {};
    }
    const QString file = QString::fromStdString(resolved->file);
    return loadFile(file, fileKey(file));
}

QImage scaledArt(const std::string& assetPath, QSize box, ArtFit fit, ArtSource from) {
    if (box.isEmpty() && fit != ArtFit::natural) {
        return {};
    }
    const auto resolved = resolveArtFile(assetPath, from);
    if (!resolved) {
        return {};
    }
    const QString file = QString::fromStdString(resolved->file);
    const QString sourceKey = fileKey(file);
    const QString key =
        QStringLiteral("%1|%2x%3|%4").arg(sourceKey).arg(box.width()).arg(box.height()).arg(static_cast<int>(fit));
    if (const QImage* kept = scaledCache().object(key)) {
        return *kept;
    }
    const QImage source = loadFile(file, sourceKey);
    if (source.isNull()) {
        return {};
    }
    QImage scaled;
    if (fit == ArtFit::natural) {
        scaled = source;
    } else {
        const QSizeF size = fittedSize(source.size(), box, fit);
        const QSize whole(std::max(1, static_cast<int>(std::lround(size.width()))),
                          std::max(1, static_cast<int>(std::lround(size.height()))));
        scaled = source.scaled(whole, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (fit == ArtFit::cover) {
            const QRect crop((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2, box.width(),
                             box.height());
            scaled = scaled.copy(crop);
        }
    }
    scaledCache().insert(key, new QImage(scaled), costOf(scaled));
    return scaled;
}

QImage scaledSvgArt(const std::string& assetPath, QSize box, ArtFit fit, ArtSource from) {
    if (box.isEmpty() && fit != ArtFit::natural) {
        return {};
    }
    const auto resolved = resolveArtFile(assetPath, from);
    if (!resolved) {
        return {};
    }
    const QString file = QString::fromStdString(resolved->file);
    const QString key = QStringLiteral("svg|%1|%2x%3|%4")
                            .arg(fileKey(file))
                            .arg(box.width())
                            .arg(box.height())
                            .arg(static_cast<int>(fit));
    if (const QImage* kept = scaledCache().object(key)) {
        return *kept;
    }
    QImage drawn;
    QSvgRenderer renderer(file);
    const QSizeF natural = renderer.isValid() ? QSizeF(renderer.defaultSize()) : QSizeF();
    if (!natural.isEmpty()) {
        const QSizeF size = fittedSize(natural, QSizeF(box), fit);
        const QSize whole(std::max(1, static_cast<int>(std::lround(size.width()))),
                          std::max(1, static_cast<int>(std::lround(size.height()))));
        // Cover keeps the box and lets the drawing overhang it equally on both sides.
        const QSize canvas = fit == ArtFit::cover ? box : whole;
        drawn = QImage(canvas, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF target =
            fit == ArtFit::cover
                ? QRectF(QPointF((canvas.width() - size.width()) / 2.0, (canvas.height() - size.height()) / 2.0), size)
                : QRectF(QPointF(0, 0), QSizeF(canvas));
        renderer.render(&painter, target);
    }
    // A file that cannot be drawn is kept as a null image, so it is not read again each frame.
    scaledCache().insert(key, new QImage(drawn), costOf(drawn));
    return drawn;
}

bool paintArt(QPainter& painter, const std::string& assetPath, const QRectF& box, ArtFit fit, ArtSource source) {
    if (box.isEmpty()) {
        return false;
    }
    // Scaled to the device's pixels, so the art stays sharp under a scaled painter.
    const QTransform transform = painter.deviceTransform();
    const double scale = std::sqrt(std::abs(transform.determinant()));
    const QSize devicePixels(std::max(1, static_cast<int>(std::lround(box.width() * scale))),
                             std::max(1, static_cast<int>(std::lround(box.height() * scale))));
    const QImage image = scaledArt(assetPath, devicePixels, fit, source);
    if (image.isNull()) {
        return false;
    }
    const QSizeF drawn = fit == ArtFit::natural ? QSizeF(image.size()) : QSizeF(image.size()) / scale;
    const QRectF target(box.center() - QPointF(drawn.width(), drawn.height()) / 2.0, drawn);
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
    return true;
}

void clearArtCache() {
    sourceCache().clear();
    scaledCache().clear();
}

} // namespace zd
