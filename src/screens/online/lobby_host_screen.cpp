/*
 * Runs the hosting of a lobby as a chain of coroutines and timers over one set of fields.
 * _createAndConnect starts with the screen, stores the lobby and then the connection, and starts
 * the poll timer; a poll that finds the game begun schedules _handOff, which moves the connection
 * on to the match screen. Changes of state are written to the fields first and shown by _rebuild,
 * which makes the page anew from them. The coroutines take their guards before they wait and test
 * them afterwards, because the screen may be gone by then. m_handedOff is a one-way switch: once
 * it is set, polling and Retry do nothing and the destructor leaves lobby and connection alone.
 */
#include "screens/online/lobby_host_screen.h"

#include "screens/online/online_look.h"

#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/unified/game_mode_config.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/online/game_server_join.h"
#include "screens/online/multiplayer_game_screen.h"
#include "screens/online/pulsing_icon.h"
#include "services/auth_service.h"
#include "widgets/app_bar_button.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zd {

namespace {

using namespace MaterialColors;

// Plain text, never markup: the lobby name was typed by a player and the status may hold the
// service's own words.
QLabel* lobbyHostText(const QString& text, const QString& name, int size, QRgb color, bool bold = false) {
    return onlineCentredText(text, name, size, color, bold ? QStringLiteral("bold") : QString());
}

} // namespace

LobbyHostScreen::LobbyHostScreen(Arguments arguments, QWidget* parent, TimerSource& timers)
    : QWidget(parent), m_arguments(std::move(arguments)), m_timers(timers),
      m_lobbies(std::make_shared<LobbyService>(AuthService::instance())) {
    setObjectName("LobbyHostScreen");
    // A plain QWidget subclass paints its style sheet background only with this attribute; the
    // #LobbyHostScreen selector keeps the gradient off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#LobbyHostScreen { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                 " stop:0 #241A3A, stop:1 #08070B); }"));
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { _rebuild(); });
    _rebuild();
    // The coroutine runs at once up to its first wait, so the page has to exist before this call.
    detach(_createAndConnect(), "LobbyHostScreen._createAndConnect");
}

LobbyHostScreen::~LobbyHostScreen() {
    // The guards go false before anything else is taken down, so a coroutine that resumes later
    // returns without touching the members.
    m_life.end();
    m_attempt.end();
    m_pollTimer.reset();
    if (m_icon) {
        m_icon->stop();
    }
    // Cancel sets m_handedOff too and does this clean-up itself; after a real hand-off the match
    // screen owns the connection, and the lobby must not be cancelled under it.
    if (!m_handedOff) {
        if (m_connection) {
            m_connection->disconnect();
        }
        _forgetLobby();
    }
    // Its callback calls _rebuild, and it is declared ahead of the members _rebuild uses, so
    // without this it would be destroyed after them.
    m_fullscreen.reset();
}

QCoro::Task<void> LobbyHostScreen::_createAndConnect() {
    // Two guards: life ends with the screen, attempt also with Retry or Cancel. The service, the
    // name and the deck id are copied to locals, since the members may be gone after a wait.
    const LifeGuard life = m_life.guard();
    const LifeGuard attempt = m_attempt.guard();
    const std::shared_ptr<LobbyService> lobbies = m_lobbies;
    const std::string lobbyName = m_arguments.lobbyName;
    const std::string deckId = m_arguments.serverDeckId;
    m_statusText = "Creating lobby...";
    _rebuild();
    logLine("[LobbyHost] Creating lobby \"" + lobbyName + "\" with deck " + deckId);
    LobbyCreatedInfo created;
    try {
        created = co_await lobbies->createLobby(deckId, lobbyName);
    } catch (const std::exception& error) {
        logLine(std::string("[LobbyHost] Error: ") + error.what());
        // A late failure of an attempt that Retry has replaced is logged but not shown, otherwise
        // it would overwrite the state of the new attempt.
        if (life && attempt) {
            _fail(error.what());
        }
        co_return;
    }
    if (!life || !attempt) {
        // Nobody hosts it: it must not stay listed for others.
        detach(lobbies->cancelLobby(created.lobbyId), "LobbyHostScreen.cancelLobby");
        co_return;
    }
    // From here on _forgetLobby can cancel the lobby; until now only the branch above knew its id.
    m_lobby = created;
    m_statusText = "Connecting to game server...";
    _rebuild();
    logLine("[LobbyHost] Connecting to game server: " + created.gameServerUrl);
    const JoinRequestFields request = signedInJoinRequest("Host", created.gameToken, created.roomId);
    try {
        // Named, not temporaries of the awaited call: g++ 12 destroys those twice.
        GameServerJoinTexts texts{.tag = "[LobbyHost]",
                                  .rejectedText = "Game server rejected the connection",
                                  .sendingLine = "[LobbyHost] Sending JoinRequest for room " + created.roomId};
        QCoro::Task<GameServerRoom> joining =
            joinGameServerRoom(created.gameServerUrl, request, std::move(texts), this, m_timers);
        GameServerRoom room = co_await std::move(joining);
        // Whatever ended the guard has already cancelled the lobby through _forgetLobby, so only
        // the connection that came too late is left to close.
        if (!life || !attempt) {
            room.connection->disconnect();
            co_return;
        }
        m_connection = std::move(room.connection);
    } catch (const std::exception& error) {
        // The prefixes add up: a join that throws "timeout" gives the error text "Exception:
        // timeout" and the status line "Error: Exception: timeout".
        const std::string text = std::string("Exception: ") + error.what();
        logLine("[LobbyHost] Error: " + text);
        if (life && attempt) {
            _fail(text);
        }
        co_return;
    }
    // The very request that got the host into the room is kept, to be passed on with the
    // connection in _handOff.
    m_rejoin = request;
    m_connected = true;
    m_statusText = "Waiting for opponent...";
    _rebuild();
    // Polling begins only now that m_connection is held, because a poll may lead to _handOff,
    // which needs it.
    _startPolling();
}

