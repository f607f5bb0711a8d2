/*
 * Shows a game's actions as a scrolling list of small rows with card thumbnails that can be
 * hovered and clicked. A change in the log leads to takeNewEntries(), which lays out the actions
 * not yet taken and stacks them below the others; an entry's boxes and height are then fixed for
 * the width it was made with. m_entries and m_tops run in parallel, and painting and hit testing
 * both search m_tops to get from a scroll position to an entry. A change of width rebuilds the two
 * together through relayout(). Text layouts are made on painting and dropped again once their
 * entry is out of sight.
 */
#include "screens/debug/widgets/inline_action_log_widget.h"

#include "game/core/team_colors.h"
#include "game/log/game_action_log.h"
#include "screens/debug/debug_gameplay_state.h"
#include "utils/easing.h"
#include "widgets/art_loader.h"
#include "widgets/kept_frame.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zd {

namespace {

constexpr double kThumbGap = 3;
constexpr double kWrapGap = 2;
constexpr double kWrapIndent = 20;
constexpr double kFrameRadius = 6;
constexpr double kHeaderTop = 6;
constexpr double kHeaderBottom = 4;
constexpr double kHeaderSide = 8;
constexpr double kHeaderIcon = 12;
constexpr double kListPad = 2;

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The alpha argument replaces whatever alpha the packed colour carries, so the default gives an
// opaque colour.
QColor rgba(QRgb rgb, double alpha = 1.0) { return withAlpha(QColor::fromRgba(rgb), alpha); }

// The size must be set in pixels: the wrapping code below multiplies font.pixelSize(), which is -1
// for a font sized in points.
QFont pixelFont(int pixels, QFont::Weight weight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont headerFont() { return pixelFont(9, QFont::Bold); }
QFont countFont() { return pixelFont(8, QFont::Normal); }

// listRect() and paintList() both start from this height, so the list begins right below the drawn
// header. With a 9 pixel font 11 high, the icon's 12 wins and the result is 6 + 12 + 4 = 22.
double headerHeight() {
    return kHeaderTop + std::max(kHeaderIcon, QFontMetricsF(headerFont()).height()) + kHeaderBottom;
}

// The height of a text wrapped at word boundaries to the width, each line lineHeight × the
// font's size apart.
double wrappedHeight(const QString& text, const QFont& font, double width, double lineHeight) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width is kept at 1 or more, so a box narrower than that still gets a usable line
        // width. layOutWrapped() applies the same limit, so both break the text at the same
        // places.
        line.setLineWidth(std::max(1.0, width));
        ++lines;
    }
    layout.endLayout();
    // Two lines of a 9 pixel font at 1.2 give 2 × 9 × 1.2 + 2 = 23.6. At least one line is
    // counted, so an empty text still takes up a line's height.
    return std::max(1, lines) * font.pixelSize() * lineHeight + 2;
}

// The text wrapped in lines of box's width, lineHeight times the font's size apart, each centred
// in its step.
std::shared_ptr<const QTextLayout> layOutWrapped(const QString& text, const QFont& font, const QRectF& box,
                                                 double lineHeight) {
    auto layout = std::make_shared<QTextLayout>(text, font);
    layout->beginLayout();
    double y = 0;
    const double step = font.pixelSize() * lineHeight;
    while (true) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(std::max(1.0, box.width()));
        line.setPosition(QPointF(0, y + (step - line.height()) / 2 + 1));
        y += step;
    }
    layout->endLayout();
    return layout;
}

} // namespace

// --- Thumbnails ---

QString CardThumbnail::fallbackText(const CardModel& card) {
    const QString name = QString::fromStdString(card.name);
    return name.isEmpty() ? QStringLiteral("?") : name.left(1);
}

void CardThumbnail::buildFallback(QPainter& painter, const CardModel& card, const QRectF& box) {
    QPainterPath shape;
    shape.addRoundedRect(box, 2, 2);
    painter.fillPath(shape, rgba(MaterialColors::grey.shade(800)));
    QFont font = pixelFont(9, QFont::Bold);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 138));
    painter.drawText(box, Qt::AlignCenter, fallbackText(card));
}

