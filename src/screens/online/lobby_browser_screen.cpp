/*
 * Lists the open lobbies, keeps the list fresh and joins one with the deck selected beforehand.
 * Three things decide what is seen: m_isJoining, m_isLoading and m_error, with m_lobbies behind
 * them; view() ranks them and _applyState shows the matching page, so every change to them is
 * followed by _applyState. A fetched list goes into LobbyListModel, which reports only the
 * differences, and its signals build or refill the card widgets laid over the rows. Fetching and
 * joining are coroutines that may outlive the screen, so they check a life guard before touching
 * its members after an await.
 */
#include "screens/online/lobby_browser_screen.h"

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
#include "services/auth_service.h"
#include "widgets/app_bar_button.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScroller>
#include <QScrollerProperties>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace zd {

namespace {

using namespace MaterialColors;

// Also the divisor that estimates how many rows fit in view in _buildVisibleCards.
constexpr int kLobbyCardHeight = 84;
// QListView puts its spacing on every side of an item, so the list is given half: 5 below one card
// and 5 above the next make 10.
constexpr int kLobbyCardSpacing = 10;
const char* const kInvalidDeckText = "Invalid deck — please re-save it in the Deck Builder";

// One line of plain text cut with an ellipsis to the width it is given: lobby and host names are
// other players' choices and may be of any length.
class LobbyElidedLabel : public QLabel {
public:
    // The Ignored width policy lets the layout set the width without asking the text, so a very
    // long name cannot widen the card.
    LobbyElidedLabel(int size, QRgb color, bool bold) {
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent; %3")
                          .arg(onlineCss(color))
                          .arg(size)
                          .arg(bold ? QStringLiteral("font-weight: bold;") : QString()));
    }
    void setFullText(const QString& text) {
        // One line: a line break the name may carry is shown as a space.
        QString line = text;
        // Each character is replaced by itself, so a "\r\n" pair turns into two spaces.
        line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        m_full = line;
        setToolTip(QString());
        elide();
    }
    const QString& fullText() const { return m_full; }

protected:
    // Cut again from the full text, so a label that grows gets back the words it had lost.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() {
        // The font size comes from the style sheet and reaches font() only once the label is
        // polished. Measured earlier, the text would be cut for the wrong font.
        ensurePolished();
        setText(QFontMetrics(font()).elidedText(m_full, Qt::ElideRight, std::max(0, width())));
    }
    QString m_full;
};

// Serves both Refresh on the empty page (outlined) and Retry on the error page (filled). The icon
// is drawn in a fixed colour, so it has to be chosen to match the style.
QPushButton* lobbyBrowserButton(const QString& text, const QString& name, bool outlined) {
    QPushButton* button =
        onlineButton(text, name,
                     outlined ? onlineOutlinedButtonCss(deepPurple.shade(100), QStringLiteral("9px 28px"))
                              : onlineFilledButtonCss(deepPurple.shade(500), QStringLiteral("10px 28px")));
    button->setIcon(MaterialIcons::icon(MaterialIcons::refresh, 20,
                                        outlined ? QColor::fromRgba(deepPurple.shade(100)) : QColor(Qt::white)));
    return button;
}

// Every row is one card high; the cards themselves are widgets laid over the rows.
class LobbyRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The constant height is what allows setUniformItemSizes on the list.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {std::max(1, option.rect.width()), kLobbyCardHeight};
    }
    // Draws nothing on purpose: otherwise the model's display text would show through behind or
    // around the cards.
    void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
};

// The ids are not compared, because the caller has already matched them. The age text is, so an
// otherwise unchanged lobby is reported when "59s ago" becomes "1m ago".
bool sameLobby(const LobbyListModel::Row& row, const LobbyInfo& lobby, const QString& age) {
    return row.age == age && row.lobby.hostUsername == lobby.hostUsername && row.lobby.hostElo == lobby.hostElo &&
           row.lobby.lobbyName == lobby.lobbyName && row.lobby.createdAt == lobby.createdAt;
}

} // namespace

// --- The model ---

int LobbyListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a row has no children, so a valid parent gives 0.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant LobbyListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(row.lobby.lobbyName);
    }
    if (role == Qt::ToolTipRole) {
        return row.age;
    }
    return {};
}

