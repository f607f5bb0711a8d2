/*
 * Tests the story episode list from its plain rules up to whole journeys through the app. The rule
 * tests call the screen's static functions with hand-made episodes and records. The page tests
 * store a progress state, open the list in a navigator, send it real clicks, turn the event loop
 * until the page or sheet they expect is there, and then read the navigator, the cards and the
 * log. The active profile and its progress live in one shared service, so a state must be stored
 * before the list opens, or be followed by a refresh, to be seen on the cards.
 */
#include "screens/story/story_mode_test_support.h"

#include "screens/my_app.h"
#include "screens/story/save_slots_screen.h"
#include "screens/story/story_home_screen.h"
#include "widgets/material_icons.h"

#include <QLabel>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace zd::story_mode_test {
namespace {

using test::runTask;
using test::spinUntil;

// Sets only the id, a title equal to it and the demo flag; the rest keeps its defaults, so the
// rules under test can tell two episodes apart by nothing else.
std::shared_ptr<const StoryEpisode> listEpisode(const std::string& id, bool demo) {
    StoryEpisode episode;
    episode.id = id;
    episode.title = id;
    episode.isDemoContent = demo;
    return std::make_shared<const StoryEpisode>(episode);
}

TEST(StoryModeRulesTest, StatusMarksFollowOneTable) {
    struct Case {
        EpisodeStatus status;
        QRgb badge;
        char16_t badgeIcon;
        // Empty where the card gets no play button, which is the locked status alone. A completed
        // episode has a check in its badge but still the play arrow, since it can be replayed.
        std::optional<char16_t> playIcon;
    };
    const std::vector<Case> cases = {
        {EpisodeStatus::locked, 0xFF616161, MaterialIcons::lock, std::nullopt},
        {EpisodeStatus::unlocked, 0xFFF57C00, MaterialIcons::playArrow, MaterialIcons::playArrow},
        {EpisodeStatus::inProgress, 0xFF1976D2, MaterialIcons::playCircle, MaterialIcons::playCircle},
        {EpisodeStatus::completed, 0xFF388E3C, MaterialIcons::check, MaterialIcons::playArrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.status)));
        const EpisodeStatusMark mark = StoryModeScreen::statusMark(c.status);
        EXPECT_EQ(mark.badgeColor, c.badge);
        // The colour can be asked for in two ways, and both must give the same answer.
        EXPECT_EQ(StoryModeScreen::_getStatusColor(c.status), c.badge);
        EXPECT_EQ(mark.badgeIcon, c.badgeIcon);
        EXPECT_EQ(mark.playIcon, c.playIcon);
    }
}

TEST(StoryModeRulesTest, TheCompletedLineCountsPlaysOfCompletedEpisodesOnly) {
    struct Case {
        EpisodeStatus status;
        int64_t plays;
        const char* line;
    };
    // The first three rows fix the singular and the plural. A completed record with zero plays
    // gives no line rather than "Completed 0 times", and plays counted under another status are
    // not shown either.
    const std::vector<Case> cases = {
        {EpisodeStatus::completed, 1, "Completed 1 time"},
        {EpisodeStatus::completed, 2, "Completed 2 times"},
        {EpisodeStatus::completed, 3, "Completed 3 times"},
        {EpisodeStatus::completed, 0, ""},
        {EpisodeStatus::inProgress, 3, ""},
        {EpisodeStatus::unlocked, 1, ""},
    };
    for (const Case& c : cases) {
        // The helper is a static member, so this plain test can use it without setting up the
        // fixture.
        const EpisodeProgress progress = test::StoryModeFixture::record("ep", c.status, c.plays);
        EXPECT_EQ(StoryModeScreen::completedLine(progress).toStdString(), c.line)
            << toString(c.status) << " " << c.plays;
    }
}

