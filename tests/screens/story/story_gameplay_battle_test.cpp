// The story player's battles with the real match controller and story bridge, over the shipped
// cards in a throwaway card table, at time scale 0.

#include "screens/story/story_gameplay_test_support.h"

#include "game/card_activation_manager.h"
#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "game/story/story_game_bridge.h"
#include "game/unified/unified_game_controller.h"
#include "screens/debug/scenarios/scenario_definitions.h"
#include "screens/debug/widgets/inline_action_log_widget.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "screens/story/story_battle_view.h"
#include "screens/story/widgets/character_sprite.h"
#include "screens/story/widgets/story_battle_action_panel.h"
#include "screens/story/widgets/tutorial_highlight.h"
#include "support/saved_avatar.h"
#include "support/test_cards.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace zd::story_gameplay_battle_test {
namespace {

using test::spinUntil;

// Each test writes an episode into the throwaway assets, opens it on the story screen, waits for
// the battle view, and then steers the real match through match(), game() and the story bridge.
// The order matters: match() and game() follow the screen's controller, which is null before a
// battle has started and again once the next scene has replaced it.
class StoryBattleTest : public test::StoryGameplayFixture {
protected:
    // The scenario library is reset through a static call, so what it holds can outlive a fixture.
    // Resetting before and after keeps one test's scenarios out of the next, even when that one
    // uses another fixture.
    StoryBattleTest() { ScenarioLibrary::resetForTesting(); }
    ~StoryBattleTest() override { ScenarioLibrary::resetForTesting(); }

    // A one-battle episode around the battle config, with a line before and after the battle.
    void writeBattleEpisode(const std::string& id, const std::string& battleConfig) {
        // The config is pasted into the JSON as it stands, so it must be a complete JSON object.
        // The scene id "battle" and the title "Trial" are relied on later, in the expected log
        // line and in the mode name "Story: Trial".
        writeEpisode(id,
                     R"([
            {"id": "battle", "type": "battle", "battleConfig": )" +
                         battleConfig + R"(,
             "postBattleBeats": {"victory": [{"type": "narrator", "text": "Won."}],
                                 "defeat": [{"type": "narrator", "text": "Lost."}]}},
            {"id": "after", "type": "dialogue", "beats": [{"type": "narrator", "text": "Afterwards."}]}])",
                     "Trial");
    }
    void copyShipped(const std::string& path) {
        const AssetBundle shipped(executableFolder());
        const std::optional<std::string> text = shipped.loadString(path);
        // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
        // runs on. It also keeps the empty optional from being read below.
        ASSERT_TRUE(text.has_value()) << path;
        // The copy keeps its relative path, so the episode finds it where the shipped bundle has
        // it.
        assets.write(path, *text);
    }
    UnifiedGameController& match() { return *screen->battleController(); }
    GameState& game() { return *match().gameManager->gameState; }
    // Plays the battle's opening on the frame clock as the person would, passing each response
    // window it opens for them, until the match waits for the person's main phase. A dealt hand
    // can answer the draw phase's end, so the main phase is reached, never set by hand.
    bool reachPersonsMainPhase() {
        // The wait is bounded: false means that 3000 rounds of play(10) never brought the person's
        // main phase. The input is looked at before the clock moves, so on success the match is
        // left exactly at the point where it began waiting.
        for (int frame = 0; frame < 3000; ++frame) {
            switch (match().awaitedHumanInput()) {
            case AwaitedInput::mainPhase:
                return true;
            case AwaitedInput::responseWindow:
                // An open window waits for the person, so without this pass the match would stay
                // there until the loop ran out.
                match().passResponseWindow();
                break;
            default:
                break;
            }
            play(10);
        }
        return false;
    }
    // Waits for the exact text and for the controller to accept an advance. The second condition
    // lets a test call advanceDialogue() straight afterwards and know that it leaves this beat. A
    // missing screen or beat counts as not there yet.
    bool waitForBeat(const std::string& text) {
        return spinUntil([&] {
            const StoryBeatPtr beat = screen ? screen->storyController().currentBeat() : nullptr;
            return beat && beat->text == text && screen->storyController().isAdvancePending();
        });
    }
};