// Turns the current rows into the new list with as few signals as it can, because the view drops
// the card widget of a removed or reset row. With rows A B C D and the new list A C X D, B is
// removed, X is inserted at row 2, and A, C and D keep their cards. Repeated ids or a changed
// order make such matching unreliable, and then the model is reset.
void LobbyListModel::setLobbies(const std::vector<LobbyInfo>& lobbies,
                                const std::function<QString(const QDateTime&)>& age) {
    std::unordered_map<std::string, std::size_t> incoming;
    for (std::size_t i = 0; i < lobbies.size(); ++i) {
        // emplace keeps the first of two equal ids, so a map smaller than the list reveals a
        // duplicate.
        incoming.emplace(lobbies[i].lobbyId, i);
    }
    std::unordered_set<std::string> present;
    bool duplicates = incoming.size() != lobbies.size();
    for (const Row& row : m_rows) {
        duplicates = duplicates || !present.insert(row.lobby.lobbyId).second;
    }
    // The rows that stay must keep their order among the new ones, or the rows are rebuilt.
    bool ordered = !duplicates;
    // The surviving rows must map to rising positions. Rows A B against a new list B A give 1 and
    // then 0, which fails. The flag first is needed because the first position may be 0, which is
    // not greater than the initial last.
    std::size_t last = 0;
    bool first = true;
    for (const Row& row : m_rows) {
        const auto found = incoming.find(row.lobby.lobbyId);
        if (!ordered || found == incoming.end()) {
            continue;
        }
        ordered = first || found->second > last;
        last = found->second;
        first = false;
    }
    if (!ordered) {
        // A reset discards all card widgets; the modelReset connection then builds those in view
        // again.
        beginResetModel();
        m_rows.clear();
        for (const LobbyInfo& lobby : lobbies) {
            m_rows.push_back({lobby, age(lobby.createdAt)});
        }
        endResetModel();
        return;
    }
    // The lobbies gone, from the bottom up, a run of neighbours at a time.
    for (int end = static_cast<int>(m_rows.size()) - 1; end >= 0;) {
        if (incoming.count(m_rows[static_cast<std::size_t>(end)].lobby.lobbyId) != 0) {
            --end;
            continue;
        }
        // Widens the run upwards as long as the neighbour is gone too, so that neighbours leave
        // with one signal. Working from the bottom keeps the row numbers above still valid.
        int begin = end;
        while (begin > 0 && incoming.count(m_rows[static_cast<std::size_t>(begin - 1)].lobby.lobbyId) == 0) {
            --begin;
        }
        // The model's bounds include the last row while erase excludes its end, hence the + 1. The
        // change to m_rows must lie between the begin and end calls, or the view loses track of
        // the rows.
        beginRemoveRows({}, begin, end);
        m_rows.erase(m_rows.begin() + begin, m_rows.begin() + end + 1);
        endRemoveRows();
        end = begin - 1;
    }
    // Then the new ones in their places, and the changed ones told.
    std::size_t at = 0;
    // at walks the rows and next the new list. Every row left is in the new list and in the same
    // order, so a mismatch can only mean that new lobbies belong before row at.
    std::size_t next = 0;
    int changedFirst = -1;
    int changedLast = -1;
    // Joins changed neighbours into one signal: changes in rows 1 and 2 send a single dataChanged
    // for 1 to 2. It is sent before an unchanged row or an insertion is passed, so the range
    // covers changed rows alone.
    const auto flushChanged = [&] {
        if (changedFirst >= 0) {
            emit dataChanged(index(changedFirst), index(changedLast));
            changedFirst = changedLast = -1;
        }
    };
    while (next < lobbies.size()) {
        if (at < m_rows.size() && m_rows[at].lobby.lobbyId == lobbies[next].lobbyId) {
            const QString text = age(lobbies[next].createdAt);
            if (!sameLobby(m_rows[at], lobbies[next], text)) {
                m_rows[at] = {lobbies[next], text};
                if (changedFirst < 0) {
                    changedFirst = static_cast<int>(at);
                }
                changedLast = static_cast<int>(at);
            } else {
                flushChanged();
            }
            ++at;
            ++next;
            continue;
        }
        flushChanged();
        std::size_t runEnd = next;
        // The run of new lobbies ends at the one that matches the current row, or at the end of
        // the list when no rows are left.
        while (runEnd < lobbies.size() &&
               (at >= m_rows.size() || lobbies[runEnd].lobbyId != m_rows[at].lobby.lobbyId)) {
            ++runEnd;
        }
        const int count = static_cast<int>(runEnd - next);
        beginInsertRows({}, static_cast<int>(at), static_cast<int>(at) + count - 1);
        std::vector<Row> added;
        added.reserve(static_cast<std::size_t>(count));
        for (std::size_t i = next; i < runEnd; ++i) {
            added.push_back({lobbies[i], age(lobbies[i].createdAt)});
        }
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
        endInsertRows();
        // Steps over the inserted rows, so at points again at the old row that follows them.
        at += added.size();
        next = runEnd;
    }
    // A run of changes that reaches the last row has not been sent yet.
    flushChanged();
}

// --- The screen ---

