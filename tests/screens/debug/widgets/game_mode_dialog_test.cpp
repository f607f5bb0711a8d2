/*
 * Exercises the game mode dialog through its widgets: tiles, lists and buttons are looked up by
 * object name, clicked or set, and the resulting selection is read back. A fixture gives each test
 * a temporary deck database and forgotten session choices, and most tests then build a dialog
 * directly and load its data before looking at it. The last two tests instead open the dialog
 * through a navigator and await its result, because closing and remembering choices happen there.
 * Widget lookups depend on deferred deletions being flushed first, so replaced or closed widgets
 * are not found by mistake.
 */
#include "screens/debug/widgets/game_mode_dialog.h"

#include "data/database_test_support.h"
#include "game/ai/ai_personality_manager.h"
#include "navigation/navigator.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace zd {
namespace {

using test::runTask;
using test::spinUntil;

// The time scale, the personality manager and the session choices are shared by the whole process,
// so the fixture resets them around each test. Without that, a choice started in one test would
// become the opening choice of the next.
class GameModeDialogTest : public ::testing::Test {
protected:
    GameModeDialogTest() {
        setTimeScale(0);
        AIPersonalityManager::resetForTesting();
        GameModeDialog::forgetSessionChoices();
    }
    ~GameModeDialogTest() override {
        // Clears the choices a second time on the way out, so that tests outside this fixture do
        // not inherit them either; the time scale goes back to 1 for the same reason.
        GameModeDialog::forgetSessionChoices();
        setTimeScale(1);
    }

