/*
 * Shows one of two pages under a bar of two tab buttons, placing everything by hand without a Qt
 * layout. A click goes to setCurrentTab, which records the choice, updates both buttons and calls
 * placePages; setPages and resizing end in placePages too, so geometry and visibility are decided
 * in one place. Both buttons must exist before either method runs.
 */
#include "screens/deck_builder/mobile_tabbed_layout.h"

#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QPainter>
#include <QPushButton>

namespace zd {

MobileTabbedLayout::MobileTabbedLayout(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MobileTabbedLayout"));
    const char16_t icons[2] = {MaterialIcons::gridView, MaterialIcons::listBulleted};
    const QString names[2] = {QStringLiteral("Browse"), QStringLiteral("Deck")};
    for (int tab = 0; tab < 2; ++tab) {
        auto* button = new QPushButton(names[tab], this);
        button->setObjectName(QStringLiteral("MobileTab"));
        button->setAccessibleName(names[tab]);
        button->setCursor(Qt::PointingHandCursor);
        button->setCheckable(true);
        button->setIconSize(QSize(20, 20));
        button->setStyleSheet(QStringLiteral("QPushButton { color: #9E9E9E; background: transparent; border: none;"
                                             " font-size: 14px; font-weight: 600; }"
                                             "QPushButton:checked { color: #B39DDB; }"
                                             "QPushButton:hover { background: rgba(255, 255, 255, 12); }"));
        button->setIcon(MaterialIcons::icon(icons[tab], 20, QColor(0xFFB39DDB), QColor(0xFF9E9E9E)));
        // A click toggles a checkable button by itself, so clicking the chosen tab would uncheck
        // it; setCurrentTab then sets both check states again.
        connect(button, &QPushButton::clicked, this, [this, tab] { setCurrentTab(tab); });
        m_tabs[tab] = button;
    }
    setCurrentTab(0);
}

void MobileTabbedLayout::setPages(QWidget* browse, QWidget* deck) {
    m_pages[0] = browse;
    m_pages[1] = deck;
    for (QWidget* page : {browse, deck}) {
        // setParent hides a widget, so a page that is already a child is left alone; placePages
        // below shows the chosen one again.
        if (page != nullptr && page->parentWidget() != this) {
            page->setParent(this);
        }
    }
    placePages();
}

void MobileTabbedLayout::setCurrentTab(int tab) {
    // Any value other than 1 selects the first tab, which keeps m_current a valid index.
    m_current = tab == 1 ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        m_tabs[i]->setChecked(i == m_current);
        // The icon follows the text colour: the checked tab's in violet, the other grey.
        const char16_t glyph = i == 0 ? MaterialIcons::gridView : MaterialIcons::listBulleted;
        m_tabs[i]->setIcon(MaterialIcons::icon(glyph, 20, QColor(i == m_current ? 0xFFB39DDB : 0xFF9E9E9E)));
    }
    placePages();
    update();
}

void MobileTabbedLayout::placePages() {
    const int half = width() / 2;
    m_tabs[0]->setGeometry(0, 0, half, kTabBarHeight);
    // The second tab takes the odd pixel: at width 401 the tabs are 200 and 201 wide.
    m_tabs[1]->setGeometry(half, 0, width() - half, kTabBarHeight);
    const QRect page(0, kTabBarHeight, width(), std::max(0, height() - kTabBarHeight));
    for (int i = 0; i < 2; ++i) {
        // The QPointer is null before setPages and after a page has been destroyed.
        if (m_pages[i]) {
            m_pages[i]->setGeometry(page);
            m_pages[i]->setVisible(i == m_current);
        }
    }
}

void MobileTabbedLayout::resizeEvent(QResizeEvent*) { placePages(); }

void MobileTabbedLayout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), kTabBarHeight), QColor::fromRgba(MaterialColors::grey.shade(900)));
    painter.fillRect(QRect(0, kTabBarHeight - 1, width(), 1), QColor(255, 255, 255, 25));
    // The indicator under the chosen tab.
    const int half = width() / 2;
    // Painted last to cover the dividing line: in the 48-pixel bar it fills rows 45 to 47, and the
    // line is row 47.
    painter.fillRect(QRect(m_current * half, kTabBarHeight - 3, m_current == 0 ? half : width() - half, 3),
                     QColor(0xFFB39DDB));
}

} // namespace zd
