#pragma once

// The ranked queue: the screen joins it with a deck already uploaded, shows the search while it
// runs and, when the service reports a match, enters the room on the game server and replaces
// itself by the networked match screen, which takes the open connection over.

#include "game/network/game_message.h"
#include "platform/lifetime.h"
#include "platform/timer_source.h"
#include "screens/online/pulsing_icon.h"
#include "services/matchmaking_service.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QLabel;

namespace zd {

class FullscreenAwareMixin;

class MatchmakingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;

    struct Arguments {
        // What the queue is joined with: the deck uploaded to the server.
        std::string serverDeckId;
        // The saved local deck, handed on to the match screen.
        std::optional<int64_t> deckId;
        std::optional<std::string> castleCardId;
    };

    explicit MatchmakingScreen(Arguments arguments, QWidget* parent = nullptr,
                               TimerSource& timers = TimerSource::real());
    ~MatchmakingScreen() override;

    MatchmakingStatus status() const { return m_status; }
    const std::string& statusText() const { return m_statusText; }
    const std::optional<std::string>& error() const { return m_error; }
    int elapsedSeconds() const { return m_elapsedSeconds; }
    bool isConnecting() const { return m_isConnecting; }
    MatchmakingService& matchmaking() const { return *m_matchmaking; }
    PulsingIcon* icon() const { return m_icon; }

    QCoro::Task<void> _startSearch();
    void _cancelSearch();
    void _retry();
    QCoro::Task<void> _onMatchFound(MatchFoundInfo info);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _onStatusChanged(MatchmakingStatus status);
    void _rebuild();
    QWidget* _buildBody();

    Arguments m_arguments;
    TimerSource& m_timers;
    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    std::unique_ptr<MatchmakingService> m_matchmaking;
    MatchmakingStatus m_status = MatchmakingStatus::idle;
    std::string m_statusText = "Joining queue...";
    std::optional<std::string> m_error;
    int m_elapsedSeconds = 0;
    std::unique_ptr<Timer> m_elapsedTimer;
    bool m_isConnecting = false;
    // Cancel sent the leave request already.
    bool m_leftQueue = false;
    QPointer<QWidget> m_content;
    QPointer<PulsingIcon> m_icon;
    QPointer<QLabel> m_seconds;
    Lifetime m_life;
};

} // namespace zd
