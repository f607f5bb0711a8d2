/*
 * Checks the story gameplay screen, from its small conversion helpers up to whole episodes played
 * through the screen itself. The fixture tests open an episode by id, wait until it has loaded,
 * then drive it with clicks, keys and direct calls on its controller, and read back widgets,
 * routes, log lines and saved state. Progress and vitals live outside the screen, so tests that
 * need earlier values store them before opening the episode. Time moves in three ways: play steps
 * the frames, clock.advance brings on the delayed autosave, and spinUntil waits for a condition.
 * The soul attack tests write a small episode of their own and step frames until the line after
 * the attack waits.
 */
#include "screens/story/story_gameplay_test_support.h"

#include "config/app_mode_config.h"
#include "game/story/story_game_bridge.h"
#include "platform/preferences.h"
#include "screens/soul/soul_attack_launcher.h"
#include "screens/soul/soul_attack_overlay.h"
#include "screens/soul/soul_game_over_overlay.h"
#include "screens/story/widgets/background_layer.h"
#include "screens/story/widgets/question_overlay.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <nlohmann/json.hpp>

namespace zd::story_gameplay_test {
namespace {

using test::runTask;
using test::spinUntil;

// Letter case is ignored, and the far positions are known with an underscore or with no separator.
// Nothing else is normalised: a hyphen, an inner space or a leading space makes the text unknown,
// and unknown or empty text falls back to center instead of failing.
TEST(StoryGameplayPositionTest, PositionTextsNameTheirPlaces) {
    const std::vector<std::pair<std::string, CharacterPosition>> cases = {
        {"left", CharacterPosition::left},          {"LEFT", CharacterPosition::left},
        {"Right", CharacterPosition::right},        {"FarLeft", CharacterPosition::farLeft},
        {"far_left", CharacterPosition::farLeft},   {"farleft", CharacterPosition::farLeft},
        {"FAR_RIGHT", CharacterPosition::farRight}, {"farRight", CharacterPosition::farRight},
        {"far-left", CharacterPosition::center},    {"far right", CharacterPosition::center},
        {"center", CharacterPosition::center},      {"", CharacterPosition::center},
        {" left", CharacterPosition::center},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parsePosition(text), expected) << "\"" << text << "\"";
    }
}

// isSpeaking comes from comparing the character's id with the current speaker's, so a different
// speaker and no speaker at all both give false. The position text of the state passes through the
// same parsing as above, hence "far_right" becoming farRight.
TEST(StoryGameplayPositionTest, AConfigSpeaksOnlyForTheSpeaker) {
    const CharacterState state{"fool", "curious", "far_right", true};
    const CharacterDisplayConfig speaking = stateToConfig(state, std::string("fool"));
    EXPECT_EQ(speaking.characterId, "fool");
    EXPECT_EQ(speaking.expression, "curious");
    EXPECT_EQ(speaking.position, CharacterPosition::farRight);
    EXPECT_TRUE(speaking.isSpeaking);
    EXPECT_EQ(speaking.scale, 1.0);
    EXPECT_EQ(speaking.offset, QPointF(0, 0));
    EXPECT_FALSE(stateToConfig(state, std::string("magician")).isSpeaking);
    EXPECT_FALSE(stateToConfig(state, std::nullopt).isSpeaking);
}

// The story's name and figure are laid over a copy, because the personality is shared: changing it
// in place would rename the opponent outside the story too. The id has to survive the change,
// since it ties the opponent to its deck's personality.
TEST(StoryGameplayOpponentTest, TheOpponentPlaysItsPersonalityUnderTheStorysNameAndFigure) {
    auto personality = std::make_shared<AIPersonality>();
    personality->id = "arcana_00_the_fool";
    personality->character.name = "Pip Marrowdew";
    personality->character.title = "The Barefoot Wager";
    personality->character.appearance.portraitPath = "portraits/pip.png";
    const AIPersonalityPtr zephyr = storyOpponentPersonality(personality, "fool");
    ASSERT_NE(zephyr, nullptr);
    EXPECT_EQ(zephyr->id, "arcana_00_the_fool") << "it still plays as the deck's personality";
    EXPECT_EQ(zephyr->character.name, "Zephyr 0 - The Fool");
    EXPECT_EQ(zephyr->character.title, "");
    EXPECT_EQ(zephyr->character.appearance.portraitPath, "assets/story/characters/fool/neutral.svg");
    EXPECT_EQ(personality->character.name, "Pip Marrowdew") << "the shared personality is left as it was";
    // A character the story has no figure of keeps the personality's portrait under its own name.
    const AIPersonalityPtr warden = storyOpponentPersonality(personality, "grave_warden");
    // With no story name to use, the id itself is turned into one: "grave_warden" loses its
    // underscore and gains capitals.
    EXPECT_EQ(warden->character.name, "Grave Warden");
    EXPECT_EQ(warden->character.appearance.portraitPath, "portraits/pip.png");
    EXPECT_EQ(storyOpponentPersonality(nullptr, "fool"), nullptr);
    // Comparing the shared pointers proves that an empty character id hands back the very same
    // object and makes no copy. A null personality stays null, even with a known character.
    EXPECT_EQ(storyOpponentPersonality(personality, ""), personality);
}

TEST(StoryGameplaySoulRulesTest, HitPointsKeptAndGrazesCredited) {
    struct HpCase {
        int64_t result;
        int64_t maxHp;
        int64_t stored;
    };
    // A result from 1 up to the maximum is kept as it is, and one above the maximum is cut to it,
    // so 31 of 20 stores 20. Zero or less stores the full 20, so that a fallen soul does not begin
    // its next fight already dead.
    for (const HpCase& c : std::vector<HpCase>{{0, 20, 20}, {7, 20, 7}, {20, 20, 20}, {31, 20, 20}, {-4, 20, 20}}) {
        EXPECT_EQ(storedSoulHp(c.result, c.maxHp), c.stored) << c.result << " of " << c.maxHp;
    }
    struct GrazeCase {
        std::optional<std::string> rewardVar;
        int64_t graze;
        std::optional<std::string> reward;
    };
    // A reward is an assignment text for the story's variables, such as "grazes+=3" for three
    // grazes. Without a variable name, or with a count of zero or less, there is no reward at all,
    // not a "+=0".
    const std::vector<GrazeCase> grazes = {
        {"grazes", 3, "grazes+=3"},
        {"grazes", 0, std::nullopt},
        {"grazes", -1, std::nullopt},
        {std::nullopt, 5, std::nullopt},
    };
    for (const GrazeCase& c : grazes) {
        SoulAttackDef def;
        def.graze.rewardVar = c.rewardVar;
        SoulAttackResult result;
        result.graze = c.graze;
        EXPECT_EQ(grazeReward(def, result), c.reward) << c.rewardVar.value_or("(none)") << " " << c.graze;
    }
}

class StoryGameplayScreenTest : public test::StoryGameplayFixture {
protected:
    // No autosave text gives a null Json, on which contains() answers false, so a check for a key
    // fails plainly and nothing tries to parse a missing file.
    static Json savedFile(const std::optional<std::string>& text) { return text ? Json::parse(*text) : Json(); }
    std::vector<std::string> routes() const { return navigator->routeNames(); }
    // Ends the running battle as a story action does.
    void finishBattle(bool victory) {
        // The bridge is reached only once the battle view is up, so the wait has to come before
        // it. The ASSERT macros return from the function they stand in, which is why this helper
        // returns void.
        ASSERT_TRUE(waitForBattleView());
        ASSERT_NE(screen->bridge(), nullptr);
        if (victory) {
            screen->bridge()->winBattle();
        } else {
            screen->bridge()->loseBattle();
        }
    }
    bool waitForDialog(const QString& title) {
        // The dialog is looked up afresh on each pass, as none may be shown yet. Matching the
        // title keeps a different dialog from ending the wait.
        return spinUntil([&] {
            ConfirmDialog* shown = dialog();
            return shown != nullptr && shown->spec().title == title;
        });
    }
};

TEST_F(StoryGameplayScreenTest, AnUnknownEpisodeShowsTheErrorPageAndBackKeepsTheSavedProgress) {
    StoryState played = StoryState::initial().withFlag("met_the_guide").withVariable("courage", Json(4));
    runTask(StoryProgressService::instance().replaceState(played));
    const Json before = savedFile(autosaveText());
    ASSERT_TRUE(before.contains("state"));

    // The capture starts before the episode opens, so that lines logged during loading are in it.
    // The later check that no controller line appears depends on this.
    LogCapture log;
    open("ep_missing");
    waitLoaded();
    EXPECT_EQ(screen->view(), StoryGameplayScreen::View::error);
    EXPECT_EQ(screen->error(), "Episode not found: ep_missing");
    EXPECT_TRUE(screen->errorPage()->isVisible());
    EXPECT_FALSE(screen->stagePage()->isVisible());
    EXPECT_FALSE(screen->storyController().playbackState.has_value()) << "playback never started";
    EXPECT_FALSE(log.contains("[StoryController]"));

    settle(20);
    ASSERT_TRUE(test::clickNamed("Back"));
    ASSERT_TRUE(spinUntil([&] { return screen.isNull(); }));
    EXPECT_EQ(routes(), std::vector<std::string>{"/main-menu"});
    // A changed savedAt is the sign that a new write has happened. Comparing the state without
    // this wait could read the file from before the screen opened and pass without testing
    // anything.
    ASSERT_TRUE(spinUntil([&] { return savedFile(autosaveText()).value("savedAt", Json()) != before["savedAt"]; }))
        << "leaving wrote the file again";
    EXPECT_EQ(savedFile(autosaveText())["state"], before["state"]) << "the saved progress is as it was";
}

// Plays one script from its first line to the answered question, in order: each step relies on the
// stage that the one before it left.
TEST_F(StoryGameplayScreenTest, TheStageFollowsTheScriptAndEveryChangeReachesTheAutosave) {
    open("ep_fixture_stage");
    waitLoaded();
    ASSERT_TRUE(waitForLine());
    EXPECT_EQ(screen->view(), StoryGameplayScreen::View::stage);
    EXPECT_EQ(screen->background(), "fixture_hall");
    EXPECT_EQ(screen->backgroundLayer()->backgroundId(), "fixture_hall");
    ASSERT_EQ(screen->characters().entries().size(), 2u);
    CharacterLayer* layer = screen->characterLayer();
    ASSERT_NE(layer->sprite("fool"), nullptr);
    ASSERT_NE(layer->sprite("magician"), nullptr);
    EXPECT_EQ(layer->sprite("fool")->config().position, CharacterPosition::left) << "\"LEFT\" is left";
    EXPECT_EQ(layer->sprite("magician")->config().position, CharacterPosition::farRight);
    EXPECT_TRUE(layer->sprite("fool")->config().isSpeaking);
    EXPECT_FALSE(layer->sprite("magician")->config().isSpeaking);
    EXPECT_EQ(screen->debugLines(), (std::vector<QString>{"Lantern Hall", "Scene: hall (dialogue)", "Beat: 3/6",
                                                          "BG: fixture_hall", "Characters: 2"}));
    QWidget* debugPanel = screen->findChild<QWidget*>("StoryDebugPanel");
    ASSERT_NE(debugPanel, nullptr);
    EXPECT_TRUE(debugPanel->isVisible()) << "the developer's panel in debug mode";
    // Each character stands once: the stage draws both, so the line brings no card of them.
    ASSERT_TRUE(screen->dialogueOverlay()->isShowingBeat());
    // An empty list here means that the overlay leaves the speaker to the stage. If it brought its
    // own portrait, the fool would be drawn twice.
    EXPECT_TRUE(screen->dialogueOverlay()->portraits().empty());

    // The stage's controls never hold the focus: Return reaches the dialogue box.
    EXPECT_EQ(screen->backButton()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(screen->backButton()->accessibleName(), "Back");
    // Qt reports a focus widget only for the active window, so the window is activated before the
    // test waits for the box to take the focus.
    QApplication::setActiveWindow(navigator.get());
    ASSERT_NE(dialogueBox(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return dialogueBox() && dialogueBox()->hasFocus(); }));
    ASSERT_TRUE(dialogueBox()->isTyping());
    // The key goes to whichever widget holds the focus, not straight to the dialogue box. A stage
    // control that took the focus would swallow it, and the line would go on typing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(dialogueBox()->isTyping()) << "the first Return finishes the line";
    // With the line fully shown, the second Return moves the script on. The question comes up some
    // steps later, so it is waited for.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    ASSERT_TRUE(spinUntil([&] { return screen->pendingQuestion().has_value(); }));
    EXPECT_FALSE(screen->characters().contains("magician")) << "the one who left is off the stage";
    EXPECT_EQ(layer->sprite("magician"), nullptr);
    QuestionOverlay* question = screen->questionOverlay();
    ASSERT_NE(question, nullptr);
    ASSERT_NE(question->field(), nullptr);
    // Typing goes straight to the question's field, and Return submits it. The pending question is
    // gone as soon as the key is handled, while the next line, which has the answer filled in, has
    // to be waited for.
    QTest::keyClicks(question->field(), "Ada");
    QTest::keyClick(question->field(), Qt::Key_Return);
    EXPECT_FALSE(screen->pendingQuestion().has_value());
    ASSERT_TRUE(waitForLine());
    EXPECT_EQ(screen->questionOverlay(), nullptr);
    ASSERT_NE(dialogueBox(), nullptr);
    EXPECT_EQ(dialogueBox()->displayedText(), "Welcome, Ada.");

    // The service holds the change at once and writes it two seconds after the last one.
    EXPECT_EQ(runTask(StoryProgressService::instance().getState()).variables->value("player_name", ""), "Ada");
    // Either no autosave at all or one without the new name is accepted here, since an earlier
    // change may already have been written. What must not be there yet is "Ada".
    const std::optional<StoryState> early = autosave();
    EXPECT_TRUE(!early || early->variables->value("player_name", "") != "Ada");
    // Moving the clock by the full two seconds makes the write due. The loop after it then waits
    // for the file to show the name.
    clock.advance(2000);
    ASSERT_TRUE(spinUntil([&] {
        const std::optional<StoryState> saved = autosave();
        return saved && saved->variables->value("player_name", "") == "Ada";
    }));
}

TEST_F(StoryGameplayScreenTest, PlayersNeverSeeTheDebugPanel) {
    // The mode is global and would leak into later tests. The found member reads the current mode
    // when the object is created, which must come before the switch to release, and the destructor
    // puts it back even when an ASSERT leaves the test early.
    struct RestoreMode {
        ~RestoreMode() { AppModeConfig::restore(found); }
        AppMode found = AppModeConfig::current();
    } restore;
    AppModeConfig::initialize("release");
    open("ep_fixture_stage");
    waitLoaded();
    ASSERT_TRUE(waitForLine());
    QWidget* debugPanel = screen->findChild<QWidget*>("StoryDebugPanel");
    // The panel is still built in release mode and only hidden, so the test looks for a widget
    // that exists but is not visible.
    ASSERT_NE(debugPanel, nullptr);
    EXPECT_FALSE(debugPanel->isVisible());
}

TEST_F(StoryGameplayScreenTest, HighlightsAreRoutedByTheirTarget) {
    open("ep_fixture_stage");
    waitLoaded();
    // Highlights are sent through the controller's callback, the way a script's highlight beat
    // reaches the screen, with no battle needed.
    auto highlight = [&](const std::string& target, bool active) {
        screen->storyController().onHighlight(target, std::nullopt, active);
    };
    highlight("infoPanel", true);
    EXPECT_EQ(screen->highlightedPanel(), "infoPanel");
    highlight("gameBoard", false);
    EXPECT_EQ(screen->highlightedPanel(), std::nullopt) << "any panel's clear clears the highlight";
    // The three kinds of highlight are held separately: the flow and the end-turn button light up
    // without replacing the panel "handArea". A tile target leaves the panel as it is.
    highlight("handArea", true);
    highlight("playerFlow", true);
    highlight("endTurnButton", true);
    EXPECT_EQ(screen->highlightedPanel(), "handArea");
    EXPECT_TRUE(screen->flowHighlighted());
    EXPECT_TRUE(screen->endTurnHighlighted());
    highlight("tile:3,4", true);
    EXPECT_EQ(screen->highlightedPanel(), "handArea") << "other targets are the match's";
    // clearPanels is a command, not a panel: it is sent as active, yet it removes the panel
    // highlight and the flow highlight together.
    highlight("clearPanels", true);
    EXPECT_EQ(screen->highlightedPanel(), std::nullopt);
    EXPECT_FALSE(screen->flowHighlighted());
}

TEST_F(StoryGameplayScreenTest, ExitAsksFirstAndGoesBackToTheMenuBeneath) {
    open("ep_fixture_stage");
    waitLoaded();
    ASSERT_TRUE(waitForLine());
    // The first round cancels and has to leave the same screen on top with no dialog open. Only
    // then does the second round exit, which also shows that the question can be asked again after
    // a refusal.
    ASSERT_TRUE(test::click(screen->backButton()));
    ASSERT_TRUE(waitForDialog("Exit Story?"));
    EXPECT_EQ(dialog()->spec().text, "Your progress in this episode will be lost.");
    ASSERT_TRUE(test::clickNamed("Cancel"));
    ASSERT_TRUE(spinUntil([&] { return navigator->dialogCount() == 0; }));
    EXPECT_EQ(navigator->currentPage(), screen.data());

    ASSERT_TRUE(test::click(screen->backButton()));
    ASSERT_TRUE(waitForDialog("Exit Story?"));
    ASSERT_TRUE(test::clickNamed("Exit"));
    // Both the screen and the page that opened it have to be gone. Waiting for the screen alone
    // could read the routes while the opener was still among them.
    ASSERT_TRUE(spinUntil([&] { return screen.isNull() && opener.isNull(); }));
    EXPECT_EQ(routes(), std::vector<std::string>{"/main-menu"}) << "no second menu over the first";
}

TEST_F(StoryGameplayScreenTest, AVictoryInTheFirstEpisodeLeavesItsAchievementsInTheAutosave) {
    open("ep_01_awakening");
    waitLoaded();
    ASSERT_TRUE(waitForLine());
    // The episode's opening line is the one thing before the battle, so a single advance leads
    // into it.
    screen->storyController().advanceDialogue();
    ASSERT_TRUE(spinUntil([&] { return screen->inBattle(); })) << "the battle scene's beats ran out";
    finishBattle(true);
    ASSERT_TRUE(waitForDialog("Episode Complete!"));
    EXPECT_EQ(dialog()->spec().titleColor, MaterialColors::amber.shade(500));
    EXPECT_EQ(dialog()->spec().text, "You have completed \"Awakening\".");
    // Escape would normally dismiss a dialog. The short settle gives a wrongly accepted key time
    // to close it before the check.
    QTest::keyClick(navigator.get(), Qt::Key_Escape);
    settle(20);
    EXPECT_NE(dialog(), nullptr) << "the completion dialog is answered only by its button";
    ASSERT_TRUE(test::clickNamed("Continue"));
    ASSERT_TRUE(spinUntil([&] { return screen.isNull(); }));
    EXPECT_EQ(routes(), (std::vector<std::string>{"/main-menu", "/story-home"}))
        << "back to the page it was opened from";
    // The test does not advance the clock here, unlike the stage test: the write is expected from
    // leaving the screen, not from the two-second delay. Both achievements must be in the same
    // saved state.
    ASSERT_TRUE(spinUntil([&] {
        const std::optional<StoryState> saved = autosave();
        return saved && saved->isAchievementUnlocked("first_victory") &&
               saved->isAchievementUnlocked("tutorial_complete");
    })) << "the hand-back on leaving kept what the completion unlocked";
    const std::optional<StoryState> saved = autosave();
    EXPECT_TRUE(saved->getEpisodeProgress("ep_01_awakening").status == EpisodeStatus::completed);
}

TEST_F(StoryGameplayScreenTest, ADefeatEndsTheEpisodeWithTheSameTextAndTheEndIsHandledOnce) {
    LogCapture log;
    open("ep_01_awakening");
    waitLoaded();
    ASSERT_TRUE(waitForLine());
    screen->storyController().advanceDialogue();
    ASSERT_TRUE(spinUntil([&] { return screen->inBattle(); }));
    finishBattle(false);
    ASSERT_TRUE(waitForDialog("Episode Ended"));
    EXPECT_EQ(dialog()->spec().titleColor, 0u) << "white";
    EXPECT_EQ(dialog()->spec().text, "You have completed \"Awakening\".");

    // The controller reporting the end once more, even as a victory, changes nothing.
    const StoryEpisode episode = *screen->storyController().playbackState->episode;
    screen->storyController().onEpisodeComplete(episode, true);
    // A second dialog would need a moment to appear, so the count is taken after a short settle.
    // The repeated end claims a victory on purpose: if it were handled, first_victory would be
    // unlocked despite the defeat.
    settle(30);
    EXPECT_EQ(navigator->dialogCount(), 1);
    EXPECT_FALSE(log.contains("[StoryProgress] Achievement unlocked: first_victory"));
    EXPECT_FALSE(runTask(StoryProgressService::instance().getState()).isAchievementUnlocked("first_victory"));
}

// The flag given to open asks for the skip. Index 1 is the second scene, so the one before it is
// passed over, yet playback is a normal one from there on: the victory's beats, the closing line
// and the completion dialog all follow.
TEST_F(StoryGameplayScreenTest, SkippingToTheBattlePlaysOnFromItToTheEpisodesEnd) {
    LogCapture log;
    open("ep_fixture_battle", true);
    waitLoaded();
    ASSERT_TRUE(spinUntil([&] { return screen->inBattle(); }));
    EXPECT_TRUE(log.contains("[StoryGameplay] Skipping to first battle scene at index 1"));
    ASSERT_TRUE(screen->storyController().playbackState.has_value());
    EXPECT_EQ(screen->storyController().playbackState->currentScene->id, "ford_battle");
    EXPECT_EQ(screen->storyController().playbackState->episode->title, "The Ford");
    EXPECT_EQ(screen->background(), "ford_day") << "the episode's first background";

    finishBattle(true);
    ASSERT_TRUE(waitForLine());
    ASSERT_NE(screen->storyController().currentBeat(), nullptr);
    EXPECT_EQ(screen->storyController().currentBeat()->text, "The ford is ours.") << "the victory's beats";
    screen->storyController().advanceDialogue();
    // The text alone is not enough to go on. The controller must also be waiting for an advance,
    // because the next call is made at once and has to find the line ready for it.
    ASSERT_TRUE(spinUntil([&] {
        const StoryBeatPtr beat = screen->storyController().currentBeat();
        return beat && beat->text == "Night falls over the camp." && screen->storyController().isAdvancePending();
    }));
    screen->storyController().advanceDialogue();
    ASSERT_TRUE(waitForDialog("Episode Complete!"));
    EXPECT_EQ(dialog()->spec().text, "You have completed \"The Ford\".");
}

// Asking for a skip is no error when there is no battle to skip to: the episode starts from its
// beginning as if the flag had not been given.
TEST_F(StoryGameplayScreenTest, SkippingWithoutABattlePlaysTheScript) {
    LogCapture log;
    open("ep_fixture_crossroads", true);
    waitLoaded();
    ASSERT_TRUE(waitForLine());
    EXPECT_TRUE(log.contains("[StoryGameplay] No battle scene found, starting normal playback"));
    EXPECT_FALSE(screen->inBattle());
}

TEST_F(StoryGameplayScreenTest, ActionsPrintTheirParametersInTheStoryForm) {
    LogCapture log;
    writeEpisode("ep_actions",
                 R"([{"id": "s", "type": "dialogue", "beats": [
                     {"type": "action", "action": "spawn", "actionParams": {"units": ["a", "b"], "count": 2}},
                     {"type": "narrator", "text": "Done."}]}])");
    open("ep_actions");
    waitLoaded();
    ASSERT_TRUE(waitForLine());
    // The parameters keep the order of the script, with units before count although sorting would
    // swap them. Keys and texts are printed without quotes, and lists stay in brackets.
    EXPECT_TRUE(log.contains("[StoryGameplay] Action: spawn, params: {units: [a, b], count: 2}"));
}

