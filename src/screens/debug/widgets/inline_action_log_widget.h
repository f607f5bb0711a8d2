#pragma once

#include "game/log/game_action.h"
#include "game/log/game_action_log.h"
#include "platform/timer_source.h"
#include "widgets/animation_clock.h"
#include "widgets/kept_frame.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QScrollBar;
class QTextLayout;

namespace zd {

class DebugGameplayState;
class Timer;

// One thumbnail of a card beside a log entry: 22 × 30, the card's art cropped to cover it, or
// the first letter of its name ("?" for an empty name) on dark grey when it has no art or the
// art cannot be loaded.
class CardThumbnail {
public:
    static constexpr double kWidth = 22;
    static constexpr double kHeight = 30;

    // The card's art cropped to the thumbnail at a pixel ratio; a null image without art.
    static QImage artFor(const CardModel& card, double pixelRatio);
    // With the art already looked up (null: the fallback), or looked up here.
    static void paint(QPainter& painter, const CardModel& card, const QRectF& box, const QImage& art);
    static void paint(QPainter& painter, const CardModel& card, const QRectF& box);
    // The fallback's letter.
    static QString fallbackText(const CardModel& card);
    static void buildFallback(QPainter& painter, const CardModel& card, const QRectF& box);
};

// The layout of one entry at a width: its height and where its parts lie, in the entry's own
// coordinates (the top of its outer margin is 0).
class InlineActionLogEntry {
public:
    static constexpr double kMarginX = 4;
    static constexpr double kMarginY = 1;
    static constexpr double kInsetX = 4;
    static constexpr double kInsetY = 3;
    static constexpr double kSideBorder = 2;
    static constexpr double kIconBox = 16;

    struct Thumb {
        CardModelPtr card;
        QRectF box;
    };

    InlineActionLogEntry(const GameAction& action, double width);

    const GameAction& action() const { return m_action; }
    double height() const { return m_height; }
    const std::vector<Thumb>& thumbnails() const { return m_thumbs; }
    // True when the cards lie in the wrapped row under the message.
    bool wrapsCards() const { return m_wrapped; }
    QRectF messageBox() const { return m_messageBox; }
    QRectF detailsBox() const { return m_detailsBox; }

    // art gives each thumbnail's picture (null for the fallback).
    void paint(QPainter& painter, double top, const std::function<QImage(const CardModel&)>& art) const;
    // Drops the text laid out by the last paint; the next paint lays it out again.
    void releaseText() const {
        m_messageLayout.reset();
        m_detailsLayout.reset();
    }

    // The icon of a category, chosen by what the category means.
    static char16_t categoryIcon(ActionCategory category);
    static QFont messageFont();
    static QFont detailsFont();

private:
    GameAction m_action;
    double m_width;
    double m_height = 0;
    QRectF m_messageBox;
    QRectF m_detailsBox;
    std::vector<Thumb> m_thumbs;
    bool m_wrapped = false;
    mutable std::shared_ptr<const QTextLayout> m_messageLayout;
    mutable std::shared_ptr<const QTextLayout> m_detailsLayout;
};

// The match's running log in the action panel, oldest entry first, keeping the newest in view.
// It follows the log it is given: each new entry is laid out once and added, so an entry costs
// the same at the tenth entry and the ten-thousandth, and a frame paints only the entries in
// sight. A tap on a card picture shows that card in the info panel; resting the pointer on one
// for 400 ms names it. Each notification that brings new entries scrolls to the end, 50 ms
// later, over 200 ms; a log that already has entries when it is first given scrolls there once.
class InlineActionLogWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollDelayMs = 50;
    static constexpr int kScrollMs = 200;
    static constexpr int kTooltipDelayMs = 400;

    explicit InlineActionLogWidget(QWidget* parent = nullptr, TimerSource& timers = TimerSource::real());
    ~InlineActionLogWidget() override;

    // The inputs of a rebuild. A different log moves the subscription to it (the count seen is
    // kept); the same log again only takes what is new.
    void setInputs(GameActionLog* actionLog, DebugGameplayState* gameplayState);

    GameActionLog* actionLog() const { return m_log; }
    // The number of entries seen at the last change.
    std::size_t lastActionCount() const { return m_lastActionCount; }
    std::size_t entryCount() const { return m_entries.size(); }
    const InlineActionLogEntry& entry(std::size_t index) const { return m_entries.at(index); }

    // The list's scroll position and its end.
    int scrollValue() const;
    int maxScroll() const;
    void setScrollValue(int value);
    // Scrolls started so far (each after its 50 ms wait).
    int scrollsStarted() const { return m_scrollsStarted; }
    bool isScrollAnimating() const { return m_scrollClock.isAnimating(); }

    // Where the list is drawn, and a thumbnail of an entry in this widget's coordinates.
    QRectF listRect() const;
    std::optional<QRectF> thumbnailRect(std::size_t entryIndex, std::size_t thumbIndex) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void onActionLogChanged();
    void paintList(QPainter& painter);
    // Lays out and adds the log's entries not held yet.
    void takeNewEntries();
    void relayout();
    void updateScrollRange();
    void scrollToBottom();
    double entryWidth() const;
    // The entry and thumbnail under a point of the widget.
    std::optional<std::pair<std::size_t, std::size_t>> thumbnailAt(QPointF point) const;

    TimerSource& m_timers;
    QPointer<GameActionLog> m_log;
    DebugGameplayState* m_gameplayState = nullptr;
    std::size_t m_lastActionCount = 0;
    std::vector<InlineActionLogEntry> m_entries;
    // The entries [from, to) whose text the last frame laid out and kept.
    std::size_t m_textKeptFrom = 0;
    std::size_t m_textKeptTo = 0;
    // The top of each entry in the list, and the list's whole height.
    std::vector<double> m_tops;
    double m_contentHeight = 0;
    double m_laidOutWidth = -1;
    QScrollBar* m_scrollBar;
    AnimationClock m_scrollClock;
    int m_scrollFrom = 0;
    int m_scrollTo = 0;
    int m_scrollsStarted = 0;
    std::unique_ptr<Timer> m_tooltipTimer;
    std::optional<std::pair<std::size_t, std::size_t>> m_hoveredThumb;
    QPoint m_hoverGlobal;
    // The thumbnails' pictures by art path, looked up once (a missing file too).
    mutable QHash<QString, QImage> m_artCache;
    // The last frame, and a count that moves whenever the entries are laid out anew.
    KeptFrame m_kept;
    std::uint64_t m_layoutGeneration = 0;
};

} // namespace zd