QImage CardThumbnail::artFor(const CardModel& card, double pixelRatio) {
    // A null image is the sign for paint() to draw the fallback letter instead.
    if (!card.art || card.art->imagePath.empty()) {
        return {};
    }
    // The size is in device pixels and rounded up, so with a fractional pixel ratio the art is not
    // requested smaller than the area it covers.
    const QSize pixels(static_cast<int>(std::ceil(kWidth * pixelRatio)),
                       static_cast<int>(std::ceil(kHeight * pixelRatio)));
    return scaledArt(card.art->imagePath, pixels, ArtFit::cover);
}

void CardThumbnail::paint(QPainter& painter, const CardModel& card, const QRectF& box) {
    // A painter without a device gives no pixel ratio, so 1.0 stands in.
    paint(painter, card, box, artFor(card, painter.device() ? painter.device()->devicePixelRatioF() : 1.0));
}

void CardThumbnail::paint(QPainter& painter, const CardModel& card, const QRectF& box, const QImage& image) {
    // The shadow goes first, so that the art or the fallback covers its middle.
    paintBoxShadow(painter, box, 2, BoxShadow{QColor(0, 0, 0, 77), QPointF(0, 1), 2, 0});
    bool drawn = false;
    {
        if (!image.isNull()) {
            QBrush brush(image);
            // The brush maps the image's pixels onto the box: an image 30 wide for a box 20 wide
            // is scaled by 2/3. Filling a rounded path with it rounds the corners of the art
            // without a clip on the painter.
            QTransform placed;
            placed.translate(box.left(), box.top());
            placed.scale(box.width() / image.width(), box.height() / image.height());
            brush.setTransform(placed);
            QPainterPath shape;
            shape.addRoundedRect(box, 2, 2);
            painter.fillPath(shape, brush);
            drawn = true;
        }
    }
    if (!drawn) {
        buildFallback(painter, card, box);
    }
    painter.setPen(QPen(QColor(255, 255, 255, 61), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 2, 2);
}

// --- One entry ---

char16_t InlineActionLogEntry::categoryIcon(ActionCategory category) {
    // There is no default branch: other leaves the switch for the info icon at the end, and so
    // would a value not listed here.
    switch (category) {
    case ActionCategory::card:
        return MaterialIcons::style;
    case ActionCategory::spell:
        return MaterialIcons::autoFixHigh;
    case ActionCategory::summon:
        return MaterialIcons::personAdd;
    case ActionCategory::movement:
        return MaterialIcons::openWith;
    case ActionCategory::attack:
        return MaterialIcons::gpsFixed;
    case ActionCategory::death:
        return MaterialIcons::close;
    case ActionCategory::effect:
        return MaterialIcons::flashOn;
    case ActionCategory::flow:
        return MaterialIcons::waterDrop;
    case ActionCategory::socket:
        return MaterialIcons::electricBolt;
    case ActionCategory::victory:
        return MaterialIcons::emojiEvents;
    case ActionCategory::other:
        break;
    }
    return MaterialIcons::info;
}

QFont InlineActionLogEntry::messageFont() { return pixelFont(9, QFont::Medium); }
QFont InlineActionLogEntry::detailsFont() { return pixelFont(8, QFont::Normal); }

// Does the whole layout of one action for the given width. The boxes are relative to the entry's
// own top left corner, and paint() shifts them into place, so an entry can stand anywhere in the
// list without new layout. Another width needs a new entry, as relayout() makes.
InlineActionLogEntry::InlineActionLogEntry(const GameAction& action, double width) : m_action(action), m_width(width) {
    const double left = kMarginX + kSideBorder + kInsetX;
    const double right = width - kMarginX - kInsetX;
    const double top = kMarginY + kInsetY;

    // Beside the message: the single card, then the only card of a list of one.
    std::vector<CardModelPtr> beside;
    const std::size_t listed = action.cards ? action.cards->size() : 0;
    // With an empty or absent list the single card stands alone; with a list of one, both cards
    // stand side by side, the single card first. From two listed cards on, nothing stands beside
    // the message and the list wraps below it, without the single card.
    if (listed <= 1 && action.card) {
        beside.push_back(action.card);
    }
    if (listed == 1 && action.cards->front()) {
        beside.push_back(action.cards->front());
    }
    m_wrapped = listed >= 2;

    const double besideWidth = static_cast<double>(beside.size()) * (kThumbGap + CardThumbnail::kWidth);
    const double textLeft = left + kIconBox + 4;
    // The text gets what the icon and the thumbnails leave, but at least 10 pixels, so a very
    // narrow list still has a column to wrap in.
    const double textWidth = std::max(10.0, right - besideWidth - textLeft);
    const double messageHeight = wrappedHeight(QString::fromStdString(action.message), messageFont(), textWidth, 1.2);
    m_messageBox = QRectF(textLeft, top, textWidth, messageHeight);
    double textHeight = messageHeight;
    if (action.details) {
        const double detailsHeight =
            wrappedHeight(QString::fromStdString(*action.details), detailsFont(), textWidth, 1.1);
        m_detailsBox = QRectF(textLeft, top + messageHeight, textWidth, detailsHeight);
        textHeight += detailsHeight;
    }
    // The row is as high as its tallest part, be it the icon, the text with its details or a
    // thumbnail.
    double rowHeight = std::max(kIconBox, textHeight);
    if (!beside.empty()) {
        rowHeight = std::max(rowHeight, CardThumbnail::kHeight);
    }
    // besideWidth counts a gap before each thumbnail. Skipping the first gap here puts the left
    // edge of the first thumbnail in place, and the last one then ends exactly at right.
    double x = right - besideWidth + kThumbGap;
    for (const CardModelPtr& card : beside) {
        m_thumbs.push_back({card, QRectF(x, top, CardThumbnail::kWidth, CardThumbnail::kHeight)});
        x += CardThumbnail::kWidth + kThumbGap;
    }
    double bottom = top + rowHeight;

    if (m_wrapped) {
        const double rowLeft = left + kWrapIndent;
        double cx = rowLeft;
        double cy = bottom + kThumbGap;
        for (const CardModelPtr& card : *action.cards) {
            if (!card) {
                continue;
            }
            // Starts a new row when the next thumbnail would pass the right edge. The first test
            // keeps a row from being left empty when even one thumbnail is too wide. With room for
            // two in a row, five cards take three rows.
            if (cx > rowLeft && cx + CardThumbnail::kWidth > right) {
                cx = rowLeft;
                cy += CardThumbnail::kHeight + kWrapGap;
            }
            m_thumbs.push_back({card, QRectF(cx, cy, CardThumbnail::kWidth, CardThumbnail::kHeight)});
            cx += CardThumbnail::kWidth + kWrapGap;
        }
        // cy is the top of the last row begun, so one thumbnail height below it is the end of the
        // wrapped block.
        bottom = cy + CardThumbnail::kHeight;
    }
    m_height = bottom + kInsetY + kMarginY;
}

// top is the entry's place in the list's content; art supplies the image for a card, which lets
// the list pass in its cache. The outer save and restore undo the shift, so entries can be painted
// one after another.
void InlineActionLogEntry::paint(QPainter& painter, double top,
                                 const std::function<QImage(const CardModel&)>& art) const {
    painter.save();
    painter.translate(0, top);
    const QRectF box(kMarginX, kMarginY, m_width - 2 * kMarginX, m_height - 2 * kMarginY);
    QPainterPath shape;
    shape.addRoundedRect(box, 3, 3);
    painter.fillPath(shape, rgba(MaterialColors::grey.shade(900), 0.5));
    // The side's mark along the left edge, inside the rounded corners, in the side's colour (the
    // person's own side blue on every host).
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(QRectF(box.left(), box.top(), kSideBorder, box.height()),
                     TeamColors::of(m_action.isPlayer1 ? Player::player1 : Player::player2));
    // Ends the clip to the rounded shape, which is meant for the side's mark alone.
    painter.restore();

    const QColor colour = m_action.color();
    const QRectF iconBox(kMarginX + kSideBorder + kInsetX, kMarginY + kInsetY, kIconBox, kIconBox);
    QPainterPath iconShape;
    iconShape.addRoundedRect(iconBox, 3, 3);
    painter.fillPath(iconShape, withAlpha(colour, 0.2));
    MaterialIcons::paint(painter, categoryIcon(m_action.category), iconBox, 10, colour);

    // The text is laid out once while the entry stays in sight; every frame after draws it as laid out.
    if (!m_messageLayout) {
        // The constructor measured the text without keeping its lines, so an entry that is never
        // in sight never holds a layout. Font, width and line height must match those used there,
        // or the text would not fit its box.
        m_messageLayout = layOutWrapped(QString::fromStdString(m_action.message), messageFont(), m_messageBox, 1.2);
    }
    painter.setFont(messageFont());
    painter.setPen(Qt::white);
    m_messageLayout->draw(&painter, m_messageBox.topLeft());
    if (m_action.details) {
        if (!m_detailsLayout) {
            m_detailsLayout =
                layOutWrapped(QString::fromStdString(*m_action.details), detailsFont(), m_detailsBox, 1.1);
        }
        painter.setFont(detailsFont());
        painter.setPen(rgba(MaterialColors::grey.shade(400)));
        m_detailsLayout->draw(&painter, m_detailsBox.topLeft());
    }
    for (const Thumb& thumb : m_thumbs) {
        CardThumbnail::paint(painter, *thumb.card, thumb.box, art(*thumb.card));
    }
    painter.restore();
}

// --- The list ---

InlineActionLogWidget::InlineActionLogWidget(QWidget* parent, TimerSource& timers)
    : QWidget(parent), m_timers(timers), m_scrollBar(new QScrollBar(Qt::Vertical, this)),
      m_scrollClock(std::chrono::milliseconds(kScrollMs), this) {
    // Without tracking, Qt sends move events only while a button is down, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_scrollBar->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{background:transparent;width:5px;margin:0}"
                       "QScrollBar::handle:vertical{background:rgba(255,255,255,56);border-radius:2px;min-height:18px}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0}"
                       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent}"));
    m_scrollBar->hide();
    // Repainting hangs on the bar's value alone, so dragging, the wheel, the animation and
    // setScrollValue() need no update() of their own.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_scrollClock, &AnimationClock::changed, this, [this] {
        // The eased time blends between the two ends: from 100 to 300, a t of 0.5 gives 200.
        const double t = CubicEasing::easeOut.transform(m_scrollClock.value());
        m_scrollBar->setValue(static_cast<int>(std::lround(m_scrollFrom + (m_scrollTo - m_scrollFrom) * t)));
    });
    m_tooltipTimer = m_timers.makeTimer(false, [this] {
        // The hover may have been cleared or the entries replaced while the timer ran, so both
        // indices are checked again before use.
        if (!m_hoveredThumb || m_hoveredThumb->first >= m_entries.size()) {
            return;
        }
        const auto& thumbs = m_entries[m_hoveredThumb->first].thumbnails();
        if (m_hoveredThumb->second < thumbs.size()) {
            QToolTip::showText(m_hoverGlobal, QString::fromStdString(thumbs[m_hoveredThumb->second].card->name), this);
        }
    });
}