TEST(StoryModeRulesTest, TheDemoKeepsItsEpisodesInOrderAndOnlyTheAwakeningSkips) {
    // Demo and other episodes alternate, so a filter that cut the list at some point instead of
    // testing each flag would not give ep_a and ep_c.
    const std::vector<std::shared_ptr<const StoryEpisode>> all = {
        listEpisode("ep_a", true), listEpisode("ep_b", false), listEpisode("ep_c", true), listEpisode("ep_d", false)};
    std::vector<std::string> kept;
    for (const auto& episode : StoryModeScreen::demoEpisodes(all)) {
        kept.push_back(episode->id);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"ep_a", "ep_c"}));
    EXPECT_TRUE(StoryModeScreen::demoEpisodes({listEpisode("ep_b", false)}).empty());

    const auto awakening = listEpisode("ep_01_awakening", true);
    // Skipping needs both the awakening's id and the completed status. The two checks after this
    // one change one of them at a time.
    EXPECT_TRUE(StoryModeScreen::canSkip(*awakening, EpisodeStatus::completed));
    EXPECT_FALSE(StoryModeScreen::canSkip(*awakening, EpisodeStatus::inProgress));
    EXPECT_FALSE(StoryModeScreen::canSkip(*listEpisode("ep_02_fools_gambit", true), EpisodeStatus::completed));
}

class StoryModeScreenTest : public test::StoryModeFixture {};

TEST_F(StoryModeScreenTest, ADebugBuildListsEveryEpisodeWithItsStatusAndNoFooter) {
    useState(StorySaveProfile::demo, everyStatus());
    openList();
    ASSERT_FALSE(list->isLoading());
    EXPECT_TRUE(list->listView()->isVisible());
    EXPECT_EQ(list->titleLabel()->text(), "Story");
    std::vector<std::string> shown;
    for (StoryEpisodeCard* card : list->cards()) {
        shown.push_back(card->episode().id);
    }
    // The last of the five, ep_04_sealed_door, is the one a demo build leaves out.
    EXPECT_EQ(shown, (std::vector<std::string>{"ep_demo_tutorial", "ep_01_awakening", "ep_02_fools_gambit",
                                               "ep_03_ciphers_lesson", "ep_04_sealed_door"}));
    EXPECT_EQ(list->offlinePanel(), nullptr);
    EXPECT_EQ(list->demoNote(), nullptr);
    // The whole log is compared, so this also shows that no demo filtering was reported.
    EXPECT_EQ(managementLog.lines(), std::vector<std::string>{"Loaded 5 story episodes"});

    // An episode the record does not name is unlocked; the locked one offers nothing.
    StoryEpisodeCard* tutorial = list->cardOf("ep_demo_tutorial");
    EXPECT_EQ(tutorial->status(), EpisodeStatus::unlocked);
    ASSERT_NE(tutorial->playButton(), nullptr);
    // The icons are characters of an icon font, so a button's picture is checked as a text of one
    // character.
    EXPECT_EQ(tutorial->playButton()->text(), QString(QChar(MaterialIcons::playArrow)));
    // The button is missing because this episode has no skip to offer; its sheet can still be
    // opened by a right click or a long press.
    EXPECT_EQ(tutorial->moreButton(), nullptr);
    EXPECT_EQ(tutorial->completedLabel(), nullptr);
    StoryEpisodeCard* awakening = list->cardOf("ep_01_awakening");
    ASSERT_NE(awakening->moreButton(), nullptr);
    EXPECT_EQ(awakening->moreButton()->toolTip(), "More options");
    EXPECT_EQ(awakening->completedLabel()->text(), "Completed 2 times");
    EXPECT_EQ(list->cardOf("ep_02_fools_gambit")->playButton()->text(), QString(QChar(MaterialIcons::playCircle)));
    StoryEpisodeCard* locked = list->cardOf("ep_03_ciphers_lesson");
    EXPECT_EQ(locked->playButton(), nullptr);
    EXPECT_EQ(locked->moreButton(), nullptr);

    // The story's saves button.
    EXPECT_EQ(list->savesButton()->toolTip(), "Story saves");
    EXPECT_EQ(list->savesButton()->accessibleName(), "Story saves");
}

