/*
 * Supplies small widget factories and painted controls that a menu builder nests into a finished
 * popup. Row and Column are short-lived helpers: widgets and gaps go in through chained calls, and
 * take() hands out the plain widget that holds them. RoundedBox and CompactFrame paint a
 * background behind an ordinary layout, while ChoiceButton and AbilityButton paint all their
 * content themselves and get pointer, keyboard and hover handling from PressableTile. Control
 * flows from a release or key to press() or the tap handler, which runs a copy of the stored
 * callback. thenDismiss builds callbacks that run the work first and the dismissal second, and
 * these may tear down the widget that started them.
 */
#pragma once

// The building blocks that the selection popup's menus share: rows and columns of fixed gaps,
// labels, rounded boxes, the small battle-choice frames, the painted choice and ability
// buttons, and the action buttons that hand work to the controller. Internal to the builders
// (selection_popup_builders.cpp, selection_popup_unit_menus.cpp, selection_popup_battle_menus.cpp).

#include "screens/debug/widgets/popup_buttons.h"
#include "screens/debug/widgets/selection_popup_builders.h"
#include "vfx/overlay_paint.h"
#include "widgets/emoji_font.h"
#include "widgets/material_colors.h"
#include "widgets/material_icon_widget.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QColor>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd::popup_parts {

using overlay_paint::atOpacity;

// A colour from its ARGB value, as the Material palette gives it.
inline QColor popupRgba(QRgb value) { return QColor::fromRgba(value); }

// A row of widgets and fixed gaps, as the menus lay their buttons out.
class Row {
public:
    // The initialisers rely on m_widget being declared before m_layout: the layout is installed on
    // the widget at construction, so children added later are parented to that widget.
    Row() : m_widget(new QWidget), m_layout(new QHBoxLayout(m_widget)) {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }
    // The alignment keeps each child at its own preferred height, centred; without it the layout
    // would stretch children to the height of the row.
    Row& add(QWidget* widget) {
        m_layout->addWidget(widget, 0, Qt::AlignVCenter);
        return *this;
    }
    Row& gap(int width) {
        m_layout->addSpacing(width);
        return *this;
    }
    // Gives out the bare pointer and keeps its own copy. Row has no destructor that deletes the
    // widget, so the caller has to put it into a layout or give it a parent.
    QWidget* take() { return m_widget; }

private:
    QWidget* m_widget;
    QHBoxLayout* m_layout;
};

// A gap in the form of a widget, for child lists that accept only widgets, such as those of
// boxedRow and CompactFrame.
inline QWidget* spacer(int height) {
    auto* gap = new QWidget;
    gap->setFixedSize(1, height);
    return gap;
}

// An absent text stays absent, while a present but empty one stays present, so callers can still
// tell the two apart.
inline std::optional<QString> toText(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return QString::fromStdString(*text);
}

