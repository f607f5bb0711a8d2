#pragma once

// The world map's heads-up display: the status bar across the top, the three round buttons at the
// bottom right, the world menu and the modal frame the menu and the other world panels are drawn
// in. None of them holds world state: the host hands them values and callbacks through
// setInputs on every rebuild, so a component stays the same widget (a hovered button keeps its
// hover) while what it shows follows the host. Every text given (planet, date, deck name, title)
// comes from data files or the player and is shown as plain text.

#include "screens/world/world_gain_records.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace zd {

class FlowLayout;
class ToggleSwitch;

using HudCallback = std::function<void()>;

// What the status bar shows.
struct WorldStatusInputs {
    int64_t hp = 0;
    int64_t maxHp = 0;
    int64_t mana = 0;
    int64_t maxMana = 0;
    std::string planet;
    std::string timeOfDay;
    std::optional<std::string> date;
    std::optional<std::string> money;
    int64_t duelLevel = 1;
    std::optional<std::string> deckName;
};

// One segment of the status bar: its icon at 15 in its colour, 5 px, and its text in white on one
// line, cut with an ellipsis at its greatest width.
class WorldStatusSegment : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 15;
    static constexpr int kGap = 5;

    WorldStatusSegment(char16_t icon, QString text, QColor color, int maxWidth, QWidget* parent = nullptr);

    char16_t icon() const { return m_icon; }
    const QString& text() const { return m_text; }
    QColor color() const { return m_color; }
    int maxTextWidth() const { return m_maxWidth; }
    // The text as drawn (elided) and its width.
    QString shownText() const;
    int shownTextWidth() const;
    static QFont textFont();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_icon;
    QString m_text;
    QColor m_color;
    int m_maxWidth;
};

class WorldStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 640;
    static constexpr int kSegmentGap = 14;
    static constexpr int kRowGap = 2;

    struct Segment {
        char16_t icon = 0;
        QString text;
        QColor color;
        int maxWidth = 200;
        bool operator==(const Segment&) const = default;
    };
    // The segments the inputs show, in order: hit points always; mana when the maximum is above
    // 0; planet; time of day; the date (260 wide) when given; money when given; "Lv " and the
    // level; the deck name (150 wide) when given and not empty.
    static std::vector<Segment> segmentsFor(const WorldStatusInputs& inputs);

    explicit WorldStatusBar(QWidget* parent = nullptr);

    // New values; the segments are made again only when what they show changes.
    void setInputs(const WorldStatusInputs& inputs);
    const std::vector<Segment>& segments() const { return m_segments; }
    std::vector<WorldStatusSegment*> segmentWidgets() const;

    // One segment widget.
    static WorldStatusSegment* _seg(char16_t icon, const QString& text, QColor color, int maxW = 200);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FlowLayout* m_flow;
    std::vector<Segment> m_segments;
};

// A round button of the HUD column: a white icon at 26 in a dark translucent circle with a thin
// light border; its tooltip is its accessible name.
class WorldHudButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 52;
    WorldHudButton(char16_t icon, const QString& tooltip, QWidget* parent = nullptr);
    char16_t icon() const { return m_icon; }
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    char16_t m_icon;
    bool m_hovered = false;
};

// Three round buttons, 12 apart: "Inventory", "Cards & Decks", "Menu".
class WorldHudButtons : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 12;

    struct Inputs {
        HudCallback onInventory;
        HudCallback onCards;
        HudCallback onMenu;
    };

    explicit WorldHudButtons(QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    // Inventory, Cards & Decks, Menu.
    const std::vector<WorldHudButton*>& buttons() const { return m_buttons; }

    // One button; its press calls the action.
    static WorldHudButton* _hudButton(char16_t icon, const QString& tooltip, HudCallback action);

private:
    Inputs m_inputs;
    std::vector<WorldHudButton*> m_buttons;
};