TEST_F(StoryBattleTest, AStandardBattleStartsUnderTheStorysRules) {
    LogCapture log;
    // skipSetup and briefing are both on, to show which one wins: the config still carries
    // showPreBattleIntro, yet the setup never stands in its briefing step.
    writeBattleEpisode("ep_standard", R"({"opponent": "eris", "skipSetup": true, "briefing": true,
                                         "disableFeatures": ["mulligan"], "playerFlow": 5, "opponentFlow": 2})");
    open("ep_standard");
    waitLoaded();
    ASSERT_TRUE(waitForBattleView());
    EXPECT_TRUE(log.contains("[StoryGameplay] Starting battle for scene: battle"));
    EXPECT_TRUE(log.contains("[StoryGameplay] Applied flow: P1=5/nat, P2=2/nat"));
    const GameModeConfig& config = match().config;
    EXPECT_EQ(config.modeName, "Story: Trial");
    EXPECT_TRUE(config.isStoryMode());
    EXPECT_TRUE(config.showPreBattleIntro);
    EXPECT_TRUE(config.skipSetup);
    ASSERT_NE(screen->bridge(), nullptr);
    EXPECT_TRUE(match().isInputBlocked != nullptr);
    EXPECT_TRUE(match().onLocalAction != nullptr);
    // No mulligan was ever shown, and the briefing needs a setup to brief.
    EXPECT_NE(game().phase, GamePhase::mulligan);
    EXPECT_NE(match().gameManager->setupExecutor()->subPhase, SetupSubPhase::briefing);
    ASSERT_NE(screen->battleView(), nullptr);
    EXPECT_EQ(screen->battleView()->body()->layerWidget(BodyLayer::mulliganBanner), nullptr);
    EXPECT_TRUE(screen->battleView()->body()->options().hideResultBanner);

    // Each turn start gives the floors again, after the turn's own gain.
    GameState& state = game();
    // Both players are put below their floors first, so values left from the battle's start cannot
    // satisfy the checks. Player 1 goes from 1 of 2 to 5 of 5, and player 2 from 0 to 2.
    state.player1.currentFlow = 1;
    state.player1.maxFlow = 2;
    state.player2.currentFlow = 0;
    match().gameManager->turnManager->onTurnStartEffects(Player::player1);
    match().gameManager->turnManager->onTurnStartEffects(Player::player2);
    EXPECT_EQ(state.player1.currentFlow, 5);
    EXPECT_EQ(state.player1.maxFlow, 5);
    EXPECT_EQ(state.player2.currentFlow, 2);

    // The match's refusals show in a red snack bar.
    match().onShowMessage("Not enough Flow");
    EXPECT_EQ(navigator->snackBarText(), "Not enough Flow");
    EXPECT_EQ(navigator->snackBarColor(), QColor::fromRgba(MaterialColors::red.primary()));
}