inline QLabel* textLabel(const QString& text, int pixelSize, const QColor& color, bool bold = false,
                         bool italic = false) {
    auto* label = new QLabel(text);
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    // HexArgb writes the colour as #AARRGGBB, so a translucent ink keeps its alpha in the style
    // sheet.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

// Wraps the label's text within maxWidth and gives it the height of all its lines, so that a
// layout that does not ask for the height at a width (a row) cannot cut its top and bottom.
inline void fitWrappedPopupLabel(QLabel* label, int maxWidth) {
    // Measures with the label's current font and text, so both must be set before this call; a
    // later change would leave the fixed size stale.
    const QFontMetrics metrics(label->font());
    // The extra pixel keeps a text that fits on one line from wrapping through rounding. With
    // maxWidth 200, a text 120 wide gets 121 and stays on one line, while one 300 wide gets 200
    // and wraps.
    const int width = std::min(maxWidth, metrics.horizontalAdvance(label->text()) + 1);
    label->setWordWrap(true);
    label->setFixedWidth(width);
    // The rectangle is 65536 high, so that in practice only the width limits the text and the
    // result is the height of all wrapped lines.
    label->setFixedHeight(metrics.boundingRect(QRect(0, 0, width, 1 << 16), Qt::TextWordWrap, label->text()).height() +
                          1);
}

// An emoji picture in a box of its own.
inline QLabel* emojiLabel(const QString& glyph, int pixelSize) {
    auto* label = new QLabel(glyph);
    label->setFont(emojiFont(pixelSize));
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

// A column of widgets and fixed gaps.
class Column {
public:
    Column() : m_widget(new QWidget), m_layout(new QVBoxLayout(m_widget)) {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }
    Column& add(QWidget* widget, Qt::Alignment align = Qt::AlignLeft) {
        m_layout->addWidget(widget, 0, align);
        return *this;
    }
    // Without an alignment the widget takes the full width of the column, whereas add() keeps it
    // at its preferred width, on the left by default.
    Column& fill(QWidget* widget) {
        m_layout->addWidget(widget);
        return *this;
    }
    Column& gap(int height) {
        m_layout->addSpacing(height);
        return *this;
    }
    QWidget* take() { return m_widget; }

private:
    QWidget* m_widget;
    QVBoxLayout* m_layout;
};

// A rounded box with a fill and a border around its children.
class RoundedBox : public QWidget {
public:
    RoundedBox(QColor fill, QColor border, double borderWidth, double radius)
        : m_fill(std::move(fill)), m_border(std::move(border)), m_borderWidth(borderWidth), m_radius(radius) {}

    // A tap anywhere in the box calls this.
    void setOnTap(std::function<void()> onTap) {
        m_onTap = std::move(onTap);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so the path moves in by half the border. With a border of
        // 2 it lies 1 inside the edge and the stroke covers 0 to 2, with nothing cut off by the
        // widget's bounds.
        const double half = m_borderWidth / 2;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), m_radius, m_radius);
        painter.fillPath(shape, m_fill);
        // A pen of width 0 still draws a one-pixel line in Qt, so a box without a border has to
        // skip the stroke.
        if (m_borderWidth > 0) {
            painter.setPen(QPen(m_border, m_borderWidth));
            painter.drawPath(shape);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        // Without a handler the event goes to the base class, which ignores it, so a click on a
        // purely decorative box can reach the widget behind it.
        if (!m_onTap) {
            QWidget::mousePressEvent(event);
            return;
        }
        // Accepting the press keeps it from the parent and makes this box receive the matching
        // release.
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_onTap) {
            QWidget::mouseReleaseEvent(event);
            return;
        }
        event->accept();
        // Dragging off the box before releasing cancels the tap.
        if (rect().contains(event->position().toPoint())) {
            // The handler may delete this box, and m_onTap with it, while it is still running. The
            // local copy keeps the callable alive, and no member is used after the call.
            auto onTap = m_onTap;
            onTap();
        }
    }

private:
    QColor m_fill;
    QColor m_border;
    double m_borderWidth;
    double m_radius;
    std::function<void()> m_onTap;
};

// A row of children inside a rounded box, with padding.
inline RoundedBox* boxedRow(QColor fill, QColor border, double borderWidth, double radius, QMargins padding,
                            int spacing, std::vector<QWidget*> children) {
    auto* box = new RoundedBox(std::move(fill), std::move(border), borderWidth, radius);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(padding);
    row->setSpacing(spacing);
    for (QWidget* child : children) {
        // Null entries are skipped, so a caller can pass an optional part without testing for it
        // first.
        if (child) {
            row->addWidget(child, 0, Qt::AlignVCenter);
        }
    }
    return box;
}

