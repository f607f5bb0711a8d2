#pragma once

#include "screens/debug/widgets/socket_slot_state.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QPainter;

namespace zd {

class AnimationClock;
class SocketSlotGlowEffect;

// One of the five socket slots of one side in the player panel: a tile showing the slot's card
// (or that it is empty or hidden), its state icon, status dot and number, and under it the power
// toggle of a face-down one-shot socket. Taps go to the callbacks of its inputs; the tile changes
// nothing itself.
//
// The socket block keeps one tile per slot and hands it new inputs on every rebuild (setInputs),
// so what outlives a rebuild stays here: the card last seen, the 600 ms flash of a new card and
// the 900 ms severance animation that plays when a card leaves the slot.
class SocketSlot : public QWidget {
    Q_OBJECT
public:
    explicit SocketSlot(SocketSlotInputs inputs, QWidget* parent = nullptr);
    ~SocketSlot() override;

    // A rebuild with new inputs: starts the severance when the card has left the slot, the flash
    // when a card with a new id has arrived, then shows the slot as the inputs say.
    void setInputs(SocketSlotInputs inputs);

    const SocketSlotInputs& inputs() const { return m_inputs; }
    // The look of the last build.
    const SocketSlotLook& look() const { return m_look; }

    bool isDestroying() const { return m_isDestroying; }
    // The severance's eased progress (0 before any).
    double destructionProgress() const;
    // The flash's eased value f (1: no flash showing) and its strength e = 0.7 (1 - f).
    double flashValue() const;
    double flashStrength() const { return 0.7 * (1.0 - flashValue()); }
    const std::optional<std::string>& lastCardId() const { return m_lastCardId; }

    // The tile's box, and the power toggle's (empty when none is drawn), in the widget.
    QRectF tileRect() const;
    QRectF toggleRect() const;
    // The height of what lies under the tile: the toggle with its space, the gap in its place, or 0.
    double underHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class HitArea { none, tile, toggle };

    void rebuild();
    void refreshGlows();
    // Every change of what the tile draws goes through here: the kept picture of the tile goes too.
    void repaintTile();
    void startDestructionAnimation();
    HitArea hitAreaAt(QPointF point) const;
    void tapTile();

    void paintTile(QPainter& painter) const;
    void paintToggle(QPainter& painter) const;
    void paintSeverance(QPainter& painter) const;

    SocketSlotInputs m_inputs;
    SocketSlotLook m_look;
    bool m_isDestroying = false;
    AnimationClock* m_destructionClock = nullptr;
    AnimationClock* m_flashClock = nullptr;
    // The flash clock is made at its end: nothing flashes until a new card arrives.
    bool m_flashStarted = false;
    std::optional<std::string> m_lastCardId;
    SocketSlotGlowEffect* m_glow = nullptr;
    // What the kept picture of the tile was drawn from (see rebuild).
    double m_tileWidth = -1;
    double m_tileHeight = -1;
    int64_t m_tileSlotIndex = -1;
    bool m_tileDestroying = false;
    HitArea m_pressed = HitArea::none;
};

} // namespace zd
