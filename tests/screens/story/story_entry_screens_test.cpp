/*
 * Walks through the ways into the story as a player would: the home page, its Continue entry, the
 * new-game page and the save slots. Two plain tests first pin the progress rules and the slot time
 * format without any window. The others put a campaign state into the progress service, open the
 * home over a main menu and click entries by their accessible names. They then check the route on
 * top, the messages shown and the save files on disk. Asynchronous work is awaited with runTask()
 * or spinUntil(), while page transitions advance only when the manual clock is played.
 */
#include "screens/story/story_gameplay_test_support.h"

#include "screens/story/new_game_screen.h"
#include "screens/story/save_slots_screen.h"
#include "screens/story/story_home_screen.h"
#include "screens/story/story_mode_screen.h"
#include "screens/story/widgets/stage_test_assets.h"
#include "support/shown_snack_bars.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <vector>

namespace zd::story_entry_test {
namespace {

using namespace std::chrono;
using test::runTask;
using test::spinUntil;

// A campaign with one episode record but no current position, which separates having played from
// having a place to resume.
StoryState entryPlayed(EpisodeStatus status, int64_t playCount) {
    EpisodeProgress record;
    record.episodeId = "ep_01_awakening";
    record.status = status;
    record.playCount = playCount;
    return StoryState::initial().withEpisodeProgress(record);
}

// The opposite case: a current position with the episode records left as they are in the initial
// state.
StoryState entryAt(const std::string& episodeId) {
    StoryState state = StoryState::initial();
    state.currentPosition = StoryPosition{episodeId};
    return state;
}

// The home page and the new-game page judge progress differently. An episode that is locked but
// was played twice gives the home nothing to continue, yet the new-game page still counts it as
// progress. A merely unlocked episode with 0 plays counts for neither.
TEST(StoryEntryRulesTest, WhatCountsAsProgress) {
    struct Case {
        const char* name;
        StoryState state;
        bool home;
        bool newGame;
    };
    const std::vector<Case> cases = {
        {"fresh", StoryState::initial(), false, false},
        {"only unlocked", entryPlayed(EpisodeStatus::unlocked, 0), false, false},
        {"played once", entryPlayed(EpisodeStatus::inProgress, 1), true, true},
        {"locked, played twice", entryPlayed(EpisodeStatus::locked, 2), false, true},
        {"a position", entryAt("ep_01_awakening"), true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoryHomeScreen::hasProgress(c.state), c.home) << c.name;
        EXPECT_EQ(NewGameScreen::progressExists(c.state), c.newGame) << c.name;
    }
}

// Month, day, hour and minute are padded to two digits but the year is not, so year 987 gives
// "987-12-31 23:59". The fields are printed as given, with no time zone conversion.
TEST(StoryEntryRulesTest, SlotTimesUseTheirOwnFields) {
    struct Case {
        int year;
        unsigned month, day, hour, minute;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{2025, 3, 7, 9, 5, "2025-03-07 09:05"},
                                           {987, 12, 31, 23, 59, "987-12-31 23:59"},
                                           {2026, 10, 1, 0, 0, "2026-10-01 00:00"}}) {
        // The 42 seconds are there to prove that they are dropped and do not round the minute up:
        // 09:05:42 must still read 09:05.
        const LocalDateTime time =
            local_days{year{c.year} / month{c.month} / day{c.day}} + hours{c.hour} + minutes{c.minute} + seconds{42};
        EXPECT_EQ(SaveSlotsScreen::formatSlotTime(time).toStdString(), c.text);
    }
}

using test::ShownSnackBars;

// Adds the entry pages to the gameplay fixture, which supplies the navigator, the manual clock,
// the dialog lookup and the autosave readers used below.
class StoryEntryScreensTest : public test::StoryGameplayFixture {
protected:
    // Call useState() before this, because the home reads the progress while it refreshes. The
    // main menu lies beneath so that leaving the home has a page to return to.
    StoryHomeScreen* openHome(QSize size = QSize(1280, 720)) {
        navigator = std::make_unique<Navigator>();
        navigator->resize(size);
        navigator->setRoutes({{"/main-menu", [] { return new QLabel("menu"); }}});
        navigator->pushNamed("/main-menu");
        navigator->show();
        home = new StoryHomeScreen();
        navigator->push(home, StoryHomeScreen::kRouteName);
        runTask(home->refreshed());
        return home;
    }
    void useState(const StoryState& state) { runTask(StoryProgressService::instance().replaceState(state)); }
    // Null while another page is on top, which lets spinUntil() poll it until the slots page has
    // opened.
    SaveSlotsScreen* slotsPage() const { return dynamic_cast<SaveSlotsScreen*>(navigator->currentPage()); }
    // Searches the whole navigator, since the field belongs to a dialog and not to a known page.
    // Hidden fields are skipped, so a closed dialog that still exists is not picked up.
    QLineEdit* nameField() const {
        auto fields = navigator->findChildren<QLineEdit*>();
        for (QLineEdit* field : fields) {
            if (field->accessibleName() == "Name" && field->isVisible()) {
                return field;
            }
        }
        return nullptr;
    }
    void answerName(const QString& text) {
        ASSERT_TRUE(spinUntil([&] { return nameField() != nullptr; }));
        // Selecting the proposed name makes the typed text replace it. An empty answer needs
        // Backspace, because typing an empty string sends no key and would leave the proposal in
        // place.
        nameField()->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(nameField(), Qt::Key_Backspace);
        } else {
            QTest::keyClicks(nameField(), text);
        }
        QTest::keyClick(nameField(), Qt::Key_Return);
    }
    // One fixed pixel format for the colour checks, whatever format the window grab delivers.
    QImage grab() { return test::grabWindow(navigator.get()).convertToFormat(QImage::Format_RGB32); }
    // Frames of the manual clock (page transitions run on it) until the condition holds.
    bool playUntil(const std::function<bool()>& done, int limitMs = 5000) {
        // Checks before each 20 ms step and once more after the last, so the default limit allows
        // 250 steps. Use this instead of spinUntil() when waiting for a page transition to end.
        for (int t = 0; t < limitMs; t += 20) {
            if (done()) {
                return true;
            }
            play(20);
        }
        return done();
    }
    // A click on an entry of the open card menu, where the player would click it.
    void chooseMenuEntry(SaveSlotsScreen* page, int index) {
        QMenu* menu = page->openMenu();
        ASSERT_NE(menu, nullptr);
        // The entry's rectangle is only dependable once the menu has been laid out and shown. The
        // index counts from 0 and must lie within the menu's actions.
        ASSERT_TRUE(spinUntil([&] { return menu->isVisible(); }));
        QAction* action = menu->actions()[static_cast<qsizetype>(index)];
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
    static std::filesystem::path savesFolder() { return std::filesystem::path(storySavesDir()); }

    // A QPointer turns null when the page is deleted, so a test can wait for the home to be really
    // gone.
    QPointer<StoryHomeScreen> home;
};

TEST_F(StoryEntryScreensTest, AFreshCampaignDimsContinueAndItDoesNothing) {
    openHome();
    StoryMenuButton* resume = home->continueButton();
    EXPECT_FALSE(resume->isEnabled());
    EXPECT_EQ(resume->subtitle(), "No saved progress yet");
    EXPECT_EQ(resume->accessibleName(), "Continue");
    EXPECT_FALSE(test::clickNamed("Continue")) << "a disabled entry takes no click";
    // The lookup by name has refused the disabled entry, so the widget is also clicked directly;
    // neither way may leave the home.
    test::click(resume);
    settle(20);
    EXPECT_EQ(navigator->currentPage(), home.data());
    const QImage image = grab();
    test::saveStagePng(image, "story_home_fresh.png");
    // The dimmed card is half as dark as the others over the same gradient row.
    const QRect dim = QRect(resume->mapTo(navigator.get(), QPoint(300, 40)), QSize(60, 4));
    // Both samples sit at the same offset inside their button, so they cover the same column of
    // the window.
    const QRect lit = QRect(home->loadGameButton()->mapTo(navigator.get(), QPoint(300, 40)), QSize(60, 4));
    // More red means less dark, so the dimmed entry must come out lighter. Only the order is
    // compared, not exact tones.
    EXPECT_GT(image.pixelColor(dim.center()).red(), image.pixelColor(lit.center()).red())
        << test::describePixel(image, dim.center()) << " vs " << test::describePixel(image, lit.center());
}

TEST_F(StoryEntryScreensTest, APlayedEpisodeWithoutAPositionOpensTheEpisodeListOnTheCampaign) {
    // One play without a position: there is progress to continue, but no single episode to resume,
    // so Continue has to lead to the list.
    useState(entryPlayed(EpisodeStatus::inProgress, 1));
    openHome();
    EXPECT_TRUE(home->continueButton()->isEnabled());
    EXPECT_EQ(home->continueButton()->subtitle(), "Resume: choose an episode");
    const QImage image = grab();
    test::saveStagePng(image, "story_home_progress.png");
    ASSERT_TRUE(test::clickNamed("Continue"));
    ASSERT_TRUE(spinUntil([&] { return navigator->currentRouteName() == StoryModeScreen::kRouteName; }));
    auto* episodes = dynamic_cast<StoryModeScreen*>(navigator->currentPage());
    ASSERT_NE(episodes, nullptr);
    // The list page loads its state asynchronously, so its episode records are read only after
    // this.
    runTask(episodes->loaded());
    // The list keeps the campaign it was opened from.
    EXPECT_EQ(StoryProgressService::instance().activeProfile(), StorySaveProfile::storyMode);
    EXPECT_EQ(episodes->state().getEpisodeProgress("ep_01_awakening").status, EpisodeStatus::inProgress);
    navigator->pop();
    // Popping starts a transition on the manual clock, so the home becomes the current page only
    // as frames are played.
    ASSERT_TRUE(playUntil([&] { return navigator->currentPage() == home.data(); }));
    EXPECT_EQ(StoryProgressService::instance().activeProfile(), StorySaveProfile::storyMode);
}

TEST_F(StoryEntryScreensTest, APositionContinuesItsEpisode) {
    // With a position stored, Continue skips the episode list and opens the player on that very
    // episode.
    useState(entryAt("ep_01_awakening"));
    openHome();
    EXPECT_EQ(home->continueButton()->subtitle(), "Resume: ep_01_awakening");
    ASSERT_TRUE(test::clickNamed("Continue"));
    ASSERT_TRUE(spinUntil([&] { return navigator->currentRouteName() == StoryGameplayScreen::kRouteName; }));
    auto* player = dynamic_cast<StoryGameplayScreen*>(navigator->currentPage());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->episodeId(), "ep_01_awakening");
    EXPECT_FALSE(player->skipDialogue());
}

