#pragma once

// Joining a LAN game: the games announced on the network (listened for from the start) and an
// address typed by hand; a connection sends the join request, waits at most 5 s for the host's
// answer and, once accepted, replaces this screen by the networked match screen, which takes the
// connection over. Closing the screen while waiting disconnects the connection.

#include "game/network/lan_discovery.h"
#include "platform/broadcast_stream.h"
#include "platform/lifetime.h"
#include "platform/timer_source.h"
#include "screens/online/lan_mode_screen.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>

class QLineEdit;

namespace zd {

class FullscreenAwareMixin;
class GameConnection;

class LanJoinScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnswerWaitMs = 5000;
    static constexpr int kDefaultPort = 41235;

    explicit LanJoinScreen(LanLaunchChoice choice, QWidget* parent = nullptr,
                           TimerSource& timers = TimerSource::real());
    ~LanJoinScreen() override;

    // The address a manual entry connects to, or the error it shows ("Enter an IP address").
    struct ManualTarget {
        std::optional<std::string> url;
        std::optional<std::string> hostName;
        std::optional<std::string> error;
    };
    static ManualTarget manualTarget(const std::string& typed);

    bool isConnecting() const { return m_isConnecting; }
    const std::optional<std::string>& errorText() const { return m_errorText; }
    const LanGameList& games() const { return m_games; }
    GameConnection* connection() const { return m_connection.get(); }

    void _connectManual();
    QCoro::Task<void> _connectToGame(std::string url, std::string hostName);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Answer { accepted, refused };

    QCoro::Task<void> _startDiscovery();
    void _navigateToGame(const std::string& hostName);
    void _rebuild();
    QWidget* _buildBody();

    LanLaunchChoice m_choice;
    TimerSource& m_timers;
    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    std::unique_ptr<LanDiscovery> m_discovery;
    std::optional<BroadcastSubscription<LanGameList>> m_gamesSubscription;
    std::unique_ptr<GameConnection> m_connection;
    LanGameList m_games;
    bool m_isConnecting = false;
    std::optional<std::string> m_errorText;
    std::optional<std::string> m_acceptedHostName;
    QString m_typedAddress;
    QPointer<QWidget> m_content;
    QPointer<QLineEdit> m_address;
    Lifetime m_life;
};

} // namespace zd
