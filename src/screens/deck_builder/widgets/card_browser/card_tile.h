#pragma once

#include "models/card_model.h"
#include "platform/timer_source.h"

#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace zd {

// One card of a card browser: the card's face at the tile's size, a "copies/limit" badge once the
// deck holds the card, and while the pointer is over it a strip saying whether a click adds
// another copy. A click, a right click and a long press (a press held for the platform's
// press-and-hold interval without moving, which is then no click) call the callbacks it was
// given; with the keyboard focus, Enter or Space is a click and the menu key a right click. It
// knows no controller: every deck builder and the world map's card views use it.
//
// Faces are painted once per card, size and pixel density and kept: the face's own painting
// blurs its text shadows, and a grid shows some thirty of them in a frame. A tile told the one
// opaque colour it stands on keeps its face laid on that colour, opaque, and copies it onto the
// frame: the pixels the face would give drawn over that colour, without blending them again.
class CardTile : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void()>;

    struct Inputs {
        CardModelPtr card;
        int64_t copies = 0;
        int64_t limit = 4;
        Callback onTap{};
        Callback onSecondaryTap{};
        Callback onLongPress{};
    };

    explicit CardTile(QWidget* parent = nullptr);
    CardTile(Inputs inputs, QWidget* parent = nullptr);

    // New inputs; a tile given another card starts unhovered, and it repaints only when what it
    // shows has changed.
    void setInputs(Inputs inputs);
    // The opaque colour painted under the tile (an invalid or translucent colour for none known).
    void setBackdrop(QColor backdrop);
    QColor backdrop() const { return m_backdrop; }
    // True when the tile's paint covers every pixel of its area opaquely: it has a card, a size
    // and an opaque backdrop, so its face is laid on that colour.
    bool paintsWholeArea() const;
    const Inputs& inputs() const { return m_inputs; }
    const CardModelPtr& card() const { return m_inputs.card; }

    bool isHovered() const { return m_hovered; }
    bool isAtLimit() const { return m_inputs.copies >= m_inputs.limit; }
    // What the badge reads ("2/4"); empty when the deck holds no copy.
    QString badgeText() const;
    // What the hover strip reads.
    QString stripText() const { return isAtLimit() ? QStringLiteral("Max copies") : QStringLiteral("Click to add"); }

    // How many faces have been painted so far for any tile (each a miss of the kept images).
    static int facePaintCount();
    // Forgets every kept face.
    static void clearFaceCache();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setHovered(bool hovered);
    void cancelPress();
    // Calls a callback of the inputs; the callback may hand the tile new inputs meanwhile.
    void call(const Callback& callback);
    const QImage& faceImage(qreal deviceScale) const;

    Inputs m_inputs;
    QColor m_backdrop;
    bool m_hovered = false;
    // The primary press under way: where it began, and whether it is still a click or a long press.
    Qt::MouseButton m_pressed = Qt::NoButton;
    QPoint m_pressAt;
    bool m_longPressed = false;
    // From the ticker's time line (a test's manual clock in the roads).
    std::unique_ptr<Timer> m_holdTimer;
};

} // namespace zd
