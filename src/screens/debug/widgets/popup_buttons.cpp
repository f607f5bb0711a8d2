/*
 * Paints the popup controls by hand and turns input into callbacks. Mouse and key events enter
 * PressableControl, which asks takesPresses() before it calls press(), and the button classes then
 * run a copy of their callback. The item row tracks its own mouse press, while the badges take no
 * input. Size hints and paint code share the same fonts and paddings, so a change to one layout
 * has to be made in both places. A callback may delete its control, so state is reset before it
 * runs.
 */
#include "screens/debug/widgets/popup_buttons.h"

#include "game/core/models/equipped_item.h"
#include "models/card_model.h"
#include "platform/number_format.h"
#include "vfx/overlay_paint.h"
#include "widgets/box_shadow_effect.h"
#include "widgets/emoji_font.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zd {

namespace {

using overlay_paint::atOpacity;

QColor buttonRgba(QRgb value) { return QColor::fromRgba(value); }

// setPixelSize takes an integer, so a fractional size is rounded to the nearest pixel. Measuring
// and painting both get their fonts through this helper, which keeps the widths they compute in
// agreement.
QFont textFont(double pixelSize, bool bold, bool italic = false) {
    QFont font;
    font.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are tested.
bool isActivationKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_Space || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

void fillRounded(QPainter& painter, const QRectF& box, double radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, color);
}

// A border of the given width drawn just inside the box's edge.
void strokeRounded(QPainter& painter, const QRectF& box, double radius, double width, const QColor& color) {
    // A pen is centred on its path, so the path moves in by half the width to keep the whole line
    // inside the box. A 1.5 wide border on a radius of 6 runs 0.75 inside with a radius of 5.25.
    // The radius is held at zero or above for boxes whose corners are tighter than half the line.
    const double half = width / 2;
    QPainterPath path;
    path.addRoundedRect(box.adjusted(half, half, -half, -half), std::max(0.0, radius - half),
                        std::max(0.0, radius - half));
    painter.setPen(QPen(color, width));
    // Without this the painter's current brush would fill the path and cover what is already
    // drawn. The pen set above stays on the painter, so callers set their own pen before drawing
    // text.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// Rounds up, so that a fractional text width never yields a widget narrower than its content.
int ceilInt(double value) { return static_cast<int>(std::ceil(value)); }

} // namespace

// ---- PressableControl ----

PressableControl::PressableControl(QWidget* parent, bool swallowsInertPresses)
    : QWidget(parent), m_swallowsInertPresses(swallowsInertPresses) {}

void PressableControl::mousePressEvent(QMouseEvent* event) {
    // The base handler ignores the event, which lets Qt offer it to the parent widget. That is the
    // way out for other mouse buttons, and for a left press on an inert control that does not
    // swallow it.
    if (event->button() != Qt::LeftButton || (!takesPresses() && !m_swallowsInertPresses)) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // A swallowed press on an inert control ends here with m_held still false, so the release that
    // follows cannot run the action.
    if (takesPresses()) {
        m_held = true;
        // The subclass hears of the press before the repaint is requested, so whatever it records
        // is ready for that paint.
        pressStarted(event->position());
        update();
    }
}

void PressableControl::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts when this control took the matching press and has not lost it since, for
    // example through leaveEvent().
    if (event->button() != Qt::LeftButton || !m_held) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // The held state is cleared and the repaint requested before press(), because the control may
    // no longer exist once press() returns.
    m_held = false;
    update();
    // A tap ends where it began: a release outside the box is no tap.
    if (rect().contains(event->position().toPoint())) {
        press();
    }
}

// This path skips pressStarted() and leaves m_held alone, so a subclass gets no starting point for
// it. After press() it returns a constant and reads no member.
bool PressableControl::trigger() {
    if (!takesPresses()) {
        return false;
    }
    press();
    return true;
}