// Keeps the bare text in m_errorText, whose presence makes _buildBody switch to the error look and
// offer Retry. A lobby already created stays in m_lobby until Retry, Cancel or the destructor
// cancels it.
void LobbyHostScreen::_fail(const std::string& text) {
    m_errorText = text;
    m_statusText = "Error: " + text;
    _rebuild();
}

// The first question goes out one full period after connecting. The timer does not wait for
// answers, so a slow one can overlap the next poll.
void LobbyHostScreen::_startPolling() {
    m_pollTimer = m_timers.makeTimer(true, [this] { detach(_pollStatus(), "LobbyHostScreen._pollStatus"); });
    m_pollTimer->start(kPollPeriodMs);
}

QCoro::Task<void> LobbyHostScreen::_pollStatus() {
    if (!m_lobby || m_handedOff) {
        co_return;
    }
    const LifeGuard life = m_life.guard();
    const std::shared_ptr<LobbyService> lobbies = m_lobbies;
    // Copied, because m_lobby may be reset while the request is under way.
    const std::string lobbyId = m_lobby->lobbyId;
    LobbyStatusInfo status;
    try {
        status = co_await lobbies->getLobbyStatus(lobbyId);
    } catch (const std::exception& error) {
        // One failed poll changes nothing on the page: the timer runs on and the next tick asks
        // again.
        logLine(std::string("[LobbyHost] Poll error: ") + error.what());
        co_return;
    }
    // Tested again after the wait: of two overlapping polls that both report the game, the second
    // stops here, so only one hand-off is scheduled.
    if (!life || m_handedOff) {
        co_return;
    }
    if (status.status == "in_game") {
        m_pollTimer->stop();
        const std::string opponent =
            (status.opponentUsername && !status.opponentUsername->empty()) ? *status.opponentUsername : "Unknown";
        m_statusText = "Opponent found: " + opponent + "!";
        // Set before the 500 ms pause, not after it, so that polls in between are ignored and the
        // rebuilt page has no Cancel button.
        m_handedOff = true;
        _rebuild();
        m_timers.singleShot(kHandOffDelayMs, this, [this, opponent] { _handOff(opponent); });
    } else if (status.status == "closed") {
        // The error text brings up Retry, which makes a fresh lobby. Statuses other than these two
        // leave the screen waiting.
        m_pollTimer->stop();
        m_errorText = "Lobby was closed";
        m_statusText = "Lobby was closed";
        _rebuild();
    }
}

void LobbyHostScreen::_handOff(const std::string& opponent) {
    Navigator* navigator = Navigator::of(this);
    // If the player closes the page during the pause, _cancelLobby has emptied both the connection
    // and the lobby, and the hand-off ends here.
    if (!navigator || !m_connection || !m_lobby) {
        return;
    }
    m_pollTimer.reset();
    MultiplayerGameScreen* match = onlineMatchScreen({.playerNumber = m_lobby->playerNumber,
                                                      .gameServerUrl = m_lobby->gameServerUrl,
                                                      .opponent = opponent,
                                                      .deckId = m_arguments.deckId,
                                                      .castleCardId = m_arguments.castleCardId},
                                                     std::move(m_connection), m_rejoin, m_timers);
    navigator->pushReplacement(match, "/multiplayer-game");
}

