/*
 * Adds up the Flow that a sacrificed unit's on_tribute effects grant and writes one message for
 * each grant. The unit is only read and the total is returned, so crediting the Flow is left to
 * the caller.
 */
#include "game/core/systems/on_tribute_system.h"

#include "game/core/systems/effect_values.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

namespace zd {

OnTributeSystem::OnTributeSystem(RuleLogCallback log) : m_log(std::move(log)) {}

void OnTributeSystem::_log(const std::string& text) const {
    if (m_log) {
        m_log("[OnTributeSystem] " + text);
    }
}

OnTributeResult OnTributeSystem::processOnTributeEffects(const UnitOnBoard& unit) const {
    OnTributeResult result;
    const std::string& name = unit.card->name;
    _log("Processing on-tribute effects for " + name);
    for (const auto& effect : unit.card->effects) {
        if (effect.trigger != "on_tribute") {
            continue;
        }
        _log("  Processing effect: " + effect.effect);
        if (effect.effect == "gain_flow") {
            // The value is first taken as a number, and text is parsed only when that gives
            // nothing. If neither yields an amount, the effect still grants 1, so an effect with
            // no value counts as 1 and not 0.
            std::optional<int64_t> amount = truncatedInt(effect.value);
            if (!amount && effect.value && effect.value->is_string()) {
                amount = parseIntText(effect.value->get<std::string>());
            }
            const int64_t n = amount.value_or(1);
            result.flowGained += n;
            result.messages.push_back(name + " grants " + formatNumber(n) + " Flow on tribute");
            _log("    -> Gain flow: +" + formatNumber(n));
        } else {
            _log("    -> Unknown on_tribute effect: " + effect.effect);
        }
    }
    return result;
}

} // namespace zd