InlineActionLogWidget::~InlineActionLogWidget() = default;

void InlineActionLogWidget::setInputs(GameActionLog* actionLog, DebugGameplayState* gameplayState) {
    m_gameplayState = gameplayState;
    if (actionLog != m_log) {
        // The old log is disconnected first, so its later changes no longer reach this list.
        if (m_log) {
            disconnect(m_log, &GameActionLog::changed, this, &InlineActionLogWidget::onActionLogChanged);
        }
        m_log = actionLog;
        // The generation goes into the key of the kept frame, where it marks the old picture as
        // out of date.
        ++m_layoutGeneration;
        m_entries.clear();
        m_tops.clear();
        m_contentHeight = 0;
        m_hoveredThumb.reset();
        if (m_log) {
            connect(m_log, &GameActionLog::changed, this, &InlineActionLogWidget::onActionLogChanged);
        }
    }
    takeNewEntries();
    // A log that already has entries when first shown scrolls to its end once.
    if (m_lastActionCount == 0 && m_log && m_log->actionCount() > 0) {
        m_lastActionCount = m_log->actionCount();
        scrollToBottom();
    }
    update();
}

void InlineActionLogWidget::onActionLogChanged() {
    if (!m_log) {
        return;
    }
    // The count before and after tells an added action from any other change: both repaint, but
    // only a growing log scrolls to its end.
    const std::size_t before = m_lastActionCount;
    m_lastActionCount = m_log->actionCount();
    takeNewEntries();
    update();
    if (m_lastActionCount > before) {
        scrollToBottom();
    }
}

