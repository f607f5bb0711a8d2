// A world duel fought on the real match page: the map pushes the match screen with the active story
// deck against a small opponent deck, the match's end hands back its outcome, the map books it and
// shows the result card, and Continue takes it away.

#include "screens/world/world_map_test_screen.h"

#include "data/database_test_support.h"
#include "game/ai/ai_personality_manager.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/story/story_deck_store.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/preferences.h"
#include "screens/debug/debug_gameplay_screen.h"
#include "screens/debug/widgets/debug_gameplay_action_panel.h"
#include "screens/debug/widgets/panel_button.h"
#include "screens/soul/soul_attack_launcher.h"
#include "screens/soul/soul_game_over_overlay.h"
#include "screens/world/world_duel_overlay.h"
#include "screens/world/world_map_test_screen_state.h"
#include "screens/world/world_modal_panels.h"
#include "support/test_cards.h"
#include "support/test_support.h"
#include "widgets/widget_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zd {
namespace {

// Plays world duels through real widgets: a Navigator holds a bare menu page and the map, and the
// map's hub opens the match page on top, backed by a temporary database. The map's timers run on a
// manual clock that frames() advances while it pumps Qt's events. A test opens the map, supplies
// decks with giveDuelDecks, waits for the duel in matchPage, and ends it by writing a finished
// state into the game or by leaving. The outcome is then read from the hub and its overlays.
class WorldDuelScreenTest : public test::ManualFrames {
protected:
    // These settings are shared by the whole process, so the destructor has to put each of them
    // back for the tests that follow.
    WorldDuelScreenTest() {
        setTimeScale(0);
        Preferences::resetInstance();
        AIPersonalityManager::resetForTesting();
        DebugGameplayScreen::setSeedForTesting(5);
    }
    ~WorldDuelScreenTest() override {
        // The pages go first, while the database and the settings they use still exist; events
        // already posted are then handled before the singletons are reset.
        navigator.reset();
        QCoreApplication::processEvents();
        DebugGameplayScreen::setSeedForTesting(std::nullopt);
        AIPersonalityManager::resetForTesting();
        Preferences::resetInstance();
        setTimeScale(1);
    }

    // Returns void because the ASSERT macros leave the function with a plain return.
    void open() {
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 720);
        // Gives the map a page beneath it, which is why the route list checked after a duel begins
        // with /main-menu.
        navigator->push(new QWidget, "/main-menu");
        WorldMapTestScreen::Options options;
        // Puts the map on the manual clock; without it frames() would not move the map.
        options.timers = &clock;
        screen = new WorldMapTestScreen(options);
        navigator->push(screen, WorldMapTestScreen::kRouteName);
        navigator->show();
        navigator->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
        ASSERT_TRUE(framesUntil([this] { return screen->isTicking(); }, 2000));
        frames(20);
    }
    WorldMapTestScreenState& hub() { return screen->hub(); }
    // One frame is 10 on the clock followed by an event pass, so work that the timers post is
    // handled before the next step.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            clock.advance(10);
            QCoreApplication::processEvents();
        }
    }
    // Tests the condition before each step and once more at the end. A condition that already
    // holds costs no frame, and one met by the last step still counts. It may be called again
    // after it came true, so it must be repeatable.
    bool framesUntil(const std::function<bool()>& done, int count) {
        for (int i = 0; i < count && !done(); ++i) {
            frames(1);
        }
        return done();
    }

    // The two sides of a duel: the player's active deck and a small opponent deck, both drawn from
    // a small pool of cards.
    void giveDuelDecks() {
        // Both decks name their cards by these ids, so an id used below must also appear here.
        hub()._cardPool = {test::heroUnitCard("duel_hero"), test::castleUnitCard("duel_castle"),
                           test::movingUnitCard("duel_pikeman"), test::movingUnitCard("duel_archer"),
                           test::movingUnitCard("duel_raider")};
        SaveDeckRequest mine;
        mine.deckName = "Trail";
        mine.kingCardId = "duel_hero";
        mine.castleCardId = "duel_castle";
        // These 3 plus 2 copies are the 5 selected cards the first test expects; the hero and the
        // castle are not counted among them.
        mine.cardCounts = {{"duel_pikeman", 3}, {"duel_archer", 2}};
        EXPECT_TRUE(test::runTask(database.db().saveDeck(mine)).has_value());
        // The active deck is stored by name only, so this must match the deckName saved in the
        // database.
        test::runTask(StoryDeckStore::persist({"Trail"}, "Trail"));
        AiDeck foe;
        foe.id = "fixture_foe";
        foe.duelLevel = 2;
        foe.champion = "duel_hero";
        foe.castle = "duel_castle";
        foe.cards.set("duel_raider", 5);
        // Stored under the id that a test passes to _scheduleDuel or names in a duel effect.
        hub()._aiDecks.set(foe.id, foe);
    }

    // The match page a scheduled duel opens, or null when none opened within the frames.
    DebugGameplayScreen* matchPage() {
        // The cast gives null for any page that is not a match, so running out of frames returns
        // null and the caller's ASSERT reports it.
        DebugGameplayScreen* match = nullptr;
        framesUntil(
            [&] {
                match = qobject_cast<DebugGameplayScreen*>(navigator->currentPage());
                return match != nullptr;
            },
            500);
        return match;
    }

    // Declared first and so destroyed last, after the navigator and its pages.
    test::TempDatabase database;
    std::unique_ptr<Navigator> navigator;
    // A plain pointer to a page held by the navigator, not to be used once the navigator is reset.
    WorldMapTestScreen* screen = nullptr;
};

