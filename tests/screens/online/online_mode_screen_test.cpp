/*
 * Plays a user at the online hub: pages are pushed on a Navigator, buttons are clicked and fields
 * typed into by their names, and the outcome is read from shown widgets, the current route, snack
 * bars and the log. Two fixtures supply the other side. One uses a development service with
 * accounts and a store that a test can write to; the other hands out queued HTTP answers, which
 * have to be pushed in the order the hub asks, and a scripted game server. Both reset shared
 * singletons before the navigator is built and drop the navigator before resetting them again,
 * since pages use them. The hub's timers run on a manual clock that tests advance themselves.
 */
#include "screens/online/online_mode_screen.h"

#include "animation/animation_config.h"
#include "config/auto_test_config.h"
#include "config/ui_settings.h"
#include "data/database_helper.h"
#include "game/network/game_connection.h"
#include "game/unified/game_mode_config.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/secure_store.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "screens/online/lobby_browser_screen.h"
#include "screens/online/lobby_host_screen.h"
#include "screens/online/login_screen.h"
#include "screens/online/matchmaking_screen.h"
#include "screens/online/multiplayer_game_screen.h"
#include "screens/online/online_look.h"
#include "services/auth_service.h"
#include "services/card_loader_service.h"
#include "support/dev_online_fixture.h"
#include "support/manual_clock.h"
#include "support/online_player.h"
#include "support/scripted_http_responder.h"
#include "support/scripted_peer.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"
#include "widgets/progress_spinner.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::online_mode_test {
namespace {

using test::runTask;
using test::spinUntil;
using Json = nlohmann::ordered_json;

// The condition never holds, so this waits out the full time while pending events run. Tests call
// it where there is no state to wait for, above all before checking that something did not happen:
// without the pause such a check could pass merely because it came too early.
void settle(int ms = 50) {
    spinUntil([] { return false; }, std::chrono::milliseconds(ms));
}

// Visibility is asked relative to root, so a page covered by another route can still be examined.
// A hidden widget and one that does not exist both give null, and with several shown matches the
// first one found wins.
template <typename T> T* shownChild(QWidget* root, const char* name) {
    for (T* child : root->findChildren<T*>(QString::fromUtf8(name))) {
        if (child->isVisibleTo(root)) {
            return child;
        }
    }
    return nullptr;
}

// The placeholder makes a missing label fail a comparison with a readable value, and keeps it
// apart from a label that is shown but empty.
QString shownText(QWidget* root, const char* name) {
    QLabel* label = shownChild<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<none>");
}

// The image is returned whether or not the file could be written, so pixel checks do not depend on
// the disk.
QImage savePng(QWidget* window, const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + "/test_output/online_mode_screen";
    QDir().mkpath(folder);
    const QImage image = test::grabWindow(window);
    image.save(QDir(folder).filePath(name + ".png"));
    return image;
}

// The caller owns the result; both fixtures put it straight into a unique_ptr. The route table has
// to be set before pushNamed can find the menu, and the menu stays at the bottom so that leaving
// the hub has a page to return to.
Navigator* makeNavigator() {
    auto* navigator = new Navigator();
    navigator->resize(1280, 800);
    navigator->setRoutes({{"/main-menu", [] { return new QLabel("menu"); }}});
    navigator->pushNamed("/main-menu");
    navigator->show();
    return navigator;
}

// The hub and the login form against the real development service, with a real local database.
class OnlineHubTest : public test::DevOnlineFixture {
public:
    // The base fixture goes first. The singletons are cleared before the navigator exists, so no
    // page can pick up a database, avatar service or setting left by an earlier test.
    void SetUp() override {
        DevOnlineFixture::SetUp();
        DatabaseHelper::resetForTesting();
        DatabaseHelper::initializeDatabaseFactory();
        AvatarService::resetInstance();
        AutoTestConfig::reset();
        setTimeScale(0);
        AnimationConfig::resetForTests();
        UISettings::resetInstance();
        navigator.reset(makeNavigator());
    }
    // Pages go first, while the services they use still stand. The short wait lets work in flight
    // end, and the explicit DeferredDelete pass is needed because Qt's plain event processing
    // leaves objects given to deleteLater alive outside a running event loop. Resetting the
    // database earlier could pull it from under a page.
    void TearDown() override {
        navigator.reset();
        settle(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AutoTestConfig::reset();
        DatabaseHelper::resetForTesting();
        AvatarService::resetInstance();
        DevOnlineFixture::TearDown();
    }

    // A saved local deck of the game's cards: 60 of them, a champion and a castle, and a relic
    // when asked.
    int64_t saveDeck(const std::string& name, bool withChampion = true, bool withRelic = true) {
        // Each listed id becomes its own entry with count 1. A card listed twice therefore gives
        // two entries of 1, not one entry of 2.
        const Json deck = test::onlineTestDeck(cards());
        CardCounts counts;
        for (const auto& id : deck["cardIds"]) {
            counts.emplace_back(id.get<std::string>(), 1);
        }
        // Left unset for a deck without relic, whereas a missing champion is saved below as an
        // empty text. The hub treats the two cases differently: the first is refused at the
        // button, the second only at the upload.
        std::optional<std::string> relic;
        if (withRelic) {
            relic = relicId();
        }
        const auto saved = runTask(DatabaseHelper::instance().saveDeck(
            {.deckName = name,
             .kingCardId = withChampion ? deck["kingCardId"].get<std::string>() : std::string(),
             .castleCardId = deck["castleCardId"].get<std::string>(),
             .relicCardIds = relic,
             .cardCounts = counts}));
        EXPECT_TRUE(saved.has_value());
        // A failed save has already been recorded by the expectation above; -1 merely lets the
        // test run on instead of reading an empty result.
        return saved.value_or(-1);
    }
    // Needs at least one relic in the card set, since the first element is read without a check.
    static std::string relicId() { return *cards().relics.begin(); }

    // Pushes a new hub and returns when its loading has ended, so callers can check widgets at
    // once. Whatever the hub should find, such as a login, decks or automated-test settings, must
    // be in place before the call. Use the pointer only while the page is on the navigator's
    // stack.
    OnlineModeScreen* openHub() {
        auto* screen = new OnlineModeScreen(nullptr, {.timers = &clock});
        navigator->push(screen, "/online-mode");
        navigator->finishTransition();
        EXPECT_TRUE(spinUntil([screen] { return !screen->isLoading(); }));
        settle();
        return screen;
    }
    // Null means that the current view does not show the button. Tests use this to tell the
    // logged-in view, with findMatchButton, from the logged-out one, with loginButton.
    QPushButton* button(OnlineModeScreen* screen, const char* name) { return shownChild<QPushButton>(screen, name); }

    // Declared before the navigator and so destroyed after it: hubs keep a pointer to this clock.
    test::ManualClock clock;
    std::unique_ptr<Navigator> navigator;
};

TEST(OnlineModeWinRate, HalvesRoundUpAndNoMatchesIsZero) {
    // Each row is wins, matches played and the expected percentage. 3/8 is 37.5 and gives 38, 1/8
    // is 12.5 and gives 13. The second is the telling one, because rounding halves to the even
    // number would also give 38 but would turn 12.5 into 12. The row 0/0 must give 0 without a
    // division.
    const std::vector<std::tuple<int64_t, int64_t, int64_t>> rows{{3, 8, 38}, {0, 0, 0},   {1, 8, 13}, {1, 3, 33},
                                                                  {2, 3, 67}, {5, 5, 100}, {0, 4, 0}};
    for (const auto& [wins, played, rate] : rows) {
        EXPECT_EQ(OnlineModeScreen::winRate(wins, played), rate) << wins << "/" << played;
    }
}

// Feeds one form three rows in turn, so the last row also shows that messages from the row before
// disappear once the texts are valid.
TEST_F(OnlineHubTest, TheFormChecksOnlyOnSubmitAndRegistersWithTrimmedTexts) {
    OnlineModeScreen* hub = openHub();
    EXPECT_EQ(shownText(hub, "heading"), "Online Multiplayer");
    ASSERT_TRUE(test::clickNamed("Login / Register"));
    navigator->finishTransition();
    auto* login = qobject_cast<LoginScreen*>(navigator->currentPage());
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->isRegistering());
    EXPECT_EQ(shownChild<QLineEdit>(login, "email"), nullptr) << "login mode has no e-mail field";
    EXPECT_EQ(shownChild<QLineEdit>(login, "confirmPassword"), nullptr);

