/*
 * Draws one card's art over a widget's whole area, inside a rounded clip if one is set, and keeps
 * from the last paint whether the developer's copy, the packaged image or nothing was shown.
 */
#include "screens/debug/widgets/checkout_card_art_image.h"

#include "widgets/art_loader.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace zd {

CheckoutCardArtImage::CheckoutCardArtImage(CardArt art, QWidget* parent) : QWidget(parent), m_art(std::move(art)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CheckoutCardArtImage::setClipRadius(double radius) {
    m_clipRadius = radius;
    update();
}

CheckoutCardArtImage::Shown CheckoutCardArtImage::paint(QPainter& painter, const CardArt& art, const QRectF& box) {
    // The art loader looks for the developer's copy first (debug builds only, inside the
    // checkout's assets folder), then the packaged image.
    const auto resolved = resolveArtFile(art.imagePath, ArtSource::developerFirst);
    // Finding a file is not enough, as painting it can still fail, so a source is reported only
    // after both steps succeed. Both use the same source order, which keeps the report in line
    // with the drawing.
    if (!resolved || !paintArt(painter, art.imagePath, box, ArtFit::cover, ArtSource::developerFirst)) {
        return Shown::nothing;
    }
    return resolved->developerFile ? Shown::developer : Shown::asset;
}

void CheckoutCardArtImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (m_clipRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, m_clipRadius, m_clipRadius);
        painter.setClipPath(clip);
    }
    m_shown = paint(painter, m_art, box);
}

} // namespace zd