// The computer's card shows over the match; the story's panel stays live beside it, so the person
// can still leave the story while the computer plays.
TEST_F(StoryBattleTest, ExitStoryWorksWhileTheComputersCardIsAnnounced) {
    writeBattleEpisode("ep_announced", R"({"opponent": "eris", "skipSetup": true, "disableFeatures": ["mulligan"]})");
    open("ep_announced");
    waitLoaded();
    ASSERT_TRUE(waitForBattleView());
    UnifiedGameScreenBody* body = screen->battleView()->body();
    // The intro has to be over before the activation starts, so that what later covers the board
    // is the announcement. The loop is bounded, and the ASSERT after it reports an intro that
    // never ends.
    for (int frames = 0; frames < 100 && body->isShowingIntro(); ++frames) {
        play(100);
    }
    ASSERT_FALSE(body->isShowingIntro());
    // The turn is handed to player 2 by hand and the activation started directly, so the test does
    // not depend on what the computer would choose to play.
    game().currentPlayer = Player::player2;
    game().phase = GamePhase::mainPhase;
    match().gameManager->activationManager->startActivation(Player::player2, test::movingUnitCard("Grave Rat"),
                                                            CardActivationType::summon);
    QWidget* announcement = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        // The pointer is kept outside the wait because the announcement's mask is examined further
        // down.
        announcement = body->layerWidget(BodyLayer::activationOverlay);
        return announcement != nullptr && announcement->isVisible();
    }));
    // The board and the hand stay held under the card.
    for (const BodyPanel held : {BodyPanel::gameBoard, BodyPanel::handArea}) {
        // The press point is the panel's centre in window coordinates. The panel is there, but a
        // press at that point must not reach it.
        QWidget* panel = body->panel(held);
        ASSERT_NE(panel, nullptr);
        EXPECT_FALSE(test::reachesAt(panel, panel->mapTo(panel->window(), panel->rect().center()))) << panelKey(held);
    }
    // The announcement keeps its card where it was, and the cut follows the window's size.
    EXPECT_TRUE(announcement->mask().contains(announcement->rect().center()));
    // The first size is the current one and checks the layout as it stands. The second forces a
    // new layout, so a mask worked out only once would no longer fit the exit button's place.
    for (const QSize size : {navigator->size(), QSize(1600, 900)}) {
        navigator->resize(size);
        settle();
        QPushButton* exit = screen->battleView()->actionPanel()->exitButton();
        // Mapped again on each pass and only after settle(), since the resize moves the button.
        const QPoint centre = exit->mapTo(exit->window(), exit->rect().center());
        EXPECT_TRUE(test::reachesAt(exit, centre)) << size.width() << " x " << size.height();
    }
    ASSERT_TRUE(test::click(screen->battleView()->actionPanel()->exitButton()));
    ASSERT_TRUE(spinUntil([&] { return dialog() != nullptr && dialog()->spec().title == "Exit Story?"; }));
}

TEST_F(StoryBattleTest, ABriefingWithoutSkippingTheSetupEntersTheBriefing) {
    writeBattleEpisode("ep_briefing", R"({"opponent": "fool", "briefing": true})");
    open("ep_briefing");
    waitLoaded();
    ASSERT_TRUE(waitForBattleView());
    // The setup's own step and the game's phase are separate states: the executor stands in the
    // briefing while the game's phase is already mulligan, as the check below shows.
    EXPECT_EQ(match().gameManager->setupExecutor()->subPhase, SetupSubPhase::briefing);
    EXPECT_TRUE(screen->battleView()->body()->options().hideSetupGuidance);
    EXPECT_EQ(game().phase, GamePhase::mulligan) << "the mulligan was not switched off";
}

