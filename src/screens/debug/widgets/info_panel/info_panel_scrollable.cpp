/*
 * Builds a scrolling column once and keeps it through later rebuilds. The first build() creates
 * the scroll area and the column, sections are then inserted above a closing stretch, and a change
 * of scale renews only the inset here. The sections are rebuilt by the holder on their own.
 */
#include "screens/debug/widgets/info_panel/info_panel_scrollable.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace zd {

InfoPanelScrollable::InfoPanelScrollable(QWidget* parent) : InfoPanelSection(parent) { rebuild(); }

InfoPanelScrollable::InfoPanelScrollable(const std::vector<SectionBuilder>& sections, QWidget* parent)
    : InfoPanelScrollable(parent) {
    for (const SectionBuilder& make : sections) {
        // An empty builder, or one that returns null, adds nothing.
        if (QWidget* section = make ? make(m_column) : nullptr) {
            addSection(section);
        }
    }
}

void InfoPanelScrollable::build() {
    // clearContent() keeps everything, so creating these again would add a second scroll area and
    // lose the sections.
    if (!m_scroll) {
        auto* outer = new QVBoxLayout(this);
        outer->setSpacing(0);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The panel's own background shows through.
        m_scroll->setAutoFillBackground(false);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_column = new QWidget;
        m_column->setAutoFillBackground(false);
        m_columnLayout = new QVBoxLayout(m_column);
        m_columnLayout->setContentsMargins(0, 0, 0, 0);
        m_columnLayout->setSpacing(0);
        m_columnLayout->addStretch(1);
        m_scroll->setWidget(m_column);
        outer->addWidget(m_scroll);
    }
    // At scale 0.85 the inset is 8 * 0.895 = 7.16, so 7 pixels.
    const int inset = sizes().paddingPx(8);
    layout()->setContentsMargins(inset, inset, inset, inset);
}

void InfoPanelScrollable::addSection(QWidget* section) {
    if (!section) {
        return;
    }
    // Before the closing stretch, so the column packs to the top.
    m_columnLayout->insertWidget(m_columnLayout->count() - 1, section);
}

std::vector<QWidget*> InfoPanelScrollable::sections() const {
    std::vector<QWidget*> result;
    for (int i = 0; i < m_columnLayout->count(); ++i) {
        // The stretch item has no widget and is left out.
        if (QWidget* widget = m_columnLayout->itemAt(i)->widget()) {
            result.push_back(widget);
        }
    }
    return result;
}

} // namespace zd
