/*
 * Finds LAN games, or takes a typed address, and joins one as a client. Discovery feeds m_games
 * through a subscription, and a click on a row or a manual address leads to _connectToGame. That
 * coroutine allows one attempt at a time and waits for a single answer, which a message, an error
 * or a timer can settle. An acceptance moves m_connection into the match screen; other outcomes
 * close it and bring the form back with m_errorText. State changes are followed by _rebuild, and a
 * life guard is tested after the waits because the screen may be gone by then.
 */
#include "screens/online/lan_join_screen.h"

#include "screens/online/online_look.h"

#include "game/network/game_connection.h"
#include "game/network/game_message.h"
#include "game/network/lan_game_host.h"
#include "game/unified/game_mode_config.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/online/multiplayer_game_screen.h"
#include "widgets/app_bar_button.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <charconv>

namespace zd {

namespace {

using namespace MaterialColors;

// Plain text on one line: host names come from any datagram on the network.
QLabel* lanJoinText(const QString& text, const QString& name, int size, QRgb color, bool bold = false) {
    return onlineText(text, name, size, color, bold ? QStringLiteral("bold") : QString());
}

// pixels and bold have to match the label that will show the result, or the text is cut at the
// wrong width.
QString lanJoinElided(const QString& text, int pixels, bool bold, int width) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace

LanJoinScreen::ManualTarget LanJoinScreen::manualTarget(const std::string& typed) {
    const QString trimmed = QString::fromStdString(typed).trimmed();
    if (trimmed.isEmpty()) {
        return {.url = std::nullopt, .hostName = std::nullopt, .error = std::string("Enter an IP address")};
    }
    std::string host = trimmed.toStdString();
    int port = kDefaultPort;
    if (trimmed.contains(':')) {
        // The text contains a colon, so split gives at least two pieces and at(1) exists, though
        // it may be empty.
        const QStringList pieces = trimmed.split(':');
        host = pieces.at(0).toStdString();
        const std::string second = pieces.at(1).toStdString();
        int value = 0;
        const auto [end, error] = std::from_chars(second.data(), second.data() + second.size(), value);
        // The whole piece has to be a number that fits an int. For "50x" the parse stops at the x,
        // before the end, so kDefaultPort stays; the same goes for an empty piece or one too large
        // for int.
        if (error == std::errc() && end == second.data() + second.size() && !second.empty()) {
            port = value;
        }
    }
    return {.url = "ws://" + host + ":" + std::to_string(port), .hostName = host, .error = std::nullopt};
}

LanJoinScreen::LanJoinScreen(LanLaunchChoice choice, QWidget* parent, TimerSource& timers)
    : QWidget(parent), m_choice(std::move(choice)), m_timers(timers) {
    setObjectName("LanJoinScreen");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#LanJoinScreen { background: #121016; }"));
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { _rebuild(); });
    m_discovery = std::make_unique<LanDiscovery>(LanEndpoints::current(), m_timers);
    _rebuild();
    detach(_startDiscovery(), "LanJoinScreen._startDiscovery");
}

// Guards are ended first, then the subscription is dropped before its source is disposed. A
// connection still held without an acceptance is silenced and closed; after a hand-off
// m_connection is null and the match owns it.
LanJoinScreen::~LanJoinScreen() {
    m_life.end();
    m_gamesSubscription.reset();
    if (m_discovery) {
        m_discovery->dispose();
    }
    if (m_connection && !m_acceptedHostName) {
        m_connection->onMessage = nullptr;
        m_connection->onError = nullptr;
        m_connection->disconnect();
    }
    m_fullscreen.reset();
}

// Each list that arrives replaces m_games as a whole. If discovery fails, the failure is just
// logged and the page stays as it is, so an address can still be typed.
QCoro::Task<void> LanJoinScreen::_startDiscovery() {
    const LifeGuard life = m_life.guard();
    try {
        co_await m_discovery->startDiscovery();
        if (!life) {
            co_return;
        }
        m_gamesSubscription = m_discovery->discoveredGames().listen([this, life](const LanGameList& games) {
            if (life) {
                m_games = games;
                _rebuild();
            }
        });
    } catch (const std::exception& error) {
        if (life) {
            logLine(std::string("[LanJoin] Discovery failed: ") + error.what());
        }
    }
}

// The field is read at this moment because m_typedAddress is otherwise refreshed only by a
// rebuild. A bad address is shown as an error without any attempt to connect.
void LanJoinScreen::_connectManual() {
    if (m_address) {
        m_typedAddress = m_address->text();
    }
    const ManualTarget target = manualTarget(m_typedAddress.toStdString());
    if (target.error) {
        m_errorText = target.error;
        _rebuild();
        return;
    }
    detach(_connectToGame(*target.url, *target.hostName), "LanJoinScreen._connectToGame");
}

// Both strings are taken by value, since the coroutine goes on after its caller has returned. A
// second call during an attempt ends at once, so m_connection is not replaced under the first one.
QCoro::Task<void> LanJoinScreen::_connectToGame(std::string url, std::string hostName) {
    if (m_isConnecting) {
        co_return;
    }
    const LifeGuard life = m_life.guard();
    m_isConnecting = true;
    m_errorText.reset();
    _rebuild();
    try {
        m_connection = std::make_unique<GameConnection>(m_timers);
        Completer<Answer> answer;
        // The handlers are set before connecting, so nothing the host sends early is lost. Their
        // copies of answer share one state, and the first completion decides.
        m_connection->onMessage = [this, life, answer, hostName](const GameMessage& message) mutable {
            if (!life) {
                return;
            }
            if (const auto* accepted = message.as<JoinAccepted>()) {
                // The host's own name where it tells one; else the game list's, or the address typed.
                m_acceptedHostName = accepted->hostName() ? lanPlayerName(*accepted->hostName()) : hostName;
                // Completed after the name is stored, because the coroutine reads
                // m_acceptedHostName as soon as it resumes.
                answer.complete(Answer::accepted);
            } else if (const auto* rejected = message.as<JoinRejected>()) {
                m_errorText = rejected->reason();
                answer.complete(Answer::refused);
            }
        };
        m_connection->onError = [this, life, answer](const std::string& error) mutable {
            // complete tells whether this call settled the answer. An error that comes after an
            // acceptance or a refusal therefore leaves the text already stored untouched.
            if (life && answer.complete(Answer::refused)) {
                m_errorText = error;
            }
        };
        // The false leaves out the automatic reconnection that the online join asks for with true:
        // a failed attempt here goes back to the form.
        const bool opened = co_await m_connection->connect(url, false);
        if (!life) {
            co_return;
        }
        if (!opened) {
            m_isConnecting = false;
            // Replaces any text that onError stored during the attempt, so the address that was
            // tried is named.
            m_errorText = "Failed to connect to " + url;
            if (m_connection) {
                m_connection->disconnect();
                m_connection.reset();
            }
            _rebuild();
            co_return;
        }
        m_connection->send(JoinRequest(m_choice.playerName, "0.1.0"));
        // The timer belongs to the application and captures just the answer, not the screen, so it
        // may fire after the screen has gone. It is not cancelled; once the answer is settled,
        // firing changes nothing.
        m_timers.singleShot(kAnswerWaitMs, QCoreApplication::instance(),
                            [answer]() mutable { answer.complete(Answer::refused); });
        const Answer result = co_await answer;
        if (!life) {
            co_return;
        }
        // m_isConnecting stays true on this path, so the page keeps its busy row until the match
        // replaces it.
        if (result == Answer::accepted) {
            _navigateToGame(m_acceptedHostName.value_or(hostName));
            co_return;
        }
        m_isConnecting = false;
        // A timeout stores no text, and m_errorText was cleared at the start, so a silent host
        // ends up here, as does a refusal with an empty reason.
        if (!m_errorText || m_errorText->empty()) {
            m_errorText = "Connection rejected by host";
        }
    } catch (const std::exception& error) {
        if (!life) {
            co_return;
        }
        m_isConnecting = false;
        m_errorText = std::string("Connection error: ") + error.what();
    }
    // Refusal, timeout and exception all end here. The handlers are removed before disconnect, so
    // that closing the connection cannot report back into this screen.
    m_acceptedHostName.reset();
    if (m_connection) {
        m_connection->onMessage = nullptr;
        m_connection->onError = nullptr;
        m_connection->disconnect();
        m_connection.reset();
    }
    _rebuild();
}

// Discovery ends before the match opens. The handlers capture this screen and are removed before
// the connection moves on. m_discovery itself is kept, so the destructor calls dispose on it a
// second time.
void LanJoinScreen::_navigateToGame(const std::string& hostName) {
    Navigator* navigator = Navigator::of(this);
    if (!m_connection || !navigator) {
        return;
    }
    m_gamesSubscription.reset();
    m_discovery->dispose();
    m_connection->onMessage = nullptr;
    m_connection->onError = nullptr;
    auto* match = new MultiplayerGameScreen(MultiplayerGameSession::Arguments{
        .config = GameModeConfig::lanClient(lanPlayerName(m_choice.playerName), hostName),
        .lanHost = nullptr,
        .connection = std::move(m_connection),
        .deckId = m_choice.deckId,
        .castleCardId = m_choice.castleCardId,
        .relicCardId = m_choice.relicCardIds,
        .side = std::nullopt});
    navigator->pushReplacement(match, "/multiplayer-game");
}

void LanJoinScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnlinePage::fit(this, m_content);
}

