/*
 * Runs a LAN host and its announcement behind one page, and hands the host to the match screen
 * once a player has joined. The constructor starts the _startHosting coroutine; it and the host's
 * callbacks change the state members and then call _rebuild, which draws the page anew from them.
 * _startGame, reached from the button or from a delayed timer, moves m_host into the match, so
 * m_host is null from then on. Callbacks and resumed waits test a life guard before they touch the
 * screen, because it may be destroyed in the meantime.
 */
#include "screens/online/lan_host_screen.h"

#include "screens/online/online_look.h"

#include "game/network/lan_discovery.h"
#include "game/network/lan_game_host.h"
#include "game/unified/game_mode_config.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "screens/online/multiplayer_game_screen.h"
#include "widgets/app_bar_button.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zd {

namespace {

using namespace MaterialColors;

// Plain text, never markup: the joined player's name came from the network.
QLabel* lanHostText(const QString& text, const QString& name, int size, QRgb color, bool bold = false) {
    return onlineCentredText(text, name, size, color, bold ? QStringLiteral("bold") : QString());
}

// setAccessibleName repeats the caption, and the extra rule greys the button out while it is
// disabled, as Start Game is until a player joins.
QPushButton* lanHostButton(const QString& text, const QString& name, QRgb color) {
    QPushButton* button =
        onlineButton(text, name,
                     onlineFilledButtonCss(color, QStringLiteral("12px 40px")) +
                         QStringLiteral("QPushButton:disabled { background: #424242; color: rgba(255,255,255,110); }"));
    button->setAccessibleName(text);
    return button;
}

} // namespace

// The page is drawn before hosting starts, while m_isStarting still has its initial true, so the
// first thing shown is the busy row. The QCoro task begins running at the call itself and goes on
// by itself after detach.
LanHostScreen::LanHostScreen(LanLaunchChoice choice, QWidget* parent, TimerSource& timers)
    : QWidget(parent), m_choice(std::move(choice)), m_timers(timers) {
    setObjectName("LanHostScreen");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#LanHostScreen { background: #121016; }"));
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { _rebuild(); });
    _rebuild();
    detach(_startHosting(), "LanHostScreen._startHosting");
}

// Ending m_life comes first, so that whatever is called back during the teardown finds its guard
// false. After a hand-off m_host is null and the host, now owned by the match, is left alone.
LanHostScreen::~LanHostScreen() {
    m_life.end();
    if (m_host) {
        // No player took the game: the host closes with the screen, calling no one back.
        m_host->onPlayerJoined = nullptr;
        m_host->onClientDisconnected = nullptr;
        m_host.reset();
    }
    if (m_discovery) {
        m_discovery->dispose();
        m_discovery.reset();
    }
    m_fullscreen.reset();
}

// Brings up the host in three waits: local addresses, server, announcement. The guard is taken
// before the first of them, and after each one the coroutine leaves without touching a member if
// the screen has gone.
QCoro::Task<void> LanHostScreen::_startHosting() {
    const LifeGuard life = m_life.guard();
    m_host = std::make_unique<LanGameHost>(LanEndpoints::current(), m_timers);
    // The name as the client's screen will show it: cut and trimmed as a joiner's is.
    m_choice.playerName = lanPlayerName(m_choice.playerName);
    m_host->setHostName(m_choice.playerName);
    m_discovery = std::make_unique<LanDiscovery>(LanEndpoints::current(), m_timers);
    // Both callbacks are in place before startHosting is awaited, so a player who joins as soon as
    // the server is up is not missed.
    m_host->onPlayerJoined = [this, life](const std::string& name) {
        if (!life) {
            return;
        }
        m_joinedPlayerName = name;
        _rebuild();
        // The pause leaves time to see who joined. The name is tested again when it ends: a player
        // who joins and leaves 200 ms later has cleared it, so the timer finds nothing to start at
        // 500 ms.
        m_timers.singleShot(kStartDelayMs, this, [this, life] {
            if (life && m_joinedPlayerName) {
                _startGame();
            }
        });
    };
    m_host->onClientDisconnected = [this, life] {
        if (!life) {
            return;
        }
        m_joinedPlayerName.reset();
        _rebuild();
    };
    // Kept in a local because an exception can arrive after the screen has gone: the catch block
    // writes nothing but this, and the members are set after the life check that follows.
    std::optional<std::string> failure;
    try {
        std::vector<std::string> ips = co_await LanDiscovery::getLocalIpAddresses();
        if (!life) {
            co_return;
        }
        m_localIps = std::move(ips);
        co_await m_host->startHosting();
        if (!life) {
            co_return;
        }
        // The announcement comes after startHosting, so that the room and port it carries belong
        // to a server that is already up.
        co_await m_discovery->startBroadcasting(m_choice.playerName, m_host->roomId(), m_host->port());
        if (!life) {
            co_return;
        }
    } catch (const std::exception& error) {
        failure = std::string("Failed to start hosting: ") + error.what();
    }
    if (!life) {
        co_return;
    }
    // Success and failure meet here. On success failure is empty, so the page moves on to the
    // waiting view; otherwise it shows the error with a Back button.
    m_isStarting = false;
    m_errorText = failure;
    _rebuild();
}

