/*
 * Drives the strip of hand cards with simulated mouse events and a clock that moves only when a
 * test advances it, so scrolling and the wait for a second click are exact. The fixture plays the
 * part of the match screen: the strip changes the interface state, the state notifies, and the
 * notification hands the strip fresh inputs. Tests that write to the match directly have to call
 * rebuild() or hand() themselves, since a plain assignment notifies nobody. Two further groups
 * check the size calculation on its own and the rendered pixels.
 */
#include "screens/debug/widgets/hand_area_widget.h"

#include "game/core/models/player_state.h"
#include "game/engine/engine_test_support.h"
#include "navigation/navigator.h"
#include "platform/asset_bundle.h"
#include "platform/log.h"
#include "screens/debug/widgets/board_test_match.h"
#include "support/test_support.h"
#include "widgets/card_detail_dialog.h"
#include "widgets/widget_test_support.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::engineCard;

// Uses EXPECT because ASSERT can return only from a void function. When the file is not found, the
// failure is recorded and the parser still receives valid JSON, an empty object.
CardModelPtr shippedCard(const std::string& name) {
    const auto text = AssetBundle::instance().loadString("assets/cards/minor_arcana/" + name + ".json");
    EXPECT_TRUE(text.has_value()) << name;
    return std::make_shared<CardModel>(CardModel::fromJson(Json::parse(text.value_or("{}"))));
}

// The order matters: the rendering test picks cards by position, with 2 selected, 4 chosen for
// discarding and 7 being cast.
std::vector<CardModelPtr> tenShippedCards() {
    std::vector<CardModelPtr> cards;
    for (const char* name :
         {"unit_white_001", "unit_black_001", "unit_neutral_arcane_scholar", "spell_neutral_falling_star",
          "unit_neutral_war_drummer", "item_sword_of_dawn", "spell_black_046", "unit_neutral_greedy_goblin",
          "trap_white_sanctuary_glyph", "item_haunted_lantern"}) {
        cards.push_back(shippedCard(name));
    }
    return cards;
}

std::vector<CardModelPtr> plainUnits(int count, int64_t cost = 1) {
    std::vector<CardModelPtr> cards;
    for (int i = 0; i < count; ++i) {
        cards.push_back(engineCard("card" + std::to_string(i), "unit", 10, [cost](CardModel& c) { c.cost = cost; }));
    }
    return cards;
}

// A match in player 1's main phase (player 1 is the human), the strip on a page of an
// offscreen navigator, its timers and the frame ticker on a clock the test moves.
class HandStrip : public test::ManualFrames {
protected:
    HandStrip() {
        match.game->phase = GamePhase::mainPhase;
        match.game->currentPlayer = Player::player1;
        match.game->player1.currentFlow = 3;
        // The callback uses strip, which stays null until it is created below, so nothing may
        // notify before then.
        match.ui->onChanged = [this] {
            ++notifications;
            rebuild();
        };
        navigator.resize(1000, 700);
        page = new QWidget;
        navigator.push(page, "/match");
        strip = new HandAreaWidget(page, clock);
        // A height of 136 less 16 for the margins leaves cards 120 high and 120 * 0.852 = 102.24
        // wide. The row runs from 44 to 956, which is 912 pixels: three cards fit, while ten need
        // more than 1022 even without gaps.
        strip->setGeometry(0, 500, 1000, 136);
        navigator.show();
        QCoreApplication::processEvents();
    }