void PressableControl::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(*event) && takesPresses()) {
        event->accept();
        // Keeps the order of a mouse press, pressStarted() and then press(), but does not set
        // m_held, so a key press shows no held look.
        pressStarted(QPointF(width() / 2.0, height() / 2.0));
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PressableControl::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

// Dropping m_held as well means that a release arriving after the pointer has left is not taken as
// a tap.
void PressableControl::leaveEvent(QEvent*) {
    m_hovered = false;
    m_held = false;
    update();
}

// ---- ActionButton ----

ActionButton::ActionButton(Fields fields, QWidget* parent)
    : PressableControl(parent), m_fields(std::move(fields)), m_shadow(new BoxShadowEffect(cornerRadius(), this)) {
    setAttribute(Qt::WA_Hover);
    // Minimum lets a layout widen the button beyond its size hint but not shrink it below. The
    // height is fixed by the variant.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setFixedHeight(buttonHeight());
    // A disabled button keeps the default focus policy, which takes no focus, so Tab passes over
    // it. Its tooltip is set in the other branch, so one given to an enabled button is not shown.
    if (m_fields.enabled) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Raised: a deeper shadow while the toggle it stands for is on.
        m_shadow->setShadow(m_fields.active ? BoxShadow{QColor(0, 0, 0, 110), {0, 2}, 8, 0}
                                            : BoxShadow{QColor(0, 0, 0, 90), {0, 1}, 3, 0});
    } else if (m_fields.tooltip) {
        setToolTip(*m_fields.tooltip);
        setAccessibleDescription(*m_fields.tooltip);
    }
    // A disabled choice stays an enabled widget so its tooltip can say why; tools and screen
    // readers learn that it does nothing from this property instead.
    setProperty("inert", !m_fields.enabled);
    // The widget takes ownership of the effect here, so m_shadow needs no delete.
    setGraphicsEffect(m_shadow);
    if (m_fields.label) {
        setAccessibleName(*m_fields.label);
    }
}

// The large variant is one and a half times the normal one in height, minimum width, icon,
// padding, radius and gap: 36 becomes 54 here, and 32 becomes 48. Scale these getters together to
// keep the proportions.
int ActionButton::buttonHeight() const {
    if (m_fields.large) {
        return m_fields.iconOnly ? 48 : 54;
    }
    return m_fields.iconOnly ? 32 : 36;
}

// The icon-only widths equal the icon-only heights, which makes those buttons square.
int ActionButton::minimumButtonWidth() const {
    if (m_fields.large) {
        return m_fields.iconOnly ? 48 : 90;
    }
    return m_fields.iconOnly ? 32 : 60;
}

int ActionButton::iconSize() const {
    if (m_fields.large) {
        return m_fields.iconOnly ? 24 : 27;
    }
    return m_fields.iconOnly ? 16 : 18;
}

// This goes by labelShown(), not iconOnly. A button that is not icon-only but has no label
// therefore gets the narrow padding while keeping the taller height and the wider minimum width.
int ActionButton::horizontalPadding() const {
    if (labelShown()) {
        return m_fields.large ? 18 : 12;
    }
    return m_fields.large ? 12 : 8;
}

// The constructor calls this in its initialiser list to build the shadow. It may read m_fields
// there because that member is declared before m_shadow; keep that order.
int ActionButton::cornerRadius() const { return m_fields.large ? 9 : 6; }

int ActionButton::labelGap() const { return m_fields.large ? 6 : 4; }

QFont ActionButton::labelFont() const { return textFont(m_fields.large ? 16 : 11, true); }

QSize ActionButton::sizeHint() const {
    // A normal button with a 40 pixel label needs 18 + 2 * 12 + 4 + 40 = 86, which beats the
    // minimum of 60. A normal icon-only one needs 16 + 2 * 8 = 32, exactly its minimum.
    double width = iconSize() + 2 * horizontalPadding();
    if (labelShown()) {
        width += labelGap() + QFontMetricsF(labelFont()).horizontalAdvance(*m_fields.label);
    }
    return QSize(std::max(minimumButtonWidth(), ceilInt(width)), buttonHeight());
}

// The label is not elided when painted, so the button must not be squeezed below its full width.
QSize ActionButton::minimumSizeHint() const { return sizeHint(); }

void ActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect());
    const double radius = cornerRadius();
    const bool enabled = m_fields.enabled;

    // Layers go from back to front: the fill, the hover or held tint, the frames, then the icon
    // and label. The tint is translucent white, so it lightens whatever colour the button was
    // given.
    fillRounded(painter, box, radius, enabled ? m_fields.color : atOpacity(m_fields.color, 0.3));
    if (enabled && (isHovered() || isHeld())) {
        fillRounded(painter, box, radius, QColor(255, 255, 255, isHeld() ? 41 : 20));
    }
    if (m_fields.active) {
        strokeRounded(painter, box, radius, 2, Qt::white);
    }
    if (hasFocus() && enabled) {
        strokeRounded(painter, box.adjusted(1, 1, -1, -1), radius - 1, 1, QColor(255, 255, 255, 150));
    }

    const QColor ink = enabled ? QColor(Qt::white) : QColor(255, 255, 255, 97);
    const double icon = iconSize();
    // Icon, gap and label are centred as one group, so extra width is shared between both sides.
    // In an 86 wide button with a 40 pixel label the group is 18 + 4 + 40 = 62 wide and starts at
    // 43 - 31 = 12, the horizontal padding.
    double contentWidth = icon;
    double labelWidth = 0;
    if (labelShown()) {
        labelWidth = QFontMetricsF(labelFont()).horizontalAdvance(*m_fields.label);
        contentWidth += labelGap() + labelWidth;
    }
    double x = box.center().x() - contentWidth / 2;
    MaterialIcons::paintNamed(painter, m_fields.icon, QRectF(x, box.top(), icon, box.height()), icon, ink);
    if (labelShown()) {
        x += icon + labelGap();
        painter.setFont(labelFont());
        painter.setPen(ink);
        // The two spare pixels keep a small measuring difference from clipping the last letter.
        painter.drawText(QRectF(x, box.top(), labelWidth + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         *m_fields.label);
    }
}

void ActionButton::press() {
    // A disabled button is inert whatever callback it holds. The callback may rebuild the popup
    // that holds this button, so nothing of this object is touched after it.
    if (!m_fields.enabled || !m_fields.onPressed) {
        return;
    }
    // Deleting the button also destroys the callback stored in m_fields. The local copy keeps the
    // running function and its captures alive until it returns.
    auto onPressed = m_fields.onPressed;
    onPressed();
}

// ---- CompactActionButton ----

namespace {
// sizeHint() and paintEvent() both build on these values. Fixed width outside the text is 2 * 8 +
// 12 + 4 = 32.
constexpr double kCompactPadX = 8;
constexpr double kCompactIcon = 12;
constexpr double kCompactGap = 4;
constexpr double kCompactRadius = 4;
QFont compactFont() { return textFont(10, true); }
} // namespace

CompactActionButton::CompactActionButton(std::string icon, QString label, QColor color, std::function<void()> onPressed,
                                         QWidget* parent)
    : PressableControl(parent), m_icon(std::move(icon)), m_label(std::move(label)), m_color(std::move(color)),
      m_onPressed(std::move(onPressed)) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    // Reads the member, since the label parameter has been moved from by now. The callback test
    // below uses m_onPressed for the same reason.
    setAccessibleName(m_label);
    if (m_onPressed) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

QSize CompactActionButton::sizeHint() const {
    const double width =
        2 * kCompactPadX + kCompactIcon + kCompactGap + QFontMetricsF(compactFont()).horizontalAdvance(m_label);
    return QSize(ceilInt(width), kHeight);
}

QSize CompactActionButton::minimumSizeHint() const { return sizeHint(); }

void CompactActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect());
    // Fill, tint, focus frame and ink all follow this one flag, which is also what takesPresses()
    // returns. The look and the behaviour therefore cannot disagree.
    const bool live = isActionable();
    // Without an action: the standard disabled look, a faint fill and faint ink.
    fillRounded(painter, box, kCompactRadius, live ? atOpacity(m_color, 0.3) : QColor(255, 255, 255, 31));
    if (live && (isHovered() || isHeld())) {
        fillRounded(painter, box, kCompactRadius, QColor(255, 255, 255, isHeld() ? 41 : 20));
    }
    if (live && hasFocus()) {
        strokeRounded(painter, box, kCompactRadius, 1, QColor(255, 255, 255, 150));
    }
    const QColor ink = live ? QColor(255, 255, 255, 179) : QColor(255, 255, 255, 97);
    const double labelWidth = QFontMetricsF(compactFont()).horizontalAdvance(m_label);
    // At the hinted width the group starts about kCompactPadX from the left edge. There is no
    // separate minimum width, so a short label gives a narrow button.
    double x = box.center().x() - (kCompactIcon + kCompactGap + labelWidth) / 2;
    MaterialIcons::paintNamed(painter, m_icon, QRectF(x, box.top(), kCompactIcon, box.height()), kCompactIcon, ink);
    x += kCompactIcon + kCompactGap;
    painter.setFont(compactFont());
    painter.setPen(ink);
    painter.drawText(QRectF(x, box.top(), labelWidth + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

void CompactActionButton::press() {
    if (!m_onPressed) {
        return;
    }
    // Copied for the same reason as in ActionButton::press(): the callback may destroy this button
    // along with m_onPressed.
    auto onPressed = m_onPressed;
    onPressed();
}

// ---- ItemActivationButton ----

namespace {
// The size hint and the paint code lay the row out from left to right with these: padding, glyph,
// gap, text, gap, pill, padding.
constexpr double kItemPadX = 10;
constexpr double kItemPadY = 6;
constexpr double kItemGlyph = 16;
constexpr double kItemGap = 8;
constexpr double kItemRadius = 6;
constexpr double kPillPadX = 6;
constexpr double kPillHeight = 18;
constexpr double kPillIcon = 10;
constexpr double kItemBorder = 1.5;
QFont itemNameFont() { return textFont(11, true); }
QFont itemDescriptionFont() { return textFont(9, false); }
QFont pillFont() { return textFont(9, true); }
} // namespace

// The name, description and glyph are copied out of the card, so the item need not outlive the
// row. item.card is dereferenced without a test and must be set.
ItemActivationButton::ItemActivationButton(const EquippedItem& item, int64_t activationCost, bool affordable,
                                           std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_glyph(getItemIcon(*item.card)), m_name(QString::fromStdString(item.card->name)),
      m_description(QString::fromStdString(item.card->description)), m_cost(activationCost), m_affordable(affordable),
      m_onTap(std::move(onTap)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Affordability drives the cursor and the colours. Whether a click does anything depends on
    // m_onTap alone, so a caller that wants an inert row passes an empty function.
    setCursor(m_affordable ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    setAccessibleName(m_name);
}

QString ItemActivationButton::getItemIcon(const CardModel& card) {
    // Matching is by lower-case substring and the first hit wins, so a subtype of "Weapon
    // Accessory" gets the weapon glyph. A card without a subtype becomes an empty string, matches
    // none of the words and falls through to the last two cases.
    const QString subtype = QString::fromStdString(card.subtype.value_or(std::string())).toLower();
    if (subtype.contains(QLatin1String("consumable"))) {
        return QStringLiteral("\U0001F9EA");
    }
    if (subtype.contains(QLatin1String("weapon"))) {
        // U+FE0F after the symbol asks for its colourful emoji form instead of the plain text
        // form.
        return QStringLiteral("\u2694\uFE0F");
    }
    if (subtype.contains(QLatin1String("armor"))) {
        return QStringLiteral("\U0001F6E1\uFE0F");
    }
    if (subtype.contains(QLatin1String("accessory"))) {
        return QStringLiteral("\U0001F48D");
    }
    // Tested after the subtypes, so a possessed weapon still shows as a weapon.
    if (card.item_config && card.item_config->possessed) {
        return QStringLiteral("\U0001F47B");
    }
    return QStringLiteral("\U0001F4E6");
}

QSize ItemActivationButton::sizeHint() const {
    const QFontMetricsF name(itemNameFont());
    const QFontMetricsF description(itemDescriptionFont());
    const double pill =
        2 * kPillPadX + kPillIcon + 2 + QFontMetricsF(pillFont()).horizontalAdvance(QString::number(m_cost));
    // The wider of the two lines sets the text width, held between 60 and 150 so that one long
    // description cannot stretch the menu. Text beyond that is elided when painted.
    const double textWidth =
        std::clamp(std::max(name.horizontalAdvance(m_name), description.horizontalAdvance(m_description)), 60.0, 150.0);
    // With 100 pixels of text and a 5 pixel cost, the pill is 2 * 6 + 10 + 2 + 5 = 29 and the row
    // 20 + 16 + 8 + 100 + 8 + 29 = 181.
    const double width = 2 * kItemPadX + kItemGlyph + kItemGap + textWidth + kItemGap + pill;
    const double height = 2 * kItemPadY + name.height() + description.height();
    return QSize(ceilInt(width), ceilInt(std::max(height, 36.0)));
}

// The row may shrink to 120 wide because its text can be elided. The height must not shrink, as
// both lines need it.
QSize ItemActivationButton::minimumSizeHint() const { return QSize(120, sizeHint().height()); }

void ItemActivationButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    using namespace MaterialColors;
    const QRectF box = QRectF(rect());
    const QColor fill =
        m_affordable ? atOpacity(buttonRgba(teal.shade(800)), 0.3) : atOpacity(buttonRgba(grey.shade(800)), 0.3);
    const QColor border = buttonRgba(m_affordable ? teal.shade(400) : grey.shade(600));
    const QColor nameInk = m_affordable ? QColor(Qt::white) : buttonRgba(grey.shade(500));
    const QColor descriptionInk = buttonRgba(m_affordable ? grey.shade(400) : grey.shade(600));
    const QColor pillFill = buttonRgba(m_affordable ? blue.shade(800) : red.shade(900));
    const QColor pillInk = buttonRgba(m_affordable ? blue.shade(200) : red.shade(300));

    fillRounded(painter, box, kItemRadius, fill);
    strokeRounded(painter, box, kItemRadius, kItemBorder, border);

    // The cost pill at the right end.
    const QString costText = QString::number(m_cost);
    const double costWidth = QFontMetricsF(pillFont()).horizontalAdvance(costText);
    const double pillWidth = 2 * kPillPadX + kPillIcon + 2 + costWidth;
    // The pill is placed first, from the right edge, because its width varies with the cost and
    // decides how much room the text gets. QRectF::right() is the true edge, without the one pixel
    // offset of QRect::right().
    const QRectF pill(box.right() - kItemPadX - pillWidth, box.center().y() - kPillHeight / 2, pillWidth, kPillHeight);
    fillRounded(painter, pill, 4, pillFill);
    MaterialIcons::paint(painter, MaterialIcons::bolt,
                         QRectF(pill.left() + kPillPadX, pill.top(), kPillIcon, kPillHeight), kPillIcon, pillInk);
    painter.setFont(pillFont());
    painter.setPen(pillInk);
    painter.drawText(QRectF(pill.left() + kPillPadX + kPillIcon + 2, pill.top(), costWidth + 2, kPillHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, costText);

    // The glyph, then the name above the description.
    const QRectF glyphBox(box.left() + kItemPadX, box.top(), kItemGlyph + 4, box.height());
    painter.setFont(emojiFont(kItemGlyph));
    painter.setPen(Qt::white);
    painter.drawText(glyphBox, Qt::AlignCenter, m_glyph);

    // This gives 10 + 20 + 8 - 4 = 34, the same start the size hint assumes. In a 120 wide row
    // with a 29 wide pill, the pill begins at 81 and 81 - 8 - 34 = 39 pixels remain for the text.
    const double textLeft = glyphBox.right() + kItemGap - 4;
    // A long cost in a narrow row could make this negative, so it stops at zero.
    const double textWidth = std::max(0.0, pill.left() - kItemGap - textLeft);
    const QFontMetricsF nameMetrics(itemNameFont());
    const QFontMetricsF descriptionMetrics(itemDescriptionFont());
    // The two lines are centred as one block, which leaves the spare height equal above and below
    // when the row is at its 36 pixel floor.
    const double blockTop = box.center().y() - (nameMetrics.height() + descriptionMetrics.height()) / 2;
    painter.setFont(itemNameFont());
    painter.setPen(nameInk);
    painter.drawText(QRectF(textLeft, blockTop, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_name, Qt::ElideRight, textWidth));
    painter.setFont(itemDescriptionFont());
    painter.setPen(descriptionInk);
    QString description = m_description;
    // The description has one line of space, so line breaks become spaces before it is elided.
    description.replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(QRectF(textLeft, blockTop + nameMetrics.height(), textWidth, descriptionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     descriptionMetrics.elidedText(description, Qt::ElideRight, textWidth));
}

void ItemActivationButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // No repaint is requested, since the row has no held look; the flag just pairs the press with
    // its release.
    m_pressed = true;
}

void ItemActivationButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Cleared before the callback, which may delete the row. The copy of m_onTap keeps the
    // function alive for the call, and no member is read afterwards.
    m_pressed = false;
    if (rect().contains(event->position().toPoint()) && m_onTap) {
        auto onTap = m_onTap;
        onTap();
    }
}

// ---- FlowCostBadge ----

namespace {
constexpr double kFlowPadX = 14;
constexpr double kFlowHeight = 36;
QFont flowFont() { return textFont(16, true); }
} // namespace

FlowCostBadge::FlowCostBadge(int64_t cost, QWidget* parent) : QWidget(parent), m_cost(cost) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

// The accessible name, the size hint and the painting all use this string, so the measured text is
// the drawn text.
QString FlowCostBadge::text() const { return QString::fromStdString(formatNumber(m_cost) + " Flow"); }

QSize FlowCostBadge::sizeHint() const {
    return QSize(ceilInt(2 * kFlowPadX + QFontMetricsF(flowFont()).horizontalAdvance(text())),
                 static_cast<int>(kFlowHeight));
}

void FlowCostBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect());
    // At the hinted height of 36 the corner radius is 16. Below 32 high, half the height takes
    // over and the ends become full half circles.
    fillRounded(painter, box, std::min(16.0, box.height() / 2), buttonRgba(MaterialColors::blue.shade(800)));
    painter.setFont(flowFont());
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text());
}