void LanHostScreen::_startGame() {
    // The button and the timer may both fire while the page changes: the hand-off runs once.
    if (!m_joinedPlayerName || m_started || !m_host) {
        return;
    }
    // Looked up before m_started is set, so that a call made while there is no navigator changes
    // nothing and a later one can still start the match.
    Navigator* navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    m_started = true;
    if (m_discovery) {
        detach(m_discovery->stopBroadcasting(), "LanHostScreen.stopBroadcasting");
    }
    // The host outlives this screen inside the match, so the callbacks that capture the screen are
    // removed. This has to happen before the move below, which leaves m_host null.
    m_host->onPlayerJoined = nullptr;
    m_host->onClientDisconnected = nullptr;
    auto* match = new MultiplayerGameScreen(
        MultiplayerGameSession::Arguments{.config = GameModeConfig::lanHost(m_choice.playerName, *m_joinedPlayerName),
                                          .lanHost = std::move(m_host),
                                          .connection = nullptr,
                                          .deckId = m_choice.deckId,
                                          .castleCardId = m_choice.castleCardId,
                                          .relicCardId = m_choice.relicCardIds,
                                          .side = m_choice.side});
    navigator->pushReplacement(match, "/multiplayer-game");
}

void LanHostScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnlinePage::fit(this, m_content);
}

// Nothing is updated in place: whoever changes a state member has to call this afterwards for the
// change to show.
void LanHostScreen::_rebuild() {
    const OnlinePage next = OnlinePage::begin(this, m_content);
    next.column->addWidget(onlineAppBar(
        indigo.shade(800), appBarBackButton(next.page, [this] { NavExt::backOrFallback(this, "/lan-mode"); }),
        QStringLiteral("Host LAN Game")));
    next.column->addWidget(_buildBody(), 1);
    next.show(this, m_content);
}

// The states are tested in a fixed order: starting, then error, then waiting or joined. A player
// who joins while the announcement is still being set up therefore appears once m_isStarting is
// false.
QWidget* LanHostScreen::_buildBody() {
    auto* body = new QWidget;
    QVBoxLayout* column = onlineBodyColumn(body, 12);
    column->addStretch(1);
    if (m_isStarting) {
        onlineAddBusyRow(column, QStringLiteral("Starting server..."));
    } else if (m_errorText) {
        column->addWidget(onlineIcon(MaterialIcons::error, 64, red.shade(400), "errorIcon"));
        QLabel* text = lanHostText(QString::fromStdString(*m_errorText), "errorText", 15, red.shade(200));
        text->setWordWrap(true);
        column->addWidget(text);
        QPushButton* back = lanHostButton(QStringLiteral("Back"), "errorBackButton", red.shade(700));
        connect(back, &QPushButton::clicked, this, [this] { NavExt::backOrFallback(this, "/lan-mode"); });
        column->addWidget(back, 0, Qt::AlignHCenter);
    } else {
        const bool joined = m_joinedPlayerName.has_value();
        column->addWidget(onlineIcon(joined ? MaterialIcons::groups : MaterialIcons::cellTower, 80,
                                     joined ? green.shade(400) : lightBlue.shade(300), "stateIcon"));
        column->addWidget(
            lanHostText(joined ? QStringLiteral("Player Connected!") : QStringLiteral("Waiting for Player 2..."),
                        "heading", 24, 0xFFFFFFFF, true));
        if (joined) {
            // One line, elided: the name is whatever the other program sent.
            QFont font;
            font.setPixelSize(17);
            font.setBold(true);
            // Measured with the same 17 px bold font that the label uses; with another font the
            // 420 px limit would not match the drawn text.
            const QString elided =
                QFontMetrics(font).elidedText(QString::fromStdString(*m_joinedPlayerName), Qt::ElideRight, 420);
            QLabel* name = lanHostText(elided, "joinedName", 17, green.shade(200), true);
            name->setWordWrap(false);
            column->addWidget(name);
        }
        auto* box = new QWidget;
        box->setObjectName("connectionInfo");
        box->setAttribute(Qt::WA_StyledBackground);
        box->setMaximumWidth(520);
        box->setStyleSheet(QStringLiteral("QWidget#connectionInfo { background: #1D1B20; border: 1px solid #49454F;"
                                          " border-radius: 12px; }"));
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(20, 16, 20, 16);
        lines->setSpacing(6);
        lines->addWidget(
            lanHostText(QStringLiteral("Connection Info"), "connectionHead", 14, lightBlue.shade(300), true));
        // After the hand-off m_host is null, yet a rebuild can still happen before the page is
        // replaced; port 0 and an empty room name stand in then.
        const int port = m_host ? m_host->port() : 0;
        for (const std::string& ip : m_localIps) {
            QLabel* address = lanHostText(QString::fromStdString(ip) + ":" + QString::number(port), "addressLine", 18,
                                          0xFFFFFFFF, true);
            address->setTextInteractionFlags(Qt::TextSelectableByMouse);
            lines->addWidget(address);
        }
        lines->addWidget(lanHostText(QStringLiteral("Room: ") + QString::fromStdString(m_host ? m_host->roomId() : ""),
                                     "roomLine", 14, grey.shade(300)));
        // Without a network address there is no IP above to promise: this machine's loopback remains.
        lines->addWidget(lanHostText(m_localIps.empty()
                                         ? QStringLiteral("No network address found: others on this machine can join "
                                                          "at 127.0.0.1")
                                         : QStringLiteral("Other players can find this game automatically\n"
                                                          "or connect manually using the IP above."),
                                     "noteLine", 12, grey.shade(500)));
        column->addWidget(box, 0, Qt::AlignHCenter);
        QPushButton* start = lanHostButton(QStringLiteral("Start Game"), "startGameButton", green.shade(700));
        // The button follows the same condition that _startGame tests, so it cannot be pressed
        // while no player is there.
        start->setEnabled(joined);
        connect(start, &QPushButton::clicked, this, [this] { _startGame(); });
        column->addWidget(start, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return body;
}

} // namespace zd
