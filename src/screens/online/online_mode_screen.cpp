/*
 * Lets a signed-in player pick a saved deck and go on to matchmaking, a hosted lobby, the lobby
 * list or a match still in progress; signed out, it offers the login. The state lives in a few
 * members and in AuthService, and _rebuild draws the whole page from them, so a change of state
 * shows once _rebuild is called. The slow work runs in coroutines that hold a guard of m_life and
 * test it after waiting, before they touch the screen again. Finding a match and hosting share one
 * path: the deck is checked and copied, uploaded, and the next page is pushed with the id the
 * server gave it, while m_isSyncing keeps the match buttons disabled.
 */
#include "screens/online/online_mode_screen.h"

#include "screens/online/online_look.h"

#include "config/auto_test_config.h"
#include "game/network/game_connection.h"
#include "game/unified/game_mode_config.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/secure_store.h"
#include "screens/online/game_server_join.h"
#include "screens/online/lobby_browser_screen.h"
#include "screens/online/lobby_host_screen.h"
#include "screens/online/login_screen.h"
#include "screens/online/matchmaking_screen.h"
#include "screens/online/multiplayer_game_screen.h"
#include "services/card_loader_service.h"
#include "widgets/app_bar_button.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <any>
#include <stdexcept>

namespace zd {

namespace {

using namespace MaterialColors;

// Holds a dash outside ASCII, so it has to go through QString::fromUtf8. _deckForUpload shows it
// for a row without a whole-number deck_id.
const char* const kOnlineInvalidDeck = "Invalid deck — please re-save it in the Deck Builder";

QPushButton* onlineModeButton(const QString& text, const QString& name, char16_t glyph, QRgb fill) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(50);
    // The second colour is the same grey as the disabled text in the style sheet below, which
    // colours the text but not the icon.
    button->setIcon(MaterialIcons::icon(glyph, 22, Qt::white, QColor::fromRgba(grey.shade(500))));
    button->setIconSize(QSize(22, 22));
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 10px;"
                       " font-size: 16px; font-weight: bold; padding: 0 20px; }"
                       "QPushButton:disabled { color: %2; background: %3; }")
            .arg(onlineCss(fill), onlineCss(grey.shade(500)), onlineCss(grey.shade(800))));
    return button;
}

