/*
 * Holds the small widgets and helpers from which the deck panel's sections are drawn. The buttons,
 * chips and boxes paint through kept frames: each paint folds what the look depends on into a key,
 * and hands that key over with a lambda that draws the real thing. A value that changes the look
 * therefore has to be part of the key. ChoiceRowBox builds on PanelBox and moves its drop-down
 * between the row and a line below as its width changes.
 */
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"

#include "widgets/kept_label.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zd {

QFont panelFont(int pixelSize, bool bold, bool italic) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QLabel* panelLabel(const QString& text, QRgb color, const QFont& font, QWidget* parent) {
    auto* label = new KeptLabel(parent);
    // Set explicitly because QLabel by default guesses the format and would render text that looks
    // like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setLabelColor(label, color);
    return label;
}

void setLabelColor(QLabel* label, QRgb color) {
    QPalette palette = label->palette();
    // WindowText is the role a QLabel draws its text with; the other roles of the label's palette
    // are carried over unchanged.
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(palette);
}

QLabel* panelIconLabel(char16_t glyph, int pixelSize, QRgb color, QWidget* parent) {
    auto* label = new KeptLabel(parent);
    label->setFixedSize(pixelSize, pixelSize);
    setPanelIcon(label, glyph, pixelSize, color);
    return label;
}

QLabel* panelIconLabel(std::string_view name, int pixelSize, QRgb color, QWidget* parent) {
    return panelIconLabel(panelGlyph(name), pixelSize, color, parent);
}

void setPanelIcon(QLabel* label, char16_t glyph, int pixelSize, QRgb color) {
    label->setPixmap(MaterialIcons::icon(glyph, pixelSize, QColor::fromRgba(color)).pixmap(pixelSize, pixelSize));
}

namespace {

// What every button's look reads: its size, state, palette, style sheet and font, and its
// option's features, text and icon.
template <typename ButtonOption>
KeptFrame::Key buttonKey(const QWidget& button, const ButtonOption& option, KeptFrame::FontKey& fontKey) {
    // Both style option types have features, text, icon and iconSize, which lets one template
    // serve both buttons. Strings enter as hashes, palettes and icons by their cache keys. The key
    // is returned unfinished, so a caller can add fields of its own before taking value().
    KeptFrame::Key key;
    key.add(button)
        .add(static_cast<std::uint64_t>(option.state.toInt()))
        .add(static_cast<std::uint64_t>(option.direction))
        .add(static_cast<std::uint64_t>(option.palette.cacheKey()))
        .add(static_cast<std::uint64_t>(qHash(button.styleSheet())))
        .add(fontKey.of(button.font()))
        .add(static_cast<std::uint64_t>(option.features.toInt()))
        .add(static_cast<std::uint64_t>(qHash(option.text)))
        .add(static_cast<std::uint64_t>(option.icon.cacheKey()))
        .add(static_cast<std::uint64_t>(option.iconSize.width()))
        .add(static_cast<std::uint64_t>(option.iconSize.height()));
    return key;
}

// Names the changes after which both button classes drop their kept frame outright instead of
// relying on the key alone.
bool forgetsKeptFrame(const QEvent* event) {
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
        return true;
    default:
        return false;
    }
}

} // namespace

void KeptPushButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const std::uint64_t key = buttonKey(*this, option, m_fontKey).value();
    // The lambda borrows the local painter and option by reference, so it is only good for use
    // during this call.
    m_kept.paint(painter, rect(), key, [&] { style()->drawControl(QStyle::CE_PushButton, &option, &painter, this); });
}

void KeptPushButton::changeEvent(QEvent* event) {
    if (forgetsKeptFrame(event)) {
        m_kept.clear();
    }
    // The base class still has to see every event, including those that cleared the frame, to do
    // its own handling.
    QPushButton::changeEvent(event);
}

void KeptToolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // A tool button's look also depends on its sub-controls, button style and arrow, which the
    // shared key does not cover.
    const std::uint64_t key = buttonKey(*this, option, m_fontKey)
                                  .add(static_cast<std::uint64_t>(option.subControls.toInt()))
                                  .add(static_cast<std::uint64_t>(option.activeSubControls.toInt()))
                                  .add(static_cast<std::uint64_t>(option.toolButtonStyle))
                                  .add(static_cast<std::uint64_t>(option.arrowType))
                                  .value();
    m_kept.paint(painter, rect(), key,
                 [&] { style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, this); });
}

void KeptToolButton::changeEvent(QEvent* event) {
    if (forgetsKeptFrame(event)) {
        m_kept.clear();
    }
    QToolButton::changeEvent(event);
}

QToolButton* panelIconButton(char16_t glyph, int pixelSize, QRgb color, const QString& tooltip, QWidget* parent) {
    auto* button = new KeptToolButton(parent);
    button->setIcon(MaterialIcons::icon(glyph, pixelSize, QColor::fromRgba(color)));
    button->setIconSize(QSize(pixelSize, pixelSize));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // The 10 px are 5 px of room on each side of the icon. The radius in the style sheet is half
    // this size, which makes the hover background a circle: an 18 px icon gives a 28 px button
    // with a 14 px radius.
    button->setFixedSize(pixelSize + 10, pixelSize + 10);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; border-radius: %1px; }"
                                         "QToolButton:hover { background: rgba(255, 255, 255, 30); }")
                              .arg((pixelSize + 10) / 2));
    return button;
}

char16_t panelGlyph(std::string_view name) {
    // This name is answered before the table lookup, so it does not depend on the table having an
    // entry for it.
    if (name == "question_mark") {
        return MaterialIcons::questionMark;
    }
    return MaterialIcons::glyphNamed(name).value_or(MaterialIcons::helpOutline);
}

PanelElidedLabel::PanelElidedLabel(const QString& text, QRgb color, const QFont& font, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(QColor::fromRgba(color)) {
    // The font is stored on the widget itself, so the size hints and the painting all measure with
    // the same one.
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setToolTip(text);
}

void PanelElidedLabel::setText(const QString& text) {
    if (text != m_text) {
        m_text = text;
        setToolTip(text);
        // The size hint follows the text, so the layout must be told as well as the widget
        // repainted. The tooltip changes too, as it is where a cut text can still be read whole.
        updateGeometry();
        update();
    }
}

void PanelElidedLabel::setColor(QRgb color) {
    if (QColor::fromRgba(color) != m_color) {
        m_color = QColor::fromRgba(color);
        update();
    }
}

QSize PanelElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // Asks for the full text's width and 2 px of slack, so at its preferred size the label is not
    // cut.
    return {metrics.horizontalAdvance(m_text) + 2, metrics.height()};
}

QSize PanelElidedLabel::minimumSizeHint() const {
    // The least width is one wide letter and the ellipsis, whatever the text, so a long name
    // cannot hold a layout open.
    return {QFontMetrics(font()).horizontalAdvance(QStringLiteral("W…")), QFontMetrics(font()).height()};
}

void PanelElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color);
    // Cut afresh at each paint from the whole m_text, so widening the label brings the hidden part
    // back.
    const QString shown = QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

PanelChip::PanelChip(const QString& label, QRgb color, double fillOpacity, double borderOpacity, QWidget* parent)
    : QWidget(parent), m_label(label), m_color(QColor::fromRgba(color)), m_fillOpacity(fillOpacity),
      m_borderOpacity(borderOpacity) {
    setObjectName(QStringLiteral("PanelChip"));
    setAccessibleName(label);
    setFont(panelFont(10, true));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Leaves 7 px on each side of the centred label: a 40 px text makes a 54 px chip. The fixed size
// policy and the equal minimum hint keep layouts from changing this.
QSize PanelChip::sizeHint() const { return {QFontMetrics(font()).horizontalAdvance(m_label) + 14, 18}; }

void PanelChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Lists what the lambda below reads: size through the widget, colour, both opacities, label
    // and font.
    const std::uint64_t key = KeptFrame::Key()
                                  .add(*this)
                                  .add(static_cast<std::uint64_t>(m_color.rgba()))
                                  .add(m_fillOpacity)
                                  .add(m_borderOpacity)
                                  .add(static_cast<std::uint64_t>(qHash(m_label)))
                                  .add(m_fontKey.of(font()))
                                  .value();
    m_kept.paint(painter, rect(), key, [&] {
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(m_fillOpacity);
        QColor border = m_color;
        border.setAlphaF(m_borderOpacity);
        // A 1 px pen is centred on its path, so moving the path in by half a pixel keeps the whole
        // border inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 6, 6);
        painter.setPen(m_color);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, m_label);
    });
}