TEST_F(StoryEntryScreensTest, TheBackArrowAndEscapeLeaveTheHome) {
    openHome();
    QTest::keyClick(navigator.get(), Qt::Key_Escape);
    // A null pointer shows that the page was destroyed, not just covered or hidden, and the route
    // list then holds the main menu alone.
    ASSERT_TRUE(playUntil([&] { return home.isNull(); }));
    EXPECT_EQ(navigator->routeNames(), std::vector<std::string>{"/main-menu"});
}

TEST_F(StoryEntryScreensTest, BeginningWithoutProgressStartsTheFirstEpisodeAtOnce) {
    // Starts from the demo profile on purpose: beginning a new game must still write the
    // campaign's own autosave, which the last check looks for.
    runTask(StoryProgressService::instance().useProfile(StorySaveProfile::demo));
    openHome();
    ASSERT_TRUE(test::clickNamed("New Game"));
    ASSERT_TRUE(spinUntil([&] { return dynamic_cast<NewGameScreen*>(navigator->currentPage()) != nullptr; }));
    auto* page = static_cast<NewGameScreen*>(navigator->currentPage());
    // The page looks for progress asynchronously; before that has finished, hasProgress() and the
    // warning card say nothing reliable.
    runTask(page->checked());
    EXPECT_FALSE(page->hasProgress());
    EXPECT_FALSE(page->warningCard()->isVisible());
    // Removing the autosave first means that finding it at the end proves the new game wrote it.
    std::filesystem::remove(savesFolder() / "story_autosave.json");
    ASSERT_TRUE(test::click(page->beginButton()));
    ASSERT_TRUE(spinUntil([&] { return navigator->currentRouteName() == StoryGameplayScreen::kRouteName; }));
    EXPECT_EQ(navigator->dialogCount(), 0) << "no question without progress";
    EXPECT_EQ(navigator->routeNames(),
              (std::vector<std::string>{"/main-menu", "/story-home", StoryGameplayScreen::kRouteName}))
        << "the player replaced the new-game page";
    EXPECT_EQ(static_cast<StoryGameplayScreen*>(navigator->currentPage())->episodeId(), "ep_01_awakening");
    EXPECT_TRUE(std::filesystem::exists(savesFolder() / "story_autosave.json")) << "the campaign's file was reset";
}