// The typed text is saved first because the old field goes away with the old page. Without this, a
// game list arriving in the middle of typing would wipe the address.
void LanJoinScreen::_rebuild() {
    if (m_address) {
        m_typedAddress = m_address->text();
    }
    const OnlinePage next = OnlinePage::begin(this, m_content);
    next.column->addWidget(onlineAppBar(
        indigo.shade(800), appBarBackButton(next.page, [this] { NavExt::backOrFallback(this, "/lan-mode"); }),
        QStringLiteral("Join LAN Game")));
    next.column->addWidget(_buildBody(), 1);
    next.show(this, m_content);
}

QWidget* LanJoinScreen::_buildBody() {
    auto* body = new QWidget;
    QVBoxLayout* column = onlineBodyColumn(body, 12);
    // This view has no address field; the text waits in m_typedAddress until the form is built
    // again.
    if (m_isConnecting) {
        column->addStretch(1);
        onlineAddBusyRow(column, QStringLiteral("Connecting..."));
        column->addStretch(1);
        return body;
    }
    column->addWidget(lanJoinText(QStringLiteral("Games on Network"), "gamesHead", 16, lightBlue.shade(300), true));
    auto* list = new QWidget;
    list->setObjectName("gamesBox");
    list->setAttribute(Qt::WA_StyledBackground);
    // The fixed height keeps the manual part below from moving as games appear and vanish.
    list->setFixedHeight(220);
    list->setStyleSheet(QStringLiteral("QWidget#gamesBox { background: #1D1B20; border: 1px solid #49454F;"
                                       " border-radius: 12px; }"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(8);
    if (m_games.empty()) {
        rows->addStretch(1);
        rows->addWidget(onlineIcon(MaterialIcons::search, 40, grey.shade(500), QString()));
        for (const auto& [text, name] :
             {std::pair{QStringLiteral("Searching for games..."), "searching"},
              std::pair{QStringLiteral("Make sure the host is on the same network"), "hint"}}) {
            QLabel* line = lanJoinText(text, name, 14, grey.shade(400));
            line->setAlignment(Qt::AlignCenter);
            rows->addWidget(line);
        }
        rows->addStretch(1);
    } else {
        for (const LanGameInfo& game : m_games) {
            auto* row = new QPushButton;
            row->setObjectName("gameRow");
            // Named as it reads, so that a person (and a test) can pick the host's game by name.
            row->setAccessibleName(QString::fromStdString(game.hostName) + "'s Game");
            row->setCursor(Qt::PointingHandCursor);
            row->setMinimumHeight(52);
            row->setStyleSheet(
                QStringLiteral("QPushButton#gameRow { background: #2B2930; border: none; border-radius: 8px;"
                               " text-align: left; }"));
            auto* lines = new QVBoxLayout(row);
            lines->setContentsMargins(12, 6, 12, 6);
            lines->setSpacing(2);
            // The visible name is cut to 480 px in the label's own 15 px bold font, while the
            // accessible name above keeps its full length.
            QLabel* name = lanJoinText(lanJoinElided(QString::fromStdString(game.hostName) + "'s Game", 15, true, 480),
                                       "gameName", 15, 0xFFFFFFFF, true);
            // Without this the label would lie over the button and take the click meant for the
            // row.
            name->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(name);
            QLabel* address = lanJoinText(QString::fromStdString(game.address) + ":" + QString::number(game.port),
                                          "gameAddress", 12, grey.shade(400));
            address->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(address);
            // Copied for the click handler, because the next discovery update replaces m_games and
            // a reference into it would dangle.
            const std::string url = game.wsUrl();
            const std::string hostName = game.hostName;
            connect(row, &QPushButton::clicked, this,
                    [this, url, hostName] { detach(_connectToGame(url, hostName), "LanJoinScreen._connectToGame"); });
            rows->addWidget(row);
        }
        rows->addStretch(1);
    }
    column->addWidget(list);
    column->addSpacing(8);
    column->addWidget(lanJoinText(QStringLiteral("Connect Manually"), "manualHead", 16, lightBlue.shade(300), true));
    auto* manual = new QHBoxLayout;
    manual->setSpacing(10);
    auto* field = new QLineEdit(m_typedAddress);
    field->setObjectName("addressField");
    field->setPlaceholderText(QStringLiteral("192.168.1.100:41235"));
    field->setAccessibleName(field->placeholderText());
    field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: #211F26; border: 1px solid #49454F;"
                                        " border-radius: 8px; padding: 10px; font-size: 15px; }"));
    connect(field, &QLineEdit::returnPressed, this, [this] { _connectManual(); });
    // Remembered so that _rebuild and _connectManual can read what has been typed since the page
    // was built.
    m_address = field;
    manual->addWidget(field, 1);
    auto* connectButton = new QPushButton(QStringLiteral("Connect"));
    connectButton->setObjectName("connectButton");
    connectButton->setAccessibleName(connectButton->text());
    connectButton->setCursor(Qt::PointingHandCursor);
    connectButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                                " border-radius: 8px; font-size: 15px; font-weight: bold;"
                                                " padding: 10px 24px; }")
                                     .arg(onlineCss(green.shade(700))));
    connect(connectButton, &QPushButton::clicked, this, [this] { _connectManual(); });
    manual->addWidget(connectButton);
    column->addLayout(manual);
    if (m_errorText) {
        auto* box = lanJoinText(QString::fromStdString(*m_errorText), "errorText", 14, red.shade(200));
        box->setWordWrap(true);
        // setStyleSheet replaces the whole sheet, so the text's existing style is read back and
        // extended to keep its size and colour.
        box->setStyleSheet(box->styleSheet() + QStringLiteral(" background: rgba(183, 28, 28, 60); border-radius: 8px;"
                                                              " padding: 10px;"));
        column->addWidget(box);
    }
    column->addStretch(1);
    return body;
}

} // namespace zd
