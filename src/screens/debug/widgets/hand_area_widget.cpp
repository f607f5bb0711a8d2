/*
 * Lays out a hand of cards in one horizontal band, paints it and turns mouse input into
 * selections, discards and card details. Inputs arrive through setInputs, which rebuilds the
 * model; layout, hit tests, scrolling, animation and painting then work from that model and from
 * metrics derived from the widget's size. Geometry is recomputed on demand, so painting and hit
 * testing agree. Calls out to the gameplay state or the host's callbacks can lead back into
 * setInputs, so what is needed after such a call is copied first. A single tap waits out the
 * double-click interval before it acts.
 */
#include "screens/debug/widgets/hand_area_widget.h"

#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "navigation/navigator.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "screens/debug/debug_gameplay_state.h"
#include "widgets/card_detail_dialog.h"
#include "widgets/game_card_preview.h"
#include "widgets/material_icons.h"
#include "widgets/selected_glow.h"
#include "widgets/shadow_paint.h"

#include <QFont>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleHints>
#include <QToolTip>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace zd {

namespace {

// Multiplied together these give the card's width per unit of free height: 0.71 × 1.2 = 0.852.
constexpr double kBaseWidthFactor = 0.71;
constexpr double kCardAspectFactor = 1.2;
constexpr double kMinCardWidth = 40;
constexpr double kMaxCardWidth = 120;
constexpr double kMinCardHeight = 55;
constexpr double kMaxCardHeight = 170;
constexpr double kWideBand = 300;
// Below this free height the arrows take their smaller size. It looks at height alone, while
// kWideBand sets the space reserved beside the row from the width alone.
constexpr double kCompactArrowHeight = 80;
constexpr double kPossessedMarkSize = 16;
const char* const kPossessedTooltip = "Possessed Item - Returns to hand when unequipped";

// The opacity replaces whatever alpha rgb carries; it does not multiply it. The clamp keeps
// setAlphaF inside the range it accepts.
QColor handAlpha(QRgb rgb, double opacity) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QFont pixelFont(double pixelSize, bool bold = false) {
    QFont font;
    // Qt rejects a pixel size of zero or less, so a size that rounds to 0, such as 0.4, becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setBold(bold);
    return font;
}

std::string boolText(bool value) { return value ? "true" : "false"; }

// A path of a rectangle with only its top corners rounded.
QPainterPath topRoundedRect(const QRectF& box, double radius) {
    // Half the width keeps the two arcs from overlapping; the full height is allowed because the
    // bottom corners stay square. A box 10 wide and 14 high asked for radius 8 gets 5.
    const double r = std::min({radius, box.width() / 2, box.height()});
    QPainterPath path;
    path.moveTo(box.left(), box.bottom());
    path.lineTo(box.left(), box.top() + r);
    // Qt measures arc angles counter-clockwise from three o'clock, so a start of 180 with a sweep
    // of -90 runs clockwise from the left edge up to the top edge.
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(box.right() - r, box.top());
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    return path;
}

} // namespace

// Derives every size from the band alone, so the same band gives the same layout to painting and
// to hit tests. With 120 of free height the base width is 102.24, the card is 102.24 × 120 and the
// scale is 0.639.
HandAreaWidget::Metrics HandAreaWidget::metricsFor(QSizeF bandSize) {
    Metrics m;
    m.content = QRectF(QPointF(0, 0), bandSize).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const double available = std::max(0.0, m.content.height());
    // The two factors in this order, as the card's proportions were first worked out.
    m.baseWidth = available * kBaseWidthFactor * kCardAspectFactor;
    // The width has a floor that the height lacks: the outer min on the next line keeps a card
    // from growing taller than the band. With 40 of free height the base width of 34.08 is raised
    // to 40, while the height goes up to 55 and back down to 40.
    m.cardWidth = std::clamp(m.baseWidth, kMinCardWidth, kMaxCardWidth);
    m.cardHeight = std::min(std::clamp(available, kMinCardHeight, kMaxCardHeight), available);
    // Taken from the unclamped base width, so glows and hint icons go on shrinking or growing
    // after the card's width has reached its limit. At 170 of free height the card stays 120 wide
    // while the scale is about 0.905.
    m.scale = m.baseWidth / 160.0;
    m.arrowReserve = m.content.width() >= kWideBand ? 32 : 20;
    m.compactArrows = available < kCompactArrowHeight;
    m.rowLeft = m.content.left() + m.arrowReserve + 4;
    m.rowRight = m.content.right() - m.arrowReserve - 4;
    return m;
}

