/*
 * Drives the poker reveal dialog on a manual clock and checks its timeline, the choice of three
 * cards after a win, its size and its looks. contest() deals fixed hands and has them scored by
 * the game's own evaluation, show() opens the dialog in a Navigator, and at() moves the clock on,
 * which runs the dialog's timers and frames. The faces turn first, then the hand names and the
 * result appear; after that the dialog closes by itself or waits for the player. The answer
 * arrives through a coroutine, so closed() drains the posted steps before it looks.
 */
#include "screens/debug/widgets/dialogs/poker_gambit_dialog.h"

#include "navigation/navigator.h"
#include "support/posted_steps.h"
#include "support/test_cards.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// One card of a test hand. heroRank is given for the queen and king cards, whose cost is 0 here;
// left null, hand() adds no stats and the rank has to come from the cost.
struct Drawn {
    const char* name;
    const char* type;
    const char* karma;
    int64_t cost; // the rank, below the court cards
    const char* suit;
    const char* heroRank = nullptr;
};

// The five cards of a hand as the spell turns them into playing cards.
std::vector<PokerCard> hand(const std::string& side, const std::vector<Drawn>& drawn) {
    std::vector<PokerCard> cards;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Drawn& d = drawn[i];
        // The side becomes part of the id, as in mine_0 and theirs_0, so the ten cards of a
        // contest stay distinct.
        auto card = test::namedCard(side + "_" + std::to_string(i), d.type);
        card->name = d.name;
        card->karma = d.karma;
        card->cost = d.cost;
        card->suit = d.suit;
        if (d.heroRank != nullptr) {
            card->stats = CardStats{};
            card->stats->heroRank = d.heroRank;
        }
        cards.push_back(cardToPokerCard(card));
    }
    return cards;
}

// Three sevens.
std::vector<PokerCard> strongHand() {
    return hand("mine", {{"Ember Wyrmling", "unit", "white", 7, "hearts"},
                         {"Veil of Ashes", "spell", "black", 7, "spades"},
                         {"Queen of Gloam", "unit", "black", 0, "diamonds", "queen"},
                         {"Sunforged Pike", "item", "white", 7, "clubs"},
                         {"Tidecaller", "unit", "neutral", 2, "hearts"}});
}

// A pair of fours.
std::vector<PokerCard> weakHand() {
    return hand("theirs", {{"Hush Snare", "trap", "black", 4, "clubs"},
                           {"Lantern Moth", "unit", "white", 9, "diamonds"},
                           {"Brine Hag", "unit", "black", 4, "spades"},
                           {"Starfall", "spell", "white", 1, "hearts"},
                           {"King of Cinders", "unit", "white", 0, "clubs", "king"}});
}

enum class Outcome { playerWins, opponentWins, tie };

// The fields hold the arguments for show(). A side gets the weak hand only when the other one is
// to win: 7, 7, queen, 7, 2 against 4, 9, 4, 1, king is three of a kind over a pair.
PokerGambitDialog contest(Outcome outcome, bool autoDismiss = false) {
    PokerGambitDialog dialog;
    dialog.playerCards = outcome == Outcome::opponentWins ? weakHand() : strongHand();
    dialog.opponentCards = outcome == Outcome::playerWins ? weakHand() : strongHand();
    // For a tie the enemy gets the same ranks in a different mix of suits, 7, 7, queen, 7, 2, in
    // place of a second copy of the player's hand, whose card ids would be the same.
    if (outcome == Outcome::tie) {
        dialog.opponentCards = hand("theirs", {{"Hush Snare", "trap", "black", 7, "diamonds"},
                                               {"Lantern Moth", "unit", "white", 7, "clubs"},
                                               {"Brine Hag", "unit", "black", 0, "hearts", "queen"},
                                               {"Starfall", "spell", "white", 7, "hearts"},
                                               {"Gloam Warden", "unit", "black", 2, "spades"}});
    }
    dialog.playerResult = evaluateHand(dialog.playerCards);
    dialog.opponentResult = evaluateHand(dialog.opponentCards);
    dialog.comparison = compareHands(dialog.playerResult, dialog.opponentResult);
    dialog.autoDismiss = autoDismiss;
    return dialog;
}

