#pragma once

#include "models/ai_tags.h"
#include "models/card_art.h"
#include "models/card_effect.h"
#include "models/card_json.h"
#include "models/card_stats.h"
#include "models/cast_cost.h"
#include "models/item_config.h"
#include "models/trap_config.h"
#include "models/zerith_socket_config.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The immutable definition of one card. Every holder in a match shares one instance
// (CardModelPtr); nothing changes it after it is read or built. The kind of a card is
// decided by the predicates below, never stored: test isUnit before comparing the type word
// (a Major Arcana card with stats is a unit whatever its type).
struct CardModel {
    std::string id;
    std::string name;
    std::string type;
    std::optional<std::string> subtype;
    std::optional<std::vector<std::string>> unit_subtypes;
    std::string karma;
    int64_t cost = 0;
    std::string rarity;
    std::optional<std::string> suit;
    std::optional<CardStats> stats;
    std::vector<CardEffect> effects;
    std::string description;
    std::optional<std::string> flavor_text;
    std::optional<std::string> artist;
    std::string card_number;
    std::optional<bool> is_major_arcana;
    OptionalJson special_condition;
    std::optional<std::string> lore;
    std::optional<std::vector<std::string>> strategy_notes;
    std::optional<int64_t> deck_limit;
    std::optional<bool> is_starting_unit;
    std::optional<AITags> ai_tags;
    OptionalJson vfx_config;
    std::optional<CardArt> art;
    std::optional<ZerithSocketConfig> socket_config;
    std::optional<ItemConfig> item_config;
    std::optional<CastCost> cast_cost;
    std::optional<std::string> material;
    std::optional<std::vector<std::string>> basicAttackManifests;
    std::optional<TrapConfig> trap_config;

    // Card kinds.
    bool isUnit() const { return type == "unit" || (is_major_arcana.value_or(false) && stats.has_value()); }
    bool isItem() const { return type == "item" || type == "equipment"; }
    bool isEquipment() const { return isItem() && item_config && !item_config->possessed; }
    bool isTrap() const { return type == "trap"; }
    bool isSocket() const { return type == "socket" || type == "zerith_socket"; }
    bool isRelic() const { return type == "relic"; }
    bool isToken() const { return rarity == "token"; }

    std::vector<std::string> effectiveUnitSubtypes() const {
        return unit_subtypes.value_or(std::vector<std::string>{});
    }
    bool hasUnitSubtypes() const { return unit_subtypes && !unit_subtypes->empty(); }
    // The card's suit, else its stats' suit.
    bool hasSuit() const;
    // "♦", "♣", "♠" or "♥" for that suit; "?" for none or an unknown word.
    std::string suitSymbol() const;
    // The stats' list when not empty, else the card's list, else empty.
    std::vector<std::string> effectiveBasicAttackManifests() const;

    // Targeting, decided by the effects' trigger and target words.
    std::optional<std::string> targetingRequirement() const;
    bool requiresUnitTarget() const;
    bool requiresTilePlacement() const;
    bool requiresVisibleTileTarget() const;
    bool requiresDualZerithSocketTarget() const;
    bool requiresZerithSocketTarget() const;
    bool requiresFaceUpZerithSocketTarget() const;
    bool requiresSwapTarget() const;

    // Cast cost.
    bool hasCastCost() const { return cast_cost && !cast_cost->isFreeCost(); }
    bool requiresTribute() const { return cast_cost && cast_cost->requiresUnitSacrifice(); }
    bool requiresDiscard() const { return cast_cost && cast_cost->requiresDiscard(); }

    // Effect ids picked out of the raw vfx_config; no value when absent or not text.
    std::optional<std::string> impactVfxId() const;
    std::optional<std::string> equipVfxId() const;
    std::optional<std::string> unequipVfxId() const;
    std::optional<std::string> activatedAbilityVfxId() const;
    std::optional<std::string> activatedAbilityCastVfxId() const;

    // Reads a card document; throws CardJsonError (naming the card when it has a readable
    // id, and the key) on the first missing required key or wrongly typed value.
    static CardModel fromJson(const Json& json, const std::string& path = {});
    // Reads a card file's text (or a stored copy of it), source naming it in errors: refused
    // before anything is built when it nests too deep or is not JSON (JsonTextError), or when
    // its document is not an object or not a card (CardJsonError).
    static CardModel fromJsonText(std::string_view text, const std::string& source);
    // All 30 keys in declaration order.
    Json toJson() const;
    bool operator==(const CardModel&) const = default;
};

using CardModelPtr = std::shared_ptr<const CardModel>;

} // namespace zd
