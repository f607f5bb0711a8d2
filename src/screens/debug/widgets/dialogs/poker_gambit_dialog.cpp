/*
 * Shows two poker hands side by side, turns their cards over pair by pair, names the hands,
 * announces the result and, after a win, lets the player pick cards to keep. One timer drives the
 * reveal: each step starts its animations and arms the timer for the next step. After the result
 * the dialog either closes itself on a second timer or waits for a selection and its confirmation.
 * Every deliberate close goes through _close(), which stops timers and clocks before the answer
 * travels back to the awaiting show(). Drawing and hit testing share one Layout in design units,
 * scaled down when the widget is too short for it.
 */
#include "screens/debug/widgets/dialogs/poker_gambit_dialog.h"

#include "navigation/navigator.h"
#include "utils/card_colors.h"
#include "utils/easing.h"
#include "vfx/overlay_paint.h"
#include "widgets/animation_clock.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>

#include <algorithm>
#include <any>
#include <chrono>
#include <cmath>
#include <utility>

namespace zd {

namespace {

using overlay_paint::atOpacity;

// The alpha byte is kept as given, so the colour is opaque only because the values passed in carry
// 0xFF there.
QColor opaque(QRgb value) { return QColor::fromRgba(value); }

const QColor kNavyTop = opaque(0xFF14213D);
const QColor kNavyBottom = opaque(0xFF0A1226);
const QColor kAmber = opaque(MaterialColors::amber.primary());
const QColor kGold = opaque(MaterialColors::amber.shade(300));
const QColor kLoserRed = opaque(MaterialColors::red.shade(300));
const QColor kChosenGreen = opaque(MaterialColors::green.shade(400));
const QColor kLightGrey = opaque(MaterialColors::grey.shade(300));
const QColor kIndigo = opaque(MaterialColors::indigo.primary());

// The measures of the dialog at its design size (before any shrinking), top to bottom.
constexpr double kMargin = 22;
constexpr double kTopMargin = 18;
constexpr double kGambitHeaderHeight = 52;
constexpr double kGambitGap = 14;
constexpr double kVsWidth = 56;
constexpr double kColumnPadding = 12;
constexpr double kTitleHeight = 26;
constexpr double kNameBoxHeight = 36;
constexpr double kHintHeight = 22;
constexpr double kRowHeight = 46;
constexpr double kRowGap = 6;
constexpr double kBannerHeight = 40;
constexpr double kButtonHeight = 46;
constexpr double kBottomMargin = 20;

// Must add up to the same stack that Layout builds from title() to row(), including the bare gaps
// of 8, 8 and 6; a change in one place needs the other. With five rows: 118 down to the first row,
// 230 of rows, 24 of gaps and 12 of padding make 384.
constexpr double kColumnHeight = kColumnPadding + kTitleHeight + 8 + kNameBoxHeight + 8 + kHintHeight + 6 +
                                 PokerGambitDialogState::kCardCount * kRowHeight +
                                 (PokerGambitDialogState::kCardCount - 1) * kRowGap + kColumnPadding;

// A delay of the reveal on the platform's time scale.
int scaledDelay(int ms) { return static_cast<int>(std::llround(static_cast<double>(ms) * timeScale())); }

// Rounds to whole pixels and never goes below 1, because QFont rejects a pixel size of zero or
// less.
QFont uiFont(double pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

// The stroke is centred on the edge, so a pen of width 2 reaches 1 unit outside the box. Repaint
// and dirty checks elsewhere widen their boxes by 2 to cover this. Passing Qt::NoPen leaves the
// fill alone.
void fillRounded(QPainter& painter, const QRectF& box, double radius, const QBrush& fill, const QPen& pen) {
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, fill);
    if (pen.style() != Qt::NoPen) {
        painter.strokePath(shape, pen);
    }
}

} // namespace

// The boxes of one layout pass, in design units before drawScale(). Only the large boxes are
// stored; title, name box, hint and rows are derived on demand, each from the one above it, so
// moving one shifts all that follow.
struct PokerGambitDialogState::Layout {
    double width = 0;
    QRectF header;
    std::array<QRectF, 2> columns; // the player's, then the opponent's
    QRectF vs;
    QRectF banner;
    QRectF button;