// --- Soul attack beats ---

class StorySoulBeatTest : public StoryGameplayScreenTest {
protected:
    // An episode of one soul attack beat (its outcome in "outcome") and a line after it.
    void openSoulBeat(const std::string& attackId, bool allowFail = false, bool retryMenu = false) {
        // The episode is put together as JSON text, so the attack id is inserted as it stands and
        // must need no escaping. The narrator's line after the attack matters: it is where the
        // script stops and waits, which playToTheEnd takes as the end of the beat.
        writeEpisode("ep_soul", R"([{"id": "s", "type": "dialogue", "beats": [
            {"type": "soulAttack", "soulAttackId": ")" +
                                    attackId + R"(", "soulResultVariable": "outcome", "soulAllowFail": )" +
                                    (allowFail ? "true" : "false") + R"(, "soulRetryMenu": )" +
                                    (retryMenu ? "true" : "false") + R"(},
            {"type": "narrator", "text": "After the storm."}]}])");
        open("ep_soul");
        waitLoaded();
    }
    // Vitals are stored before the episode opens, so that the attack starts from them. In {12, 20,
    // 3, 10} the soul has 12 of 20 hit points and 3 of 10 mana.
    void storeVitals(PlayerVitals vitals) { runTask(vitals.save()); }
    static PlayerVitals storedVitals() { return runTask(PlayerVitals::load()); }
    // Plays frames until the line after the beat waits, and answers the outcome it stored.
    std::optional<bool> playToTheEnd(int limitMs = 20000) {
        // Frames are played in steps of 50 up to the limit, so the default 20000 allows 400 steps.
        // The wait is checked before each step, so a line that already waits ends the loop at
        // once.
        for (int t = 0; t < limitMs && !screen->storyController().isAdvancePending(); t += 50) {
            play(50);
        }
        // Running out of time gives nullopt, just as a missing outcome does. Neither can be
        // mistaken for survived (true) or died (false) in the tests.
        if (!screen->storyController().isAdvancePending()) {
            return std::nullopt;
        }
        const Json& variables = screen->storyController().storyState.variables;
        return variables.contains("outcome") ? std::optional(variables["outcome"].get<bool>()) : std::nullopt;
    }
    // The game-over layer that waits for the player (one that has answered may linger a step).
    SoulGameOverOverlay* gameOver() const {
        for (SoulGameOverOverlay* layer : navigator->findChildren<SoulGameOverOverlay*>()) {
            if (!layer->done()) {
                return layer;
            }
        }
        return nullptr;
    }
    bool playUntilGameOver(bool menu) {
        for (int t = 0; t < 20000; t += 50) {
            // The layer has to be of the wanted kind and its progress complete. Returning earlier
            // would let a key or click arrive while the layer is still coming in.
            if (gameOver() != nullptr && gameOver()->isMenu() == menu && gameOver()->progress() >= 1.0) {
                return true;
            }
            play(50);
        }
        return false;
    }
    void clickMenu(int index) {
        // The button areas are given in the layer's own coordinates, and the click is aimed at the
        // centre of one. Index 0 tries again and index 1 yields. The areas are optional, so they
        // are checked before use.
        const auto rects = gameOver()->buttonRects();
        ASSERT_TRUE(rects.has_value());
        ASSERT_TRUE(test::clickAt(gameOver(), (*rects)[static_cast<std::size_t>(index)].center().toPoint()));
    }
    // The type of the default decides the type that value() returns, so int64_t{0} is spelled out.
    // A variable that was never credited reads as 0.
    int64_t grazes() const { return screen->storyController().storyState.variables->value("story_grazes", int64_t{0}); }
};