PanelBox::PanelBox(QWidget* parent) : QWidget(parent) {}

void PanelBox::setLook(QColor fill, QColor border, double borderWidth, double radius) {
    // Callers may set the same look on every refresh; without a difference no repaint is asked
    // for.
    if (fill == m_fill && border == m_border && borderWidth == m_borderWidth && radius == m_radius) {
        return;
    }
    m_fill = fill;
    m_border = border;
    m_borderWidth = borderWidth;
    m_radius = radius;
    update();
}

void PanelBox::setGlow(QColor glow) {
    if (glow != m_glow) {
        m_glow = glow;
        update();
    }
}

void PanelBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const std::uint64_t key = KeptFrame::Key()
                                  .add(*this)
                                  .add(static_cast<std::uint64_t>(m_fill.rgba()))
                                  .add(static_cast<std::uint64_t>(m_border.rgba()))
                                  .add(static_cast<std::uint64_t>(m_glow.rgba()))
                                  .add(m_borderWidth)
                                  .add(m_radius)
                                  .value();
    // How far in from the edge the rounded outline, the border and the glow reach.
    const int rim = static_cast<int>(std::ceil(m_radius + std::max(m_borderWidth, 3.0))) + 2;
    // With a radius of 8 and a border of 2 the rim is ceil(8 + 3) + 2 = 13 px. A box of 26 px or
    // less either way has no inside left between its rims, and a fill that is not opaque needs the
    // pixels under it everywhere, so both are kept as one whole frame.
    if (m_fill.alpha() < 255 || width() <= 2 * rim || height() <= 2 * rim) {
        m_kept.paint(painter, rect(), key, [&] { paintBox(painter); });
        return;
    }
    // An opaque box hides what lies under its inside: that is filled as the box's fill leaves it,
    // and only the rim, where the outline meets the pixels under it, is kept and copied back.
    painter.fillRect(rect().adjusted(rim, rim, -rim, -rim), m_fill);
    // The strips meet without overlapping: for a 100 × 60 box and a rim of 13, top and bottom are
    // 100 × 13 and the sides 13 × 34.
    const QRect rims[] = {
        QRect(0, 0, width(), rim),
        QRect(0, height() - rim, width(), rim),
        QRect(0, rim, rim, height() - 2 * rim),
        QRect(width() - rim, rim, rim, height() - 2 * rim),
    };
    for (size_t i = 0; i < std::size(rims); ++i) {
        m_rims[i].paint(painter, rims[i], key, [&] {
            // paintBox changes pen, brush, hints and clip; restoring them keeps one side's clip
            // from cutting off the next.
            painter.save();
            // paintBox draws the entire box each time, and the clip lets only this strip of it
            // through.
            painter.setClipRect(rims[i], Qt::IntersectClip);
            paintBox(painter);
            painter.restore();
        });
    }
}