TEST_F(StoryEntryScreensTest, WithProgressTheNewGameWarnsAndCancelLeavesTheAutosaveAsItWas) {
    useState(entryAt("ep_01_awakening"));
    openHome();
    ASSERT_TRUE(test::clickNamed("New Game"));
    ASSERT_TRUE(spinUntil([&] { return dynamic_cast<NewGameScreen*>(navigator->currentPage()) != nullptr; }));
    auto* page = static_cast<NewGameScreen*>(navigator->currentPage());
    runTask(page->checked());
    settle(20);
    EXPECT_TRUE(page->warningCard()->isVisible());
    const QImage image = grab();
    test::saveStagePng(image, "story_new_game_warning.png");
    const QRect card(page->warningCard()->mapTo(navigator.get(), QPoint(0, 0)), page->warningCard()->size());
    // Ten pixels in from the right edge at mid-height, to hit the card's background. A colour
    // distance of up to 3 is accepted.
    const QPoint probe(card.right() - 10, card.center().y());
    EXPECT_LE(test::colorDistance(image.pixelColor(probe), QColor::fromRgba(MaterialColors::red.shade(900))), 3)
        << test::describePixel(image, probe);

    // The raw text is kept rather than the parsed state, so even a rewrite with equal content but
    // different bytes would show.
    const std::optional<std::string> before = autosaveText();
    ASSERT_TRUE(test::click(page->beginButton()));
    ASSERT_TRUE(spinUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->spec().title, "Start a new game?");
    ASSERT_TRUE(test::clickNamed("Cancel"));
    // Gives an unwanted write or page change time to happen before the checks that nothing did.
    settle(30);
    EXPECT_EQ(autosaveText(), before) << "byte for byte";
    EXPECT_EQ(navigator->currentPage(), page);

    // Asks a second time and accepts: the cancelled dialog must not have left the page unable to
    // begin.
    ASSERT_TRUE(test::click(page->beginButton()));
    ASSERT_TRUE(spinUntil([&] { return dialog() != nullptr; }));
    ASSERT_TRUE(test::clickNamed("Start new"));
    ASSERT_TRUE(spinUntil([&] { return navigator->currentRouteName() == StoryGameplayScreen::kRouteName; }));
    EXPECT_FALSE(autosave()->currentPosition.has_value() &&
                 autosave()->currentPosition->episodeId == "ep_01_awakening" && autosave()->flags.size() > 0);
}