TEST_F(StoryModeScreenTest, ADemoBuildWithoutDemoEpisodesShowsTheEmptyViewWithoutAFooter) {
    AppModeConfig::initialize("demo");
    // Has to come before the list opens, because opening loads the episodes. Afterwards the demo
    // filter finds none to keep, as the log below shows.
    writeListEpisodes(false);
    openList();
    EXPECT_TRUE(list->emptyView()->isVisible());
    EXPECT_FALSE(list->listView()->isVisible());
    EXPECT_EQ(list->offlinePanel(), nullptr);
    EXPECT_EQ(list->titleLabel()->text(), "Story Demo");
    std::vector<QString> texts;
    // The texts are collected first and then searched, so other labels in the empty view, or
    // another order, do not matter.
    for (QLabel* label : list->emptyView()->findChildren<QLabel*>()) {
        texts.push_back(label->text());
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "No Episodes Available"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Story episodes are coming soon!"), texts.end());
    EXPECT_EQ(managementLog.lines(),
              (std::vector<std::string>{"Demo mode: filtered to 0 demo episodes", "Loaded 0 story episodes"}));
}

TEST_F(StoryModeScreenTest, ADemoBuildListsOnlyItsDemoEpisodesAboveTheFooter) {
    AppModeConfig::initialize("demo");
    openList();
    EXPECT_EQ(list->cards().size(), 4u);
    EXPECT_EQ(list->cardOf("ep_04_sealed_door"), nullptr);
    ASSERT_NE(list->offlinePanel(), nullptr);
    ASSERT_NE(list->bannerPanel(), nullptr);
    ASSERT_NE(list->demoNote(), nullptr);
    std::vector<QString> footer;
    // Starts from the panel's parent to take in the whole footer, not just the offline panel.
    // Labels in the icon font are left out, since their text is a glyph and not words. The
    // comparison is in the order findChildren returns, so moving a label in the widget tree can
    // change the expected list.
    for (QLabel* label : list->offlinePanel()->parentWidget()->findChildren<QLabel*>()) {
        if (label->font().family() != MaterialIcons::kFamily) {
            footer.push_back(label->text());
        }
    }
    EXPECT_EQ(footer,
              (std::vector<QString>{"Playing offline", "Your demo progress stays on this computer.",
                                    "Earn bonus cards and rewards", "Sync progress across devices",
                                    "Compete on global leaderboards", "The full story awaits",
                                    "The campaign goes on where the demo ends.", "21 Major Arcana opponents to battle",
                                    "Epic campaign across the cosmos", "Unlock powerful cards and abilities",
                                    "Branching storylines and choices"}));
    EXPECT_TRUE(list->offlinePanel()->findChildren<QAbstractButton*>().empty()) << "the footer has no controls";
    EXPECT_EQ(managementLog.lines(),
              (std::vector<std::string>{"Demo mode: filtered to 4 demo episodes", "Loaded 4 story episodes"}));
}

// Opened by its name (the main menu's "Story Demo") the list plays on the demo profile; opened from
// the story home's Continue it keeps the campaign, so what is played there is saved with it.
TEST_F(StoryModeScreenTest, OnlyTheMainMenuEntrySwitchesToTheDemoProfile) {
    // Only the campaign has the awakening completed. Its status therefore tells which profile's
    // progress a list is showing: completed for the campaign, unlocked for the demo.
    useState(StorySaveProfile::storyMode,
             StoryState::initial().withEpisodeProgress(record("ep_01_awakening", EpisodeStatus::completed, 1)));
    auto* named = dynamic_cast<StoryModeScreen*>(MyApp::routeTable().at("/story-mode")());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->profile(), StoryModeScreen::Profile::demo);
    runTask(named->loaded());
    // Loading the page by its route changes the active profile of the shared service, not just
    // what this page shows.
    EXPECT_EQ(StoryProgressService::instance().activeProfile(), StorySaveProfile::demo);
    EXPECT_EQ(named->state().getEpisodeProgress("ep_01_awakening").status, EpisodeStatus::unlocked)
        << "the demo profile's own progress";
    // The page was never pushed, so no navigator owns it and the test has to delete it.
    delete named;

    // The navigator is built by hand here because the list must be reached through the story
    // home's Continue button.
    navigator = std::make_unique<Navigator>();
    navigator->resize(1280, 720);
    navigator->setRoutes({{"/main-menu", [] { return new QLabel("menu"); }}});
    navigator->pushNamed("/main-menu");
    navigator->show();
    auto* home = new StoryHomeScreen();
    navigator->push(home, StoryHomeScreen::kRouteName);
    runTask(home->refreshed());
    // Clears away any demo save left by the first half. Without this, the check at the end could
    // not tell an old file from one written by playing the campaign.
    std::filesystem::remove(savesFolder() / "demo_autosave.json");
    ASSERT_TRUE(test::click(home->continueButton()));
    ASSERT_TRUE(spinUntil([&] { return dynamic_cast<StoryModeScreen*>(navigator->currentPage()) != nullptr; }));
    // The wait above has already proved the page's type, so a static cast is enough.
    list = static_cast<StoryModeScreen*>(navigator->currentPage());
    EXPECT_EQ(navigator->currentRouteName(), StoryModeScreen::kRouteName);
    EXPECT_EQ(list->profile(), StoryModeScreen::Profile::keepActive);
    runTask(list->loaded());
    // The service was on the demo profile when the first list was deleted, so it was switched back
    // on the way through the story home; this list only keeps what it finds.
    EXPECT_EQ(StoryProgressService::instance().activeProfile(), StorySaveProfile::storyMode);
    EXPECT_EQ(list->state().getEpisodeProgress("ep_01_awakening").status, EpisodeStatus::completed)
        << "the campaign's progress";

    // An episode started here is the campaign's.
    ASSERT_TRUE(test::click(list->cardOf("ep_02_fools_gambit")->playButton()));
    ASSERT_TRUE(spinUntil([&] { return player() != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return !player()->isLoading(); }, std::chrono::seconds(30)));
    // Passes the autosave delay and then forces a save, so the file is written before it is read
    // back.
    play(StoryProgressService::kAutosaveDelayMs + 100);
    runTask(StoryProgressService::instance().forceSave());
    ASSERT_TRUE(autosave().has_value());
    EXPECT_EQ(autosave()->getEpisodeProgress("ep_02_fools_gambit").status, EpisodeStatus::inProgress);
    EXPECT_FALSE(std::filesystem::exists(savesFolder() / "demo_autosave.json"));
}