LobbyBrowserScreen::LobbyBrowserScreen(std::vector<SqlRow> savedDecks, int selectedDeckIndex, QWidget* parent,
                                       Options options)
    : QWidget(parent), m_savedDecks(std::move(savedDecks)), m_selectedDeckIndex(selectedDeckIndex),
      m_timers(options.timers ? *options.timers : TimerSource::real()), m_now(std::move(options.now)),
      m_lobbyService(std::make_shared<LobbyService>(AuthService::instance())) {
    // First in: the full-screen listener, then everything of the screen's own.
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { _applyState(); });
    // The clock can be passed in through the options; without one the current UTC time is used.
    if (!m_now) {
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
    }
    setObjectName("LobbyBrowserScreen");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#LobbyBrowserScreen { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                 " stop:0 #2A1B47, stop:1 #000000); }"));
    // Must exist before _buildPage, which attaches the list and its signal handlers to it.
    m_model = new LobbyListModel(this);
    _buildPage();
    _applyState();
    // The first load starts at once instead of waiting for the timer.
    detach(_fetchLobbies(), "LobbyBrowserScreen._fetchLobbies");
    m_refreshTimer = m_timers.makeTimer(true, [this] { detach(_fetchLobbies(), "LobbyBrowserScreen._fetchLobbies"); });
    m_refreshTimer->start(kRefreshPeriodMs);
}

// The life ends before anything else, so waiting coroutines stop using the screen. The timer goes
// next, so that it starts no further load during the teardown.
LobbyBrowserScreen::~LobbyBrowserScreen() {
    m_life.end();
    m_refreshTimer.reset();
    if (m_list) {
        QScroller::ungrabGesture(m_list->viewport());
    }
    // Last out.
    m_fullscreen.reset();
}

// The order of the checks is the ranking: joining hides everything, and an error hides lobbies
// that are already loaded. After a failed join with three lobbies in the list the error page
// shows, not the list.
LobbyBrowserScreen::View LobbyBrowserScreen::view() const {
    if (m_isJoining) {
        return View::joining;
    }
    if (m_isLoading) {
        return View::loading;
    }
    if (m_error) {
        return View::error;
    }
    return m_lobbies.empty() ? View::empty : View::list;
}

// Null is a normal answer here: a row that has not come into view has no card yet, so callers must
// check.
QWidget* LobbyBrowserScreen::cardAt(int row) const {
    if (!m_list || row < 0 || row >= m_model->rowCount()) {
        return nullptr;
    }
    return m_list->indexWidget(m_model->index(row));
}

// Each unit is cut, not rounded: 59 gives "59s ago", 3599 gives "59m ago" and 3600 "1h ago". Hours
// are the largest unit, so 25 hours read "25h ago".
QString LobbyBrowserScreen::timeAgo(const QDateTime& createdAt, const QDateTime& now) {
    // Whole seconds, cut toward zero; a creation time ahead of this clock stays negative.
    const qint64 seconds = createdAt.toUTC().msecsTo(now.toUTC()) / 1000;
    if (seconds < 60) {
        return QString::number(seconds) + QStringLiteral("s ago");
    }
    const qint64 minutes = seconds / 60;
    if (minutes >= 60) {
        return QString::number(minutes / 60) + QStringLiteral("h ago");
    }
    return QString::number(minutes) + QStringLiteral("m ago");
}

QString LobbyBrowserScreen::_timeAgo(const QDateTime& createdAt) const { return timeAgo(createdAt, m_now()); }

QCoro::Task<void> LobbyBrowserScreen::_fetchLobbies() {
    const LifeGuard life = m_life.guard();
    // A shared copy keeps the service alive for the whole request, even if the screen is closed
    // meanwhile.
    const std::shared_ptr<LobbyService> service = m_lobbyService;
    std::vector<LobbyInfo> lobbies;
    std::optional<std::string> failure;
    try {
        lobbies = co_await service->listLobbies();
    } catch (const std::exception& error) {
        failure = std::string("Exception: ") + error.what();
    }
    if (failure) {
        // Logged before the guard is checked, which is fine because it uses only local values.
        logLine("[LobbyBrowser] Error fetching lobbies: " + *failure);
        // Only a load that no list has answered yet shows its failure; later ones leave the
        // list, or the error a failed join left, as it is.
        if (life && m_isLoading) {
            m_isLoading = false;
            m_error = "Failed to load lobbies: " + *failure;
            _applyState();
        }
        co_return;
    }
    if (!life) {
        co_return;
    }
    // Stored before the model changes: the model's signals build cards, and a card's Join button
    // looks its lobby up in m_lobbies.
    m_lobbies = std::move(lobbies);
    m_isLoading = false;
    // A list that arrives also clears the error left by a failed join, and so brings the list or
    // the empty page back.
    m_error.reset();
    // The model computes the ages itself on each load, which is what moves them on for lobbies
    // that did not change.
    m_model->setLobbies(m_lobbies, [this](const QDateTime& createdAt) { return _timeAgo(createdAt); });
    _applyState();
}

