#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>

class QPainter;

namespace zd {

// Art images from the game's assets, scaled for the box they are shown in.

// How an image meets its box.
enum class ArtFit {
    cover,    // scaled to cover the whole box and cropped to it, centred
    fitWidth, // scaled to the box's width, its height following; centred down the box
    contain,  // scaled to fit inside the box, centred
    natural,  // its own size, centred
};

// Where an art path from data is read from. In debug builds a file at the same asset path in
// the developer's checkout (the card sync's folder) comes first, so new art shows before it is
// packaged; otherwise, and in release builds always, the game's own assets folder. Both are
// looked up inside their assets folder only. Nothing when the path is empty, leaves the assets
// folder or names no file.
// A screen that shows only packaged art (the info panel) asks for assetsOnly.
enum class ArtSource { developerFirst, assetsOnly };
struct ResolvedArt {
    std::string file;
    bool developerFile = false;
};
std::optional<ResolvedArt> resolveArtFile(const std::string& assetPath, ArtSource source = ArtSource::developerFirst);

// Where the developer's copy of an asset would lie, whether or not it is there: in debug builds,
// the asset path inside the checkout's assets folder (a path that leaves it gives nothing);
// nothing in other builds or when the checkout's folder is not an absolute path.
std::optional<std::string> developerArtPath(const std::string& assetPath);

// The image at the asset path (decoded once and kept), or a null image when it cannot be found
// or read.
QImage loadArtImage(const std::string& assetPath);

// The image scaled for a box of that size (device pixels) in the mode, kept by (path, size,
// mode); a null image on failure. Cover gives exactly the box's size.
QImage scaledArt(const std::string& assetPath, QSize box, ArtFit fit, ArtSource source = ArtSource::developerFirst);

// The vector image (SVG) at the asset path drawn once for a box of that size (device pixels) in
// the mode, its proportions kept, and kept by (path, size, mode); a null image when it cannot be
// found or read. Cover gives exactly the box's size, cropped about the centre; contain fits inside
// the box. Drawing the vector costs far more than copying the image, so frames copy this one.
QImage scaledSvgArt(const std::string& assetPath, QSize box, ArtFit fit = ArtFit::contain,
                    ArtSource source = ArtSource::developerFirst);

// Draws the art into the box (painter units; scaled for the painter's device pixel ratio and
// scale). Returns false, painting nothing, when the art cannot be loaded: whatever lies beneath
// stays visible, never a broken-image box.
bool paintArt(QPainter& painter, const std::string& assetPath, const QRectF& box, ArtFit fit,
              ArtSource source = ArtSource::developerFirst);

// Forgets every kept image (tests; after new art is written).
void clearArtCache();

} // namespace zd
