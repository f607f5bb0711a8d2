/*
 * Carries out healing spells on the units of a match. execute reads the amount once and picks one
 * of three paths from the effect's name or target, and each path changes hit points through
 * healUnit. That helper returns what was really gained, and this gain, not the amount asked for,
 * decides the message and the number shown. Messages go to the shared game state; the presentation
 * controllers are used only when present.
 */
#include "game/spells/heal_effect_executor.h"

#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/spells/spell_text.h"
#include "platform/number_format.h"
#include "vfx/vfx_controller.h"

namespace zd {

namespace {

// The hit points gained.
int64_t healUnit(UnitOnBoard& unit, int64_t amount) {
    const int64_t before = unit.currentHp;
    // The gain is measured, not assumed, because healing stops at the maximum: 18 of 20 hit points
    // healed by 5 gives 2.
    unit.heal(amount);
    return unit.currentHp - before;
}

} // namespace

HealEffectExecutor::HealEffectExecutor(GameState& state, HitsplatController* hitsplats, VfxController* vfx)
    : m_state(state), m_hitsplats(hitsplats), m_vfx(vfx) {}

void HealEffectExecutor::execute(const CardEffect& effect, Player caster, const std::shared_ptr<UnitOnBoard>& target,
                                 const CardModel& card) {
    const int64_t amount = effect.effectiveIntValue().value_or(0);
    // The tests run in order and either the name or the target is enough, so "heal" with the
    // target "all_allies" heals all units here and never reaches the single-target branch. An
    // effect that matches no test does nothing.
    if (effect.effect == "heal_all_allies" || effect.target == "all_allies") {
        _executeHealAllAllies(caster, amount);
    } else if (effect.effect == "heal_lowest_ally" || effect.target == "lowest_ally") {
        _executeHealLowestAlly(caster, amount);
    } else if (effect.effect == "heal_target" || effect.effect == "heal" || effect.target == "target_unit" ||
               effect.target == "target_unit_or_player") {
        if (target) {
            _executeHealSingleTarget(*target, amount, card);
        } else {
            m_state.messages.push_back(kSpellArrow + "Heal fizzled: no valid target");
        }
    }
}

void HealEffectExecutor::_executeHealSingleTarget(UnitOnBoard& unit, int64_t amount, const CardModel& card) {
    // Played before the gain is known, so a unit at full hit points shows it too.
    if (m_vfx) {
        m_vfx->play(card.impactVfxId().value_or("heal_burst"), unit.position);
    }
    const int64_t before = unit.currentHp;
    const int64_t gained = healUnit(unit, amount);
    if (gained < 1) {
        m_state.messages.push_back(kSpellArrow + unit.card->name + " is already at full HP");
        return;
    }
    m_state.messages.push_back(kSpellArrow + "Healed " + unit.card->name + " for " + formatNumber(gained) + " HP (" +
                               formatNumber(before) + " \u2192 " + formatNumber(unit.currentHp) + ")");
    if (m_hitsplats) {
        m_hitsplats->showHealing(gained, unit.position, unit.instanceId);
    }
}

void HealEffectExecutor::_executeHealLowestAlly(Player caster, int64_t amount) {
    std::shared_ptr<UnitOnBoard> lowest;
    // On equal hit points the unit placed later wins.
    for (const auto& unit : m_state.getPlayerUnits(caster)) {
        // Current hit points are compared, not the missing ones: 4 of 4 is picked before 5 of 50.
        if (!lowest || unit->currentHp <= lowest->currentHp) {
            lowest = unit;
        }
    }
    if (!lowest) {
        return;
    }
    const int64_t gained = healUnit(*lowest, amount);
    if (gained > 0) {
        m_state.messages.push_back(kSpellArrow + "Healed " + lowest->card->name + " for " + formatNumber(gained) +
                                   " HP");
        if (m_hitsplats) {
            m_hitsplats->showHealing(gained, lowest->position, lowest->instanceId);
        }
    }
}

void HealEffectExecutor::_executeHealAllAllies(Player caster, int64_t amount) {
    for (const auto& unit : m_state.getPlayerUnits(caster)) {
        const int64_t gained = healUnit(*unit, amount);
        // A unit that gains nothing is passed over without a message, unlike in the single-target
        // case.
        if (gained > 0) {
            m_state.messages.push_back(kSpellArrow + "Healed " + unit->card->name + " for " + formatNumber(gained) +
                                       " HP");
            if (m_hitsplats) {
                m_hitsplats->addHitsplat(HitsplatEvent::healing(gained, unit->position, unit->instanceId));
            }
        }
    }
}

} // namespace zd