// Both parameters are taken by value, so the coroutine frame owns them while it is suspended: the
// task is moved in, and the shared pointer keeps the slot alive even after the fixture's answer
// points to a new one. The slot stays empty until show() has finished, which is what closed()
// asks.
QCoro::Task<void> awaitInto(QCoro::Task<PokerGambitResult> task,
                            std::shared_ptr<std::optional<PokerGambitResult>> out) {
    out->emplace(co_await std::move(task));
}

// The window, the manual clock driving both the frames and the dialog's timers, and the dialog
// opened through show() at time 0; the pauses run at full length on the manual clock.
class PokerGambitDialogTest : public test::ManualFrames {
protected:
    // Scale 1 gives the pauses their real length. The destructor sets scale 0 and 10 ms frames
    // again, because openRevealed() changes both and the settings outlive the fixture.
    PokerGambitDialogTest() { setTimeScale(1); }
    ~PokerGambitDialogTest() override {
        setTimeScale(0);
        Ticker::instance().setFrameIntervalMs(10);
    }

    // Can be called several times in a test: it makes a new answer slot and a new task, but does
    // not turn the clock back. Taps on cards are reported through the callback into tapped, which
    // grows across openings.
    void open(const PokerGambitDialog& given, QSize window = {1280, 720}) {
        navigator.resize(window);
        navigator.show();
        answer = std::make_shared<std::optional<PokerGambitResult>>();
        run = std::make_unique<QCoro::Task<void>>(
            awaitInto(PokerGambitDialog::show(
                          &navigator, given.playerCards, given.opponentCards, given.playerResult, given.opponentResult,
                          given.comparison, [this](const CardModelPtr& card) { tapped.push_back(card); },
                          given.autoDismiss, clock),
                      answer));
        // The dialog just opened is the top one; one closed before may still await its deletion.
        const auto open = navigator.findChildren<PokerGambitDialogState*>();
        dialog = nullptr;
        for (auto* candidate : open) {
            if (candidate->isVisible()) {
                dialog = candidate;
            }
        }
        ASSERT_NE(dialog, nullptr);
    }
    // Moves the clock to ms after the opening.
    void at(int64_t ms) {
        // The time is absolute on the manual clock. After the first dialog of a test, callers add
        // the clock's value at the opening; a time in the past fails the test.
        ASSERT_GE(ms, clock.now());
        clock.advance(ms - clock.now());
    }
    void tapRow(bool player, int index) {
        // The click goes to the dialog itself, at the centre of the row, for rows are addressed as
        // rectangles within it. Passing true for player means the player's own column, false the
        // enemy's.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->rowRect(player, index).center().toPoint());
    }
    // Opened at time scale 0, every step of the reveal comes at once; the cards then take their
    // 300 ms (frames are not scaled) to turn face up.
    // Coarse frames suffice there: the taps need the faces, not the frames between.
    void openRevealed(const PokerGambitDialog& given) {
        Ticker::instance().setFrameIntervalMs(100);
        setTimeScale(0);
        open(given);
        // Advancing by 0 runs the chain of zero-length pauses up to the result. The 400 ms then
        // cover the 300 ms turn with one coarse frame to spare. The scale stays 0 for the rest of
        // the test.
        clock.advance(0);
        at(clock.now() + 400);
    }
    // True when show() has delivered its answer, with or without a choice. The coroutine may still
    // be waiting on posted steps, so these are run first.
    bool closed() {
        test::drainPostedSteps();
        return answer && answer->has_value();
    }
    void TearDown() override {
        while (navigator.dialogCount() > 0) {
            navigator.closeDialog();
        }
        test::drainPostedSteps();
    }

    Navigator navigator;
    std::shared_ptr<std::optional<PokerGambitResult>> answer;
    std::unique_ptr<QCoro::Task<void>> run;
    PokerGambitDialogState* dialog = nullptr;
    std::vector<CardModelPtr> tapped;
};

// ---- the timeline ----

