#pragma once

// The avatar builder's left column, 160 wide: the header "Equipped" over one row per slot, in the
// builder's slot order, each with the slot's icon and label and the name of what is worn there.
// A click on a row selects its slot; a press held for the platform's press-and-hold interval on a
// row that shows an item takes that item off. The rows live as long as the sidebar and follow the
// controller on every refresh.

#include "screens/avatar_builder/models/avatar_item.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;

namespace zd {

class AvatarBuilderController;

class SlotTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 46;

    SlotTile(AvatarSlot slot, QWidget* parent = nullptr);

    AvatarSlot slot() const { return m_slot; }
    // The worn item's name, empty when nothing is shown for the slot.
    void setState(bool selected, const QString& itemName);
    bool isSelected() const { return m_selected; }
    const QString& itemName() const { return m_itemName; }

    std::function<void()> onTap;
    // Only a row that shows an item reacts to a long press.
    std::function<void()> onLongPress;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cancelPress();

    AvatarSlot m_slot;
    QString m_label;
    bool m_selected = false;
    QString m_itemName;
    QTimer m_holdTimer;
    bool m_pressed = false;
    bool m_held = false;
    QPoint m_pressAt;
};

class EquippedSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 160;

    explicit EquippedSidebar(AvatarBuilderController* controller, QWidget* parent = nullptr);

    void refresh();
    const std::vector<SlotTile*>& tiles() const { return m_tiles; }
    SlotTile* tile(AvatarSlot slot) const;
    QLabel* header() const { return m_header; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AvatarBuilderController* m_controller;
    QLabel* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    // The slot the last refresh showed selected: a new one is scrolled into view.
    std::optional<AvatarSlot> m_shownSelection;
    std::vector<SlotTile*> m_tiles;
};

} // namespace zd
