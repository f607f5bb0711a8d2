/*
 * Exercises the dialog that makes a player discard down to six cards, opened through
 * DiscardDialog::show() in a real Navigator. A case runs open(), then taps or button clicks, and
 * then reads the dialog's texts, the recorded answers and the player's own hand and discard pile.
 * The answer is true for a confirmed discard, and false when the player goes back, the dialog is
 * taken away or there is no navigator. Part of the closing is deferred, so posted steps are
 * drained before a test checks that the task has finished or opens the next dialog. The last test
 * samples pixels of rendered images.
 */
#include "screens/debug/widgets/dialogs/discard_dialog.h"

#include "game/core/models/player_state.h"
#include "navigation/navigator.h"
#include "support/posted_steps.h"
#include "support/test_cards.h"
#include "widgets/widget_test_support.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Hand cards with a cost, a karma and, for units, stats: what a tile shows.
std::vector<CardModelPtr> handOf(int count) {
    // Nine looks serve a hand of any size through the modulo below: in a hand of ten the last card
    // repeats Ember Wyrmling, but its id card_9 keeps it distinct.
    struct Look {
        const char* name;
        const char* type;
        const char* karma;
        int64_t cost;
    };
    static const Look looks[] = {
        {"Ember Wyrmling", "unit", "white", 3}, {"Veil of Ashes", "spell", "black", 2},
        {"Gloam Warden", "unit", "black", 4},   {"Sunforged Pike", "item", "white", 1},
        {"Tidecaller", "unit", "neutral", 5},   {"Hush Snare", "trap", "black", 2},
        {"Lantern Moth", "unit", "white", 1},   {"Starfall", "spell", "white", 6},
        {"Brine Hag", "unit", "black", 3},
    };
    std::vector<CardModelPtr> hand;
    for (int i = 0; i < count; ++i) {
        const Look& look = looks[i % std::size(looks)];
        auto card = test::namedCard("card_" + std::to_string(i), look.type);
        card->name = look.name;
        card->karma = look.karma;
        card->cost = look.cost;
        // Only units get stats. They derive from the cost with whole-number division: cost 3 gives
        // atk 3, def 1 and hp 7.
        if (std::string(look.type) == "unit") {
            card->stats = CardStats{};
            card->stats->atk = look.cost;
            card->stats->def = look.cost / 2;
            card->stats->hp = 2 * look.cost + 1;
        }
        hand.push_back(card);
    }
    return hand;
}

std::vector<std::string> idsOf(const std::vector<CardModelPtr>& cards) {
    std::vector<std::string> ids;
    for (const auto& card : cards) {
        ids.push_back(card->id);
    }
    return ids;
}

// A window with the navigator, one side with a hand of the given size, and the dialog opened
// over it through show(); the answers are recorded.
class DiscardDialogTest : public ::testing::Test {
protected:
    // Sets hand and discard pile anew on each call, so a test can open several dialogs in a row.
    // The task starts running inside show() and is kept in run because it stays unfinished while
    // the dialog waits for an answer; the callbacks write into the fixture.
    void open(int handSize) {
        player.hand = handOf(handSize);
        player.discardPile = {test::namedCard("old_discard")};
        navigator.resize(1280, 720);
        navigator.show();
        run = std::make_unique<QCoro::Task<void>>(DiscardDialog::show(
            &navigator, player, [this](bool answer) { answers.push_back(answer); },
            [this](const std::vector<std::string>& ids) { discarded.push_back(ids); }));
        // The dialog just opened is the top one; one closed before may still await its deletion.
        const auto open = navigator.findChildren<DiscardDialogState*>();
        // Cleared first, so that the check below fails when no dialog is visible instead of
        // passing on the pointer from an earlier call.
        dialog = nullptr;
        for (auto* candidate : open) {
            if (candidate->isVisible()) {
                dialog = candidate;
            }
        }
        ASSERT_NE(dialog, nullptr);
    }
    void tap(int handIndex) {
        QWidget* tile = dialog->tileAt(handIndex);
        ASSERT_NE(tile, nullptr) << handIndex;
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    }
    bool finished() const { return run && run->isReady(); }

