/*
 * Lays out the top row of the card preview from left to right: the painted cost disc, a column
 * with the name above its badges, and the close button. Everything is read from the card during
 * construction, so another card needs a new header. The subtype and suit badges appear only when
 * the card supplies a value, and subtypeText decides which text stands for the subtype. A click on
 * the close button only runs the callback; hiding the preview is left to its receiver.
 */
#include "screens/deck_builder/widgets/card_preview/card_header.h"

#include "screens/deck_builder/models/deck_colors.h"
#include "screens/deck_builder/widgets/card_preview/card_badges.h"
#include "screens/deck_builder/widgets/card_preview/preview_look.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zd::card_preview {

namespace {

// The cost as a whole number in a disc of the karma colour.
class CostDisc : public QWidget {
public:
    CostDisc(int64_t cost, QRgb color, QWidget* parent) : QWidget(parent), m_cost(cost), m_color(color) {
        setFixedSize(36, 36);
        setObjectName(QStringLiteral("costDisc"));
        // The number is painted and not held as label text, so assistive tools can read it only
        // through this name.
        setAccessibleName(QString::number(cost));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(m_color), 2));
        painter.setBrush(withAlpha(m_color, 0.3));
        // Pulled in by 1, half of the 2-px pen, because the pen is centred on the outline. The
        // 36-px widget thus gets a 34-px ellipse whose stroke reaches the widget's edge without
        // being cut off.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        QFont font;
        font.setPixelSize(16);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_cost));
    }

private:
    int64_t m_cost;
    QRgb m_color;
};

} // namespace

// The slot type counts only for items; on another kind of card it is passed over even if set. An
// item with slot type "weapon" and subtype "relic" gives "weapon", and one whose slot type is
// empty falls through to "relic". An empty string is never returned, so the constructor can make a
// badge from any result.
std::optional<std::string> CardHeader::subtypeText(const CardModel& card) {
    if (card.isItem() && card.item_config && card.item_config->slot_type && !card.item_config->slot_type->empty()) {
        return card.item_config->slot_type;
    }
    if (card.subtype && !card.subtype->empty()) {
        return card.subtype;
    }
    return std::nullopt;
}

CardHeader::CardHeader(const CardModel& card, std::function<void()> onClose, QWidget* parent) : QWidget(parent) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("header"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 8, 12);
    row->setSpacing(12);
    row->addWidget(new CostDisc(card.cost, deckKarmaColor(card.karma), this), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(6);
    QLabel* name = textLabel(QString::fromStdString(card.name), Qt::white, 18, true, false, true, this);
    name->setObjectName(QStringLiteral("name"));
    column->addWidget(name);
    auto* badges = new QHBoxLayout();
    badges->setSpacing(6);
    badges->addWidget(new TypeBadge(card.type, this));
    if (const auto subtype = subtypeText(card)) {
        badges->addWidget(new SubtypeBadge(*subtype, this));
    }
    badges->addWidget(new KarmaBadge(card.karma, this));
    if (card.stats && card.stats->suit) {
        badges->addWidget(new SuitBadge(*card.stats->suit, this));
    }
    // The stretch takes the spare width, so the badges keep their own size and sit at the left.
    badges->addStretch(1);
    column->addLayout(badges);
    // Only this column has a stretch factor, so it gets the spare width and keeps the close button
    // at the right edge.
    row->addLayout(column, 1);

    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, 22, QColor::fromRgba(grey.shade(400))));
    close->setIconSize(QSize(22, 22));
    close->setFixedSize(36, 36);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 18px; }"
                                        "QToolButton:hover { background: rgba(255, 255, 255, 25); }"));
    // The callback is captured by value and may be empty, in which case the click has no effect.
    connect(close, &QToolButton::clicked, this, [onClose] {
        if (onClose) {
            onClose();
        }
    });
    row->addWidget(close, 0, Qt::AlignTop);
}

} // namespace zd::card_preview