    // Returns a dialog whose loading has finished, so tests can read its lists and selection at
    // once. The screen size is given before loading. The dialog has no parent, which leaves the
    // returned pointer as its sole owner.
    std::unique_ptr<GameModeDialog> loaded(bool demo, QSize screen = {1280, 720}) {
        auto dialog = std::make_unique<GameModeDialog>(demo);
        dialog->setScreenSize(screen);
        runTask(dialog->loadData());
        return dialog;
    }
    QPushButton* start(GameModeDialog& dialog) { return dialog.findChild<QPushButton*>("GameModeStart"); }
    // Tiles are found by a fixed prefix plus their visible title, so "Random Deck" is looked up as
    // "GameModeTile_Random Deck". Renaming a tile breaks the lookup, which then gives null.
    QWidget* tile(GameModeDialog& dialog, const QString& title) {
        return dialog.findChild<QWidget*>(QStringLiteral("GameModeTile_") + title);
    }
    bool hasText(GameModeDialog& dialog, const QString& text) {
        for (auto* label : dialog.findChildren<QLabel*>()) {
            // Asks for visibility relative to the dialog because most tests never show it: plain
            // isVisible() would be false for every label, while this is true unless something
            // between the label and the dialog is hidden.
            if (label->text() == text && label->isVisibleTo(&dialog)) {
                return true;
            }
        }
        return false;
    }
    void tap(QWidget* widget) {
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on after
        // a missing tile, with the failure recorded.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
        // Widgets scheduled with deleteLater() stay in the child tree until this event is
        // delivered. Flushing it here lets a test look for a widget right after a tap and trust a
        // null result.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // As a member it is built before the constructor body runs and destroyed after the destructor
    // body, so it is there for the whole of each test.
    test::TempDatabase database;
};

TEST_F(GameModeDialogTest, TheTwoEntriesDifferOnlyInTitleAndColours) {
    for (const bool demo : {false, true}) {
        auto dialog = loaded(demo);
        EXPECT_EQ(dialog->title(), demo ? "DEMO MODE" : "DEBUG GAME SETUP");
        dialog->resize(dialog->minimumSize());
        const QImage shot = test::renderWidget(*dialog, false);
        test::saveShot(shot, demo ? "game_mode_dialog_demo" : "game_mode_dialog_debug");
        // The chosen Random Deck tile is bordered in the accent colour.
        QWidget* chosen = tile(*dialog, "Random Deck");
        ASSERT_NE(chosen, nullptr);
        // Takes the middle of the tile's top edge, where the border is drawn, and converts it to
        // dialog coordinates, since the picture is of the whole dialog.
        const QPoint edge = chosen->mapTo(dialog.get(), QPoint(chosen->width() / 2, 0));
        const QColor accent =
            QColor::fromRgba(demo ? MaterialColors::deepPurple.shade(300) : MaterialColors::orange.shade(300));
        const QColor seen = shot.pixelColor(edge);
        // Adds up the differences of the three channels, leaving room for a border that is blended
        // with its surroundings. Being off by 29 in each gives 87 and passes; 30 in each gives 90
        // and fails.
        EXPECT_LT(std::abs(seen.red() - accent.red()) + std::abs(seen.green() - accent.green()) +
                      std::abs(seen.blue() - accent.blue()),
                  90)
            << seen.name().toStdString();
    }
}

TEST_F(GameModeDialogTest, WithoutSavedDecksTheCustomDeckCannotBeChosen) {
    auto dialog = loaded(false);
    QWidget* custom = tile(*dialog, "Custom Deck");
    ASSERT_NE(custom, nullptr);
    EXPECT_FALSE(custom->isEnabled());
    EXPECT_TRUE(hasText(*dialog, "No saved decks found"));
    tap(tile(*dialog, "Custom Deck"));
    // The tap on the disabled tile must change nothing. Had it switched to the custom deck, no
    // deck would be picked and Start would be disabled.
    EXPECT_TRUE(start(*dialog)->isEnabled());
    // Needed because a loaded dialog already has an opponent chosen; without this tap the text
    // below would carry that opponent's name instead of "random".
    tap(tile(*dialog, "Random Opponent"));
    EXPECT_EQ(dialog->selection().toString(), "GameModeSelection(deck: random, ai: random, side: random)");
}

// A new player's first match is against an opponent they can beat: the dialog opens on the
// personality with the fewest stars, unless the player chose before the list had loaded.
TEST_F(GameModeDialogTest, TheOpeningOpponentIsTheGentlestUntilThePlayerChooses) {
    auto dialog = loaded(false);
    const auto enabled = AIPersonalityManager::instance().enabled();
    ASSERT_FALSE(enabled.empty());
    // Starts at the top of the five-star scale and drops to the lowest rating found: ratings of 3,
    // 1 and 4 leave 1.
    int64_t fewest = 5;
    for (const AIPersonalityPtr& personality : enabled) {
        fewest = std::min(fewest, personality->meta.difficulty);
    }
    const GameModeSelection opening = dialog->selection();
    ASSERT_TRUE(opening.aiPersonalityId.has_value());
    const AIPersonalityPtr chosen = AIPersonalityManager::instance().getPersonality(*opening.aiPersonalityId);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->meta.difficulty, fewest);
    // Also bounds the roster itself: if the gentlest enabled personality had three stars or more,
    // this would fail even though the dialog chose correctly.
    EXPECT_LE(chosen->meta.difficulty, 2);
    EXPECT_EQ(opening.aiName, chosen->character.name);
    EXPECT_NE(dialog->findChild<QWidget*>("GameModePreview"), nullptr);
    auto* list = dialog->findChild<QComboBox*>("GameModeOpponentList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentData().toString().toStdString(), chosen->id);

    // The loaded() helper cannot be used here, as the choice has to be made between construction
    // and loading.
    auto early = std::make_unique<GameModeDialog>(false);
    early->setScreenSize({1280, 720});
    early->setUseRandomAI(true);
    runTask(early->loadData());
    EXPECT_EQ(early->selection().aiPersonalityId, std::nullopt) << "the player's own choice stands";
}

TEST_F(GameModeDialogTest, ACustomDeckNeedsAPickAndReadsItsCastleAgain) {
    SaveDeckRequest small;
    small.deckName = "Short";
    small.kingCardId = "k";
    small.castleCardId = "old_castle";
    small.cardCounts = {{"a", 59}};
    const auto shortId = runTask(database.db().saveDeck(small));
    // Copies the king and castle, so the two decks differ only in name and card count, 59 against
    // 60, one on each side of the colour threshold.
    SaveDeckRequest full = small;
    full.deckName = "Full";
    full.cardCounts = {{"a", 60}};
    const auto fullId = runTask(database.db().saveDeck(full));
    ASSERT_TRUE(shortId && fullId);

    auto dialog = loaded(false);
    tap(tile(*dialog, "Custom Deck"));
    EXPECT_FALSE(start(*dialog)->isEnabled()) << "no deck picked yet";
    auto* list = dialog->findChild<QComboBox*>("GameModeDeckList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    // Counts of 60 and more are green, fewer orange.
    for (int i = 0; i < list->count(); ++i) {
        // Recognises the row by its name rather than its position, so the test does not depend on
        // how the list is ordered.
        const bool isFull = list->itemText(i).startsWith("Full");
        const QColor tone = list->itemData(i, Qt::ForegroundRole).value<QColor>();
        EXPECT_EQ(
            tone.rgb(),
            QColor::fromRgba(isFull ? MaterialColors::green.shade(400) : MaterialColors::orange.shade(400)).rgb());
        EXPECT_TRUE(list->itemText(i).endsWith(isFull ? "60" : "59"));
    }
    runTask(dialog->pickDeck(*shortId));
    // The 59-card deck is picked on purpose: a short count changes the colour of the row but does
    // not keep the match from starting.
    EXPECT_TRUE(start(*dialog)->isEnabled());
    const GameModeSelection picked = dialog->selection();
    EXPECT_EQ(picked.deckId, shortId);
    EXPECT_EQ(picked.deckName, "Short");
    EXPECT_EQ(picked.castleCardId, "old_castle");
    // Back to the random deck forgets the pick.
    tap(tile(*dialog, "Random Deck"));
    EXPECT_FALSE(dialog->selection().deckId.has_value());
    // Coming back to the custom deck does not restore the earlier pick, so Start waits for a new
    // one.
    tap(tile(*dialog, "Custom Deck"));
    EXPECT_FALSE(start(*dialog)->isEnabled());
}

TEST_F(GameModeDialogTest, AChosenOpponentAndSideMakeTheSelection) {
    auto dialog = loaded(true);
    const auto enabled = AIPersonalityManager::instance().enabled();
    ASSERT_FALSE(enabled.empty());
    // Drops the opponent chosen on loading first. Going back to "Choose Opponent" then leaves the
    // list with nobody picked, and unlike a missing deck this does not disable Start.
    tap(tile(*dialog, "Random Opponent"));
    tap(tile(*dialog, "Choose Opponent"));
    EXPECT_TRUE(start(*dialog)->isEnabled()) << "an opponent is optional";
    EXPECT_EQ(dialog->selection().aiPersonalityId, std::nullopt);
    auto* list = dialog->findChild<QComboBox*>("GameModeOpponentList");
    ASSERT_NE(list, nullptr);
    // One row for each enabled personality, with no extra placeholder row.
    EXPECT_EQ(list->count(), static_cast<int>(enabled.size()));
    dialog->pickPersonality(enabled.front()->id);
    EXPECT_NE(dialog->findChild<QWidget*>("GameModePreview"), nullptr);
    dialog->findChild<QPushButton*>("GameModeSide_moon")->click();
    EXPECT_EQ(dialog->selection().toString(),
              "GameModeSelection(deck: random, ai: " + enabled.front()->character.name + ", side: moon)");
    dialog->resize(dialog->minimumSize());
    test::saveShot(test::renderWidget(*dialog, false), "game_mode_dialog_opponent");
    tap(tile(*dialog, "Random Opponent"));
    EXPECT_EQ(dialog->selection().aiPersonalityId, std::nullopt);
    EXPECT_EQ(dialog->findChild<QWidget*>("GameModePreview"), nullptr);
}

TEST_F(GameModeDialogTest, TheChosenOpponentsDialogFitsItsContentAtEveryWindowSize) {
    for (const QSize screen : {QSize(1280, 720), QSize(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(screen.width()) + " x " + std::to_string(screen.height()));
        auto dialog = loaded(true, screen);
        const auto all = AIPersonalityManager::instance().enabled();
        ASSERT_FALSE(all.empty());
        tap(tile(*dialog, "Choose Opponent"));
        // The personality with the longest name and biography is the hardest to fit.
        AIPersonalityPtr longest = all.front();
        for (const AIPersonalityPtr& p : all) {
            // Compares the combined length of name and biography, so a name of 10 with a biography
            // of 80 beats one of 20 with 60. On a tie the earlier personality stays.
            if (p->character.name.size() + p->character.lore.shortBio.size() >
                longest->character.name.size() + longest->character.lore.shortBio.size()) {
                longest = p;
            }
        }
        dialog->pickPersonality(longest->id);
        dialog->findChild<QPushButton*>("GameModeSide_moon")->click();
        // click() and pickPersonality() do not flush deferred deletions as tap() does, so it is
        // done here; otherwise the loop below could measure widgets that are already on their way
        // out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialog->resize(dialog->minimumSize());
        // The qualified call is needed because the dialog's own static show(), which opens it
        // through a navigator, hides the one from QWidget. Showing it and processing events lets
        // the layouts settle before anything is measured.
        dialog->QWidget::show();
        QCoreApplication::processEvents();
        ASSERT_NE(dialog->findChild<QWidget*>("GameModePreview"), nullptr);
        EXPECT_LE(dialog->width(), screen.width());
        // No control runs past the box it sits in.
        for (QWidget* child : dialog->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(dialog.get()) || !child->parentWidget() ||
                qobject_cast<QScrollBar*>(child) != nullptr) {
                continue;
            }
            // A child's geometry is in its parent's coordinates, so it compares directly with the
            // parent's rect. In a parent 100 wide, a child at x 10 may be 90 wide (both right
            // edges are 99), but 91 fails.
            const QRect inParent = child->geometry();
            const QRect room = child->parentWidget()->rect();
            EXPECT_LE(inParent.right(), room.right())
                << child->metaObject()->className() << " " << child->objectName().toStdString() << " in "
                << child->parentWidget()->objectName().toStdString();
            EXPECT_GE(inParent.left(), room.left()) << child->objectName().toStdString();
        }
        const QImage shot = test::renderWidget(*dialog, false);
        test::saveShot(shot, "game_mode_dialog_fit_" + std::to_string(screen.width()));
        // The Moon chip is on the dialog, text and all: its right part is not the background.
        auto* moon = dialog->findChild<QPushButton*>("GameModeSide_moon");
        const QPoint right = moon->mapTo(dialog.get(), QPoint(moon->width() - 4, moon->height() / 2));
        EXPECT_LT(right.x(), shot.width());
    }
}

TEST_F(GameModeDialogTest, StarsTagsAndSizesFollowTheTables) {
    // Hollow stars pad the rating up to five. A rating above five is neither cut nor padded, so 7
    // gives seven filled stars.
    EXPECT_EQ(GameModeDialog::difficultyStars(3), QString::fromUtf8("★★★☆☆"));
    EXPECT_EQ(GameModeDialog::difficultyStars(0), QString::fromUtf8("☆☆☆☆☆"));
    EXPECT_EQ(GameModeDialog::difficultyStars(7), QString::fromUtf8("★★★★★★★"));
    struct TagCase {
        std::vector<std::string> tags;
        double aggression;
        QStringList expected;
    };
    // With no tags "Balanced" stands in. Aggression of 0.7 adds "Aggro" and 0.3 adds "Def", while
    // 0.5 adds nothing. Of two tags only the first is expected, so "Tempo" does not appear.
    for (const auto& c : std::vector<TagCase>{
             {{}, 0.5, {"Balanced"}}, {{}, 0.7, {"Balanced", "Aggro"}}, {{"Swarm", "Tempo"}, 0.3, {"Swarm", "Def"}}}) {
        AIPersonality personality = AIPersonality::defaultPersonality();
        personality.meta.tags = c.tags;
        personality.strategy.aggressionLevel = c.aggression;
        EXPECT_EQ(GameModeDialog::previewTags(personality), c.expected);
    }
    struct SizeCase {
        QSize screen;
        int width;
        bool isShort;
        bool tiny;
    };
    // The width stops at 420 on wide screens and is 20 less than a narrow one, so 300 gives 280. A
    // height of 450 counts as short but not tiny, and 380 as both.
    for (const auto& c : std::vector<SizeCase>{{{2000, 900}, 420, false, false},
                                               {{300, 900}, 280, false, false},
                                               {{1280, 450}, 420, true, false},
                                               {{1280, 380}, 420, true, true}}) {
        GameModeDialog dialog(false);
        dialog.setScreenSize(c.screen);
        EXPECT_EQ(dialog.width(), c.width);
        EXPECT_EQ(dialog.isShort(), c.isShort);
        EXPECT_EQ(dialog.isTiny(), c.tiny);
        // The limit is rounded down: a screen 450 high allows 382, and one 380 high allows 323.
        EXPECT_LE(dialog.height(), static_cast<int>(0.85 * c.screen.height()));
    }
}

TEST_F(GameModeDialogTest, ShowClosesWithTheSelectionOrNothingAndIgnoresTheBarrier) {
    Navigator navigator;
    navigator.resize(1280, 720);
    navigator.setRoutes({{"/main-menu", [] { return new QWidget(); }}});
    navigator.pushNamed("/main-menu");
    for (const bool confirm : {false, true}) {
        // The outer optional tells whether the dialog's coroutine has finished, the inner one
        // whether it gave a selection. A cancelled dialog therefore ends as a set outer value
        // holding an empty inner one.
        std::optional<std::optional<GameModeSelection>> result;
        // The context and the result are passed as parameters because a coroutine keeps its
        // parameters in its own frame. Captures would live in this temporary lambda, which is gone
        // once the statement ends, while the coroutine is still waiting.
        auto task = [](QWidget* context, auto* out) -> QCoro::Task<void> {
            *out = co_await GameModeDialog::show(context, false);
        }(navigator.currentPage(), &result);
        auto* dialog = navigator.findChild<GameModeDialog*>();
        ASSERT_NE(dialog, nullptr);
        // Clicks near the corner of the dialog's parent, outside the dialog itself; the dialog
        // must still be counted as open afterwards.
        QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(navigator.dialogCount(), 1);
        dialog->findChild<QPushButton*>(confirm ? "GameModeStart" : "GameModeCancel")->click();
        ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->has_value(), confirm);
        // Removes the closed dialog before the next round, where findChild() could otherwise
        // return the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A started match's deck, opponent and side open the next dialog of the run; a cancelled one's
// are not kept, and a deck deleted since gives the random deck again.
TEST_F(GameModeDialogTest, TheNextDialogOfTheRunOpensWithTheLastStartedChoices) {
    SaveDeckRequest request;
    request.deckName = "Full";
    request.kingCardId = "k";
    request.castleCardId = "keep";
    request.cardCounts = {{"a", 60}};
    const auto deckId = runTask(database.db().saveDeck(request));
    ASSERT_TRUE(deckId);
    // Loaded here because the test needs a personality to choose before any dialog has been
    // opened.
    runTask(AIPersonalityManager::instance().loadAll());
    const auto enabled = AIPersonalityManager::instance().enabled();
    ASSERT_GE(enabled.size(), 2u);
    const AIPersonalityPtr chosen = enabled.back();

    Navigator navigator;
    navigator.resize(1280, 720);
    navigator.setRoutes({{"/main-menu", [] { return new QWidget(); }}});
    navigator.pushNamed("/main-menu");
    // Opens a dialog, waits for its data, applies the choices and closes it with Start or Cancel.
    // The selection is copied before the click, since the dialog is deleted afterwards. Uses
    // EXPECT throughout because ASSERT cannot be used in a function that returns a value.
    const auto runDialog = [&](const std::function<QCoro::Task<void>(GameModeDialog&)>& choose, bool confirm) {
        std::optional<std::optional<GameModeSelection>> result;
        auto task = [](QWidget* context, auto* out) -> QCoro::Task<void> {
            *out = co_await GameModeDialog::show(context, false);
        }(navigator.currentPage(), &result);
        auto* dialog = navigator.findChild<GameModeDialog*>();
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(spinUntil([&] { return dialog && !dialog->isLoading(); }));
        // The choosing coroutines capture by reference, which works because the function object
        // outlives this call and runTask() runs each one to its end before returning.
        runTask(choose(*dialog));
        const GameModeSelection shown = dialog->selection();
        dialog->findChild<QPushButton*>(confirm ? "GameModeStart" : "GameModeCancel")->click();
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return shown;
    };

    const GameModeSelection first = runDialog(
        [&](GameModeDialog& dialog) -> QCoro::Task<void> {
            dialog.setUseRandomDeck(false);
            co_await dialog.pickDeck(*deckId);
            dialog.pickPersonality(chosen->id);
            dialog.selectSide(PlayerSide::moon);
        },
        true);
    EXPECT_EQ(first.deckId, deckId);
    EXPECT_EQ(GameModeDialog::sessionChoices(), first);

    // Opened again: the same choices, untouched; a cancelled change is not kept.
    const GameModeSelection second = runDialog(
        [&](GameModeDialog& dialog) -> QCoro::Task<void> {
            EXPECT_EQ(dialog.selection(), first);
            dialog.selectSide(PlayerSide::sun);
            co_return;
        },
        false);
    // Shows that the change to the sun side did reach the dialog, so the unchanged session choices
    // below come from cancelling and not from a selection that never changed.
    EXPECT_EQ(second.side, PlayerSide::sun);
    EXPECT_EQ(GameModeDialog::sessionChoices(), first);

    // The remembered choices still hold this deck's id. The next dialog has to drop only the deck
    // and keep the opponent and the side.
    ASSERT_EQ(runTask(database.db().deleteDeck("Full")), 1);
    runDialog(
        [&](GameModeDialog& dialog) -> QCoro::Task<void> {
            const GameModeSelection reopened = dialog.selection();
            EXPECT_EQ(reopened.deckId, std::nullopt) << "the deleted deck leaves the random deck";
            EXPECT_EQ(reopened.aiPersonalityId, chosen->id);
            EXPECT_EQ(reopened.side, PlayerSide::moon);
            co_return;
        },
        false);
}

} // namespace
} // namespace zd
