#pragma once

// Hosting a LAN game: the screen starts the game host and its announcement, shows how to reach
// this machine, waits for one player and then replaces itself by the networked match screen,
// which takes the host over. Leaving before a player joined stops the host; the announcement
// always ends with the screen.

#include "platform/lifetime.h"
#include "platform/timer_source.h"
#include "screens/online/lan_mode_screen.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class FullscreenAwareMixin;
class LanDiscovery;
class LanGameHost;

class LanHostScreen : public QWidget {
    Q_OBJECT
public:
    // After a player joined, the match starts this much later if the player is still there.
    static constexpr int kStartDelayMs = 500;

    explicit LanHostScreen(LanLaunchChoice choice, QWidget* parent = nullptr,
                           TimerSource& timers = TimerSource::real());
    ~LanHostScreen() override;

    bool isStarting() const { return m_isStarting; }
    const std::optional<std::string>& errorText() const { return m_errorText; }
    const std::optional<std::string>& joinedPlayerName() const { return m_joinedPlayerName; }
    const std::vector<std::string>& localIps() const { return m_localIps; }
    LanGameHost* host() const { return m_host.get(); }
    bool hasStartedGame() const { return m_started; }

    // Hands the host to the match screen, once; nothing while no player has joined.
    void _startGame();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> _startHosting();
    void _rebuild();
    QWidget* _buildBody();

    LanLaunchChoice m_choice;
    TimerSource& m_timers;
    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    std::unique_ptr<LanGameHost> m_host;
    std::unique_ptr<LanDiscovery> m_discovery;
    bool m_isStarting = true;
    std::optional<std::string> m_errorText;
    std::optional<std::string> m_joinedPlayerName;
    std::vector<std::string> m_localIps;
    bool m_started = false;
    QPointer<QWidget> m_content;
    Lifetime m_life;
};

} // namespace zd