TEST_F(StoryBattleTest, AScenarioBattleWritesBackTheVitalsAndItsRewardsOnce) {
    copyShipped("assets/battles/story_river_crossing.json");
    copyShipped("assets/ai_decks/greywater_dead.json");
    // The vitals must be stored before the episode opens, because the match takes its champion's
    // starting values from them: 14 and 6 here come back as championStartHp and championStartMana.
    PlayerVitals stored;
    stored.hp = 14;
    stored.mana = 6;
    test::runTask(stored.save());
    LogCapture log;
    writeBattleEpisode("ep_scenario", R"({"opponent": "grave_warden", "battleId": "battle_story_river_crossing",
        "disableFeatures": ["mulligan"], "skipSetup": true,
        "forceStartingHand": ["unit_white_001", "unit_white_007", "spell_white_042", "nothing_at_all"]})");
    open("ep_scenario");
    waitLoaded();
    ASSERT_TRUE(waitForBattleView());
    ASSERT_TRUE(screen->scenario().has_value());
    EXPECT_TRUE(log.contains("[StoryGameplay] Loading battle scenario \"battle_story_river_crossing\" (Crossing at "
                             "Greywater)"));
    EXPECT_TRUE(log.contains("[StoryGameplay] AI deck \"greywater_dead\" resolved: champion="));
    EXPECT_TRUE(log.contains("[StoryGameplay] Applied flow: P1=3/nat, P2=1/1"));
    EXPECT_TRUE(log.contains("[StoryGameplay] WARNING: forceStartingHand card not found: nothing_at_all"));
    const GameModeConfig& config = match().config;
    EXPECT_EQ(config.championStartHp, 14);
    EXPECT_EQ(config.championStartMana, 6);
    ASSERT_NE(config.aiSelectedChampion, nullptr);
    EXPECT_EQ(config.aiSelectedChampion->id, "hero_jack_spades");
    // Four ids were forced and one matches no card. That one is dropped with the warning above and
    // nothing fills its place, so the hand holds exactly three, beginning with the first id
    // listed.
    ASSERT_EQ(game().player1.hand.size(), 3u);
    EXPECT_EQ(game().player1.hand[0]->id, "unit_white_001");
    EXPECT_EQ(game().player1.deck.size(), 60u);
    for (const CardModelPtr& card : game().player1.deck) {
        EXPECT_TRUE(card->isUnit()) << card->id;
    }

    // The champion fell, yet the story declares a victory: the champion keeps 1 hit point.
    if (!game().player1.championUnit) {
        game().player1.championUnit =
            std::make_shared<UnitOnBoard>(game().player1.championCard, "champion#1", Player::player1, Position(14, 7));
    }
    // The hit points and mana are set to different values so that each can be followed into the
    // store: 0 hit points are raised to 1, while the 2 mana are saved unchanged.
    game().player1.championUnit->currentHp = 0;
    game().player1.championUnit->currentMana = 2;
    screen->bridge()->winBattle();
    ASSERT_TRUE(waitForBeat("Won.")) << "a forced win counts as a victory";
    EXPECT_TRUE(log.contains("[StoryGameplay] Battle complete: victory=true"));
    // Read afresh from the store, not from the screen, and only after the victory's line has come
    // up, when the battle's end has been handled.
    const PlayerVitals after = test::runTask(PlayerVitals::load());
    EXPECT_EQ(after.hp, 1);
    EXPECT_EQ(after.mana, 2);
    EXPECT_TRUE(screen->storyController().storyState.flags.contains("greywater_crossed"));
    EXPECT_FALSE(screen->storyController().storyState.flags.contains("greywater_lost"));
    // The post-battle line plays over the finished match.
    EXPECT_EQ(screen->view(), StoryGameplayScreen::View::battle);
    // The default of 0 makes a variable that was never set fail the check. A value of 1 means the
    // reward was counted once.
    EXPECT_EQ(screen->storyController().storyState.variables->value("greywater_wins", Json(0)), Json(1));

    // Later notifications of the finished match end nothing twice.
    match().notifyListeners();
    screen->bridge()->loseBattle();
    settle(20);
    EXPECT_FALSE(screen->storyController().storyState.flags.contains("greywater_lost"));
}

TEST_F(StoryBattleTest, AnUnknownBattleIdPlaysAStandardStoryBattle) {
    LogCapture log;
    writeBattleEpisode("ep_unknown", R"({"opponent": "fool", "battleId": "no_such_battle", "skipSetup": true})");
    open("ep_unknown");
    waitLoaded();
    ASSERT_TRUE(waitForBattleView());
    EXPECT_TRUE(log.contains("[StoryGameplay] WARNING: battleId \"no_such_battle\" not found in ScenarioLibrary — "
                             "falling back to a standard story battle"));
    EXPECT_FALSE(screen->scenario().has_value());
    EXPECT_EQ(match().config.modeName, "Story: Trial");
    // The scenario must be absent in both places, on the screen and in the match's own config,
    // since the match reads the latter.
    EXPECT_EQ(match().config.scenario, nullptr);
}

