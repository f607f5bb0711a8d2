/*
 * Answers what kind of socket a card is and whether it may fire, and changes the enabled and
 * face-up state of triggers. The kind comes from the card's optional socket configuration, which
 * the predicates test before reading, and the other methods build on those predicates. flipFaceUp
 * checks nothing itself, so canTriggerOnTurn has to be asked before it.
 */
#include "game/socketed_card.h"

#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace zd {

SocketedCard::SocketedCard(CardModelPtr card, std::string instanceId, bool isEnabled, bool isFaceUp, Player owner,
                           int64_t slotIndex, int64_t socketedOnTurn)
    : instanceId(std::move(instanceId)), card(std::move(card)), owner(owner), slotIndex(slotIndex),
      socketedOnTurn(socketedOnTurn), isFaceUp(isFaceUp), isEnabled(isEnabled) {}

bool SocketedCard::isOneShot() const { return !card->socket_config || card->socket_config->one_shot; }

// Stricter than isOneShot: a card without a configuration is no trigger, so code past this test
// may dereference socket_config.
bool SocketedCard::isTrigger() const { return card->socket_config && card->socket_config->one_shot; }

bool SocketedCard::isContinuous() const { return card->socket_config && !card->socket_config->one_shot; }

bool SocketedCard::isZerithSocket() const { return card->isSocket(); }

bool SocketedCard::canTriggerOnTurn(int64_t /*turnNumber*/) const {
    if (!isTrigger() || !isEnabled || isFaceUp || isInCooldown) {
        return false;
    }
    // No limit in the configuration means no cap; with a limit of 1, a count of 0 passes and a
    // count of 1 does not.
    const auto& limit = card->socket_config->triggers_per_turn;
    return !limit || triggersThisTurn < *limit;
}

void SocketedCard::flipFaceUp() {
    isFaceUp = true;
    ++triggersThisTurn;
}

bool SocketedCard::toggleEnabled() {
    if (!isTrigger() || isFaceUp) {
        return false;
    }
    isEnabled = !isEnabled;
    return true;
}

std::string SocketedCard::socketTypeDisplay() const {
    if (!isZerithSocket()) {
        return "Non-Socket Card";
    }
    if (isContinuous()) {
        return "Continuous";
    }
    // Reached by a socket card that is not continuous, so a configuration found here can only be a
    // one-shot one.
    if (!card->socket_config) {
        return "Unknown";
    }
    return "Trigger (One-Shot)";
}

std::string SocketedCard::toString() const {
    const auto flag = [](bool value) { return value ? std::string("true") : std::string("false"); };
    return "SocketedCard(" + card->name + ", slot:" + formatNumber(slotIndex) + ", type:" + socketTypeDisplay() +
           ", enabled:" + flag(isEnabled) + ", faceUp:" + flag(isFaceUp) + ")";
}

Json SocketedCard::toJson() const {
    Json json = Json::object();
    json["instanceId"] = instanceId;
    json["cardId"] = card->id;
    json["owner"] = std::string(zd::toString(owner));
    json["slotIndex"] = slotIndex;
    json["socketedOnTurn"] = socketedOnTurn;
    json["isFaceUp"] = isFaceUp;
    json["isEnabled"] = isEnabled;
    json["triggersThisTurn"] = triggersThisTurn;
    json["hasUsedIgnitionThisTurn"] = hasUsedIgnitionThisTurn;
    json["isInCooldown"] = isInCooldown;
    return json;
}

} // namespace zd
