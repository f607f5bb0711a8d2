/*
 * Tests of the functions that decide how a socket slot looks and what a tap on it does, with no
 * widget involved. Each case is a small setup with defaults, which inputsFor turns into the full
 * inputs; computeSocketSlotLook then returns the state, border, fill, art flags and tap route in
 * one result. Two tables run through most of the combinations, and the shorter tests cover the tap
 * fallback, the missing toggle, the glows and the target fills. The callbacks are empty, since the
 * tests read only which one would be chosen.
 */
#include "screens/debug/widgets/socket_slot_state.h"

#include "support/test_socket_cards.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zd {
namespace {

using test::costedCard;
using test::SlotEntry;
using test::socketCard;
using test::socketed;

// Turns a colour into text so that a failed row prints readable hex with the alpha first. Leading
// zeros are dropped, so kNoDot prints as 0, while both sides of a comparison go through the same
// conversion.
std::string hex(QRgb rgba) { return QString::number(rgba, 16).toUpper().toStdString(); }

// Which callbacks the socket block hands the tile.
enum class Hooks {
    local,    // the local side: all four
    cardOnly, // the opponent's side: the card tap only
    none,
};

// The defaults describe an empty slot on the local side in its owner's main phase, with Flow 5 and
// a width of 50. A row names only what differs, so changing a default changes the meaning of many
// rows at once.
struct SlotCase {
    std::optional<SocketedCard> card = std::nullopt;
    bool opponent = false;
    bool topPanel = false;
    GamePhase phase = GamePhase::mainPhase;
    bool ownersTurn = true;
    int64_t flow = 5;
    double width = 50;
    Hooks hooks = Hooks::local;
    bool targetable = false;
    bool selected = false;
};

// Maps the case onto the real inputs. The height follows from the width, so the default of 50
// gives 70, and a row that narrows the slot keeps its proportions.
SocketSlotInputs inputsFor(const SlotCase& setup) {
    SocketSlotInputs inputs;
    inputs.socketedCard = setup.card;
    inputs.isOpponent = setup.opponent;
    inputs.foePalette = setup.topPanel;
    inputs.currentPhase = setup.phase;
    inputs.isOwnersTurn = setup.ownersTurn;
    inputs.currentFlow = setup.flow;
    inputs.width = setup.width;
    inputs.height = setup.width * 1.4;
    inputs.isTargetable = setup.targetable;
    inputs.isTargetSelected = setup.selected;
    // The sets of callbacks build on each other: cardOnly gets the card tap, local gets that and
    // three more, none gets nothing. Whether a callback is set matters to the routing, as the
    // fallback test below shows.
    if (setup.hooks != Hooks::none) {
        inputs.onCardTap = [] {};
    }
    if (setup.hooks == Hooks::local) {
        inputs.onTap = [] {};
        inputs.onSelectForCast = [](const QRect&) {};
        inputs.onToggleEnabled = [] {};
    }
    return inputs;
}

// Stands for "no indicator colour" in the tables. It works because the expected dots are all
// opaque colours, none of which is 0.
constexpr QRgb kNoDot = 0;

// The state, border and routing rules, one row per case: the inputs, then the fill, icon, dot,
// toggle, border (colour, width, glows) and the callback a tap calls.
TEST(SocketSlotState, StateBorderAndTapTable) {
    // The costs matter against the default Flow of 5: the unit at 3, the spell at 2 and the item
    // at 1 are within reach, while the continuous socket costs 6 and its castable row has to raise
    // the Flow to 6.
    const auto unit = costedCard("pikeman", "unit", 3);
    const auto spell = costedCard("spark", "spell", 2);
    const auto item = costedCard("lantern", "item", 1);
    const auto relic = costedCard("old_relic", "relic", 1);
    const auto trigger = socketCard("ward", true, 4);
    const auto continuous = socketCard("well", false, 6);
    auto bare = costedCard("bare_socket", "zerith_socket", 1); // a socket card without configuration

    // Entries shared by the rows. They name the flags a row depends on; whatever is left out keeps
    // the default of SlotEntry.
    const SlotEntry down{};
    const SlotEntry up{.faceUp = true};
    const SlotEntry armed{.faceUp = false, .enabled = true, .inCooldown = false};
    const SlotEntry disarmed{.faceUp = false, .enabled = false, .inCooldown = false};
    const SlotEntry cooling{.faceUp = false, .enabled = true, .inCooldown = true};

    // The fields are filled by position in each row, so their order here must match the tables'
    // values; swapping two colours would still compile.
    struct Row {
        const char* what;
        SlotCase setup;
        QRgb background;
        const char* icon;
        QRgb dot;
        bool toggle;
        QRgb border;
        double borderWidth;
        size_t glows;
        SocketSlotTap tap;
    };
    // The first byte of a colour is its alpha: 0x4D is 77 of 255, about 30 %, 0x99 is 60 % and
    // 0xB3 about 70 %. The unit rows show the cost limit: with Flow 3 for a cost of 3 the border
    // is green and 1.5 wide, with Flow 2 it falls back to the grey default, yet the tap still
    // selects the card for casting. A wrong phase or turn changes the tap as well, to the plain
    // card tap.
    const Row rows[] = {
        // Empty slots: the palette 900 at 30 %; the socketing tap gets the cyan border.
        {"empty local (blue)", {}, 0x4D0D47A1, "add", kNoDot, false, 0xFF26C6DA, 1.5, 1, SocketSlotTap::onTap},
        {"empty opponent (red)",
         {.opponent = true, .topPanel = true, .hooks = Hooks::cardOnly},
         0x4DB71C1C,
         "add",
         kNoDot,
         false,
         0xFFD32F2F,
         1,
         0,
         SocketSlotTap::none},
        // Hidden: grey 800 at 60 %, no dot, default border at 70 %, taps ignored.
        {"opponent face-down",
         {.card = socketed(trigger, down), .opponent = true, .topPanel = true, .hooks = Hooks::cardOnly},
         0x99424242,
         "help",
         kNoDot,
         false,
         0xB3D32F2F,
         1,
         0,
         SocketSlotTap::none},
        {"opponent face-down, targetable",
         {.card = socketed(trigger, down), .opponent = true, .hooks = Hooks::cardOnly, .targetable = true},
         0x99424242,
         "help",
         kNoDot,
         false,
         0xFFF44336,
         2,
         1,
         SocketSlotTap::onCardTap},
        {"opponent face-up unit shows the card",
         {.card = socketed(unit, up), .opponent = true, .hooks = Hooks::cardOnly},
         0xFF424242,
         "help_outline",
         0xFF9E9E9E,
         false,
         0xB39E9E9E,
         1,
         0,
         SocketSlotTap::onCardTap},
        // The local side's castable cards.
        {"face-down unit, Flow reaches the cost",
         {.card = socketed(unit, down), .flow = 3},
         0xFF424242,
         "help_outline",
         0xFF9E9E9E,
         false,
         0xFF66BB6A,
         1.5,
         1,
         SocketSlotTap::onSelectForCast},
        {"face-down unit, Flow short: selected all the same",
         {.card = socketed(unit, down), .flow = 2},
         0xFF424242,
         "help_outline",
         0xFF9E9E9E,
         false,
         0xB39E9E9E,
         1,
         0,
         SocketSlotTap::onSelectForCast},
        {"face-down spell",
         {.card = socketed(spell, down)},
         0xFF424242,
         "help_outline",
         0xFF9E9E9E,
         false,
         0xFF66BB6A,
         1.5,
         1,
         SocketSlotTap::onSelectForCast},
        {"face-down item",
         {.card = socketed(item, down)},
         0xFF424242,
         "help_outline",
         0xFF9E9E9E,
         false,
         0xFF66BB6A,
         1.5,
         1,
         SocketSlotTap::onSelectForCast},
        {"face-down spell outside the main phase",
         {.card = socketed(spell, down), .phase = GamePhase::battlePhase},
         0xFF424242,
         "help_outline",
         0xFF9E9E9E,
         false,
         0xB39E9E9E,
         1,
         0,
         SocketSlotTap::onCardTap},
        {"face-down spell in the other side's turn",
         {.card = socketed(spell, down), .ownersTurn = false},
         0xFF424242,
         "help_outline",
         0xFF9E9E9E,
         false,
         0xB39E9E9E,
         1,
         0,
         SocketSlotTap::onCardTap},
        {"face-down card of another kind is only shown",
         {.card = socketed(relic, down)},
         0xFF424242,
         "help_outline",
         0xFF9E9E9E,
         false,
         0xB39E9E9E,
         1,
         0,
         SocketSlotTap::onCardTap},
        // Continuous sockets.
        {"face-up continuous",
         {.card = socketed(continuous, up)},
         0x99006064,
         "all_inclusive",
         0xFF00BCD4,
         false,
         0xB300BCD4,
         1,
         0,
         SocketSlotTap::onCardTap},
        {"face-down continuous can be cast",
         {.card = socketed(continuous, down), .flow = 6},
         0xFF424242,
         "memory",
         0xFF9E9E9E,
         false,
         0xFF66BB6A,
         1.5,
         1,
         SocketSlotTap::onSelectForCast},
        {"socket card without configuration",
         {.card = socketed(bare, down)},
         0xFF424242,
         "memory",
         0xFF9E9E9E,
         false,
         0xB39E9E9E,
         1,
         0,
         SocketSlotTap::onCardTap},
        // One-shot sockets: armed, disarmed, cooling down; the toggle only in the owner's main phase.
        {"armed one-shot",
         {.card = socketed(trigger, armed)},
         0x80FF6F00,
         "bolt",
         0xFFFFC107,
         true,
         0xB3FFC107,
         1,
         0,
         SocketSlotTap::onCardTap},
        {"disarmed one-shot",
         {.card = socketed(trigger, disarmed)},
         0x66B71C1C,
         "block",
         0xFFF44336,
         true,
         0xB3F44336,
         1,
         0,
         SocketSlotTap::onCardTap},
        {"one-shot in cooldown",
         {.card = socketed(trigger, cooling)},
         0x80616161,
         "hourglass_empty",
         0xFFBDBDBD,
         true,
         0xB3BDBDBD,
         1,
         0,
         SocketSlotTap::onCardTap},
        {"disarmed beats cooldown",
         {.card = socketed(trigger, {.enabled = false, .inCooldown = true})},
         0x66B71C1C,
         "block",
         0xFFF44336,
         true,
         0xB3F44336,
         1,
         0,
         SocketSlotTap::onCardTap},
        {"armed one-shot in the other side's turn: no toggle",
         {.card = socketed(trigger, armed), .ownersTurn = false},
         0x80FF6F00,
         "bolt",
         0xFFFFC107,
         false,
         0xB3FFC107,
         1,
         0,
         SocketSlotTap::onCardTap},
        {"armed one-shot in another phase: no toggle",
         {.card = socketed(trigger, armed), .phase = GamePhase::drawPhase},
         0x80FF6F00,
         "bolt",
         0xFFFFC107,
         false,
         0xB3FFC107,
         1,
         0,
         SocketSlotTap::onCardTap},
        {"revealed one-shot has no toggle",
         {.card = socketed(trigger, up)},
         0x80FF6F00,
         "bolt",
         0xFFFFC107,
         false,
         0xB3FFC107,
         1,
         0,
         SocketSlotTap::onCardTap},
        // Targeting: the selected look wins; either routes to the card tap, else the tap.
        {"selected and targetable: green",
         {.card = socketed(trigger, armed), .targetable = true, .selected = true},
         0x80FF6F00,
         "bolt",
         0xFFFFC107,
         true,
         0xFF4CAF50,
         2,
         1,
         SocketSlotTap::onCardTap},
        {"targetable empty slot",
         {.targetable = true},
         0x4D0D47A1,
         "add",
         kNoDot,
         false,
         0xFFF44336,
         2,
         1,
         SocketSlotTap::onCardTap},
        {"selected empty slot",
         {.selected = true},
         0x4D0D47A1,
         "add",
         kNoDot,
         false,
         0xFF4CAF50,
         2,
         1,
         SocketSlotTap::onCardTap},
    };
    for (const Row& row : rows) {
        // Adds the row's description to each failure, since all rows share the expectations below.
        SCOPED_TRACE(row.what);
        const SocketSlotLook look = computeSocketSlotLook(inputsFor(row.setup));
        // This is the state's own background, before any targeting: a targetable empty slot still
        // expects the blue here, while the fill that replaces it is tested separately at the end.
        EXPECT_EQ(hex(look.state.backgroundColor.rgba()), hex(row.background));
        EXPECT_EQ(look.state.icon, row.icon);
        // The indicator colour is optional. An absent one is turned into kNoDot so that it can be
        // compared with the table like any other value.
        EXPECT_EQ(hex(look.state.indicatorColor ? look.state.indicatorColor->rgba() : kNoDot), hex(row.dot));
        EXPECT_EQ(look.state.showEnableToggle, row.toggle);
        EXPECT_EQ(hex(look.border.color.rgba()), hex(row.border));
        EXPECT_DOUBLE_EQ(look.border.width, row.borderWidth);
        // Only the number of glows is checked here; their colour, blur and spread have a test of
        // their own.
        EXPECT_EQ(look.border.shadows.size(), row.glows);
        EXPECT_EQ(look.tap, row.tap);
    }
}

// Targeting without a card tap falls back to the tap, and with neither callback the tap does nothing.
TEST(SocketSlotState, TargetTapFallsBackToTheTap) {
    // Begins with a targetable card and no callbacks, then adds them one at a time. The same
    // inputs go from no action to the tap and then to the card tap, which shows that the card tap
    // wins once both are set.
    SocketSlotInputs inputs = inputsFor({.card = socketed(socketCard("ward", true), {.faceUp = false}),
                                         .opponent = true,
                                         .hooks = Hooks::none,
                                         .targetable = true});
    // The state is computed anew for each check because the inputs have changed since the last
    // one.
    EXPECT_EQ(routeSocketTap(inputs, computeSocketState(inputs)), SocketSlotTap::none);
    inputs.onTap = [] {};
    EXPECT_EQ(routeSocketTap(inputs, computeSocketState(inputs)), SocketSlotTap::onTap);
    inputs.onCardTap = [] {};
    EXPECT_EQ(routeSocketTap(inputs, computeSocketState(inputs)), SocketSlotTap::onCardTap);
}

// The glows: a chosen target and a valid target glow 8 wide with a spread of 2; the socketing
// and castable borders 4 wide without spread.
// A match that does not offer the switch (a networked one) draws no toggle, armed or not.
TEST(SocketSlotState, NoToggleWhereTheMatchOffersNone) {
    const auto trigger = socketCard("ward", true, 4);
    // An armed, face-down one-shot in the owner's main phase, the case in which the toggle is
    // normally drawn. The first expectation confirms that, so the second can only fail or pass
    // because of the flag.
    SocketSlotInputs inputs =
        inputsFor({.card = socketed(trigger, {.faceUp = false, .enabled = true, .inCooldown = false})});
    EXPECT_TRUE(computeSocketSlotLook(inputs).state.showEnableToggle);
    // The one input that changes between the two checks; card, phase and turn stay as they were.
    inputs.offersEnableToggle = false;
    EXPECT_FALSE(computeSocketSlotLook(inputs).state.showEnableToggle);
}

TEST(SocketSlotState, BorderGlows) {
    // Takes the first glow with at, which throws when there is none, so a border that lost its
    // glow fails the test instead of reading past the end.
    const auto glowOf = [](const SlotCase& setup) {
        return computeSocketSlotLook(inputsFor(setup)).border.shadows.at(0);
    };
    EXPECT_EQ(glowOf({.selected = true}), (SocketGlow{QColor::fromRgba(0x994CAF50), 8, 2}));
    EXPECT_EQ(glowOf({.targetable = true}), (SocketGlow{QColor::fromRgba(0x99F44336), 8, 2}));
    // The defaults give an empty local slot, whose tap leads to socketing; its cyan glow has an
    // alpha of 0x33, or 20 %.
    EXPECT_EQ(glowOf({}), (SocketGlow{QColor::fromRgba(0x3300BCD4), 4, 0}));
    // A face-down spell of cost 1 is well within the default Flow of 5, so the castable green
    // applies, at an alpha of 0x4D, about 30 %.
    EXPECT_EQ(glowOf({.card = socketed(costedCard("spark", "spell", 1), {})}),
              (SocketGlow{QColor::fromRgba(0x4D4CAF50), 4, 0}));
}

// What the tile draws of the card: art for a visible or owned card at least 40 wide, dimmed when
// face-down, the hidden marker on the opponent's face-down card, the flash colour.
TEST(SocketSlotState, ArtDimmingMarkerAndFlashColour) {
    const auto continuous = socketCard("well", false);
    const auto trigger = socketCard("ward", true);
    // The four flags stand side by side in the rows, in the order compact, art, dimmed, marker.
    struct Row {
        const char* what;
        SlotCase setup;
        bool compact, art, dimmed, marker;
        QRgb flash;
    };
    // The widths test two separate limits. At 44 the slot is already compact but still shows art;
    // at 39 it falls below 40 and loses the art, and with it the dimming, although the card is
    // still face-down. The opponent's rows show that the hidden marker and the art exclude each
    // other there: turning the card up swaps one for the other.
    const Row rows[] = {
        {"empty", {}, false, false, false, false, 0xFFFFC107},
        {"own face-down", {.card = socketed(trigger, {})}, false, true, true, false, 0xFFFFC107},
        {"own face-down at 44 wide: compact, art",
         {.card = socketed(trigger, {}), .width = 44},
         true,
         true,
         true,
         false,
         0xFFFFC107},
        {"own face-down at 39 wide: no art",
         {.card = socketed(trigger, {}), .width = 39},
         true,
         false,
         false,
         false,
         0xFFFFC107},
        {"opponent face-down",
         {.card = socketed(trigger, {}), .opponent = true},
         false,
         false,
         false,
         true,
         0xFFFFC107},
        {"opponent face-up",
         {.card = socketed(trigger, {.faceUp = true}), .opponent = true},
         false,
         true,
         false,
         false,
         0xFFFFC107},
        {"face-up continuous flashes cyan",
         {.card = socketed(continuous, {.faceUp = true})},
         false,
         true,
         false,
         false,
         0xFF00BCD4},
        {"face-down continuous flashes amber",
         {.card = socketed(continuous, {})},
         false,
         true,
         true,
         false,
         0xFFFFC107},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const SocketSlotLook look = computeSocketSlotLook(inputsFor(row.setup));
        EXPECT_EQ(look.compact, row.compact);
        EXPECT_EQ(look.showCardArt, row.art);
        EXPECT_EQ(look.dimmed, row.dimmed);
        EXPECT_EQ(look.showHiddenMarker, row.marker);
        // Cyan is expected only for a continuous card lying face-up; the same card face-down, a
        // one-shot and an empty slot all flash amber.
        EXPECT_EQ(hex(look.flashColor.rgba()), hex(row.flash));
    }
}

// The target looks replace the slot's own fill.
TEST(SocketSlotState, TargetFills) {
    // With both flags set the green of the selection wins over the red of a valid target, as it
    // does for the border.
    EXPECT_EQ(hex(computeSocketSlotLook(inputsFor({.targetable = true, .selected = true})).fill.rgba()),
              hex(0x801B5E20));
    EXPECT_EQ(hex(computeSocketSlotLook(inputsFor({.targetable = true})).fill.rgba()), hex(0x66B71C1C));
    // Without either flag the fill is the slot's own background, the same 0x4D0D47A1 that the
    // first table expects for an empty local slot.
    EXPECT_EQ(hex(computeSocketSlotLook(inputsFor({})).fill.rgba()), hex(0x4D0D47A1));
}

} // namespace
} // namespace zd