TEST_F(StoryBattleTest, ABattleThatCannotStartGoesOnAsAVictoryWithoutRewards) {
    LogCapture log;
    // Written without writeBattleEpisode(), which always puts in a battleConfig. No battle view
    // will come either, so the test waits for the victory's line instead.
    writeEpisode("ep_no_config", R"([
        {"id": "battle", "type": "battle",
         "postBattleBeats": {"victory": [{"type": "narrator", "text": "Won."}], "defeat": []}}])");
    open("ep_no_config");
    waitLoaded();
    ASSERT_TRUE(waitForBeat("Won."));
    EXPECT_TRUE(log.contains("[StoryGameplay] ERROR: Battle scene has no battleConfig"));
    EXPECT_TRUE(log.contains("[StoryGameplay] Battle complete: victory=true"));
    EXPECT_EQ(screen->battleController(), nullptr);
}

TEST_F(StoryBattleTest, AMatchThatFailsToStartGoesOnAsAVictoryWithoutItsScenariosRewards) {
    // The scenario file is present, so its id resolves and there are rewards that could be given.
    // The failure then comes from the cards alone.
    copyShipped("assets/battles/story_river_crossing.json");
    // No cards: the match cannot choose its champions.
    CardLoaderService loader(DatabaseHelper::instance());
    // This has to run before the episode opens, because the match needs its cards as it starts.
    test::runTask(loader.loadCardsFromJsonStrings({}));
    LogCapture log;
    writeBattleEpisode("ep_failing", R"({"opponent": "fool", "battleId": "battle_story_river_crossing"})");
    open("ep_failing");
    waitLoaded();
    ASSERT_TRUE(waitForBeat("Won."));
    EXPECT_TRUE(log.contains("[StoryGameplay] Error initializing battle: Failed to initialize: "));
    EXPECT_TRUE(log.contains("[StoryGameplay] Battle complete: victory=true"));
    // The scenario battle that is really won sets this flag. Here the battle also completes with
    // victory=true, so the flag is what tells a fought victory from a skipped one.
    EXPECT_FALSE(screen->storyController().storyState.flags.contains("greywater_crossed")) << "never fought";
}

TEST_F(StoryBattleTest, TwoBattlesOfOneEpisodeArePlayedAndEachMatchGoesBeforeTheNextScene) {
    // The first battle has a line only for victory and the second only for defeat, so a mixed-up
    // result would leave the expected line unshown and the wait would fail.
    writeEpisode("ep_two",
                 R"([
        {"id": "first", "type": "battle", "battleConfig": )" +
                     std::string(kQuickBattle) + R"(,
         "postBattleBeats": {"victory": [{"type": "narrator", "text": "First won."}], "defeat": []}},
        {"id": "between", "type": "dialogue", "beats": [{"type": "narrator", "text": "Between."}]},
        {"id": "second", "type": "battle", "battleConfig": )" +
                     std::string(kQuickBattle) + R"(,
         "postBattleBeats": {"victory": [], "defeat": [{"type": "narrator", "text": "Second lost."}]}}])",
                 "Two");
    open("ep_two");
    waitLoaded();
    ASSERT_TRUE(waitForBattleView());
    // QPointer turns null when its object is destroyed, so the test can watch for the deletion
    // without touching a dead controller.
    QPointer<UnifiedGameController> first(screen->battleController());
    screen->bridge()->winBattle();
    ASSERT_TRUE(waitForBeat("First won."));
    EXPECT_EQ(screen->view(), StoryGameplayScreen::View::battle) << "the victory's line plays over the match";
    // This line is the last of the battle scene, so advancing past it ends the scene and with it
    // the match.
    screen->storyController().advanceDialogue();
    ASSERT_TRUE(waitForBeat("Between."));
    EXPECT_FALSE(screen->inBattle());
    EXPECT_EQ(screen->battleController(), nullptr);
    EXPECT_EQ(screen->view(), StoryGameplayScreen::View::stage) << "the next scene plays on the stage";
    EXPECT_TRUE(screen->backButton()->isVisible());
    // The screen lets go of its controller at once, but the object itself may be deleted a little
    // later, so this is waited for.
    ASSERT_TRUE(spinUntil([&] { return first.isNull(); })) << "the first match is gone";

    screen->storyController().advanceDialogue();
    ASSERT_TRUE(waitForBattleView()) << "the second battle starts";
    EXPECT_NE(screen->battleController(), nullptr);
    screen->bridge()->loseBattle();
    ASSERT_TRUE(waitForBeat("Second lost."));
    screen->storyController().advanceDialogue();
    ASSERT_TRUE(spinUntil([&] {
        // Looked up afresh on each try, since there is no dialog until the episode has ended.
        ConfirmDialog* shown = dialog();
        return shown && shown->spec().title == "Episode Ended";
    }));
    EXPECT_FALSE(screen->inBattle());
}