// A script naming an attack that does not exist must not stall the story: the beat answers true,
// no overlay stays open, and the next line is reached.
TEST_F(StorySoulBeatTest, AnUnknownAttackCountsAsSurvived) {
    LogCapture log;
    openSoulBeat("no_such_attack");
    EXPECT_EQ(playToTheEnd(), true);
    EXPECT_TRUE(log.contains("[StoryGameplay] Unknown soul attack \"no_such_attack\" — treating as survived"));
    EXPECT_EQ(navigator->overlayCount(), 0);
}

TEST_F(StorySoulBeatTest, SurvivingKeepsTheHitPointsLeftAndTheManaAndCreditsTheGrazes) {
    storeVitals({12, 20, 3, 10});
    openSoulBeat("story_close_call");
    EXPECT_EQ(playToTheEnd(), true);
    // The 12 hit points are neither lost nor refilled: a graze does no damage, and surviving does
    // not heal.
    EXPECT_EQ(storedVitals(), (PlayerVitals{12, 20, 3, 10}));
    EXPECT_EQ(grazes(), 1) << "the bullet that passed close by";
}

TEST_F(StorySoulBeatTest, ADeathThatMayFailAnswersDiedAndCarriesNoZeroForward) {
    storeVitals({15, 20, 4, 10});
    openSoulBeat("story_falling_star", true);
    // Failing is allowed, so the beat answers false at once with no game-over layer. The fall
    // leaves 0 hit points, which is stored as the full 20, while the mana stays at 4 because
    // nothing refilled it.
    EXPECT_EQ(playToTheEnd(), false);
    EXPECT_EQ(storedVitals(), (PlayerVitals{20, 20, 4, 10})) << "a soul that fell goes on at full hit points";
    EXPECT_EQ(Preferences::instance().getInt("player_hp_v1"), 20);
}