// Resetting m_lobby makes a second call do nothing, so Cancel followed by the destructor sends one
// request.
void LobbyHostScreen::_forgetLobby() {
    if (m_lobby) {
        // Sent without waiting; whatever the service answers, the screen is done with it.
        detach(m_lobbies->cancelLobby(m_lobby->lobbyId), "LobbyHostScreen.cancelLobby");
        m_lobby.reset();
    }
}

void LobbyHostScreen::_cancelLobby() {
    if (m_pollTimer) {
        m_pollTimer->stop();
    }
    // Nothing was handed over, but the flag stops a poll in flight, Retry and the destructor's
    // clean-up alike. Renewing the attempt makes a lobby still being created cancel itself when
    // its answer arrives.
    m_handedOff = true;
    m_attempt.renew();
    if (m_connection) {
        m_connection->disconnect();
        m_connection.reset();
    }
    _forgetLobby();
    NavExt::backOrFallback(this, "/online-mode");
}

void LobbyHostScreen::_retry() {
    if (!m_errorText || m_handedOff) {
        return;
    }
    m_errorText.reset();
    m_connected = false;
    m_pollTimer.reset();
    // Must come before _createAndConnect takes its guard: the old attempt's guard goes false and
    // the new one starts out valid.
    m_attempt.renew();
    if (m_connection) {
        m_connection->disconnect();
        m_connection.reset();
    }
    _forgetLobby();
    detach(_createAndConnect(), "LobbyHostScreen._createAndConnect");
}

void LobbyHostScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnlinePage::fit(this, m_content);
}

// Called for every change of state and by the fullscreen mixin. m_content names the page on show,
// which resizeEvent fits to the new size.
void LobbyHostScreen::_rebuild() {
    // The icon moves into the new page, so that its pulse goes on.
    const OnlinePage next =
        onlineBeginWaitingPage(this, m_content, m_icon, QStringLiteral("Hosting Game"), [this] { _cancelLobby(); });
    next.column->addWidget(_buildBody(), 1);
    next.show(this, m_content);
}

QWidget* LobbyHostScreen::_buildBody() {
    auto* body = new QWidget;
    QVBoxLayout* column = onlineBodyColumn(body, 14);
    column->addStretch(1);
    // The error is tested first because m_connected stays true when a connected lobby is closed.
    const char16_t glyph = m_errorText   ? MaterialIcons::error
                           : m_connected ? MaterialIcons::cellTower
                                         : MaterialIcons::cloudUpload;
    const QColor color = QColor::fromRgba(m_errorText ? red.shade(400) : deepPurple.shade(200));
    onlineAddIcon(column, m_icon, glyph, color);

    // This font must match the label's 28 px bold, or the cut would be measured wrongly. Names
    // wider than 560 px end in an ellipsis.
    QFont nameFont;
    nameFont.setPixelSize(28);
    nameFont.setBold(true);
    const QString name =
        QFontMetrics(nameFont).elidedText(QString::fromStdString(m_arguments.lobbyName), Qt::ElideRight, 560);
    column->addWidget(lobbyHostText(name, "lobbyName", 28, 0xFFFFFFFF, true));
    QLabel* status = lobbyHostText(QString::fromStdString(m_statusText), "statusText", 17,
                                   m_errorText ? red.shade(300) : deepPurple.shade(100));
    status->setWordWrap(true);
    column->addWidget(status);
    if (m_connected && !m_errorText) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addStretch(1);
        auto* check = new QLabel(QString(QChar(MaterialIcons::checkCircle)));
        check->setObjectName("connectedCheck");
        check->setFont(MaterialIcons::font(20));
        check->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(onlineCss(green.shade(400))));
        row->addWidget(check);
        row->addWidget(lobbyHostText(QStringLiteral("Connected to server"), "connectedText", 15, green.shade(300)));
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addSpacing(12);
    if (!m_handedOff) {
        QPushButton* cancel = onlineCloudButton(QStringLiteral("Cancel"), "cancelButton", true);
        connect(cancel, &QPushButton::clicked, this, [this] { _cancelLobby(); });
        column->addWidget(cancel, 0, Qt::AlignHCenter);
    }
    if (m_errorText) {
        QPushButton* retry = onlineCloudButton(QStringLiteral("Retry"), "retryButton", false);
        connect(retry, &QPushButton::clicked, this, [this] { _retry(); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return body;
}

} // namespace zd
