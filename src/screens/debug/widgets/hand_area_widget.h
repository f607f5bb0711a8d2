#pragma once

#include "models/card_model.h"
#include "platform/timer_source.h"
#include "screens/debug/widgets/hand_card_flags.h"
#include "widgets/animation_clock.h"
#include "widgets/kept_frame.h"
#include "widgets/ticker.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class DebugGameplayState;

// What the match screen hands the hand strip on every notification of the match controller.
struct HandAreaInputs {
    // The match's selection state; through it the strip reads the game state. Null shows an
    // empty band.
    DebugGameplayState* gameplayState = nullptr;
    // The on-screen rectangle (global coordinates) of the card just selected, for placing the
    // selection popup.
    std::function<void(const QRectF&)> onSelectedElementPositionChanged;
    // Enough cards have been chosen to pay the discard cost of the card being cast.
    std::function<void()> onConfirmDiscardCostAndCast;
    // Throws a card of the local player's hand away (the card view's Discard): the refusal
    // text, or nothing on success. Without it the card view offers no Discard.
    std::function<std::optional<std::string>(const CardModelPtr&)> onDiscardCard;
};

// The band under the board that shows one player's hand as a row of card faces, all painted in
// one pass: which cards can be played now, the discard-cost choice, the possessed items and, in a
// story match, a bouncing hand over the first card to play. A tap selects, unselects or chooses
// a card for a discard cost; a double tap opens the card view; hovering tells the info panel.
// The row moves only by its arrows, one 8-pixel step at once and one every 16 ms while held.
//
// It is long-lived: the screen keeps one and calls setInputs after every change. What outlives
// a rebuild is the strip's own: the scroll offset, the arrows, the hover and the hint that the
// first ordinary tap dismisses for the strip's whole life.
class HandAreaWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 8;
    static constexpr int kCardGap = 8;
    static constexpr double kScrollStep = 8;
    static constexpr int kScrollTickMs = 16;
    static constexpr int kHintBounceMs = 900;
    static constexpr double kOffTurnOpacity = 0.6;
    static constexpr QRgb kBandColor = 0xFF424242;
    static constexpr QRgb kDiscardSelectedColor = 0xFFF44336;
    static constexpr QRgb kSelectedColor = 0xFFFFEB3B;
    static constexpr QRgb kDiscardCandidateColor = 0xFFFF5252;
    static constexpr QRgb kPlayableStoryColor = 0xFF69F0AE;

    // The sizes of one layout, from the band's size.
    struct Metrics {
        // The band less its padding.
        QRectF content;
        // 0.852 of the content's height, unclamped: the scale s is baseWidth / 160.
        double baseWidth = 0;
        double cardWidth = 0;
        double cardHeight = 0;
        double scale = 0;
        // What the arrows keep clear on each side of the row.
        double arrowReserve = 0;
        // Short bands get the small arrows.
        bool compactArrows = false;
        // Where the cards lie at offset 0: the content inset by the reserve and 4 more.
        double rowLeft = 0;
        double rowRight = 0;
    };
    static Metrics metricsFor(QSizeF bandSize);

    // The scroll timer and the tap's wait for a second press come from timers; the glow's pulse
    // and the hint's bounce from ticker.
    explicit HandAreaWidget(QWidget* parent = nullptr, TimerSource& timers = TimerSource::real(),
                            Ticker& ticker = Ticker::instance());
    ~HandAreaWidget() override;

    // A new build: reads the hand and its flags from the state now, lays the row out again and
    // repaints.
    void setInputs(HandAreaInputs inputs);
    const HandAreaModel& model() const { return m_model; }
    Metrics metrics() const { return metricsFor(size()); }

    // The face of the card at a hand index where it is drawn now, and the card under a point.
    QRectF cardRect(int64_t index) const;
    std::optional<int64_t> cardAt(QPointF point) const;
    // The glow colour of the card's state (none: no glow).
    std::optional<QColor> glowColorFor(const HandCardFlags& flags) const;

    double scrollOffset() const { return m_offset; }
    double maxScrollOffset() const;
    bool canScrollLeft() const { return m_canScrollLeft; }
    bool canScrollRight() const { return m_canScrollRight; }
    // The arrow's slot over the band's edge (-1 left, +1 right), and the box drawn in it.
    QRectF arrowSlot(int direction) const;
    QRectF arrowBox(int direction) const;
    // The direction of the shown arrow whose slot holds the point, if any.
    std::optional<int> shownArrowAt(QPointF point) const;
    // One step at once, then one per tick until stopScrolling.
    void startScrolling(int direction);
    void stopScrolling();
    bool isScrolling() const { return m_scrollTimer && m_scrollTimer->isActive(); }

    bool hintDismissed() const { return m_hintDismissed; }
    // The line an empty hand shows.
    QString emptyHandText() const;
    // The rectangle of the possessed mark of the card at index (none when it carries none).
    std::optional<QRectF> possessedMarkRect(int64_t index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // After every layout: the arrows show while the row overflows.
    void checkIfScrollingNeeded();
    void updateScrollState();
    void setOffset(double offset);
    void scrollStep();
    // A press on a card: the first waits for a second; a second on the same card is a double tap.
    void pressCard(int64_t index);
    void tapCard(int64_t index);
    void doubleTapCard(int64_t index);
    void reportCardPosition(int64_t index);
    void showCardDetail(int64_t index);
    void setHovered(std::optional<int64_t> index);
    void updateAnimations();
    bool hasScrollPosition() const;

    void paintEmpty(QPainter& painter) const;
    void paintContent(QPainter& painter) const;
    void paintCard(QPainter& painter, int64_t index, const Metrics& m) const;
    void paintEquippedBadge(QPainter& painter, const QRectF& face) const;
    void paintPossessedMark(QPainter& painter, const QRectF& mark) const;
    void paintTouchHint(QPainter& painter, const QRectF& face, double scale) const;
    void paintArrow(QPainter& painter, int direction, const Metrics& m) const;

    // The painted face of each hand index with what it was painted from, so that a frame only
    // blits the faces: a face is painted again only when its card or its looks change.
    struct CachedFace {
        CardModelPtr card;
        double width = 0;
        double height = 0;
        bool dimmed = false;
        QRgb glow = 0;
        QRgb background = 0;
        qreal ratio = 0;
        QImage image;
        // How far the face's own shadow reaches beyond it in the image.
        double margin = 0;
    };
    const CachedFace& faceImage(int64_t index, const Metrics& m, qreal ratio) const;
    mutable std::vector<CachedFace> m_faces;

    TimerSource& m_timers;
    HandAreaInputs m_inputs;
    HandAreaModel m_model;
    double m_offset = 0;
    bool m_canScrollLeft = false;
    bool m_canScrollRight = false;
    int m_scrollDirection = 0;
    std::unique_ptr<Timer> m_scrollTimer;
    bool m_hintDismissed = false;
    // The card pressed once, waiting to learn whether a second press follows.
    std::optional<int64_t> m_pendingTap;
    std::unique_ptr<Timer> m_tapTimer;
    std::optional<int64_t> m_hovered;
    // The glows pulse through this many steps each way: every card of a colour shares the blurred
    // glow of each step, so a pulsing row blurs each step once and then paints from the cache.
    static constexpr int kPulseLevels = 16;
    int pulseLevel() const;
    void paintBand(QPainter& painter);
    int m_paintedPulseLevel = 0;
    // The last frame, and a count that moves whenever the hand or its flags change.
    KeptFrame m_kept;
    std::uint64_t m_modelGeneration = 0;
    // The selection glow's pulse and the hint's bounce, running only while shown.
    AnimationClock m_glowPulse;
    AnimationClock m_hintBounce;
};

} // namespace zd