    // The messages are keyed by the field's object name. A field without an entry must show no
    // message.
    struct Row {
        QString username, email, password, confirm;
        std::map<QString, QString> messages;
    };
    ASSERT_TRUE(test::clickNamed("Don't have an account? Register"));
    EXPECT_TRUE(login->isRegistering());
    // In the first row the confirmation gets no message, because it equals the equally empty
    // password. In the second, "ab " has three characters but two after trimming, so it is too
    // short. The third sits on the limits: " abc " trims to exactly 3 characters, and the password
    // is exactly 8 blanks, which count because passwords are not trimmed.
    const std::vector<Row> rows{
        {"",
         "",
         "",
         "",
         {{"username", "Username is required"}, {"email", "Email is required"}, {"password", "Password is required"}}},
        {"ab ",
         "mail.test",
         "short",
         "other",
         {{"username", "At least 3 characters"},
          {"email", "Invalid email"},
          {"password", "At least 8 characters"},
          {"confirmPassword", "Passwords do not match"}}},
        {" abc ", " abc@test ", "        ", "        ", {}},
    };
    // Nothing is checked before the first submit.
    EXPECT_TRUE(login->fieldMessage("username").isEmpty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.username.toStdString() + "|" + row.password.toStdString());
        for (const auto& [name, text] : std::vector<std::pair<QString, QString>>{{"Username", row.username},
                                                                                 {"Email", row.email},
                                                                                 {"Password", row.password},
                                                                                 {"Confirm Password", row.confirm}}) {
            // The form labels double as lookup keys: lower-cased they are the object names, except
            // for "Confirm Password", whose object name has no blank.
            auto* edit = login->findChild<QLineEdit*>(name == "Confirm Password" ? "confirmPassword" : name.toLower());
            // Clearing is the whole input for an empty text, since nothing is typed in that case.
            // Without it, the field would keep the text of the row before.
            edit->clear();
            if (!text.isEmpty()) {
                ASSERT_TRUE(test::typeInto(name, text));
            }
        }
        ASSERT_TRUE(test::click(login->findChild<QPushButton*>("submitButton")));
        // Goes through the four fields rather than the expected messages, so an extra message on a
        // valid field fails as well.
        for (const char* field : {"username", "email", "password", "confirmPassword"}) {
            const auto found = row.messages.find(field);
            EXPECT_EQ(login->fieldMessage(field), found == row.messages.end() ? QString() : found->second) << field;
        }
        if (!row.messages.empty()) {
            EXPECT_FALSE(login->isBusy()) << "a failing rule sends nothing";
        }
    }
    // The last row passed: the account "abc" with the blanks of its password.
    ASSERT_TRUE(spinUntil([this] { return navigator->currentRouteName() == "/online-mode"; }));
    EXPECT_EQ(AuthService::instance().username(), std::optional<std::string>("abc"));
    // A second client with its own AuthService logs in with the same eight blanks. Had the form
    // trimmed the password as it trims the username, the service would have stored a different one
    // and this login would fail.
    test::OnlinePlayer probe{std::make_unique<AuthService>(baseUrl()), "abc", {}};
    EXPECT_TRUE(runTask(probe.auth->login("abc", "        ")).success) << "the password went as typed";
    settle();
    EXPECT_NE(button(hub, "findMatchButton"), nullptr) << "the hub shows the logged-in view";
}