// A text of a deck row: a non-empty text value, else nothing.
std::optional<std::string> deckText(const SqlRow& deck, const char* key) {
    const auto found = deck.find(key);
    // The type is tested before the value is read, so a null or numeric column counts as missing,
    // just as an empty text does.
    if (found == deck.end() || !found->is_string() || found->get<std::string>().empty()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// A row the player taps to choose a deck: a button holding the row's labels.
class DeckRowButton : public QPushButton {
public:
    using QPushButton::QPushButton;
};

// A button busy with its work: a small white spinner at its left instead of its icon.
void showBusySpinner(QPushButton* button, const char* spinnerName) {
    // Meant for a button made in the same rebuild: it installs a layout on the button, and a
    // widget takes only one. The button goes on drawing its own text, with the spinner laid over
    // its left edge.
    button->setIcon(QIcon());
    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(18, 0, 0, 0);
    auto* spinner = new ProgressSpinner(20, 2.5, QColor(Qt::white));
    spinner->setObjectName(spinnerName);
    // Without this the spinner, a child lying on the button, would take the pointer events in its
    // place.
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(spinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    line->addStretch(1);
}

} // namespace

OnlineModeScreen::OnlineModeScreen(QWidget* parent, Options options)
    : QWidget(parent), m_timers(options.timers ? *options.timers : TimerSource::real()) {
    // The callback redraws the page, so the mixin must not outlive the parts _rebuild uses; the
    // destructor drops it explicitly for that reason.
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { _rebuild(); });
    setObjectName("OnlineModeScreen");
    setAttribute(Qt::WA_StyledBackground);
    // Gives the screen a page before _initialize starts waiting; the later stages redraw it as
    // their results arrive.
    _rebuild();
    detach(_initialize(), "OnlineModeScreen._initialize");
}

OnlineModeScreen::~OnlineModeScreen() {
    // Ended first, so that a coroutine resumed from here on finds its guard false and leaves the
    // members alone. The mixin follows while the screen is still whole, since its callback calls
    // _rebuild.
    m_life.end();
    m_fullscreen.reset();
}

// Gives a whole percentage, and 0 when no match was played, which also keeps the division away
// from zero. Adding half the divisor before dividing does the rounding: 1 win in 8 gives (200 + 8)
// / 16 = 13 for 12.5, and 1 win in 3 gives (200 + 3) / 6 = 33.
int64_t OnlineModeScreen::winRate(int64_t wins, int64_t matchesPlayed) {
    if (matchesPlayed < 1) {
        return 0;
    }
    // wins × 100 / matches, the half rounded up, in whole numbers.
    return (200 * wins + matchesPlayed) / (2 * matchesPlayed);
}

// Runs the opening steps in order: the sign-in, the deck list, the refreshed profile, then the
// check for a running match, which needs a signed-in player. m_isLoading is cleared after all of
// them, so the redraw inside _loadDecks does not yet bring up the finished page. Errors of the
// profile and of the match check are logged and do not stop the rest.
QCoro::Task<void> OnlineModeScreen::_initialize() {
    const LifeGuard life = m_life.guard();
    AuthService& auth = AuthService::instance();
    // A sign-in read at start-up was read with its profile; one kept from an earlier visit has a
    // profile that a match since (won, lost, or left) may have changed.
    const bool keptSignIn = auth.token().has_value();
    if (!keptSignIn) {
        co_await auth.initialize();
        if (!life) {
            co_return;
        }
    }
    if (AutoTestConfig::isAutoLoginEnabled()) {
        const std::string name = AutoTestConfig::username().value_or("");
        // An absent username also compares unequal to the wanted name, so a sign-in without one is
        // logged out as well.
        if (auth.isLoggedIn() && auth.username() != name) {
            logLine("[OnlineMode] Auto-test: logging out " + auth.username().value_or("") + " to switch to " + name);
            co_await auth.logout();
        }
        // Asked anew after the logout above, so one branch serves both a switched account and a
        // missing sign-in. Between these waits only the service and local values are used, which
        // is why the guard is tested once, after the block.
        if (!auth.isLoggedIn()) {
            logLine("[OnlineMode] Auto-test: logging in as " + name);
            QCoro::Task<AuthResult> login = auth.login(name, AutoTestConfig::password().value_or(""));
            const AuthResult result = co_await std::move(login);
            // A refused login is not fatal: the screen carries on and ends up on the logged-out
            // view.
            if (!result.success) {
                logLine("[OnlineMode] Auto-test login failed: " + result.error.value_or(""));
            }
        }
        if (!life) {
            co_return;
        }
    }
    co_await _loadDecks();
    if (!life) {
        co_return;
    }
    // isLoggedIn is asked again because the automatic login above may have signed out the kept
    // account and then failed to sign in the other.
    if (keptSignIn && auth.isLoggedIn()) {
        try {
            co_await auth.getProfile();
        } catch (const std::exception& error) {
            // The profile read before stays on the card.
            logLine(std::string("[OnlineMode] Error refreshing profile: Exception: ") + error.what());
        }
        if (!life) {
            co_return;
        }
    }
    if (auth.isLoggedIn()) {
        // Kept in a local until the guard has been tested. A failed check leaves it empty, and the
        // page then shows no rejoin panel.
        std::optional<ActiveGameInfo> active;
        try {
            active = co_await auth.checkActiveGame();
        } catch (const std::exception& error) {
            logLine(std::string("[OnlineMode] Error checking active game: Exception: ") + error.what());
        }
        if (!life) {
            co_return;
        }
        m_activeGame = active;
    }
    m_isLoading = false;
    _rebuild();
    // A running match holds the automatic search back. The first deck is selected beforehand
    // because _findMatch refuses to start without a selection; it checks the deck again when the
    // timer fires.
    if (AutoTestConfig::autoQueue() && auth.isLoggedIn() && !m_activeGame && !m_decks.empty()) {
        m_selectedDeckIndex = 0;
        _rebuild();
        m_timers.singleShot(kAutoQueueDelayMs, this, [this] {
            logLine("[OnlineMode] Auto-test: triggering find match");
            detach(_findMatch(), "OnlineModeScreen._findMatch");
        });
    }
}

// Reads the decks into a local list and replaces m_decks only once every row has its card names.
// An error at any point, even in one card lookup, drops the new list and keeps the one shown
// before.
QCoro::Task<void> OnlineModeScreen::_loadDecks() {
    const LifeGuard life = m_life.guard();
    std::vector<SqlRow> rows;
    std::optional<std::string> failure;
    try {
        QCoro::Task<std::vector<SqlRow>> reading = DatabaseHelper::instance().getAllDecks();
        rows = co_await std::move(reading);
        CardLoaderService cards;
        // Pairs a column holding a card id with the extra column that receives the card's name.
        // The names are written into the row itself, where _buildDeckRow reads them by the same
        // keys, so the two places must agree.
        const std::vector<std::pair<const char*, const char*>> names{
            {"king_card_id", "_champion_name"}, {"castle_card_id", "_castle_name"}, {"relic_card_ids", "_relic_name"}};
        for (SqlRow& row : rows) {
            for (const auto& [idKey, nameKey] : names) {
                if (const std::optional<std::string> id = deckText(row, idKey)) {
                    QCoro::Task<CardModelPtr> lookup = cards.getCardById(*id);
                    const CardModelPtr card = co_await std::move(lookup);
                    // An unknown card stores an empty name, which deckText treats as missing, so
                    // the row reads "No Champion" or the like. A column without an id gets no name
                    // entry at all and looks the same.
                    row[nameKey] = card ? card->name : std::string();
                }
            }
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!life) {
        co_return;
    }
    if (failure) {
        logLine("[OnlineMode] Error loading decks: Exception: " + *failure);
    } else {
        m_decks = std::move(rows);
    }
    // Cleared after a failure too, so the spinner gives way to the earlier decks or to the "No
    // saved decks found." lines.
    m_isLoadingDecks = false;
    _rebuild();
}

// Outside a navigator there is nowhere to show the message and it is dropped.
void OnlineModeScreen::_snack(const QString& text) {
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showSnackBar(text, kSnackBarMs);
    }
}

// The optional is tested for holding a value, not for the value, so the deck at index 0 counts as
// chosen.
bool OnlineModeScreen::_matchButtonsEnabled() const { return !m_decks.empty() && m_selectedDeckIndex && !m_isSyncing; }

void OnlineModeScreen::_selectDeck(int index) {
    // An index outside the present list changes nothing and causes no redraw.
    if (index < 0 || static_cast<std::size_t>(index) >= m_decks.size()) {
        return;
    }
    m_selectedDeckIndex = index;
    _rebuild();
}

// Checks the selection first, since the relic test indexes m_decks with it, and tells the player
// why it refuses. Only the relic is demanded here; a deck without a champion or castle passes.
bool OnlineModeScreen::_validateDeck() {
    if (!m_selectedDeckIndex || *m_selectedDeckIndex < 0 ||
        static_cast<std::size_t>(*m_selectedDeckIndex) >= m_decks.size()) {
        _snack(QStringLiteral("Please select a deck first"));
        return false;
    }
    if (!deckText(m_decks[static_cast<std::size_t>(*m_selectedDeckIndex)], "relic_card_ids")) {
        _snack(QStringLiteral("Selected deck has no Relic — add one in the Deck Builder"));
        return false;
    }
    return true;
}

// The gate in front of an upload. A running upload is refused without a message; a bad selection
// or row is explained to the player. A returned row is known to hold a whole-number deck_id, which
// is why the callers read that field without checking.
std::optional<SqlRow> OnlineModeScreen::_deckForUpload() {
    if (m_isSyncing || !_validateDeck()) {
        return std::nullopt;
    }
    // A copy, because the callers go on using the row across waits in which _loadDecks may replace
    // m_decks.
    const SqlRow deck = m_decks[static_cast<std::size_t>(*m_selectedDeckIndex)];
    if (!deck.contains("deck_id") || !deck["deck_id"].is_number_integer()) {
        _snack(QString::fromUtf8(kOnlineInvalidDeck));
        return std::nullopt;
    }
    return deck;
}

// Uploads the selected deck and returns the server's id for it, or nothing after a failure that
// the player has been told about. The caller must have passed _deckForUpload, as the index and
// deck_id are used unchecked. It sets m_isSyncing and leaves it set: _syncThenOpen clears it,
// after the next page has been pushed.
QCoro::Task<std::optional<std::string>> OnlineModeScreen::_syncSelectedDeck(LifeGuard life) {
    const SqlRow deck = m_decks[static_cast<std::size_t>(*m_selectedDeckIndex)];
    const int64_t deckId = deck["deck_id"].get<int64_t>();
    m_isSyncing = true;
    _rebuild();
    std::optional<std::string> serverDeckId;
    std::string failure;
    try {
        QCoro::Task<std::optional<SavedDeck>> loading = DatabaseHelper::instance().loadDeckById(deckId);
        std::optional<SavedDeck> saved = co_await std::move(loading);
        if (!saved) {
            // Thrown inside the try so that a deck missing from the database takes the same way
            // out as a failed upload.
            throw std::runtime_error("Could not load deck data");
        }
        QCoro::Task<std::string> upload = AuthService::instance().syncDeckToServer(std::move(*saved));
        serverDeckId = co_await std::move(upload);
    } catch (const std::exception& error) {
        failure = std::string("Exception: ") + error.what();
    }
    // The first use of the screen after the waits. If it has gone, the failure passes without a
    // message.
    if (life && !serverDeckId) {
        _snack(QStringLiteral("Failed to sync deck: ") + QString::fromStdString(failure));
    }
    co_return serverDeckId;
}

QCoro::Task<void> OnlineModeScreen::_findMatch() {
    const std::optional<SqlRow> picked = _deckForUpload();
    if (!picked) {
        co_return;
    }
    // Refers into the local copy, which lives in the coroutine's frame until the function ends.
    const SqlRow& deck = *picked;
    const int64_t deckId = deck["deck_id"].get<int64_t>();
    const std::optional<std::string> castleCardId = deckText(deck, "castle_card_id");
    // Builds the next page once the server's deck id is known. The deck's values are captured by
    // copy; the captured screen is needed for m_timers, and _syncThenOpen calls this only after
    // testing its guard.
    std::function<QWidget*(const std::string&)> page = [this, deckId,
                                                        castleCardId](const std::string& serverDeckId) -> QWidget* {
        return new MatchmakingScreen({.serverDeckId = serverDeckId, .deckId = deckId, .castleCardId = castleCardId},
                                     nullptr, m_timers);
    };
    // Awaited as a named task: a temporary in the awaited expression is not safe with this compiler.
    QCoro::Task<void> opening = _syncThenOpen(std::move(page), "/matchmaking");
    co_await std::move(opening);
}

// Uploads the deck, then builds and pushes the page that needs its server id. Both parameters are
// taken by value because the coroutine uses them after it has been suspended, when a caller's
// temporary could be gone.
QCoro::Task<void> OnlineModeScreen::_syncThenOpen(std::function<QWidget*(const std::string&)> page, std::string route) {
    const LifeGuard life = m_life.guard();
    QCoro::Task<std::optional<std::string>> syncing = _syncSelectedDeck(life);
    const std::optional<std::string> serverDeckId = co_await std::move(syncing);
    if (!life) {
        co_return;
    }
    if (serverDeckId) {
        // The page is built only when there is a navigator to receive it, so no widget is made
        // without an owner.
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->push(page(*serverDeckId), route);
        }
    }
    // Reached after a success and after a failure, so the match buttons work again when the player
    // comes back or wants to retry. Clearing it after the push keeps them disabled until the new
    // page is up.
    m_isSyncing = false;
    _rebuild();
}