HandAreaWidget::HandAreaWidget(QWidget* parent, TimerSource& timers, Ticker& ticker)
    : QWidget(parent), m_timers(timers), m_glowPulse(std::chrono::milliseconds(SelectedGlow::kPulseMs), this, ticker),
      m_hintBounce(std::chrono::milliseconds(kHintBounceMs), this, ticker) {
    setMouseTracking(true);
    // Qt does not clear the background under this attribute, so each paint has to cover the whole
    // rectangle; paintBand starts by filling it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A message never hides the hand.
    Navigator::keepSnackBarClear(this);
    m_scrollTimer = m_timers.makeTimer(true, [this] { scrollStep(); });
    m_tapTimer = m_timers.makeTimer(false, [this] {
        // The pending index is taken out before the tap runs, because tapCard can cause a rebuild
        // or another press and must not find the same tap still waiting.
        const std::optional<int64_t> index = std::exchange(m_pendingTap, std::nullopt);
        if (index) {
            tapCard(*index);
        }
    });
    // The pulse is rounded to a level and the band repaints when that level changes, not on every
    // tick. With 10 levels, for instance, values of 0.31 and 0.34 both give 3 and cost one
    // repaint.
    connect(&m_glowPulse, &AnimationClock::changed, this, [this] {
        const int level = pulseLevel();
        if (level != m_paintedPulseLevel) {
            m_paintedPulseLevel = level;
            update();
        }
    });
    connect(&m_hintBounce, &AnimationClock::changed, this, [this] { update(); });
}

// Both timers' callbacks hold this widget's pointer, so they are stopped before its members go
// away.
HandAreaWidget::~HandAreaWidget() {
    stopScrolling();
    m_tapTimer->stop();
}

QSize HandAreaWidget::sizeHint() const { return {800, 136}; }

// The order matters: the model comes first, since the scroll range depends on the number of cards
// and the animations on the flags. Without a gameplay state the model is the default one.
void HandAreaWidget::setInputs(HandAreaInputs inputs) {
    m_inputs = std::move(inputs);
    HandAreaModel model =
        m_inputs.gameplayState ? computeHandAreaModel(*m_inputs.gameplayState, m_hintDismissed) : HandAreaModel{};
    // Compared before the move below empties the new model. The generation goes into the paint
    // key, so a changed model gives a different key even when offset, arrows and animations are as
    // before.
    const bool changed = model != m_model;
    m_model = std::move(model);
    if (changed) {
        ++m_modelGeneration;
    }
    // Surplus faces are dropped. Those that remain are kept by position and may now belong to
    // another card; faceImage compares the card before reusing one.
    if (m_faces.size() > m_model.hand.size()) {
        m_faces.resize(m_model.hand.size());
    }
    if (m_hovered && *m_hovered >= static_cast<int64_t>(m_model.hand.size())) {
        m_hovered.reset();
    }
    checkIfScrollingNeeded();
    updateAnimations();
    // The arrows and the animations repaint for themselves when they change.
    if (changed) {
        update();
    }
}

// --- Layout and scrolling ---

bool HandAreaWidget::hasScrollPosition() const { return !m_model.hand.empty() && width() > 0 && height() > 0; }

// Every card counts with a gap after it, the last one too, so the row's end leaves one gap before
// the right edge. Ten cards at a pitch of 110 in a row 800 wide give 1100 - 800 = 300. A row that
// fits gives 0.
double HandAreaWidget::maxScrollOffset() const {
    if (!hasScrollPosition()) {
        return 0;
    }
    const Metrics m = metrics();
    const double extent = static_cast<double>(m_model.hand.size()) * (m.cardWidth + kCardGap);
    return std::max(0.0, extent - std::max(0.0, m.rowRight - m.rowLeft));
}

// In widget coordinates, with the scroll offset already taken off. The index is not checked, so a
// position past the hand still yields a rectangle; callers check the range themselves.
QRectF HandAreaWidget::cardRect(int64_t index) const {
    const Metrics m = metrics();
    const double x = m.rowLeft + static_cast<double>(index) * (m.cardWidth + kCardGap) - m_offset;
    return {x, m.content.top(), m.cardWidth, m.cardHeight};
}

std::optional<int64_t> HandAreaWidget::cardAt(QPointF point) const {
    if (m_model.hand.empty() || !metrics().content.contains(point)) {
        return std::nullopt;
    }
    // A shown arrow covers the cards beneath it, so its slot wins over any card there. Points in
    // the padding or in the gap between two cards also give no card.
    for (int direction : {-1, 1}) {
        if ((direction < 0 ? m_canScrollLeft : m_canScrollRight) && arrowSlot(direction).contains(point)) {
            return std::nullopt;
        }
    }
    for (int64_t i = 0; i < static_cast<int64_t>(m_model.hand.size()); ++i) {
        if (cardRect(i).contains(point)) {
            return i;
        }
    }
    return std::nullopt;
}