// The small frames of the battle choices.
class CompactFrame : public QWidget {
public:
    CompactFrame(std::vector<QWidget*> children, const QColor& color, const std::string& icon, const QString& heading,
                 int maxWidth)
        : m_color(color) {
        setObjectName(QStringLiteral("CompactFrame"));
        setAttribute(Qt::WA_TranslucentBackground);
        m_glow = BoxShadow{atOpacity(color, 0.3), {}, 10, 1};
        m_drop = BoxShadow{QColor(0, 0, 0, 153), {0, 3}, 6, 0};
        // The larger of the two reaches, rounded up, becomes the empty border around the box,
        // because the shadows can only be painted inside the widget's own area. The further 8 in
        // the layout margins is the padding between box and content.
        m_margin = static_cast<int>(std::ceil(std::max(shadowReach(m_glow), shadowReach(m_drop))));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(m_margin + 8, m_margin + 8, m_margin + 8, m_margin + 8);
        layout->setSpacing(0);
        // The frame follows the size hint of its layout and cannot be resized from outside, so it
        // fits its children again when they change.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        auto* header = new QWidget;
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 0, 0, 0);
        headerRow->setSpacing(4);
        headerRow->addWidget(new MaterialIconWidget(icon, 14, color), 0, Qt::AlignVCenter);
        auto* title = textLabel(heading, 11, color, true);
        title->setObjectName(QStringLiteral("CompactFrameHeading"));
        headerRow->addWidget(title, 0, Qt::AlignVCenter);
        headerRow->addStretch(1);
        layout->addWidget(header);
        layout->addSpacing(6);
        for (QWidget* child : children) {
            // Children must not be null here, unlike in boxedRow: the loop further down
            // dereferences each one.
            layout->addWidget(child);
        }
        setMaximumWidth(maxWidth + 2 * m_margin);
        for (QWidget* child : children) {
            // The 16 is the padding of 8 on both sides: a maxWidth of 200 leaves 184 for a child.
            // This replaces any maximum the child already had, so a child made with a fixed width
            // keeps only its minimum.
            child->setMaximumWidth(maxWidth - 16);
        }
    }
    // The visible box starts this far inside the widget on every side, which matters when the
    // frame is positioned by its box.
    int margin() const { return m_margin; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(m_margin, m_margin, -m_margin, -m_margin);
        // Both shadows go down before the fill, which then covers the part of them that lies under
        // the box.
        paintBoxShadow(painter, box, 8, m_drop);
        paintBoxShadow(painter, box, 8, m_glow);
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        painter.fillPath(shape, popupRgba(MaterialColors::grey.shade(900)));
        QPainterPath edge;
        // The stroke is 2 wide and centred on a path 1 inside the box, so a radius of 7 makes its
        // outer edge follow the box's radius of 8.
        edge.addRoundedRect(box.adjusted(1, 1, -1, -1), 7, 7);
        painter.setPen(QPen(atOpacity(m_color, 0.7), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(edge);
    }

private:
    QColor m_color;
    BoxShadow m_glow;
    BoxShadow m_drop;
    int m_margin = 0;
};

// A painted control that a click (released inside it) or Space or Enter presses, and that
// lights up while the pointer is over it.
class PressableTile : public QWidget {
protected:
    // Called for every completed click or matching key, without a check that the control is
    // usable; each subclass must make that check itself.
    virtual void press() = 0;
    // The accepted press makes the release arrive here too, and keeps a click on an unusable tile
    // from reaching the widgets behind it.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            // Must stay the last step, since the action may destroy this tile.
            press();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            press();
            return;
        }
        // Other keys go to the base class, which leaves them unhandled so that a parent can act on
        // them.
        QWidget::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent*) override {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        m_hovered = false;
        update();
    }

    bool m_hovered = false;
};