TEST_F(StoryModeScreenTest, AClickPlaysAndTheListRereadsTheProgressWhenThePlayerGoes) {
    useState(StorySaveProfile::demo, everyStatus());
    openList();
    // The click goes to the card itself and not to its play button; both start the episode.
    ASSERT_TRUE(test::click(list->cardOf("ep_demo_tutorial")));
    ASSERT_TRUE(spinUntil([&] { return player() != nullptr; }));
    EXPECT_EQ(player()->episodeId(), "ep_demo_tutorial");
    EXPECT_FALSE(player()->skipDialogue());
    EXPECT_EQ(navigator->routeNames(),
              (std::vector<std::string>{"/main-menu", StoryModeScreen::kRouteName, StoryGameplayScreen::kRouteName}));
    // Starting an episode marks it as in progress, so the state is replaced only after loading has
    // ended; otherwise the start could write over the completed record.
    ASSERT_TRUE(spinUntil([&] { return !player()->isLoading(); }, std::chrono::seconds(30)));
    runTask(StoryProgressService::instance().replaceState(
        everyStatus().withEpisodeProgress(record("ep_demo_tutorial", EpisodeStatus::completed, 1))));
    navigator->pop();
    // The card is looked up again on each try and may be absent, so the wait does not rest on a
    // card pointer from before the refresh.
    ASSERT_TRUE(spinUntil([&] {
        return list && list->cardOf("ep_demo_tutorial") &&
               list->cardOf("ep_demo_tutorial")->status() == EpisodeStatus::completed;
    }));
    EXPECT_EQ(list->cardOf("ep_demo_tutorial")->completedLabel()->text(), "Completed 1 time");
}

TEST_F(StoryModeScreenTest, ALockedCardSaysSoAndOffersNothing) {
    useState(StorySaveProfile::demo, everyStatus());
    openList();
    StoryEpisodeCard* locked = list->cardOf("ep_03_ciphers_lesson");
    ASSERT_TRUE(test::click(locked));
    // Nothing signals that a click was ignored, so the event loop is given some time in which an
    // unwanted page or message would appear.
    settle(20);
    EXPECT_EQ(navigator->currentPage(), list.data());
    EXPECT_EQ(navigator->snackBarText(), QString()) << "a locked card answers no click";
    ASSERT_TRUE(test::rightClick(locked));
    settle(20);
    // The options sheet counts as a dialog, so zero means that the right click did not open it.
    EXPECT_EQ(navigator->dialogCount(), 0);

    // Asked to play it all the same (a stale card), the list refuses with the message.
    list->_playEpisode(std::make_shared<const StoryEpisode>(locked->episode()));
    // The card swallows clicks while locked, so the list's own check can only be reached by
    // calling the method directly. The message shows that the list tests the status again itself.
    EXPECT_EQ(navigator->snackBarText(), "This episode is locked");
    settle(20);
    EXPECT_EQ(navigator->currentPage(), list.data());
}