// Asks for the lobby's name in a dialog and returns it trimmed. It returns nothing without a
// navigator, when the answer holds no text, and when the name is blank: "  Duel  " gives "Duel",
// while three spaces give nothing.
QCoro::Task<std::optional<std::string>> OnlineModeScreen::_askLobbyName() {
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    auto* dialog = new QWidget;
    dialog->setObjectName("lobbyNameDialog");
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setFixedWidth(420);
    dialog->setStyleSheet(
        QStringLiteral("QWidget#lobbyNameDialog { background: %1; border-radius: 16px; }").arg(onlineCss(0xFF2B2436)));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 14);
    column->setSpacing(16);
    column->addWidget(onlineText(QStringLiteral("Lobby Name"), "dialogTitle", 22, 0xFFFFFFFF));
    auto* field = new QLineEdit;
    field->setObjectName("lobbyNameField");
    field->setAccessibleName(QStringLiteral("Lobby Name"));
    // The limit cuts the preset text as well: a username of 95 characters plus the 7 of "'s Game"
    // makes 102, of which 100 stay.
    field->setMaxLength(100);
    field->setPlaceholderText(QStringLiteral("Enter a name for your lobby"));
    const std::optional<std::string>& username = AuthService::instance().username();
    field->setText(QString::fromStdString((username && !username->empty()) ? *username : std::string("Player")) +
                   QStringLiteral("'s Game"));
    field->setMinimumHeight(40);
    field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: rgba(255,255,255,16); border: none;"
                                        " border-bottom: 2px solid %1; font-size: 16px; padding: 4px 8px; }")
                             .arg(onlineCss(deepPurple.shade(300))));
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName("cancelButton");
    auto* create = new QPushButton(QStringLiteral("Create"));
    create->setObjectName("createButton");
    for (QPushButton* button : {cancel, create}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(button->text());
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                             " font-size: 15px; font-weight: bold; padding: 8px 14px; }")
                                  .arg(onlineCss(deepPurple.shade(200))));
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    // Shared by the Create button and the Enter key. The dialog is the context of the connections,
    // so they end with it and the plain pointers to it and its field hold; the navigator may go
    // earlier and is therefore held weakly.
    const auto accept = [navigator = QPointer<Navigator>(navigator), dialog, field] {
        if (navigator) {
            navigator->closeDialog(dialog, std::any(field->text().trimmed()));
        }
    };
    connect(create, &QPushButton::clicked, dialog, accept);
    connect(field, &QLineEdit::returnPressed, dialog, accept);
    connect(cancel, &QPushButton::clicked, dialog, [navigator = QPointer<Navigator>(navigator), dialog] {
        if (navigator) {
            navigator->closeDialog(dialog);
        }
    });
    // Queued because the dialog is not shown until showDialog below: the focus and the selection
    // are set on a later step of the event loop. With the field as context, the call lapses if the
    // field is destroyed first.
    QMetaObject::invokeMethod(
        field,
        [field] {
            field->setFocus();
            field->selectAll();
        },
        Qt::QueuedConnection);
    QCoro::Task<std::any> asking = navigator->showDialog(dialog, true);
    const std::any answer = co_await std::move(asking);
    // The pointer form of any_cast yields null for an answer that is not a QString, where the
    // other form would throw.
    const auto* text = std::any_cast<QString>(&answer);
    if (text == nullptr || text->isEmpty()) {
        co_return std::nullopt;
    }
    co_return text->toStdString();
}