// The 6 pixels taken off keep the entries clear of the scroll bar, which is 5 wide. The width
// never falls below 40, however small the widget is.
double InlineActionLogWidget::entryWidth() const { return std::max(40.0, listRect().width() - 6); }

void InlineActionLogWidget::takeNewEntries() {
    if (!m_log) {
        return;
    }
    const std::size_t count = m_log->actionCount();
    // Existing entries are brought to the current width before new ones are added, because the
    // stacked heights are only right when all share one width.
    if (m_laidOutWidth != entryWidth()) {
        relayout();
    }
    const double width = m_laidOutWidth;
    // No reserve here: growing to the exact count at every entry would copy the whole list each
    // time; the vectors' own doubling keeps an entry's cost flat.
    for (std::size_t index = m_entries.size(); index < count; ++index) {
        // An entry starts where the content so far ends. Heights of 24, 24 and 40 give tops of 0,
        // 24 and 48 and a content height of 88. The tops therefore rise in order, which the binary
        // searches rely on.
        m_tops.push_back(m_contentHeight);
        m_entries.emplace_back(m_log->actionAt(index), width);
        m_contentHeight += m_entries.back().height();
    }
    updateScrollRange();
}

void InlineActionLogWidget::relayout() {
    // The number of entries stays the same here, so the frame key needs this to notice the new
    // layout.
    ++m_layoutGeneration;
    m_laidOutWidth = entryWidth();
    // The actions are taken from the old entries, not from the log, so the list has to stay alive
    // until the loop is done.
    std::vector<InlineActionLogEntry> old = std::move(m_entries);
    m_entries.clear();
    m_tops.clear();
    m_contentHeight = 0;
    m_entries.reserve(old.size());
    for (const InlineActionLogEntry& entry : old) {
        m_tops.push_back(m_contentHeight);
        m_entries.emplace_back(entry.action(), m_laidOutWidth);
        m_contentHeight += m_entries.back().height();
    }
    updateScrollRange();
}

