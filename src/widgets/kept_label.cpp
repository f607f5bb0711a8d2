#include "widgets/kept_label.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <cstdint>

namespace zd {

namespace {

// What both keys read of how the label is placed in its box: alignment, margin and indent, the
// contents margins, the frame's style and line width.
KeptFrame::Key& addBox(KeptFrame::Key& key, const QLabel& label) {
    const auto value = [](auto v) { return static_cast<std::uint64_t>(v); };
    const QMargins margins = label.contentsMargins();
    return key.add(value(label.alignment().toInt()))
        .add(value(static_cast<std::uint32_t>(label.margin())) |
             value(static_cast<std::uint32_t>(label.indent())) << 32)
        .add(value(static_cast<std::uint32_t>(margins.left())) | value(static_cast<std::uint32_t>(margins.top())) << 32)
        .add(value(static_cast<std::uint32_t>(margins.right())) |
             value(static_cast<std::uint32_t>(margins.bottom())) << 32)
        .add(value(static_cast<std::uint32_t>(label.frameStyle())) |
             value(static_cast<std::uint32_t>(label.lineWidth())) << 32);
}

} // namespace

bool KeptLabel::keepsFrames() const {
    constexpr Qt::TextInteractionFlags kChangingLook =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    return (textInteractionFlags() & kChangingLook) == 0 && movie() == nullptr;
}

// What QLabel's paint reads: the widget's size, pixel ratio, state, style and style sheet, its
// palette and font, and the label's text or picture with the way they are placed.
std::uint64_t KeptLabel::lookKey() {
    const auto value = [](auto v) { return static_cast<std::uint64_t>(v); };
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
        .add(value(textFormat()));
    addBox(key, *this).add(value(midLineWidth())).add(value(pixmap().cacheKey())).add(value(qHash(text())));
    return key.value();
}

std::uint64_t KeptLabel::sizeKey() const {
    const auto value = [](auto v) { return static_cast<std::uint64_t>(v); };
    const QSizePolicy policy = sizePolicy();
    KeptFrame::Key key;
    key.add(value(reinterpret_cast<std::uintptr_t>(style())))
        .add(value(qHash(styleSheet())))
        .add(m_sizeFontKey.of(font()))
        .add(devicePixelRatioF())
        .add(value(wordWrap()) | value(policy.horizontalPolicy()) << 8 | value(policy.verticalPolicy()) << 16 |
             value(policy.hasHeightForWidth()) << 24 | value(policy.hasWidthForHeight()) << 25);
    addBox(key, *this)
        .add(value(static_cast<std::uint32_t>(midLineWidth())) | value(static_cast<std::uint32_t>(frameWidth())) << 32)
        .add(value(reinterpret_cast<std::uintptr_t>(buddy())));
    return key.value();
}

const KeptLabel::Hints& KeptLabel::hints() const {
    // Polished first, as QLabel's own measure is: the style sheet may set the font and margins.
    ensurePolished();
    const std::uint64_t key = sizeKey();
    const QString shown = text();
    for (const Hints& kept : m_hints) {
        if (kept.known && kept.key == key && kept.text == shown) {
            return kept;
        }
    }
    Hints& fresh = m_hints[m_nextHints];
    m_nextHints = (m_nextHints + 1) % m_hints.size();
    fresh = Hints{shown, key, QLabel::sizeHint(), QLabel::minimumSizeHint(), true};
    return fresh;
}

QSize KeptLabel::sizeHint() const {
    return textFormat() == Qt::PlainText && pixmap().isNull() ? hints().hint : QLabel::sizeHint();
}

QSize KeptLabel::minimumSizeHint() const {
    return textFormat() == Qt::PlainText && pixmap().isNull() ? hints().minimum : QLabel::minimumSizeHint();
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
    case QEvent::StyleChange: {
        m_kept.clear();
        // The size hints' key holds the label's own style sheet (and the font and margins a style
        // sheet sets): a change of its own sheet leaves the hints kept for its other sheets good,
        // one that comes from elsewhere (a parent's sheet, the application's) may not.
        const std::size_t sheet = qHash(styleSheet());
        if (sheet == m_sheetHash) {
            m_hints = {};
        }
        m_sheetHash = sheet;
        break;
    }
    case QEvent::LayoutDirectionChange:
        m_hints = {};
        m_kept.clear();
        break;
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
        m_kept.clear();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

} // namespace zd
