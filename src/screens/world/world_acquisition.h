#pragma once

#include "screens/world/world_gain_records.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;

namespace zd {

class AnimationClock;
class Ticker;

// The small notice of one gain near the top of the world map. It runs its own timeline of
// 2800 ms on the frame ticker from the moment it is made: it fades in over the first 280 ms
// while sliding 10 px down into place, stays until 2296 ms, fades out over the rest while rising
// 6 px, and then calls the onDone given last, once. A toast destroyed before its end calls
// nothing. Its content is drawn once into an image (at the screen's pixel density); each frame
// paints that image at the frame's opacity and offset.
class AcquisitionToast : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 2800;
    // Room around the panel for its shadow and its slide.
    static constexpr int kMargin = 12;

    struct Frame {
        double opacity = 1;
        // Vertical, in pixels; negative is up.
        double offset = 0;
    };
    // The frame at t (0..1) of the timeline.
    static Frame frameAt(double t);
    // "CARD OBTAINED", "OBTAINED" or the label.
    static QString captionFor(const Acquisition& acquisition);
    // "×n" for a card, else "+n"; empty when the amount is not shown.
    static QString quantityFor(const Acquisition& acquisition);

    AcquisitionToast(Acquisition acquisition, std::function<void()> onDone, QWidget* parent = nullptr,
                     Ticker* ticker = nullptr);
    ~AcquisitionToast() override;

    // The host's rebuild: a new onDone is kept; the timeline and the content stay.
    void setInputs(Acquisition acquisition, std::function<void()> onDone);
    const Acquisition& acquisition() const { return m_acquisition; }
    double progress() const;
    Frame frame() const { return frameAt(progress()); }
    bool isDone() const { return m_done; }
    // The shown name after its cut at 200 px.
    QString shownName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void measure();
    void paintContent(QPainter& painter) const;
    void finish();

    Acquisition m_acquisition;
    std::function<void()> m_onDone;
    std::unique_ptr<AnimationClock> m_clock;
    QImage m_content;
    QSize m_panelSize;
    bool m_done = false;
};

} // namespace zd