    QRectF column(bool player) const { return columns[player ? 0 : 1]; }
    QRectF title(bool player) const {
        const QRectF c = column(player);
        return {c.left() + kColumnPadding, c.top() + kColumnPadding, c.width() - 2 * kColumnPadding, kTitleHeight};
    }
    QRectF nameBox(bool player) const {
        const QRectF t = title(player);
        return {t.left(), t.bottom() + 8, t.width(), kNameBoxHeight};
    }
    QRectF hint(bool player) const {
        const QRectF n = nameBox(player);
        return {n.left(), n.bottom() + 8, n.width(), kHintHeight};
    }
    // Rows repeat every 46 + 6 = 52 units: row 2 starts 6 + 104 = 110 below the hint. The index is
    // not checked here.
    QRectF row(bool player, int index) const {
        const QRectF h = hint(player);
        return {h.left(), h.bottom() + 6 + index * (kRowHeight + kRowGap), h.width(), kRowHeight};
    }
};

// Opens the dialog and waits for its answer. An empty PokerGambitResult stands for every outcome
// without a selection: no navigator, a dismissal, or a close that carried no value.
QCoro::Task<PokerGambitResult>
PokerGambitDialog::show(QWidget* context, std::vector<PokerCard> playerCards, std::vector<PokerCard> opponentCards,
                        PokerHandResult playerResult, PokerHandResult opponentResult, int comparison,
                        std::function<void(const CardModelPtr&)> onCardTap, bool autoDismiss, TimerSource& timers) {
    Navigator* navigator = Navigator::of(context);
    if (navigator == nullptr) {
        co_return PokerGambitResult{};
    }
    PokerGambitDialog dialog{std::move(playerCards),
                             std::move(opponentCards),
                             std::move(playerResult),
                             std::move(opponentResult),
                             comparison,
                             std::move(onCardTap),
                             autoDismiss};
    auto* state = new PokerGambitDialogState(std::move(dialog), timers);
    // Passing false makes the dialog non-dismissible, so a click on the barrier does not end it;
    // the answer comes from _close().
    const std::any result = co_await navigator->showDialog(state, false);
    // The pointer form of any_cast yields null instead of throwing when the value is empty or of
    // another type.
    if (const auto* answer = std::any_cast<PokerGambitResult>(&result)) {
        co_return *answer;
    }
    co_return PokerGambitResult{};
}

// The reveal starts during construction. _initAnimations() has to come first, because the first
// step already uses the clocks and the reveal timer.
PokerGambitDialogState::PokerGambitDialogState(PokerGambitDialog dialog, TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_widget(std::move(dialog)), m_timers(timers) {
    setObjectName("PokerGambitDialog");
    // Without tracking, move events arrive only while a button is held, and the hand cursor over
    // cards and button would not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    _initAnimations();
    _startRevealSequence();
}

PokerGambitDialogState::~PokerGambitDialogState() {
    // Whatever removed the dialog: no timer fires and no animation runs on after it.
    m_closed = true;
    // Both timer callbacks capture this, so the timers are let go before the members they use are
    // torn down.
    _revealTimer.reset();
    _autoDismissTimer.reset();
}

// Creates the clocks, the eased values read from them and the two timers, and starts none of them.
// Each clock is a child of the widget.
void PokerGambitDialogState::_initAnimations() {
    // Each frame of an animation repaints only the part it moves.
    const auto repaintRows = [this](int index) {
        return [this, index] {
            // rowRect() already answers in widget pixels, so no scaling is needed here. The 2
            // pixels around it cover the frame's pen, and toAlignedRect() rounds outward so no
            // partly covered pixel is left stale.
            update(rowRect(true, index).adjusted(-2, -2, 2, 2).toAlignedRect());
            update(rowRect(false, index).adjusted(-2, -2, 2, 2).toAlignedRect());
        };
    };
    for (int i = 0; i < kCardCount; ++i) {
        _playerCardControllers[i] = new AnimationClock(std::chrono::milliseconds(kCardDuration), this);
        _opponentCardControllers[i] = new AnimationClock(std::chrono::milliseconds(kCardDuration), this);
        connect(_playerCardControllers[i], &AnimationClock::changed, this, repaintRows(i));
        connect(_opponentCardControllers[i], &AnimationClock::changed, this, repaintRows(i));
        // Entries are appended in row order, so position i in the vector belongs to clock i;
        // cardValue() and showsFace() index by that.
        _playerCardAnimations.emplace_back(*_playerCardControllers[i], 0.0, 1.0, 0.0, 1.0, &CubicEasing::easeOutBack);
        _opponentCardAnimations.emplace_back(*_opponentCardControllers[i], 0.0, 1.0, 0.0, 1.0,
                                             &CubicEasing::easeOutBack);
    }
    _handNameController = new AnimationClock(std::chrono::milliseconds(kFadeDuration), this);
    _resultController = new AnimationClock(std::chrono::milliseconds(kFadeDuration), this);
    connect(_handNameController, &AnimationClock::changed, this, [this] {
        const double s = drawScale();
        const Layout box = layout();
        for (const bool player : {true, false}) {
            // The layout is in design units, while update() wants pixels, so position and size are
            // both multiplied: at a scale of 0.8 a top of 130 becomes 104.
            const QRectF name = box.nameBox(player);
            update(QRectF(name.topLeft() * s, name.size() * s).adjusted(-2, -2, 2, 2).toAlignedRect());
        }
    });
    connect(_resultController, &AnimationClock::changed, this, [this] {
        const double s = drawScale();
        // Banner and button fade in on the same clock, so one rectangle around both is repainted.
        const QRectF both = layout().banner.united(layout().button);
        update(QRectF(both.topLeft() * s, both.size() * s).adjusted(-2, -2, 2, 2).toAlignedRect());
    });
    _handNameAnimation =
        std::make_unique<IntervalAnimation>(*_handNameController, 0.0, 1.0, 0.0, 1.0, &CubicEasing::easeOut);
    _resultAnimation =
        std::make_unique<IntervalAnimation>(*_resultController, 0.0, 1.0, 0.0, 1.0, &CubicEasing::easeOut);

    // One timer serves the whole reveal. It does not know the steps; it runs whatever
    // _armRevealTimer() stored last.
    _revealTimer = m_timers.makeTimer(false, [this] {
        // The step may arm the timer again for the next one.
        auto step = std::move(m_nextRevealStep);
        // Cleared before the step runs, because the step may store its successor here and clearing
        // afterwards would wipe it out. The explicit null is needed since a moved-from
        // std::function has no defined content.
        m_nextRevealStep = nullptr;
        if (step) {
            step();
        }
    });
    _autoDismissTimer = m_timers.makeTimer(false, [this] { _dismiss(); });
}

void PokerGambitDialogState::_startRevealSequence() { _revealCard(0); }

// Stores the step before starting the timer, so the callback finds it. A step still waiting is
// replaced, which means only one can be pending at a time.
void PokerGambitDialogState::_armRevealTimer(int ms, std::function<void()> step) {
    m_nextRevealStep = std::move(step);
    _revealTimer->start(scaledDelay(ms));
}

// Turns over row number step in both hands at once, then schedules itself for the next row. Once
// step reaches kCardCount no row is left and the hand names are queued instead. With five rows,
// steps 0 to 4 each wait kCardInterval, so the names come after five intervals plus
// kHandNamesDelay.
void PokerGambitDialogState::_revealCard(int step) {
    if (m_closed) {
        return;
    }
    if (step < kCardCount) {
        _playerCardControllers[step]->forward();
        _opponentCardControllers[step]->forward();
        // A count, not an index: after step 2 three rows are revealed.
        m_revealed = step + 1;
        emit changed();
        _armRevealTimer(kCardInterval, [this, step] { _revealCard(step + 1); });
        return;
    }
    _armRevealTimer(kHandNamesDelay, [this] { _showHandNamesStep(); });
}

void PokerGambitDialogState::_showHandNamesStep() {
    if (m_closed) {
        return;
    }
    _showHandNames = true;
    update();
    _handNameController->forward();
    emit changed();
    _armRevealTimer(kResultDelay, [this] { _showResultStep(); });
}

// Announces the result and settles how the dialog ends. A comparison of zero or less gives the
// player nothing to pick, and autoDismiss skips the picking even after a win; both start the
// closing timer. Otherwise the dialog stays open until the selection is confirmed.
void PokerGambitDialogState::_showResultStep() {
    if (m_closed) {
        return;
    }
    _showResult = true;
    // The whole widget is repainted because winner and loser frames, trophy and dimming change
    // along with the banner.
    update();
    _resultController->forward();
    emit changed();
    if (m_widget.comparison <= 0 || m_widget.autoDismiss) {
        _autoDismissTimer->start(scaledDelay(kAutoDismissDelay));
        return;
    }
    // Set only after the result is up and no closing timer was started, so a selection cannot be
    // cut short by _dismiss().
    _canSelect = true;
    update();
    emit changed();
}

// Keeps the chosen rows in the order they were tapped, never more than kKeepCount of them. With
// room for three and 0, 2, 4 chosen, tapping 1 gives 2, 4, 1, while tapping 2 gives 0, 4. The
// badges show this order, so a removal renumbers the later ones.
void PokerGambitDialogState::_toggleSelection(int index) {
    const auto found = std::find(_selectedIndices.begin(), _selectedIndices.end(), index);
    if (found != _selectedIndices.end()) {
        _selectedIndices.erase(found);
    } else if (static_cast<int>(_selectedIndices.size()) >= kKeepCount) {
        // The earliest choice makes way for the new one.
        _selectedIndices.erase(_selectedIndices.begin());
        _selectedIndices.push_back(index);
    } else {
        _selectedIndices.push_back(index);
    }
    update();
    emit changed();
}

// Reached by mouse and by keyboard. The answer holds row numbers of the hand, in tapping order,
// not the cards themselves.
void PokerGambitDialogState::_confirmSelection() {
    if (!canConfirm()) {
        return;
    }
    _close(PokerGambitResult{_selectedIndices});
}

// Closes with an empty result when the closing timer runs out. A dialog already closed is left
// alone, so an earlier answer is not followed by a second one.
void PokerGambitDialogState::_dismiss() {
    if (m_closed || _dismissed) {
        return;
    }
    _dismissed = true;
    _close(PokerGambitResult{});
}

// The single way out with an answer. Everything is stopped first, which also sets m_closed:
// listeners of changed() then see the closed state, and a hide caused by closing does not stop
// things twice. Without a navigator the widget just hides itself.
void PokerGambitDialogState::_close(PokerGambitResult result) {
    if (m_closed) {
        return;
    }
    _stopEverything();
    emit changed();
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->closeDialog(this, std::any(std::move(result)));
    } else {
        hide();
    }
}

// m_closed goes up before anything else, so a step, click or dismissal that still arrives returns
// early. Dropping the stored step also releases what it captured.
void PokerGambitDialogState::_stopEverything() {
    m_closed = true;
    // The animations are released with the widget; stopped, they no longer take frames.
    m_nextRevealStep = nullptr;
    _revealTimer->stop();
    _autoDismissTimer->stop();
    for (int i = 0; i < kCardCount; ++i) {
        _playerCardControllers[i]->stop();
        _opponentCardControllers[i]->stop();
    }
    _handNameController->stop();
    _resultController->stop();
}

void PokerGambitDialogState::hideEvent(QHideEvent* event) {
    // A minimised window hides its widgets too; only a hide of the dialog itself ends it.
    if (!event->spontaneous() && !m_closed) {
        _stopEverything();
    }
    QWidget::hideEvent(event);
}

// ---- what it answers ----

double PokerGambitDialogState::cardValue(bool player, int index) const {
    // An index outside the rows counts as a card not yet revealed, instead of reading past the
    // vector.
    if (index < 0 || index >= kCardCount) {
        return 0.0;
    }
    const auto& animations = player ? _playerCardAnimations : _opponentCardAnimations;
    // The back curve overshoots 1 and settles back; the row takes it only up to 1.
    return std::clamp(animations[static_cast<std::size_t>(index)].value(), 0.0, 1.0);
}

// Tests the raw value, so the back gives way to the face as soon as the animation has moved off 0.
// Painting, clicks and the cursor all ask here, which keeps a row unresponsive for as long as its
// back is shown.
bool PokerGambitDialogState::showsFace(bool player, int index) const {
    if (index < 0 || index >= kCardCount) {
        return false;
    }
    const auto& animations = player ? _playerCardAnimations : _opponentCardAnimations;
    return animations[static_cast<std::size_t>(index)].value() != 0.0;
}

// The tie and the opponent's win are tested first; the player's win is what remains.
// _buildResultBanner() picks colour and icon in the same order, so the two must stay in step.
QString PokerGambitDialogState::bannerText() const {
    if (isTie()) {
        return QStringLiteral("IT'S A TIE! Both players draw 1 card.");
    }
    if (opponentWins()) {
        return QStringLiteral("ENEMY WINS! They add 3 cards to their hand.");
    }
    return QStringLiteral("YOU WIN! Pick your spoils below.");
}

// Counts down to kKeepCount. If that is 3, one chosen card gives "Select 2 more cards", two give
// "Select 1 more card" without the plural s, and a complete choice gives "Add to Hand (3/3)".
QString PokerGambitDialogState::actionButtonText() const {
    const int chosen = static_cast<int>(_selectedIndices.size());
    if (canConfirm()) {
        return QStringLiteral("Add to Hand (%1/%2)").arg(chosen).arg(kKeepCount);
    }
    const int missing = kKeepCount - chosen;
    return QStringLiteral("Select %1 more card%2").arg(missing).arg(missing == 1 ? QString() : QStringLiteral("s"));
}

// The one test for whether the button works. Click, Enter key, cursor and drawing all use it, so
// the button looks active exactly when it reacts.
bool PokerGambitDialogState::actionButtonEnabled() const {
    return !m_closed && _showResult && playerCanSelect() && canConfirm();
}

// ---- size and layout ----

double PokerGambitDialogState::contentHeight() const {
    // The height the content needs at design size. With five rows this is 18 + 52 + 14 + 384 + 14
    // + 40 + 20 = 542, and the button with its gap adds 58 to make 600. The terms must match the
    // positions set in layout().
    double height =
        kTopMargin + kGambitHeaderHeight + kGambitGap + kColumnHeight + kGambitGap + kBannerHeight + kBottomMargin;
    if (hasActionButton()) {
        height += 12 + kButtonHeight;
    }
    return height;
}

namespace {

QSize windowSizeOf(const QWidget* widget) {
    // A widget without a parent is its own window, and its size is the very thing being worked
    // out, so a fixed 1280 by 720 stands in for the window then.
    const QWidget* window = widget->parentWidget() != nullptr ? widget->window() : nullptr;
    return window != nullptr && window != widget ? window->size() : QSize(1280, 720);
}

// Three quarters of the window, held between 400 and 900: a window 1000 wide gives 750, one 1280
// wide would give 960 and is cut to 900.
double pixelWidthFor(QSize window) { return std::clamp(0.75 * window.width(), 400.0, 900.0); }

// At most 85 percent of the window, again within bounds: 720 high allows 612, while 1080 would
// allow 918 and is cut to 850.
double heightLimitFor(QSize window) { return std::clamp(0.85 * window.height(), 400.0, 850.0); }

} // namespace

// The height is what the content needs unless the window allows less; drawScale() then shrinks the
// drawing to fit. In the fallback window with five rows and a button, 600 is under the limit of
// 612 and nothing shrinks.
QSize PokerGambitDialogState::sizeHint() const {
    const QSize window = windowSizeOf(this);
    const double height = std::min(contentHeight(), heightLimitFor(window));
    return {static_cast<int>(std::lround(pixelWidthFor(window))), static_cast<int>(std::lround(height))};
}

// The same as the preferred size, so a layout that respects minimum hints does not squeeze the
// dialog further.
QSize PokerGambitDialogState::minimumSizeHint() const { return sizeHint(); }

// Only ever shrinks: content 600 high in a widget of 480 gives 0.8, and a taller widget stays at
// 1. A height of zero also answers 1, because designWidth() divides by this value.
double PokerGambitDialogState::drawScale() const {
    const double content = contentHeight();
    if (height() <= 0 || content <= height()) {
        return 1.0;
    }
    return height() / content;
}

double PokerGambitDialogState::designWidth() const { return width() / drawScale(); }

// Computed afresh on each call from the current size, so there is no cached geometry to
// invalidate. At a width of 900 each column is (900 - 44 - 56) / 2 = 400 wide: the player's spans
// 22 to 422, the VS strip 422 to 478, and the opponent's 478 to 878.
PokerGambitDialogState::Layout PokerGambitDialogState::layout() const {
    Layout layout;
    layout.width = designWidth();
    const double w = layout.width;
    layout.header = QRectF(kMargin, kTopMargin, w - 2 * kMargin, kGambitHeaderHeight);
    const double columnTop = layout.header.bottom() + kGambitGap;
    const double columnWidth = std::max(0.0, (w - 2 * kMargin - kVsWidth) / 2);
    layout.columns[0] = QRectF(kMargin, columnTop, columnWidth, kColumnHeight);
    layout.columns[1] = QRectF(w - kMargin - columnWidth, columnTop, columnWidth, kColumnHeight);
    layout.vs = QRectF(layout.columns[0].right(), columnTop, kVsWidth, kColumnHeight);
    layout.banner = QRectF(kMargin, layout.columns[0].bottom() + kGambitGap, w - 2 * kMargin, kBannerHeight);
    // This box is filled in whether or not there is a button; users of it check hasActionButton()
    // first.
    layout.button = QRectF(kMargin, layout.banner.bottom() + 12, w - 2 * kMargin, kButtonHeight);
    return layout;
}

// A row in widget pixels, for repaint requests and hit tests. Painting uses the unscaled box
// instead, since its painter is already scaled.
QRectF PokerGambitDialogState::rowRect(bool player, int index) const {
    const double s = drawScale();
    const QRectF r = layout().row(player, index);
    return {r.left() * s, r.top() * s, r.width() * s, r.height() * s};
}

QRectF PokerGambitDialogState::actionButtonRect() const {
    const double s = drawScale();
    const QRectF r = layout().button;
    return {r.left() * s, r.top() * s, r.width() * s, r.height() * s};
}

// Finds the hand and row under a point given in widget pixels. Only rows with a card behind them
// count, so the index found is valid for that hand's vector; gaps between rows yield nothing.
std::optional<std::pair<bool, int>> PokerGambitDialogState::rowAt(const QPointF& point) const {
    for (const bool player : {true, false}) {
        const auto& cards = player ? m_widget.playerCards : m_widget.opponentCards;
        const int rows = std::min<int>(kCardCount, static_cast<int>(cards.size()));
        for (int i = 0; i < rows; ++i) {
            if (rowRect(player, i).contains(point)) {
                return std::make_pair(player, i);
            }
        }
    }
    return std::nullopt;
}

// ---- input ----

void PokerGambitDialogState::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_closed) {
        return;
    }
    const QPointF at = event->position();
    // The button is tested before the rows and takes the click even while disabled, so a premature
    // press has no other effect.
    if (hasActionButton() && actionButtonRect().contains(at)) {
        if (actionButtonEnabled()) {
            _confirmSelection();
        }
        return;
    }
    const auto row = rowAt(at);
    if (!row || !showsFace(row->first, row->second)) {
        // Card backs do not react.
        return;
    }
    const auto& [player, index] = *row;
    const PokerCard& card = (player ? m_widget.playerCards : m_widget.opponentCards)[static_cast<std::size_t>(index)];
    if (isSelectable(player)) {
        _toggleSelection(index);
    }
    // The tap is reported for either hand, also when it has just changed the selection. The local
    // copy keeps the function object alive for the length of the call.
    if (m_widget.onCardTap) {
        const auto onCardTap = m_widget.onCardTap;
        onCardTap(card.card);
    }
}