// A full-width flat choice: the variable Flow amounts.
class ChoiceButton : public PressableTile {
public:
    ChoiceButton(QString text, QColor fill, QColor ink, std::function<void()> onPressed)
        : m_text(std::move(text)), m_fill(std::move(fill)), m_ink(std::move(ink)), m_onPressed(std::move(onPressed)) {
        setFixedHeight(28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Reads m_text and not the parameter, which has already been moved from.
        setAccessibleName(m_text);
        // An empty callback makes a plain, inert choice: no hand cursor, no keyboard focus and, in
        // paintEvent, no highlight.
        if (m_onPressed) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
    }
    const QString& text() const { return m_text; }
    bool isActionable() const { return static_cast<bool>(m_onPressed); }
    QSize sizeHint() const override {
        // The 24 leaves 12 on each side of the text: a text 40.2 wide is rounded up to 41 and asks
        // for 65.
        return QSize(static_cast<int>(std::ceil(QFontMetricsF(font11()).horizontalAdvance(m_text))) + 24, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, m_fill);
        if (m_onPressed && (m_hovered || hasFocus())) {
            painter.fillPath(shape, QColor(255, 255, 255, 24));
        }
        painter.setFont(font11());
        painter.setPen(m_ink);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, m_text);
    }

private:
    static QFont font11() {
        QFont font;
        font.setPixelSize(11);
        font.setBold(true);
        return font;
    }
    void press() override {
        if (m_onPressed) {
            // Runs a copy, because the callback may delete the button that stores it.
            auto onPressed = m_onPressed;
            onPressed();
        }
    }
    QString m_text;
    QColor m_fill;
    QColor m_ink;
    std::function<void()> m_onPressed;
};