// Takes one login form through a refused login, the password eye, registration mode and back to a
// successful login, without reopening it, so that state carried over between the steps is tested
// too.
TEST_F(OnlineHubTest, LoginFailuresShowTheServiceTextAndSwitchingModeKeepsTheTyping) {
    test::OnlinePlayer known = test::onlinePlayer(baseUrl(), cards(), "known");
    // Its own client stored its login; this program has none.
    SecureStore::setInstance(std::make_unique<MemorySecureStore>());
    OnlineModeScreen* hub = openHub();
    ASSERT_TRUE(test::clickNamed("Login / Register"));
    navigator->finishTransition();
    auto* login = qobject_cast<LoginScreen*>(navigator->currentPage());
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(test::typeInto("Username", "known"));
    ASSERT_TRUE(test::typeInto("Password", "wrongpass1"));
    EXPECT_EQ(login->findChild<QLineEdit*>("password")->echoMode(), QLineEdit::Password);
    // The password field was typed into last and has the focus, so Return has to submit the form
    // just as the button does.
    test::tapFocusedKey(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([login] { return login->error().has_value(); }));
    EXPECT_FALSE(login->isBusy());
    const QString failure = shownText(login, "errorText");
    EXPECT_FALSE(failure.isEmpty());
    // Also covers a missing label: its placeholder would pass the check for an empty text but
    // cannot equal the stored error.
    EXPECT_EQ(failure.toStdString(), *login->error());
    const QImage image = savePng(navigator.get(), "login_error_1280x800");
    QWidget* box = shownChild<QWidget>(login, "errorBox");
    ASSERT_NE(box, nullptr);
    // Samples a point 4 pixels in from the box's left edge at half its height, where the fill is
    // expected rather than the text. The widget position is used directly as an image position,
    // which relies on one image pixel per logical pixel.
    const QColor boxPixel = image.pixelColor(box->mapTo(navigator.get(), QPoint(4, box->height() / 2)));
    EXPECT_GT(boxPixel.red(), boxPixel.blue()) << "the error box is reddish";

    // The eye flips both fields between hidden and shown.
    shownChild<QToolButton>(login, "obscureButton")->click();
    EXPECT_EQ(login->findChild<QLineEdit*>("password")->echoMode(), QLineEdit::Normal);
    // Hides the password again, so the rest of the test goes on from the form's initial state.
    shownChild<QToolButton>(login, "obscureButton")->click();

    // Registration mode: the error goes, the typing stays.
    ASSERT_TRUE(test::clickNamed("Don't have an account? Register"));
    EXPECT_FALSE(login->error().has_value());
    EXPECT_EQ(shownChild<QWidget>(login, "errorBox"), nullptr);
    EXPECT_EQ(login->findChild<QLineEdit*>("username")->text(), "known");
    EXPECT_EQ(login->findChild<QLineEdit*>("password")->text(), "wrongpass1");
    EXPECT_EQ(shownText(login, "heading"), "Join Zerith Dromen");
    // Username and password are still filled in from login mode, but the e-mail was never typed,
    // so its rule has to stop the submit.
    shownChild<QPushButton>(login, "submitButton")->click();
    settle();
    EXPECT_EQ(login->fieldMessage("email"), "Email is required");
    savePng(navigator.get(), "register_message_1280x800");

    // Back to login with the right password: the page closes with true.
    ASSERT_TRUE(test::clickNamed("Already have an account? Login"));
    ASSERT_TRUE(test::typeInto("Password", "password1"));
    shownChild<QPushButton>(login, "submitButton")->click();
    // Checked straight after the click, before any event can run: the form must turn busy within
    // the click itself. The request cannot have been answered yet, so the disabled button and the
    // spinner can be checked without a race.
    EXPECT_TRUE(login->isBusy());
    EXPECT_FALSE(shownChild<QPushButton>(login, "submitButton")->isEnabled());
    EXPECT_NE(shownChild<ProgressSpinner>(login, "submitSpinner"), nullptr);
    ASSERT_TRUE(spinUntil([this] { return navigator->currentRouteName() == "/online-mode"; }));
    EXPECT_TRUE(AuthService::instance().isLoggedIn());
    // Waited for separately, because the route changes as soon as the form closes while the hub
    // still has to switch to its logged-in view.
    ASSERT_TRUE(spinUntil([this, hub] { return button(hub, "findMatchButton") != nullptr; }));
}

