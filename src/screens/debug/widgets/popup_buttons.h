#pragma once

// The small controls the selection popups are built from: the main action button in its size
// and emphasis variants, the flat secondary button, the row of an activatable item, and the
// badges for a Flow cost and a face-down socket. Each reads only its constructor values and
// calls back what the popup hands it; a popup makes them anew on every rebuild.

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zd {

class BoxShadowEffect;
struct CardModel;
struct EquippedItem;

// A painted control that a left click released inside it, or Space, Return or Enter, presses
// while it takes presses. It knows whether the pointer is over it and whether it is held down.
class PressableControl : public QWidget {
public:
    // swallowsInertPresses: a press while the control takes none still stops here (a disabled
    // button), instead of going on to what lies beneath.
    explicit PressableControl(QWidget* parent = nullptr, bool swallowsInertPresses = true);

    bool isHovered() const { return m_hovered; }
    bool isHeld() const { return m_held; }
    // Runs the action as a press would (a key that stands for it, such as Escape for a cancel);
    // false when the control takes no press now. The control may be gone afterwards.
    bool trigger();

protected:
    virtual bool takesPresses() const = 0;
    // The control's action. It may delete the control, so nothing of it is touched after.
    virtual void press() = 0;
    // A press has begun at the point (the centre for a key).
    virtual void pressStarted(QPointF at) { (void)at; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_swallowsInertPresses;
    bool m_hovered = false;
    bool m_held = false;
};

// A main action: icon, optional label, in the given colour. Disabled it is drawn dimmed, ignores
// presses and shows its tooltip (the reason) on hover; enabled it shows no tooltip.
class ActionButton : public PressableControl {
    Q_OBJECT
public:
    struct Fields {
        std::string icon; // a Material Icons name
        std::optional<QString> label;
        QColor color;
        bool enabled = true;
        // A white frame: the toggle it stands for is on.
        bool active = false;
        bool iconOnly = false;
        bool large = false;
        std::function<void()> onPressed;
        std::optional<QString> tooltip;
    };

    explicit ActionButton(Fields fields, QWidget* parent = nullptr);

    const Fields& fields() const { return m_fields; }
    bool labelShown() const { return m_fields.label.has_value() && !m_fields.iconOnly; }
    // The label given and not icon-only.
    int buttonHeight() const;
    int minimumButtonWidth() const;
    int iconSize() const;
    int horizontalPadding() const;
    int cornerRadius() const;
    // The tooltip the button carries (empty when none is shown).
    QString shownTooltip() const { return toolTip(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool takesPresses() const override { return m_fields.enabled; }
    void press() override;

private:
    int labelGap() const;
    QFont labelFont() const;

    Fields m_fields;
    BoxShadowEffect* m_shadow;
};

// A flat secondary choice (CLOSE, CANCEL, BACK, USE, CONFIRM), 24 high. Without a callback it
// shows the standard disabled look and does nothing.
class CompactActionButton : public PressableControl {
    Q_OBJECT
public:
    CompactActionButton(std::string icon, QString label, QColor color, std::function<void()> onPressed,
                        QWidget* parent = nullptr);

    bool isActionable() const { return static_cast<bool>(m_onPressed); }
    const QString& label() const { return m_label; }

    static constexpr int kHeight = 24;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool takesPresses() const override { return isActionable(); }
    void press() override;

private:
    std::string m_icon;
    QString m_label;
    QColor m_color;
    std::function<void()> m_onPressed;
};

// One row of the items menu: the item's glyph, name and description and its activation cost.
// An affordable item is framed in teal and taps through to its callback; one that is not is
// grey, shows the forbidden cursor and does nothing without a callback.
class ItemActivationButton : public QWidget {
    Q_OBJECT
public:
    ItemActivationButton(const EquippedItem& item, int64_t activationCost, bool affordable, std::function<void()> onTap,
                         QWidget* parent = nullptr);

    // The item's picture from its subtype: consumable, weapon, armour, accessory, else a
    // possessed item's ghost, else a box.
    static QString getItemIcon(const CardModel& card);

    bool isAffordable() const { return m_affordable; }
    const QString& glyph() const { return m_glyph; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_glyph;
    QString m_name;
    QString m_description;
    int64_t m_cost;
    bool m_affordable;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// What a card costs: its Flow in a dark blue pill ("3 Flow").
class FlowCostBadge : public QWidget {
    Q_OBJECT
public:
    explicit FlowCostBadge(int64_t cost, QWidget* parent = nullptr);

    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int64_t m_cost;
};

// The name of a face-down socket, counted from 1 ("Socket 1 (Face-Down)" for slot index 0).
class SocketBadge : public QWidget {
    Q_OBJECT
public:
    explicit SocketBadge(int64_t slotIndex, QWidget* parent = nullptr);

    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int64_t m_slotIndex;
};

} // namespace zd
