/*
 * Works out what a socket tile shows and what a tap on it does, purely from the inputs and with no
 * state of its own. computeSocketState() comes first, and its result feeds the border, the casting
 * checks and the tap routing; computeSocketSlotLook() runs them all and gathers the answers. The
 * state's card stays unset for an empty slot and for an opponent's face-down card, and the casting
 * checks and the routing rely on that to leave such slots alone.
 */
#include "screens/debug/widgets/socket_slot_state.h"

#include "platform/number_format.h"
#include "vfx/overlay_paint.h"

namespace zd {

namespace {

using overlay_paint::atOpacity;

constexpr QRgb kRed900 = 0xFFB71C1C;
constexpr QRgb kRed700 = 0xFFD32F2F;
constexpr QRgb kBlue900 = 0xFF0D47A1;
constexpr QRgb kBlue700 = 0xFF1976D2;
constexpr QRgb kGrey800 = 0xFF424242;
constexpr QRgb kGrey700 = 0xFF616161;
constexpr QRgb kGrey = 0xFF9E9E9E;
constexpr QRgb kGrey400 = 0xFFBDBDBD;
constexpr QRgb kCyan900 = 0xFF006064;
constexpr QRgb kCyan400 = 0xFF26C6DA;
constexpr QRgb kCyan = 0xFF00BCD4;
constexpr QRgb kRed = 0xFFF44336;
constexpr QRgb kAmber900 = 0xFFFF6F00;
constexpr QRgb kAmber = 0xFFFFC107;
constexpr QRgb kGreen900 = 0xFF1B5E20;
constexpr QRgb kGreen = 0xFF4CAF50;
constexpr QRgb kGreen400 = 0xFF66BB6A;

QColor opaque(QRgb rgb) { return QColor::fromRgba(rgb); }

// A card without a socket configuration fails both this test and the next, so neither one is the
// negation of the other.
bool hasContinuousConfig(const CardModel& card) { return card.socket_config && !card.socket_config->one_shot; }
bool hasOneShotConfig(const CardModel& card) { return card.socket_config && card.socket_config->one_shot; }

} // namespace

QColor socketPalette900(bool foePalette) { return opaque(foePalette ? kRed900 : kBlue900); }
QColor socketPalette700(bool foePalette) { return opaque(foePalette ? kRed700 : kBlue700); }

// Returns early for an empty slot and for a hidden card, then picks one look for a known card; the
// first matching case wins.
SocketState computeSocketState(const SocketSlotInputs& inputs) {
    SocketState state;
    if (!inputs.socketedCard) {
        state.backgroundColor = atOpacity(socketPalette900(inputs.foePalette), 0.3);
        state.icon = "add";
        return state;
    }
    const SocketedCard& socketed = *inputs.socketedCard;
    if (inputs.isOpponent && !socketed.isFaceUp) {
        // A hidden card is neither named nor drawn.
        state.backgroundColor = atOpacity(opaque(kGrey800), 0.6);
        state.icon = "help";
        // Leaves before state.card is set, so code that goes by the state cannot reveal the card.
        return state;
    }
    const CardModel& card = *socketed.card;
    state.card = socketed.card;
    state.isEnabled = socketed.isEnabled;
    state.isFaceUp = socketed.isFaceUp;
    // The toggle is offered only for the owner's own face-down one-shot card, in the main phase of
    // the owner's turn, and only where the inputs ask for it.
    state.showEnableToggle = inputs.offersEnableToggle && !inputs.isOpponent && hasOneShotConfig(card) &&
                             !socketed.isFaceUp && inputs.currentPhase == GamePhase::mainPhase && inputs.isOwnersTurn;
    if (!card.isSocket()) {
        state.backgroundColor = opaque(kGrey800);
        state.icon = "help_outline";
        state.indicatorColor = opaque(kGrey);
    } else if (hasContinuousConfig(card) && socketed.isFaceUp) {
        state.backgroundColor = atOpacity(opaque(kCyan900), 0.6);
        state.icon = "all_inclusive";
        state.indicatorColor = opaque(kCyan);
    } else if (!hasOneShotConfig(card)) {
        state.backgroundColor = opaque(kGrey800);
        state.icon = "memory";
        state.indicatorColor = opaque(kGrey);
    } else if (!socketed.isEnabled) {
        state.backgroundColor = atOpacity(opaque(kRed900), 0.4);
        state.icon = "block";
        state.indicatorColor = opaque(kRed);
    } else if (socketed.isInCooldown) {
        state.backgroundColor = atOpacity(opaque(kGrey700), 0.5);
        state.icon = "hourglass_empty";
        state.indicatorColor = opaque(kGrey400);
    } else {
        state.backgroundColor = atOpacity(opaque(kAmber900), 0.5);
        state.icon = "bolt";
        state.indicatorColor = opaque(kAmber);
    }
    return state;
}

// Says whether a tap may start a cast, leaving the cost aside. The card has to be the owner's,
// face down and of a castable kind, in the main phase of the owner's turn; a one-shot
// configuration alone does not make a card castable.
bool checkCanInteractForCast(const SocketSlotInputs& inputs, const SocketState& state) {
    if (!state.card) {
        return false;
    }
    const CardModel& card = *state.card;
    const bool castableKind = card.isUnit() || card.type == "spell" || card.isItem() || hasContinuousConfig(card);
    return castableKind && !state.isFaceUp && !inputs.isOpponent && inputs.currentPhase == GamePhase::mainPhase &&
           inputs.isOwnersTurn;
}

bool checkCastable(const SocketSlotInputs& inputs, const SocketState& state) {
    // The first check also guarantees that state.card is set before its cost is read. Flow equal
    // to the cost is enough.
    return checkCanInteractForCast(inputs, state) && inputs.currentFlow >= state.card->cost;
}

// The cases are ranked: a chosen target outranks a possible one, both outrank an empty slot that
// can be tapped, and a castable card comes after those. Each result holds the colour, the width
// and the glows, a glow being colour, blur and spread.
SocketBorder computeBorder(const SocketSlotInputs& inputs, const SocketState& state) {
    if (inputs.isTargetSelected) {
        return {opaque(kGreen), 2, {{atOpacity(opaque(kGreen), 0.6), 8, 2}}};
    }
    if (inputs.isTargetable) {
        return {opaque(kRed), 2, {{atOpacity(opaque(kRed), 0.6), 8, 2}}};
    }
    const bool empty = !inputs.socketedCard;
    if (empty && inputs.onTap) {
        return {opaque(kCyan400), 1.5, {{atOpacity(opaque(kCyan), 0.2), 4, 0}}};
    }
    if (checkCastable(inputs, state)) {
        return {opaque(kGreen400), 1.5, {{atOpacity(opaque(kGreen), 0.3), 4, 0}}};
    }
    if (empty) {
        return {socketPalette700(inputs.foePalette), 1, {}};
    }
    // A hidden card has no indicator colour, so its border takes the side's own colour.
    return {atOpacity(state.indicatorColor.value_or(socketPalette700(inputs.foePalette)), 0.7), 1, {}};
}

// Names a callback only if it is set, which lets the caller invoke it without testing.
SocketSlotTap routeSocketTap(const SocketSlotInputs& inputs, const SocketState& state) {
    // Targeting comes before everything else, so a card that could be cast is picked as a target
    // instead while targets are being chosen.
    if (inputs.isTargetable || inputs.isTargetSelected) {
        if (inputs.onCardTap) {
            return SocketSlotTap::onCardTap;
        }
        return inputs.onTap ? SocketSlotTap::onTap : SocketSlotTap::none;
    }
    if (!inputs.socketedCard) {
        return inputs.onTap ? SocketSlotTap::onTap : SocketSlotTap::none;
    }
    // Uses the check without the cost: a card costing 5 still opens the selection with 3 Flow.
    // When the selection callback is missing, the tap ends here and does not fall back to
    // onCardTap.
    if (checkCanInteractForCast(inputs, state)) {
        return inputs.onSelectForCast ? SocketSlotTap::onSelectForCast : SocketSlotTap::none;
    }
    if (state.card && (state.isFaceUp || !inputs.isOpponent)) {
        return inputs.onCardTap ? SocketSlotTap::onCardTap : SocketSlotTap::none;
    }
    return SocketSlotTap::none;
}

SocketSlotLook computeSocketSlotLook(const SocketSlotInputs& inputs) {
    SocketSlotLook look;
    look.state = computeSocketState(inputs);
    look.border = computeBorder(inputs, look.state);
    look.canInteractForCast = checkCanInteractForCast(inputs, look.state);
    look.castable = checkCastable(inputs, look.state);
    look.tap = routeSocketTap(inputs, look.state);
    look.empty = !inputs.socketedCard;
    if (inputs.isTargetSelected) {
        look.fill = atOpacity(opaque(kGreen900), 0.5);
    } else if (inputs.isTargetable) {
        look.fill = atOpacity(opaque(kRed900), 0.4);
    } else {
        look.fill = look.state.backgroundColor;
    }
    // The two width limits overlap: a tile 50 wide is full, one of 42 is compact but still shows
    // the art, and one of 39 is compact without it.
    look.compact = inputs.width < 45;
    const bool faceUp = inputs.socketedCard && inputs.socketedCard->isFaceUp;
    look.showCardArt = !look.empty && inputs.width >= 40 && (faceUp || !inputs.isOpponent);
    look.dimmed = look.showCardArt && !faceUp;
    look.showHiddenMarker = !look.empty && !faceUp && inputs.isOpponent;
    // faceUp is true only when there is a card, which makes the access behind it valid.
    const bool continuousFaceUp = faceUp && hasContinuousConfig(*inputs.socketedCard->card);
    look.flashColor = opaque(continuousFaceUp ? kCyan : kAmber);
    // Limited to the owner's side, so the cost of an opponent's hidden card never gets into the
    // look.
    if (!look.empty && !faceUp && !inputs.isOpponent) {
        look.fireCost = socketFireCost(*inputs.socketedCard->card);
        look.fireCostShort = look.fireCost && inputs.currentFlow < *look.fireCost;
    }
    return look;
}

// A cost of zero or less yields no value, so a free trigger gets neither a cost badge nor a
// tooltip.
std::optional<int64_t> socketFireCost(const CardModel& card) {
    if (!card.socket_config || !card.socket_config->one_shot || card.cost <= 0) {
        return std::nullopt;
    }
    return card.cost;
}

std::string socketFireCostText(const CardModel& card) {
    const std::optional<int64_t> cost = socketFireCost(card);
    if (!cost) {
        return {};
    }
    return "Pays " + formatNumber(*cost) + " Flow when it fires, or stays down";
}

} // namespace zd