// Has to run whenever the number of cards or the widget's size changes, as both move the scroll
// range. With no cards or no area it goes back to the start and hides both arrows.
void HandAreaWidget::checkIfScrollingNeeded() {
    if (!hasScrollPosition()) {
        m_offset = 0;
        m_canScrollLeft = m_canScrollRight = false;
        return;
    }
    // A row that shrank keeps its offset inside the new range.
    m_offset = std::clamp(m_offset, 0.0, maxScrollOffset());
    if (maxScrollOffset() > 0) {
        updateScrollState();
    } else if (m_canScrollLeft || m_canScrollRight) {
        m_canScrollLeft = m_canScrollRight = false;
        update();
    }
}

// The exact comparisons work because setOffset clamps: a last step beyond the end lands on the
// maximum itself, and the right arrow disappears.
void HandAreaWidget::updateScrollState() {
    const bool left = hasScrollPosition() && m_offset > 0;
    const bool right = hasScrollPosition() && m_offset < maxScrollOffset();
    if (left != m_canScrollLeft || right != m_canScrollRight) {
        m_canScrollLeft = left;
        m_canScrollRight = right;
        update();
    }
}

// A step against the end of the row leaves the offset as it was and returns early, so holding an
// arrow there causes no repaints.
void HandAreaWidget::setOffset(double offset) {
    const double clamped = std::clamp(offset, 0.0, maxScrollOffset());
    if (clamped == m_offset) {
        return;
    }
    m_offset = clamped;
    updateScrollState();
    update();
}

void HandAreaWidget::scrollStep() {
    if (hasScrollPosition()) {
        setOffset(m_offset + m_scrollDirection * kScrollStep);
    }
}

// The first step is taken at once, so a brief click moves the row by one step even if it ends
// before the timer first fires. Stopping the timer first restarts the interval on a repeated
// press.
void HandAreaWidget::startScrolling(int direction) {
    m_scrollTimer->stop();
    m_scrollDirection = direction < 0 ? -1 : 1;
    scrollStep();
    m_scrollTimer->start(kScrollTickMs);
    update();
}

void HandAreaWidget::stopScrolling() {
    if (m_scrollTimer) {
        m_scrollTimer->stop();
    }
    if (m_scrollDirection != 0) {
        m_scrollDirection = 0;
        update();
    }
}

// The slot is both the fade's area and the arrow's click target, so a press above or below the
// drawn button counts as well.
QRectF HandAreaWidget::arrowSlot(int direction) const {
    const Metrics m = metrics();
    const double slotWidth = m.compactArrows ? 22 : 32;
    // Over the band's edge, for the band's full height, so the fade reaches the edge.
    const double x = direction < 0 ? 0.0 : width() - slotWidth;
    return {x, 0, slotWidth, static_cast<double>(height())};
}

// Centres the button in its slot. In a band 136 high the large left slot is 32 × 136 with its
// centre at (16, 68), which puts the 28 × 48 button at (2, 44).
QRectF HandAreaWidget::arrowBox(int direction) const {
    const Metrics m = metrics();
    const QSizeF size = m.compactArrows ? QSizeF(18, 30) : QSizeF(28, 48);
    const QRectF slot = arrowSlot(direction);
    return {slot.center() - QPointF(size.width(), size.height()) / 2.0, size};
}

void HandAreaWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    checkIfScrollingNeeded();
}

// --- Looks ---

std::optional<QColor> HandAreaWidget::glowColorFor(const HandCardFlags& flags) const {
    // The first match wins, so a card already chosen for discard shows that colour even when it is
    // also a candidate or selected. Playable cards glow in story matches alone. updateAnimations
    // uses the same answer, so the pulse runs exactly while some card in the hand has a glow.
    if (flags.discardSelected) {
        return QColor::fromRgba(kDiscardSelectedColor);
    }
    if (flags.discardCandidate) {
        return handAlpha(kDiscardCandidateColor, 0.6);
    }
    if (flags.selected) {
        return QColor::fromRgba(SelectedGlow::kDefaultColor);
    }
    if (flags.playable && m_model.storyMatch) {
        return QColor::fromRgba(kPlayableStoryColor);
    }
    return std::nullopt;
}

// Painting and the tooltip share this rectangle, so the hot spot follows the drawn mark. On a face
// whose right edge is at 200 it spans 172 to 188.
std::optional<QRectF> HandAreaWidget::possessedMarkRect(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(m_model.flags.size()) ||
        !m_model.flags[size_t(index)].possessedItem) {
        return std::nullopt;
    }
    const QRectF face = cardRect(index);
    return QRectF(face.right() - 12 - kPossessedMarkSize, face.top() + 4, kPossessedMarkSize, kPossessedMarkSize);
}