// Setting m_isLoading does more than show the spinner: only while it is set does _fetchLobbies put
// a failure on the page, so a second failure is shown again.
void LobbyBrowserScreen::_retry() {
    m_isLoading = true;
    m_error.reset();
    _applyState();
    detach(_fetchLobbies(), "LobbyBrowserScreen._fetchLobbies");
}

void LobbyBrowserScreen::_pullToRefresh() {
    // One pull at a time: wheel and drag events come in bursts, and each would start another
    // request.
    if (m_pullRefreshing) {
        return;
    }
    m_pullRefreshing = true;
    if (m_pullSpinner) {
        m_pullSpinner->show();
    }
    const LifeGuard life = m_life.guard();
    // The coroutine lambda captures nothing and takes the screen and the guard as parameters.
    // Parameters are copied into the coroutine's frame, while captures would die with the
    // temporary lambda at the end of this statement.
    detach(
        [](LobbyBrowserScreen* screen, LifeGuard guard) -> QCoro::Task<void> {
            // _fetchLobbies catches standard exceptions itself, so the spinner is hidden after a
            // failed load as well.
            co_await screen->_fetchLobbies();
            if (guard) {
                screen->m_pullRefreshing = false;
                if (screen->m_pullSpinner) {
                    screen->m_pullSpinner->hide();
                }
            }
        }(this, life),
        "LobbyBrowserScreen._pullToRefresh");
}

// Checks the selected deck, uploads it, claims the lobby, enters the game server's room and opens
// the match. A failure at any step throws to the one handler below. The lobby is taken by value,
// because a reload can replace m_lobbies during the waits.
QCoro::Task<void> LobbyBrowserScreen::_joinLobby(LobbyInfo lobby) {
    // A second press while a join is running does nothing.
    if (m_isJoining) {
        co_return;
    }
    const LifeGuard life = m_life.guard();
    m_isJoining = true;
    m_error.reset();
    _applyState();
    // Local handles for the steps that go on without the screen; reading the members after an
    // await would not be allowed then.
    const std::shared_ptr<LobbyService> service = m_lobbyService;
    TimerSource& timers = m_timers;
    std::string failure;
    try {
        // An index of -1, or one past the end, gives no record and ends in the invalid deck
        // message. The pointer leads into m_savedDecks and is used only before the first await.
        const SqlRow* record =
            m_selectedDeckIndex >= 0 && static_cast<std::size_t>(m_selectedDeckIndex) < m_savedDecks.size()
                ? &m_savedDecks[static_cast<std::size_t>(m_selectedDeckIndex)]
                : nullptr;
        if (record == nullptr || !record->is_object()) {
            throw std::runtime_error(kInvalidDeckText);
        }
        const auto deckField = record->find("deck_id");
        if (deckField == record->end() || !deckField->is_number_integer()) {
            throw std::runtime_error(kInvalidDeckText);
        }
        const int64_t deckId = deckField->get<int64_t>();
        std::optional<std::string> castleCardId;
        // A deck without a castle, by a missing or a null field, is accepted and leaves the id
        // unset. A value that is not text is refused.
        const auto castleField = record->find("castle_card_id");
        if (castleField != record->end() && !castleField->is_null()) {
            if (!castleField->is_string()) {
                throw std::runtime_error(kInvalidDeckText);
            }
            castleCardId = castleField->get<std::string>();
        }

        // From here the upload and the lobby's claim go through even when the player leaves:
        // only what follows them needs the screen.
        logLine("[LobbyBrowser] Syncing deck to server...");
        QCoro::Task<std::optional<SavedDeck>> loading = DatabaseHelper::instance().loadDeckById(deckId);
        std::optional<SavedDeck> saved = co_await std::move(loading);
        if (!saved) {
            throw std::runtime_error("Could not load deck data");
        }
        QCoro::Task<std::string> upload = AuthService::instance().syncDeckToServer(std::move(*saved));
        const std::string serverDeckId = co_await std::move(upload);
        logLine("[LobbyBrowser] Deck synced: " + serverDeckId);
        logLine("[LobbyBrowser] Joining lobby " + lobby.lobbyId + "...");
        QCoro::Task<LobbyJoinedInfo> claim = service->joinLobby(lobby.lobbyId, serverDeckId);
        const LobbyJoinedInfo joined = co_await std::move(claim);
        logLine("[LobbyBrowser] Joined lobby, opponent: " + joined.opponentUsername);
        // The first guard check comes only after the claim. From here on the work needs the
        // screen, so a join whose player has left stops here.
        if (!life) {
            co_return;
        }

        logLine("[LobbyBrowser] Connecting to game server at " + joined.gameServerUrl);
        // Kept in a variable because it is used twice: to enter the room and again by the match
        // screen.
        const JoinRequestFields request = signedInJoinRequest("Player", joined.gameToken, joined.roomId);
        // Named, not temporaries of the awaited call: g++ 12 destroys those twice.
        GameServerJoinTexts texts{.tag = "[LobbyBrowser]", .rejectedText = "Server rejected the connection"};
        QCoro::Task<GameServerRoom> entering =
            joinGameServerRoom(joined.gameServerUrl, request, std::move(texts), this, timers);
        // The guard is read after this await and its answer passed on with the room, instead of
        // returning here while holding a room that was just entered.
        GameServerRoom room = co_await std::move(entering);
        // The player number of the lobby's reply, not the room's answer: the service seats them.
        openRoomMatchInPlaceOf(this, static_cast<bool>(life), std::move(room),
                               [&](std::unique_ptr<GameConnection> connection) {
                                   return onlineMatchScreen({.playerNumber = joined.playerNumber,
                                                             .gameServerUrl = joined.gameServerUrl,
                                                             .opponent = joined.opponentUsername,
                                                             .deckId = deckId,
                                                             .castleCardId = castleCardId},
                                                            std::move(connection), request, m_timers);
                               });
        // m_isJoining stays set on this path, so the page does not fall back to the list.
        co_return;
    } catch (const std::exception& error) {
        // Only the text leaves the handler; the clean-up below then runs as ordinary code.
        failure = std::string("Exception: ") + error.what();
    }
    logLine("[LobbyBrowser] Join error: " + failure);
    if (!life) {
        co_return;
    }
    // Cleared before _applyState, since joining outranks the error in view() and would hide it.
    m_isJoining = false;
    m_error = failure;
    _applyState();
    // A screen that is not inside a navigator skips the message; the error page still tells the
    // reason.
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showSnackBar(QStringLiteral("Failed to join: ") + QString::fromStdString(failure));
    }
    // The lobby may have been taken or closed, so the list is read again. The error page stays
    // until that load succeeds.
    detach(_fetchLobbies(), "LobbyBrowserScreen._fetchLobbies");
}