    // The strip gets a plain pointer to the interface state, and its callbacks write into this
    // fixture. Discarding records the card and then really removes it through the match manager,
    // so the effects on the hand can be checked as well.
    HandAreaInputs inputs() {
        HandAreaInputs in;
        in.gameplayState = match.ui.get();
        in.onSelectedElementPositionChanged = [this](const QRectF& rect) { reported.push_back(rect); };
        in.onConfirmDiscardCostAndCast = [this] { ++confirmations; };
        in.onDiscardCard = [this](const CardModelPtr& card) {
            discarded.push_back(card);
            return match.manager.discardFromHand(Player::player1, card);
        };
        return in;
    }
    // What the screen does on every notification.
    void rebuild() { strip->setInputs(inputs()); }
    // Replacing the hand directly raises no notification, so the strip is given its inputs again
    // here. Without that it would go on showing the former cards.
    void hand(std::vector<CardModelPtr> cards) {
        match.game->player1.hand = std::move(cards);
        rebuild();
    }
    QPoint centreOf(int64_t index) const { return strip->cardRect(index).center().toPoint(); }
    void click(int64_t index) { QTest::mouseClick(strip, Qt::LeftButton, {}, centreOf(index)); }
    // The whole sequence happens at one reading of the manual clock, so the first press cannot run
    // out and count as a single tap.
    void doubleClick(int64_t index) {
        QTest::mouseClick(strip, Qt::LeftButton, {}, centreOf(index));
        QTest::mouseDClick(strip, Qt::LeftButton, {}, centreOf(index));
        QTest::mouseRelease(strip, Qt::LeftButton, {}, centreOf(index));
    }
    static int doubleClickMs() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }
    // Until the dialog's buttons have run their callbacks (a later event-loop step).
    void settle() {
        // The condition is never true, so this runs the real event loop for the full 20 ms; the
        // manual clock does not move.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    }

    // Declared before the navigator and therefore destroyed after it, so the match state still
    // exists while the navigator is being torn down.
    test::GridMatch match;
    Navigator navigator;
    QWidget* page = nullptr;
    HandAreaWidget* strip = nullptr;
    int notifications = 0;
    int confirmations = 0;
    std::vector<QRectF> reported;
    std::vector<CardModelPtr> discarded;
};

