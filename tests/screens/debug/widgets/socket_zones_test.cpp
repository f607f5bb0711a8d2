/*
 * Checks how a SocketZones block divides its box among a title line and five tiles, and what it
 * passes on to those tiles. The layout figures come from static functions and need no widget. The
 * other tests point SocketZonesInputs at a local PlayerState, build the block and read back its
 * text, its tiles or the inputs it makes for one slot. The block refers to the PlayerState by
 * pointer, so each test declares that first and keeps it alive longer.
 */
#include "screens/debug/widgets/socket_zones.h"

#include "game/core/models/player_state.h"
#include "screens/debug/widgets/socket_slot.h"
#include "support/test_cards.h"
#include "support/test_socket_cards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

using Mode = SocketZonesLayout::Mode;

TEST(SocketZones, LayoutFollowsTheBox) {
    // One box and the layout it must give. Where neither limit applies, the tile width is (W - 4
    // gaps - 4) / 5 and the height 1.4 times that: 150 wide with a gap of 2 gives (150 - 8 - 4) /
    // 5 = 27.6, and 79 wide with a gap of 1 gives 71 / 5 = 14.2.
    struct Case {
        double width;
        double height;
        Mode mode;
        double gap;
        double tileWidth;
        double tileHeight;
        QString title;
    };
    // Stands for a box without a height limit, so that the width alone decides the tile size.
    const double unbounded = SocketZones::kUnbounded;
    // Limits take over at both ends. At 30 wide the share would be 4.4, so the tile stays at 8; at
    // 1000 wide it would be 196.8, so it stops at 70 x 98. In a 220 x 80 box the budget is 80 - 39
    // = 41, less than 57.12, so the height rules and the width follows as 41 / 1.4.
    const std::vector<Case> cases{
        {25, 100, Mode::nothing, 1, 8, 11.2, "0/5"},
        {29, 100, Mode::nothing, 1, 8, 11.2, "0/5"},
        {30, 100, Mode::rowOnly, 1, 8, 11.2, "0/5"},
        // 79 wide: no title line, however high.
        {79, 100, Mode::rowOnly, 1, 14.2, 14.2 * 1.4, "0/5"},
        // Usable height H - 4: below 12 the count line, below 25 the row alone.
        {220, 15, Mode::countLine, 3, 8, 10, "Zerith Sockets (0/5)"},
        {220, 16, Mode::rowOnly, 3, 8, 10, "Zerith Sockets (0/5)"},
        {220, 28, Mode::rowOnly, 3, 8, 10, "Zerith Sockets (0/5)"},
        {220, 29, Mode::titled, 3, 8, 10, "Zerith Sockets (0/5)"},
        // 220 wide: w = (220 - 16) / 5 = 40.8, h = 57.12; budget H - 39.
        {220, 200, Mode::titled, 3, 40.8, 40.8 * 1.4, "Zerith Sockets (0/5)"},
        {220, 80, Mode::titled, 3, 41.0 / 1.4, 41, "Zerith Sockets (0/5)"},
        {220, unbounded, Mode::titled, 3, 40.8, 40.8 * 1.4, "Zerith Sockets (0/5)"},
        {150, 200, Mode::titled, 2, 27.6, 27.6 * 1.4, "0/5"},
        {199, 200, Mode::titled, 2, 37.4, 37.4 * 1.4, "0/5"},
        {1000, unbounded, Mode::titled, 3, 70, 98, "Zerith Sockets (0/5)"},
        {60, unbounded, Mode::rowOnly, 1, 10.4, 10.4 * 1.4, "0/5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const SocketZonesLayout layout = SocketZones::layoutFor(c.width, c.height);
        EXPECT_EQ(layout.mode, c.mode);
        EXPECT_EQ(layout.gap, c.gap);
        // The tile sizes come out of divisions and are compared with a tiny tolerance; the gaps
        // are whole numbers and must match exactly.
        EXPECT_NEAR(layout.tileWidth, c.tileWidth, 1e-9);
        EXPECT_NEAR(layout.tileHeight, c.tileHeight, 1e-9);
        // The width of 200 switches the title's size as well as its wording: 199 gives the bare
        // count at 7 px, 220 the full title at 9 px.
        EXPECT_EQ(layout.titlePx, c.width < 200 ? 7 : 9);
        EXPECT_EQ(SocketZones::titleFor(c.width, 0), c.title);
    }
    EXPECT_EQ(SocketZones::countLineFor(2), QStringLiteral("⬡ 2/5"));
}

TEST(SocketZones, ShownTextFollowsTheMode) {
    PlayerState side(test::plainCard("champion"), {}, Player::player1, "Mira");
    // One card in slot 1 makes the count 1, so the text shows that the block counts occupied
    // slots.
    side.socketSlots[1] = test::socketed(test::socketCard("s", true), {.slotIndex = 1});
    SocketZonesInputs inputs;
    inputs.side = &side;
    SocketZones zones(inputs);
    struct Case {
        int width;
        int height;
        QString text;
        bool tiles;
    };
    // A single block goes through these sizes in turn, so its tiles have to disappear and come
    // back: hidden, shown, hidden, shown, shown.
    for (const Case& c : std::vector<Case>{{25, 100, "", false},
                                           {79, 100, "", true},
                                           {220, 15, QStringLiteral("⬡ 1/5"), false},
                                           {220, 120, "Zerith Sockets (1/5)", true},
                                           {150, 120, "1/5", true}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        zones.resize(c.width, c.height);
        // Follows the resize, so the block takes the inputs in at its new size before its text is
        // read.
        zones.setInputs(inputs);
        EXPECT_EQ(zones.shownText(), c.text);
        for (SocketSlot* tile : zones.tiles()) {
            // The block itself is never shown, so isVisible would be false for every tile.
            // isVisibleTo asks whether the tile would appear if the block did.
            EXPECT_EQ(tile->isVisibleTo(&zones), c.tiles);
        }
    }
}

// What each of the four callbacks of a tile leads to.
struct Calls {
    // Each entry names the action and the slot it was given, so a callback wired to the wrong slot
    // shows up as a different text. The callbacks capture this object, which must therefore
    // outlive the block that holds them.
    std::vector<std::string> log;
    // Without the own actions, a block can still report taps on cards and picks of targets, since
    // those three callbacks are set in either case.
    SocketZonesInputs wire(SocketZonesInputs inputs, bool withOwnActions) {
        if (withOwnActions) {
            inputs.onEmptySlotTap = [this](int64_t slot) { log.push_back("empty " + std::to_string(slot)); };
            inputs.onToggleEnabled = [this](int64_t slot) { log.push_back("toggle " + std::to_string(slot)); };
            inputs.onCast = [this](int64_t slot, const QRect&) { log.push_back("cast " + std::to_string(slot)); };
        }
        inputs.onSocketedCardTap = [this](const CardModelPtr& card, const std::string& owner) {
            log.push_back("card " + card->id + " of " + owner);
        };
        inputs.onSocketTarget = [this](int64_t slot) { log.push_back("target " + std::to_string(slot)); };
        inputs.onDualSocket = [this](int64_t slot) { log.push_back("dual " + std::to_string(slot)); };
        return inputs;
    }
};

// Turns a callback into a text that the table can state. An unset one gives "-", which keeps it
// apart from one that is set but logs nothing. The log is cleared first, so the result belongs to
// this call alone.
std::string fire(const std::function<void()>& callback, Calls& calls) {
    if (!callback) {
        return "-";
    }
    calls.log.clear();
    callback();
    return calls.log.empty() ? "nothing" : calls.log.front();
}

TEST(SocketZones, SlotRoutingByMode) {
    // The side's name is what onSocketedCardTap reports as the owner, hence "of Mira" in the
    // expected texts.
    PlayerState side(test::plainCard("champion"), {}, Player::player2, "Mira");
    // Slot 0 empty, slot 1 holding a card.
    side.socketSlots[1] = test::socketed(test::socketCard("trap", true), {.slotIndex = 1});

    // The inputs that steer the routing, followed by what slot must then offer. The two target
    // modes have their own sets of valid slots, and chosen belongs to the dual mode only.
    struct Case {
        std::string name;
        bool readOnly;
        bool singleMode;
        std::set<int64_t> valid;
        bool dualMode;
        std::set<int64_t> dualValid;
        std::set<int64_t> chosen;
        int slot;
        // Primary, secondary, cast and toggle.
        std::string tap, cardTap, cast, toggle;
        bool targetable;
        bool selected;
    };
    // A slot is a target only if its mode is on and its index is in that mode's valid set; both
    // taps then confirm it, even on a read-only block. While either mode is on, cast and toggle
    // are unset for the other slots too, though an occupied one keeps its card tap. If both modes
    // claim a slot, the single one wins.
    const std::vector<Case> cases{
        {"own empty slot", false, false, {}, false, {}, {}, 0, "empty 0", "-", "-", "-", false, false},
        {"own occupied slot",
         false,
         false,
         {},
         false,
         {},
         {},
         1,
         "-",
         "card trap of Mira",
         "cast 1",
         "toggle 1",
         false,
         false},
        {"read-only empty slot", true, false, {}, false, {}, {}, 0, "-", "-", "-", "-", false, false},
        {"read-only occupied slot keeps the card tap",
         true,
         false,
         {},
         false,
         {},
         {},
         1,
         "-",
         "card trap of Mira",
         "-",
         "-",
         false,
         false},
        {"single target: both taps confirm",
         false,
         true,
         {1},
         false,
         {},
         {},
         1,
         "target 1",
         "target 1",
         "-",
         "-",
         true,
         false},
        {"single mode, not a target: no cast or toggle",
         false,
         true,
         {0},
         false,
         {},
         {},
         1,
         "-",
         "card trap of Mira",
         "-",
         "-",
         false,
         false},
        {"single mode, empty valid slot",
         false,
         true,
         {0},
         false,
         {},
         {},
         0,
         "target 0",
         "target 0",
         "-",
         "-",
         true,
         false},
        {"single target on a read-only block",
         true,
         true,
         {1},
         false,
         {},
         {},
         1,
         "target 1",
         "target 1",
         "-",
         "-",
         true,
         false},
        {"dual target", false, false, {}, true, {1}, {}, 1, "dual 1", "dual 1", "-", "-", true, false},
        {"dual target already chosen", false, false, {}, true, {1}, {1}, 1, "dual 1", "dual 1", "-", "-", true, true},
        {"dual mode, not a target",
         false,
         false,
         {},
         true,
         {0},
         {},
         1,
         "-",
         "card trap of Mira",
         "-",
         "-",
         false,
         false},
        {"valid slots without the mode count nothing",
         false,
         false,
         {1},
         false,
         {1},
         {1},
         1,
         "-",
         "card trap of Mira",
         "cast 1",
         "toggle 1",
         false,
         false},
        {"single wins over dual", false, true, {1}, true, {1}, {}, 1, "target 1", "target 1", "-", "-", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        SocketZonesInputs inputs;
        inputs.side = &side;
        inputs.readOnly = c.readOnly;
        inputs.socketTargetMode = c.singleMode;
        inputs.validTargetSlots = c.valid;
        inputs.dualSocketMode = c.dualMode;
        inputs.validDualSlots = c.dualValid;
        inputs.chosenDualSlots = c.chosen;
        // The column gives a read-only block none of the own actions; the block must not use
        // them even when they are given.
        SocketZones zones(calls.wire(inputs, true));
        // Asks for the slot's inputs directly with a size of its own, so the block needs neither a
        // box nor a visible tile.
        const SocketSlotInputs slot = zones.slotInputs(c.slot, 40, 56);
        EXPECT_EQ(fire(slot.onTap, calls), c.tap);
        EXPECT_EQ(fire(slot.onCardTap, calls), c.cardTap);
        // fire takes a callback without arguments, so this one is wrapped with an empty rectangle.
        // The wrapper is made only when the callback is set; otherwise an unset one would look set
        // and never give "-".
        EXPECT_EQ(fire(slot.onSelectForCast ? std::function<void()>([&] { slot.onSelectForCast(QRect()); })
                                            : std::function<void()>(),
                       calls),
                  c.cast);
        EXPECT_EQ(fire(slot.onToggleEnabled, calls), c.toggle);
        EXPECT_EQ(slot.isTargetable, c.targetable);
        EXPECT_EQ(slot.isTargetSelected, c.selected);
        // Whether a tile counts as the opponent's follows from readOnly and not from the player:
        // the side is player2 in every case.
        EXPECT_EQ(slot.isOpponent, c.readOnly);
        EXPECT_EQ(slot.slotIndex, c.slot);
    }
}

TEST(SocketZones, TilesTakeTheSidesValuesAndPalette) {
    PlayerState side(test::plainCard("champion"), {}, Player::player2, "Mira");
    // A value of its own, so that the tiles' currentFlow can be traced back to the side.
    side.currentFlow = 6;
    SocketZonesInputs inputs;
    inputs.side = &side;
    inputs.foePalette = true;
    inputs.phase = GamePhase::battlePhase;
    inputs.sidesTurn = true;
    SocketZones zones(inputs);
    zones.resize(220, 120);
    zones.setInputs(inputs);
    // In a box of 220 x 120 the height budget is 120 - 39 = 81, more than the 57.12 needed, so the
    // width decides and the tiles are 40.8 x 57.12.
    const SocketZonesLayout layout = zones.layout();
    for (int i = 0; i < SocketZones::kSlotCount; ++i) {
        const SocketSlotInputs& tile = zones.tiles()[static_cast<std::size_t>(i)]->inputs();
        EXPECT_EQ(tile.slotIndex, i);
        EXPECT_TRUE(tile.foePalette);
        EXPECT_EQ(tile.currentFlow, 6);
        EXPECT_EQ(tile.currentPhase, GamePhase::battlePhase);
        EXPECT_TRUE(tile.isOwnersTurn);
        EXPECT_DOUBLE_EQ(tile.width, layout.tileWidth);
        EXPECT_DOUBLE_EQ(tile.height, layout.tileHeight);
    }
    // In index order, left to right, gap apart.
    for (int i = 1; i < SocketZones::kSlotCount; ++i) {
        EXPECT_GT(zones.tiles()[static_cast<std::size_t>(i)]->x(), zones.tiles()[static_cast<std::size_t>(i - 1)]->x());
    }
}

} // namespace
} // namespace zd
