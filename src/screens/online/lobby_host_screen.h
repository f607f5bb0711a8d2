#pragma once

// The waiting room of a player who hosts a named lobby: the lobby is created on the online
// service, the host enters its room on the game server, and the lobby's status is asked every
// 3 s until an opponent has joined; then the open connection goes to the networked match screen,
// which replaces this one. Cancelling, or leaving before the hand-off, closes the connection and
// the lobby, so that no lobby nobody hosts stays listed for others.

#include "game/network/game_message.h"
#include "platform/lifetime.h"
#include "platform/timer_source.h"
#include "screens/online/pulsing_icon.h"
#include "services/lobby_service.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zd {

class FullscreenAwareMixin;
class GameConnection;

class LobbyHostScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollPeriodMs = 3000;
    static constexpr int kHandOffDelayMs = 500;

    struct Arguments {
        // The deck uploaded to the server, the lobby is created with it.
        std::string serverDeckId;
        // The saved local deck, handed on to the match screen.
        std::optional<int64_t> deckId;
        std::optional<std::string> castleCardId;
        std::string lobbyName;
    };

    explicit LobbyHostScreen(Arguments arguments, QWidget* parent = nullptr, TimerSource& timers = TimerSource::real());
    ~LobbyHostScreen() override;

    const std::string& statusText() const { return m_statusText; }
    const std::optional<std::string>& errorText() const { return m_errorText; }
    bool isConnected() const { return m_connected; }
    bool isHandedOff() const { return m_handedOff; }
    const std::optional<LobbyCreatedInfo>& lobby() const { return m_lobby; }
    GameConnection* connection() const { return m_connection.get(); }
    PulsingIcon* icon() const { return m_icon; }

    // The close button and "Cancel".
    void _cancelLobby();
    // "Retry": the failed attempt's lobby is cancelled, then everything runs from the start.
    void _retry();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> _createAndConnect();
    void _fail(const std::string& text);
    void _startPolling();
    QCoro::Task<void> _pollStatus();
    void _handOff(const std::string& opponent);
    void _forgetLobby();
    void _rebuild();
    QWidget* _buildBody();

    Arguments m_arguments;
    TimerSource& m_timers;
    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    // Shared with the requests in flight, which may outlive the screen.
    std::shared_ptr<LobbyService> m_lobbies;
    std::string m_statusText = "Creating lobby...";
    std::optional<std::string> m_errorText;
    bool m_connected = false;
    bool m_handedOff = false;
    std::optional<LobbyCreatedInfo> m_lobby;
    std::unique_ptr<GameConnection> m_connection;
    // The join the match screen sends again after a reconnection.
    std::optional<JoinRequestFields> m_rejoin;
    std::unique_ptr<Timer> m_pollTimer;
    QPointer<QWidget> m_content;
    QPointer<PulsingIcon> m_icon;
    // Every attempt has a life of its own: Retry ends the one before.
    Lifetime m_attempt;
    Lifetime m_life;
};

} // namespace zd