// --- The page ---

void LobbyBrowserScreen::_buildPage() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QToolButton* back = appBarBackButton(this, [this] { NavExt::backOrFallback(this, "/online-mode"); });
    m_refreshButton = appBarButton(MaterialIcons::refresh, QStringLiteral("Refresh"), QStringLiteral("refreshButton"));
    m_refreshButton->setStyleSheet(m_refreshButton->styleSheet() +
                                   QStringLiteral(" QToolButton:disabled { color: rgba(255,255,255,80); }"));
    // Does not set m_isLoading, so the current page stays up during the reload and a failure goes
    // only to the log.
    connect(m_refreshButton, &QToolButton::clicked, this,
            [this] { detach(_fetchLobbies(), "LobbyBrowserScreen._fetchLobbies"); });
    column->addWidget(onlineAppBar(deepPurple.shade(900), back, QStringLiteral("Browse Lobbies"), {m_refreshButton}));

    m_body = new QStackedWidget;
    m_body->setObjectName("body");
    m_body->setStyleSheet(QStringLiteral("QStackedWidget#body { background: transparent; }"));
    // All five pages are built once and kept; _applyState merely switches between them, so the
    // list keeps its cards while another page shows.
    m_joiningPage = _buildJoiningOverlay();
    m_loadingPage = _buildLoading();
    m_emptyPage = _buildEmptyState();
    m_listPage = _buildLobbyList();
    m_errorPage = _buildErrorState();
    for (QWidget* page : {m_joiningPage, m_loadingPage, m_emptyPage, m_listPage, m_errorPage}) {
        m_body->addWidget(page);
    }
    column->addWidget(m_body, 1);
}

QWidget* LobbyBrowserScreen::_buildJoiningOverlay() {
    auto* page = new QWidget;
    page->setObjectName("joiningOverlay");
    auto* column = new QVBoxLayout(page);
    // Equal stretches above and below the contents keep them in the middle at any height. The
    // other pages without a list do the same.
    column->addStretch(1);
    auto* spinner = new ProgressSpinner(56, 5.0, QColor::fromRgba(deepPurple.shade(200)));
    spinner->setObjectName("joiningSpinner");
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    QLabel* text = onlinePlainLabel(QStringLiteral("Joining game..."), 26, 0xFFFFFFFF, QStringLiteral("bold"));
    text->setObjectName("joiningText");
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch(1);
    return page;
}