TEST_F(WorldDuelScreenTest, TheMatchPageHandsBackItsOutcomeAndTheMapShowsTheResultCard) {
    open();
    giveDuelDecks();
    // The 15 hit points must reach the match as the champion's starting value, and what the
    // champion has left replaces them afterwards.
    hub()._vitals = PlayerVitals{15, 20, 5, 10};
    hub()._duelProgress = DuelProgress{};

    hub()._scheduleDuel("fixture_foe");
    DebugGameplayScreen* match = matchPage();
    ASSERT_NE(match, nullptr) << "the match page opens";
    // Loading is awaited in real time with a generous limit, not on the manual clock.
    ASSERT_TRUE(test::spinUntil([&] { return match->page() != DebugGameplayScreen::Page::loading; },
                                std::chrono::seconds(120)));
    // Loading can also end on a page other than the match, so the error text is printed with the
    // failure.
    ASSERT_EQ(match->page(), DebugGameplayScreen::Page::match) << match->errorText().toStdString();
    UnifiedGameController& controller = *match->controller();
    // The champion is the story's token_fool, not the duel_hero that the saved deck names as its
    // king.
    EXPECT_EQ(controller.config.championCardId, std::optional<std::string>("token_fool"));
    EXPECT_EQ(controller.config.championStartHp, std::optional<int64_t>(15));
    ASSERT_TRUE(controller.config.selectedDeckCards.has_value());
    EXPECT_EQ(controller.config.selectedDeckCards->size(), 5U);

    // The opponent's champion falls; the player's champion is left with 7 hit points and 3 mana.
    GameState& state = *controller.gameManager->gameState;
    // The human may be on either side, so both sides are looked up instead of taking player 1 for
    // granted.
    const bool humanIs1 = controller.state->humanPlayer == Player::player1;
    PlayerState& them = humanIs1 ? state.player2 : state.player1;
    PlayerState& me = humanIs1 ? state.player1 : state.player2;
    them.championUnit = std::make_shared<UnitOnBoard>(test::plainCard("foe"), "foe#1", them.player, Position(0, 0));
    them.championUnit->currentHp = 0;
    me.championUnit = std::make_shared<UnitOnBoard>(test::plainCard("me"), "me#1", me.player, Position(14, 0));
    me.championUnit->currentHp = 7;
    me.championUnit->currentMana = 3;
    // The units and the phase must be in place before onStateChanged, since that call makes the
    // page look at the state and find the match over.
    state.phase = GamePhase::gameOver;
    controller.onStateChanged();

    ASSERT_TRUE(framesUntil([this] { return hub()._duelResult.has_value(); }, 2000));
    EXPECT_EQ(navigator->currentPage(), screen);
    EXPECT_TRUE(hub()._duelResult->victory);
    // Progress started fresh, so a win worth 100 points lifts it to level 2.
    EXPECT_EQ(hub()._duelResult->exp, 100);
    EXPECT_EQ(hub()._duelResult->newLevel, std::optional<int64_t>(2));
    // The champion's remaining 7 and 3 replace the 15 hit points and 5 mana held before the duel.
    EXPECT_EQ(hub()._vitals.hp, 7);
    EXPECT_EQ(hub()._vitals.mana, 3);
    // The hub has its result before the overlay is built, so the panel gets a few frames to
    // appear.
    frames(10);
    WorldDuelResultOverlay* card = screen->modalPanels()->duelResult();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->objectName(), "w_duelresult");
    EXPECT_EQ(card->titleLabel()->text(), "VICTORY");
    EXPECT_EQ(card->expLabel()->text(), "+100 EXP");
    EXPECT_EQ(card->levelLabel()->text(), "Lv 2");
    test::saveShot(navigator->grab().toImage(), "world_map_duel_result");

    // Keys do not close it; Continue does, and the map is free again.
    QTest::keyClick(navigator.get(), Qt::Key_Escape);
    QTest::keyClick(navigator.get(), Qt::Key_Space);
    frames(2);
    EXPECT_TRUE(hub()._duelResult.has_value());
    QTest::mouseClick(card->continueButton(), Qt::LeftButton);
    frames(2);
    EXPECT_FALSE(hub()._duelResult.has_value());
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(hub()._duelBusy());
}