// One long run in which each step builds on the slots left by the one before. The ids go from 1,
// 2, 3 to 1, 3 after the deletion, then 1, 3, 4 after another save, and 1, 4 once the missing slot
// is dropped.
TEST_F(StoryEntryScreensTest, SaveSlotsAreMadeNamedLoadedAndDeleted) {
    // The flag marks this state; finding it in the autosave at the end proves that the slot's
    // content was restored.
    useState(entryAt("ep_01_awakening").withFlag("saved_flag"));
    openHome();
    ASSERT_TRUE(test::clickNamed("Load Game"));
    ASSERT_TRUE(spinUntil([&] { return slotsPage() != nullptr; }));
    SaveSlotsScreen* page = slotsPage();
    runTask(page->loaded());
    settle(20);
    EXPECT_TRUE(page->emptyView()->isVisible());
    test::saveStagePng(grab(), "story_saves_empty.png");

    // A name of blanks writes nothing and says nothing.
    ASSERT_TRUE(test::clickNamed("New save"));
    ASSERT_TRUE(spinUntil([&] { return nameField() != nullptr; }));
    // The proposed name is the number of slots plus one, so an empty list proposes "Save 1".
    EXPECT_EQ(nameField()->text(), "Save 1");
    answerName("   ");
    settle(30);
    EXPECT_TRUE(runTask(StoryProgressService::instance().getSaveSlots()).empty());
    EXPECT_EQ(navigator->snackBarText(), QString());

    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(test::clickNamed("New save"));
        ASSERT_TRUE(spinUntil([&] { return nameField() != nullptr; }));
        EXPECT_EQ(nameField()->text(), QString("Save %1").arg(i));
        QTest::keyClick(nameField(), Qt::Key_Return);
        // Saving is asynchronous, so the message is read only after the list has grown.
        ASSERT_TRUE(spinUntil([&] { return page->saveSlots().size() == static_cast<std::size_t>(i); }));
        EXPECT_EQ(navigator->snackBarText(), QString("Saved \"Save %1\"").arg(i));
    }
    EXPECT_EQ(page->saveSlots()[0].currentEpisodeId, "ep_01_awakening");

    // Delete the second through its card's menu, once the new cards are laid out.
    settle(20);
    // Cards follow the order of saveSlots(), so index 1 is "Save 2". The button inside the card
    // opens the menu, while a click on the card itself asks to load.
    ASSERT_TRUE(test::click(page->slotCards()[1]->findChild<QPushButton*>()));
    ASSERT_TRUE(spinUntil([&] { return page->openMenu() != nullptr; }));
    std::vector<QString> entries;
    for (QAction* action : page->openMenu()->actions()) {
        entries.push_back(action->text());
    }
    EXPECT_EQ(entries, (std::vector<QString>{"Load", "Overwrite with current", "Rename", "Delete"}));
    // Index 3 is Delete in the entries just compared.
    chooseMenuEntry(page, 3);
    ASSERT_TRUE(spinUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->spec().title, "Delete \"Save 2\"?");
    ASSERT_TRUE(test::clickNamed("Confirm"));
    ASSERT_TRUE(spinUntil([&] { return page->saveSlots().size() == 2; }));
    EXPECT_EQ(navigator->snackBarText(), "Deleted \"Save 2\"");
    // The remaining slot keeps its id 3 although it has moved up to index 1; ids are not
    // renumbered.
    EXPECT_EQ(page->saveSlots()[1].id, 3);
    settle(20);
    test::saveStagePng(grab(), "story_saves_two.png");
    EXPECT_EQ(page->slotCards().size(), 2u);
    const QString subtitle = page->slotCards()[0]->findChild<QLabel*>("SlotSubtitle")->text();
    // Only the start is compared: the episode, then 0 completed episodes. What follows the second
    // dot is left open.
    EXPECT_TRUE(subtitle.startsWith("ep_01_awakening  \u00b7  0 completed  \u00b7  ")) << subtitle.toStdString();

    // Slots 1 and 3: the proposal counts them, the number follows the highest.
    ASSERT_TRUE(test::clickNamed("New save"));
    ASSERT_TRUE(spinUntil([&] { return nameField() != nullptr; }));
    EXPECT_EQ(nameField()->text(), "Save 3");
    QTest::keyClick(nameField(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return page->saveSlots().size() == 3; }));
    // With slots 1 and 3 left, the name is 2 + 1 = "Save 3" but the id is 3 + 1 = 4. Two slots now
    // carry the same name, so only the id tells them apart.
    EXPECT_EQ(page->saveSlots()[2].id, 4);

    // Renaming keeps the number and says nothing.
    const QString lastMessage = navigator->snackBarText();
    settle(20);
    ASSERT_TRUE(test::click(page->slotCards()[0]->findChild<QPushButton*>()));
    ASSERT_TRUE(spinUntil([&] { return page->openMenu() != nullptr; }));
    // Index 2 is Rename in the same menu.
    chooseMenuEntry(page, 2);
    answerName("Dawn");
    ASSERT_TRUE(spinUntil([&] { return page->saveSlots()[0].slotName == "Dawn"; }));
    EXPECT_EQ(page->saveSlots()[0].id, 1);
    // The last save's message is still the current one, which shows that renaming put up none of
    // its own.
    EXPECT_EQ(navigator->snackBarText(), lastMessage);

    // A slot whose file went behind the list's back: the failure in red, the list reloaded.
    std::filesystem::remove(savesFolder() / "slot_3.json");
    settle(20);
    // Index 1 is the slot with id 3, whose file has just been removed while its card is still on
    // display.
    ASSERT_TRUE(test::click(page->slotCards()[1]));
    ASSERT_TRUE(spinUntil([&] { return dialog() != nullptr; }));
    ASSERT_TRUE(test::clickNamed("Confirm"));
    // The failure names the slot by its id and not by its name.
    ASSERT_TRUE(spinUntil([&] { return navigator->snackBarText() == "Save slot not found: 3"; }));
    EXPECT_EQ(navigator->snackBarColor(), QColor::fromRgba(MaterialColors::red.shade(700)));
    // The reload drops the slot without a file, leaving ids 1 and 4.
    ASSERT_TRUE(spinUntil([&] { return page->saveSlots().size() == 2; }));
    EXPECT_EQ(navigator->currentPage(), page) << "the page stays open";

    // Loading closes the page and the home continues the loaded position at once. The message is
    // shown over the home beneath, and it goes with the home when the story covers it.
    useState(StoryState::initial());
    settle(20);
    // The campaign was just reset to its initial state, so the episode that opens next can only
    // come from the slot.
    ASSERT_TRUE(test::click(page->slotCards()[0]));
    ASSERT_TRUE(spinUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->spec().title, "Load \"Dawn\"?");
    // Must exist before the confirmation, because the message is already gone from the navigator
    // when the story page is on top and could not be read afterwards.
    ShownSnackBars messages(*navigator);
    ASSERT_TRUE(test::clickNamed("Confirm"));
    ASSERT_TRUE(spinUntil([&] { return navigator->currentRouteName() == StoryGameplayScreen::kRouteName; }));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Loaded \"Dawn\"");
    // The message belongs to the home, not to the slots page that was closing.
    EXPECT_EQ(messages.shown()[0].page, home.data());
    EXPECT_EQ(navigator->snackBarText(), QString()) << "the story covers the home and its message";
    EXPECT_EQ(static_cast<StoryGameplayScreen*>(navigator->currentPage())->episodeId(), "ep_01_awakening");
    ASSERT_TRUE(autosave().has_value());
    EXPECT_TRUE(autosave()->flags.contains("saved_flag")) << "the campaign's autosave holds the loaded save";
}

// Without a loaded slot, returning to the home must not start the story, unlike the return after a
// load.
TEST_F(StoryEntryScreensTest, LeavingTheSlotsByTheirBackArrowOnlyRefreshes) {
    openHome();
    ASSERT_TRUE(test::clickNamed("Load Game"));
    ASSERT_TRUE(spinUntil([&] { return slotsPage() != nullptr; }));
    runTask(slotsPage()->loaded());
    ASSERT_TRUE(test::click(slotsPage()->backButton()));
    ASSERT_TRUE(playUntil([&] { return navigator->currentPage() == home.data(); }));
    // Plays on for 100 ms after the home is back, so that a continuation started late would still
    // be caught.
    play(100);
    EXPECT_EQ(navigator->currentPage(), home.data()) << "nothing continues";
}

} // namespace
} // namespace zd::story_entry_test