// Seen until the first answer and again after Retry. Later reloads leave the current page in
// place.
QWidget* LobbyBrowserScreen::_buildLoading() {
    auto* page = new QWidget;
    page->setObjectName("loadingPage");
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* spinner = new ProgressSpinner(48, 4.5, QColor::fromRgba(deepPurple.shade(200)));
    spinner->setObjectName("loadingSpinner");
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// Shown when a load succeeded but returned no lobbies. Its button reloads like the one in the app
// bar.
QWidget* LobbyBrowserScreen::_buildEmptyState() {
    auto* page = new QWidget;
    page->setObjectName("emptyState");
    auto* column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(onlineIcon(MaterialIcons::meetingRoom, 96, deepPurple.shade(200), "emptyIcon"), 0,
                      Qt::AlignHCenter);
    QLabel* title = onlinePlainLabel(QStringLiteral("No open lobbies"), 26, 0xFFFFFFFF, QStringLiteral("bold"));
    title->setObjectName("emptyTitle");
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* lines = onlinePlainLabel(QStringLiteral("No one is hosting a game right now.\nGo back and host your own!"),
                                     16, grey.shade(400));
    lines->setObjectName("emptyText");
    lines->setAlignment(Qt::AlignCenter);
    column->addWidget(lines);
    column->addSpacing(12);
    QPushButton* refresh = lobbyBrowserButton(QStringLiteral("Refresh"), "emptyRefreshButton", true);
    connect(refresh, &QPushButton::clicked, this,
            [this] { detach(_fetchLobbies(), "LobbyBrowserScreen._fetchLobbies"); });
    column->addWidget(refresh, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget* LobbyBrowserScreen::_buildErrorState() {
    auto* page = new QWidget;
    page->setObjectName("errorState");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(48, 24, 48, 24);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(onlineIcon(MaterialIcons::error, 72, red.shade(300), "errorIcon"), 0, Qt::AlignHCenter);
    // Starts empty; _applyState fills it each time the error page is shown. It wraps because the
    // text of an exception can have any length.
    m_errorText = onlinePlainLabel(QString(), 17, red.shade(100));
    m_errorText->setObjectName("errorText");
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    column->addWidget(m_errorText);
    column->addSpacing(10);
    QPushButton* retry = lobbyBrowserButton(QStringLiteral("Retry"), "retryButton", false);
    connect(retry, &QPushButton::clicked, this, [this] { _retry(); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget* LobbyBrowserScreen::_buildLobbyList() {
    auto* page = new QWidget;
    page->setObjectName("lobbyList");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 4, 16, 4);
    column->setSpacing(0);
    // Stands in a row above the list, so showing it moves the list down instead of covering a
    // card.
    m_pullSpinner = new ProgressSpinner(26, 3.0, QColor::fromRgba(deepPurple.shade(200)));
    m_pullSpinner->setObjectName("pullSpinner");
    m_pullSpinner->hide();
    auto* pullRow = new QHBoxLayout;
    pullRow->setContentsMargins(0, 10, 0, 0);
    pullRow->addWidget(m_pullSpinner, 0, Qt::AlignHCenter);
    column->addLayout(pullRow);

    m_list = new QListView;
    m_list->setObjectName("lobbyListView");
    m_list->setModel(m_model);
    m_list->setItemDelegate(new LobbyRowDelegate(m_list));
    // Lets the view measure one row for all of them, which holds because the delegate gives every
    // row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(kLobbyCardSpacing / 2);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    // Scrolling by whole rows would make a drag jump from card to card.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"
                                         "QListView::item { background: transparent; }"));
    m_list->viewport()->setAutoFillBackground(false);
    // Wheel, scroll, resize and show events go to the viewport, not to the list itself, so the
    // filter has to sit there.
    m_list->viewport()->installEventFilter(this);
    // Pulled down with the mouse past its top, the list overshoots: that pull refreshes it.
    QScroller::grabGesture(m_list->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(m_list->viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    // Always on, so that a list too short to scroll can be pulled as well.
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn));
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    // The list can be dragged beyond its end by at most 0.4 of its height, 200 pixels of 500. The
    // pull distance that eventFilter asks for must stay within that to be reachable.
    properties.setScrollMetric(QScrollerProperties::OvershootDragDistanceFactor, 0.4);
    // The overshoot follows half the movement: 100 pixels of drag past the top move the list 50.
    properties.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0.5);
    // A press on a card's Join button reaches it at once.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    scroller->setScrollerProperties(properties);
    // The pull counts as over only when the list has come to rest; until then m_pullSpent blocks
    // another refresh from the same drag.
    connect(scroller, &QScroller::stateChanged, this, [this](QScroller::State state) {
        if (state == QScroller::Inactive) {
            m_pullSpent = false;
        }
    });
    // Scrolling and changes in the model can bring rows without a card into view. These handlers
    // are connected after setModel, so the view's own handlers for the same signals run first and
    // it already knows the new rows.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _buildVisibleCards(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { _buildVisibleCards(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { _buildVisibleCards(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { _buildVisibleCards(); });
    // A changed row keeps its widget and gets new contents, which avoids building the card again.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) { _refreshCards(first.row(), last.row()); });
    column->addWidget(m_list, 1);
    return page;
}

QWidget* LobbyBrowserScreen::_buildLobbyCard(int row) {
    auto* card = new QFrame;
    card->setObjectName("lobbyCard");
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("QFrame#lobbyCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(onlineCss(0xFF241C36), onlineCss(0xFF3E3159)));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(14);
    QLabel* badge = onlinePlainLabel(QString(), 20, 0xFFFFFFFF, QStringLiteral("bold"));
    badge->setObjectName("hostBadge");
    badge->setAlignment(Qt::AlignCenter);
    // A square of 46 with a corner radius of 23 is drawn as a circle; the two numbers go together.
    badge->setFixedSize(46, 46);
    badge->setStyleSheet(badge->styleSheet() +
                         QStringLiteral(" background: %1; border-radius: 23px;").arg(onlineCss(deepPurple.shade(400))));
    line->addWidget(badge);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = new LobbyElidedLabel(17, 0xFFFFFFFF, true);
    name->setObjectName("lobbyName");
    texts->addWidget(name);
    auto* details = new QHBoxLayout;
    details->setSpacing(10);
    auto* host = new LobbyElidedLabel(14, grey.shade(300), false);
    host->setObjectName("hostName");
    host->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The cap keeps a long host name from pushing the rating and the age out of the card.
    host->setMaximumWidth(320);
    details->addWidget(host, 0);
    QLabel* elo = onlinePlainLabel(QString(), 12, 0xFF1A1200, QStringLiteral("bold"));
    elo->setObjectName("eloBadge");
    elo->setStyleSheet(
        elo->styleSheet() +
        QStringLiteral(" background: %1; border-radius: 8px; padding: 2px 8px;").arg(onlineCss(amber.shade(600))));
    details->addWidget(elo, 0);
    QLabel* age = onlinePlainLabel(QString(), 13, grey.shade(500));
    age->setObjectName("lobbyAge");
    details->addWidget(age, 0);
    details->addStretch(1);
    texts->addLayout(details);
    line->addLayout(texts, 1);

    auto* join = new QPushButton(QStringLiteral("Join"));
    join->setObjectName("joinButton");
    join->setCursor(Qt::PointingHandCursor);
    join->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 10px;"
                                       " font-size: 15px; font-weight: bold; padding: 9px 26px; }"
                                       "QPushButton:hover { background: %2; }"
                                       "QPushButton:disabled { color: %3; background: %4; }")
                            .arg(onlineCss(deepPurple.shade(500)), onlineCss(deepPurple.shade(400)),
                                 onlineCss(grey.shade(500)), onlineCss(grey.shade(800))));
    // The id is read from the card at the moment of the click, because _fillCard can write a new
    // one and the list may have been replaced since. If the lobby is no longer in the list, the
    // click does nothing.
    connect(join, &QPushButton::clicked, this, [this, card] {
        const std::string id = card->property("lobbyId").toString().toStdString();
        for (const LobbyInfo& lobby : m_lobbies) {
            if (lobby.lobbyId == id) {
                detach(_joinLobby(lobby), "LobbyBrowserScreen._joinLobby");
                return;
            }
        }
    });
    line->addWidget(join);
    _fillCard(card, m_model->rowAt(row));
    return card;
}

// Fills new cards and changed ones alike, so every field has to be set each time, or a card would
// keep an old value. The children are found by the names given in _buildLobbyCard.
void LobbyBrowserScreen::_fillCard(QWidget* card, const LobbyListModel::Row& row) {
    const LobbyInfo& lobby = row.lobby;
    card->setProperty("lobbyId", QString::fromStdString(lobby.lobbyId));
    const QString hostName = QString::fromStdString(lobby.hostUsername);
    if (auto* badge = card->findChild<QLabel*>("hostBadge")) {
        // The first letter of the host's name in upper case: "anna" shows "A", and an empty name
        // shows a question mark.
        badge->setText(hostName.isEmpty() ? QStringLiteral("?") : QString(hostName.front()).toUpper());
    }
    // LobbyElidedLabel has no Q_OBJECT of its own, so findChild looks for a QLabel and
    // dynamic_cast does the rest. Setting the text through setFullText matters, because a plain
    // setText would be lost at the next resize.
    if (auto* name = dynamic_cast<LobbyElidedLabel*>(card->findChild<QLabel*>("lobbyName"))) {
        name->setFullText(lobby.lobbyName.empty() ? QStringLiteral("Game Lobby")
                                                  : QString::fromStdString(lobby.lobbyName));
    }
    if (auto* host = dynamic_cast<LobbyElidedLabel*>(card->findChild<QLabel*>("hostName"))) {
        host->setFullText(hostName);
        host->setVisible(!hostName.isEmpty());
    }
    if (auto* elo = card->findChild<QLabel*>("eloBadge")) {
        elo->setText(QStringLiteral("ELO ") + QString::number(lobby.hostElo));
    }
    if (auto* age = card->findChild<QLabel*>("lobbyAge")) {
        age->setText(row.age);
    }
    if (auto* join = card->findChild<QPushButton*>("joinButton")) {
        // A card built or refilled during a join must start with its button off, like the others.
        join->setEnabled(!m_isJoining);
    }
}

void LobbyBrowserScreen::_buildVisibleCards() {
    if (!m_list || m_model->rowCount() == 0) {
        return;
    }
    // Rows are built as they come into view (and one beyond each end), never all at once.
    const QRect area = m_list->viewport()->rect();
    // Probes the middle of the first and last visible lines. A probe can miss, for instance in the
    // gap between two cards, and the code below then falls back to row 0 or to an estimate.
    QModelIndex top = m_list->indexAt(area.topLeft() + QPoint(area.width() / 2, 1));
    QModelIndex bottom = m_list->indexAt(QPoint(area.width() / 2, area.bottom() - 1));
    const int first = std::max(0, (top.isValid() ? top.row() : 0) - 1);
    // The estimate with first at 0 and a viewport 500 high: 500 / 84 is 5, plus 1 and 1 more makes
    // row 7, cut to the last row that exists.
    const int last = std::min(m_model->rowCount() - 1,
                              (bottom.isValid() ? bottom.row() : first + area.height() / kLobbyCardHeight + 1) + 1);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row);
        // A row that already has its card keeps it, so calling this often, as scrolling does,
        // costs little.
        if (m_list->indexWidget(index) == nullptr) {
            m_list->setIndexWidget(index, _buildLobbyCard(row));
        }
    }
}