// The one definition of the visible list area, in widget coordinates, shared by painting, hit
// testing and the scroll bar. With a header of 22 the list starts at 22 + 1 + 2 = 25, and a widget
// 200 high leaves it 200 - 25 - 2 - 1 = 172.
QRectF InlineActionLogWidget::listRect() const {
    const double top = headerHeight() + 1 + kListPad;
    return QRectF(1, top, std::max(0, width() - 2), std::max(0.0, height() - top - kListPad - 1));
}

void InlineActionLogWidget::updateScrollRange() {
    const QRectF list = listRect();
    // Rounded up so the last fraction of a pixel can be reached: content of 300.2 in a list of 172
    // gives 129. Content that fits gives 0, which hides the bar.
    const int maximum = std::max(0, static_cast<int>(std::ceil(m_contentHeight - list.height())));
    m_scrollBar->setRange(0, maximum);
    m_scrollBar->setPageStep(std::max(1, static_cast<int>(list.height())));
    m_scrollBar->setSingleStep(20);
    m_scrollBar->setGeometry(static_cast<int>(list.right()) - 5, static_cast<int>(list.top()), 5,
                             static_cast<int>(list.height()));
    m_scrollBar->setVisible(maximum > 0 && !m_entries.empty());
}

int InlineActionLogWidget::scrollValue() const { return m_scrollBar->value(); }
int InlineActionLogWidget::maxScroll() const { return m_scrollBar->maximum(); }
void InlineActionLogWidget::setScrollValue(int value) { m_scrollBar->setValue(value); }

void InlineActionLogWidget::scrollToBottom() {
    // The timer fires later, when the widget may already be destroyed; the guarded pointer is then
    // null.
    QPointer<InlineActionLogWidget> self(this);
    m_timers.singleShot(kScrollDelayMs, this, [self] {
        // Skipped when the list is gone, hidden or not laid out yet.
        if (!self || !self->isVisible() || self->listRect().height() <= 0) {
            return;
        }
        ++self->m_scrollsStarted;
        // Both ends are read when the delay is over, so entries added in the meantime are
        // included. They are set before the clock restarts because its changed handler works from
        // them.
        self->m_scrollFrom = self->m_scrollBar->value();
        self->m_scrollTo = self->m_scrollBar->maximum();
        self->m_scrollClock.reset();
        self->m_scrollClock.forward();
    });
}

void InlineActionLogWidget::resizeEvent(QResizeEvent*) {
    if (m_laidOutWidth != entryWidth()) {
        relayout();
    } else {
        // A change of height alone leaves the entries as they are and only alters how far the list
        // can scroll.
        updateScrollRange();
    }
}