void PokerGambitDialogState::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    const auto row = rowAt(at);
    // Mirrors the conditions of a click, so the hand cursor appears only where a press would do
    // something.
    const bool overFace = row && showsFace(row->first, row->second);
    const bool overButton = hasActionButton() && actionButtonEnabled() && actionButtonRect().contains(at);
    setCursor(overFace || overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PokerGambitDialogState::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && actionButtonEnabled()) {
        _confirmSelection();
        return;
    }
    // Escape and every other key do nothing here; the dialog does not close on Escape.
    event->ignore();
}

// ---- drawing ----

void PokerGambitDialogState::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double s = drawScale();
    // From here on all coordinates are design units, and the painter turns them into pixels.
    painter.scale(s, s);
    const Layout box = layout();
    const QRectF panel(0.5, 0.5, box.width - 1, contentHeight() - 1);
    // An animation frame repaints a few rows only: the parts outside them are not drawn at all.
    const QRectF dirty = QRectF(event->rect()).adjusted(-1, -1, 1, 1);
    // The event's rectangle is in pixels and is divided by the scale to compare with layout boxes:
    // a strip starting at 400 becomes 500 at a scale of 0.8. The member is also read by
    // _buildHandColumn() to skip single rows.
    m_dirty = QRectF(dirty.topLeft() / s, dirty.size() / s);

    // Panel: dark navy, a warm light behind the title, an amber rim.
    QPainterPath shape;
    shape.addRoundedRect(panel, 18, 18);
    QLinearGradient ground(panel.topLeft(), panel.bottomLeft());
    ground.setColorAt(0, kNavyTop);
    ground.setColorAt(1, kNavyBottom);
    painter.fillPath(shape, ground);
    painter.save();
    // The glow is painted as a full rectangle, so the clip keeps it out of the rounded corners.
    // The restore then lifts the clip before the rim is stroked, since half of that pen lies
    // outside the shape.
    painter.setClipPath(shape);
    QRadialGradient light(QPointF(panel.center().x(), box.header.center().y()), box.width * 0.45);
    light.setColorAt(0, atOpacity(kAmber, 0.16));
    light.setColorAt(1, atOpacity(kAmber, 0.0));
    painter.fillRect(panel, light);
    painter.restore();
    painter.strokePath(shape, QPen(atOpacity(kAmber, 0.85), 2));

    if (m_dirty.intersects(box.header)) {
        _buildHeader(painter, box.header);
    }
    for (const bool player : {true, false}) {
        // Widened by the frame's pen, so a repaint that only touches the border still draws the
        // column.
        if (m_dirty.intersects(box.column(player).adjusted(-2, -2, 2, 2))) {
            _buildHandColumn(painter, box, player);
        }
    }
    if (m_dirty.intersects(box.vs)) {
        _buildVsIndicator(painter, box.vs);
    }
    if (m_dirty.intersects(box.banner)) {
        _buildResultBanner(painter, box.banner);
    }
    if (hasActionButton() && m_dirty.intersects(box.button)) {
        _buildActionButton(painter, box.button);
    }
}

