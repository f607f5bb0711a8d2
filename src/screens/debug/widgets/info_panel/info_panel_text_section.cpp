/*
 * Builds a word-wrapped label inside a rounded box, taking colours and border from the Look and
 * font size, inset and radius from the current scale. The stored text and Look let a rebuild
 * repeat this.
 */
#include "screens/debug/widgets/info_panel/info_panel_text_section.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"

#include <QVBoxLayout>

#include <utility>

namespace zd {

InfoPanelTextSection::InfoPanelTextSection(QString text, Look look, QWidget* parent)
    : InfoPanelSection(parent), m_text(std::move(text)), m_look(std::move(look)) {
    // During this constructor the virtual call reaches this class's build(), not a subclass
    // override, so the Look must be complete when passed in.
    rebuild();
}

void InfoPanelTextSection::build() {
    const InfoPanelSizes& z = sizes();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const double inset = z.padding(8);
    auto* box = new InfoPanelBox(InfoPanelBoxStyle{m_look.fill, m_look.border, m_look.borderWidth, z.size(4)},
                                 QBoxLayout::TopToBottom, QMarginsF(inset, inset, inset, inset), this);
    m_label = new InfoPanelLabel(m_text, infoPanelFont(z.font(10), false, m_look.italic), m_look.text, box);
    m_label->setWordWrap(true);
    box->content()->addWidget(m_label);
    outer->addWidget(box);
}

} // namespace zd