// Follows the logged-in hub from no chosen deck, through one that is refused, to one that enables
// the buttons in earnest, then checks the scroll position and the colours.
TEST_F(OnlineHubTest, TheLoggedInHubShowsTheProfileAndTheDecks) {
    ASSERT_TRUE(runTask(auth().registerAccount("player", "player@test", "password1")).success);
    // The game's cards in the local database, for the decks' champion, castle and relic names.
    ASSERT_GT(runTask(CardLoaderService().loadAllCards(), std::chrono::seconds(60)), 40);
    // "No relic" is saved between the other two and also lies between them by name. Its index is
    // therefore 1 whether the list runs oldest first, newest first or alphabetically, and the
    // check below does not depend on the order.
    saveDeck("Third");
    saveDeck("No relic", true, false);
    saveDeck("Bright");
    OnlineModeScreen* hub = openHub();
    ASSERT_EQ(hub->decks().size(), 3u);
    // Having decks is not enough: the hub leaves the choice open, and the three match buttons stay
    // disabled until one is made.
    EXPECT_FALSE(hub->selectedDeckIndex().has_value());
    for (const char* name : {"findMatchButton", "hostGameButton", "browseLobbiesButton"}) {
        ASSERT_NE(button(hub, name), nullptr) << name;
        EXPECT_FALSE(button(hub, name)->isEnabled()) << name << " waits for a deck";
    }
    EXPECT_EQ(shownText(hub, "profileName"), "player");
    EXPECT_EQ(shownText(hub, "eloChip"), "ELO: 1000");
    EXPECT_EQ(shownText(hub, "recordLine"), "0W / 0L (0%)");
    EXPECT_EQ(shownText(hub, "notRememberedLine"), "This login will not be remembered after the game closes.");

    // A deck without relic is refused by all three buttons.
    ASSERT_TRUE(test::clickNamed("No relic"));
    ASSERT_EQ(hub->selectedDeckIndex(), std::optional<int>(1));
    // The buttons can be clicked once a deck is chosen; the relic is checked on the click. It is
    // checked before anything opens, so Host Game must not even show its name dialog.
    for (const char* name : {"Find Match", "Host Game", "Browse Lobbies"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(test::clickNamed(name));
        settle();
        EXPECT_EQ(navigator->snackBarText(), "Selected deck has no Relic — add one in the Deck Builder");
        EXPECT_EQ(navigator->currentRouteName(), "/online-mode");
        EXPECT_EQ(navigator->dialogCount(), 0);
    }
    ASSERT_TRUE(test::clickNamed("Bright"));
    settle();
    // In a short window the column scrolls; choosing a deck down there keeps it in view.
    navigator->resize(1280, 420);
    settle();
    auto* view = shownChild<QScrollArea>(hub, "loggedInView");
    ASSERT_NE(view, nullptr);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    const int scrolled = view->verticalScrollBar()->value();
    // Makes sure that the view really can scroll. With nothing to scroll, the position would be 0
    // before and after, and the comparison below would prove nothing.
    ASSERT_GT(scrolled, 0);
    ASSERT_TRUE(test::clickNamed("Third"));
    settle();
    // Looked up again because choosing a deck may rebuild the view; the earlier pointer must not
    // be used after the click.
    view = shownChild<QScrollArea>(hub, "loggedInView");
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
    ASSERT_TRUE(test::clickNamed("Bright"));
    navigator->resize(1280, 800);
    settle();
    const QImage image = savePng(navigator.get(), "hub_logged_in_1280x800");
    QPushButton* find = button(hub, "findMatchButton");
    EXPECT_TRUE(find->isEnabled());
    // Taken 8 pixels in from the button's left edge at half its height, to hit the fill and not
    // the caption. The colour must match exactly, so the button has to be enabled and the window
    // back at its full size.
    const QColor fill = image.pixelColor(find->mapTo(navigator.get(), QPoint(8, find->height() / 2)));
    EXPECT_EQ(fill, QColor::fromRgba(MaterialColors::deepPurple.shade(500))) << "the filled Find Match button";
    QLabel* relic = nullptr;
    // Several decks are listed, each with its own relic label, so the one of the deck without
    // relic is picked out by its text.
    for (QLabel* label : hub->findChildren<QLabel*>("relicName")) {
        if (label->text() == "No Relic") {
            relic = label;
        }
    }
    ASSERT_NE(relic, nullptr);
    EXPECT_NE(relic->styleSheet().indexOf(onlineCss(MaterialColors::red.shade(300))), -1) << "missing parts in red";
}

// A match played since the last visit (here one left, rated a loss) shows on the next: the hub
// reads the profile again on every visit, and Escape leaves the page.
TEST_F(OnlineHubTest, TheHubReadsTheProfileAgainOnEveryVisit) {
    ASSERT_TRUE(runTask(auth().registerAccount("player", "player@test", "password1")).success);
    // The match recorded below needs two accounts. The rival gets a client of its own, so
    // registering it does not replace the player's login.
    AuthService rival(baseUrl());
    ASSERT_TRUE(runTask(rival.registerAccount("rival", "rival@test", "password1")).success);
    OnlineModeScreen* hub = openHub();
    EXPECT_EQ(shownText(hub, "eloChip"), "ELO: 1000");
    EXPECT_EQ(shownText(hub, "recordLine"), "0W / 0L (0%)");
    EXPECT_TRUE(navigator->handleEscape());
    navigator->finishTransition();
    // The hub must really be gone before the match is recorded, otherwise the next check could not
    // tell a new visit from an update of the open page.
    ASSERT_EQ(navigator->currentRouteName(), "/main-menu");

    // Written straight into the service's store, so nothing tells the client about it. The change
    // of -16 takes the player from 1000 to 984, and one loss in one match makes 0 wins of 1, still
    // 0%.
    service->store().recordMatch(
        dev_online::MatchRecord{"left", 1, 2, 2, "Opponent disconnected", -16, 16, clockSeconds, clockSeconds});
    hub = openHub();
    EXPECT_EQ(shownText(hub, "eloChip"), "ELO: 984");
    EXPECT_EQ(shownText(hub, "recordLine"), "0W / 1L (0%)");
    EXPECT_TRUE(navigator->handleEscape());
    navigator->finishTransition();
    EXPECT_EQ(navigator->currentRouteName(), "/main-menu");
}

// Goes through the three match buttons on one hub, returning to it after each screen. The failed
// and cancelled tries come first, while the service still holds no deck, so that a single query
// can show that none of them uploaded anything.
TEST_F(OnlineHubTest, TheMatchButtonsUploadTheDeckAndOpenTheirScreens) {
    ASSERT_TRUE(runTask(auth().registerAccount("player", "player@test", "password1")).success);
    saveDeck("Headless", false, true);
    saveDeck("Good");
    OnlineModeScreen* hub = openHub();
    ASSERT_EQ(hub->decks().size(), 2u);
    // The index is found by name, so the order of the list does not matter. With two decks, the
    // other one is 1 - good.
    const int good = hub->decks()[0].value("deck_name", "") == "Good" ? 0 : 1;

    // A relic without champion reaches the upload, which refuses it.
    hub->_selectDeck(1 - good);
    ASSERT_TRUE(test::clickNamed("Find Match"));
    ASSERT_TRUE(spinUntil([this] { return !navigator->snackBarText().isEmpty(); }));
    EXPECT_EQ(navigator->snackBarText(), "Failed to sync deck: Exception: Deck has no champion selected");
    // The flag must fall after a failure too; the rest of the test uses the same hub and its
    // buttons again.
    EXPECT_FALSE(hub->isSyncing());

    // Host Game: the name dialog, cancelled or blank, uploads nothing.
    hub->_selectDeck(good);
    settle();
    // With viaCancel set, the typed text is not used and the dialog closes with its suggested name
    // untouched.
    struct Row {
        QString typed;
        bool viaCancel;
    };
    // Three blanks confirmed with Create must count as no name, exactly like Cancel.
    for (const Row& row : std::vector<Row>{{"", true}, {"   ", false}}) {
        ASSERT_TRUE(test::clickNamed("Host Game"));
        ASSERT_TRUE(spinUntil([this] { return navigator->dialogCount() == 1; }));
        auto* field = navigator->findChild<QLineEdit*>("lobbyNameField");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), "player's Game");
        EXPECT_EQ(field->maxLength(), 100);
        EXPECT_EQ(field->placeholderText(), "Enter a name for your lobby");
        if (row.viaCancel) {
            ASSERT_TRUE(test::clickNamed("Cancel"));
        } else {
            field->setText(row.typed);
            ASSERT_TRUE(test::clickNamed("Create"));
        }
        ASSERT_TRUE(spinUntil([this] { return navigator->dialogCount() == 0; }));
        // Gives a wrongly started upload time to show itself before the checks that nothing
        // happened.
        settle();
        EXPECT_FALSE(hub->isSyncing());
        EXPECT_EQ(navigator->currentRouteName(), "/online-mode");
    }
    // Asks the service rather than the hub. The empty list covers both dialog rows as well as the
    // refused deck without champion from before.
    const HttpResponse none = runTask(auth().authenticatedGet("/api/decks"));
    EXPECT_EQ(Json::parse(none.body).size(), 0u) << "nothing was uploaded";

    // Named, it uploads and opens the lobby host screen with the name.
    ASSERT_TRUE(test::clickNamed("Host Game"));
    ASSERT_TRUE(spinUntil([this] { return navigator->dialogCount() == 1; }));
    navigator->findChild<QLineEdit*>("lobbyNameField")->setText("  Friday Night  ");
    ASSERT_TRUE(test::clickNamed("Create"));
    ASSERT_TRUE(spinUntil([this] { return navigator->currentRouteName() == "/lobby-host"; }));
    EXPECT_FALSE(hub->isSyncing());
    // The route is there before the lobby is. Waiting for the lobby shows that the service
    // accepted the uploaded deck, and keeps the test from leaving the screen halfway through
    // creating it.
    ASSERT_TRUE(spinUntil([this] {
        auto* host = qobject_cast<LobbyHostScreen*>(navigator->currentPage());
        return host && host->lobby().has_value();
    }));
    navigator->pop();
    navigator->finishTransition();
    // A longer pause than usual, to let requests of the closed screen end before the next button
    // is pressed.
    settle(100);

    // Find Match opens the queue on top of the hub.
    ASSERT_TRUE(test::clickNamed("Find Match"));
    ASSERT_TRUE(spinUntil([this] { return navigator->currentRouteName() == "/matchmaking"; }));
    // Listed from the bottom of the stack to the top: the hub stays beneath the queue, so popping
    // returns to it.
    EXPECT_EQ(navigator->routeNames(), (std::vector<std::string>{"/main-menu", "/online-mode", "/matchmaking"}));
    navigator->pop();
    navigator->finishTransition();
    settle(100);

    // Browse Lobbies uploads nothing here and hands over the list and the index.
    ASSERT_TRUE(test::clickNamed("Browse Lobbies"));
    // Unlike the other two buttons, this one is not waited for: with no upload to finish first,
    // the page must be open right after the click.
    navigator->finishTransition();
    EXPECT_EQ(navigator->currentRouteName(), "/lobby-browser");
    EXPECT_NE(qobject_cast<LobbyBrowserScreen*>(navigator->currentPage()), nullptr);
}