// Leaving by the back button must count as a lost duel with no experience, not as a duel that
// never took place.
TEST_F(WorldDuelScreenTest, TheMatchPageShowsNoDeveloperControlsAndLeavingItReturnsToTheMapAsALoss) {
    open();
    giveDuelDecks();
    hub()._duelProgress = DuelProgress{};
    hub()._scheduleDuel("fixture_foe");
    DebugGameplayScreen* match = matchPage();
    ASSERT_NE(match, nullptr) << "the match page opens";
    ASSERT_TRUE(test::spinUntil([&] { return match->page() != DebugGameplayScreen::Page::loading; },
                                std::chrono::seconds(120)));
    ASSERT_EQ(match->page(), DebugGameplayScreen::Page::match) << match->errorText().toStdString();
    frames(5);
    auto* panel = match->findChild<DebugGameplayActionPanel*>();
    ASSERT_NE(panel, nullptr);
    // The button becomes visible only after some frames, and a click before that would not reach
    // it.
    ASSERT_TRUE(framesUntil([&] { return panel->backButton()->isVisible(); }, 200));
    EXPECT_FALSE(panel->isDebugSectionShown());
    EXPECT_FALSE(panel->newGameButton()->isVisible());
    EXPECT_EQ(panel->backButton()->accessibleName(), QStringLiteral("Back to Map"));
    test::saveShot(navigator->grab().toImage(), "world_map_duel_panel");

    QTest::mouseClick(panel->backButton(), Qt::LeftButton);
    frames(5);
    // Mid-match it asks first; Leave gives the duel up.
    if (auto* leave = navigator->findChild<QPushButton*>("LeaveMatchLeave"); leave && leave->isVisible()) {
        QTest::mouseClick(leave, Qt::LeftButton);
    }
    ASSERT_TRUE(framesUntil([this] { return navigator->currentPage() == screen; }, 500));
    // Checks the whole stack, so a match page left underneath or a second copy of the map would
    // also fail.
    EXPECT_EQ(navigator->routeNames(),
              (std::vector<std::string>{"/main-menu", std::string(WorldMapTestScreen::kRouteName)}));
    ASSERT_TRUE(framesUntil([this] { return hub()._duelResult.has_value(); }, 500));
    EXPECT_FALSE(hub()._duelResult->victory);
    EXPECT_EQ(hub()._duelResult->exp, 0);
}

