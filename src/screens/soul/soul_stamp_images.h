#pragma once

// The soul arena's many small things drawn from images: each kind of plain bullet, target and
// shot (its colour and size on the screen) is drawn once, at each quarter-pixel offset, into a
// small image that later frames copy. Hundreds of antialiased circles and strokes per frame cost
// far more than hundreds of small copies, and the copies look the same.

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>

class QPainter;

namespace zd {

enum class SoulStamp : uint8_t {
    // A glow of 1.9 × r in the colour at opacity 0.25, the bullet of r in the colour and a white
    // core of 0.45 × r at opacity 0.85.
    bullet,
    // A glow of 1.5 × r in the colour at opacity 0.18, the body of r in the colour and a white
    // ring of r, 1.5 pixels wide, at opacity 0.6.
    target,
    // A disc of r in the colour, alpha and all.
    dot,
    // A streak from 4.5 × r left of the centre to the centre, 1.6 × r wide with rounded ends,
    // shaded from transparent at its tail to the colour at its head.
    shot,
};

// The three looks of a laser's beam, each a line with rounded ends from one end to the other.
enum class SoulBeam : uint8_t {
    // The warning's line, w wide in the colour (drawn at the warning's blinking opacity).
    warning,
    // The warning's white line over it, 1.5 pixels wide at opacity 0.5.
    warningCore,
    // The firing beam: a glow 2.2 × w wide in the colour at opacity 0.35, the line w wide in the
    // colour and a white core 0.35 × w wide.
    firing,
};

class SoulStampImages {
public:
    // Draws the stamp of size r (painter units) at the centre: through an image when the painter
    // only moves (no scale or turn of its own) and the stamp is of a size worth keeping, else
    // directly.
    void draw(QPainter& painter, SoulStamp stamp, QPointF centre, double r, uint32_t color);
    // The stamp drawn directly; pixelRatio is the device pixels per painter unit of the painter,
    // which the sizes in pixels (the target's ring) follow.
    static void paintDirect(QPainter& painter, SoulStamp stamp, QPointF centre, double r, uint32_t color,
                            double pixelRatio = 1);
    // Where the stamp's paint reaches around its centre.
    static QRectF reach(SoulStamp stamp, double r, double pixelRatio = 1);

    // Draws the beam from one end to the other, w wide (painter units), at the opacity: through an
    // image kept for those ends, width and colour when the painter only moves and the image is not
    // much larger than the beam (a steep diagonal beam is drawn directly), else directly.
    void drawBeam(QPainter& painter, SoulBeam beam, QPointF from, QPointF to, double w, uint32_t color,
                  double opacity = 1);
    static void paintBeamDirect(QPainter& painter, SoulBeam beam, QPointF from, QPointF to, double w, uint32_t color,
                                double pixelRatio = 1);

    std::size_t imageCount() const { return m_images.size(); }
    std::size_t beamImageCount() const { return m_beams.size(); }

private:
    struct Image {
        QImage image;
        // The image's corner from the whole device pixel the centre lies in.
        QPoint corner;
    };
    const Image* imageFor(uint64_t key, SoulStamp stamp, double deviceRadius, QPointF offset, double ratio,
                          uint32_t color);

    struct BeamKey {
        SoulBeam beam;
        uint32_t color;
        double fromX, fromY, toX, toY, width, ratio;
        auto operator<=>(const BeamKey&) const = default;
    };

    std::unordered_map<uint64_t, Image> m_images;
    std::size_t m_bytes = 0;
    // Beams stand still for their whole life, so they are kept by their exact ends; when the images
    // outgrow their budget (a resize, beams that come and go) they are all drawn afresh.
    std::map<BeamKey, Image> m_beams;
    std::size_t m_beamBytes = 0;
};

} // namespace zd