TEST(HandAreaMetrics, CardsTakeTheBandsHeightWithinTheirLimits) {
    struct Case {
        double available;
        double width;
        double cardWidth;
        double cardHeight;
        double arrowReserve;
        bool compactArrows;
    };
    // A height of 300 would give a card 255.6 wide, but the limits stop it at 120 by 170. A height
    // of 40 would give a width of 34.08, which is raised to 40. The rows for 79 and 80 sit on
    // either side of the change to compact arrows, and the space kept for an arrow drops from 32
    // to 20 between the widths 300 and 290.
    const std::vector<Case> cases{
        {100, 800, 85.2, 100, 32, false}, {300, 800, 120, 170, 32, false}, {40, 800, 40, 40, 32, true},
        {60, 290, 51.12, 60, 20, true},   {79, 300, 67.308, 79, 32, true}, {80, 300, 68.16, 80, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        // The strip has a margin of 8 on each side, so 16 is added to turn the space for cards
        // into the size of the widget.
        const auto m = HandAreaWidget::metricsFor(QSizeF(c.width + 16, c.available + 16));
        EXPECT_NEAR(m.cardWidth, c.cardWidth, 1e-9);
        EXPECT_NEAR(m.cardHeight, c.cardHeight, 1e-9);
        // The scale follows the height before the card limits apply: for 300 it is 1.5975,
        // although the card itself has stopped growing.
        EXPECT_NEAR(m.scale, c.available * 0.852 / 160, 1e-9);
        EXPECT_EQ(m.arrowReserve, c.arrowReserve);
        EXPECT_EQ(m.compactArrows, c.compactArrows);
        EXPECT_EQ(m.rowLeft, 8 + c.arrowReserve + 4);
        EXPECT_EQ(m.rowRight, 8 + c.width - c.arrowReserve - 4);
    }
}

TEST_F(HandStrip, CardsSitAtTheTopOfTheRowOneGapApart) {
    // This height leaves 300 for the cards, so they reach their largest size, 120 by 170. With a
    // gap of 8 the next card begins 128 further on: an offset of 124 falls into the gap, and 130
    // is two pixels inside card 1.
    strip->resize(1000, 316);
    hand(plainUnits(3));
    EXPECT_EQ(strip->cardRect(0), QRectF(44, 8, 120, 170));
    EXPECT_EQ(strip->cardRect(2), QRectF(44 + 2 * 128, 8, 120, 170));
    EXPECT_EQ(strip->cardAt(QPointF(44 + 124, 50)), std::nullopt) << "the gap belongs to no card";
    EXPECT_EQ(strip->cardAt(QPointF(44 + 130, 50)), 1);
}

TEST_F(HandStrip, AnEmptyHandSaysWhy) {
    struct Case {
        GamePhase phase;
        QString text;
    };
    for (const Case& c :
         {Case{GamePhase::setup, "Place your King and Castle to begin"}, Case{GamePhase::mainPhase, "No cards in hand"},
          Case{GamePhase::battlePhase, "No cards in hand"}}) {
        match.game->phase = c.phase;
        hand({});
        EXPECT_EQ(strip->emptyHandText(), c.text);
        EXPECT_FALSE(strip->canScrollLeft() || strip->canScrollRight());
    }
}

TEST_F(HandStrip, ArrowsShowOnlyTowardsCardsOutOfSight) {
    hand(plainUnits(3));
    EXPECT_FALSE(strip->canScrollLeft());
    EXPECT_FALSE(strip->canScrollRight());

    hand(plainUnits(10));
    ASSERT_GT(strip->maxScrollOffset(), 0);
    EXPECT_FALSE(strip->canScrollLeft());
    EXPECT_TRUE(strip->canScrollRight());

    // One second allows 63 steps of 8 pixels, more than this row needs, so the offset has to stop
    // at its maximum.
    strip->startScrolling(1);
    clock.advance(1000);
    strip->stopScrolling();
    EXPECT_EQ(strip->scrollOffset(), strip->maxScrollOffset());
    EXPECT_TRUE(strip->canScrollLeft());
    EXPECT_FALSE(strip->canScrollRight());

    // A wider window fits the row again: the arrows go and the row is back at its start.
    strip->resize(4000, 136);
    EXPECT_FALSE(strip->canScrollLeft());
    EXPECT_FALSE(strip->canScrollRight());
    EXPECT_EQ(strip->scrollOffset(), 0);
    // Fewer cards after a play: the offset stays inside the shorter row.
    strip->resize(1000, 136);
    strip->startScrolling(1);
    clock.advance(1000);
    strip->stopScrolling();
    const double longer = strip->scrollOffset();
    // Nine cards are 920.16 wide without gaps, still more than the 912 available. The row is
    // shorter but goes on scrolling, so the old offset must be pulled back to the new maximum and
    // not to 0.
    hand(plainUnits(9));
    ASSERT_GT(strip->maxScrollOffset(), 0);
    EXPECT_LT(strip->scrollOffset(), longer);
    EXPECT_EQ(strip->scrollOffset(), strip->maxScrollOffset());
}

TEST_F(HandStrip, HoldingAnArrowStepsEightPixelsAtOnceAndEveryTick) {
    hand(plainUnits(14));
    // The row must be longer than the 504 pixels scrolled below; otherwise the end of the row
    // would stop it and the step count would prove nothing.
    ASSERT_GT(strip->maxScrollOffset(), 63 * 8 + 100);
    const QPoint right = strip->arrowBox(1).center().toPoint();
    QTest::mousePress(strip, Qt::LeftButton, {}, right);
    EXPECT_EQ(strip->scrollOffset(), 8) << "one step at once";
    clock.advance(991);
    // A tick comes every 16 ms. By 991 ms there have been 61, because the 62nd is due at 992; the
    // 9 ms that follow bring that one and no other, since the 63rd is due at 1008.
    EXPECT_EQ(strip->scrollOffset(), 8 + 61 * 8);
    clock.advance(9);
    EXPECT_EQ(strip->scrollOffset(), 63 * 8) << "one second: the first step and 62 ticks";
    QTest::mouseRelease(strip, Qt::LeftButton, {}, right);
    EXPECT_FALSE(strip->isScrolling());
    clock.advance(100);
    EXPECT_EQ(strip->scrollOffset(), 63 * 8) << "released: no more steps";

    // The left arrow goes back and stops at the start.
    const QPoint left = strip->arrowBox(-1).center().toPoint();
    QTest::mousePress(strip, Qt::LeftButton, {}, left);
    // The way back takes 63 steps. The press gives one and 1100 ms give 68 more, so the surplus
    // steps show that the offset stops at 0.
    clock.advance(1100);
    EXPECT_EQ(strip->scrollOffset(), 0);
    EXPECT_FALSE(strip->canScrollLeft());
    QTest::mouseRelease(strip, Qt::LeftButton, {}, left);

    // Never past the far end either.
    strip->startScrolling(1);
    clock.advance(2000);
    EXPECT_EQ(strip->scrollOffset(), strip->maxScrollOffset());
    strip->stopScrolling();
}

TEST_F(HandStrip, ASingleClickSelectsOnceTheDoubleClickIntervalHasPassed) {
    LogCapture log;
    hand(plainUnits(4));
    click(2);
    EXPECT_EQ(match.ui->selectedCardIndex, std::nullopt) << "a second press may still come";
    // The tap is held back for exactly this long, because selecting at once would also select a
    // card that is about to be double-clicked.
    clock.advance(doubleClickMs());
    EXPECT_EQ(match.ui->selectedCardIndex, 2);
    EXPECT_TRUE(log.contains("[HandArea] Card tapped at index 2, isMyTurn=true, isSelected=false"));
    // The card's rectangle follows after the frame, on the screen.
    clock.advance(1);
    ASSERT_EQ(reported.size(), 1u);
    // The rectangle is in screen coordinates: the strip's origin is mapped to the screen and the
    // card's position within the strip is added to it.
    EXPECT_EQ(reported[0], QRectF(QPointF(strip->mapToGlobal(QPoint(0, 0))) + strip->cardRect(2).topLeft(),
                                  strip->cardRect(2).size()));
    EXPECT_TRUE(log.contains("[HandArea] _reportCardPosition called for index 2"));
    EXPECT_TRUE(log.contains("[HandArea]   humanPlayer=player1, currentPlayer=player1"));
    EXPECT_TRUE(log.contains("[HandArea]   currentPhase=mainPhase"));
    EXPECT_TRUE(log.contains("[HandArea] Reporting position: "));

    // A tap on the selected card unselects it; nothing is reported.
    click(2);
    // The extra millisecond gives a position report the time it needed after the first tap, so a
    // count that stays at 1 shows that none was sent.
    clock.advance(doubleClickMs() + 1);
    EXPECT_EQ(match.ui->selectedCardIndex, std::nullopt);
    EXPECT_TRUE(log.contains("[HandArea] Card tapped at index 2, isMyTurn=true, isSelected=true"));
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(navigator.dialogCount(), 0);
}

TEST_F(HandStrip, OffTurnATapSelectsButReportsNoRectangle) {
    hand(plainUnits(3));
    match.game->currentPlayer = Player::player2;
    rebuild();
    click(1);
    clock.advance(doubleClickMs() + 1);
    EXPECT_EQ(match.ui->selectedCardIndex, 1);
    EXPECT_TRUE(reported.empty());
}

TEST_F(HandStrip, ADoubleClickOpensOneCardViewAndSelectsNothing) {
    hand(plainUnits(3));
    doubleClick(1);
    EXPECT_EQ(navigator.dialogCount(), 1);
    // Three intervals are enough for a leftover single tap to fire. None may, or the card would
    // become selected behind its open dialog.
    clock.advance(doubleClickMs() * 3);
    EXPECT_EQ(match.ui->selectedCardIndex, std::nullopt);
    EXPECT_EQ(navigator.dialogCount(), 1);
    auto* dialog = navigator.findChild<CardDetailDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->inputs().card, match.game->player1.hand[1]);
    EXPECT_NE(dialog->discardButton(), nullptr);
    EXPECT_NE(dialog->playButton(), nullptr);
}

TEST_F(HandStrip, TwoQuickPressesOnOneCardAreADoubleTapAndOnTwoCardsTwoTaps) {
    hand(plainUnits(3));
    QTest::mouseClick(strip, Qt::LeftButton, {}, centreOf(0));
    // These are two ordinary clicks with half an interval of clock time between them, so the strip
    // has to recognise the pair by time and card.
    clock.advance(doubleClickMs() / 2);
    QTest::mouseClick(strip, Qt::LeftButton, {}, centreOf(0));
    EXPECT_EQ(navigator.dialogCount(), 1);
    navigator.closeDialog();
    clock.advance(doubleClickMs() * 2);
    EXPECT_EQ(match.ui->selectedCardIndex, std::nullopt);

    // A press on another card settles the first as a tap at once.
    QTest::mouseClick(strip, Qt::LeftButton, {}, centreOf(0));
    QTest::mouseClick(strip, Qt::LeftButton, {}, centreOf(2));
    // The clock has not moved since the first press. The press on card 2 settles card 0 at once
    // and starts a wait of its own.
    EXPECT_EQ(match.ui->selectedCardIndex, 0);
    clock.advance(doubleClickMs());
    EXPECT_EQ(match.ui->selectedCardIndex, 2);
    EXPECT_EQ(navigator.dialogCount(), 0);
}

TEST_F(HandStrip, TheCardViewOffersNeitherButtonOffTurnForAUnitCard) {
    hand(plainUnits(2));
    match.game->currentPlayer = Player::player2;
    rebuild();
    doubleClick(0);
    auto* dialog = navigator.findChild<CardDetailDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->inputs().showDiscard);
    EXPECT_FALSE(dialog->inputs().showPlay);
    EXPECT_EQ(dialog->discardButton(), nullptr);
    EXPECT_EQ(dialog->playButton(), nullptr);
}

TEST_F(HandStrip, DiscardFromTheCardViewGoesThroughTheScreensActionAndRebuilds) {
    hand(plainUnits(3));
    // Keeps its own reference to the card, since the hand is about to lose it and the index will
    // then mean another card.
    const CardModelPtr thrown = match.game->player1.hand[1];
    match.ui->selectedCardIndex = 1;
    rebuild();
    doubleClick(1);
    auto* dialog = navigator.findChild<CardDetailDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->discardButton(), nullptr);
    // Counted after the dialog has opened, so any increase comes from the discard itself.
    const int before = notifications;
    QTest::mouseClick(dialog->discardButton(), Qt::LeftButton, {}, dialog->discardButton()->rect().center());
    settle();
    EXPECT_EQ(discarded, std::vector<CardModelPtr>{thrown});
    EXPECT_EQ(match.game->player1.hand.size(), 2u);
    EXPECT_EQ(match.game->player1.discardPile.back(), thrown);
    EXPECT_EQ(match.ui->selectedCardIndex, std::nullopt) << "the discarded card was the selected one";
    EXPECT_GT(notifications, before);
    // The test does not call rebuild() after the click. The strip can show two cards only because
    // the change notified the fixture, which passed the new state on.
    EXPECT_EQ(strip->model().hand.size(), 2u);
}

TEST_F(HandStrip, PlayFromTheCardViewSelectsTheCard) {
    hand(plainUnits(3));
    doubleClick(2);
    auto* dialog = navigator.findChild<CardDetailDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->playButton(), nullptr);
    QTest::mouseClick(dialog->playButton(), Qt::LeftButton, {}, dialog->playButton()->rect().center());
    settle();
    EXPECT_EQ(match.ui->selectedCardIndex, 2);
}

TEST_F(HandStrip, ATapWhileASummonedUnitWaitsForItsCellIsRefused) {
    LogCapture log;
    hand(plainUnits(3));
    match.ui->isPlacingSummon = true;
    rebuild();
    click(0);
    clock.advance(doubleClickMs() + 1);
    EXPECT_EQ(match.ui->selectedCardIndex, std::nullopt);
    EXPECT_TRUE(log.contains("[HandArea] Blocked card tap - pending unit placement"));
    EXPECT_FALSE(log.contains("Card tapped"));
}

TEST_F(HandStrip, DiscardCostTapsChooseCardsAndPayOnceEnoughAreChosen) {
    hand(plainUnits(4));
    // The card being cast is at index 1 and costs two discards. Choosing 0 and taking it back
    // leaves none, so 3 is the first to count and 2 completes the payment, which confirms exactly
    // once.
    match.ui->startDiscardCostSelection(match.game->player1.hand[1], 1, 2);
    const auto tap = [this](int64_t index) {
        click(index);
        clock.advance(doubleClickMs() + 1);
    };
    tap(1);
    EXPECT_TRUE(match.ui->selectedDiscardIndices.empty()) << "the card being cast cannot pay for itself";
    tap(0);
    EXPECT_EQ(match.ui->selectedDiscardIndices, std::vector<int64_t>{0});
    tap(0);
    EXPECT_TRUE(match.ui->selectedDiscardIndices.empty()) << "a second tap takes it back";
    tap(3);
    EXPECT_EQ(confirmations, 0);
    tap(2);
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(match.ui->selectedCardIndex, std::nullopt) << "choosing a cost selects nothing";
}

TEST_F(HandStrip, TheStoryHintGoesForGoodAfterTheFirstOrdinaryTap) {
    match.ui->isStoryMode = true;
    hand(plainUnits(3));
    ASSERT_TRUE(strip->model().flags[0].touchHint);
    click(2);
    clock.advance(doubleClickMs() + 1);
    EXPECT_TRUE(strip->hintDismissed());
    // With the selection cleared, a missing hint cannot be put down to the selected card; it has
    // to come from the dismissal.
    match.ui->clearSelection();
    for (const HandCardFlags& flags : strip->model().flags) {
        EXPECT_FALSE(flags.touchHint);
    }
}

TEST_F(HandStrip, HoveringACardTellsTheInfoPanel) {
    hand(plainUnits(3));
    // The event carries both the local and the screen position, and sendEvent() delivers it before
    // returning, so the hovered index can be read on the next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(centreOf(1)), QPointF(strip->mapToGlobal(centreOf(1))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &move);
    EXPECT_EQ(match.ui->hoveredCardIndex, 1);
    const QPointF gap = strip->cardRect(1).topRight() + QPointF(4, 10);
    QMouseEvent away(QEvent::MouseMove, gap, QPointF(strip->mapToGlobal(gap.toPoint())), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &away);
    EXPECT_EQ(match.ui->hoveredCardIndex, std::nullopt);
}

// Each test asks for a lead of 60 over the weaker channels, so white and grey fail both, however
// bright they are.
bool reddish(QColor c) { return c.red() > 150 && c.red() > c.green() + 60 && c.red() > c.blue() + 60; }
bool yellowish(QColor c) { return c.red() > 150 && c.green() > 150 && c.blue() + 60 < std::min(c.red(), c.green()); }

TEST_F(HandStrip, RendersTenCardsWithTheSelectedAndDiscardChosenOnesGlowing) {
    strip->resize(1000, 180);
    match.game->player1.currentFlow = 2;
    match.game->player1.hand = tenShippedCards();
    // The cost is two cards and just one is chosen below, so the selection stays open and the red
    // glow can be rendered beside the yellow one.
    match.ui->startDiscardCostSelection(match.game->player1.hand[7], 7, 2);
    match.ui->toggleDiscardSelection(4);
    match.ui->selectedCardIndex = 2;
    rebuild();
    ASSERT_TRUE(strip->canScrollRight());

    const QImage onTurn = test::renderWidget(*strip);
    test::saveShot(onTurn, "hand_strip_on_turn");
    // Just left of each face, in the gap before it.
    const auto beside = [this](int64_t index) {
        // Takes a column 3 pixels wide that begins 4 pixels left of the face, over its middle
        // third. It samples the glow alone, since the artwork itself may hold red or yellow.
        const QRectF face = strip->cardRect(index);
        return QRect(static_cast<int>(face.left()) - 4, static_cast<int>(face.top() + face.height() / 3), 3,
                     static_cast<int>(face.height() / 3));
    };
    EXPECT_GT(test::countPixels(onTurn, beside(2), yellowish), 0);
    EXPECT_GT(test::countPixels(onTurn, beside(4), reddish), 0);
    // Every face in sight shows its painted art, not the type icon on a flat fill.
    for (int64_t index = 0; index < 10; ++index) {
        const QRectF face = strip->cardRect(index);
        if (face.right() > strip->width()) {
            break;
        }
        std::set<QRgb> colours;
        const QPoint middle = face.center().toPoint();
        // The 13 by 13 square has 169 pixels. A flat fill with an icon would show few colours
        // there, while painted art is expected to give more than 20.
        for (int dy = -6; dy <= 6; ++dy) {
            for (int dx = -6; dx <= 6; ++dx) {
                colours.insert(onTurn.pixel(middle + QPoint(dx, dy)));
            }
        }
        EXPECT_GT(colours.size(), 20u) << "card " << index;
    }
    const auto bright = [](QColor c) { return c.lightness() > 180; };
    const QRect chevron = strip->arrowBox(1).toAlignedRect().adjusted(4, 10, -4, -10);
    EXPECT_GT(test::countPixels(onTurn, chevron, bright), 10);
    EXPECT_EQ(test::countPixels(onTurn, strip->arrowBox(-1).toAlignedRect(), bright), 0)
        << "no left arrow at the start";

    // The opponent's turn: the whole band at 0.6, so its brightest white fades towards the grey.
    match.game->currentPlayer = Player::player2;
    rebuild();
    const QImage offTurn = test::renderWidget(*strip);
    test::saveShot(offTurn, "hand_strip_off_turn");
    // Uses countPixels merely to visit each pixel: the predicate answers false throughout and
    // keeps the greatest lightness through its captured reference.
    const auto maxLightness = [](const QImage& image, const QRect& area) {
        int best = 0;
        test::countPixels(image, area, [&best](QColor c) {
            best = std::max(best, c.lightness());
            return false;
        });
        return best;
    };
    const int full = maxLightness(onTurn, chevron);
    const int faded = maxLightness(offTurn, chevron);
    const int band = QColor::fromRgba(HandAreaWidget::kBandColor).lightness();
    // Fading to 0.6 moves each lightness towards that of the band. With a band of 30, for example,
    // a full 255 would become 30 + 0.6 * 225 = 165. The tolerance of 6 leaves room for rounding.
    EXPECT_NEAR(faded, band + 0.6 * (full - band), 6);
    EXPECT_EQ(offTurn.pixelColor(2, 2), QColor::fromRgba(HandAreaWidget::kBandColor)) << "the band itself stays";

    // A story match on the player's turn: a pointing hand bounces over the first card to play,
    // and a carried possessed item wears its badge.
    match.game->currentPlayer = Player::player1;
    match.ui->isStoryMode = true;
    match.ui->cancelDiscardCostSelection();
    match.ui->selectedCardIndex.reset();
    const CardModelPtr sword = shippedCard("item_sword_of_dawn");
    auto bearer = match.unit("bearer", Player::player1, {5, 1}, [](CardModel& card) { card.stats->item_slots = 1; });
    // The very same card object is equipped here and put into the hand below, so the strip can
    // find it as carried. The unit needs the one item slot it was given, because the sword goes
    // into slot 0.
    ASSERT_TRUE(bearer->equipItem(sword, 0));
    hand({shippedCard("unit_black_001"), sword, shippedCard("item_haunted_lantern"),
          shippedCard("unit_neutral_arcane_scholar")});
    ASSERT_TRUE(strip->model().flags[0].touchHint);
    ASSERT_TRUE(strip->model().flags[1].equippedPossessedItem);
    const QImage story = test::renderWidget(*strip);
    test::saveShot(story, "hand_strip_story");
    const QRectF first = strip->cardRect(0);
    const auto hintGreen = [](QColor c) { return c.green() > 110 && c.green() > c.red() + 30; };
    EXPECT_GT(test::countPixels(story,
                                QRect(static_cast<int>(first.center().x()) - 12, static_cast<int>(first.top()), 24, 30),
                                hintGreen),
              20);
    const QRectF badge = strip->cardRect(1);
    const auto orange = [](QColor c) { return c.red() > 200 && c.green() > 80 && c.green() < 160 && c.blue() < 60; };
    EXPECT_GT(test::countPixels(story, QRect(badge.left() + 4, badge.top() + 3, badge.width() - 8, 12), orange), 100);
    // The lantern at index 2 is not equipped and keeps its mark, in contrast to the carried sword
    // at index 1.
    ASSERT_TRUE(strip->possessedMarkRect(2).has_value());
    EXPECT_FALSE(strip->possessedMarkRect(1).has_value()) << "a carried item shows its badge instead";
}

} // namespace
} // namespace zd