TEST_F(StoryBattleTest, EndTurnPulsesForFourSecondsAndPressingItEndsThePulseFirst) {
    writeBattleEpisode("ep_pulse", kQuickBattle);
    open("ep_pulse");
    waitLoaded();
    ASSERT_TRUE(waitForBattleView());
    StoryBattleActionPanel* panel = screen->battleView()->actionPanel();
    ASSERT_NE(panel, nullptr);
    PulsingGlowBox* glow = panel->endTurnGlow();
    EXPECT_EQ(glow->style().pulseMs, 800);
    EXPECT_EQ(glow->glowColor(), QColor::fromRgba(0xFF18FFFF));

    screen->storyController().onHighlight("endTurnButton", std::nullopt, true);
    EXPECT_TRUE(screen->endTurnHighlighted());
    EXPECT_TRUE(glow->isPulsing());
    // Counted from the first switch-on, the highlight is still on at 3900 ms. Switched on again
    // there, it must last another 3900 ms, to 7800 in all, which the first four seconds alone
    // would not allow. A further 200 ms make 4100 since the restart, and it is off.
    clock.advance(3900);
    EXPECT_TRUE(screen->endTurnHighlighted());
    // Switching it on again starts the four seconds again, not the pulse.
    const double before = glow->pulseValue();
    screen->storyController().onHighlight("endTurnButton", std::nullopt, true);
    EXPECT_DOUBLE_EQ(glow->pulseValue(), before);
    clock.advance(3900);
    EXPECT_TRUE(screen->endTurnHighlighted());
    clock.advance(200);
    EXPECT_FALSE(screen->endTurnHighlighted());
    EXPECT_FALSE(glow->isPulsing());
    EXPECT_FALSE(glow->currentGlow().has_value());

    // The person's main phase: END TURN shows, for player 1 only.
    ASSERT_TRUE(reachPersonsMainPhase());
    ASSERT_TRUE(panel->isEndTurnShown());
    EXPECT_TRUE(panel->endTurnButton()->isEnabled());
    // The timed highlight above has already run out, so it is switched on again for the press to
    // end.
    screen->storyController().onHighlight("endTurnButton", std::nullopt, true);
    // The capture starts only now, so a main phase that ended during the opening cannot satisfy
    // the wait below. The turn number is taken before the press for the same reason.
    LogCapture log;
    const int64_t turn = game().turnNumber;
    // click() runs the connected slots before it returns, so the highlight can be checked straight
    // away, without turning the event loop.
    panel->endTurnButton()->click();
    EXPECT_FALSE(screen->endTurnHighlighted()) << "off at once";
    EXPECT_FALSE(glow->isPulsing());
    // The end is read from the turn manager's word that the main phase was ended (or a later
    // turn), never from a phase that may come and go between two looks.
    ASSERT_TRUE(spinUntil([&] {
        return log.contains("[TurnManager] endMainPhase: completing action completer") || game().turnNumber > turn;
    })) << "the turn ended";
}