TEST_F(PokerGambitDialogTest, TheRevealFollowsItsDelaysAndClosesByItselfUnlessThePlayerChooses) {
    struct Case {
        const char* name;
        Outcome outcome;
        bool autoDismiss;
        bool closesByItself;
    };
    for (const Case& c : {Case{"tie", Outcome::tie, false, true}, Case{"loss", Outcome::opponentWins, false, true},
                          Case{"win, chosen by nobody", Outcome::playerWins, true, true},
                          Case{"win, the player chooses", Outcome::playerWins, false, false}}) {
        SCOPED_TRACE(c.name);
        open(contest(c.outcome, c.autoDismiss));
        // The clock runs on from case to case, so the times are counted from this opening.
        const int64_t start = clock.now();
        const auto t = [start](int64_t ms) { return start + ms; };
        for (int k = 0; k < 5; ++k) {
            // Card k of both hands turns at 400 × k ms and is face up one frame later.
            at(t(400 * k + (k == 0 ? 0 : -1)));
            // One millisecond before its turn, card k is still out of the count: for k = 3, at
            // 1199 ms, three are revealed. Card 0 is counted from the opening on, but its face
            // needs a first frame.
            EXPECT_EQ(dialog->revealedCount(), k == 0 ? 1 : k) << "card " << k;
            EXPECT_FALSE(dialog->showsFace(true, k));
            EXPECT_FALSE(dialog->showsFace(false, k));
            at(t(400 * k + 10));
            EXPECT_EQ(dialog->revealedCount(), k + 1);
            EXPECT_TRUE(dialog->showsFace(true, k));
            EXPECT_TRUE(dialog->showsFace(false, k));
            EXPECT_LT(dialog->cardValue(true, k), 1.0);
        }
        at(t(2000));
        EXPECT_DOUBLE_EQ(dialog->cardValue(true, 4), 1.0) << "each card takes 300 ms; the overshoot is cut off";
        // Each later step is checked a millisecond before and at its time: the names at 2600, the
        // result 800 ms later at 3400, and the close 2500 ms after that at 5900.
        at(t(2599));
        EXPECT_FALSE(dialog->showsHandNames());
        at(t(2600));
        EXPECT_TRUE(dialog->showsHandNames());
        EXPECT_FALSE(dialog->showsResult());
        at(t(3399));
        EXPECT_FALSE(dialog->showsResult());
        at(t(3400));
        EXPECT_TRUE(dialog->showsResult());
        EXPECT_EQ(dialog->playerCanSelect(), !c.closesByItself);
        at(t(5899));
        EXPECT_FALSE(closed());
        at(t(5900));
        if (c.closesByItself) {
            ASSERT_TRUE(closed());
            EXPECT_FALSE(answer->value().keptIndices.has_value());
            EXPECT_EQ(navigator.dialogCount(), 0);
        } else {
            at(t(60000));
            EXPECT_FALSE(closed()) << "the player's choice has no time limit";
            navigator.closeDialog();
            ASSERT_TRUE(closed());
        }
        EXPECT_EQ(clock.pendingTimers(), 0) << "no timer outlives the dialog";
    }
}

TEST_F(PokerGambitDialogTest, AtTimeScaleZeroTheStepsKeepTheirOrder) {
    setTimeScale(0);
    struct Snapshot {
        int revealed;
        bool names;
        bool result;
        bool choosing;
        bool closed;
        // EXPECT_EQ on the vectors needs this comparison; the defaulted form covers all five
        // fields.
        bool operator==(const Snapshot&) const = default;
    };
    for (const Outcome outcome : {Outcome::tie, Outcome::playerWins}) {
        std::vector<Snapshot> seen;
        open(contest(outcome));
        const auto record = [&] {
            seen.push_back({dialog->revealedCount(), dialog->showsHandNames(), dialog->showsResult(),
                            dialog->playerCanSelect(), dialog->isClosed()});
        };
        // The dialog already counts its first card when the signal is connected, so the first
        // snapshot is taken by hand. clock.advance(0) then runs the rest, with one snapshot for
        // each changed signal; the expected list fixes the order and also that no step is merged
        // or repeated.
        QObject::connect(dialog, &PokerGambitDialogState::changed, dialog, record);
        record();
        clock.advance(0);
        std::vector<Snapshot> expected{{1, false, false, false, false}, {2, false, false, false, false},
                                       {3, false, false, false, false}, {4, false, false, false, false},
                                       {5, false, false, false, false}, {5, true, false, false, false},
                                       {5, true, true, false, false}};
        // The first seven snapshots are the same for both outcomes. The eighth differs: a tie
        // closes, a win lets the player choose.
        if (outcome == Outcome::tie) {
            expected.push_back({5, true, true, false, true});
            EXPECT_EQ(seen, expected);
            ASSERT_TRUE(closed());
            EXPECT_FALSE(answer->value().keptIndices.has_value());
        } else {
            expected.push_back({5, true, true, true, false});
            EXPECT_EQ(seen, expected);
            EXPECT_FALSE(closed());
            navigator.closeDialog();
            ASSERT_TRUE(closed());
        }
    }
}

