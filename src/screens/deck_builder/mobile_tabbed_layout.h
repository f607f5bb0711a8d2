#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace zd {

// The deck builder's narrow layout: a tab bar of "Browse" and "Deck" over the page of the chosen
// tab. The screen hands it its long-lived card browser and deck panel; it starts on "Browse"
// each time the screen enters the narrow layout and keeps the chosen tab while it stays narrow.
class MobileTabbedLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabBarHeight = 48;

    explicit MobileTabbedLayout(QWidget* parent = nullptr);

    // Takes the two pages into the layout (they become its children).
    void setPages(QWidget* browse, QWidget* deck);
    // 0: "Browse", 1: "Deck".
    int currentTab() const { return m_current; }
    void setCurrentTab(int tab);
    QPushButton* tabButton(int tab) const { return m_tabs[tab]; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placePages();

    QPushButton* m_tabs[2] = {nullptr, nullptr};
    QPointer<QWidget> m_pages[2];
    int m_current = 0;
};

} // namespace zd
