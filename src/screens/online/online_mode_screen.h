#pragma once

// The hub of online play: it restores the account, offers the login while logged out and, while
// logged in, shows the profile, the saved decks to choose from and the ways into a match: the
// ranked queue, a hosted lobby, the lobby browser and, when the service knows one, the player's
// unfinished game.

#include "data/database_helper.h"
#include "platform/lifetime.h"
#include "platform/timer_source.h"
#include "services/auth_service.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class FullscreenAwareMixin;

// What a test replaces of the hub's surroundings.
struct OnlineModeOptions {
    // The automatic queue's delay, the game server's answer wait and the pages opened from here;
    // a test's manual clock.
    TimerSource* timers = nullptr;
};

class OnlineModeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAutoQueueDelayMs = 500;
    static constexpr int kSnackBarMs = 4000;

    using Options = OnlineModeOptions;

    explicit OnlineModeScreen(QWidget* parent = nullptr, Options options = {});
    ~OnlineModeScreen() override;

    bool isLoading() const { return m_isLoading; }
    bool isLoadingDecks() const { return m_isLoadingDecks; }
    bool isSyncing() const { return m_isSyncing; }
    bool isReconnecting() const { return m_isReconnecting; }
    const std::vector<SqlRow>& decks() const { return m_decks; }
    const std::optional<int>& selectedDeckIndex() const { return m_selectedDeckIndex; }
    const std::optional<ActiveGameInfo>& activeGame() const { return m_activeGame; }

    // Wins of matches played as a whole percentage, halves rounded up; 0 before the first match.
    static int64_t winRate(int64_t wins, int64_t matchesPlayed);

    void _selectDeck(int index);
    QCoro::Task<void> _findMatch();
    QCoro::Task<void> _hostGame();
    void _browseLobbies();
    QCoro::Task<void> _rejoinGame();
    QCoro::Task<void> _login();
    QCoro::Task<void> _logout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> _initialize();
    QCoro::Task<void> _loadDecks();
    // The checks before each of the three match buttons; false after showing why not.
    bool _validateDeck();
    // The selected deck, checked and holding its id, for a button that uploads it (none while a
    // sync runs, and none after the snack bar that says why not).
    std::optional<SqlRow> _deckForUpload();
    // The selected deck uploaded; nothing after the failure's snack bar (or when the screen went).
    QCoro::Task<std::optional<std::string>> _syncSelectedDeck(LifeGuard life);
    // Uploads the selected deck, then opens the page made for its server id at the route; the
    // buttons come back either way, unless the screen went while it waited.
    QCoro::Task<void> _syncThenOpen(std::function<QWidget*(const std::string&)> page, std::string route);
    QCoro::Task<std::optional<std::string>> _askLobbyName();
    void _snack(const QString& text);
    bool _matchButtonsEnabled() const;
    void _rebuild();
    QWidget* _buildLoggedOut();
    QWidget* _buildLoggedIn();
    QWidget* _buildActiveGamePanel();
    QWidget* _buildProfileCard();
    QWidget* _buildDeckList();
    QWidget* _buildDeckRow(int index);

    TimerSource& m_timers;
    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    bool m_isLoading = true;
    std::vector<SqlRow> m_decks;
    bool m_isLoadingDecks = true;
    std::optional<int> m_selectedDeckIndex;
    std::optional<ActiveGameInfo> m_activeGame;
    bool m_isReconnecting = false;
    bool m_isSyncing = false;
    QPointer<QWidget> m_content;
    Lifetime m_life;
};

} // namespace zd
