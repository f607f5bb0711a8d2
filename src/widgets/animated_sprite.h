#pragma once

#include "models/sprite_anim.h"
#include "widgets/sprite_frame_painter.h"
#include "widgets/ticker.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

namespace zd {

// Plays a sprite animation in a square of the given size: the frames of a sheet or a list of
// frame images, timed by the animation's frame duration, with a fallback text centred until the
// frame's image is decoded. It asks the process's sprite cache at every display frame (which is
// what starts a decode and notices its end) but repaints only when the frame shown or the
// availability of its image changes.
class AnimatedSprite : public QWidget {
    Q_OBJECT
public:
    AnimatedSprite(SpriteAnim anim, double size, QString fallback, QWidget* parent = nullptr,
                   Ticker& ticker = Ticker::instance());

    // A new animation keeps the time played so far.
    void setAnim(SpriteAnim anim);
    const SpriteAnim& anim() const { return m_anim; }

    // The asset path shown for a frame: the frame's entry of a frame list (index clamped), else
    // the sheet; none without either.
    std::optional<std::string> pathFor(int64_t frame) const;
    // The ticker's callback: the time since the sprite started.
    void onTick(int64_t elapsedUs);

    double elapsedSeconds() const { return m_elapsedSeconds; }
    int64_t lastFrame() const { return m_lastFrame; }
    bool imageAvailable() const { return m_lastAvailable; }
    // How many times its picture was rebuilt (frame or image availability changed).
    int rebuildCount() const { return m_rebuilds; }
    // The painter of the picture shown, none while the fallback shows.
    const std::optional<SpriteFramePainter>& painter() const { return m_painter; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    SpriteAnim m_anim;
    double m_size;
    QString m_fallback;
    Ticker& m_ticker;
    int64_t m_startUs;
    Ticker::Subscription m_tick;
    double m_elapsedSeconds = 0;
    int64_t m_lastFrame = -1;
    bool m_lastAvailable = false;
    int m_rebuilds = 0;
    std::optional<SpriteFramePainter> m_painter;
};

} // namespace zd
