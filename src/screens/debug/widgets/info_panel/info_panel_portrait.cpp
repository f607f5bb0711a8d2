/*
 * Draws an accent-coloured frame and puts either an art widget or a painted fallback icon in it.
 * build() creates the art child when there is art, placeArt() keeps it inside the border on each
 * build and resize, and paintEvent() draws the frame beneath it.
 */
#include "screens/debug/widgets/info_panel/info_panel_portrait.h"

#include "screens/debug/widgets/info_panel/info_panel_card_art_image.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "widgets/material_icons.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zd {

InfoPanelPortrait::InfoPanelPortrait(QColor accent, std::string fallbackIcon, std::optional<CardArt> art,
                                     QWidget* parent)
    : InfoPanelSection(parent), m_accent(accent), m_fallbackIcon(std::move(fallbackIcon)), m_art(std::move(art)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag in the policy, layouts would not ask heightForWidth() and the aspect ratio
    // would be lost.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuild();
}

// A width of 234 gives 234 / 1.3 = 180.
int InfoPanelPortrait::heightForWidth(int width) const { return static_cast<int>(std::lround(width / kAspectRatio)); }

QSize InfoPanelPortrait::sizeHint() const { return QSize(234, heightForWidth(234)); }

void InfoPanelPortrait::build() {
    // No layout: a layout's own height would override the aspect ratio in the column above.
    m_artImage = nullptr;
    if (m_art) {
        m_artImage = new InfoPanelCardArtImage(*m_art, m_accent, m_fallbackIcon, sizes().icon(64), this);
        // At scale 0.85 the outer radius is 6.8 and the art is clipped at 4.8.
        m_artImage->setClipRadius(std::max(0.0, sizes().size(8) - 2.0));
        // A child added to a parent that is already visible stays hidden until shown, as happens
        // on a later rebuild.
        m_artImage->show();
        // A rebuild need not bring a resize event, so the new image is placed at once.
        placeArt();
    }
}

void InfoPanelPortrait::placeArt() {
    if (m_artImage) {
        const int border = sizes().sizePx(2);
        m_artImage->setGeometry(rect().adjusted(border, border, -border, -border));
    }
}

void InfoPanelPortrait::resizeEvent(QResizeEvent*) { placeArt(); }

void InfoPanelPortrait::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double border = sizes().size(2);
    const double radius = sizes().size(8);
    paintInfoPanelBox(painter, QRectF(rect()), InfoPanelBoxStyle{withOpacity(m_accent, 0.3), m_accent, border, radius});
    if (!m_art) {
        MaterialIcons::paintNamed(painter, m_fallbackIcon, QRectF(rect()), sizes().icon(64), m_accent);
    }
}

} // namespace zd