TEST_F(StoryBattleTest, ATributeSummonTakesThePanelsPlace) {
    writeBattleEpisode("ep_tribute", kQuickBattle);
    open("ep_tribute");
    waitLoaded();
    ASSERT_TRUE(waitForBattleView());
    StoryBattleActionPanel* panel = screen->battleView()->actionPanel();
    EXPECT_FALSE(panel->isTributeShown());
    ASSERT_FALSE(game().player1.hand.empty());
    // The tribute is set straight on the match's state. The panel follows it only when listeners
    // are notified, so each change here needs its own notifyListeners().
    match().state->tributeCard = game().player1.hand.front();
    match().notifyListeners();
    EXPECT_TRUE(panel->isTributeShown());
    EXPECT_FALSE(panel->isEndTurnShown());
    match().state->tributeCard = nullptr;
    match().notifyListeners();
    EXPECT_FALSE(panel->isTributeShown());
}

TEST_F(StoryBattleTest, ALongActingUnitNameWrapsInsideItsBoxWhole) {
    writeBattleEpisode("ep_long_name", kQuickBattle);
    open("ep_long_name");
    waitLoaded();
    ASSERT_TRUE(waitForBattleView());
    StoryBattleActionPanel* panel = screen->battleView()->actionPanel();
    auto card = test::namedCard("long_named", "unit");
    card->name = "Irinya, King of Hearts of the Longest Name";
    // The panel shows the unit's box once the match names a waiting unit and is in the battle
    // phase. Both are set before the one notification, so the panel sees them together.
    match().waitingBattleUnit = std::make_shared<UnitOnBoard>(card, "long#1", Player::player1, Position(7, 4));
    game().phase = GamePhase::battlePhase;
    match().notifyListeners();
    ASSERT_TRUE(panel->isBattleUnitShown());
    QLabel* name = panel->battleUnitName();
    EXPECT_EQ(name->text(), QString::fromStdString(card->name));
    const QRect room = name->contentsRect();
    // Measures the wrapped text at the label's own width. The result grows past the room when
    // there are too many lines or a word is too wide, so containing it means that nothing is cut
    // off.
    const QRect needed =
        QFontMetrics(name->font()).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, name->text());
    EXPECT_TRUE(room.contains(needed)) << "the name needs " << needed.width() << "x" << needed.height() << " of "
                                       << room.width() << "x" << room.height();
    // A box that grew to hold the long name must still end above the action log.
    EXPECT_LE(panel->battleUnitBox()->geometry().bottom(), panel->actionLog()->geometry().top());
    match().waitingBattleUnit = nullptr;
}

// --- The rendered check ---

// The cyan accent over the dark panel: green and blue well above red.
bool storyBattleCyan(QColor c) { return c.green() > c.red() + 40 && c.blue() > c.red() + 40; }

