#pragma once

// The page of one networked match (LAN host, LAN client or online). It owns the match's
// MultiplayerGameSession, which starts the match and routes the peer's messages, and shows one of
// four views: loading, the failed start, "No controller", or the match in the shared match screen
// body with this screen's action panel. It also decides what the end of the match and a departure
// mean for this side: the host's or the server's "game_over", the opponent who left, and online
// the loss of this program's own connection to the game server.
//
// The screen has no route of its own: the screens that lead to a match replace themselves by it.
// Leaving it (the panel's exit button, the body's back action, a dialog's "Return to Menu") goes
// to the main menu; its destruction ends the session, which disposes the match and stops the host
// or closes the connection, so that the other side's program sees this one leave.

#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/network/lan_game_host.h"
#include "game/network/multiplayer_game_session.h"
#include "platform/async.h"
#include "platform/lifetime.h"
#include "platform/timer_source.h"
#include "screens/debug/widgets/match_host.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QScrollArea;

namespace zd {

class ActingUnitBox;
class FullscreenAwareMixin;
class GameStatusPanel;
class InlineActionLogWidget;
class Navigator;
class PanelButton;
class ProgressSpinner;
class TributeSelectionPanel;
class UnifiedGameController;
class UnifiedGameScreenBody;

// The panel beside the board in a networked match: the status block for the local side, the
// opponent's name, the main-phase button or the wait for the opponent, the acting unit of the
// local side's battle turn, the running log and the exit button; while units are chosen for a
// tribute summon, the tribute panel takes its whole place. It lays itself out in the space it is
// given (narrow below 150 wide, short below 400 high) and is handed the controller after every
// notification of the match. Every name on it is drawn as plain text on one line, elided.
class MultiplayerActionPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowBelow = 150;
    static constexpr int kShortBelow = 400;

    struct Callbacks {
        std::function<void()> onEndTurn;
        std::function<void()> onLeave;
        std::function<void()> onConfirmTribute;
        std::function<void()> onCancelTribute;
    };

    // What the main-phase button is now; none when it is not shown.
    enum class MainButton { none, placeUnit, selectTile, endTurn };

    explicit MultiplayerActionPanel(Callbacks callbacks, QWidget* parent = nullptr,
                                    TimerSource& timers = TimerSource::real());
    ~MultiplayerActionPanel() override;

    // None (before the match exists) leaves the panel empty.
    void setController(const UnifiedGameController* controller);

