#include "screens/deck_builder/widgets/card_preview/card_art_section.h"

#include "screens/deck_builder/widgets/card_preview/preview_look.h"
#include "widgets/art_loader.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace zd::card_preview {

CardArtSection::CardArtSection(CardModelPtr card, QWidget* parent) : QWidget(parent), m_card(std::move(card)) {
    setObjectName(QStringLiteral("art"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Reads m_card because the parameter has already been moved from. A null card counts as one
    // without art.
    setFixedHeight(m_card && m_card->art ? kFrameHeight : kFallbackHeight);
}

// The height was fixed by the constructor, so the hint repeats it; the width of 300 is only a
// preference, as the section expands sideways.
QSize CardArtSection::sizeHint() const { return QSize(300, height()); }

std::string_view CardArtSection::getTypeIcon(const std::string& type) {
    if (type == "unit") {
        return "person";
    }
    if (type == "spell") {
        return "auto_fix_high";
    }
    if (type == "zerith_socket") {
        return "electric_bolt";
    }
    if (type == "item" || type == "equipment") {
        return "inventory_2";
    }
    return "help_outline";
}

// Saves and restores the painter, so the caller's pen, brush and font survive the call.
void CardArtSection::buildFallback(QPainter& painter, const QRectF& box) const {
    using namespace MaterialColors;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(grey.shade(850)));
    painter.drawRoundedRect(box, 8, 8);
    const QColor ink = QColor::fromRgba(grey.shade(600));
    QFont font;
    font.setPixelSize(12);
    const double textHeight = QFontMetricsF(font).height();
    // Centres the icon, a gap of 6 and the text line as one block. With text 14 high in a box of
    // 120, the block is 68 high and starts at 26; the text begins 54 lower, at 80, and ends at 94,
    // leaving 26 below.
    const double top = box.center().y() - (48 + 6 + textHeight) / 2.0;
    MaterialIcons::paintNamed(painter, getTypeIcon(m_card ? m_card->type : std::string()),
                              QRectF(box.center().x() - 24, top, 48, 48), 48, ink);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(box.left(), top + 54, box.width(), textHeight), Qt::AlignCenter,
                     QStringLiteral("No portrait"));
    painter.restore();
}

void CardArtSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    // Cleared first, so the early return below also leaves it saying that no picture shows.
    m_showsPicture = false;
    if (!m_card || !m_card->art) {
        buildFallback(painter, frame);
        return;
    }
    {
        // The rounded clip must end with the picture, or it would also cut the box and the tags
        // painted afterwards.
        painter.save();
        QPainterPath rounded;
        rounded.addRoundedRect(frame, 8, 8);
        painter.setClipPath(rounded);
        m_showsPicture = paintArt(painter, m_card->art->imagePath, frame, ArtFit::contain);
        painter.restore();
    }
    if (!m_showsPicture) {
        buildFallback(painter,
                      QRectF(frame.left(), frame.center().y() - kFallbackHeight / 2.0, frame.width(), kFallbackHeight));
    }

    QFont tagFont;
    tagFont.setPixelSize(10);
    tagFont.setBold(true);
    const QFontMetricsF tagMetrics(tagFont);
    // Art is known to exist from here on, since the early return took the other case. Both tags
    // are placed from the frame's edges, so they keep their spots whichever background was
    // painted.
    if (m_card->art->isTemp) {
        const QString text = QStringLiteral("TEMP ART");
        // The extra 12 and 4 leave 6 at each side of the text and 2 above and below it.
        const QSizeF size(tagMetrics.horizontalAdvance(text) + 12, tagMetrics.height() + 4);
        const QRectF tag(frame.right() - 8 - size.width(), frame.top() + 8, size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(MaterialColors::orange.shade(800), 0.9));
        painter.drawRoundedRect(tag, 4, 4);
        painter.setFont(tagFont);
        painter.setPen(Qt::white);
        painter.drawText(tag, Qt::AlignCenter, text);
    }
    if (m_card->art->artist) {
        QFont font;
        font.setPixelSize(10);
        const QFontMetricsF metrics(font);
        // Measured together with its leading symbol, so the tag grows leftwards from the right
        // edge to fit the whole line.
        const QString text = QString::fromUtf8("\U0001F3A8 ") + QString::fromStdString(*m_card->art->artist);
        const QSizeF size(metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
        const QRectF tag(frame.right() - 4 - size.width(), frame.bottom() - 4 - size.height(), size.width(),
                         size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 179));
        painter.drawRoundedRect(tag, 4, 4);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 179));
        painter.drawText(tag, Qt::AlignCenter, text);
    }
}

} // namespace zd::card_preview
