#pragma once

#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace zd {

// How a page of the cosmic fade looks at route animation value t (0 .. 1): it fades in
// while it grows from 97 % to full size. The same curves serve pushing and popping.
struct CosmicFadeFrame {
    double scale;
    double opacity;
};
CosmicFadeFrame cosmicFadeFrame(double t);

// The fixed timings of the transition between the splash screen and the main menu.
struct CosmicFadePageRoute {
    static constexpr int forwardMs = 1000;
    static constexpr int reverseMs = 600;
};

// Paints a page at the frames of a cosmic fade, above the page beneath. The page lives on
// (covered) while the transition runs, and every frame draws it as it is then, so its own
// animations play through the fade. The transition lives only while it runs and then calls
// its finish callback once.
class CosmicFadeTransition : public QWidget {
    Q_OBJECT
public:
    CosmicFadeTransition(QWidget* parent, QWidget* page, bool forward, std::function<void()> onFinished);

    double value() const { return m_value; }
    // Jumps straight to the end (used when another navigation interrupts the transition).
    void finishNow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_page;
    QImage m_frame;
    QVariantAnimation m_animation;
    double m_value = 0.0;
    std::function<void()> m_onFinished;
};

} // namespace zd