void PanelBox::paintBox(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the border lies on either side of the outline, so a 2 px border with an inset of 1 px
    // just reaches the widget's edge.
    const double inset = m_borderWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_glow.alpha() > 0) {
        // Drawn from wide and faint to narrow and strong: pens of 6, 4 and 2 px at about 0.12,
        // 0.18 and 0.35 of the glow's alpha. The widest reaches 3 px in from the outline, which is
        // the 3.0 in paintEvent's rim. The fill comes afterwards and covers the inner halves.
        for (int ring = 3; ring >= 1; --ring) {
            QColor ringColor = m_glow;
            ringColor.setAlphaF(m_glow.alphaF() * (0.35 / ring));
            painter.setPen(QPen(ringColor, ring * 2.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, m_radius, m_radius);
        }
    }
    QPainterPath shape;
    shape.addRoundedRect(box, m_radius, m_radius);
    painter.fillPath(shape, m_fill);
    // The width must be tested, because a QPen of width 0 still draws a hairline.
    if (m_borderWidth > 0 && m_border.alpha() > 0) {
        painter.setPen(QPen(m_border, m_borderWidth));
        painter.drawPath(shape);
    }
}

ChoiceRowBox::ChoiceRowBox(QMargins margins, QWidget* parent) : PanelBox(parent) {
    // The box answers its own least width (that of its two-line form), so the layout must not
    // raise it to the row's.
    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(margins);
    column->setSpacing(6);
    m_row = new QHBoxLayout;
    m_row->setSpacing(0);
    column->addLayout(m_row);
}

void ChoiceRowBox::addDropdown(QWidget* dropdown) {
    // One drop-down is tracked. It starts in the row, in step with m_inline being true from the
    // beginning.
    m_dropdown = dropdown;
    m_row->addWidget(dropdown, 1);
    // Pushes the rest of the row to the right once the drop-down has moved below.
    m_row->addStretch(0);
}

// The row's minimum counts the drop-down only while it sits there, so it is taken out only then.
// The answer is thus the same in both arrangements, and fitDropdown does not flip back and forth.
// A row minimum of 260 with a drop-down of 90 and margins of 8 and 6 gives 184.
int ChoiceRowBox::rowWidthWithoutDropdown() const {
    const QMargins margins = layout()->contentsMargins();
    const int inRow = m_inline && m_dropdown ? m_dropdown->minimumSizeHint().width() : 0;
    return m_row->minimumSize().width() - inRow + margins.left() + margins.right();
}

QSize ChoiceRowBox::minimumSizeHint() const {
    const QMargins margins = layout()->contentsMargins();
    const int dropdown = m_dropdown ? m_dropdown->minimumSizeHint().width() + margins.left() + margins.right() : 0;
    // The width fits the two-line form, the wider of the row alone and the drop-down alone. The
    // height is that of the current arrangement.
    return {std::max(rowWidthWithoutDropdown(), dropdown), layout()->totalMinimumSize().height()};
}

QSize ChoiceRowBox::sizeHint() const {
    const QSize hint = layout()->totalSizeHint();
    return {std::max(hint.width(), minimumSizeHint().width()), hint.height()};
}

void ChoiceRowBox::resizeEvent(QResizeEvent* event) {
    PanelBox::resizeEvent(event);
    fitDropdown();
}

void ChoiceRowBox::fitDropdown() {
    if (!m_dropdown) {
        return;
    }
    // Continuing the example of 184, the drop-down stays in the row from 184 + 150 = 334 px
    // upwards.
    const bool inlineRoom = width() >= rowWidthWithoutDropdown() + kInlineDropdownWidth;
    // Also ends the chain when moving the drop-down causes another resize: the second pass finds
    // the place already right.
    if (inlineRoom == m_inline) {
        return;
    }
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (inlineRoom) {
        column->removeWidget(m_dropdown);
        m_row->insertWidget(m_dropdownIndex, m_dropdown, 1);
    } else {
        // The position can only be read while the drop-down is still in the row. The first move is
        // always out of the row, so the index is set before it is used to put the drop-down back
        // ahead of the stretch.
        m_dropdownIndex = m_row->indexOf(m_dropdown);
        m_row->removeWidget(m_dropdown);
        column->addWidget(m_dropdown);
    }
    m_inline = inlineRoom;
    // The box has gained or lost a line, so its hints are different now.
    updateGeometry();
}

} // namespace zd