TEST_F(StoryBattleTest, TheBattleViewShowsTheStoryPanelAndItsFadeOutLeavesTheStoryAbove) {
    // The beats run in order: the character enters, the match fades out over 600 ms, and the line
    // is spoken. Waiting for that line therefore means the fade has been started.
    writeEpisode("ep_render",
                 R"([
        {"id": "battle", "type": "battle", "background": "fixture_hall", "battleConfig": )" +
                     std::string(kQuickBattle) + R"(,
         "postBattleBeats": {"victory": [
             {"type": "characterEnter", "character": "fool", "position": "left"},
             {"type": "battleFadeOut", "fadeDurationMs": 600},
             {"type": "dialogue", "speaker": "fool", "text": "The field is quiet now."}], "defeat": []}}])",
                 "Render");
    // The person's saved avatar, its art read from the shipped assets before the episode's own
    // folder stands in for them.
    AssetBundle::setInstanceRoot(executableFolder());
    // Kept in the test's own scope, not in the block below, so the saved avatar is there while the
    // screen is drawn.
    const test::SavedAvatar avatar;
    {
        const std::unique_ptr<AvatarRenderer> art(makeLocalAvatarRenderer());
        ASSERT_TRUE(art && spinUntil([&] { return !art->isLoading(); }));
    }
    // The root must point back at the throwaway folder before the episode opens, because the
    // episode was written there.
    AssetBundle::setInstanceRoot(assets.path().toStdString());
    open("ep_render");
    waitLoaded();
    ASSERT_TRUE(waitForBattleView());
    ASSERT_TRUE(reachPersonsMainPhase());
    // The body's fade-in runs on the frame clock; then the pulse swings up to its brightest.
    play(1200);
    screen->storyController().onHighlight("endTurnButton", std::nullopt, true);
    // 800 ms is one pulseMs of this glow and well inside the highlight's four seconds, so the
    // picture is taken while it still shines.
    play(800);
    StoryBattleActionPanel* panel = screen->battleView()->actionPanel();
    ASSERT_TRUE(panel->isEndTurnShown());
    QImage shot = test::renderWidget(*navigator);
    test::saveShot(shot, "story_battle_view");
    // Mapped into the navigator's coordinates, because the picture is of the whole navigator.
    const QRect button(panel->endTurnGlow()->mapTo(navigator.get(), QPoint(0, 0)), panel->endTurnGlow()->size());
    // A strip of three rows outside the button, inset by 10 on each side to avoid the corners.
    // With the button's top at 600 it covers rows 596 to 598, so the button's own colour cannot be
    // counted as glow.
    const QRect justAbove(button.left() + 10, button.top() - 4, button.width() - 20, 3);
    EXPECT_GT(test::countPixels(shot, justAbove, storyBattleCyan), 5) << "the cyan glow just outside END TURN";
    EXPECT_GT(test::countPixels(shot, shot.rect(), [](QColor c) { return c.lightness() > 60; }), 20000)
        << "the match is drawn";
    test::expectLocalAvatarOn(*navigator, false, "story_battle_local_avatar");

    screen->bridge()->winBattle();
    ASSERT_TRUE(waitForBeat("The field is quiet now."));
    ASSERT_TRUE(screen->battleFadingOut());
    // 800 ms outlast the fade's 600, so the opacity must have reached exactly 0 and not merely be
    // close to it.
    play(800);
    EXPECT_DOUBLE_EQ(screen->battleView()->bodyOpacity(), 0.0);
    EXPECT_FALSE(screen->battleView()->bodyTakesInput());
    EXPECT_TRUE(screen->battleView()->characterLayer()->isVisible());
    QImage faded = test::renderWidget(*navigator);
    test::saveShot(faded, "story_battle_faded");
    // The action column is gone with the match; the dialogue box and a character card show.
    EXPECT_LT(test::countPixels(faded, button, storyBattleCyan), 5);
    DialogueBox* box = screen->battleView()->dialogueOverlay()->dialogueBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    CharacterSprite* fool = screen->battleView()->characterLayer()->sprite("fool");
    ASSERT_NE(fool, nullptr);
    // The card is only part of the sprite widget, so its own rectangle is rounded to whole pixels
    // and then mapped into the picture.
    const QRect card(fool->mapTo(navigator.get(), fool->cardRect().toRect().topLeft()),
                     fool->cardRect().toRect().size());
    EXPECT_GT(test::countPixels(faded, card, [](QColor c) { return c.lightness() > 40; }), 500) << "the card";
}

} // namespace
} // namespace zd::story_gameplay_battle_test
