/*
 * Turns the reports of the matchmaking service into a waiting page and, once an opponent is found,
 * into a networked match. The constructor connects the callbacks and starts _startSearch, which
 * leaves any old queue, joins a new one and then lets the callbacks drive the screen.
 * _onStatusChanged stores the status and its text, and _onMatchFound joins the game server and
 * opens the match in place of this screen. Both show their changes through _rebuild.
 * m_isConnecting allows one join at a time, and m_leftQueue records that Cancel has already left
 * the queue.
 */
#include "screens/online/matchmaking_screen.h"

#include "screens/online/online_look.h"

#include "game/network/game_connection.h"
#include "game/unified/game_mode_config.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "screens/online/game_server_join.h"
#include "screens/online/multiplayer_game_screen.h"
#include "screens/online/pulsing_icon.h"
#include "services/auth_service.h"
#include "widgets/app_bar_button.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zd {

namespace {

using namespace MaterialColors;

// Plain text, never markup: the status may hold the service's own words.
QLabel* matchmakingText(const QString& text, const QString& name, int size, QRgb color, const char* weight) {
    return onlineCentredText(text, name, size, color, QString::fromLatin1(weight));
}

} // namespace

MatchmakingScreen::MatchmakingScreen(Arguments arguments, QWidget* parent, TimerSource& timers)
    : QWidget(parent), m_arguments(std::move(arguments)), m_timers(timers) {
    setObjectName("MatchmakingScreen");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#MatchmakingScreen { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                 " stop:0 #2A1B47, stop:1 #000000); }"));
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { _rebuild(); });
    m_matchmaking = std::make_unique<MatchmakingService>(AuthService::instance(), m_timers);
    const LifeGuard life = m_life.guard();
    // The callbacks are set before the search starts, so its first reports are not missed. They
    // hold a bare this, and the guard copied into them turns a call after the screen's end into
    // nothing.
    m_matchmaking->onStatusChanged = [this, life](MatchmakingStatus status) {
        if (life) {
            _onStatusChanged(status);
        }
    };
    m_matchmaking->onMatchFound = [this, life](const MatchFoundInfo& info) {
        if (life) {
            detach(_onMatchFound(info), "MatchmakingScreen._onMatchFound");
        }
    };
    m_matchmaking->onError = [this, life](const std::string& text) {
        if (life) {
            // Leaves the status text as it is; the error alone turns that text red and brings up
            // Retry.
            m_error = text;
            _rebuild();
        }
    };
    _rebuild();
    detach(_startSearch(), "MatchmakingScreen._startSearch");
}

MatchmakingScreen::~MatchmakingScreen() {
    m_life.end();
    m_elapsedTimer.reset();
    if (m_icon) {
        m_icon->stop();
    }
    // Cleared before leaveQueue and stopPolling below, so that no report from them reaches a
    // screen that is being destroyed.
    m_matchmaking->onStatusChanged = nullptr;
    m_matchmaking->onMatchFound = nullptr;
    m_matchmaking->onError = nullptr;
    // Only a search still going on has a place in the queue to give up; after Cancel the request
    // has already been sent.
    if (m_status == MatchmakingStatus::searching && !m_leftQueue) {
        // The request is sent at once; the answer finds the service gone and changes nothing.
        detach(m_matchmaking->leaveQueue(), "MatchmakingScreen.leaveQueue");
    }
    m_matchmaking->stopPolling();
    m_fullscreen.reset();
}

// Translates the status into the line on the page. Only the error status touches m_error; the
// others leave it, and it is _retry that clears it.
void MatchmakingScreen::_onStatusChanged(MatchmakingStatus status) {
    m_status = status;
    switch (status) {
    case MatchmakingStatus::idle:
        m_statusText = "Not in queue";
        break;
    case MatchmakingStatus::joining:
        m_statusText = "Joining queue...";
        break;
    case MatchmakingStatus::searching:
        m_statusText = "Searching for opponent...";
        break;
    case MatchmakingStatus::matched:
        m_statusText = "Opponent found!";
        break;
    case MatchmakingStatus::error:
        m_statusText = m_matchmaking->error().value_or("An error occurred");
        m_error = m_matchmaking->error();
        break;
    }
    _rebuild();
}

// Serves both the first search and Retry. Assigning the new timer destroys the one from the last
// search, so the seconds are never counted twice.
QCoro::Task<void> MatchmakingScreen::_startSearch() {
    const LifeGuard life = m_life.guard();
    m_elapsedSeconds = 0;
    m_elapsedTimer = m_timers.makeTimer(true, [this, life] {
        if (life) {
            ++m_elapsedSeconds;
            // A tick changes just this label instead of rebuilding the page. The count runs from
            // before the queue is joined: if joining takes two ticks, the first number shown is
            // "2s".
            if (m_seconds) {
                m_seconds->setText(QString::number(m_elapsedSeconds) + "s");
            }
        }
    });
    m_elapsedTimer->start(kTickMs);
    _rebuild();
    try {
        co_await m_matchmaking->leaveQueue();
    } catch (const std::exception&) {
        // A queue that could not be left is joined again all the same.
    }
    if (!life) {
        co_return;
    }
    // On success there is nothing left to do here, as further news comes through the callbacks.
    const bool joined = co_await m_matchmaking->joinQueue(m_arguments.serverDeckId);
    if (!life || joined) {
        co_return;
    }
    // The same text goes to both fields: one is displayed, the other enables Retry.
    const std::string text = m_matchmaking->error().value_or("Failed to join queue");
    m_error = text;
    m_statusText = text;
    _rebuild();
}

void MatchmakingScreen::_cancelSearch() {
    // Set before leaveQueue, so that a page rebuilt by its reports no longer shows the counter and
    // the destructor does not leave the queue again.
    m_leftQueue = true;
    detach(m_matchmaking->leaveQueue(), "MatchmakingScreen.leaveQueue");
    NavExt::backOrFallback(this, "/online-mode");
}

