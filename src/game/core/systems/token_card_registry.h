#pragma once

#include "game/core/models/ordered_hash_map.h"
#include "game/core/systems/rule_hooks.h"
#include "models/card_model.h"

#include <string>
#include <vector>

namespace zd {

// The token cards of a match's card pool, by card id, for the abilities that summon tokens.
class TokenCardRegistry {
public:
    explicit TokenCardRegistry(RuleLogCallback log = {});

    // Registers every card of the pool whose rarity is "token"; a later card of the same id
    // replaces an earlier one.
    void registerTokenCards(const std::vector<CardModelPtr>& cardPool);

    // The token card with that id, or nullptr; logs whether it was found.
    CardModelPtr getTokenCard(const std::string& id) const;

    // getTokenCard as a hook; the registry must outlive it.
    TokenLookup lookup() const;

private:
    void _log(const std::string& text) const;

    RuleLogCallback m_log;
    OrderedHashMap<std::string, CardModelPtr> m_tokens;
};

} // namespace zd