void PokerGambitDialogState::_buildHeader(QPainter& painter, const QRectF& box) const {
    QFont title(QStringLiteral("DejaVu Serif"));
    title.setPixelSize(26);
    title.setBold(true);
    // The spacing has to be set before the text is measured, as it widens the title and the icons
    // are placed from that width.
    title.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    const QString text = QStringLiteral("JOKER'S GAMBIT");
    const double textWidth = QFontMetricsF(title).horizontalAdvance(text);
    const double icon = 30;
    const double cy = box.center().y();
    const QRectF left(box.center().x() - textWidth / 2 - 14 - icon, cy - icon / 2, icon, icon);
    const QRectF right(box.center().x() + textWidth / 2 + 14, cy - icon / 2, icon, icon);
    MaterialIcons::paint(painter, MaterialIcons::casino, left, icon, kAmber);
    MaterialIcons::paint(painter, MaterialIcons::casino, right, icon, kAmber);
    painter.setFont(title);
    // A soft dark shadow lifts the capitals off the glow.
    painter.setPen(atOpacity(Qt::black, 0.55));
    painter.drawText(box.translated(0, 2), Qt::AlignCenter, text);
    // The gradient runs only 28 units around the middle line, about the height of the letters;
    // across the whole header box they would show just a slice of it. It reaches the glyphs
    // through the pen's brush.
    QLinearGradient gold(QPointF(0, cy - 14), QPointF(0, cy + 14));
    gold.setColorAt(0, opaque(MaterialColors::amber.shade(200)));
    gold.setColorAt(1, kAmber);
    painter.setPen(QPen(QBrush(gold), 1));
    painter.drawText(box, Qt::AlignCenter, text);
}