// ---- SocketBadge ----

namespace {
constexpr double kSocketPadX = 8;
constexpr double kSocketPadY = 4;
constexpr double kSocketIcon = 14;
constexpr double kSocketGap = 4;
QFont socketFont() { return textFont(11, true); }
} // namespace

SocketBadge::SocketBadge(int64_t slotIndex, QWidget* parent) : QWidget(parent), m_slotIndex(slotIndex) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

QString SocketBadge::text() const {
    // The stored index counts from 0 and is raised by one just for display.
    return QString::fromStdString("Socket " + formatNumber(m_slotIndex + 1) + " (Face-Down)");
}

QSize SocketBadge::sizeHint() const {
    const QFontMetricsF metrics(socketFont());
    const double width = 2 * kSocketPadX + kSocketIcon + kSocketGap + metrics.horizontalAdvance(text());
    // The taller of icon and text sets the height: with a 13 pixel font height the icon wins and
    // the badge is 8 + 14 = 22 high.
    const double height = 2 * kSocketPadY + std::max(kSocketIcon, metrics.height());
    return QSize(ceilInt(width), ceilInt(height));
}

void SocketBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    using namespace MaterialColors;
    const QRectF box = QRectF(rect());
    fillRounded(painter, box, 8, buttonRgba(cyan.shade(900)));
    strokeRounded(painter, box, 8, 1, buttonRgba(cyan.shade(400)));
    MaterialIcons::paintNamed(painter, "memory", QRectF(box.left() + kSocketPadX, box.top(), kSocketIcon, box.height()),
                              kSocketIcon, buttonRgba(cyan.primary()));
    painter.setFont(socketFont());
    painter.setPen(buttonRgba(cyan.shade(200)));
    // The text starts at 8 + 14 + 4 = 26 and takes what the paddings, icon and gap leave, plus two
    // spare pixels. A 150 wide badge gives it 150 - 16 - 14 - 4 + 2 = 118.
    painter.drawText(QRectF(box.left() + kSocketPadX + kSocketIcon + kSocketGap, box.top(),
                            box.width() - 2 * kSocketPadX - kSocketIcon - kSocketGap + 2, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace zd