// Rows without a card need nothing here: their card will read the current row from the model when
// it is built.
void LobbyBrowserScreen::_refreshCards(int first, int last) {
    for (int row = first; row <= last; ++row) {
        if (QWidget* card = cardAt(row)) {
            _fillCard(card, m_model->rowAt(row));
        }
    }
}

// Brings the page, the refresh button and the Join buttons in line with the state. It can be
// repeated at will, as it changes none of the flags itself.
void LobbyBrowserScreen::_applyState() {
    // The full-screen callback is set up before the page is built, so a call that early finds no
    // body and has nothing to do.
    if (!m_body) {
        return;
    }
    switch (view()) {
    case View::joining:
        m_body->setCurrentWidget(m_joiningPage);
        break;
    case View::loading:
        m_body->setCurrentWidget(m_loadingPage);
        break;
    case View::empty:
        m_body->setCurrentWidget(m_emptyPage);
        break;
    case View::list:
        m_body->setCurrentWidget(m_listPage);
        break;
    case View::error:
        m_errorText->setText(QString::fromStdString(m_error.value_or("An error occurred")));
        m_body->setCurrentWidget(m_errorPage);
        break;
    }
    // No reload by hand during a join; the Join buttons below follow the same flag.
    m_refreshButton->setEnabled(!m_isJoining);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (QWidget* card = cardAt(row)) {
            if (auto* join = card->findChild<QPushButton*>("joinButton")) {
                join->setEnabled(!m_isJoining);
            }
        }
    }
    // Done after the switch, so the rows are measured with the list page as the current one.
    if (view() == View::list) {
        _buildVisibleCards();
    }
}

