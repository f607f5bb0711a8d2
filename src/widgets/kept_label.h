#pragma once

#include "widgets/kept_frame.h"

#include <QLabel>
#include <QString>

#include <cstdint>

namespace zd {

// A label that keeps its last frame: while its text or picture, its look (size, font, palette,
// style sheet, alignment, margins, frame, state) and the pixels under it stay the same, a repaint
// copies the kept pixels back instead of laying the text out and drawing it again. A label whose
// text can be selected or edited, or that plays a movie, always paints (what it shows then depends
// on more than these). A change of style, palette, font, direction or enabled state forgets the
// frame.
class KeptLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // How often a kept frame stood for a paint.
    int replays() const { return m_kept.replays(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool keepsFrames() const;
    std::uint64_t lookKey();

    KeptFrame m_kept;
    KeptFrame::FontKey m_fontKey;
    // The text of the kept frame, held whole beside the key.
    QString m_keptText;
};

} // namespace zd