void InlineActionLogWidget::wheelEvent(QWheelEvent* event) {
    // A running scroll animation would overwrite the new value at its next step, so it is stopped
    // first.
    m_scrollClock.stop();
    // A usual wheel notch reports 120, which moves the list by 30 pixels. The bar itself keeps the
    // value within its range.
    m_scrollBar->setValue(m_scrollBar->value() - event->angleDelta().y() / 4);
    event->accept();
}

// The reverse of thumbnailAt(): from indices to a rectangle in widget coordinates. It takes no
// account of clipping, so the rectangle of an entry scrolled away lies outside the list.
std::optional<QRectF> InlineActionLogWidget::thumbnailRect(std::size_t entryIndex, std::size_t thumbIndex) const {
    if (entryIndex >= m_entries.size() || thumbIndex >= m_entries[entryIndex].thumbnails().size()) {
        return std::nullopt;
    }
    const QRectF list = listRect();
    return m_entries[entryIndex].thumbnails()[thumbIndex].box.translated(list.left(), list.top() + m_tops[entryIndex] -
                                                                                          m_scrollBar->value());
}

std::optional<std::pair<std::size_t, std::size_t>> InlineActionLogWidget::thumbnailAt(QPointF point) const {
    const QRectF list = listRect();
    if (!list.contains(point) || m_entries.empty()) {
        return std::nullopt;
    }
    const double y = point.y() - list.top() + m_scrollBar->value();
    // Finds the first entry that starts below y; the one before it is the entry hit. With tops 0,
    // 24 and 48, a y of 30 finds 48 and so gives index 1. A y below the last entry also yields
    // that entry, but then lies in none of its boxes.
    auto after = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    if (after == m_tops.begin()) {
        return std::nullopt;
    }
    const std::size_t index = static_cast<std::size_t>(std::distance(m_tops.begin(), after) - 1);
    const QPointF local(point.x() - list.left(), y - m_tops[index]);
    const auto& thumbs = m_entries[index].thumbnails();
    for (std::size_t t = 0; t < thumbs.size(); ++t) {
        if (thumbs[t].box.contains(local)) {
            return std::make_pair(index, t);
        }
    }
    return std::nullopt;
}