// The blow costs 15 hit points. The first attempt starts with 10 and falls; after the refill to 20
// the second ends with 5. The mana rising from 3 to 10 shows that the refill covers both values.
TEST_F(StorySoulBeatTest, ADeathThatMayNotFailShowsTheGameOverRefillsAndRunsAgainUntilSurvived) {
    storeVitals({10, 20, 3, 10});
    openSoulBeat("story_heavy_blow");
    ASSERT_TRUE(playUntilGameOver(false)) << "the plain game-over notice";
    // This is read before the key is pressed, while the notice still stands, so the 20 comes from
    // storing the fall and not from the refill that follows.
    EXPECT_EQ(storedVitals().hp, 20) << "never 0, even before the game-over screen refills";
    QTest::keyClick(navigator.get(), Qt::Key_X);
    EXPECT_EQ(playToTheEnd(), true) << "the refilled soul survives the blow";
    EXPECT_EQ(storedVitals(), (PlayerVitals{5, 20, 10, 10})) << "refilled, then the blow's damage";
}

// The menu's first button takes the same path as dismissing the plain notice, so the numbers
// match: 20 after the refill, less 15, leaves 5.
TEST_F(StorySoulBeatTest, TryAgainInTheMenuRefillsAndRunsAgain) {
    storeVitals({10, 20, 3, 10});
    openSoulBeat("story_heavy_blow", false, true);
    ASSERT_TRUE(playUntilGameOver(true));
    clickMenu(0);
    EXPECT_EQ(playToTheEnd(), true);
    EXPECT_EQ(storedVitals(), (PlayerVitals{5, 20, 10, 10}));
}

