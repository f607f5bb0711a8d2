/*
 * Stacks a bold title over a smaller subtitle, both centred and wrapped, with no space between
 * them. The constructor stores the texts and the look, and the build makes the labels from them at
 * the panel's scale.
 */
#include "screens/debug/widgets/info_panel/info_panel_name_header.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"

#include <QVBoxLayout>

#include <utility>

namespace zd {

InfoPanelNameHeader::InfoPanelNameHeader(QString title, QString subtitle, QColor subtitleColor, bool italic,
                                         QWidget* parent)
    : InfoPanelSection(parent), m_titleText(std::move(title)), m_subtitleText(std::move(subtitle)),
      m_subtitleColor(subtitleColor), m_italic(italic) {
    // Comes last, since the build reads the fields set above.
    rebuild();
}

void InfoPanelNameHeader::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Each build replaces both label pointers, so do not keep one across a rebuild.
    m_title = new InfoPanelLabel(m_titleText, infoPanelFont(sizes().font(16), true), Qt::white, this);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_title->setWordWrap(true);
    m_subtitle =
        new InfoPanelLabel(m_subtitleText, infoPanelFont(sizes().font(11), false, m_italic), m_subtitleColor, this);
    m_subtitle->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
}

} // namespace zd
