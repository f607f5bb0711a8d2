/*
 * Shows a zodiac sign as a symbol and a name in one colour; the constructor stores the sign, and
 * build() looks up the colour and symbol from it and makes the widgets.
 */
#include "screens/debug/widgets/info_panel/zodiac_badge.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "utils/zodiac_utils.h"

#include <QHBoxLayout>

#include <utility>

namespace zd {

ZodiacBadge::ZodiacBadge(std::string sign, QWidget* parent) : InfoPanelSection(parent), m_sign(std::move(sign)) {
    rebuild();
}

QColor ZodiacBadge::color() const { return QColor::fromRgba(ZodiacUtils::getColor(m_sign)); }

void ZodiacBadge::build() {
    const InfoPanelSizes& z = sizes();
    const QColor colour = color();
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    // The sizes are read from sizes() as the widgets are made, so these margins and this radius
    // hold until the next build.
    m_box = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(colour, 0.15), withOpacity(colour, 0.4), 1.0, z.size(8)},
                             QBoxLayout::LeftToRight,
                             QMarginsF(z.padding(10), z.padding(6), z.padding(10), z.padding(6)), this);
    outer->addWidget(m_box);
    outer->addStretch(1);

    QBoxLayout* row = m_box->content();
    m_glyph = new InfoPanelLabel(QString::fromStdString(ZodiacUtils::getSymbol(m_sign)), infoPanelFont(z.font(16)),
                                 colour, m_box);
    row->addWidget(m_glyph, 0, Qt::AlignVCenter);
    addGap(row, z.paddingPx(6));
    // Only the shown text is upper-cased; m_sign keeps its own spelling for the colour and symbol
    // lookups.
    m_name = new InfoPanelLabel(QString::fromStdString(m_sign).toUpper(), infoPanelFont(z.font(10), true, false, 1.0),
                                colour, m_box);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
}

} // namespace zd
