#pragma once

#include "widgets/kept_frame.h"

#include <QLabel>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>

namespace zd {

// A label that keeps its last frame: while its text or picture, its look (size, font, palette,
// style sheet, alignment, margins, frame, state) and the pixels under it stay the same, a repaint
// copies the kept pixels back instead of laying the text out and drawing it again. A label whose
// text can be selected or edited, or that plays a movie, always paints (what it shows then depends
// on more than these). A change of style, palette, font, direction or enabled state forgets the
// frame.
//
// A plain-text label keeps its last two size hints as well, each with the text and the look it was
// worked out for: a count that goes back and forth between two texts is measured once for each,
// not on every change (QLabel measures its text again after every setText).
class KeptLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // How often a kept frame stood for a paint.
    int replays() const { return m_kept.replays(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool keepsFrames() const;
    std::uint64_t lookKey();

    struct Hints {
        QString text;
        std::uint64_t key = 0;
        QSize hint;
        QSize minimum;
        bool known = false;
    };
    // The kept hints for the label as it is now, measured when none match.
    const Hints& hints() const;
    // What a plain text's size hints read besides the text.
    std::uint64_t sizeKey() const;

    KeptFrame m_kept;
    KeptFrame::FontKey m_fontKey;
    mutable KeptFrame::FontKey m_sizeFontKey;
    mutable std::array<Hints, 2> m_hints;
    mutable size_t m_nextHints = 0;
    // The hash of the label's own style sheet when its style last changed.
    std::size_t m_sheetHash = 0;
    // The text of the kept frame, held whole beside the key.
    QString m_keptText;
};

} // namespace zd
