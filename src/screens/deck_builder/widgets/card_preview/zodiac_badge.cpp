/*
 * Looks up a zodiac sign and shows its symbol, name and element on a rounded background in the
 * sign's colour. The constructor settles everything: a found sign sets m_known and m_color and
 * builds the labels, and paintEvent relies on both. After a failed lookup the badge has no layout
 * and stays hidden, so a caller should ask isKnown before placing it.
 */
#include "screens/deck_builder/widgets/card_preview/zodiac_badge.h"

#include "screens/deck_builder/widgets/card_preview/preview_look.h"
#include "utils/zodiac_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zd::card_preview {

namespace {

QString elementName(ZodiacElement element) {
    switch (element) {
    case ZodiacElement::fire:
        return QStringLiteral("Fire");
    case ZodiacElement::earth:
        return QStringLiteral("Earth");
    case ZodiacElement::air:
        return QStringLiteral("Air");
    case ZodiacElement::water:
        return QStringLiteral("Water");
    }
    // Reached only by a value outside the four enumerators; the element line is then empty.
    return {};
}

} // namespace

ZodiacBadge::ZodiacBadge(const std::string& sign, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zodiacBadge"));
    // Maximum keeps the badge from growing wider than its contents.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    const auto data = ZodiacUtils::getData(sign);
    if (!data) {
        // An explicit hide survives the parent being shown, so the empty badge does not appear
        // with it.
        hide();
        return;
    }
    m_known = true;
    m_color = QColor::fromRgba(data->color);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(textLabel(QString::fromStdString(data->symbol), m_color, 18, false, false, false, this));
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    QLabel* name = textLabel(QString::fromStdString(data->name), m_color, 13, true, false, false, this);
    name->setObjectName(QStringLiteral("zodiacName"));
    column->addWidget(name);
    column->addWidget(
        textLabel(elementName(data->element), withAlpha(data->color, 0.8), 10, false, false, false, this));
    row->addLayout(column);
}

void ZodiacBadge::paintEvent(QPaintEvent*) {
    if (!m_known) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The labels use the full colour, so the fill and the outline are faded on copies and m_color
    // stays untouched.
    QColor fill = m_color;
    fill.setAlphaF(0.2f);
    QColor outline = m_color;
    outline.setAlphaF(0.6f);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace zd::card_preview
