#pragma once

#include "widgets/kept_frame.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;

namespace zd {

class DebugGameplayState;
class PanelButton;

// The global animation speed as a slider of 13 stops, from 16 times as fast to half as fast:
// a header with the speed's name on its band colour, the track and a scale under it. Dragging
// or the arrow keys set AnimationConfig's multiplier to the stop under the thumb; a change made
// elsewhere moves the thumb too.
class AnimationSpeedSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDivisions = 12;

    explicit AnimationSpeedSlider(QWidget* parent = nullptr);

    // The thumb's position, 0 to 1, from the current multiplier.
    double position() const;
    bool isPressed() const { return m_pressed; }
    // The thumb's centre for a position, in this widget's coordinates.
    QPointF thumbCentre(double position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF trackRect() const;
    void moveTo(double x);
    void setStop(int stop);
    void paintSlider(QPainter& painter) const;

    bool m_pressed = false;
    KeptFrame m_kept;
};

// The developer block of the player-against-computer action panel: "Draw" and "+F", the hand and
// deck count of both sides, the animation speed and a description of what the pointer rests on.
// Long lived: the panel hands it the match's selection state and the two commands on every
// rebuild; an absent command greys its button out. It follows AnimationConfig itself.
class DebugSectionWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 360;

    explicit DebugSectionWidget(QWidget* parent = nullptr);

    // commandsShown: whether this match offers the two developer commands at all; where they
    // would never do anything (a demo or release build, a world duel) their buttons are left out,
    // while absent callbacks in a match that has them (outside the person's turn) only disable them.
    void setInputs(DebugGameplayState* gameplayState, std::function<void()> onDraw, std::function<void()> onAddFlow,
                   bool commandsShown = true);

    // s → 2^(5s − 4), held within 1/16 .. 2.
    static double sliderToMultiplier(double position);
    // The inverse, held within 0 .. 1.
    static double multiplierToSlider(double multiplier);
    // The band colour of a multiplier, from dark green (fastest) to red (slowest).
    static QColor getSpeedColor(double multiplier);

    PanelButton* drawButton() const { return m_draw; }
    PanelButton* addFlowButton() const { return m_addFlow; }
    AnimationSpeedSlider* speedSlider() const { return m_slider; }
    QString statsText() const;
    QString descriptionText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void paintFrame(QPainter& painter) const;

    DebugGameplayState* m_state = nullptr;
    std::function<void()> m_onDraw;
    std::function<void()> m_onAddFlow;
    PanelButton* m_draw;
    PanelButton* m_addFlow;
    bool m_commandsShown = true;
    QLabel* m_stats;
    AnimationSpeedSlider* m_slider;
    QScrollArea* m_descriptionArea;
    QLabel* m_description;
    KeptFrame m_kept;
};

} // namespace zd