TEST_F(PokerGambitDialogTest, ADialogTakenAwayEarlyStopsItsTimersAndAnimations) {
    const int listenersBefore = Ticker::instance().listenerCount();
    open(contest(Outcome::playerWins));
    // At 1010 ms card 2, which turns from 800 to 1100, is in mid-turn, and the later steps are
    // still to come.
    at(1010);
    EXPECT_GT(Ticker::instance().listenerCount(), listenersBefore) << "cards are turning";
    // A QPointer becomes null when its object is deleted, which a plain pointer would not show.
    QPointer<PokerGambitDialogState> watched(dialog);
    int changes = 0;
    // Connected just before the close, so the expected count of 0 also covers the close itself and
    // not only the time up to 8000 ms.
    QObject::connect(dialog, &PokerGambitDialogState::changed, [&changes] { ++changes; });
    navigator.closeDialog(dialog);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(answer->value().keptIndices.has_value());
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_EQ(Ticker::instance().listenerCount(), listenersBefore);
    at(8000);
    EXPECT_EQ(changes, 0) << "no step runs on a closed dialog";
    EXPECT_TRUE(watched.isNull()) << "the dialog is gone with its layer";

    // No navigator to open in: an answer without a choice at once.
    QWidget loose;
    const PokerGambitDialog given = contest(Outcome::playerWins);
    const PokerGambitResult lone =
        test::runTask(PokerGambitDialog::show(&loose, given.playerCards, given.opponentCards, given.playerResult,
                                              given.opponentResult, given.comparison, {}, false, clock));
    EXPECT_FALSE(lone.keptIndices.has_value());
}

// ---- the choice ----

