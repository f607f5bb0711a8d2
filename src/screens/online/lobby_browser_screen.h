#pragma once

// The open lobbies of the online service, refreshed every 5 s, and the join of one: the chosen
// saved deck is uploaded, the lobby claimed, the game server's room entered, and the networked
// match screen replaces this one with the open connection.

#include "data/database_helper.h"
#include "platform/lifetime.h"
#include "platform/timer_source.h"
#include "services/lobby_service.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace zd {

class FullscreenAwareMixin;
class ProgressSpinner;

// The lobbies as the list shows them, in the server's order. A new list is merged into the rows
// there are: a lobby still listed keeps its row (and the card built for it), one gone loses its
// row, a new one gets a row where the server put it; only a change of order resets the model.
class LobbyListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        LobbyInfo lobby;
        QString age;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const Row& rowAt(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    // Replaces the rows by lobbies, each with its age text.
    void setLobbies(const std::vector<LobbyInfo>& lobbies, const std::function<QString(const QDateTime&)>& age);

private:
    std::vector<Row> m_rows;
};

// What a test replaces of the browser's surroundings.
struct LobbyBrowserOptions {
    // The refresh timer and the game server's answer wait; a test's manual clock.
    TimerSource* timers = nullptr;
    // The current time for the lobbies' ages; the system clock when empty.
    std::function<QDateTime()> now{};
};

class LobbyBrowserScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshPeriodMs = 5000;
    // How far the list is pulled past its top before it refreshes.
    static constexpr int kPullDistancePx = 48;

    enum class View { joining, loading, empty, list, error };

    using Options = LobbyBrowserOptions;

    // savedDecks are the rows of the saved decks as the online hub read them; the one at
    // selectedDeckIndex is the deck a join uploads.
    LobbyBrowserScreen(std::vector<SqlRow> savedDecks, int selectedDeckIndex, QWidget* parent = nullptr,
                       Options options = {});
    ~LobbyBrowserScreen() override;

    const std::vector<LobbyInfo>& lobbies() const { return m_lobbies; }
    bool isLoading() const { return m_isLoading; }
    bool isJoining() const { return m_isJoining; }
    const std::optional<std::string>& error() const { return m_error; }
    View view() const;
    LobbyListModel* model() const { return m_model; }
    QListView* listView() const { return m_list; }
    // The card shown for a row, or nullptr while the row has not been scrolled into view.
    QWidget* cardAt(int row) const;
    bool isPullRefreshing() const { return m_pullRefreshing; }

    // The age of a lobby made at createdAt, seen at now: whole seconds under a minute, then
    // whole minutes under an hour, then whole hours ("59s ago", "1m ago", "48h ago").
    static QString timeAgo(const QDateTime& createdAt, const QDateTime& now);
    QString _timeAgo(const QDateTime& createdAt) const;

    QCoro::Task<void> _fetchLobbies();
    QCoro::Task<void> _joinLobby(LobbyInfo lobby);
    // The error state's "Retry": the spinner, then a load.
    void _retry();
    // The list pulled down past its top, or the wheel turned up there: a load, with the small
    // spinner above the list until it ends. Ignored while such a load runs.
    void _pullToRefresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _buildPage();
    QWidget* _buildJoiningOverlay();
    QWidget* _buildLoading();
    QWidget* _buildEmptyState();
    QWidget* _buildLobbyList();
    QWidget* _buildErrorState();
    QWidget* _buildLobbyCard(int row);
    void _fillCard(QWidget* card, const LobbyListModel::Row& row);
    void _buildVisibleCards();
    void _refreshCards(int first, int last);
    void _applyState();

    std::vector<SqlRow> m_savedDecks;
    int m_selectedDeckIndex;
    TimerSource& m_timers;
    std::function<QDateTime()> m_now;
    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    // Shared with the requests in flight, which may outlive the screen.
    std::shared_ptr<LobbyService> m_lobbyService;
    std::vector<LobbyInfo> m_lobbies;
    bool m_isLoading = true;
    bool m_isJoining = false;
    std::optional<std::string> m_error;
    std::unique_ptr<Timer> m_refreshTimer;
    bool m_pullRefreshing = false;
    // A drag past the top refreshes once, until the scroller comes to rest.
    bool m_pullSpent = false;

    LobbyListModel* m_model = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_joiningPage = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_errorPage = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_errorText = nullptr;
    QToolButton* m_refreshButton = nullptr;
    ProgressSpinner* m_pullSpinner = nullptr;
    Lifetime m_life;
};

} // namespace zd
