#pragma once

// The screen after the soul has been destroyed: the window fades to black while the soul, a gold
// shard, cracks and bursts into falling fragments, and "GAME OVER" fades in. The notice form ends
// with "press any key to continue" and is dismissed by any key or a click; the menu form offers two
// buttons and answers with a choice. It reports once and never removes itself.

#include "widgets/animation_clock.h"
#include "widgets/hardware_keyboard.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace zd {

enum class SoulGameOverChoice { retry, withdraw };

class SoulGameOverOverlay : public QWidget {
    Q_OBJECT
public:
    struct Config {
        // Exactly one of the two is set: onContinue for the notice form, onChoice for the menu.
        std::function<void()> onContinue;
        std::function<void(SoulGameOverChoice)> onChoice;
        QString retryLabel = QStringLiteral("TRY AGAIN");
        QString withdrawLabel = QStringLiteral("YIELD");
    };

    // The painter of the whole window for one progress t; a frame repaints only when t or the
    // prompt changed.
    struct GameOverPainter {
        double progress = 0;
        bool showPrompt = false;

        void paint(QPainter& painter, QSizeF size) const;
        bool shouldRepaint(const GameOverPainter& previous) const {
            return progress != previous.progress || showPrompt != previous.showPrompt;
        }
    };

    // Fills the parent and follows its size.
    SoulGameOverOverlay(Config config, QWidget* parent);
    ~SoulGameOverOverlay() override;

    double progress() const { return _anim.value(); }
    int selected() const { return _selected; }
    bool done() const { return _done; }
    bool isMenu() const { return _isMenu; }
    // The buttons' rectangles once they are shown (menu form, t ≥ 0.72).
    std::optional<std::array<QRectF, 2>> buttonRects() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFrame();
    bool _handleKey(const HardwareKeyEvent& event);
    void _continue();
    void _choose(int index);
    void _move(int step);
    void select(int index);
    void paintMenu(QPainter& painter) const;
    std::optional<int> buttonAt(QPointF point) const;

    Config m_config;
    const bool _isMenu;
    AnimationClock _anim;
    // The fade of a selection change.
    AnimationClock m_selectionFade;
    bool _done = false;
    int _selected = 0;
    int m_previousSelected = 0;
    GameOverPainter m_painter;
    std::optional<HardwareKeyboard::Handle> m_keyHandle;
};

} // namespace zd