// Draws one hand from the frame down to its rows. Winner and loser stay false until the result is
// shown, so the frames do not give it away early, and in a tie neither column is marked.
void PokerGambitDialogState::_buildHandColumn(QPainter& painter, const Layout& layout, bool player) const {
    const QRectF column = layout.column(player);
    const bool winner = _showResult && (player ? playerWins() : opponentWins());
    const bool loser = _showResult && (player ? opponentWins() : playerWins());
    painter.save();
    if (loser) {
        // Applies to the entire column. Later fades multiply with painter.opacity() rather than
        // replace it, otherwise a losing hand would return to full strength.
        painter.setOpacity(0.5);
    }

    // Frame.
    if (winner) {
        QLinearGradient fill(column.topLeft(), column.bottomLeft());
        fill.setColorAt(0, atOpacity(kGold, 0.12));
        fill.setColorAt(1, atOpacity(kGold, 0.03));
        fillRounded(painter, column, 14, fill, QPen(kGold, 2));
    } else if (loser) {
        fillRounded(painter, column, 14, atOpacity(Qt::black, 0.22), QPen(kLoserRed, 1));
    } else {
        fillRounded(painter, column, 14, atOpacity(Qt::white, 0.035), QPen(atOpacity(Qt::white, 0.22), 1));
    }

    // Title, with the winner's trophy.
    const QRectF title = layout.title(player);
    const QString text = player ? QStringLiteral("Your Hand") : QStringLiteral("Enemy Hand");
    const QFont titleFont = uiFont(17, QFont::Bold);
    painter.setFont(titleFont);
    const double textWidth = QFontMetricsF(titleFont).horizontalAdvance(text);
    if (winner) {
        // The offset of 28 is the icon's 22 plus the gap of 6, so the text still starts at centre
        // minus half its width and does not jump when the trophy appears.
        const QRectF trophy(title.center().x() - textWidth / 2 - 28, title.center().y() - 11, 22, 22);
        MaterialIcons::paint(painter, MaterialIcons::emojiEvents, trophy, 22, kGold);
        painter.setPen(kGold);
        painter.drawText(QRectF(trophy.right() + 6, title.top(), textWidth + 4, title.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        painter.setPen(kLightGrey);
        painter.drawText(title, Qt::AlignCenter, text);
    }

    // The hand's name.
    const QRectF nameBox = layout.nameBox(player);
    const QString description =
        QString::fromStdString(player ? m_widget.playerResult.description : m_widget.opponentResult.description);
    if (winner) {
        fillRounded(painter, nameBox, 9, atOpacity(kGold, 0.16), QPen(atOpacity(kGold, 0.8), 1));
    } else {
        fillRounded(painter, nameBox, 9, atOpacity(Qt::black, 0.28), QPen(atOpacity(Qt::white, 0.10), 1));
    }
    const QFont nameFont = uiFont(15, QFont::DemiBold);
    painter.setFont(nameFont);
    if (!_showHandNames) {
        painter.setPen(atOpacity(Qt::white, 0.3));
        painter.drawText(nameBox, Qt::AlignCenter, QStringLiteral("???"));
    } else {
        painter.save();
        // The fade is multiplied onto the column's opacity: in a dimmed column at 0.5, a name
        // faded in to 0.4 is drawn at 0.2.
        painter.setOpacity(painter.opacity() * std::clamp(_handNameAnimation->value(), 0.0, 1.0));
        painter.setPen(winner ? kGold : Qt::white);
        painter.drawText(nameBox.adjusted(8, 0, -8, 0), Qt::AlignCenter,
                         QFontMetricsF(nameFont).elidedText(description, Qt::ElideRight, nameBox.width() - 16));
        painter.restore();
    }

    // The hint while the player chooses.
    if (player && playerCanSelect()) {
        const QRectF hint = layout.hint(true);
        const QFont hintFont = uiFont(13, QFont::DemiBold);
        const QString hintText = QStringLiteral("Tap 3 cards to keep");
        const double hintWidth = QFontMetricsF(hintFont).horizontalAdvance(hintText);
        // Icon and text are centred as one group; the 24 is the icon's 18 plus the gap of 6.
        const QRectF hand(hint.center().x() - (hintWidth + 24) / 2, hint.center().y() - 9, 18, 18);
        const QColor green = opaque(MaterialColors::green.shade(300));
        MaterialIcons::paint(painter, MaterialIcons::touchApp, hand, 18, green);
        painter.setFont(hintFont);
        painter.setPen(green);
        painter.drawText(QRectF(hand.right() + 6, hint.top(), hintWidth + 4, hint.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, hintText);
    }

    // The five rows.
    const auto& cards = player ? m_widget.playerCards : m_widget.opponentCards;
    // A hand with fewer cards draws fewer rows and leaves the rest of the column empty; cards
    // beyond kCardCount are ignored.
    const int rows = std::min<int>(kCardCount, static_cast<int>(cards.size()));
    for (int i = 0; i < rows; ++i) {
        const QRectF row = layout.row(player, i);
        if (!m_dirty.intersects(row.adjusted(-2, -2, 2, 2))) {
            continue;
        }
        if (!showsFace(player, i)) {
            _buildCardBack(painter, row, i);
            continue;
        }
        const double v = cardValue(player, i);
        painter.save();
        painter.setOpacity(painter.opacity() * v);
        // The card grows from 80 percent to full size while it fades in: at v = 0.5 it is drawn at
        // 0.9. Since v is clamped, it does not swell past its row.
        const double k = 0.8 + 0.2 * v;
        // Moving the centre to the origin and back makes the card grow around its middle instead
        // of the top left corner.
        painter.translate(row.center());
        painter.scale(k, k);
        painter.translate(-row.center());
        _buildCardTile(painter, row, cards[static_cast<std::size_t>(i)], player, i);
        painter.restore();
    }
    painter.restore();
}

// Fills the row from both ends: x moves right past badge and rank, right moves left past info mark
// and type badge, and the name takes the space between them.
void PokerGambitDialogState::_buildCardTile(QPainter& painter, const QRectF& box, const PokerCard& card, bool player,
                                            int index) const {
    const bool selectable = isSelectable(player);
    const auto chosenAt = std::find(_selectedIndices.begin(), _selectedIndices.end(), index);
    // The selection stores bare row numbers without the hand, so a match counts only where this
    // hand is selectable.
    const bool chosen = selectable && chosenAt != _selectedIndices.end();

    // Ground and frame.
    if (chosen) {
        QLinearGradient fill(box.topLeft(), box.topRight());
        fill.setColorAt(0, atOpacity(kChosenGreen, 0.34));
        fill.setColorAt(1, atOpacity(kChosenGreen, 0.16));
        fillRounded(painter, box, 10, fill, QPen(kChosenGreen, 2));
    } else if (selectable) {
        fillRounded(painter, box, 10, atOpacity(kAmber, 0.10), QPen(atOpacity(kAmber, 0.75), 2));
    } else {
        fillRounded(painter, box, 10, opaque(0xFF101A30), QPen(atOpacity(Qt::white, 0.10), 1));
    }

    double x = box.left() + 10;
    const double cy = box.center().y();

    // The choice badge.
    if (selectable) {
        const QRectF badge(x, cy - 11, 22, 22);
        if (chosen) {
            fillRounded(painter, badge, 6, kChosenGreen, Qt::NoPen);
            painter.setFont(uiFont(13, QFont::Bold));
            painter.setPen(Qt::white);
            // The badge shows the place in the tapping order, counted from 1.
            painter.drawText(badge, Qt::AlignCenter, QString::number(chosenAt - _selectedIndices.begin() + 1));
        } else {
            fillRounded(painter, badge, 6, kAmber, Qt::NoPen);
            painter.setFont(uiFont(17, QFont::Bold));
            painter.setPen(opaque(0xFF3E2A00));
            painter.drawText(badge.translated(0, -1), Qt::AlignCenter, QStringLiteral("+"));
        }
        x = badge.right() + 10;
    }

    // Rank and suit.
    const QFont rankFont = uiFont(19, QFont::Black);
    painter.setFont(rankFont);
    painter.setPen(_getSuitColor(card.suit));
    // A fixed width for the rank keeps the names aligned below each other whatever the rank's own
    // width.
    const QRectF rank(x, box.top(), 46, box.height());
    painter.drawText(rank, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(card.display()));
    x = rank.right() + 4;

    // From the right: the info mark, the type badge.
    double right = box.right() - 10;
    if (!selectable) {
        const QRectF info(right - 18, cy - 9, 18, 18);
        MaterialIcons::paint(painter, MaterialIcons::infoOutline, info, 18, atOpacity(Qt::white, 0.45));
        right = info.left() - 8;
    }
    const CardModel* source = card.card.get();
    // A card without a source model shows only its rank and suit, and one with an empty type has
    // no type badge.
    if (source != nullptr && !source->type.empty()) {
        const QColor karma = opaque(karmaColor(source->karma));
        QFont typeFont = uiFont(10, QFont::Bold);
        typeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        const QString type = QString::fromStdString(source->type).toUpper();
        // The badge fits its text plus 14 of padding but takes at most half the free width, so the
        // name keeps the rest. With 200 free, a text of 110 asks for 124 and gets 100, and is then
        // shortened with an ellipsis.
        const double w = std::min(QFontMetricsF(typeFont).horizontalAdvance(type) + 14, std::max(0.0, right - x) / 2);
        const QRectF badge(right - w, cy - 10, w, 20);
        fillRounded(painter, badge, 5, atOpacity(karma, 0.18), QPen(atOpacity(karma, 0.45), 1));
        painter.setFont(typeFont);
        // Deep purple is lifted towards white to stay legible on the dark row.
        painter.setPen(karma.lightnessF() < 0.5 ? overlay_paint::blend(karma, Qt::white, 0.35) : karma.lighter(110));
        painter.drawText(badge, Qt::AlignCenter, QFontMetricsF(typeFont).elidedText(type, Qt::ElideRight, w - 6));
        right = badge.left() - 8;
    }

    // The source card's name; underlined where a tap shows the card.
    if (source != nullptr) {
        QFont nameFont = uiFont(14, QFont::Medium);
        nameFont.setUnderline(!selectable);
        painter.setFont(nameFont);
        painter.setPen(opaque(MaterialColors::grey.shade(100)));
        // Held at zero in case the badges have used up a very narrow row.
        const double width = std::max(0.0, right - x);
        painter.drawText(
            QRectF(x, box.top(), width, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(nameFont).elidedText(QString::fromStdString(source->name), Qt::ElideRight, width));
    }
}

void PokerGambitDialogState::_buildCardBack(QPainter& painter, const QRectF& box, int index) const {
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, atOpacity(kIndigo, 0.30));
    fill.setColorAt(1, atOpacity(kIndigo, 0.16));
    painter.fillPath(shape, fill);
    // A fine lattice, as on the back of a deck.
    painter.save();
    painter.setClipPath(shape);
    painter.setPen(QPen(atOpacity(opaque(MaterialColors::indigo.shade(200)), 0.08), 1));
    // The lines slant by the row's height, so starting one height left of the box is what covers
    // its left corner. They overrun both ends, and the clip trims them.
    for (double d = -box.height(); d < box.width(); d += 10) {
        painter.drawLine(QPointF(box.left() + d, box.bottom()), QPointF(box.left() + d + box.height(), box.top()));
        painter.drawLine(QPointF(box.left() + d, box.top()), QPointF(box.left() + d + box.height(), box.bottom()));
    }
    painter.restore();
    painter.strokePath(shape, QPen(atOpacity(opaque(MaterialColors::indigo.shade(300)), 0.55), 1));

    QFont label = uiFont(13);
    label.setItalic(true);
    const QString text = QStringLiteral("Card %1").arg(index + 1);
    const double textWidth = QFontMetricsF(label).horizontalAdvance(text);
    // The 26 is the icon's 18 plus the gap of 8, which centres icon and label together.
    const QRectF icon(box.center().x() - (textWidth + 26) / 2, box.center().y() - 9, 18, 18);
    MaterialIcons::paint(painter, MaterialIcons::style, icon, 18, opaque(MaterialColors::indigo.shade(200)));
    painter.setFont(label);
    painter.setPen(opaque(MaterialColors::indigo.shade(100)));
    painter.drawText(QRectF(icon.right() + 8, box.top(), textWidth + 4, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
}

// Compares exact lower-case names; any other spelling or an unknown suit falls to grey.
QColor PokerGambitDialogState::_getSuitColor(const std::string& suit) {
    if (suit == "hearts" || suit == "diamonds") {
        return opaque(MaterialColors::red.shade(400));
    }
    if (suit == "clubs" || suit == "spades") {
        return Qt::white;
    }
    return opaque(MaterialColors::grey.shade(400));
}

void PokerGambitDialogState::_buildVsIndicator(QPainter& painter, const QRectF& box) const {
    const QRectF badge(box.center().x() - 20, box.center().y() - 20, 40, 40);
    painter.save();
    QRadialGradient glow(badge.center(), 34);
    glow.setColorAt(0, atOpacity(opaque(MaterialColors::red.primary()), 0.35));
    glow.setColorAt(1, atOpacity(opaque(MaterialColors::red.primary()), 0.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    // The glow is 68 across in a strip of 56 and so reaches 6 units into each column. The badge is
    // painted after the columns and therefore lies on top of them.
    painter.drawEllipse(badge.center(), 34, 34);
    QLinearGradient fill(badge.topLeft(), badge.bottomLeft());
    fill.setColorAt(0, opaque(MaterialColors::red.shade(500)));
    fill.setColorAt(1, opaque(MaterialColors::red.shade(800)));
    painter.setBrush(fill);
    painter.setPen(QPen(atOpacity(Qt::white, 0.7), 1.5));
    painter.drawEllipse(badge);
    painter.setFont(uiFont(15, QFont::Black));
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QStringLiteral("VS"));
    painter.restore();
}

void PokerGambitDialogState::_buildResultBanner(QPainter& painter, const QRectF& box) const {
    if (!_showResult) {
        // The strip keeps the banner's place.
        return;
    }
    QColor colour;
    char16_t icon;
    if (isTie()) {
        colour = opaque(MaterialColors::blue.shade(400));
        icon = MaterialIcons::handshake;
    } else if (opponentWins()) {
        colour = opaque(MaterialColors::red.shade(400));
        icon = MaterialIcons::sentimentVeryDissatisfied;
    } else {
        colour = opaque(MaterialColors::green.shade(400));
        icon = MaterialIcons::emojiEvents;
    }
    painter.save();
    // Banner and button take their opacity from the same animation and so fade in together. The
    // clamp keeps the value within the range an opacity can have.
    painter.setOpacity(std::clamp(_resultAnimation->value(), 0.0, 1.0));
    QLinearGradient fill(box.topLeft(), box.topRight());
    fill.setColorAt(0, atOpacity(colour, 0.12));
    fill.setColorAt(0.5, atOpacity(colour, 0.30));
    fill.setColorAt(1, atOpacity(colour, 0.12));
    fillRounded(painter, box, 12, fill, QPen(atOpacity(colour, 0.85), 1.5));
    const QFont font = uiFont(15, QFont::Bold);
    const QString text = bannerText();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    // Centres icon and text as one group: 24 for the icon and 8 for the gap make the 32.
    const QRectF glyph(box.center().x() - (textWidth + 32) / 2, box.center().y() - 12, 24, 24);
    MaterialIcons::paint(painter, icon, glyph, 24, colour.lighter(140));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(glyph.right() + 8, box.top(), textWidth + 4, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

// The button's place is reserved from the start, but nothing is drawn until the result is up,
// matching actionButtonEnabled(), which refuses clicks until then. Afterwards it stays grey with
// the countdown text until the choice is complete.
void PokerGambitDialogState::_buildActionButton(QPainter& painter, const QRectF& box) const {
    if (!_showResult) {
        return;
    }
    const bool enabled = actionButtonEnabled();
    painter.save();
    painter.setOpacity(std::clamp(_resultAnimation->value(), 0.0, 1.0));
    if (enabled) {
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, opaque(MaterialColors::green.shade(500)));
        fill.setColorAt(1, opaque(MaterialColors::green.shade(800)));
        fillRounded(painter, box, 12, fill, QPen(atOpacity(opaque(MaterialColors::green.shade(200)), 0.6), 1));
    } else {
        fillRounded(painter, box, 12, opaque(MaterialColors::grey.shade(800)), QPen(atOpacity(Qt::white, 0.08), 1));
    }
    const QColor ink = enabled ? QColor(Qt::white) : opaque(MaterialColors::grey.shade(500));
    const QFont font = uiFont(16, QFont::Bold);
    const QString text = actionButtonText();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    // Here the 32 is made of an icon of 22 and a gap of 10.
    const QRectF glyph(box.center().x() - (textWidth + 32) / 2, box.center().y() - 11, 22, 22);
    MaterialIcons::paint(painter, MaterialIcons::addCard, glyph, 22, ink);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(glyph.right() + 10, box.top(), textWidth + 4, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

} // namespace zd
