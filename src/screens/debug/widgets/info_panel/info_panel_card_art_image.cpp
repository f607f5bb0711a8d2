/*
 * Shows a card's art, or an icon where the art cannot be painted, with a ribbon over temporary
 * art. The outer widget holds the data, and an inner one paints it, reading the path, the icon and
 * the accent through a reference to its owner. The inner widget sits inside the ribbon overlay or
 * directly in the layout.
 */
#include "screens/debug/widgets/info_panel/info_panel_card_art_image.h"

#include "widgets/art_loader.h"
#include "widgets/material_icons.h"
#include "widgets/temp_art_overlay.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

namespace zd {

// Being nested, it may read the owner's private fields, so it needs no copies of them. The owner
// must outlive it.
class InfoPanelCardArtImage::Picture : public QWidget {
public:
    Picture(const InfoPanelCardArtImage& owner, QWidget* parent) : QWidget(parent), m_owner(owner) {}

    double clipRadius = 0.0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // A radius of 0, the default, leaves the box unclipped. The clip is set before either
        // painting path, so it also bounds the fallback icon.
        if (clipRadius > 0.0) {
            QPainterPath clip;
            clip.addRoundedRect(box, clipRadius, clipRadius);
            painter.setClipPath(clip);
        }
        // Only the packaged art: the info panel never shows a developer's working copy.
        if (paintArt(painter, m_owner.m_art.imagePath, box, ArtFit::cover, ArtSource::assetsOnly)) {
            // The art has been painted, so the icon must not be drawn over it.
            return;
        }
        MaterialIcons::paintNamed(painter, m_owner.m_fallbackIcon, box, m_owner.m_iconSize, m_owner.m_accent);
    }

private:
    const InfoPanelCardArtImage& m_owner;
};

InfoPanelCardArtImage::InfoPanelCardArtImage(CardArt art, QColor accent, std::string fallbackIcon, double iconSize,
                                             QWidget* parent)
    : QWidget(parent), m_art(std::move(art)), m_accent(accent), m_fallbackIcon(std::move(fallbackIcon)),
      m_iconSize(iconSize) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent because its place depends on the art, which is checked next.
    m_picture = new Picture(*this, nullptr);
    if (m_art.isTemp) {
        TempRibbonStyle style;
        style.opacity = 0.08;
        style.textColor = Qt::white;
        style.tint = QColor::fromRgba(0xFFE53935);
        style.ribbonSize = 0.15;
        m_ribbon = new TempArtOverlay(m_picture, true, style, this);
        layout->addWidget(m_ribbon);
    } else {
        m_picture->setParent(this);
        layout->addWidget(m_picture);
    }
}

void InfoPanelCardArtImage::setClipRadius(double radius) {
    m_picture->clipRadius = radius;
    // Changing the field repaints nothing by itself; this schedules a paint with the new radius.
    m_picture->update();
}

} // namespace zd