TEST_F(PokerGambitDialogTest, TapSequencesKeepUpToThreeCardsInTapOrder) {
    // At most three cards are kept, in the order tapped, and a chosen card tapped again leaves.
    // Taps 4, 0, 2, 1 therefore give 0, 2, 1, and taps 4, 0, 2, 0 give 4, 2.
    struct Case {
        const char* name;
        std::vector<int> taps;
        std::vector<int> chosen;
        const char* button;
    };
    const std::vector<Case> cases{
        {"nothing yet", {}, {}, "Select 3 more cards"},
        {"one", {3}, {3}, "Select 2 more cards"},
        {"two", {4, 0}, {4, 0}, "Select 1 more card"},
        {"three in tap order", {4, 0, 2}, {4, 0, 2}, "Add to Hand (3/3)"},
        {"a fourth drops the earliest", {4, 0, 2, 1}, {0, 2, 1}, "Add to Hand (3/3)"},
        {"a chosen card is unchosen", {4, 0, 2, 0}, {4, 2}, "Select 1 more card"},
        {"tapped twice", {1, 1}, {}, "Select 3 more cards"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openRevealed(contest(Outcome::playerWins));
        ASSERT_TRUE(dialog->playerCanSelect());
        tapped.clear();
        for (const int position : c.taps) {
            tapRow(true, position);
        }
        EXPECT_EQ(dialog->selectedIndices(), c.chosen);
        EXPECT_EQ(dialog->actionButtonText(), c.button);
        EXPECT_EQ(dialog->actionButtonEnabled(), c.chosen.size() == 3);
        EXPECT_EQ(tapped.size(), c.taps.size()) << "every tap also shows its card";
        navigator.closeDialog();
        ASSERT_TRUE(closed());
    }
}

TEST_F(PokerGambitDialogTest, ConfirmingAnswersThePositionsInTapOrder) {
    openRevealed(contest(Outcome::playerWins));
    tapRow(true, 4);
    tapRow(true, 0);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->actionButtonRect().center().toPoint());
    EXPECT_FALSE(closed()) << "two chosen: the button is disabled";
    tapRow(true, 2);
    ASSERT_EQ(dialog->selectedIndices(), (std::vector<int>{4, 0, 2}));
    ASSERT_TRUE(dialog->actionButtonEnabled());
    QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->actionButtonRect().center().toPoint());
    ASSERT_TRUE(closed());
    // The answer holds positions in the hand, not card ids, in the order of the taps; a sorted
    // list would fail here.
    EXPECT_EQ(answer->value().keptIndices, (std::vector<int>{4, 0, 2}));
    EXPECT_EQ(navigator.dialogCount(), 0);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(PokerGambitDialogTest, TapsOutsideTheChoiceOnlyShowTheCard) {
    const PokerGambitDialog given = contest(Outcome::playerWins);
    open(given);
    // Card backs do not react, nor show the clicking hand.
    tapRow(true, 3);
    tapRow(false, 3);
    EXPECT_TRUE(tapped.empty());
    QTest::mouseMove(dialog, dialog->rowRect(false, 3).center().toPoint());
    EXPECT_EQ(dialog->cursor().shape(), Qt::ArrowCursor);

    // By 2000 ms all faces are up, but the result comes at 3400: a tap shows its card and chooses
    // nothing.
    at(2000);
    QTest::mouseMove(dialog, dialog->rowRect(false, 3).center().toPoint() + QPoint(5, 0));
    EXPECT_EQ(dialog->cursor().shape(), Qt::PointingHandCursor) << "a face row shows the clicking hand";
    tapRow(false, 1);
    tapRow(true, 2) /* before the result nobody chooses */;
    ASSERT_EQ(tapped.size(), 2u);
    EXPECT_EQ(tapped[0], given.opponentCards[1].card);
    EXPECT_EQ(tapped[1], given.playerCards[2].card);
    EXPECT_TRUE(dialog->selectedIndices().empty());

    at(3400);
    tapRow(false, 0);
    EXPECT_EQ(tapped.back(), given.opponentCards[0].card);
    EXPECT_TRUE(dialog->selectedIndices().empty()) << "the enemy's cards are not to be chosen";

    // Neither a click beside the dialog nor Escape closes it.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(closed());
    EXPECT_EQ(navigator.dialogCount(), 1);
}

TEST_F(PokerGambitDialogTest, WithNobodyToChooseAWinOffersNoChoice) {
    // With autoDismiss a win runs like a loss: result at 3400, no choice, closed at 5900. The
    // button keeps its starting text and stays disabled, while the taps still report their cards.
    open(contest(Outcome::playerWins, true));
    at(3400);
    EXPECT_TRUE(dialog->showsResult());
    EXPECT_FALSE(dialog->playerCanSelect());
    EXPECT_EQ(dialog->actionButtonText(), "Select 3 more cards");
    EXPECT_FALSE(dialog->actionButtonEnabled());
    tapRow(true, 0);
    tapRow(true, 1);
    tapRow(true, 2);
    EXPECT_TRUE(dialog->selectedIndices().empty());
    EXPECT_EQ(tapped.size(), 3u);
    at(5900);
    ASSERT_TRUE(closed());
    EXPECT_FALSE(answer->value().keptIndices.has_value());
}

TEST_F(PokerGambitDialogTest, TheBannerSpeaksOfTheOutcome) {
    struct Case {
        Outcome outcome;
        const char* banner;
        bool button;
    };
    for (const Case& c : {Case{Outcome::tie, "IT'S A TIE! Both players draw 1 card.", false},
                          Case{Outcome::opponentWins, "ENEMY WINS! They add 3 cards to their hand.", false},
                          Case{Outcome::playerWins, "YOU WIN! Pick your spoils below.", true}}) {
        SCOPED_TRACE(c.banner);
        open(contest(c.outcome));
        // Text and button are settled at the opening, before the result is shown, so the clock
        // need not move.
        EXPECT_EQ(dialog->bannerText(), c.banner);
        EXPECT_EQ(dialog->hasActionButton(), c.button);
        navigator.closeDialog();
        ASSERT_TRUE(closed());
    }
}