void MatchmakingScreen::_retry() {
    if (!m_error || m_isConnecting) {
        return;
    }
    m_error.reset();
    m_isConnecting = false;
    detach(_startSearch(), "MatchmakingScreen._startSearch");
}

// Takes the info by value: the callback passes a reference, which need not live as long as this
// coroutine, and the fields are still read after the wait.
QCoro::Task<void> MatchmakingScreen::_onMatchFound(MatchFoundInfo info) {
    // A second report of a match while the first is being connected is dropped, so two connections
    // are never opened side by side.
    if (m_isConnecting) {
        co_return;
    }
    const LifeGuard life = m_life.guard();
    m_isConnecting = true;
    m_statusText = "Connecting to game server...";
    m_elapsedTimer.reset();
    _rebuild();
    // Used twice: to enter the room now, and by the match screen, which receives it along with the
    // connection.
    const JoinRequestFields request = signedInJoinRequest("Player", info.gameToken, info.roomId);
    std::string failure;
    try {
        // Named, not temporaries of the awaited call: g++ 12 destroys those twice.
        GameServerJoinTexts texts{.tag = "[Matchmaking]", .rejectedText = "Server rejected the connection"};
        QCoro::Task<GameServerRoom> joining =
            joinGameServerRoom(info.gameServerUrl, request, std::move(texts), this, m_timers);
        GameServerRoom room = co_await std::move(joining);
        // The guard is read here, after the wait, and passed on as a plain bool. The lambda uses
        // this and the locals by reference, so it may run only during this call and only while the
        // screen lives.
        openRoomMatchInPlaceOf(this, static_cast<bool>(life), std::move(room),
                               [&](std::unique_ptr<GameConnection> connection) {
                                   return onlineMatchScreen({.playerNumber = info.playerNumber,
                                                             .gameServerUrl = info.gameServerUrl,
                                                             .opponent = info.opponentUsername,
                                                             .deckId = m_arguments.deckId,
                                                             .castleCardId = m_arguments.castleCardId},
                                                            std::move(connection), request, m_timers);
                               });
        co_return;
    } catch (const std::exception& error) {
        failure = std::string("Failed to connect: Exception: ") + error.what();
    }
    if (!life) {
        co_return;
    }
    // Cleared before the rebuild, because _buildBody offers Retry, and _retry accepts it, only
    // when no connection is being made.
    m_isConnecting = false;
    m_error = failure;
    m_statusText = failure;
    _rebuild();
}

void MatchmakingScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnlinePage::fit(this, m_content);
}

// The body sits in a scroll area, so a long message from the service that wraps over many lines
// can still be read in a low window.
void MatchmakingScreen::_rebuild() {
    // The icon moves into the new page, so that its pulse goes on.
    const OnlinePage next =
        onlineBeginWaitingPage(this, m_content, m_icon, QStringLiteral("Finding Match"), [this] { _cancelSearch(); });
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(_buildBody());
    next.column->addWidget(scroll, 1);
    next.show(this, m_content);
}

QWidget* MatchmakingScreen::_buildBody() {
    auto* body = new QWidget;
    QVBoxLayout* column = onlineBodyColumn(body, 14);
    column->addStretch(1);
    // Connecting is tested first, so the link icon replaces the check mark even if the status
    // still says matched.
    const char16_t glyph = m_isConnecting                           ? MaterialIcons::link
                           : m_status == MatchmakingStatus::matched ? MaterialIcons::checkCircle
                                                                    : MaterialIcons::search;
    const QColor color = QColor::fromRgba(
        m_status == MatchmakingStatus::matched && !m_isConnecting ? green.shade(300) : deepPurple.shade(200));
    onlineAddIcon(column, m_icon, glyph, color);
    QLabel* status = matchmakingText(QString::fromStdString(m_statusText), "statusText", 24,
                                     m_error ? red.shade(200) : deepPurple.shade(100), "bold");
    status->setWordWrap(true);
    column->addWidget(status);
    // The old label belongs to the page being replaced. The pointer is cleared here and set again
    // only if the counter is shown, so a tick cannot write to a label that is gone.
    m_seconds = nullptr;
    if (m_status == MatchmakingStatus::searching && !m_leftQueue) {
        QLabel* seconds =
            matchmakingText(QString::number(m_elapsedSeconds) + "s", "elapsedText", 44, grey.shade(300), "300");
        m_seconds = seconds;
        column->addWidget(seconds);
        // Shown only when the service has a range; a value of 150 reads "ELO Range: ±150".
        if (const auto& range = m_matchmaking->currentEloRange()) {
            column->addWidget(matchmakingText(QStringLiteral("ELO Range: ±") + QString::number(*range), "eloRangeText",
                                              15, grey.shade(400), "normal"));
        }
    }
    column->addSpacing(12);
    // Once an opponent is found there is no search left to cancel, so the button goes as soon as
    // the status is matched, before connecting begins.
    if (!m_isConnecting && m_status != MatchmakingStatus::matched) {
        QPushButton* cancel = onlineCloudButton(QStringLiteral("Cancel"), "cancelButton", true);
        connect(cancel, &QPushButton::clicked, this, [this] { _cancelSearch(); });
        column->addWidget(cancel, 0, Qt::AlignHCenter);
    }
    // The same condition as the test at the top of _retry, so the button is shown only when a
    // click on it would act.
    if (m_error && !m_isConnecting) {
        QPushButton* retry = onlineCloudButton(QStringLiteral("Retry"), "retryButton", false);
        connect(retry, &QPushButton::clicked, this, [this] { _retry(); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return body;
}

} // namespace zd