bool LobbyBrowserScreen::eventFilter(QObject* watched, QEvent* event) {
    if (m_list && watched == m_list->viewport()) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
            // The filter sees the event before the viewport has handled it, when the rows are not
            // yet laid out for the new size. The queued call runs afterwards, and with the screen
            // as its context it is dropped if the screen is destroyed first.
            QMetaObject::invokeMethod(
                this, [this] { _buildVisibleCards(); }, Qt::QueuedConnection);
            break;
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            QScrollBar* bar = m_list->verticalScrollBar();
            // Turning the wheel up when the list already stands at its top counts as a pull, since
            // a wheel makes no overshoot.
            if (wheel->angleDelta().y() > 0 && bar->value() == bar->minimum()) {
                _pullToRefresh();
            }
            break;
        }
        case QEvent::Scroll: {
            // The scroller reports how far the list is dragged beyond its ends.
            const auto* scroll = static_cast<QScrollEvent*>(event);
            // Beyond the top the overshoot is negative, hence the sign change. The flag makes one
            // drag refresh once, although many scroll events arrive while it is held past the
            // limit.
            if (!m_pullSpent && scroll->contentPos().y() <= 0 && -scroll->overshootDistance().y() >= kPullDistancePx) {
                m_pullSpent = true;
                _pullToRefresh();
            }
            break;
        }
        default:
            break;
        }
    }
    // The filter consumes nothing itself, so the list still scrolls and resizes as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace zd
