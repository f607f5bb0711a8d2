#pragma once

#include "game/utils/poker_hand_evaluator.h"
#include "platform/async.h"
#include "platform/timer_source.h"

#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zd {

class AnimationClock;
class IntervalAnimation;

// The gambit dialog's answer: the player's chosen positions (0 to 4) in the order they were
// tapped, or none when the dialog closed by itself.
struct PokerGambitResult {
    std::optional<std::vector<int>> keptIndices;
};

// The contest the dialog shows. "The player" is the side whose cards come first: its column is
// "Your Hand", the other "Enemy Hand". The dialog changes nothing in the match.
struct PokerGambitDialog {
    std::vector<PokerCard> playerCards;
    std::vector<PokerCard> opponentCards;
    PokerHandResult playerResult;
    PokerHandResult opponentResult;
    // Above 0 the player's hand is better, below 0 the opponent's, 0 a tie.
    int comparison = 0;
    // Called with the source card of a tapped face-up row.
    std::function<void(const CardModelPtr&)> onCardTap;
    // Closes by itself after the result even on a player win (nobody may choose).
    bool autoDismiss = false;

    // Opens the dialog over the pages of context's navigator (neither a click beside it nor
    // Escape closes it) and yields its answer; a dialog that closed without a choice, or that
    // had no navigator to open in, yields a result without keptIndices. The reveal and close
    // timers come from timers and follow the time scale.
    static QCoro::Task<PokerGambitResult> show(QWidget* context, std::vector<PokerCard> playerCards,
                                               std::vector<PokerCard> opponentCards, PokerHandResult playerResult,
                                               PokerHandResult opponentResult, int comparison,
                                               std::function<void(const CardModelPtr&)> onCardTap, bool autoDismiss,
                                               TimerSource& timers = TimerSource::real());
};

// The open dialog: reveals both hands card by card, names them, announces the result and, on a
// player win with a person choosing, takes the three cards to keep.
class PokerGambitDialogState : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardCount = 5;
    static constexpr int kKeepCount = 3;
    // The reveal's pace, in milliseconds before the time scale.
    static constexpr int kCardInterval = 400;
    static constexpr int kCardDuration = 300;
    static constexpr int kHandNamesDelay = 600;
    static constexpr int kResultDelay = 800;
    static constexpr int kFadeDuration = 400;
    static constexpr int kAutoDismissDelay = 2500;

    PokerGambitDialogState(PokerGambitDialog dialog, TimerSource& timers = TimerSource::real(),
                           QWidget* parent = nullptr);
    ~PokerGambitDialogState() override;

    const PokerGambitDialog& widget() const { return m_widget; }

    const std::vector<int>& selectedIndices() const { return _selectedIndices; }
    bool showsHandNames() const { return _showHandNames; }
    bool showsResult() const { return _showResult; }
    bool isDismissed() const { return _dismissed; }
    bool isClosed() const { return m_closed; }
    // How many cards of each hand have begun to turn over.
    int revealedCount() const { return m_revealed; }

    bool playerWins() const { return m_widget.comparison > 0; }
    bool opponentWins() const { return m_widget.comparison < 0; }
    bool isTie() const { return m_widget.comparison == 0; }
    bool playerCanSelect() const { return playerWins() && _canSelect; }
    bool canConfirm() const { return static_cast<int>(_selectedIndices.size()) == kKeepCount; }

    // The card's eased reveal value with the overshoot cut off (0 to 1); a row shows its back
    // while the curve stands at exactly 0.
    double cardValue(bool player, int index) const;
    bool showsFace(bool player, int index) const;
    QString bannerText() const;
    QString actionButtonText() const;
    bool hasActionButton() const { return playerWins(); }
    bool actionButtonEnabled() const;
    // Where a row and the action button lie in the dialog, for the pointer (and tests).
    QRectF rowRect(bool player, int index) const;
    QRectF actionButtonRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // After every change of what the dialog shows.
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A dialog taken off the screen by anything else (its navigator) stops as if it had closed.
    void hideEvent(QHideEvent* event) override;

private:
    struct Layout;

    void _initAnimations();
    void _startRevealSequence();
    void _revealCard(int step);
    void _showHandNamesStep();
    void _showResultStep();
    void _toggleSelection(int index);
    void _confirmSelection();
    void _dismiss();
    void _close(PokerGambitResult result);
    // Cancels both timers and stops the twelve animations; no step runs after it.
    void _stopEverything();
    void _armRevealTimer(int ms, std::function<void()> step);

    void _buildHeader(QPainter& painter, const QRectF& box) const;
    void _buildHandColumn(QPainter& painter, const Layout& layout, bool player) const;
    void _buildCardTile(QPainter& painter, const QRectF& box, const PokerCard& card, bool player, int index) const;
    void _buildCardBack(QPainter& painter, const QRectF& box, int index) const;
    static QColor _getSuitColor(const std::string& suit);
    void _buildVsIndicator(QPainter& painter, const QRectF& box) const;
    void _buildResultBanner(QPainter& painter, const QRectF& box) const;
    void _buildActionButton(QPainter& painter, const QRectF& box) const;

    // The size the dialog draws at before any shrinking, for the current window.
    double designWidth() const;
    double contentHeight() const;
    // Logical drawing units per pixel: below 1 when the window is too low for the content.
    double drawScale() const;
    Layout layout() const;
    // The row under a point of the dialog, as (player column, index), or none.
    std::optional<std::pair<bool, int>> rowAt(const QPointF& point) const;
    bool isSelectable(bool player) const { return player && playerCanSelect(); }

    PokerGambitDialog m_widget;
    TimerSource& m_timers;

    std::vector<int> _selectedIndices;
    bool _showHandNames = false;
    bool _showResult = false;
    bool _canSelect = false;
    bool _dismissed = false;
    bool m_closed = false;
    int m_revealed = 0;
    // The part of the dialog being repainted, in design units.
    QRectF m_dirty;

    std::unique_ptr<Timer> _revealTimer;
    std::unique_ptr<Timer> _autoDismissTimer;
    std::function<void()> m_nextRevealStep;

    std::array<AnimationClock*, kCardCount> _playerCardControllers{};
    std::array<AnimationClock*, kCardCount> _opponentCardControllers{};
    std::vector<IntervalAnimation> _playerCardAnimations;
    std::vector<IntervalAnimation> _opponentCardAnimations;
    AnimationClock* _handNameController = nullptr;
    AnimationClock* _resultController = nullptr;
    std::unique_ptr<IntervalAnimation> _handNameAnimation;
    std::unique_ptr<IntervalAnimation> _resultAnimation;
};

} // namespace zd