TEST_F(StoryModeScreenTest, TheCompletedAwakeningOffersASkipThatPlaysStraightToTheBattle) {
    useState(StorySaveProfile::demo, everyStatus());
    openList();
    ASSERT_TRUE(test::click(list->cardOf("ep_01_awakening")->moreButton()));
    ASSERT_TRUE(spinUntil([&] { return sheet() != nullptr; }));
    // Each entry is read as its title and its subtitle joined by a slash. The skip appears because
    // this is the awakening and it is completed.
    EXPECT_EQ(sheetEntries(), (std::vector<QString>{"Play Episode / Replay from the beginning",
                                                    "Skip to Battle / Skip dialogue and jump to the battle"}));
    // The click is aimed at where the entry is, so the sheet must have stopped moving first.
    sheet()->finishRise();
    ASSERT_TRUE(test::click(sheetEntry("Skip to Battle")));
    ASSERT_TRUE(spinUntil([&] { return player() != nullptr; }));
    EXPECT_EQ(navigator->dialogCount(), 0) << "the sheet closed before the player opened";
    EXPECT_EQ(player()->episodeId(), "ep_01_awakening");
    // This flag is what sets the skip apart from an ordinary replay of the same episode.
    EXPECT_TRUE(player()->skipDialogue());
}

TEST_F(StoryModeScreenTest, TheOptionsSheetOpensOnARightClickOrALongPressAndItsBarrierDismissesIt) {
    useState(StorySaveProfile::demo, everyStatus());
    openList();

    // A right click on the other completed episode: only "Play Episode", to replay.
    useState(StorySaveProfile::demo,
             everyStatus().withEpisodeProgress(record("ep_02_fools_gambit", EpisodeStatus::completed, 3)));
    // The state was changed behind the open list, which shows the new record only after reading
    // the progress again.
    runTask(list->_refreshProgress());
    StoryEpisodeCard* gambit = list->cardOf("ep_02_fools_gambit");
    // Completed, but not the awakening, so there is no skip and no button for more options.
    EXPECT_EQ(gambit->moreButton(), nullptr);
    ASSERT_TRUE(test::rightClick(gambit));
    ASSERT_TRUE(spinUntil([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheetEntries(), std::vector<QString>{"Play Episode / Replay from the beginning"});
    sheet()->finishRise();
    // A click on the barrier above the sheet closes it and plays nothing.
    test::clickWindowAt(navigator.get(), QPoint(640, 40));
    ASSERT_TRUE(spinUntil([&] { return navigator->dialogCount() == 0; }));
    settle(20);
    EXPECT_EQ(navigator->currentPage(), list.data());

    // A press held still: the sheet, and the release plays nothing.
    StoryEpisodeCard* tutorial = list->cardOf("ep_demo_tutorial");
    QWindow* window = navigator->windowHandle();
    const QPoint at = inWindow(tutorial, QPoint(tutorial->width() / 2, tutorial->height() / 2));
    // Press and release are sent separately, so that the button stays down while the long press
    // runs out.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    // At half the time the sheet must not be there yet, which rules out one that opens on the
    // press itself.
    settle(StoryEpisodeCard::kLongPressMs / 2);
    EXPECT_EQ(navigator->dialogCount(), 0) << "not yet";
    ASSERT_TRUE(spinUntil([&] { return sheet() != nullptr; }));
    // The release comes after the sheet has opened and must not count as a click, or the player
    // would open beneath it.
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
    // An unlocked episode is offered as a start, where a completed one is offered as a replay.
    EXPECT_EQ(sheetEntries(), std::vector<QString>{"Play Episode / Start the story"});
    settle(20);
    EXPECT_EQ(navigator->currentRouteName(), StoryModeScreen::kRouteName);
    sheet()->finishRise();
    ASSERT_TRUE(test::click(sheetEntry("Play Episode")));
    ASSERT_TRUE(spinUntil([&] { return player() != nullptr; }));
    EXPECT_EQ(player()->episodeId(), "ep_demo_tutorial");
    EXPECT_FALSE(player()->skipDialogue());

    // A press that moves is no long press.
    navigator->pop();
    ASSERT_TRUE(spinUntil([&] { return navigator->currentPage() == list.data(); }));
    // The list refreshes when the player closes, so the card is fetched again instead of using the
    // pointer from before.
    tutorial = list->cardOf("ep_demo_tutorial");
    const QPoint from = inWindow(tutorial, QPoint(40, tutorial->height() / 2));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(window, from + QPoint(40, 0));
    // The pointer has moved 40 pixels with the button down, and the wait runs 150 ms past the
    // long-press time, so a timer still running would have opened the sheet by now.
    settle(StoryEpisodeCard::kLongPressMs + 150);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 0));
    settle(20);
    EXPECT_EQ(navigator->dialogCount(), 0);
    // The release also starts no episode, so a press that moved is neither a long press nor a
    // click.
    EXPECT_EQ(navigator->currentPage(), list.data());
}