    // --- What is shown now ---
    bool isNarrow() const;
    bool isShort() const;
    bool isMyTurn() const;
    MainButton mainButton() const { return m_mainKind; }
    PanelButton* mainPhaseButton() const { return m_main; }
    PanelButton* exitButton() const { return m_exit; }
    GameStatusPanel* statusPanel() const { return m_status; }
    InlineActionLogWidget* actionLog() const { return m_log; }
    TributeSelectionPanel* tributePanel() const { return m_tribute; }
    const QString& opponentName() const { return m_opponentName; }
    // The waiting line on the opponent's main phase, empty when not shown.
    QString waitingText() const;
    bool isWaitingShown() const;
    bool isBattleUnitShown() const;
    QString battleUnitName() const;
    bool isBattleHintShown() const;
    bool isTributeShown() const;
    bool isDividerAfterStatusShown() const { return m_statusDividerY >= 0; }
    // Where the opponent line lies, for tests that look at its pixels.
    QRectF opponentLineRect() const { return m_opponentRect; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    Callbacks m_callbacks;
    const UnifiedGameController* m_controller = nullptr;
    GameStatusPanel* m_status;
    PanelButton* m_main;
    ProgressSpinner* m_spinner;
    ActingUnitBox* m_battleUnit;
    InlineActionLogWidget* m_log;
    PanelButton* m_exit;
    QScrollArea* m_tributeArea;
    TributeSelectionPanel* m_tribute;
    MainButton m_mainKind = MainButton::none;
    QString m_opponentName;
    QRectF m_opponentRect;
    QString m_waitingText;
    QRectF m_waitingTextRect;
    double m_statusDividerY = -1;
    double m_exitDividerY = -1;
    double m_sx = 1;
    double m_sy = 1;
};

// What the screen is given beside the session's arguments.
struct MultiplayerScreenOptions {
    // Online: the join request sent again after each reconnection to the game server (the server
    // closes a connection that has not joined). Without one a lost connection is not reconnected.
    std::optional<JoinRequestFields> rejoin;
    // The screen's own waits (the rating's, the reconnections'); a test's manual clock.
    TimerSource* timers = nullptr;
};

class MultiplayerGameScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, error, noController, match };

    // The error toast of a refused local action.
    static constexpr int kErrorToastMs = 3000;
    // After an online match, the rating is read again this long after "game_over".
    static constexpr int kEloFetchDelayMs = 2000;
    // Online: the wait for the game server's answer to a join sent again after a reconnection.
    static constexpr int kRejoinAnswerMs = 10000;

    using Options = MultiplayerScreenOptions;

    explicit MultiplayerGameScreen(MultiplayerGameSession::Arguments arguments, Options options = {},
                                   QWidget* parent = nullptr);
    ~MultiplayerGameScreen() override;

    View view() const { return m_view; }
    MultiplayerGameSession& session() const { return *m_session; }
    UnifiedGameController* controller() const;
    QWidget* content() const { return m_content; }
    // The match view's body and panel, null in the other views.
    UnifiedGameScreenBody* body() const;
    MultiplayerActionPanel* actionPanel() const { return m_panel; }
    // The dialog this screen shows now (a departure, the lost connection), or null.
    QWidget* dialog() const { return m_dialog; }
    // Online: this program's own connection to the game server is lost (reconnecting or given up).
    bool isConnectionLost() const { return m_connectionLost; }
    bool isReconnecting() const { return m_reconnecting; }
    // The leave question is open.
    bool isAskingToLeave() const { return m_leaveQuestion.isAsking(); }
    // The line under the leave question: what leaving costs in this kind of match.
    QString leaveQuestionText() const;

    // The opponent's side went away: the local side wins unless the match is already over, and a
    // dialog leads back to the menu. Online it is this program's own connection that was lost.
    void _handleOpponentDisconnected();
    // Online, after "game_over": the rating is read again and shown with its change.
    QCoro::Task<void> _fetchEloChange();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class RejoinAnswer { accepted, refused, silent };

    void _handleGameOver(const GameOverMessage& over);
    void _handleConnectionLost();
    QCoro::Task<void> _reconnectToGameServer();
    QCoro::Task<RejoinAnswer> _sendRejoin(std::string* reason);
    QCoro::Task<void> _wait(int ms);
    QCoro::Task<void> _showDepartureDialog(QString title, QString text);
    void _closeDialog();
    void _showError(const std::string& text);
    void _leaveToMenu();
    // The panel's exit and the body's back: a match still being played is left only once the
    // person says so, told online that leaving counts as a loss.
    void _askThenLeave();
    bool _isMatchInProgress() const;
    bool _isOnline() const;

    void _rebuild();
    QWidget* _buildView(View view);
    View _chooseView() const;
    QWidget* _buildLoadingView();
    QWidget* _buildErrorView();
    QWidget* _buildNoControllerView();
    QWidget* _buildMatchView();

    Options m_options;
    TimerSource& m_timers;
    // Made first and ended last: every rebuild in between follows the full-screen setting.
    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    std::unique_ptr<MultiplayerGameSession> m_session;
    View m_view = View::loading;
    QPointer<QWidget> m_content;
    QPointer<QLabel> m_loadingStatus;
    QPointer<MultiplayerActionPanel> m_panel;
    QPointer<QWidget> m_dialog;
    // The navigator the dialog shows in (held as a widget: it may be amid its own destruction).
    QPointer<QWidget> m_dialogNavigator;
    bool m_connectionLost = false;
    bool m_reconnecting = false;
    MatchLeaveQuestion m_leaveQuestion;
    std::optional<Completer<RejoinAnswer>> m_rejoinAnswer;
    Lifetime m_life;
};

} // namespace zd
