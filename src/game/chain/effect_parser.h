#pragma once

#include "game/chain/chain_system.h"
#include "models/card_effect.h"
#include "models/card_model.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

class UnitOnBoard;

// Turns a card's effect list into the effects a chain can collect, offer and activate. The
// kind and speed of an effect follow from its trigger word alone (and, for speed, whether
// the card is a trap); passive and continuous effects never reach a chain and give nothing.
//
// The chain asks for the effects of every unit on the board at every event, so each card is
// parsed once and the result kept, keyed by the card record itself (cards never change once
// built). Every call still hands out new effect objects, stamped with the owner and the
// source unit it was asked for: two calls for the same card give equal but distinct effects.
class EffectParser {
public:
    EffectParser() = delete;

    // The parsed effects of the card, in the card's order; empty for a null card.
    static std::vector<ActivatableEffectPtr> getCardEffects(const CardModelPtr& card, Player owner,
                                                            const std::shared_ptr<UnitOnBoard>& sourceUnit = nullptr);
    // Empty for a unit without an owner; else its card's effects with the unit as source.
    static std::vector<ActivatableEffectPtr> getUnitEffects(const std::shared_ptr<UnitOnBoard>& unit);
    // getUnitEffects, stamping only the effects whose parse passes keep (it sees every field
    // but the card, owner and source unit, which are stamped afterwards): the same effects the
    // caller would keep of getUnitEffects, without making the ones it would drop.
    static std::vector<ActivatableEffectPtr>
    getUnitEffectsWhere(const std::shared_ptr<UnitOnBoard>& unit,
                        const std::function<bool(const ActivatableEffect&)>& keep);
    // The speed2 and speed3 effects, in order.
    static std::vector<ActivatableEffectPtr> getFastEffects(const std::vector<ActivatableEffectPtr>& effects);
    // One card effect, parsed afresh; null for a passive or continuous effect or a null card.
    static ActivatableEffectPtr parseCardEffect(const CardEffect& effect, Player owner, const CardModelPtr& card,
                                                const std::shared_ptr<UnitOnBoard>& sourceUnit = nullptr);

    // Drops every kept parse; the next call parses again.
    static void clearCache();
    // Cards whose parse is kept (records already freed are not counted).
    static std::size_t cachedCardCount();

private:
    static EffectType _parseEffectType(std::string_view trigger);
    static SpellSpeed _parseSpellSpeed(std::string_view trigger, std::string_view cardType);
    // "deal_damage" -> "Deal Damage": each "_" a blank, each piece's first letter upper case.
    static std::string _formatEffectName(std::string_view action);
    static std::optional<ActivatableEffect> _buildEffect(const CardEffect& effect, const CardModel& card);
    // The card's kept parse, made now when there is none.
    static const std::vector<ActivatableEffect>& _parsedEffects(const CardModelPtr& card);
};

} // namespace zd
