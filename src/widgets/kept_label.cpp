#include "widgets/kept_label.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <cstdint>

namespace zd {

bool KeptLabel::keepsFrames() const {
    constexpr Qt::TextInteractionFlags kChangingLook =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    return (textInteractionFlags() & kChangingLook) == 0 && movie() == nullptr;
}

// What QLabel's paint reads: the widget's size, pixel ratio, state, style and style sheet, its
// palette and font, and the label's text or picture with the way they are placed.
std::uint64_t KeptLabel::lookKey() {
    const auto value = [](auto v) { return static_cast<std::uint64_t>(v); };
    const QMargins margins = contentsMargins();
    KeptFrame::Key key;
    key.add(*this)
        .add(value(reinterpret_cast<std::uintptr_t>(style())))
        .add(value(qHash(styleSheet())))
        .add(value(palette().cacheKey()))
        .add(m_fontKey.of(font()))
        .add(value(isEnabled()) | value(hasFocus()) << 1 | value(underMouse()) << 2 | value(isActiveWindow()) << 3 |
             value(wordWrap()) << 4 | value(hasScaledContents()) << 5 | value(openExternalLinks()) << 6)
        .add(value(layoutDirection()))
        .add(value(foregroundRole()))
        .add(value(textFormat()))
        .add(value(alignment().toInt()))
        .add(value(static_cast<std::uint32_t>(margin())) | value(static_cast<std::uint32_t>(indent())) << 32)
        .add(value(static_cast<std::uint32_t>(margins.left())) | value(static_cast<std::uint32_t>(margins.top())) << 32)
        .add(value(static_cast<std::uint32_t>(margins.right())) |
             value(static_cast<std::uint32_t>(margins.bottom())) << 32)
        .add(value(static_cast<std::uint32_t>(frameStyle())) | value(static_cast<std::uint32_t>(lineWidth())) << 32)
        .add(value(midLineWidth()))
        .add(value(pixmap().cacheKey()))
        .add(value(qHash(text())));
    return key.value();
}

void KeptLabel::paintEvent(QPaintEvent* event) {
    if (!keepsFrames()) {
        QLabel::paintEvent(event);
        return;
    }
    const std::uint64_t key = lookKey();
    {
        // QLabel paints with a painter of its own: this one only finds the pixels and ends first.
        QPainter painter(this);
        if (text() == m_keptText && m_kept.replay(painter, rect(), key)) {
            return;
        }
        m_kept.begin(painter, rect(), key);
    }
    m_keptText = text();
    QLabel::paintEvent(event);
    QPainter painter(this);
    m_kept.end(painter);
}

void KeptLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
        m_kept.clear();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

} // namespace zd