// Checks the deck before asking for a name, so that the player does not type one for a deck that
// cannot be used. After that it follows _findMatch, with the name carried into the lobby page.
QCoro::Task<void> OnlineModeScreen::_hostGame() {
    const std::optional<SqlRow> picked = _deckForUpload();
    if (!picked) {
        co_return;
    }
    const SqlRow& deck = *picked;
    const LifeGuard life = m_life.guard();
    QCoro::Task<std::optional<std::string>> asking = _askLobbyName();
    const std::optional<std::string> lobbyName = co_await std::move(asking);
    // Tested again because the dialog may stay open for long: the screen may have gone, the player
    // may have cancelled, or another upload may have begun meanwhile.
    if (!life || !lobbyName || m_isSyncing) {
        co_return;
    }
    const int64_t deckId = deck["deck_id"].get<int64_t>();
    const std::optional<std::string> castleCardId = deckText(deck, "castle_card_id");
    std::function<QWidget*(const std::string&)> page =
        [this, deckId, castleCardId, name = *lobbyName](const std::string& serverDeckId) -> QWidget* {
        return new LobbyHostScreen(
            {.serverDeckId = serverDeckId, .deckId = deckId, .castleCardId = castleCardId, .lobbyName = name}, nullptr,
            m_timers);
    };
    QCoro::Task<void> opening = _syncThenOpen(std::move(page), "/lobby-host");
    co_await std::move(opening);
}

