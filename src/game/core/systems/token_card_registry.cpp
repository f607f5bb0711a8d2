/*
 * Keeps the token cards of a card pool by id and hands them out to the abilities that summon them.
 * Registration has to come before the first lookup, and a further call adds to the cards already
 * held.
 */
#include "game/core/systems/token_card_registry.h"

namespace zd {

TokenCardRegistry::TokenCardRegistry(RuleLogCallback log) : m_log(std::move(log)) {}

void TokenCardRegistry::registerTokenCards(const std::vector<CardModelPtr>& cardPool) {
    for (const auto& card : cardPool) {
        if (card && card->rarity == "token") {
            m_tokens.insert_or_assign(card->id, card);
        }
    }
}

CardModelPtr TokenCardRegistry::getTokenCard(const std::string& id) const {
    if (const CardModelPtr* found = m_tokens.get(id)) {
        _log("[BattleAbility] Found token card: " + id);
        return *found;
    }
    _log("[BattleAbility] Token card not found: " + id);
    std::string available;
    // A miss also logs every registered id, which tells a misspelt id from a pool that was never
    // registered.
    for (const auto& [tokenId, card] : m_tokens) {
        if (!available.empty()) {
            available += ", ";
        }
        available += tokenId;
    }
    _log("[BattleAbility] Available tokens: " + available);
    return nullptr;
}

TokenLookup TokenCardRegistry::lookup() const {
    return [this](const std::string& id) { return getTokenCard(id); };
}

void TokenCardRegistry::_log(const std::string& text) const {
    if (m_log) {
        m_log(text);
    }
}

} // namespace zd