TEST_F(OnlineHubTest, TheAutomatedTestLogsInAndQueuesUnlessAGameIsActive) {
    // The account that the automated test is to use has to exist beforehand. The program itself is
    // then logged in as someone else, which forces the hub to log out before it logs in.
    test::OnlinePlayer bot = test::onlinePlayer(baseUrl(), cards(), "bot");
    saveDeck("Auto");
    ASSERT_TRUE(runTask(auth().registerAccount("someone", "someone@test", "password1")).success);
    const std::map<std::string, std::string> env{
        {"AUTO_TEST_USERNAME", "bot"}, {"AUTO_TEST_PASSWORD", "password1"}, {"AUTO_TEST_QUEUE", "true"}};
    // Variables are looked up in the map instead of the real environment, and the path names no
    // existing file, so the three entries above are the whole configuration.
    AutoTestConfig::initialize(
        [&env](const std::string& name) -> std::optional<std::string> {
            const auto found = env.find(name);
            return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
        },
        "/nonexistent/auto_test.json");
    ASSERT_TRUE(AutoTestConfig::isAutoLoginEnabled());
    // Has to exist before the hub opens, because the change of account is logged while the hub is
    // loading.
    LogCapture log;
    OnlineModeScreen* hub = openHub();
    EXPECT_TRUE(log.contains("[OnlineMode] Auto-test: logging out someone to switch to bot"));
    EXPECT_TRUE(log.contains("[OnlineMode] Auto-test: logging in as bot"));
    EXPECT_EQ(AuthService::instance().username(), std::optional<std::string>("bot"));
    // Nobody clicked a deck: the automated test picks the first one itself. In normal use even a
    // single deck stays unchosen.
    EXPECT_EQ(hub->selectedDeckIndex(), std::optional<int>(0));
    // Stops one millisecond short of the delay, where the search must not have started; the next
    // single millisecond completes it. This pins the delay exactly without any real waiting.
    clock.advance(OnlineModeScreen::kAutoQueueDelayMs - 1);
    settle();
    EXPECT_FALSE(log.contains("[OnlineMode] Auto-test: triggering find match"));
    clock.advance(1);
    ASSERT_TRUE(spinUntil([this] { return navigator->currentRouteName() == "/matchmaking"; }));
    EXPECT_TRUE(log.contains("[OnlineMode] Auto-test: triggering find match"));
}

