/*
 * Lays out the browser column and keeps its header count in step with the controller. Both the
 * constructor and later switches go through setController, which moves the panel's own
 * subscription first, then passes the controller to the filter bar and the grid, and finally
 * refreshes. After that each changed() signal runs refresh again.
 */
#include "screens/deck_builder/widgets/card_browser/card_browser_panel.h"

#include "screens/deck_builder/deck_builder_controller.h"
#include "screens/deck_builder/widgets/card_browser/browser_look.h"
#include "screens/deck_builder/widgets/card_browser/card_filter_bar.h"
#include "screens/deck_builder/widgets/card_browser/card_grid.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zd {

CardBrowserPanel::CardBrowserPanel(DeckBuilderController* controller, QWidget* parent) : QWidget(parent) {
    using namespace MaterialColors;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The bar and the grid start without a controller; the setController call at the end of the
    // constructor gives them theirs.
    m_filterBar = new CardFilterBar(nullptr, this);
    column->addWidget(m_filterBar);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("CardBrowserHeader"));
    // A plain child widget does not paint its palette's Window colour unless this is on.
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(grey.shade(900)));
    header->setPalette(palette);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(0);
    m_count = browserLabel(QString(), grey.shade(400), browserFont(13), header);
    row->addWidget(m_count);
    row->addSpacing(16);
    row->addWidget(browserIconLabel(MaterialIcons::mouse, 14, grey.shade(600), header));
    row->addSpacing(4);
    row->addWidget(browserLabel(QStringLiteral("Right-click to view details"), grey.shade(600),
                                browserFont(11, false, true), header));
    row->addStretch(1);
    column->addWidget(header);

    m_grid = new CardGrid(nullptr, this);
    column->addWidget(m_grid, 1);

    // Must come last, because setController uses the filter bar, the grid and the count label.
    setController(controller);
}

void CardBrowserPanel::setController(DeckBuilderController* controller) {
    if (!followController(this, m_controller, m_subscription, controller, [this] { refresh(); })) {
        return;
    }
    m_filterBar->setController(controller);
    m_grid->setController(controller);
    // followController only connects and does not run the callback, so the count for the new
    // controller is read here.
    refresh();
}

void CardBrowserPanel::refresh() {
    // The guarded pointer turns null when the controller is destroyed, so a refresh after that
    // shows 0.
    const size_t count = m_controller ? m_controller->filteredCards().size() : 0;
    m_count->setText(QString::number(count) + QStringLiteral(" cards"));
}

} // namespace zd
