#pragma once

#include "game/core/models/game_enums.h"
#include "models/card_model.h"

#include <cstdint>
#include <string>

namespace zd {

// A card sitting in one of a side's five socket slots. A one-shot socket is a trigger that waits
// face down and fires once when revealed; any other socket is continuous and works while it sits
// in its slot. How it behaves comes from the card's socket configuration.
class SocketedCard {
public:
    SocketedCard(CardModelPtr card, std::string instanceId, bool isEnabled, bool isFaceUp, Player owner,
                 int64_t slotIndex, int64_t socketedOnTurn);

    std::string instanceId;
    // Never null.
    CardModelPtr card;
    Player owner;
    // 0 to 4.
    int64_t slotIndex;
    int64_t socketedOnTurn;
    // A socket in cooldown cannot trigger; every socket starts in one.
    bool isInCooldown = true;
    bool isFaceUp;
    // The owner allows this trigger to fire.
    bool isEnabled;
    int64_t triggersThisTurn = 0;
    bool hasUsedIgnitionThisTurn = false;

    // True also for a card without a socket configuration.
    bool isOneShot() const;
    bool isTrigger() const;
    bool isContinuous() const;
    bool isZerithSocket() const;

    // Whether the trigger may fire now; the turn number plays no part.
    bool canTriggerOnTurn(int64_t turnNumber) const;
    // Reveals the socket; the reveal counts as this turn's trigger.
    void flipFaceUp();
    // Switches a face-down trigger on or off; continuous sockets and revealed triggers cannot be
    // switched (false, nothing changed).
    bool toggleEnabled();

    // "Trigger (One-Shot)", "Continuous", "Unknown" or "Non-Socket Card".
    std::string socketTypeDisplay() const;
    std::string toString() const;
    Json toJson() const;
};

} // namespace zd