// The modal frame: a barrier of black at 55 % over the whole parent, whose press calls onClose,
// and centred a box at most maxWidth × 560 with, inset 24 on every side, the visible panel
// (dark, rounded, a thin light border and a soft shadow) as tall as its child needs. A press on
// the panel is kept there; one in the inset around it reaches the barrier.
class Modal : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 560;
    static constexpr int kInset = 24;
    static constexpr double kRadius = 14;
    static constexpr double kBarrierOpacity = 0.55;

    // child: the panel's content (the modal owns it); it covers its parent when it has one.
    Modal(HudCallback onClose, QWidget* child, int maxWidth, QWidget* parent = nullptr);

    void setOnClose(HudCallback onClose) { m_onClose = std::move(onClose); }
    QWidget* child() const { return m_child; }
    QWidget* panel() const { return m_panel; }
    // The centred box and the panel inside it, in the modal's coordinates.
    QRect boxRect() const;
    QRect panelRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Puts the panel where panelRect says (after the child's content changed).
    void place();

private:
    HudCallback m_onClose;
    QWidget* m_panel;
    QWidget* m_child;
    int m_maxWidth;
    bool m_pressedOnBarrier = false;
};

// A panel's title row: the title at 19, bold, white, a flexible gap and a cross (accessible name
// "Close") that calls onClose.
QWidget* _panelHeader(const QString& title, HudCallback onClose);

// A full-width outlined button of the world menu: the icon at 20 and the label at 15, left aligned.
class WorldMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    WorldMenuButton(char16_t icon, const QString& label, QColor color, QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    char16_t m_icon;
    QColor m_color;
    bool m_hovered = false;
};

// The world menu: a modal 320 wide with the title row "Menu" and the buttons Resume, Inventory,
// Cards & Decks, Equipment, Alchemy, Confidants, Settings and, after a divider, Quit to Main Menu
// in red.
class WorldMenuOverlay : public Modal {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kButtonGap = 8;
    static constexpr int kDividerHeight = 24;

    struct Inputs {
        HudCallback onClose;
        HudCallback onInventory;
        HudCallback onCards;
        HudCallback onEquipment;
        HudCallback onAlchemy;
        HudCallback onConfidants;
        HudCallback onSettings;
        HudCallback onQuit;
    };

    explicit WorldMenuOverlay(Inputs inputs, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    // Resume, Inventory, Cards & Decks, Equipment, Alchemy, Confidants, Settings, Quit to Main Menu.
    const std::vector<WorldMenuButton*>& buttons() const { return m_buttons; }

    static WorldMenuButton* _menuButton(char16_t icon, const QString& label, HudCallback action,
                                        QColor color = Qt::white);

private:
    Inputs m_inputs;
    std::vector<WorldMenuButton*> m_buttons;
};

// An item's picture: its icon text at the size, or with a sprite the animated sprite in a square
// 1.3 times as wide, which shows the icon text until its image is decoded.
QWidget* _invIcon(const InvItem& item, double size, QWidget* parent = nullptr);

// One slot of the bag: a dark rounded square, empty with a thin light border, or an item's icon
// with its count (above 1) at the bottom right; a selected item's slot has an amber border of 2.
class WorldInventorySlot : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 24;
    static constexpr QRgb kSelectedBorder = 0xFFFFC107;

    explicit WorldInventorySlot(QWidget* parent = nullptr);
    // None empties the slot.
    void setItem(const std::optional<InvItem>& item, bool selected);
    const std::optional<InvItem>& item() const { return m_item; }
    bool isSelected() const { return m_selected; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<InvItem> m_item;
    bool m_selected = false;
    QWidget* m_icon = nullptr;
    QString m_iconKey;
};

// The bag: a modal 460 wide titled "Inventory" with a grid of slots, 5 a row, scrolling inside the
// panel, and the pane of the selected item with its actions. The grid has 20 slots while 20 items
// or fewer are carried and grows by whole rows beyond, so every item can be reached. The selection
// is none when the bag opens and keeps its index across new item lists.
class WorldInventoryOverlay : public Modal {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;
    static constexpr int kColumns = 5;
    static constexpr int kSlots = 20;
    static constexpr int kSlotGap = 8;
    static constexpr int kDetailMinHeight = 88;