    // Members are destroyed in reverse order, so answers and discarded would go before the
    // navigator. Closing the dialogs here lets a late false answer still reach a living vector.
    void TearDown() override {
        // A dialog left open hears its end while the fixture still lives.
        while (navigator.dialogCount() > 0) {
            navigator.closeDialog();
        }
        test::drainPostedSteps();
    }

    PlayerState player{test::heroUnitCard("champion"), {}, Player::player1, "One"};
    Navigator navigator;
    std::unique_ptr<QCoro::Task<void>> run;
    DiscardDialogState* dialog = nullptr;
    std::vector<bool> answers;
    std::vector<std::vector<std::string>> discarded;
};

// The number to discard is the hand size minus the limit of six: 8 gives 2, 7 gives 1 and 10 gives
// 4. The header uses the singular for 1.
TEST_F(DiscardDialogTest, TheHeaderCounterAndButtonAskForTheCardsAboveTheLimit) {
    struct Case {
        int handSize;
        const char* header;
        const char* counter;
        const char* button;
    };
    for (const Case& c : {Case{8, "Select 2 cards to discard", "Selected: 0 / 2", "Select 2 More"},
                          Case{7, "Select 1 card to discard", "Selected: 0 / 1", "Select 1 More"},
                          Case{10, "Select 4 cards to discard", "Selected: 0 / 4", "Select 4 More"}}) {
        SCOPED_TRACE(c.handSize);
        open(c.handSize);
        EXPECT_EQ(dialog->headerLine(), c.header);
        EXPECT_EQ(dialog->counterText(), c.counter);
        EXPECT_EQ(dialog->confirmText(), c.button);
        EXPECT_FALSE(dialog->confirmButton()->isEnabled());
        EXPECT_EQ(dialog->confirmButton()->text(), c.button);
        EXPECT_EQ(dialog->size(), QSize(450, 550));
        EXPECT_NE(dialog->tileAt(c.handSize - 1), nullptr) << "one tile per hand card";
        EXPECT_EQ(dialog->tileAt(c.handSize), nullptr);
        dialog->backButton()->click();
        test::drainPostedSteps();
    }
}