TEST_F(StoryModeScreenTest, TheSavesButtonOpensTheSlotsAndTheListRefreshesWhenTheyClose) {
    useState(StorySaveProfile::demo, everyStatus());
    openList();
    ASSERT_TRUE(test::clickNamed("Story saves"));
    ASSERT_TRUE(spinUntil([&] { return dynamic_cast<SaveSlotsScreen*>(navigator->currentPage()) != nullptr; }));
    EXPECT_EQ(navigator->currentRouteName(), SaveSlotsScreen::kRouteName);
    // Changed while the slots page covers the list, so the new status can only reach the card
    // through the refresh on return.
    runTask(StoryProgressService::instance().replaceState(
        everyStatus().withEpisodeProgress(record("ep_03_ciphers_lesson", EpisodeStatus::unlocked))));
    ASSERT_TRUE(test::click(static_cast<SaveSlotsScreen*>(navigator->currentPage())->backButton()));
    ASSERT_TRUE(
        spinUntil([&] { return list && list->cardOf("ep_03_ciphers_lesson")->status() == EpisodeStatus::unlocked; }));
    EXPECT_EQ(navigator->currentPage(), list.data());
    // While locked this card had no play button, so the refresh must update its controls as well
    // as its status.
    EXPECT_NE(list->cardOf("ep_03_ciphers_lesson")->playButton(), nullptr);
}

TEST_F(StoryModeScreenTest, ASavesFolderThatCannotBeMadeShowsTheErrorAndRetryLoadsOnceItCan) {
    const std::filesystem::path folder = savesFolder();
    std::filesystem::remove_all(folder);
    {
        // A plain file under the folder's name makes creating the folder fail. The old folder has
        // to go first to free the name, and the inner block closes the stream before the list
        // opens.
        std::ofstream blocker(folder);
        blocker << "not a folder";
    }
    openList();
    ASSERT_TRUE(list->error().has_value());
    EXPECT_TRUE(list->errorView()->isVisible());
    EXPECT_FALSE(list->listView()->isVisible());
    EXPECT_TRUE(list->errorLabel()->text().startsWith("Failed to load episodes: "))
        << list->errorLabel()->text().toStdString();
    ASSERT_EQ(managementLog.lines().size(), 1u);
    EXPECT_EQ(managementLog.lines()[0].rfind("Failed to load story episodes: ", 0), 0u) << managementLog.lines()[0];
    EXPECT_EQ(managementLog.levels()[0], "error");
    // Cuts off the two introductions, 25 characters in the view and 31 in the log, where the word
    // "story" and its space make up the difference. What is left is the error itself.
    EXPECT_EQ(list->errorLabel()->text().mid(25).toStdString(), managementLog.lines()[0].substr(31))
        << "the same error in both";

    // With the blocking file gone the folder can be made, so the same page recovers without being
    // opened again.
    std::filesystem::remove(folder);
    ASSERT_TRUE(test::clickNamed("Retry"));
    runTask(list->loaded());
    EXPECT_FALSE(list->error().has_value());
    EXPECT_TRUE(list->listView()->isVisible());
    EXPECT_EQ(list->cards().size(), 5u);
}

