#pragma once

// What one socket slot tile shows and what a tap on it calls, worked out from the tile's inputs
// without a widget: the slot's fill, icon and status dot, whether the power toggle is due, the
// border with its glows, the cast tests and the tap routing. The tile (SocketSlot) paints this
// look and keeps the state that outlives a rebuild (the last card, the flash, the severance).

#include "game/core/models/game_enums.h"
#include "game/socketed_card.h"
#include "models/card_model.h"

#include <QColor>
#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// The inputs of one tile, made afresh by the socket block on every rebuild.
struct SocketSlotInputs {
    // None for an empty slot.
    std::optional<SocketedCard> socketedCard;
    // 0..4; the tile shows slotIndex + 1.
    int64_t slotIndex = 0;
    // The slot belongs to the local human's opponent: its face-down cards are hidden.
    bool isOpponent = false;
    // The slot's side is not the person's team (red palette); else the own team's (blue palette).
    bool foePalette = false;
    GamePhase currentPhase = GamePhase::mainPhase;
    // It is the turn of the player who owns the slot.
    bool isOwnersTurn = false;
    // The owner's current Flow.
    int64_t currentFlow = 0;
    // The tile's size in logical pixels.
    double width = 50;
    double height = 70;

    // Primary tap: socket the selected hand card into an empty slot, or confirm a target.
    std::function<void()> onTap;
    // Tap on a visible occupied slot (show the card), or the targeting callback.
    std::function<void()> onCardTap;
    // Selects the face-down socketed card for casting; gets the slot's screen rectangle.
    std::function<void(const QRect&)> onSelectForCast;
    // The power toggle under the tile: arm or disarm a face-down one-shot socket.
    std::function<void()> onToggleEnabled;
    // Whether the match offers the toggle at all (a networked match does not).
    bool offersEnableToggle = true;

    // A valid target of the running socket targeting.
    bool isTargetable = false;
    // Already chosen in a running two-socket selection.
    bool isTargetSelected = false;
};

// The visual state of the slot.
struct SocketState {
    // The tile's fill.
    QColor backgroundColor;
    // The Material icon in the centre of the tile.
    std::string icon;
    // The status dot at the top right; none: no dot.
    std::optional<QColor> indicatorColor;
    bool showEnableToggle = false;
    bool isEnabled = true;
    bool isFaceUp = false;
    // The card shown; null for an empty or hidden slot.
    CardModelPtr card;
    bool operator==(const SocketState&) const = default;
};

// A glow cast around the tile.
struct SocketGlow {
    QColor color;
    double blurRadius = 0;
    double spread = 0;
    bool operator==(const SocketGlow&) const = default;
};

struct SocketBorder {
    QColor color;
    double width = 1;
    std::vector<SocketGlow> shadows;
    bool operator==(const SocketBorder&) const = default;
};

// The callback a tap on the tile calls (none: the tap is ignored).
enum class SocketSlotTap { none, onTap, onCardTap, onSelectForCast };

// The slot's palette: red for the upper part of the panel, blue for the lower.
QColor socketPalette900(bool foePalette);
QColor socketPalette700(bool foePalette);

// The first matching row of the state table: empty, hidden, not a socket card, continuous face
// up, any other card that is no one-shot socket, then a one-shot socket disarmed, cooling down or
// armed.
SocketState computeSocketState(const SocketSlotInputs& inputs);

// The face-down card of the local side that can be cast from the slot now: a unit, a spell, an
// item or a continuous socket, in the owner's own main phase.
bool checkCanInteractForCast(const SocketSlotInputs& inputs, const SocketState& state);
// The same, and the owner's Flow reaches the card's cost.
bool checkCastable(const SocketSlotInputs& inputs, const SocketState& state);

// The border: a chosen target, a valid target, else by the slot's own state.
SocketBorder computeBorder(const SocketSlotInputs& inputs, const SocketState& state);

// What a tap on the tile calls, given which callbacks the inputs hold. The Flow plays no part:
// a face-down castable card is selected whatever the Flow.
SocketSlotTap routeSocketTap(const SocketSlotInputs& inputs, const SocketState& state);

// Everything one build of the tile needs, worked out once.
struct SocketSlotLook {
    SocketState state;
    SocketBorder border;
    bool canInteractForCast = false;
    bool castable = false;
    SocketSlotTap tap = SocketSlotTap::none;
    // The tile's own fill: the target looks over the state's colour.
    QColor fill;
    bool empty = true;
    // Narrower than 45: smaller icon, dot, number and marker, no name label.
    bool compact = false;
    // The card's art (or type icon) is drawn: occupied, at least 40 wide, and face-up or the
    // owner's own.
    bool showCardArt = false;
    // The owner looks at a face-down card the opponent cannot see.
    bool dimmed = false;
    // The crossed-eye marker of an opponent's face-down card.
    bool showHiddenMarker = false;
    // The colour of a new card's flash: cyan for a face-up continuous socket, else amber.
    QColor flashColor;
    // The Flow the owner's own face-down trigger socket pays when it fires (none: it pays
    // nothing, or the viewer may not see the card), and whether the owner's Flow falls short of
    // it now, so the trigger would stay down.
    std::optional<int64_t> fireCost;
    bool fireCostShort = false;
    bool operator==(const SocketSlotLook&) const = default;
};

// The Flow a trigger socket card pays when it fires; none for any other card or a free one.
std::optional<int64_t> socketFireCost(const CardModel& card);
// "Pays 2 Flow when it fires, or stays down": the line the slot's tooltip and the socketing
// dialog show; empty when the card pays nothing when it fires.
std::string socketFireCostText(const CardModel& card);

SocketSlotLook computeSocketSlotLook(const SocketSlotInputs& inputs);

} // namespace zd