int HandAreaWidget::pulseLevel() const { return static_cast<int>(std::lround(m_glowPulse.value() * kPulseLevels)); }

void HandAreaWidget::updateAnimations() {
    const bool glowing = std::any_of(m_model.flags.begin(), m_model.flags.end(),
                                     [this](const HandCardFlags& f) { return glowColorFor(f).has_value(); });
    // A clock already running is left alone, so new inputs do not make the pulse jump back to its
    // start. The bounce below follows the same rule.
    if (glowing && !m_glowPulse.isAnimating()) {
        m_glowPulse.repeat(true);
    } else if (!glowing && m_glowPulse.isAnimating()) {
        m_glowPulse.reset();
    }
    const bool hinting =
        std::any_of(m_model.flags.begin(), m_model.flags.end(), [](const HandCardFlags& f) { return f.touchHint; });
    if (hinting && !m_hintBounce.isAnimating()) {
        m_hintBounce.repeat(true);
    } else if (!hinting && m_hintBounce.isAnimating()) {
        m_hintBounce.reset();
    }
}

// Packs the small states into one number: left arrow in bit 0, right arrow in bit 1, scrolling in
// bit 2 and the direction plus one from bit 3. Both arrows shown with the right one held give 1 +
// 2 + 4 + 16 = 23. Adding one keeps the direction from going negative.
void HandAreaWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // What the band shows: the hand and its flags, the row's place and arrows, the glow's pulse
    // and the hint's bounce.
    const std::uint64_t key =
        KeptFrame::Key()
            .add(*this)
            .add(m_modelGeneration)
            .add(m_offset)
            .add(static_cast<std::uint64_t>(m_canScrollLeft) | static_cast<std::uint64_t>(m_canScrollRight) << 1 |
                 static_cast<std::uint64_t>(isScrolling()) << 2 |
                 static_cast<std::uint64_t>(m_scrollDirection + 1) << 3)
            .add(static_cast<std::uint64_t>(pulseLevel()))
            .add(m_hintBounce.value())
            .value();
    // The painting below must depend on nothing that the key leaves out, so a new visual state
    // needs its own entry there.
    m_kept.paint(painter, rect(), key, [&] { paintBand(painter); });
}

void HandAreaWidget::paintBand(QPainter& painter) {
    painter.fillRect(rect(), QColor::fromRgba(kBandColor));
    // An empty hand is handled before the turn is looked at, so its message is not faded off turn.
    if (m_model.hand.empty()) {
        paintEmpty(painter);
        return;
    }
    if (m_model.myTurn) {
        paintContent(painter);
        return;
    }
    // Off turn the content fades as one picture: a face still hides the glow behind it.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels and given the same ratio, so the layer is as sharp as direct painting
    // on a scaled display.
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn; the image must not still be
        // painted on at that point.
        QPainter content(&layer);
        paintContent(content);
    }
    painter.setOpacity(kOffTurnOpacity);
    painter.drawImage(QPointF(0, 0), layer);
}

void HandAreaWidget::paintContent(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Metrics m = metrics();
    painter.save();
    // The row is cut at the band's padding on the sides; glows may reach into it above and below.
    painter.setClipRect(QRectF(m.content.left(), 0, m.content.width(), height()));
    // Only the cards in sight, with the glow that reaches in from just outside.
    const double reach = SelectedGlow::glowMargin();
    for (int64_t i = 0; i < static_cast<int64_t>(m_model.hand.size()); ++i) {
        const QRectF face = cardRect(i);
        // Cards run from left to right, so one off the left edge is skipped, while the first one
        // past the right edge ends the loop.
        if (face.right() + reach < m.content.left()) {
            continue;
        }
        if (face.left() - reach > m.content.right()) {
            break;
        }
        paintCard(painter, i, m);
    }
    painter.restore();
    // Drawn after the restore because the slots reach into the side padding, which the row's clip
    // would cut off, and after the cards so that the fade covers them.
    if (m_canScrollLeft) {
        paintArrow(painter, -1, m);
    }
    if (m_canScrollRight) {
        paintArrow(painter, 1, m);
    }
}

QString HandAreaWidget::emptyHandText() const {
    return m_model.setupPhase ? QStringLiteral("Place your King and Castle to begin")
                              : QStringLiteral("No cards in hand");
}

void HandAreaWidget::paintEmpty(QPainter& painter) const {
    const QString text = emptyHandText();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(pixelFont(16));
    painter.setPen(handAlpha(0xFFFFFFFF, 0.54));
    painter.drawText(rect(), Qt::AlignCenter, text);
}