TEST_F(StorySoulBeatTest, YieldInTheMenuAnswersDiedRefilledAndCreditsTheLastAttempt) {
    storeVitals({10, 20, 3, 10});
    openSoulBeat("story_close_fall", false, true);
    ASSERT_TRUE(playUntilGameOver(true));
    clickMenu(0);
    play(200);
    ASSERT_TRUE(playUntilGameOver(true)) << "the second attempt ends the same way";
    // Yielding ends the beat as died, yet the soul still goes on with full hit points and mana.
    // Adding up both attempts would give 4 grazes instead of 2.
    clickMenu(1);
    EXPECT_EQ(playToTheEnd(), false);
    EXPECT_EQ(storedVitals(), (PlayerVitals{20, 20, 10, 10}));
    // Each attempt grazes twice (the bullet beside the soul, and the fatal one on its way in):
    // only the last attempt's count is credited.
    EXPECT_EQ(grazes(), 2);
}

TEST_F(StorySoulBeatTest, LeavingDuringTheAttackAnswersNothing) {
    openSoulBeat("story_falling_star");
    // The attack needs some frames to get going. Leaving before its overlay is up would not test
    // an interrupted attack.
    play(300);
    ASSERT_TRUE(SoulAttackLauncher::overlayActive());
    // This plain pointer is good only while the screen lives, so it is used before the pop and not
    // after it.
    StoryController* controller = &screen->storyController();
    EXPECT_TRUE(controller->isSoulAttackPending());
    navigator->pop();
    // The screen goes away over some frames, so they are played until its pointer turns null. The
    // further 3000 give a late answer from the attack time to arrive after its screen is gone, and
    // the overlay must be closed by then.
    for (int t = 0; t < 3000 && !screen.isNull(); t += 50) {
        play(50);
    }
    ASSERT_TRUE(screen.isNull());
    play(3000);
    EXPECT_FALSE(SoulAttackLauncher::overlayActive());
}

} // namespace
} // namespace zd::story_gameplay_test