// The developer auto-launch against the real progress service and slot files.
TEST_F(StoryModeScreenTest, TheAutoLaunchAppliesItsLaunchValuesOncePerRun) {
    // Slot 1 holds a flag of its own.
    useState(StorySaveProfile::demo, StoryState::initial().withFlag("from_slot"));
    // The loop below loads this slot by its number, so it has to be the first one and get id 1.
    ASSERT_EQ(runTask(StoryProgressService::instance().createSaveSlot(std::string("Launch"))).id, 1);

    // The slot, flags and variables are the raw texts handed to the launch, which is why a slot
    // that is not a number can be a case.
    struct Case {
        const char* name;
        const char* slot;
        const char* flags;
        const char* vars;
        std::vector<std::pair<std::string, std::string>> lines; // level, message
        std::vector<std::string> flagsAfter;
        Json variablesAfter;
    };
    // The start shared by the expected info lines; each row adds its slot, flags and variables.
    // The log repeats the values as they were given: courage is logged as 99 but ends as 10 in the
    // state, while luck keeps its 2.5. A missing slot adds a warning, yet the flag given with it
    // is still set.
    const std::string none = "[StoryDev] auto-launch episode=null save=null slot=";
    const std::vector<Case> cases = {
        {"nothing", "", "", "", {}, {}, Json::object()},
        {"flags only",
         "",
         "met_guide, rang_bell",
         "",
         {{"info", none + "null flags=[met_guide, rang_bell] vars={}"}},
         {"met_guide", "rang_bell"},
         Json::object()},
        {"variables only",
         "",
         "",
         "courage=99, luck=2.5",
         {{"info", none + "null flags=[] vars={courage: 99, luck: 2.5}"}},
         {},
         Json{{"courage", 10}, {"luck", 2.5}}},
        {"a good slot", "1", "", "", {{"info", none + "1 flags=[] vars={}"}}, {"from_slot"}, Json::object()},
        {"a missing slot",
         "7",
         "late_flag",
         "",
         {{"info", none + "7 flags=[late_flag] vars={}"},
          {"warning", "[StoryDev] slot 7 not found: Save slot not found: 7"}},
         {"late_flag"},
         Json::object()},
        {"not a number",
         "two",
         "",
         "",
         {{"info", none + "two flags=[] vars={}"}, {"warning", "[StoryDev] slot two not found: not a number"}},
         {},
         Json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        navigator.reset();
        // The launch runs once per process, so without this only the first row that has values
        // would do anything.
        StoryModeScreen::resetDevAutoLaunchForTesting();
        // Removes the flags and variables of the row before, which would otherwise be counted in
        // this one.
        useState(StorySaveProfile::demo, StoryState::initial());
        setLaunch(c.slot, c.flags, c.vars);
        // Cleared last before opening, so only lines from this opening are compared.
        managementLog.clear();
        openList();
        std::vector<std::pair<std::string, std::string>> lines;
        for (std::size_t i = 0; i < managementLog.lines().size(); ++i) {
            // Searching backwards from position 0 can only match at the start, so this keeps the
            // launch lines and drops the usual loading messages.
            if (managementLog.lines()[i].rfind("[StoryDev]", 0) == 0) {
                lines.emplace_back(managementLog.levels()[i], managementLog.lines()[i]);
            }
        }
        EXPECT_EQ(lines, c.lines);
        // A launch without values leaves the mark unset, so it does not use up the single run.
        EXPECT_EQ(StoryModeScreen::devAutoLaunched(), !c.lines.empty()) << "nothing at all without launch values";
        std::vector<std::string> flags(list->state().flags.begin(), list->state().flags.end());
        EXPECT_EQ(flags, c.flagsAfter);
        EXPECT_EQ(list->state().variables.get(), c.variablesAfter);
        // Saved at once, in the demo profile's file.
        const std::optional<StoryState> saved = autosave("demo_autosave.json");
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->flags, list->state().flags);
        EXPECT_EQ(saved->variables.get(), c.variablesAfter);
        EXPECT_FALSE(list->error().has_value());
        EXPECT_EQ(navigator->currentPage(), list.data()) << "it never opens an episode";
    }

    // A second opening in the same run, after the failed slot: nothing again.
    setLaunch("7", "late_flag", "");
    // Allows one more launch, which the next opening uses up with slot 7, a slot that does not
    // exist.
    StoryModeScreen::resetDevAutoLaunchForTesting();
    openList();
    // Wipes the late_flag set by that opening, so finding it again at the end would mean that the
    // launch had run twice.
    useState(StorySaveProfile::demo, StoryState::initial());
    managementLog.clear();
    openList();
    for (const std::string& line : managementLog.lines()) {
        EXPECT_NE(line.rfind("[StoryDev]", 0), 0u) << line;
    }
    EXPECT_FALSE(list->state().flags.contains("late_flag"));
}

} // namespace
} // namespace zd::story_mode_test
