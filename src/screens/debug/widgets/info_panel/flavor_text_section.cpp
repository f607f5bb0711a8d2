#include "screens/debug/widgets/info_panel/flavor_text_section.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

#include <QVBoxLayout>

#include <utility>

namespace zd {

FlavorTextSection::FlavorTextSection(QString text, QWidget* parent)
    : InfoPanelSection(parent), m_text(std::move(text)) {
    rebuild();
}

void FlavorTextSection::build() {
    const InfoPanelSizes& z = sizes();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const double inset = z.padding(8);
    auto* box =
        new InfoPanelBox(InfoPanelBoxStyle{withOpacity(Qt::black, 0.12), withOpacity(Qt::white, 0.1), 1.0, z.size(4)},
                         QBoxLayout::TopToBottom, QMarginsF(inset, inset, inset, inset), this);
    m_label = new InfoPanelLabel(QLatin1Char('"') + m_text + QLatin1Char('"'), infoPanelFont(z.font(10), false, true),
                                 withOpacity(Qt::white, 0.6), box);
    m_label->setWordWrap(true);
    box->content()->addWidget(m_label);
    outer->addWidget(box);
}

} // namespace zd