void HandAreaWidget::paintCard(QPainter& painter, int64_t index, const Metrics& m) const {
    // Flags and hand are parallel lists: position i in one describes the card at i in the other,
    // and both are indexed here without a check.
    const HandCardFlags& flags = m_model.flags[size_t(index)];
    const QRectF face = cardRect(index);
    const double glowRadius = 10 * m.scale;
    // The pulsing glow goes behind the face and is painted live, so the kept face image stays
    // valid through the pulse. The rounded level is used rather than the clock's exact value, to
    // match what the paint key holds.
    if (const std::optional<QColor> glow = glowColorFor(flags)) {
        SelectedGlow::paintGlow(painter, face, SelectedGlow::pulseAt(double(pulseLevel()) / kPulseLevels), glow,
                                glowRadius);
    }
    // Asked of the painter's device, because off turn the target is the layer image and not the
    // widget.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const CachedFace& cached = faceImage(index, m, ratio);
    // On whole device pixels, so the face is copied, not resampled.
    const QPointF at = painter.deviceTransform().map(face.topLeft() - QPointF(cached.margin, cached.margin));
    // At a ratio of 1.5 a left edge of 10.3 maps to 15.45, rounds to 15 and comes back as 10.
    const QPointF snapped = painter.deviceTransform().inverted().map(QPointF(std::round(at.x()), std::round(at.y())));
    painter.drawImage(snapped, cached.image);
    if (flags.equippedPossessedItem) {
        paintEquippedBadge(painter, face);
    }
    if (const std::optional<QRectF> mark = possessedMarkRect(index)) {
        paintPossessedMark(painter, *mark);
    }
    if (flags.touchHint) {
        paintTouchHint(painter, face, m.scale);
    }
}