TEST_F(PokerGambitDialogTest, TheSizeFollowsTheWindow) {
    // The width stays at 900 in windows 1280 and 1920 wide. An 800 × 600 window expects 600 × 510,
    // that is 75 % and 85 % of it; the same shares of 480 × 360 would be 360 × 306, yet 400 × 360
    // is expected, so the dialog does not shrink in proportion there.
    struct Case {
        QSize window;
        Outcome outcome;
        QSize dialog;
    };
    // A win's content is 600 high with its button, 542 without.
    for (const Case& c :
         {Case{{1280, 720}, Outcome::playerWins, {900, 600}}, Case{{1280, 720}, Outcome::tie, {900, 542}},
          Case{{800, 600}, Outcome::playerWins, {600, 510}}, Case{{480, 360}, Outcome::tie, {400, 360}},
          Case{{1920, 1200}, Outcome::playerWins, {900, 600}}}) {
        SCOPED_TRACE(c.window.width());
        open(contest(c.outcome), c.window);
        EXPECT_EQ(dialog->size(), c.dialog);
        // A dialog too low for its content draws it smaller: every row stays inside.
        EXPECT_LE(dialog->rowRect(true, 4).bottom(), dialog->height());
        if (dialog->hasActionButton()) {
            EXPECT_LE(dialog->actionButtonRect().bottom(), dialog->height());
        }
        navigator.closeDialog();
        ASSERT_TRUE(closed());
    }
}

// ---- how it looks ----

QColor pixel(const QImage& image, const QPointF& point) { return image.pixelColor(point.toPoint()); }
bool goldish(QColor c) { return c.red() > 150 && c.green() > 110 && c.blue() < 110; }
bool isReddish(QColor c) { return c.red() > c.green() + 40 && c.red() > c.blue() + 40; }
bool isGreenish(QColor c) { return c.green() > c.red() + 30 && c.green() > c.blue() + 20; }
// The navy ground is itself blue; an indigo back or a blue rim is much more so.
bool bluish(QColor c) { return c.blue() > c.red() + 45; }
// The left column of pixels of a rectangle: where a frame drawn on its edge lies.
QPointF leftEdge(const QRectF& box) { return {std::floor(box.left()), box.center().y()}; }
// The brightest pixel of a rectangle: a row's text, dimmed with its column or not.
double brightest(const QImage& image, const QRectF& box) {
    // The luma weights turn a colour into one brightness from 0 to 255. The loops leave out the
    // bottom and right edge, and an empty rectangle gives 0.
    double most = 0;
    for (int y = static_cast<int>(box.top()); y < static_cast<int>(box.bottom()); ++y) {
        for (int x = static_cast<int>(box.left()); x < static_cast<int>(box.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            most = std::max(most, 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue());
        }
    }
    return most;
}

TEST_F(PokerGambitDialogTest, ScreenshotsOfEachState) {
    // Mid-reveal: three cards face up, two backs.
    open(contest(Outcome::playerWins));
    at(1000);
    // 1150 ms is a still moment: card 2 finished its turn at 1100 and card 3 starts at 1200, so
    // three faces and two backs are at rest.
    at(1150);
    QImage reveal = test::renderWidget(*dialog, false);
    test::saveShot(reveal, "poker_gambit_revealing");
    const QRectF back = dialog->rowRect(true, 4);
    EXPECT_TRUE(bluish(pixel(reveal, QPointF(back.left() + 4, back.center().y())))) << "a card back is indigo";
    const QRectF face = dialog->rowRect(true, 0);
    EXPECT_FALSE(bluish(pixel(reveal, QPointF(face.left() + 4, face.center().y()))));

    // The hand names are in; then the player chooses two.
    at(3000);
    test::saveShot(test::renderWidget(*dialog, false), "poker_gambit_hand_names");
    // Past 3400, so the result is in and taps choose. Rows 4 and 0 are taken, which leaves row 1
    // as the sample of a selectable row.
    at(4000);
    tapRow(true, 4);
    tapRow(true, 0);
    QImage choosing = test::renderWidget(*dialog, false);
    test::saveShot(choosing, "poker_gambit_win_choosing");
    test::saveShot(test::renderWidget(navigator), "poker_gambit_over_the_window");
    // Rims are sampled one pixel to the left of the row's rectangle, where the border is drawn.
    const QRectF chosen = dialog->rowRect(true, 0);
    EXPECT_TRUE(isGreenish(pixel(choosing, leftEdge(chosen) - QPointF(1, 0)))) << "a chosen row is green";
    const QRectF selectable = dialog->rowRect(true, 1);
    EXPECT_TRUE(goldish(pixel(choosing, leftEdge(selectable) - QPointF(1, 0)))) << "a selectable row is amber";
    // The frame around a column lies 12 pixels outside its rows.
    const QRectF mine = dialog->rowRect(true, 0).adjusted(-12, 0, 12, 0);
    EXPECT_TRUE(goldish(pixel(choosing, leftEdge(mine) - QPointF(1, 0)))) << "the winner's gold frame";
    const QRectF button = dialog->actionButtonRect();
    const QColor disabled = pixel(choosing, button.topLeft() + QPointF(20, 8));
    EXPECT_LT(std::abs(disabled.red() - disabled.green()), 16) << "the button is grey until three are chosen";
    tapRow(true, 2);
    QImage ready = test::renderWidget(*dialog, false);
    test::saveShot(ready, "poker_gambit_win_ready");
    EXPECT_TRUE(isGreenish(pixel(ready, button.topLeft() + QPointF(20, 8))));
    navigator.closeDialog();
    ASSERT_TRUE(closed());

    struct Ending {
        Outcome outcome;
        bool autoDismiss;
        const char* shot;
        std::function<bool(QColor)> bannerColour;
    };
    for (const Ending& e : {Ending{Outcome::tie, false, "poker_gambit_tie", bluish},
                            Ending{Outcome::opponentWins, false, "poker_gambit_loss", isReddish},
                            Ending{Outcome::playerWins, true, "poker_gambit_win_nobody_chooses", isGreenish}}) {
        SCOPED_TRACE(e.shot);
        open(contest(e.outcome, e.autoDismiss));
        // 4000 ms after the opening the result is shown, since 3400, and the dialog has not closed
        // yet, due at 5900; the further 2000 ms below pass that point.
        at(clock.now() + 4000);
        const QImage shot = test::renderWidget(*dialog, false);
        test::saveShot(shot, e.shot);
        // These dialogs have no action button, which makes their content 58 shorter, 542 against
        // 600. The banner is found by moving the button's rectangle up by that 58.
        const QRectF banner = dialog->actionButtonRect().translated(0, -58);
        EXPECT_TRUE(e.bannerColour(pixel(shot, leftEdge(banner)))) << "the banner's rim";
        const QRectF theirs = dialog->rowRect(false, 0).adjusted(-12, 0, 12, 0);
        const QColor theirFrame = pixel(shot, QPointF(std::floor(theirs.right()), theirs.center().y()));
        // The brightest pixel of a row is taken as its text. Half opacity on the dark ground
        // brings it to roughly half, so 0.75 separates a dimmed column from a full one.
        const double myLight = brightest(shot, dialog->rowRect(true, 0));
        const double theirLight = brightest(shot, dialog->rowRect(false, 0));
        if (e.outcome == Outcome::opponentWins) {
            EXPECT_TRUE(goldish(theirFrame)) << "the enemy's column wins the gold frame";
            EXPECT_LT(myLight, 0.75 * theirLight) << "the losing column is drawn at half opacity";
        } else if (e.outcome == Outcome::tie) {
            EXPECT_FALSE(goldish(theirFrame)) << "after a tie both columns stay neutral";
            EXPECT_GT(myLight, 0.75 * theirLight);
        }
        at(clock.now() + 2000);
        ASSERT_TRUE(closed());
    }
}

} // namespace
} // namespace zd