// Plays the case of a room that lets the player in. The rejoins that fail need a server that
// misbehaves on cue and are tested with the scripted fixture further down.
TEST_F(OnlineHubTest, RejoiningEntersARoomThatWaitsAndForgetsOneThatRefuses) {
    // A lobby room the player hosts and has not entered: the service names it as the active game.
    ASSERT_TRUE(runTask(auth().registerAccount("player", "player@test", "password1")).success);
    // Posted directly to the service, because a lobby needs the id of an uploaded deck and the
    // hub's own upload is not the subject here.
    const HttpResponse deck = runTask(auth().authenticatedPost("/api/decks", test::onlineTestDeck(cards())));
    ASSERT_EQ(deck.statusCode, 201);
    const HttpResponse created = runTask(auth().authenticatedPost(
        "/api/lobbies", Json{{"deckId", Json::parse(deck.body).value("deckId", "")}, {"lobbyName", "Mine"}}));
    ASSERT_EQ(created.statusCode, 200) << created.body;
    // Asked by the test as well as by the hub, so that the player number in the opened match can
    // be compared with the one the service gave.
    std::optional<ActiveGameInfo> active = runTask(auth().checkActiveGame());
    if (!active) {
        GTEST_SKIP() << "the development service names no active game for a waiting lobby";
    }
    OnlineModeScreen* hub = openHub();
    ASSERT_TRUE(hub->activeGame().has_value());
    EXPECT_EQ(shownText(hub, "activeGameText"), "You have an active game in progress!");
    ASSERT_TRUE(test::clickNamed("Rejoin Game"));
    ASSERT_TRUE(spinUntil([this] { return navigator->currentRouteName() == "/multiplayer-game"; }));
    auto* match = qobject_cast<MultiplayerGameScreen*>(navigator->currentPage());
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->session().config().localPlayerNumber, static_cast<int>(active->playerNumber));
}