// The chip reads atk/def/hp. With atk 1 and magicAtk 5 it shows 1, as a plain value comes first;
// with slashAtk 2, stabAtk 3 and no plain value it shows the larger, 3. The function is static, so
// no dialog has to be opened.
TEST(DiscardDialogStatsChip, ShowsThePlainStatsOrTheStrongestPerDamageType) {
    struct Case {
        const char* name;
        std::function<void(CardStats&)> set;
        const char* chip;
    };
    const std::vector<Case> cases{
        {"plain attack and defence", [](CardStats& s) { s.atk = 4, s.def = 2, s.hp = 9; }, "4/2/9"},
        {"per damage type, the strongest of each",
         [](CardStats& s) { s.slashAtk = 2, s.stabAtk = 3, s.slashDef = 1, s.hp = 6; }, "3/1/6"},
        {"a plain value wins over the per-type ones", [](CardStats& s) { s.atk = 1, s.magicAtk = 5, s.hp = 5; },
         "1/0/5"},
        {"no attack or defence at all", [](CardStats& s) { s.hp = 5; }, "0/0/5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = test::namedCard("unit", "unit");
        card->stats = CardStats{};
        c.set(*card->stats);
        EXPECT_EQ(DiscardDialogState::statsChipText(*card), c.chip);
    }
    EXPECT_EQ(DiscardDialogState::statsChipText(*test::namedCard("spell", "spell")), QString());
}

// The choice works as a queue with room for the number to discard: a tap on a chosen card takes it
// out, a tap on another appends it, and when the queue is full the oldest leaves. With 8 cards the
// room is 2, so taps 0, 1, 2 leave 1, 2.
TEST_F(DiscardDialogTest, TapSequencesChooseTheseCards) {
    struct Case {
        const char* name;
        int handSize;
        std::vector<int> taps;
        std::vector<int> chosen;
    };
    const std::vector<Case> cases{
        {"one to go: the choice moves to the tapped card", 7, {0, 3}, {3}},
        {"one to go: a second tap on it clears it", 7, {2, 2}, {}},
        {"two to go: the earliest makes way", 8, {0, 1, 2}, {1, 2}},
        {"two to go: a chosen card is unchosen", 8, {0, 1, 0}, {1}},
        {"two to go: unchoosing frees a place", 8, {0, 1, 0, 5}, {1, 5}},
        {"three to go: tap order is kept", 9, {6, 2, 4}, {6, 2, 4}},
        {"three to go: a fourth drops the first", 9, {6, 2, 4, 0}, {2, 4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.handSize);
        for (const int position : c.taps) {
            tap(position);
        }
        EXPECT_EQ(dialog->selectedIndices(), c.chosen);
        // Six is the hand limit. A hand of 8 with one card chosen gives 8 − 6 − 1 = 1 missing; at
        // 0 the label changes and the button becomes enabled.
        const int missing = c.handSize - 6 - static_cast<int>(c.chosen.size());
        const QString expected =
            missing == 0 ? QStringLiteral("Discard & End Phase") : QStringLiteral("Select %1 More").arg(missing);
        EXPECT_EQ(dialog->confirmText(), expected);
        // In a button's text Qt reads a single & as the mark of a shortcut key, so the widget's
        // text holds it doubled while confirmText() has the plain form. The copy is needed because
        // replace() changes the string in place.
        EXPECT_EQ(dialog->confirmButton()->text(), QString(expected).replace("&", "&&")) << "drawn as an ampersand";
        EXPECT_EQ(dialog->confirmButton()->isEnabled(), missing == 0);
        EXPECT_EQ(dialog->counterText(), QStringLiteral("Selected: %1 / %2").arg(c.chosen.size()).arg(c.handSize - 6));
        EXPECT_EQ(player.hand.size(), static_cast<std::size_t>(c.handSize)) << "choosing moves no card";
        EXPECT_TRUE(answers.empty());
        dialog->backButton()->click();
        test::drainPostedSteps();
        answers.clear();
    }
}

// Cards leave from the highest position down, so that a removal does not shift the ones still to
// come: taking position 1 first would move card_5 to position 4. The ids are reported and piled up
// in that same order, card_5 before card_1, although card_1 was tapped first.
TEST_F(DiscardDialogTest, ConfirmingMovesTheChosenCardsHighestPositionFirst) {
    open(8);
    const std::vector<CardModelPtr> before = player.hand;
    tap(1);
    tap(5);
    ASSERT_TRUE(dialog->confirmButton()->isEnabled());
    dialog->confirmButton()->click();

    ASSERT_EQ(discarded.size(), 1u);
    EXPECT_EQ(discarded[0], (std::vector<std::string>{"card_5", "card_1"}));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(idsOf(player.discardPile), (std::vector<std::string>{"old_discard", "card_5", "card_1"}));
    EXPECT_EQ(idsOf(player.hand),
              (std::vector<std::string>{"card_0", "card_2", "card_3", "card_4", "card_6", "card_7"}));
    EXPECT_EQ(player.discardPile[1], before[5]) << "the very card records move";
    EXPECT_EQ(navigator.dialogCount(), 0);
    // The end of the task must not add the false answer that an unanswered dialog gets.
    test::drainPostedSteps();
    EXPECT_TRUE(finished());
    EXPECT_EQ(answers.size(), 1u) << "answered once";
}

TEST_F(DiscardDialogTest, BackToGameKeepsHandAndPileAndAnswersFalse) {
    open(8);
    tap(0);
    tap(3);
    dialog->backButton()->click();
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_TRUE(discarded.empty());
    EXPECT_EQ(player.hand.size(), 8u);
    EXPECT_EQ(idsOf(player.discardPile), std::vector<std::string>{"old_discard"});
    test::drainPostedSteps();
    EXPECT_TRUE(finished());

    // The next end of the main phase asks again, from an empty choice.
    answers.clear();
    open(8);
    EXPECT_TRUE(dialog->selectedIndices().empty());
    EXPECT_EQ(dialog->counterText(), "Selected: 0 / 2");
}

// Escape goes to both the dialog and the navigator, since either could handle it. Draining the
// posted steps before the checks gives a deferred close the chance to show itself.
TEST_F(DiscardDialogTest, NeitherAClickOutsideNorEscapeCloseIt) {
    open(7);
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTest::keyClick(&navigator, Qt::Key_Escape);
    test::drainPostedSteps();
    EXPECT_EQ(navigator.dialogCount(), 1);
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(finished());
}

// Even a complete choice, 2 of 2, counts as no when the navigator closes the dialog: the hand
// stays at 8 cards and false arrives once.
TEST_F(DiscardDialogTest, ADialogTakenAwayWithoutAnAnswerAnswersFalse) {
    open(8);
    tap(0);
    tap(1);
    navigator.closeDialog(dialog);
    test::drainPostedSteps();
    EXPECT_TRUE(finished());
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(player.hand.size(), 8u);

    // With no navigator to show it in, the request is answered at once.
    answers.clear();
    QWidget loose;
    test::runTask(DiscardDialog::show(&loose, player, [this](bool answer) { answers.push_back(answer); }, {}));
    EXPECT_EQ(answers, std::vector<bool>{false});
}

// ---- how it looks ----

bool reddish(QColor c) { return c.red() > c.green() + 40 && c.red() > c.blue() + 40; }
bool greenish(QColor c) { return c.green() > c.red() + 30 && c.green() > c.blue() + 20; }

TEST_F(DiscardDialogTest, ScreenshotsOfTheChoice) {
    open(8);
    // The sample points are worked out in dialog coordinates at each call, because the image
    // covers the whole dialog. DiscardCounter and DiscardList are found by object name, so
    // renaming them in the dialog breaks this test.
    const auto counterRim = [this] {
        const QWidget* counter = dialog->findChild<QWidget*>("DiscardCounter");
        return counter->mapTo(dialog, QPoint(0, counter->height() / 2));
    };
    const auto tileEdge = [this](int index) {
        const QWidget* tile = dialog->tileAt(index);
        return tile->mapTo(dialog, QPoint(1, tile->height() / 2));
    };
    const auto buttonInside = [this] {
        return dialog->confirmButton()->mapTo(dialog, QPoint(8, dialog->confirmButton()->height() / 2));
    };

    test::drainPostedSteps(); // the list lays out its tiles
    QImage none = test::renderWidget(*dialog, false);
    test::saveShot(none, "discard_dialog_none_chosen");
    test::saveShot(test::renderWidget(navigator), "discard_dialog_over_the_window");
    EXPECT_TRUE(reddish(none.pixelColor(counterRim()))) << "the counter is red while the choice is short";
    EXPECT_FALSE(reddish(none.pixelColor(tileEdge(1)))) << "an unchosen tile has its karma rim";
    const QColor disabled = none.pixelColor(buttonInside());
    EXPECT_LT(std::abs(disabled.red() - disabled.green()), 20) << "the disabled button is grey";

    // Eight tiles do not fit: the list scrolls, with a visible handle.
    const auto* list = dialog->findChild<QScrollArea*>("DiscardList");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    const QScrollBar* bar = list->verticalScrollBar();
    // The list has not been scrolled, so the handle lies at the top of the bar and a point 20
    // pixels down falls on it.
    const QColor handle = none.pixelColor(bar->mapTo(dialog, QPoint(bar->width() - 3, 20)));
    EXPECT_GT(handle.lightness(), 60) << "the handle stands out from the dark panel";

    tap(1);
    QImage one = test::renderWidget(*dialog, false);
    test::saveShot(one, "discard_dialog_one_chosen");
    EXPECT_TRUE(reddish(one.pixelColor(tileEdge(1)))) << "a chosen tile has its red border";
    EXPECT_FALSE(reddish(one.pixelColor(tileEdge(2))));

    tap(5);
    QImage both = test::renderWidget(*dialog, false);
    test::saveShot(both, "discard_dialog_complete");
    EXPECT_TRUE(greenish(both.pixelColor(counterRim()))) << "the counter turns green";
    EXPECT_TRUE(reddish(both.pixelColor(buttonInside()))) << "the confirm button is filled red";
    // The corners stay the window's own: the panel is rounded.
    EXPECT_EQ(both.pixelColor(1, 1).alpha(), 0);
}

} // namespace
} // namespace zd