// The battle ability's button: ABILITY with its cost chip, 36 high.
class AbilityButton : public PressableTile {
public:
    AbilityButton(bool usable, std::optional<SelectionPopupBuilders::CostChip> chip, std::function<void()> onPressed,
                  std::optional<QString> reason)
        : m_usable(usable), m_chip(std::move(chip)), m_onPressed(std::move(onPressed)) {
        setObjectName(QStringLiteral("AbilityButton"));
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("ABILITY"));
        if (m_usable) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        } else if (reason) {
            setToolTip(*reason);
        }
    }
    bool isUsable() const { return m_usable; }
    QSize sizeHint() const override {
        // Padding 12, icon 18, gap 4, the label, padding 12; a chip adds a gap of 5 and its own
        // width. With a label 46 wide and a chip 26 wide this gives 92 + 31 = 123. paintEvent lays
        // out the same parts, so a change to one needs the same change in the other.
        double width = 12 + 18 + 4 + QFontMetricsF(labelFont()).horizontalAdvance(QStringLiteral("ABILITY")) + 12;
        if (m_chip) {
            width += 5 + chipWidth();
        }
        return QSize(std::max(60, static_cast<int>(std::ceil(width))), 36);
    }
    // The minimum equals the preferred size, so a layout does not squeeze the label or chip; the
    // size policy still lets the button grow.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        using namespace MaterialColors;
        const QColor main = popupRgba(m_usable ? purple.shade(700) : grey.shade(700));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, m_usable ? main : atOpacity(main, 0.3));
        if (m_usable && (m_hovered || hasFocus())) {
            painter.fillPath(shape, QColor(255, 255, 255, 20));
        }
        const QColor ink = m_usable ? QColor(Qt::white) : QColor(255, 255, 255, 97);
        const double labelWidth = QFontMetricsF(labelFont()).horizontalAdvance(QStringLiteral("ABILITY"));
        const double content = 18 + 4 + labelWidth + (m_chip ? 5 + chipWidth() : 0);
        // Centres the content as one group. At the preferred width of 123 the content is 99 wide
        // and starts at 12, which is the left padding; in a wider button the surplus is split
        // between both sides.
        double x = width() / 2.0 - content / 2;
        MaterialIcons::paintNamed(painter, "auto_awesome", QRectF(x, 0, 18, height()), 18, ink);
        x += 22;
        painter.setFont(labelFont());
        painter.setPen(ink);
        // The rectangle is 2 wider than the measured text so that rounding does not clip the last
        // letter; x advances by the measured width alone, so the chip's place is unaffected.
        painter.drawText(QRectF(x, 0, labelWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("ABILITY"));
        x += labelWidth;
        if (!m_chip) {
            return;
        }
        x += 5;
        // The chip: tinted with its colour while usable, grey otherwise.
        const QRectF chip(x, height() / 2.0 - 9, chipWidth(), 18);
        const QColor tint = m_chip->color;
        QPainterPath chipShape;
        // The inset of half a pixel keeps the one-pixel outline within the chip's rectangle.
        chipShape.addRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.fillPath(chipShape, m_usable ? atOpacity(tint, 0.3) : atOpacity(popupRgba(grey.primary()), 0.2));
        painter.setPen(QPen(m_usable ? atOpacity(tint, 0.6) : atOpacity(popupRgba(grey.primary()), 0.3), 1));
        painter.drawPath(chipShape);
        const QColor chipIcon = m_usable ? tint : QColor(255, 255, 255, 97);
        MaterialIcons::paintNamed(painter, m_chip->icon, QRectF(chip.left() + 4, chip.top(), 10, chip.height()), 10,
                                  chipIcon);
        if (m_chip->text) {
            painter.setFont(chipFont());
            painter.setPen(m_usable ? QColor(Qt::white) : QColor(255, 255, 255, 97));
            // The text starts after padding 4, icon 10 and gap 2. Taking 18 from the chip's width
            // leaves the text's own width plus 2: a text 6 wide has a chip of 26 and a rectangle
            // of 8.
            painter.drawText(QRectF(chip.left() + 16, chip.top(), chip.width() - 18, chip.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, *m_chip->text);
        }
    }

private:
    static QFont labelFont() {
        QFont font;
        font.setPixelSize(11);
        font.setBold(true);
        return font;
    }
    static QFont chipFont() {
        QFont font;
        font.setPixelSize(9);
        font.setBold(true);
        return font;
    }
    double chipWidth() const {
        // Padding, icon, padding: without a text the chip is 18 wide and, being 18 high, square. A
        // text adds its width and the gap of 2 before it.
        double width = 4 + 10 + 4;
        if (m_chip && m_chip->text) {
            width += 2 + QFontMetricsF(chipFont()).horizontalAdvance(*m_chip->text);
        }
        return width;
    }
    void press() override {
        // The usable check is needed here because PressableTile passes on clicks whatever the
        // state of the button.
        if (m_usable && m_onPressed) {
            auto onPressed = m_onPressed;
            onPressed();
        }
    }
    bool m_usable;
    std::optional<SelectionPopupBuilders::CostChip> m_chip;
    std::function<void()> m_onPressed;
};

// A control that hands work to the controller: the input, then the dismissal.
inline std::function<void()> thenDismiss(std::function<void()> action, std::function<void()> onDismiss) {
    // Both functions are held by the closure, so it does not depend on the widget it was made for.
    // The result is itself never empty, even when both inputs are, so a ChoiceButton given it
    // counts as actionable, and an empty action still dismisses.
    return [action = std::move(action), onDismiss = std::move(onDismiss)] {
        if (action) {
            action();
        }
        if (onDismiss) {
            onDismiss();
        }
    };
}

inline ActionButton* actionButton(const char* name, std::string icon, std::optional<QString> label, QColor color,
                                  bool enabled, bool active, std::function<void()> onPressed,
                                  std::optional<std::string> reason = std::nullopt, bool large = false) {
    ActionButton::Fields fields;
    fields.icon = std::move(icon);
    fields.label = std::move(label);
    fields.color = std::move(color);
    fields.enabled = enabled;
    fields.active = active;
    fields.large = large;
    fields.onPressed = std::move(onPressed);
    // The reason is passed on whether or not the button is enabled, so callers should give one
    // only when it applies.
    fields.tooltip = toText(reason);
    auto* button = new ActionButton(std::move(fields));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace zd::popup_parts