    WorldInventoryOverlay(std::vector<InvItem> items, HudCallback onClose,
                          std::function<void(const InvItem&, const ItemAction&)> onAction, QWidget* parent = nullptr);
    void setInputs(std::vector<InvItem> items, HudCallback onClose,
                   std::function<void(const InvItem&, const ItemAction&)> onAction);
    // The bag opens afresh: nothing selected.
    void reopen();

    const std::vector<InvItem>& items() const { return m_items; }
    std::optional<size_t> selected() const { return m_selected; }
    const std::vector<WorldInventorySlot*>& slotWidgets() const { return m_slots; }
    QWidget* detail() const { return m_detail; }
    // The action buttons of the pane, in the definition's order.
    const std::vector<QAbstractButton*>& actionButtons() const { return m_actionButtons; }

    // The slots shown for a number of items: 20, or enough whole rows of five for all.
    static int slotCountFor(size_t items);

private:
    void select(size_t index);
    void refreshGrid();
    void refreshDetail();

    std::vector<InvItem> m_items;
    HudCallback m_onClose;
    std::function<void(const InvItem&, const ItemAction&)> m_onAction;
    std::optional<size_t> m_selected;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    std::vector<WorldInventorySlot*> m_slots;
    QWidget* m_detail = nullptr;
    std::vector<QAbstractButton*> m_actionButtons;
};

// The map's settings: a modal 380 wide titled "Settings" with the three volumes of the audio
// controller (copied when it opens), the "Persist world" switch, "Toggle Fullscreen" and a red
// "Reset world data" that asks first. Escape does not close it.
class WorldSettingsOverlay : public Modal {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kLabelWidth = 56;
    static constexpr int kValueWidth = 34;
    static constexpr int kSliderSteps = 1000;
    static constexpr const char* kResetTitle = "Reset world data?";
    static constexpr const char* kResetText =
        "Resets your inventory, cards, materials, recipes, money, world flags and progress, story decks, duel "
        "level, hit points and mana. Story episodes are not affected. This cannot be undone.";
    static constexpr const char* kResetDone = "World data reset.";
    static constexpr int kResetDoneMs = 4000;

    WorldSettingsOverlay(HudCallback onClose, std::function<QCoro::Task<void>()> onReset, bool persist,
                         std::function<void(bool)> onPersistChanged, QWidget* parent = nullptr);
    ~WorldSettingsOverlay() override;
    void setInputs(HudCallback onClose, std::function<QCoro::Task<void>()> onReset, bool persist,
                   std::function<void(bool)> onPersistChanged);
    // Opens afresh: the volumes from the audio controller and the switch from persist.
    void reopen(bool persist);

    // The value shown beside a volume: the volume × 100, a half rounded up.
    static int percentOf(double volume);

    QSlider* masterSlider() const { return m_sliders[0]; }
    QSlider* musicSlider() const { return m_sliders[1]; }
    QSlider* sfxSlider() const { return m_sliders[2]; }
    // The shown percentage of row 0 (Master), 1 (Music) or 2 (SFX).
    QString valueText(int row) const;
    ToggleSwitch* persistSwitch() const { return m_persist; }
    QAbstractButton* fullscreenButton() const { return m_fullscreen; }
    QAbstractButton* resetButton() const { return m_reset; }

    // Asks "Reset world data?"; on "Reset" waits for the reset, then says so while still shown.
    QCoro::Task<void> _confirmReset();

private:
    QWidget* volumeRow(const QString& label, int row);
    void setVolume(int row, double value);

    HudCallback m_onClose;
    std::function<QCoro::Task<void>()> m_onReset;
    std::function<void(bool)> m_onPersistChanged;
    double m_volumes[3] = {1, 1, 1};
    QSlider* m_sliders[3] = {nullptr, nullptr, nullptr};
    QLabel* m_values[3] = {nullptr, nullptr, nullptr};
    ToggleSwitch* m_persist = nullptr;
    QAbstractButton* m_fullscreen = nullptr;
    QAbstractButton* m_reset = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd
