/*
 * Checks the card that sums up one side of the match: which rows fit its size, what the badges
 * say, how the portrait frame is fed, and the coloured pulse played over it. A test builds a
 * PlayerState, changes what it needs, hands it to a shown card and finds the parts by object name.
 * Pulses go through the shared PlayerPortraitVfxController and reach the cards only once posted
 * steps are drained; after that the manual clock moves them. Replaced widgets go away through
 * deferred deletion, so tests about rebuilding flush those events before they look at what
 * survived.
 */
#include "screens/debug/widgets/player_info_card.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/team_colors.h"
#include "screens/debug/widgets/animated_relic_indicator.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "support/posted_steps.h"
#include "support/test_cards.h"
#include "vfx/player_portrait_vfx_controller.h"
#include "widgets/material_colors.h"
#include "widgets/player_portrait_frame.h"
#include "widgets/widget_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::drainPostedSteps;

// Replaces the alpha of the given colour rather than multiplying it. QColor compares its stored
// channels exactly, so the expected colour has to get its alpha from the same kind of fraction,
// such as 0.38, and not from a rounded byte.
QColor faded(QRgb color, double opacity) {
    QColor c = QColor::fromRgba(color);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// A unit standing for a champion or a castle: current of max hit points.
std::shared_ptr<UnitOnBoard> unitWith(const std::string& id, int64_t current, int64_t max, Player owner) {
    // Works on its own copy of the card. The maximum goes in before the unit is built and the
    // current value after it, so whatever the constructor puts in currentHp is replaced.
    auto card = std::make_shared<CardModel>(*test::plainCard(id));
    card->stats->hp = max;
    auto unit = std::make_shared<UnitOnBoard>(card, id, owner, Position(0, 0));
    unit->currentHp = current;
    return unit;
}

class PlayerInfoCardTest : public test::ManualFrames {
protected:
    // Team colours are shared state. After the reset no side has an assigned colour, which is why
    // the tests can expect blue for player1 and red for player2.
    PlayerInfoCardTest() { TeamColors::resetForTesting(); }

    // The five deck cards are what the deck badge's "5" refers to. Hand, units and relic are left
    // for the tests to fill in.
    static std::unique_ptr<PlayerState> side(Player player, const std::string& name) {
        return std::make_unique<PlayerState>(test::plainCard("champion"), test::namedCards(5, "deck_"), player, name);
    }

    // A card of that size, shown.
    static std::unique_ptr<PlayerInfoCard> cardOf(const PlayerState& state, QSize size, PlayerInfoCardInputs in = {}) {
        // The card is sized before it is shown, so its first visible layout already belongs to the
        // requested size. Showing it matters to the tests that check visibility or look up the
        // widget under a point.
        auto card = std::make_unique<PlayerInfoCard>(state, std::move(in));
        card->resize(size);
        card->show();
        return card;
    }

    // Searches the whole tree below the card and gives null when no child has that name and type.
    template <typename T = QWidget> static T* part(const PlayerInfoCard& card, const char* name) {
        return card.findChild<T*>(QString::fromLatin1(name));
    }
    // A piece of the stats bar.
    static QWidget* badge(const PlayerInfoCard& card, const char* name) {
        // A card too low for a stats bar gives null instead of a crash, and valueOf passes such a
        // null on.
        return card.statsBar() ? card.statsBar()->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    }
    static InfoPanelLabel* valueOf(QWidget* badge) {
        return badge ? badge->findChild<InfoPanelLabel*>(QStringLiteral("value")) : nullptr;
    }
};

TEST_F(PlayerInfoCardTest, TheHeightChoosesTheRowsAndTheSizesChooseThePortrait) {
    struct Case {
        int width;
        int height;
        bool relic;
        PlayerInfoCard::Band band;
        double portrait; // 0: no portrait
        bool nameInFrame;
    };
    using Band = PlayerInfoCard::Band;
    // The expected sizes can be worked out from the height. 200 x 100 without a relic leaves 100 -
    // 24 - 2 * 4 - 2 = 66, with wider margins than at 70. At 120 the taller bar gives 120 - 32 - 2
    // * 4 - 2 = 78, less than the 85 at 119. A width of 100 caps it at (100 - 2 * 4) * 3 / 4 = 69.
    // The frame shows the name from 101 on, not at 100.
    const std::vector<Case> cases{
        {200, 39, true, Band::nameOnly, 0, false},
        {200, 40, true, Band::nameAndStats, 0, false},
        {200, 69, true, Band::nameAndStats, 0, false},
        // The relic's row is reserved: 70 - 24 - 14 - 2 * 2 - 2.
        {200, 70, true, Band::portrait, 26, false},
        {200, 70, false, Band::portrait, 40, false},
        {200, 100, false, Band::portrait, 66, false},
        {200, 101, false, Band::portrait, 67, true},
        {200, 119, false, Band::portrait, 85, true},
        // From 120 the bar gets 32 px.
        {200, 120, false, Band::portrait, 78, true},
        {200, 150, true, Band::portrait, 94, true},
        // Narrow: three quarters of the inner width.
        {100, 300, false, Band::portrait, 69, true},
        // Never below 20, however small the card.
        {30, 300, false, Band::portrait, 20, true},
        {200, 71, true, Band::portrait, 27, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.relic ? " with relic" : ""));
        auto state = side(Player::player1, "Alice");
        if (c.relic) {
            state->relicCard = test::namedCard("Moonstone", "relic");
        }
        auto card = cardOf(*state, QSize(c.width, c.height));
        EXPECT_EQ(card->band(), c.band);
        // The name has one home at a time: a label of its own in the two low bands, and no label
        // once there is a portrait. Between 70 and 100 px the frame does not show it either.
        EXPECT_EQ(card->nameLabel() != nullptr, c.band != Band::portrait);
        EXPECT_EQ(card->statsBar() != nullptr, c.band != Band::nameOnly);
        EXPECT_EQ(card->relicIndicator() != nullptr, c.relic && c.band == Band::portrait);
        // Asserts rather than expects, because the block below dereferences the frame.
        ASSERT_EQ(card->portraitFrame() != nullptr, c.portrait > 0);
        if (c.portrait > 0) {
            EXPECT_DOUBLE_EQ(card->portraitFrame()->inputs().height, c.portrait);
            // The static calculation and the built frame must agree, so a change to one of them
            // alone shows up here.
            EXPECT_DOUBLE_EQ(PlayerInfoCard::portraitSizeFor(c.width, c.height, c.relic), c.portrait);
            EXPECT_EQ(card->portraitFrame()->inputs().showName, c.nameInFrame);
            EXPECT_DOUBLE_EQ(card->portraitFrame()->inputs().aspectRatio, 4.0 / 3.0);
        }
        if (card->nameLabel()) {
            EXPECT_EQ(static_cast<InfoPanelLabel*>(card->nameLabel())->text(), "Alice");
        }
    }
}

TEST_F(PlayerInfoCardTest, ThePortraitFrameGetsTheSidesInputs) {
    auto state = side(Player::player2, "Bob");
    // The side's name comes from the state, while the red side, the active turn and the label come
    // from the inputs.
    PlayerInfoCardInputs in;
    in.isOpponent = true;
    in.isCurrentTurn = true;
    in.playerLabel = "P2";
    auto card = cardOf(*state, QSize(300, 200), in);
    ASSERT_NE(card->portraitFrame(), nullptr);
    const PlayerPortraitFrameInputs& frame = card->portraitFrame()->inputs();
    EXPECT_EQ(frame.sideName, "Bob");
    EXPECT_TRUE(frame.isRedSide);
    EXPECT_TRUE(frame.isActiveTurn);
    EXPECT_EQ(frame.label, "P2");
    EXPECT_EQ(frame.personality, nullptr);
    EXPECT_EQ(frame.avatar, nullptr);
    // Filled with the 900 shade of the side's colour (red for an unassigned player2).
    EXPECT_EQ(card->fillColor().rgba(), MaterialColors::red.shade(900));
}

TEST_F(PlayerInfoCardTest, BadgesTellLowHitPointsAndAFullHand) {
    struct Case {
        std::optional<int64_t> championHp; // of 10
        std::optional<int64_t> castleHp;   // of 30
        int handSize;
        QRgb championFill;
        QString championText;
        QRgb castleFill;
        QString castleText;
        QString handText;
        bool handWarns;
    };
    const QRgb grey800 = MaterialColors::grey.shade(800);
    // The rows sit on both sides of each limit. A champion turns red at half its hit points (5 of
    // 10, not 6), a castle orange at a third (10 of 30, not 11), and the hand warns above 6 cards.
    // A missing unit shows "--" on grey, which is different from a unit at 0.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, 0, grey800, "--", grey800, "--", "0/6", false},
        {5, 10, 7, 0xFFD32F2F, "5/10", 0xFFF57C00, "10/30", "7/6", true},
        {6, 11, 6, 0xFF388E3C, "6/10", 0xFF1976D2, "11/30", "6/6", false},
        {0, 0, 12, 0xFFD32F2F, "0/10", 0xFFF57C00, "0/30", "12/6", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.championText.toStdString() + " " + c.castleText.toStdString() + " " + c.handText.toStdString());
        auto state = side(Player::player1, "Alice");
        if (c.championHp) {
            state->championUnit = unitWith("champ", *c.championHp, 10, Player::player1);
        }
        if (c.castleHp) {
            state->castleUnit = unitWith("keep", *c.castleHp, 30, Player::player1);
        }
        state->hand = test::namedCards(c.handSize, "hand_");
        auto card = cardOf(*state, QSize(300, 200));

        auto* champion = static_cast<InfoPanelBox*>(badge(*card, "championBadge"));
        ASSERT_NE(champion, nullptr);
        EXPECT_EQ(champion->style().fill.rgba(), c.championFill);
        EXPECT_EQ(valueOf(champion)->text(), c.championText);
        auto* glyph = champion->findChild<InfoPanelLabel*>(QStringLiteral("glyph"));
        EXPECT_EQ(glyph->text(), QString::fromUtf8("\u2654"));
        EXPECT_EQ(glyph->font().family(), "DejaVu Sans");
        // A badge without a unit dims glyph and value alike to 38 % white.
        const QColor ink = c.championHp ? QColor(Qt::white) : faded(0xFFFFFFFF, 0.38);
        EXPECT_EQ(glyph->color(), ink);
        EXPECT_EQ(valueOf(champion)->color(), ink);

        auto* castle = static_cast<InfoPanelBox*>(badge(*card, "castleBadge"));
        ASSERT_NE(castle, nullptr);
        EXPECT_EQ(castle->style().fill.rgba(), c.castleFill);
        EXPECT_EQ(valueOf(castle)->text(), c.castleText);
        EXPECT_EQ(castle->findChild<InfoPanelLabel*>(QStringLiteral("glyph"))->text(), QString::fromUtf8("\u265C"));

        QWidget* hand = badge(*card, "handBadge");
        ASSERT_NE(hand, nullptr);
        EXPECT_EQ(valueOf(hand)->text(), c.handText);
        const QColor handInk = c.handWarns ? QColor::fromRgba(0xFFE57373) : QColor(Qt::white);
        EXPECT_EQ(valueOf(hand)->color(), handInk);
        auto* icon = hand->findChild<InfoPanelIcon*>(QStringLiteral("icon"));
        EXPECT_EQ(icon->name(), "back_hand");
        // At rest the icon is fainter than the count beside it, at 70 % white; with too many cards
        // both take the warning red.
        EXPECT_EQ(icon->color(), c.handWarns ? handInk : faded(0xFFFFFFFF, 0.7));

        EXPECT_EQ(valueOf(badge(*card, "deckBadge"))->text(), "5");
        EXPECT_EQ(valueOf(badge(*card, "scrapBadge"))->text(), "0");
    }
}

TEST_F(PlayerInfoCardTest, TheBarsWidthDropsTheCastleThenEverythingButTheCounts) {
    auto state = side(Player::player1, "Alice");
    state->championUnit = unitWith("champ", 8, 10, Player::player1);
    state->hand = test::namedCards(7, "hand_");
    state->discardPile = test::namedCards(2, "gone_");

    // At 60 px high the card has a name and a stats bar but no portrait. The castle badge is
    // present although this side has no castle unit, so its absence further down is due to width
    // alone.
    auto wide = cardOf(*state, QSize(180, 60));
    EXPECT_NE(badge(*wide, "castleBadge"), nullptr);

    // One pixel less than 180 is enough to drop the castle; the divider and the scrap count stay.
    auto narrow = cardOf(*state, QSize(179, 60));
    EXPECT_EQ(badge(*narrow, "castleBadge"), nullptr);
    for (const char* name : {"championBadge", "divider", "deckBadge", "handBadge", "scrapBadge"}) {
        EXPECT_NE(badge(*narrow, name), nullptr) << name;
    }
    EXPECT_EQ(valueOf(badge(*narrow, "scrapBadge"))->text(), "2");

    auto tiny = cardOf(*state, QSize(59, 60));
    for (const char* name : {"castleBadge", "divider", "scrapBadge"}) {
        EXPECT_EQ(badge(*tiny, name), nullptr) << name;
    }
    QWidget* champion = badge(*tiny, "championBadge");
    QWidget* deck = badge(*tiny, "deckBadge");
    QWidget* hand = badge(*tiny, "handBadge");
    ASSERT_TRUE(champion && deck && hand);
    // The hand count alone, still warning; the champion above the counts.
    EXPECT_EQ(valueOf(hand)->text(), "7");
    EXPECT_EQ(valueOf(hand)->color(), QColor::fromRgba(0xFFE57373));
    // Both positions are mapped to the card because the badges need not share a parent. The
    // champion's bottom edge may touch the top of the deck count but not pass it.
    EXPECT_LE(champion->mapTo(tiny.get(), QPoint(0, champion->height())).y(),
              deck->mapTo(tiny.get(), QPoint(0, 0)).y());
    EXPECT_EQ(valueOf(champion)->font().pixelSize(), 6);
}

TEST_F(PlayerInfoCardTest, ATapOnTheScrapBadgeOpensThatSidesPile) {
    for (const bool opponent : {false, true}) {
        SCOPED_TRACE(opponent ? "opponent" : "own side");
        auto state = side(opponent ? Player::player2 : Player::player1, "Alice");
        int taps = 0;
        PlayerInfoCardInputs in;
        in.isOpponent = opponent;
        in.onScrapTap = [&taps] { ++taps; };
        auto card = cardOf(*state, QSize(300, 200), in);
        QWidget* scrap = badge(*card, "scrapBadge");
        ASSERT_NE(scrap, nullptr);
        // mouseClick delivers straight to the badge, whatever lies on top of it. It shows that the
        // badge reacts, not that a real click would get there, so the lookup by position below is
        // needed as well.
        QTest::mouseClick(scrap, Qt::LeftButton, {}, scrap->rect().center());
        EXPECT_EQ(taps, 1);
        // The pulse layer over the card lets the tap through.
        const QPoint onCard = scrap->mapTo(card.get(), scrap->rect().center());
        // childAt passes over widgets that are transparent for mouse events. The hit may be the
        // badge or something inside it, such as its count.
        QWidget* hit = card->childAt(onCard);
        EXPECT_TRUE(hit == scrap || scrap->isAncestorOf(hit));
    }
    // Without a callback the tap does nothing.
    auto state = side(Player::player1, "Alice");
    auto card = cardOf(*state, QSize(300, 200));
    QWidget* scrap = badge(*card, "scrapBadge");
    QTest::mouseClick(scrap, Qt::LeftButton, {}, scrap->rect().center());
}

TEST(PlayerInfoCardPulse, TheLayerRisesInTheFirstQuarterAndIsEmptyAtBothEnds) {
    struct Case {
        double value;
        std::optional<double> opacity;
    };
    // The layer rises over the first quarter and falls over the other three: 0.125 / 0.25 = 0.5,
    // (1 - 0.625) / 0.75 = 0.5 and (1 - 0.97) / 0.75 = 0.04. At exactly 0 and 1 there is no
    // opacity at all rather than a zero, so nothing is drawn.
    const std::vector<Case> cases{{0.0, std::nullopt}, {1.0, std::nullopt}, {0.125, 0.5},
                                  {0.25, 1.0},         {0.625, 0.5},        {0.97, 0.04}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto opacity = PlayerInfoCard::pulseOpacityAt(c.value);
        ASSERT_EQ(opacity.has_value(), c.opacity.has_value());
        if (opacity) {
            EXPECT_NEAR(*opacity, *c.opacity, 1e-9);
        }
    }
}

TEST_F(PlayerInfoCardTest, EachCardPlaysOnlyItsOwnSidesPulsesOnALaterStep) {
    auto alice = side(Player::player1, "Alice");
    auto bob = side(Player::player2, "Bob");
    auto mine = cardOf(*alice, QSize(300, 200));
    auto theirs = cardOf(*bob, QSize(300, 200));
    auto& controller = PlayerPortraitVfxController::instance();

    controller.pulseGoldSpent(Player::player1, 3);
    // The controller does not call the cards directly. Until the posted step is drained, the card
    // shows no sign of the pulse.
    EXPECT_FALSE(mine->pulseCaption().has_value());
    drainPostedSteps();
    EXPECT_EQ(mine->pulseColor().rgba(), 0xFFFFD700u);
    EXPECT_EQ(mine->pulseCaption(), "-3 Gold");
    EXPECT_EQ(theirs->pulseColor(), QColor(Qt::transparent));
    EXPECT_FALSE(theirs->pulseCaption().has_value());

    // Reaching 0.5 after 350 ms means that a gold pulse lasts 700 ms.
    clock.advance(350);
    EXPECT_NEAR(mine->pulseValue(), 0.5, 1e-9);
    EXPECT_EQ(theirs->pulseValue(), 0.0);
    EXPECT_FALSE(theirs->pulseOpacity().has_value());

    // A new pulse mid-way starts again with its own colour, caption and length.
    controller.pulse(Player::player1, QColor::fromRgba(0xFF6CC4FF));
    // The first pulse stood at 0.5 when this one came in. The value has to drop to 0 and the old
    // caption has to go, since this call brings none.
    drainPostedSteps();
    EXPECT_EQ(mine->pulseColor().rgba(), 0xFF6CC4FFu);
    EXPECT_FALSE(mine->pulseCaption().has_value());
    EXPECT_EQ(mine->pulseValue(), 0.0);
    // A pulse given no length runs for 900 ms, so two steps of 450 take it to the middle and then
    // to the end.
    clock.advance(450);
    EXPECT_NEAR(mine->pulseValue(), 0.5, 1e-9);
    clock.advance(450);
    EXPECT_EQ(mine->pulseValue(), 1.0);
    EXPECT_FALSE(mine->pulseOpacity().has_value());

    // A rebuild keeps the pulse; the other side's card plays its own.
    controller.pulse(Player::player2, Qt::red, "+2 Stolen", 400);
    controller.pulse(Player::player1, Qt::green, "+1 Gold", 400);
    drainPostedSteps();
    // A quarter of the 400 ms is where the layer peaks, so the opacity expected below is 1.0.
    clock.advance(100);
    mine->setInputs(*alice, {});
    EXPECT_NEAR(mine->pulseValue(), 0.25, 1e-9);
    EXPECT_EQ(mine->pulseCaption(), "+1 Gold");
    EXPECT_EQ(theirs->pulseCaption(), "+2 Stolen");
    EXPECT_NEAR(*theirs->pulseOpacity(), 1.0, 1e-9);
}

TEST_F(PlayerInfoCardTest, AnEventArrivingAfterTheCardHasGoneIsIgnored) {
    auto alice = side(Player::player1, "Alice");
    auto stays = cardOf(*alice, QSize(300, 200));
    auto goes = cardOf(*alice, QSize(300, 200));
    PlayerPortraitVfxController::instance().pulseGoldSpent(Player::player1, 1);
    // The pulse is already posted when this card goes, so its delivery has to skip the missing
    // card and still reach the one that stays.
    goes.reset();
    drainPostedSteps();
    EXPECT_EQ(stays->pulseCaption(), "-1 Gold");
    // Runs some frames afterwards, so that anything still animating for the removed card would be
    // touched here.
    clock.advance(100);
}

// The panel hands the card new inputs on every notification of the match; only a change of
// what it shows lays it out again, and the scrap badge always calls the newest callback.
TEST_F(PlayerInfoCardTest, NewInputsThatShowTheSameKeepTheWidgets) {
    auto alice = side(Player::player1, "Alice");
    alice->championUnit = unitWith("champ", 8, 10, Player::player1);
    int firstTaps = 0;
    int laterTaps = 0;
    PlayerInfoCardInputs in;
    in.playerLabel = QStringLiteral("P1");
    in.onScrapTap = [&firstTaps] { ++firstTaps; };
    auto card = cardOf(*alice, QSize(300, 200), in);
    // Building, sizing and showing the card may have left a replaced content widget waiting for
    // deletion. Flushing first makes sure the lookup by name finds the one in use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QPointer<QWidget> content = part(*card, "content");
    ASSERT_NE(content, nullptr);

    in.onScrapTap = [&laterTaps] { ++laterTaps; };
    // Only the callback differs from the previous inputs. The content must survive, and the click
    // below must reach the new callback without the badge being rebuilt.
    card->setInputs(*alice, in);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(content);
    EXPECT_EQ(part(*card, "content"), content.data());
    QWidget* scrap = badge(*card, "scrapBadge");
    ASSERT_NE(scrap, nullptr);
    QTest::mouseClick(scrap, Qt::LeftButton, {}, scrap->rect().center());
    EXPECT_EQ(firstTaps, 0);
    EXPECT_EQ(laterTaps, 1);

    struct Change {
        const char* what;
        std::function<void(PlayerState&, PlayerInfoCardInputs&)> apply;
        std::function<void(const PlayerInfoCard&)> check;
    };
    // The changes pile up on the same state and inputs, and none is undone. The hand starts empty,
    // so one drawn card makes its size 1. Swapping one callback for another kept the widgets
    // above, but having none counts as a visible change, because the badge loses its pointing hand
    // cursor.
    const std::vector<Change> changes{
        {"the champion's hit points", [](PlayerState& s, PlayerInfoCardInputs&) { s.championUnit->currentHp = 3; },
         [](const PlayerInfoCard& c) { EXPECT_EQ(valueOf(badge(c, "championBadge"))->text(), "3/10"); }},
        {"the hand", [](PlayerState& s, PlayerInfoCardInputs&) { s.hand.push_back(test::plainCard("drawn")); },
         [](const PlayerInfoCard& c) { EXPECT_EQ(c.side().handSize, 1); }},
        {"the turn", [](PlayerState&, PlayerInfoCardInputs& i) { i.isCurrentTurn = true; },
         [](const PlayerInfoCard& c) { EXPECT_TRUE(c.portraitFrame()->inputs().isActiveTurn); }},
        {"no tap callback", [](PlayerState&, PlayerInfoCardInputs& i) { i.onScrapTap = nullptr; },
         [](const PlayerInfoCard& c) { EXPECT_NE(badge(c, "scrapBadge")->cursor().shape(), Qt::PointingHandCursor); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        QPointer<QWidget> before = part(*card, "content");
        change.apply(*alice, in);
        card->setInputs(*alice, in);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The QPointer turns null when the old content is deleted, which happens only because the
        // deferred deletions were flushed just before.
        EXPECT_FALSE(before) << "laid out again";
        ASSERT_NE(part(*card, "content"), nullptr);
        change.check(*card);
    }
}

TEST_F(PlayerInfoCardTest, TheRelicBadgeLivesAcrossRebuildsAndFollowsTheFlag) {
    auto alice = side(Player::player1, "Alice");
    alice->relicCard = test::namedCard("Moonstone", "relic");
    PlayerInfoCardInputs in;
    in.isRelicActivating = true;
    auto card = cardOf(*alice, QSize(300, 200), in);
    AnimatedRelicIndicator* relic = card->relicIndicator();
    ASSERT_NE(relic, nullptr);
    EXPECT_TRUE(relic->isActivating());
    clock.advance(200);
    // The clock does not move between here and the second reading, so the two values must match
    // exactly. An indicator that was rebuilt or started again would have lost its progress.
    const double flash = relic->flashController().value();
    card->setInputs(*alice, in);
    // Ten more pixels of height change the portrait's size, which forces a new layout while the
    // relic indicator has to stay the same object.
    card->resize(300, 210);
    EXPECT_EQ(card->relicIndicator(), relic);
    EXPECT_EQ(relic->flashController().value(), flash);
    in.isRelicActivating = false;
    card->setInputs(*alice, in);
    EXPECT_FALSE(relic->isActivating());
    // Without a relic there is no badge.
    alice->relicCard = nullptr;
    card->setInputs(*alice, in);
    EXPECT_EQ(card->relicIndicator(), nullptr);
}

TEST_F(PlayerInfoCardTest, TheLocalAvatarMovesIntoEachNewFrame) {
    auto alice = side(Player::player1, "Alice");
    // The card takes over the avatar, so the test never deletes it and only watches it through a
    // QPointer.
    QPointer<QWidget> avatar = new QWidget;
    PlayerInfoCardInputs in;
    in.localAvatar = avatar;
    auto card = cardOf(*alice, QSize(300, 200), in);
    ASSERT_NE(card->portraitFrame(), nullptr);
    EXPECT_TRUE(card->portraitFrame()->isAncestorOf(avatar));
    card->setInputs(*alice, in);
    // Deleting a frame deletes its children. The avatar outlives this flush only if it was moved
    // out of the old frame before that frame went.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(avatar);
    EXPECT_TRUE(card->portraitFrame()->isAncestorOf(avatar));
    EXPECT_TRUE(avatar->isVisible());
    // Too low for a portrait: kept, hidden, for a later rebuild.
    card->resize(300, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(avatar);
    EXPECT_FALSE(avatar->isVisible());
    card->resize(300, 200);
    EXPECT_TRUE(card->portraitFrame()->isAncestorOf(avatar));
    // A rebuild without it lets it go.
    card->setInputs(*alice, {});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(avatar);
}

TEST_F(PlayerInfoCardTest, RendersTheSideColourTheChampionBadgeAndThePulseBorder) {
    auto alice = side(Player::player1, "Alice");
    // 6 of 10 is just above the champion's warning limit and 9 of 30 is below the castle's, so the
    // badges must come out green and orange.
    alice->championUnit = unitWith("champ", 6, 10, Player::player1);
    alice->castleUnit = unitWith("keep", 9, 30, Player::player1);
    alice->relicCard = test::namedCard("Moonstone", "relic");
    alice->hand = test::namedCards(7, "hand_");
    auto card = cardOf(*alice, QSize(300, 200));
    const QRgb fill = MaterialColors::blue.shade(900);

    QImage rest = test::renderWidget(*card);
    test::saveShot(rest, "player_info_card_rest");
    EXPECT_EQ(rest.pixel(0, 0), fill);
    EXPECT_EQ(rest.pixel(299, 199), fill);
    QWidget* champion = badge(*card, "championBadge");
    // Samples one pixel in from the left edge at half height, where the plain fill is expected
    // without glyph or number over it.
    const QPoint inChampion = champion->mapTo(card.get(), QPoint(1, champion->height() / 2));
    EXPECT_EQ(rest.pixel(inChampion), 0xFF388E3Cu);
    QWidget* castle = badge(*card, "castleBadge");
    EXPECT_EQ(rest.pixel(castle->mapTo(card.get(), QPoint(1, castle->height() / 2))), 0xFFF57C00u);

    PlayerPortraitVfxController::instance().pulse(Player::player1, QColor::fromRgba(0xFFFFD700), "-3 Gold", 400);
    drainPostedSteps();
    // 100 of 400 ms is a progress of 0.25, the peak of the layer. At full opacity the border has
    // the exact pulse colour, unmixed with the fill, so the pixels can be compared for equality.
    clock.advance(100);
    ASSERT_NEAR(card->pulseValue(), 0.25, 1e-9);
    QImage peak = test::renderWidget(*card);
    test::saveShot(peak, "player_info_card_pulse");
    EXPECT_EQ(peak.pixel(1, 100), 0xFFFFD700u);
    EXPECT_EQ(peak.pixel(150, 2), 0xFFFFD700u);
    // The caption sits in the middle, on its dark box.
    EXPECT_GT(test::countPixels(peak, QRect(100, 85, 100, 30), [](QColor c) { return c.red() > 200 && c.blue() < 80; }),
              10);

    // Brings the pulse to its full 400 ms. The layer is empty at 1.0, so the border pixels must be
    // back to the plain fill.
    clock.advance(300);
    ASSERT_EQ(card->pulseValue(), 1.0);
    QImage after = test::renderWidget(*card);
    test::saveShot(after, "player_info_card_after_pulse");
    EXPECT_EQ(after.pixel(1, 100), fill);
    EXPECT_EQ(after.pixel(150, 2), fill);
}

} // namespace
} // namespace zd