// Uploads nothing itself: the lobby page is given the deck list and the chosen index.
// _validateDeck makes the dereference of the index valid.
void OnlineModeScreen::_browseLobbies() {
    if (!_validateDeck()) {
        return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->push(new LobbyBrowserScreen(m_decks, *m_selectedDeckIndex, nullptr, {.timers = &m_timers}),
                        "/lobby-browser");
    }
}

// Enters the game server's room of the match found by _initialize and opens the match in place of
// this screen. Without a game token, or with an attempt already running, it does nothing. On
// success m_isReconnecting stays set; on failure the flag and the found match are both cleared, so
// the panel disappears and the player is told why.
QCoro::Task<void> OnlineModeScreen::_rejoinGame() {
    if (!m_activeGame || !m_activeGame->gameToken || m_isReconnecting) {
        co_return;
    }
    const LifeGuard life = m_life.guard();
    // Copied, since the details are used after the wait and m_activeGame is a member that can
    // change or vanish with the screen during it.
    const ActiveGameInfo game = *m_activeGame;
    m_isReconnecting = true;
    _rebuild();
    // Used twice: to enter the room now, and by the match screen it is passed to below.
    const JoinRequestFields request = signedInJoinRequest("Player", *game.gameToken, game.roomId);
    std::string failure;
    try {
        // Named, not temporaries of the awaited call: g++ 12 destroys those twice.
        GameServerJoinTexts texts{.tag = "[OnlineMode]", .rejectedText = "Server rejected reconnection"};
        QCoro::Task<GameServerRoom> entering =
            joinGameServerRoom(game.gameServerUrl, request, std::move(texts), this, m_timers);
        GameServerRoom room = co_await std::move(entering);
        // Unlike the other coroutines, this one does not return when the screen has gone: the
        // guard's state is passed along together with the room already entered.
        openRoomMatchInPlaceOf(
            this, static_cast<bool>(life), std::move(room), [&](std::unique_ptr<GameConnection> connection) {
                return onlineMatchScreen({.playerNumber = game.playerNumber, .gameServerUrl = game.gameServerUrl},
                                         std::move(connection), request, m_timers);
            });
        co_return;
    } catch (const std::exception& error) {
        failure = std::string("Exception: ") + error.what();
    }
    if (!life) {
        co_return;
    }
    m_isReconnecting = false;
    m_activeGame.reset();
    _rebuild();
    _snack(QStringLiteral("Reconnection failed: ") + QString::fromStdString(failure));
}

// Opens the login page and waits for its result. Anything but a true bool, such as leaving the
// page without signing in, changes nothing here. After a login the page is drawn at once with the
// decks known so far, and again when _loadDecks has read them.
QCoro::Task<void> OnlineModeScreen::_login() {
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    const LifeGuard life = m_life.guard();
    QCoro::Task<std::any> opening = navigator->pushForResult(new LoginScreen(), "/login");
    const std::any result = co_await std::move(opening);
    const auto* loggedIn = std::any_cast<bool>(&result);
    if (!life || loggedIn == nullptr || !*loggedIn) {
        co_return;
    }
    _rebuild();
    co_await _loadDecks();
}

QCoro::Task<void> OnlineModeScreen::_logout() {
    const LifeGuard life = m_life.guard();
    co_await AuthService::instance().logout();
    // The redraw alone changes the view, because _rebuild asks AuthService whether someone is
    // signed in.
    if (life) {
        _rebuild();
    }
}

// --- The views ---

void OnlineModeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page is a plain child without a layout around it, so it has to be resized by hand to
    // keep covering the screen.
    OnlinePage::fit(this, m_content);
}

