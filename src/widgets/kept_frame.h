#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <optional>

class QPainter;
class QWidget;

namespace zd {

// The pixels a widget's own paint left in the image it paints into, kept with the pixels that lay
// under them. A later paint whose inputs are the same (the same key) over the same pixels under
// copies the kept pixels back instead of painting again: the frame is the one the paint would
// have made, byte for byte, whether the widget paints its area opaque or not, as the paint reads
// nothing but its inputs and the pixels under it. Kept only where the painter writes straight into
// a 32-bit image at a whole-pixel offset, and replayed only at the same place with the same clip;
// anywhere else the widget simply paints.
class KeptFrame {
public:
    // Copies the kept pixels into the painter's image where the key and the pixels under the area
    // are the ones kept; true when it did, and the paint is then done.
    bool replay(QPainter& painter, const QRect& area, std::uint64_t key);
    // Before the paint: keeps the pixels under the area, when the painter's target allows.
    void begin(QPainter& painter, const QRect& area, std::uint64_t key);
    // After the paint: keeps what the paint made.
    void end(QPainter& painter);
    void clear();

    // The paint given, or the kept pixels where they stand for it.
    template <typename Paint> void paint(QPainter& painter, const QRect& area, std::uint64_t key, Paint&& paint) {
        if (replay(painter, area, key)) {
            return;
        }
        begin(painter, area, key);
        paint();
        end(painter);
    }

    bool hasFrame() const { return m_complete; }
    int replays() const { return m_replays; }

    // A key from a few values: each added with add().
    class Key {
    public:
        Key& add(std::uint64_t value) {
            m_value = (m_value ^ value) * 0x100000001b3ULL;
            return *this;
        }
        Key& add(double value);
        // The widget's size and pixel ratio.
        Key& add(const QWidget& widget);
        std::uint64_t value() const { return m_value; }

    private:
        std::uint64_t m_value = 0xcbf29ce484222325ULL;
    };

    // A font's part of a key, worked out again only when the font differs from the last one asked
    // about: QFont::key() writes the font's whole description out, and a widget's font seldom
    // changes between two of its paints.
    class FontKey {
    public:
        std::uint64_t of(const QFont& font);

    private:
        QFont m_font;
        std::uint64_t m_value = 0;
        bool m_known = false;
    };

private:
    struct Target {
        QImage* image = nullptr;
        // The part of the area inside the image, in the image's pixels.
        QRect rect;
        // Where the area's top left lies in the image.
        QPoint origin;
        QRegion clip;
    };
    static std::optional<Target> targetOf(QPainter& painter, const QRect& area);

    QImage m_under;
    QImage m_over;
    QRect m_rect;
    QPoint m_origin;
    QRegion m_clip;
    std::uint64_t m_key = 0;
    bool m_pending = false;
    bool m_complete = false;
    int m_replays = 0;
};

} // namespace zd