TEST_F(WorldDuelScreenTest, AFallenChampionGoesThroughTheGameOverToTheLossLineAndTheMapWalksAgain) {
    open();
    ASSERT_NE(hub()._zone, nullptr);
    StoryBeatList beats;
    auto line = [&](std::string id, std::optional<std::string> setVar) {
        StoryBeat beat;
        beat.id = id;
        beat.text = id;
        beat.setVar = std::move(setVar);
        // Each line ends the dialogue by itself. Otherwise passing the offer would run on into
        // duel_win, whatever the result of the duel.
        beat.nextBeat = "end";
        beats.add(std::move(beat));
    };
    // Passing this line starts the duel through its effect; the other two beats are reached by
    // their ids once the outcome is known.
    line("offer", "duel.fixture_foe=1");
    line("duel_win", std::nullopt);
    line("duel_loss", std::nullopt);
    hub()._beats = beats;
    hub()._beatIndex = 0;
    hub()._settleBeat();
    // The beats were put in place directly, so the page has to be told to show them.
    hub()._rebuild();
    frames(2);
    hub()._advanceBeat();
    // The decks may come after the advance because the duel has only been scheduled; no frame runs
    // until matchPage.
    giveDuelDecks();
    DebugGameplayScreen* match = matchPage();
    ASSERT_NE(match, nullptr) << "the match page opens";
    ASSERT_TRUE(test::spinUntil([&] { return match->page() != DebugGameplayScreen::Page::loading; },
                                std::chrono::seconds(120)));
    ASSERT_EQ(match->page(), DebugGameplayScreen::Page::match) << match->errorText().toStdString();

    // The player's champion falls.
    UnifiedGameController& controller = *match->controller();
    GameState& state = *controller.gameManager->gameState;
    const bool humanIs1 = controller.state->humanPlayer == Player::player1;
    PlayerState& them = humanIs1 ? state.player2 : state.player1;
    PlayerState& me = humanIs1 ? state.player1 : state.player2;
    them.championUnit = std::make_shared<UnitOnBoard>(test::plainCard("foe"), "foe#1", them.player, Position(0, 0));
    them.championUnit->currentHp = 9;
    me.championUnit = std::make_shared<UnitOnBoard>(test::plainCard("me"), "me#1", me.player, Position(14, 0));
    // The opponent keeps 9 hit points and the player has 0, which makes this a defeat. It takes
    // the game-over path instead of the result card.
    me.championUnit->currentHp = 0;
    state.phase = GamePhase::gameOver;
    controller.onStateChanged();

    ASSERT_TRUE(framesUntil([this] { return navigator->findChild<SoulGameOverOverlay*>() != nullptr; }, 2000));
    EXPECT_EQ(navigator->currentPage(), screen);
    EXPECT_FALSE(hub()._duelResult.has_value()) << "no result card after a fallen champion";
    // Lets 1500 pass on the clock before Space is pressed to dismiss the overlay.
    frames(150);
    QTest::keyClick(navigator.get(), Qt::Key_Space);
    ASSERT_TRUE(framesUntil([this] { return !hub()._duelBusy(); }, 500));
    EXPECT_FALSE(SoulAttackLauncher::overlayActive());
    ASSERT_TRUE(hub()._currentBeat());
    // The dialogue resumes at the third beat, found by its id, although the offer line pointed to
    // "end".
    EXPECT_EQ(hub()._currentBeat()->id, std::optional<std::string>("duel_loss"));
    // This line also points to "end", so one advance closes the dialogue and must leave the map
    // free, ticking and without overlays.
    hub()._advanceBeat();
    frames(5);
    EXPECT_TRUE(hub()._beats.empty());
    EXPECT_TRUE(hub()._mapFree());
    EXPECT_TRUE(screen->isTicking());
    EXPECT_EQ(navigator->overlayCount(), 0);

    // The map's frame step walks a tap path and runs the work left for after the frame.
    const QPointF from = hub()._scene.position;
    // Sets the path directly, as a tap would, to a point 60 to the right. The check below asks
    // only that the position has changed, not that the walk is finished.
    hub()._scene.path = {from + QPointF(60, 0)};
    bool ranAfterFrame = false;
    hub()._afterFrame([&] { ranAfterFrame = true; });
    frames(30);
    EXPECT_TRUE(ranAfterFrame);
    EXPECT_NE(hub()._scene.position, from) << "the player stands still on its path after the duel's game over";
}

} // namespace
} // namespace zd
