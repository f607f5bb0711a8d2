#pragma once

// The visual effects built into the program, by family. The match relies on them whatever
// the effect files hold: the catalogue stores the generic three only where no file defined
// their id, and every other family over whatever a file gave.

#include "vfx/vfx_definition.h"

#include <vector>

namespace zd::builtin_vfx {

// "default_damage", "default_heal", "default_projectile".
std::vector<VfxDefinition> genericEffects();

// The signature spells, registered one after the other.
VfxDefinition darkBoltEffect();
VfxDefinition holyLightEffect();
VfxDefinition shadowNovaEffect();

// The basic attack of each attack type ("attack_slash", ...).
std::vector<VfxDefinition> attackEffects();
// "summon_white", "summon_black", "summon_neutral".
std::vector<VfxDefinition> summonEffects();
// Socket cards that trigger, sever, swap or break.
std::vector<VfxDefinition> socketTriggerEffects();
// Targeting, wind-up, hits and movement.
std::vector<VfxDefinition> combatFeedbackEffects();
// Casting, healing, buffs, debuffs, freezing and damage of the battle abilities.
std::vector<VfxDefinition> battleAbilityEffects();

} // namespace zd::builtin_vfx