void OnlineModeScreen::_rebuild() {
    // A redraw (a deck chosen, an upload begun) keeps the column where the player scrolled it.
    int scrolled = 0;
    // Must come before OnlinePage::begin, which clears m_content. The area is found by the name
    // _buildLoggedIn gives it; the loading and logged-out pages have none, and the position stays
    // 0.
    if (m_content) {
        if (auto* area = m_content->findChild<QScrollArea*>("loggedInView")) {
            scrolled = area->verticalScrollBar()->value();
        }
    }
    const OnlinePage next = OnlinePage::begin(this, m_content);
    QWidget* page = next.page;
    QVBoxLayout* column = next.column;
    page->setObjectName("OnlineModePage");
    page->setAttribute(Qt::WA_StyledBackground);
    // The loading page has no app bar, hence no back button of its own.
    if (m_isLoading) {
        page->setStyleSheet(QStringLiteral("QWidget#OnlineModePage { background: black; }"));
        column->addStretch(1);
        auto* spinner = new ProgressSpinner(48, 4.5, QColor::fromRgba(deepPurple.shade(200)));
        spinner->setObjectName("loadingSpinner");
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        page->setStyleSheet(
            QStringLiteral("QWidget#OnlineModePage { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                           " stop:0 #22183A, stop:1 #050407); }"));
        const bool loggedIn = AuthService::instance().isLoggedIn();
        // Registered on the screen, the page the navigator holds: the inner page is rebuilt often.
        QToolButton* back = appBarBackButton(this, [this] { NavExt::backOrFallback(this, "/main-menu"); });
        QWidget* appBar = nullptr;
        if (loggedIn) {
            QToolButton* logout =
                appBarButton(MaterialIcons::logout, QStringLiteral("Logout"), QStringLiteral("logoutButton"));
            logout->setAccessibleName(QStringLiteral("Logout"));
            connect(logout, &QToolButton::clicked, this, [this] { detach(_logout(), "OnlineModeScreen._logout"); });
            appBar = onlineAppBar(deepPurple.shade(900), back, QStringLiteral("Online Play"), {logout});
        } else {
            appBar = onlineAppBar(deepPurple.shade(900), back, QStringLiteral("Online Play"));
        }
        column->addWidget(appBar);
        column->addWidget(loggedIn ? _buildLoggedIn() : _buildLoggedOut(), 1);
    }
    next.show(this, m_content);
    // Position 0 needs no call, as a new area starts there. The area is the context, so the call
    // lapses if that area is destroyed first.
    if (auto* area = page->findChild<QScrollArea*>("loggedInView"); area != nullptr && scrolled > 0) {
        // Once the new column is laid out, so that its range holds the old position.
        QMetaObject::invokeMethod(
            area, [area, scrolled] { area->verticalScrollBar()->setValue(scrolled); }, Qt::QueuedConnection);
    }
}

QWidget* OnlineModeScreen::_buildLoggedOut() {
    auto* body = new QWidget;
    body->setObjectName("loggedOutView");
    auto* column = new QVBoxLayout(body);
    column->setSpacing(12);
    // Shares the spare height 1 to 2 with the stretch at the end, which sets the block above the
    // middle: of 300 spare pixels, 100 lie over it and 200 under it.
    column->addStretch(1);
    column->addWidget(onlineIcon(MaterialIcons::cloud, 96, deepPurple.shade(200), "cloudIcon"), 0, Qt::AlignHCenter);
    QLabel* heading = onlineText(QStringLiteral("Online Multiplayer"), "heading", 28, 0xFFFFFFFF, "bold");
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    for (const QString& line : {QStringLiteral("Login or create an account to play"),
                                QStringLiteral("ranked matches against other players.")}) {
        QLabel* text = onlineText(line, "introLine", 16, grey.shade(400));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    }
    column->addSpacing(16);
    QPushButton* login = onlineModeButton(QStringLiteral("Login / Register"), "loginButton", MaterialIcons::person,
                                          deepPurple.shade(500));
    login->setMinimumWidth(260);
    connect(login, &QPushButton::clicked, this, [this] { detach(_login(), "OnlineModeScreen._login"); });
    column->addWidget(login, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return body;
}

QWidget* OnlineModeScreen::_buildLoggedIn() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName("loggedInView");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The last selector reaches the holder inside the viewport. Unless it is transparent, the
    // holder's own background would hide the page's gradient.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* holder = new QWidget;
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(24, 20, 24, 24);
    auto* content = new QWidget;
    // Works with the 1 : 10 : 1 stretches at the end. In 600 pixels the column gets about 500 with
    // 50 on each side; in 1200 its share would be 1000, so it stops at 760 and leaves 220 on each
    // side.
    content->setMaximumWidth(760);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (m_activeGame) {
        column->addWidget(_buildActiveGamePanel());
    }
    column->addWidget(_buildProfileCard());
    if (!SecureStore::instance().persists()) {
        // Where the system keeps no secrets the token lives only in memory.
        column->addWidget(onlineText(QStringLiteral("This login will not be remembered after the game closes."),
                                     "notRememberedLine", 13, grey.shade(500)));
    }
    column->addSpacing(4);
    column->addWidget(onlineText(QStringLiteral("Select Deck"), "selectDeckHeading", 20, 0xFFFFFFFF, "bold"));
    column->addWidget(_buildDeckList());
    column->addSpacing(6);

    // One condition for all three match buttons. While a deck is uploaded it is false, so the
    // spinner on Find Match appears on a disabled button.
    const bool enabled = _matchButtonsEnabled();
    QPushButton* find = onlineModeButton(m_isSyncing ? QStringLiteral("Syncing deck...") : QStringLiteral("Find Match"),
                                         "findMatchButton", MaterialIcons::playArrow, deepPurple.shade(500));
    // onlineModeButton took the visible text as the accessible name; set again so that the name
    // stays the same while the text reads "Syncing deck...".
    find->setAccessibleName(QStringLiteral("Find Match"));
    find->setEnabled(enabled);
    if (m_isSyncing) {
        showBusySpinner(find, "syncSpinner");
    }
    connect(find, &QPushButton::clicked, this, [this] { detach(_findMatch(), "OnlineModeScreen._findMatch"); });
    column->addWidget(find);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(12);
    QPushButton* host =
        onlineModeButton(QStringLiteral("Host Game"), "hostGameButton", MaterialIcons::cellTower, indigo.shade(500));
    host->setEnabled(enabled);
    connect(host, &QPushButton::clicked, this, [this] { detach(_hostGame(), "OnlineModeScreen._hostGame"); });
    QPushButton* browse = onlineModeButton(QStringLiteral("Browse Lobbies"), "browseLobbiesButton",
                                           MaterialIcons::listBulleted, indigo.shade(500));
    browse->setEnabled(enabled);
    connect(browse, &QPushButton::clicked, this, [this] { _browseLobbies(); });
    pair->addWidget(host, 1);
    pair->addWidget(browse, 1);
    column->addLayout(pair);
    column->addStretch(1);
    centring->addStretch(1);
    centring->addWidget(content, 10);
    centring->addStretch(1);
    scroll->setWidget(holder);
    return scroll;
}

QWidget* OnlineModeScreen::_buildActiveGamePanel() {
    auto* panel = new QWidget;
    panel->setObjectName("activeGamePanel");
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(
        QStringLiteral("QWidget#activeGamePanel { background: rgba(255,160,0,36); border: 1px solid %1;"
                       " border-radius: 12px; }")
            .arg(onlineCss(orange.shade(400))));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* line = new QHBoxLayout;
    line->addWidget(onlineIcon(MaterialIcons::warning, 24, orange.shade(300), "activeGameIcon"));
    line->addWidget(onlineText(QStringLiteral("You have an active game in progress!"), "activeGameText", 16,
                               orange.shade(100), "bold"),
                    1);
    column->addLayout(line);
    QPushButton* rejoin =
        onlineModeButton(m_isReconnecting ? QStringLiteral("Reconnecting...") : QStringLiteral("Rejoin Game"),
                         "rejoinButton", MaterialIcons::playArrow, orange.shade(800));
    rejoin->setAccessibleName(QStringLiteral("Rejoin Game"));
    // _rejoinGame tests the same flag, so a second attempt is refused even if it does not come
    // through this button.
    rejoin->setEnabled(!m_isReconnecting);
    if (m_isReconnecting) {
        showBusySpinner(rejoin, "reconnectSpinner");
    }
    connect(rejoin, &QPushButton::clicked, this, [this] { detach(_rejoinGame(), "OnlineModeScreen._rejoinGame"); });
    column->addWidget(rejoin);
    return panel;
}

QWidget* OnlineModeScreen::_buildProfileCard() {
    AuthService& auth = AuthService::instance();
    auto* card = new QWidget;
    card->setObjectName("profileCard");
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("QWidget#profileCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
            .arg(onlineCss(0xFF251D38), onlineCss(0xFF3E3159)));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(18, 16, 18, 16);
    line->setSpacing(16);
    const std::optional<std::string>& username = auth.username();
    // The fallback also guarantees at least one character, which front() below requires: "mira"
    // gives the badge "M", no username gives "P".
    const QString name = QString::fromStdString((username && !username->empty()) ? *username : std::string("Player"));
    QLabel* badge = onlineText(QString(name.front()).toUpper(), "profileBadge", 26, 0xFFFFFFFF, "bold");
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(60, 60);
    // Setting a style sheet replaces the former one, so the background is appended to the label's
    // colour and font. A radius of 30 on the fixed 60 by 60 size makes a circle.
    badge->setStyleSheet(badge->styleSheet() +
                         QStringLiteral(" background: %1; border-radius: 30px;").arg(onlineCss(deepPurple.shade(400))));
    line->addWidget(badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    QLabel* nameLabel = onlineText(name, "profileName", 21, 0xFFFFFFFF, "bold");
    texts->addWidget(nameLabel);
    // Without a profile the card shows just the badge and the name.
    if (const std::optional<UserProfile>& profile = auth.currentUser()) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        const auto chip = [](const QString& text, const QString& objectName, QRgb fill) {
            QLabel* label = onlineText(text, objectName, 13, 0xFFFFFFFF, "bold");
            label->setStyleSheet(
                label->styleSheet() +
                QStringLiteral(" background: %1; border-radius: 10px; padding: 3px 10px;").arg(onlineCss(fill)));
            return label;
        };
        chips->addWidget(
            chip(QStringLiteral("ELO: ") + QString::number(profile->currentElo), "eloChip", deepPurple.shade(600)));
        chips->addWidget(
            chip(QStringLiteral("Rank: ") + QString::fromStdString(profile->rankTier), "rankChip", indigo.shade(600)));
        chips->addStretch(1);
        texts->addLayout(chips);
        // The percentage is taken from the matches played, not from wins plus losses: 7 wins and 5
        // losses in 13 matches read "7W / 5L (54%)".
        const QString record = QString::number(profile->totalWins) + QStringLiteral("W / ") +
                               QString::number(profile->totalLosses) + QStringLiteral("L (") +
                               QString::number(winRate(profile->totalWins, profile->totalMatchesPlayed)) +
                               QStringLiteral("%)");
        texts->addWidget(onlineText(record, "recordLine", 14, grey.shade(400)));
    }
    line->addLayout(texts, 1);
    return card;
}

QWidget* OnlineModeScreen::_buildDeckList() {
    auto* list = new QWidget;
    list->setObjectName("deckList");
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Tested before the empty list, so that decks still being read are not reported as missing.
    if (m_isLoadingDecks) {
        auto* spinner = new ProgressSpinner(32, 3.5, QColor::fromRgba(deepPurple.shade(200)));
        spinner->setObjectName("decksSpinner");
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (m_decks.empty()) {
        column->addWidget(onlineText(QStringLiteral("No saved decks found."), "noDecksLine", 16, grey.shade(300)));
        column->addWidget(
            onlineText(QStringLiteral("Create a deck in the Deck Builder first."), "noDecksHint", 14, grey.shade(500)));
    } else {
        for (int index = 0; index < static_cast<int>(m_decks.size()); ++index) {
            column->addWidget(_buildDeckRow(index));
        }
    }
    return list;
}

QWidget* OnlineModeScreen::_buildDeckRow(int index) {
    const SqlRow& deck = m_decks[static_cast<std::size_t>(index)];
    // An empty selection is unequal to every index, so no row is marked until a deck is chosen.
    const bool selected = m_selectedDeckIndex == index;
    auto* row = new DeckRowButton;
    row->setObjectName("deckRow");
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(66);
    row->setStyleSheet(
        QStringLiteral("QPushButton#deckRow { background: %1; border: %2px solid %3; border-radius: 12px; }")
            .arg(onlineCss(selected ? 0xFF3A2A5E : 0xFF211A30))
            .arg(selected ? 2 : 1)
            .arg(onlineCss(selected ? deepPurple.shade(300) : 0xFF3A3050)));
    // The fallback counts from one: a nameless deck at index 0 is called "Deck 1".
    const QString name = deckText(deck, "deck_name") ? QString::fromStdString(*deckText(deck, "deck_name"))
                                                     : QStringLiteral("Deck ") + QString::number(index + 1);
    row->setAccessibleName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 8, 14, 8);
    line->setSpacing(12);
    QLabel* radio = onlineIcon(selected ? MaterialIcons::checkCircle : MaterialIcons::radioButtonUnchecked, 24,
                               selected ? deepPurple.shade(200) : grey.shade(500), "radioMark");
    // The labels cover much of the button. Each lets the mouse through, as otherwise a click on it
    // might not reach the row.
    radio->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(radio);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel* title = onlineText(name, "deckName", 16, 0xFFFFFFFF, "bold");
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    auto* parts = new QHBoxLayout;
    parts->setSpacing(14);
    // Makes one label from a name _loadDecks put into the row, or the "No ..." text in red. The
    // red text also appears when the deck has a card id but the card was not found, since the
    // stored name is then empty.
    const auto part = [&deck](const char* key, const QString& missing, const QString& objectName) {
        const std::optional<std::string> value = deckText(deck, key);
        QLabel* label = onlineText(value ? QString::fromStdString(*value) : missing, objectName, 13,
                                   value ? grey.shade(300) : red.shade(300));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    };
    parts->addWidget(part("_champion_name", QStringLiteral("No Champion"), "championName"));
    parts->addWidget(part("_castle_name", QStringLiteral("No Castle"), "castleName"));
    parts->addWidget(part("_relic_name", QStringLiteral("No Relic"), "relicName"));
    const auto total = deck.find("total_cards");
    // A total that is absent or not a whole number is shown as 0 cards.
    const int64_t cards = total != deck.end() && total->is_number_integer() ? total->get<int64_t>() : 0;
    QLabel* count = onlineText(QString::number(cards) + QStringLiteral(" cards"), "cardCount", 13, grey.shade(400));
    count->setAttribute(Qt::WA_TransparentForMouseEvents);
    parts->addWidget(count);
    parts->addStretch(1);
    texts->addLayout(parts);
    line->addLayout(texts, 1);
    // Captures the index rather than the row's data, as m_decks may be replaced while the button
    // exists; _selectDeck checks the index against the list of that moment.
    connect(row, &QPushButton::clicked, this, [this, index] { _selectDeck(index); });
    return row;
}

} // namespace zd