// The hub over a scripted service whose active game points at a scripted game server.
class OnlineHubScriptedTest : public ::testing::Test {
public:
    // Ends with a logged-in "guest" whose login has used up one scripted answer. That request
    // stays in the responder's record, so tests that count requests must include it.
    void SetUp() override {
        m_mode = AppModeConfig::current();
        AppModeConfig::initialize("debug");
        AutoTestConfig::reset();
        setTimeScale(0);
        DatabaseHelper::resetForTesting();
        DatabaseHelper::initializeDatabaseFactory();
        // An empty store, so no login kept by an earlier test is picked up.
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        AuthService::resetForTesting(responder.baseUrl());
        // Has to be queued before the login that consumes it.
        responder.push(200, R"({"token":"t","user":{"userId":"7","username":"guest"}})");
        ASSERT_TRUE(runTask(AuthService::instance().login("guest", "password1")).success);
        navigator.reset(makeNavigator());
    }
    // Pages are destroyed before the services are reset, as in the other fixture. The app mode
    // found at the start is put back last.
    void TearDown() override {
        navigator.reset();
        settle(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseHelper::resetForTesting();
        AuthService::resetForTesting({});
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        AppModeConfig::restore(m_mode);
    }

    // Declared first, so it exists before the other members are made and outlives them.
    test::TempDataFolder dataFolder;
    test::ScriptedHttpResponder responder;
    test::ScriptedPeer peer;
    // Set as the peer is made, so that it hears this screen only from the start.
    const std::string peerUrl = peer.ownUrl();
    // Must outlive the navigator, whose pages hold a pointer to it; members are destroyed in
    // reverse order of declaration.
    test::ManualClock clock;
    std::unique_ptr<Navigator> navigator;
    AppMode m_mode = AppMode::debug;
};

TEST_F(OnlineHubScriptedTest, ARejoinThatFailsForgetsTheGameAndOneWithoutTokenDoesNothing) {
    // noToken leaves the token out of the active game, refusing turns the connection down,
    // rejecting accepts it and answers the join with a refusal, and silent accepts it and never
    // answers.
    enum class Server { noToken, refusing, rejecting, silent };
    struct Row {
        std::string name;
        Server server;
        std::string snack;
    };
    // The last two rows expect the same text: a server that does not answer in time is reported
    // just like one that says no.
    const std::vector<Row> rows{
        {"no game token", Server::noToken, ""},
        {"the game server unreachable", Server::refusing,
         "Reconnection failed: Exception: Failed to connect to game server"},
        {"the room refused", Server::rejecting, "Reconnection failed: Exception: Server rejected reconnection"},
        {"no answer within 10 s", Server::silent, "Reconnection failed: Exception: Server rejected reconnection"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Json active{{"hasActiveGame", true},    {"gameId", "g1"},     {"matchId", "m1"},
                    {"gameServerUrl", peerUrl}, {"roomId", "room-7"}, {"playerNumber", 2}};
        // Left out altogether rather than sent empty, which is the case the hub has to notice
        // before it connects.
        if (row.server != Server::noToken) {
            active["gameToken"] = "tok-7";
        }
        // The hub reads the kept sign-in's profile again, then the active game.
        responder.push(200, R"({"userId":"7","username":"guest"})");
        responder.push(200, QByteArray::fromStdString(active.dump()));
        // Both calls undo what the row before left behind, so that received()[0] further down is
        // this row's join request.
        peer.setRefusing(row.server == Server::refusing);
        peer.clearReceived();
        auto* hub = new OnlineModeScreen(nullptr, {.timers = &clock});
        navigator->push(hub, "/online-mode");
        navigator->finishTransition();
        ASSERT_TRUE(spinUntil([hub] { return !hub->isLoading(); }));
        settle();
        ASSERT_TRUE(hub->activeGame().has_value());
        EXPECT_EQ(shownText(hub, "activeGameText"), "You have an active game in progress!");
        ASSERT_TRUE(test::clickNamed("Rejoin Game"));
        // Without a token the click has no effect: no connection, no message, and the game stays
        // on offer. This row runs before any other has connected, so a connection count of 0
        // really speaks for this click.
        if (row.server == Server::noToken) {
            settle(100);
            EXPECT_FALSE(hub->isReconnecting());
            EXPECT_EQ(peer.connectionCount(), 0);
            EXPECT_TRUE(hub->activeGame().has_value());
        } else {
            // A refused connection never gets as far as a join request, so there is nothing to
            // wait for or read in that row.
            if (row.server != Server::refusing) {
                ASSERT_TRUE(peer.waitForReceived(1));
                const Json request = Json::parse(peer.received()[0]);
                EXPECT_EQ(request.value("player_name", ""), "guest");
                EXPECT_EQ(request.value("version", ""), "1.0.0");
                EXPECT_EQ(request.value("token", ""), "tok-7");
                EXPECT_EQ(request.value("room_id", ""), "room-7");
                // The server has not answered yet at this point, so the hub must still be waiting
                // and show its spinner.
                EXPECT_TRUE(hub->isReconnecting());
                EXPECT_NE(shownChild<ProgressSpinner>(hub, "reconnectSpinner"), nullptr);
                if (row.server == Server::rejecting) {
                    peer.sendText(R"({"type":"join_rejected","reason":"Game already started"})");
                } else {
                    // Lets the 10 s limit pass on the manual clock at once; no real time goes by.
                    clock.advance(10000);
                }
            }
            ASSERT_TRUE(spinUntil([hub] { return !hub->isReconnecting(); }));
            settle();
            EXPECT_EQ(navigator->snackBarText().toStdString(), row.snack);
            // After a failed rejoin, whatever its cause, the offer is withdrawn, so the player is
            // not sent back to the same dead room.
            EXPECT_FALSE(hub->activeGame().has_value());
            EXPECT_EQ(shownChild<QWidget>(hub, "activeGamePanel"), nullptr);
            // The hub has to close its connection itself, also after a timeout. It keeps one row's
            // connection from reaching into the next.
            ASSERT_TRUE(spinUntil([this] { return peer.openConnections() == 0; }));
        }
        peer.setRefusing(false);
        navigator->pop();
        navigator->finishTransition();
        // Destroys the popped hub now, so it cannot react to the peer or the clock while the next
        // row is running.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(OnlineHubScriptedTest, WithAnActiveGameTheAutomatedTestStartsNoFindMatch) {
    // One entry with count 60. The deck also has a champion, a castle and a relic, so an
    // incomplete deck cannot be the reason why no search starts.
    CardCounts counts{{"unit_a", 60}};
    ASSERT_TRUE(runTask(DatabaseHelper::instance().saveDeck({.deckName = "Auto",
                                                             .kingCardId = "king",
                                                             .castleCardId = "castle",
                                                             .relicCardIds = "relic",
                                                             .cardCounts = counts})));
    // The configured name is the one already logged in, so the hub has no account to change and
    // the active game alone decides what happens.
    AutoTestConfig::initialize(
        [](const std::string& name) -> std::optional<std::string> {
            if (name == "AUTO_TEST_USERNAME")
                return "guest";
            if (name == "AUTO_TEST_PASSWORD")
                return "password1";
            if (name == "AUTO_TEST_QUEUE")
                return "true";
            return std::nullopt;
        },
        "/nonexistent/auto_test.json");
    responder.push(200, R"({"userId":"7","username":"guest"})");
    // Second in the queue because the hub asks for the profile first and the active game after it.
    responder.push(200, QByteArray::fromStdString(Json{
                            {"hasActiveGame", true},
                            {"gameId", "g1"},
                            {"matchId", "m1"},
                            {"gameServerUrl", peerUrl},
                            {"roomId", "room-7"},
                            {"playerNumber", 1},
                            {"gameToken", "tok"}}.dump()));
    LogCapture log;
    auto* hub = new OnlineModeScreen(nullptr, {.timers = &clock});
    navigator->push(hub, "/online-mode");
    navigator->finishTransition();
    ASSERT_TRUE(spinUntil([hub] { return !hub->isLoading(); }));
    // The shortened text matches both "logging out" and "logging in", so one check rules out
    // either step.
    EXPECT_FALSE(log.contains("[OnlineMode] Auto-test: logging")) << "already logged in under that name";
    clock.advance(2000);
    settle();
    EXPECT_FALSE(log.contains("[OnlineMode] Auto-test: triggering find match"));
    // The automatic choice of a deck is skipped along with the search; compare the test above,
    // where the same settings without an active game choose deck 0.
    EXPECT_FALSE(hub->selectedDeckIndex().has_value());
    // The first of the three is the login made in SetUp. A deck upload would appear here as a
    // fourth request.
    EXPECT_EQ(responder.requests().size(), 3u) << "the login, the profile and the active game, no upload";
    // This fixture's TearDown leaves the automated-test settings alone, so they are cleared here.
    AutoTestConfig::reset();
}

// Uses the same hub page throughout; the choice of deck has to survive on it while the login goes
// and comes back.
TEST_F(OnlineHubTest, LoggingOutAndInKeepsTheChoiceAndABackFromTheFormChangesNothing) {
    ASSERT_TRUE(runTask(auth().registerAccount("player", "player@test", "password1")).success);
    saveDeck("Only");
    OnlineModeScreen* hub = openHub();
    for (const char* name : {"findMatchButton", "hostGameButton", "browseLobbiesButton"}) {
        EXPECT_FALSE(button(hub, name)->isEnabled()) << name << ": one deck, none chosen";
    }
    ASSERT_TRUE(test::clickNamed("Only"));
    EXPECT_TRUE(button(hub, "findMatchButton")->isEnabled());
    ASSERT_TRUE(test::clickNamed("Logout"));
    ASSERT_TRUE(spinUntil([this, hub] { return button(hub, "loginButton") != nullptr; }));
    EXPECT_FALSE(AuthService::instance().isLoggedIn());

    // The form left by its back arrow gives nothing: still logged out.
    ASSERT_TRUE(test::clickNamed("Login / Register"));
    navigator->finishTransition();
    ASSERT_NE(qobject_cast<LoginScreen*>(navigator->currentPage()), nullptr);
    // Popped without a result, whereas a successful login closes the form with true. The hub must
    // not take the return alone as a login.
    navigator->pop();
    navigator->finishTransition();
    settle();
    EXPECT_NE(button(hub, "loginButton"), nullptr);

    ASSERT_TRUE(test::clickNamed("Login / Register"));
    navigator->finishTransition();
    ASSERT_TRUE(test::typeInto("Username", "player"));
    ASSERT_TRUE(test::typeInto("Password", "password1"));
    test::tapFocusedKey(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([this, hub] { return button(hub, "findMatchButton") != nullptr; }));
    // The decks load under a flag of their own and may still be on their way when the buttons
    // already show; the selection is checked after that.
    ASSERT_TRUE(spinUntil([hub] { return !hub->isLoadingDecks(); }));
    // Index 0 is the deck clicked before the logout. Since a lone deck is not chosen by itself,
    // the value can come only from the earlier choice.
    EXPECT_EQ(hub->selectedDeckIndex(), std::optional<int>(0));
    EXPECT_TRUE(button(hub, "findMatchButton")->isEnabled());
}

} // namespace
} // namespace zd::online_mode_test