// Returns the kept image for this position, or renders it again when any input to its look has
// changed. The returned reference lasts until m_faces is next resized, so use it before asking for
// another face.
const HandAreaWidget::CachedFace& HandAreaWidget::faceImage(int64_t index, const Metrics& m, qreal ratio) const {
    const HandCardFlags& flags = m_model.flags[size_t(index)];
    const CardModelPtr& card = m_model.hand[size_t(index)];
    // Zero stands for no colour, here and for the background. A discard candidate gets no glow in
    // the image; its colour appears in the pulsing glow alone.
    QRgb glow = 0;
    if (flags.discardSelected) {
        glow = kDiscardSelectedColor;
    } else if (flags.selected) {
        glow = kSelectedColor;
    }
    QRgb background = 0;
    // Casting wins over equipped for the background, but an equipped card is dimmed in either
    // case.
    if (flags.castingCard) {
        background = handAlpha(0xFF424242, 0.7).rgba();
    } else if (flags.equippedPossessedItem) {
        background = handAlpha(0xFFB71C1C, 0.7).rgba();
    }
    const bool dimmed = !flags.affordable || flags.equippedPossessedItem;
    // Grown before the reference below is taken, since resizing would leave that reference
    // dangling.
    if (m_faces.size() <= size_t(index)) {
        m_faces.resize(size_t(index) + 1);
    }
    CachedFace& kept = m_faces[size_t(index)];
    // Whatever changes the rendered face must be compared here and stored below, or an outdated
    // picture stays on screen.
    if (kept.card == card && kept.width == m.cardWidth && kept.height == m.cardHeight && kept.dimmed == dimmed &&
        kept.glow == glow && kept.background == background && kept.ratio == ratio && !kept.image.isNull()) {
        return kept;
    }
    GameCardPreview preview(card, m.cardWidth, m.cardHeight);
    if (glow != 0) {
        preview.glowColor = QColor::fromRgba(glow);
    }
    preview.glowOpacity = 0.7;
    preview.dimmed = dimmed;
    if (background != 0) {
        preview.backgroundColor = QColor::fromRgba(background);
    }
    kept = CachedFace{card, m.cardWidth, m.cardHeight, dimmed, glow, background, ratio, {}, 0};
    // Room on every side for the shadow, rounded up to whole units. paintCard takes the same
    // margin off again to put the face in its place.
    kept.margin = std::ceil(preview.shadowReach());
    const QSizeF size(m.cardWidth + 2 * kept.margin, m.cardHeight + 2 * kept.margin);
    // toSize rounds to the nearest pixel and can round down, so one more pixel holds the
    // remainder. A width of 118.24 at a ratio of 1.5 is 177.36, which rounds to 177 and becomes
    // 178.
    kept.image = QImage((size * ratio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    kept.image.setDevicePixelRatio(ratio);
    kept.image.fill(Qt::transparent);
    // This painter ends when the function returns, before the caller draws the image.
    QPainter face(&kept.image);
    preview.paint(face, QPointF(kept.margin, kept.margin));
    return kept;
}

void HandAreaWidget::paintEquippedBadge(QPainter& painter, const QRectF& face) const {
    const QRectF badge(face.left() + 2, face.top() + 2, face.width() - 4, 14);
    painter.save();
    const QPainterPath shape = topRoundedRect(badge, 8);
    painter.setPen(QPen(QColor::fromRgba(0xFFFB8C00), 1));
    painter.setBrush(QColor::fromRgba(0xFFEF6C00));
    painter.drawPath(shape);
    const QFont font = pixelFont(7, true);
    const QString word = QStringLiteral("EQUIPPED");
    const double textWidth = QFontMetricsF(font).horizontalAdvance(word);
    const double iconSize = 10;
    // Icon, a gap of 2 and the word are centred as one group. With a word 36 wide the group is 48,
    // so around a centre of 60 the icon starts at 36 and the word at 48.
    const double total = iconSize + 2 + textWidth;
    const double left = badge.center().x() - total / 2;
    MaterialIcons::paint(painter, MaterialIcons::link, QRectF(left, badge.top(), iconSize, badge.height()), iconSize,
                         Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left + iconSize + 2, badge.top(), textWidth + 1, badge.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, word);
    painter.restore();
}

void HandAreaWidget::paintPossessedMark(QPainter& painter, const QRectF& mark) const {
    painter.save();
    painter.setPen(QPen(QColor::fromRgba(0xFFAB47BC), 1));
    painter.setBrush(QColor::fromRgba(0xFF6A1B9A));
    painter.drawEllipse(mark);
    MaterialIcons::paint(painter, MaterialIcons::autoAwesome, mark, 10, QColor::fromRgba(0xFFCE93D8));
    painter.restore();
}

// As the bounce runs from 0 to 1 the mark sinks by 5 and its opacity rises from 0.6 to 1. Halfway
// it is 2.5 lower at 0.8. The icon's size follows the card scale, but the travel does not.
void HandAreaWidget::paintTouchHint(QPainter& painter, const QRectF& face, double scale) const {
    const double t = m_hintBounce.value();
    const double iconSize = 14 * scale;
    const double diameter = iconSize + 2 * 3 * scale;
    const QPointF centre(face.center().x(), face.top() + 2 + diameter / 2 + 5 * t);
    painter.save();
    // Multiplied with the painter's present opacity, so any fade already set on it is kept.
    painter.setOpacity(painter.opacity() * (0.6 + 0.4 * t));
    paintCircleShadow(painter, centre, diameter / 2, BoxShadow{handAlpha(kPlayableStoryColor, 0.4), {}, 6, 1});
    painter.setPen(Qt::NoPen);
    painter.setBrush(handAlpha(kPlayableStoryColor, 0.85));
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
    MaterialIcons::paint(painter, MaterialIcons::touchApp,
                         QRectF(centre - QPointF(iconSize, iconSize) / 2, QSizeF(iconSize, iconSize)), iconSize,
                         handAlpha(0xFF000000, 0.87));
    painter.restore();
}

void HandAreaWidget::paintArrow(QPainter& painter, int direction, const Metrics& m) const {
    const QRectF slot = arrowSlot(direction);
    painter.save();
    // From clear on the cards' side to the band's grey at the band's edge.
    QLinearGradient fade(direction < 0 ? slot.topRight() : slot.topLeft(),
                         direction < 0 ? slot.topLeft() : slot.topRight());
    fade.setColorAt(0, handAlpha(kBandColor, 0));
    fade.setColorAt(1, handAlpha(kBandColor, 0.95));
    painter.fillRect(slot, fade);
    const QRectF box = arrowBox(direction);
    // The direction is compared too, so with both arrows shown just the pressed one lights up.
    const bool held = m_scrollDirection == direction && isScrolling();
    painter.setPen(QPen(handAlpha(0xFFFFFFFF, held ? 0.45 : 0.22), 1));
    painter.setBrush(handAlpha(held ? 0xFF616161 : 0xFF303030, 0.9));
    painter.drawRoundedRect(box, 6, 6);
    const double iconSize = m.compactArrows ? 16 : 24;
    MaterialIcons::paint(painter, direction < 0 ? MaterialIcons::chevronLeft : MaterialIcons::chevronRight, box,
                         iconSize, handAlpha(0xFFFFFFFF, 0.9));
    painter.restore();
}

// --- Input ---

std::optional<int> HandAreaWidget::shownArrowAt(QPointF point) const {
    // The left arrow is tried first, so it takes the press if a very narrow band makes the slots
    // overlap. A hidden arrow takes no presses.
    for (int direction : {-1, 1}) {
        if ((direction < 0 ? m_canScrollLeft : m_canScrollRight) && arrowSlot(direction).contains(point)) {
            return direction;
        }
    }
    return std::nullopt;
}

void HandAreaWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    if (const std::optional<int> direction = shownArrowAt(point)) {
        startScrolling(*direction);
        return;
    }
    if (const std::optional<int64_t> index = cardAt(point)) {
        pressCard(*index);
    }
}

// Releasing the left button ends scrolling wherever the pointer is by then. Card taps need nothing
// here, as they are counted from the press.
void HandAreaWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        stopScrolling();
    }
    QWidget::mouseReleaseEvent(event);
}

void HandAreaWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPointF point = event->position();
    if (const std::optional<int> direction = shownArrowAt(point)) {
        // A quick second press on an arrow is one more press.
        startScrolling(*direction);
        return;
    }
    if (const std::optional<int64_t> index = cardAt(point)) {
        // Qt sends the second press of a double click here, not to mousePressEvent. The first
        // press is still waiting as a tap and has to be dropped, or the card would also be
        // selected once the timer fires.
        m_tapTimer->stop();
        m_pendingTap.reset();
        doubleTapCard(*index);
    }
}

// Holds back a press until it is known to be single. A second press on the same card that arrives
// as an ordinary press, not as Qt's double click, still opens the details.
void HandAreaWidget::pressCard(int64_t index) {
    if (m_pendingTap == index) {
        m_tapTimer->stop();
        m_pendingTap.reset();
        doubleTapCard(index);
        return;
    }
    // A press on another card settles the first one as a tap.
    if (const std::optional<int64_t> earlier = std::exchange(m_pendingTap, std::nullopt)) {
        m_tapTimer->stop();
        tapCard(*earlier);
    }
    m_pendingTap = index;
    m_tapTimer->start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

// Decides what a single tap means, in order: nothing while a unit is being placed, a discard
// choice while a card's cost is being paid, otherwise selecting or clearing. The index is checked
// here because the hand may have shrunk while the tap was waiting.
void HandAreaWidget::tapCard(int64_t index) {
    // Copies: every call below may rebuild the strip with new inputs.
    DebugGameplayState* state = m_inputs.gameplayState;
    if (!state || index < 0 || index >= static_cast<int64_t>(m_model.flags.size())) {
        return;
    }
    const HandCardFlags flags = m_model.flags[size_t(index)];
    if (state->isPlacingSummon) {
        logLine("[HandArea] Blocked card tap - pending unit placement");
        return;
    }
    if (state->discardCostCard) {
        const auto confirm = m_inputs.onConfirmDiscardCostAndCast;
        state->toggleDiscardSelection(index);
        // The count is read after the toggle. With two discards required, the first choice gives 1
        // and waits; the second gives 2 and confirms without a further press.
        if (static_cast<int64_t>(state->selectedDiscardIndices.size()) >= state->requiredDiscardCount && confirm) {
            confirm();
        }
        return;
    }
    if (!m_hintDismissed) {
        m_hintDismissed = true;
        // setInputs takes its argument by value, so handing it the widget's own inputs passes a
        // copy. The rebuild computes the model again with the hint dismissed.
        setInputs(m_inputs);
    }
    logLine("[HandArea] Card tapped at index " + formatNumber(index) + ", isMyTurn=" + boolText(flags.myTurn) +
            ", isSelected=" + boolText(flags.selected));
    // Uses the flags copied before the hint's rebuild, so the tap acts on what was shown when it
    // was handled.
    if (flags.selected) {
        state->clearSelection();
        return;
    }
    state->selectCard(index);
    if (flags.myTurn) {
        // After the frame that shows the selection, where the card is then.
        QPointer<HandAreaWidget> self(this);
        // The guarded pointer covers the widget being destroyed before this callback runs.
        m_timers.singleShot(0, this, [self, index] {
            if (self) {
                self->reportCardPosition(index);
            }
        });
    }
}

// Reports the card's box in global coordinates, at the scroll offset of this moment. A card that
// is partly in sight still counts and is reported at its full size, including the part cut off by
// the row.
void HandAreaWidget::reportCardPosition(int64_t index) {
    logLine("[HandArea] _reportCardPosition called for index " + formatNumber(index));
    const GameState* game = m_inputs.gameplayState ? m_inputs.gameplayState->gameManager.gameState.get() : nullptr;
    if (game) {
        logLine("[HandArea]   humanPlayer=" + std::string(toString(m_inputs.gameplayState->humanPlayer)) +
                ", currentPlayer=" + std::string(toString(game->currentPlayer)));
        logLine("[HandArea]   currentPhase=" + std::string(toString(game->phase)));
    }
    const std::string key = "hand_card_" + formatNumber(index);
    const QRectF face = cardRect(index);
    const Metrics m = metrics();
    // A card not in the hand any more, or scrolled out of the row, has no box on screen.
    const bool attached = isVisible() && index >= 0 && index < static_cast<int64_t>(m_model.hand.size()) &&
                          face.right() > m.content.left() && face.left() < m.content.right();
    logLine("[HandArea] key: " + key + ", currentContext: " + (attached ? "card box " + formatNumber(index) : "null"));
    if (!attached || !m_inputs.onSelectedElementPositionChanged) {
        return;
    }
    const QPointF topLeft = QPointF(mapToGlobal(QPoint(0, 0))) + face.topLeft();
    logLine("[HandArea] Reporting position: Offset(" + formatNumber(topLeft.x()) + ", " + formatNumber(topLeft.y()) +
            "), size: Size(" + formatNumber(face.width()) + ", " + formatNumber(face.height()) + ")");
    // Copied before the call, since the host may replace the inputs while its own callback is
    // running.
    const auto report = m_inputs.onSelectedElementPositionChanged;
    report(QRectF(topLeft, face.size()));
}

void HandAreaWidget::doubleTapCard(int64_t index) {
    if (index >= 0 && index < static_cast<int64_t>(m_model.hand.size())) {
        showCardDetail(index);
    }
}

// Reads the hand without a range check; doubleTapCard makes that check first.
void HandAreaWidget::showCardDetail(int64_t index) {
    DebugGameplayState* state = m_inputs.gameplayState;
    const CardModelPtr card = m_model.hand[size_t(index)];
    if (!state || !card) {
        return;
    }
    const HandCardDetail detail = handCardDetail(*state, index, static_cast<bool>(m_inputs.onDiscardCard));
    QPointer<HandAreaWidget> self(this);
    // The dialog may call this after the hand or the inputs have changed, so the state and
    // callback are looked up again at that time. The card itself is held from now, so the discard
    // applies to the card that was shown.
    auto discard = [self, card, index] {
        if (!self || !self->m_inputs.gameplayState || !self->m_inputs.onDiscardCard) {
            return;
        }
        DebugGameplayState* current = self->m_inputs.gameplayState;
        const auto discardCard = self->m_inputs.onDiscardCard;
        // A returned text is the reason for a refusal and leaves the selection alone; no value
        // means the discard went through. Then the selection is cleared if it was on this
        // position, otherwise the state's change callback is run.
        if (const std::optional<std::string> refusal = discardCard(card)) {
            logLine("[HandArea] Discard refused: " + *refusal);
            return;
        }
        if (current->selectedCardIndex == index) {
            current->clearSelection();
        } else if (current->onChanged) {
            current->onChanged();
        }
    };
    std::function<void()> play;
    if (detail.showPlay) {
        // Play in the dialog selects the card, as a tap would; it does not carry out the play
        // itself.
        play = [self, index] {
            if (self && self->m_inputs.gameplayState) {
                self->m_inputs.gameplayState->selectCard(index);
            }
        };
    }
    CardDetailDialog::show(this, card, detail.canAfford, detail.isPossessedEquipped, std::move(discard),
                           std::move(play), detail.showDiscard, detail.showPlay);
}

void HandAreaWidget::mouseMoveEvent(QMouseEvent* event) {
    setHovered(cardAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void HandAreaWidget::leaveEvent(QEvent* event) {
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

// Mouse moves arrive far more often than the card under the pointer changes, so the gameplay state
// is told about changes alone.
void HandAreaWidget::setHovered(std::optional<int64_t> index) {
    if (index == m_hovered) {
        return;
    }
    m_hovered = index;
    if (m_inputs.gameplayState) {
        m_inputs.gameplayState->setHoveredCardIndex(index);
    }
}

bool HandAreaWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // Going through cardAt first means a mark hidden beneath a shown arrow gives no tooltip.
        if (const std::optional<int64_t> index = cardAt(help->pos())) {
            if (const std::optional<QRectF> mark = possessedMarkRect(*index); mark && mark->contains(help->pos())) {
                QToolTip::showText(help->globalPos(), QString::fromUtf8(kPossessedTooltip), this,
                                   mark->toAlignedRect());
                return true;
            }
        }
        QToolTip::hideText();
        // Ignoring the event lets Qt offer it to the parent widget, while returning true keeps
        // QWidget's own tooltip handling out of it.
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

} // namespace zd