void InlineActionLogWidget::mouseMoveEvent(QMouseEvent* event) {
    const auto under = thumbnailAt(event->position());
    setCursor(under ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Acts only when the pointer passes to another thumbnail or off one. Moves within the same
    // thumbnail neither restart the delay nor shift the point where the name will show.
    if (under != m_hoveredThumb) {
        m_hoveredThumb = under;
        QToolTip::hideText();
        if (under) {
            m_hoverGlobal = event->globalPosition().toPoint();
            m_tooltipTimer->start(kTooltipDelayMs);
        } else {
            m_tooltipTimer->stop();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void InlineActionLogWidget::leaveEvent(QEvent* event) {
    m_hoveredThumb.reset();
    // Stops a name from appearing after the pointer has left the widget.
    m_tooltipTimer->stop();
    QWidget::leaveEvent(event);
}

bool InlineActionLogWidget::event(QEvent* event) {
    // The names show after our own delay, not the platform's.
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void InlineActionLogWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Without a gameplay state there is nowhere to show the card, so the click is passed on like
    // one that hits no thumbnail.
    if (event->button() == Qt::LeftButton && m_gameplayState) {
        if (const auto hit = thumbnailAt(event->position())) {
            const CardModelPtr card = m_entries[hit->first].thumbnails()[hit->second].card;
            m_gameplayState->setViewingCard(card, card->name);
            event->accept();
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void InlineActionLogWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // What the frame shows: the entries (each fixed once made), where the list is scrolled to and
    // the size they are laid out at.
    const std::uint64_t key = KeptFrame::Key()
                                  .add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(m_log.data())))
                                  .add(static_cast<std::uint64_t>(m_entries.size()))
                                  .add(static_cast<std::uint64_t>(m_layoutGeneration))
                                  .add(m_laidOutWidth)
                                  .add(static_cast<std::uint64_t>(m_scrollBar->value()))
                                  .add(*this)
                                  .value();
    // The painting depends on the values in the key, so a new input to paintList() that can change
    // by itself belongs there too. The number of entries alone would not reveal a scroll or a new
    // width.
    m_kept.paint(painter, rect(), key, [&] { paintList(painter); });
}

void InlineActionLogWidget::paintList(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The half pixel inset centres the 1 pixel outline on whole pixels, which keeps it sharp and
    // inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frameShape;
    frameShape.addRoundedRect(frame, kFrameRadius, kFrameRadius);
    painter.fillPath(frameShape, QColor(0, 0, 0, 66));
    painter.setPen(QPen(rgba(MaterialColors::grey.shade(800)), 1));
    painter.drawPath(frameShape);

    const QColor grey = rgba(MaterialColors::grey.primary());
    if (m_entries.empty()) {
        const QFont font = pixelFont(10, QFont::Normal);
        const double textHeight = QFontMetricsF(font).height();
        // Icon, gap and text are centred as one block: with text 12 high it measures 24 + 4 + 12 =
        // 40 and starts 20 above the centre.
        const double blockTop = frame.center().y() - (24 + 4 + textHeight) / 2;
        MaterialIcons::paint(painter, MaterialIcons::history, QRectF(frame.center().x() - 12, blockTop, 24, 24), 24,
                             grey);
        painter.setFont(font);
        painter.setPen(grey);
        painter.drawText(QRectF(frame.left(), blockTop + 28, frame.width(), textHeight), Qt::AlignCenter,
                         QStringLiteral("No actions yet"));
        return;
    }

    // The header: icon, title and the number of entries.
    const double headerLine = headerHeight() - kHeaderTop - kHeaderBottom;
    const QRectF header(kHeaderSide, kHeaderTop, width() - 2 * kHeaderSide, headerLine);
    MaterialIcons::paint(painter, MaterialIcons::history,
                         QRectF(header.left(), header.center().y() - kHeaderIcon / 2, kHeaderIcon, kHeaderIcon),
                         kHeaderIcon, grey);
    painter.setFont(headerFont());
    painter.setPen(grey);
    painter.drawText(header.adjusted(kHeaderIcon + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Action Log"));
    painter.setFont(countFont());
    painter.setPen(rgba(MaterialColors::grey.shade(600)));
    painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, QString::number(m_entries.size()));
    painter.fillRect(QRectF(1, headerHeight(), width() - 2, 1), rgba(MaterialColors::grey.shade(800)));

    // Only the entries in sight.
    const QRectF list = listRect();
    // The clip must be set before the shift below, since it is given in the widget's coordinates.
    // It cuts entries that are only partly in sight at the edges.
    painter.setClipRect(list);
    const double offset = m_scrollBar->value();
    // From here on, y counts from the top of the first entry, so entries can be painted at their
    // m_tops values.
    painter.translate(list.left(), list.top() - offset);
    // Painting starts with the last entry whose top is at or above the scroll offset. With tops 0,
    // 24 and 48 and an offset of 30 that is index 1, of which the lower part shows.
    auto first = std::upper_bound(m_tops.begin(), m_tops.end(), offset);
    std::size_t index =
        first == m_tops.begin() ? 0 : static_cast<std::size_t>(std::distance(m_tops.begin(), first) - 1);
    const double ratio = devicePixelRatioF();
    const auto art = [this, ratio](const CardModel& card) -> QImage {
        if (!card.art || card.art->imagePath.empty()) {
            return {};
        }
        // The pixel ratio is part of the key, so a screen with another scale gets art of its own
        // size. Whatever artFor() returns is kept, a null image included, so the same art is not
        // asked for again at each frame.
        const QString key = QString::fromStdString(card.art->imagePath) + QLatin1Char('@') + QString::number(ratio);
        auto found = m_artCache.find(key);
        if (found == m_artCache.end()) {
            found = m_artCache.insert(key, CardThumbnail::artFor(card, ratio));
        }
        return *found;
    };
    const std::size_t firstShown = index;
    // Stops at the first entry that starts at or below the lower edge; index is then one past the
    // last entry painted.
    for (; index < m_entries.size() && m_tops[index] < offset + list.height(); ++index) {
        m_entries[index].paint(painter, m_tops[index], art);
    }
    // The entries that went out of sight give up their laid-out text: what is kept stays bounded
    // by what one frame shows, however long the log.
    for (std::size_t i = m_textKeptFrom; i < std::min(m_textKeptTo, m_entries.size()); ++i) {
        // If entries 3 to 8 were painted last time and 5 to 10 now, 3 and 4 are released. The
        // loop's upper limit also covers a list that has become shorter since.
        if (i < firstShown || i >= index) {
            m_entries[i].releaseText();
        }
    }
    m_textKeptFrom = firstShown;
    m_textKeptTo = index;
}

} // namespace zd
