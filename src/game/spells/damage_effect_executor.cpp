/*
 * Deals a spell's damage to one unit, to the caster's enemies or to a cell and its neighbours, and
 * ends the match when that decides it. execute settles the damage type and the targeting mode and
 * hands over to the single or area path, while executeTileAreaDamage is a separate entry with its
 * own amounts. A hit on a unit passes the immunity test, then the unit's DEF, then lowers the HP
 * and runs the on-damaged hook. Area paths collect the fallen and remove them once the hits are
 * done, and the game-over check follows the removals.
 */
#include "game/spells/damage_effect_executor.h"

#include "game/core/systems/effect_values.h"
#include "game/core/systems/passive_ability_system.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/spells/spell_text.h"
#include "platform/number_format.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace zd {

namespace {

std::string nameOf(const UnitOnBoard& unit) { return unit.card->name; }

std::string nameOrNull(const std::shared_ptr<UnitOnBoard>& unit) { return unit ? nameOf(*unit) : "null"; }

std::string impactOr(const CardModel& card, const std::string& fallback) {
    return card.impactVfxId().value_or(fallback);
}

// At least 1 once the unit's DEF of the type is taken off; the whole amount without a type.
int64_t afterDefence(const UnitOnBoard& unit, int64_t amount, const std::optional<std::string>& manifest) {
    // A fire amount of 5 against DEF 3 deals 2, and against DEF 8 it deals 1 instead of -3.
    // Without a type no DEF is looked up and 5 stays 5.
    return manifest ? std::max<int64_t>(amount - unit.getEffectiveManifestDef(*manifest), 1) : amount;
}

std::optional<int64_t> mapInt(const std::optional<Json>& map, std::string_view key) {
    return map && map->is_object() ? optionalInt(*map, key) : std::nullopt;
}

} // namespace

DamageEffectExecutor::DamageEffectExecutor(GameState& state, HitsplatController* hitsplats, VfxController* vfx,
                                           RuleLogCallback onLog)
    : m_state(state), m_hitsplats(hitsplats), m_vfx(vfx), m_onLog(std::move(onLog)) {}

bool DamageEffectExecutor::isDamageType(std::string_view name) {
    static constexpr std::array<std::string_view, 9> kTypes{"slash", "stab",    "crush", "fire",  "shock",
                                                            "magic", "psychic", "void",  "poison"};
    return std::find(kTypes.begin(), kTypes.end(), name) != kTypes.end();
}

// The map's damage_type wins over the tags, and among the tags the first known one wins. An
// unknown damage_type does not stop the search, so damage_type "ice" with the tag "fire" gives
// fire. An empty result means untyped damage, which ignores DEF.
std::optional<std::string> DamageEffectExecutor::getDamageManifest(const CardEffect& effect) {
    if (effect.value_map && effect.value_map->is_object()) {
        if (const Json* type = entryOf(*effect.value_map, "damage_type"); type && type->is_string()) {
            const auto name = type->get<std::string>();
            if (isDamageType(name)) {
                return name;
            }
        }
    }
    if (effect.tags) {
        for (const auto& tag : *effect.tags) {
            if (isDamageType(tag)) {
                return tag;
            }
        }
    }
    return std::nullopt;
}

// The phase doubles as the marker that the end was announced: a second call finds gameOver and
// posts nothing.
void DamageEffectExecutor::checkGameOver(GameState& state) {
    // A spell that fells both champions ends the match as a draw: play must not go on after it.
    if (!state.isGameOver() || state.phase == GamePhase::gameOver) {
        return;
    }
    state.messages.push_back(state.getGameOverReason().value_or("Game Over!"));
    state.phase = GamePhase::gameOver;
}

void DamageEffectExecutor::execute(const CardEffect& effect, Player caster, const std::shared_ptr<UnitOnBoard>& target,
                                   const CardModel& card) {
    const int64_t amount = effect.effectiveIntValue().value_or(0);
    const std::string targetString = effect.target.value_or("null");
    _log("[SpellDamage] executeDamageEffect: value=" + formatNumber(amount) + ", effect.effect=" + effect.effect +
         ", effect.target=" + targetString + ", target=" + nameOrNull(target));

    const bool visibleOnly = effect.effect == "damage_all_visible_enemies" || effect.target == "all_visible_enemies";
    const bool allEnemies = effect.effect == "damage_all_enemies" || effect.target == "all_enemies" || visibleOnly;
    // A single-target wording counts only with a unit at hand. Without one, "target_unit" falls
    // through to the area test and, if the effect's name does not ask for all enemies, ends in the
    // fizzle message.
    const bool single = target && (effect.target == "target_unit" || effect.target == "target_enemy_unit" ||
                                   effect.target == "target_ally");
    const auto manifest = getDamageManifest(effect);
    if (manifest) {
        _log("[SpellDamage]   -> Damage manifest: " + *manifest);
    }

    if (single) {
        _executeSingleTargetDamage(target, amount, card, manifest);
    } else if (allEnemies) {
        _executeAoeDamage(caster, amount, visibleOnly, effect.target, card, manifest);
    } else {
        _log("[SpellDamage] WARNING: No targeting mode matched for effect.target=" + targetString +
             ", target=" + nameOrNull(target));
        _log(std::string("[SpellDamage]   -> isSingleTarget=") + (single ? "true" : "false") +
             ", isAllEnemies=" + (allEnemies ? "true" : "false"));
        m_state.messages.push_back(kSpellArrow + "Damage effect fizzled: unknown target type \"" + targetString + "\"");
    }
}

// Takes the final amount, DEF already subtracted, and returns the HP from before the hit for the
// caller's log. It does not remove a fallen unit; the callers test currentHp and do that.
int64_t DamageEffectExecutor::_dealDamage(UnitOnBoard& unit, int64_t damage,
                                          const std::optional<std::string>& manifest) {
    // Saved first because takeRawDamage changes currentHp. The message reads the new value after
    // the on-damaged hook has run, so it shows any change the hook makes as well.
    const int64_t before = unit.currentHp;
    unit.takeRawDamage(damage);
    unit.processOnDamaged(manifest);
    m_state.messages.push_back(kSpellArrow + "Dealt " + formatNumber(damage) + (manifest ? " " + *manifest : "") +
                               " damage to " + nameOf(unit) + " (" + formatNumber(before) + " \u2192 " +
                               formatNumber(unit.currentHp) + ")");
    if (m_hitsplats) {
        if (manifest) {
            m_hitsplats->showDamage(damage, unit.position, unit.instanceId, manifest);
        } else {
            m_hitsplats->showRawDamage(damage, unit.position, unit.instanceId);
        }
    }
    return before;
}

void DamageEffectExecutor::_executeSingleTargetDamage(const std::shared_ptr<UnitOnBoard>& target, int64_t amount,
                                                      const CardModel& card,
                                                      const std::optional<std::string>& manifest) {
    const std::string name = nameOf(*target);
    // Immunity is checked before anything is played or dealt, so an immune target gets just the
    // message.
    if (PassiveAbilitySystem::hasImmunity(*target)) {
        _log("[SpellDamage]   -> Target " + name + " is immune to spells!");
        m_state.messages.push_back(kSpellArrow + name + " is immune to spell effects!");
        return;
    }
    const std::string vfxId = impactOr(card, "default_damage");
    _log("[SpellDamage]   -> Playing VFX: " + vfxId);
    if (m_vfx) {
        m_vfx->playDamage(vfxId, target->position);
    }
    const int64_t damage = afterDefence(*target, amount, manifest);
    if (manifest) {
        _log("[SpellDamage]   -> " + *manifest + " damage: " + formatNumber(amount) + " - " +
             formatNumber(target->getEffectiveManifestDef(*manifest)) + " DEF = " + formatNumber(damage));
    }
    const int64_t before = _dealDamage(*target, damage, manifest);
    _log("[SpellDamage]   -> Dealt " + formatNumber(damage) + " damage to " + name + " (" + formatNumber(before) +
         " -> " + formatNumber(target->currentHp) + ")");
    if (target->currentHp < 1) {
        m_state.messages.push_back(kSpellArrow + name + " was destroyed!");
        // The name was copied at the start and the shared pointer keeps the unit alive through the
        // removal. The game-over check comes after it and so runs on the state without the unit.
        m_state.removeUnit(target);
        _checkGameOver();
    }
}

void DamageEffectExecutor::_executeAoeDamage(Player caster, int64_t amount, bool visibleOnly,
                                             const std::optional<std::string>& targetString, const CardModel& card,
                                             const std::optional<std::string>& manifest) {
    auto candidates = m_state.getPlayerUnits(caster == Player::player1 ? Player::player2 : Player::player1);
    // Structures stay in only if the target text contains "structure"; with "all_enemies" or no
    // text they are dropped.
    if (targetString.value_or("").find("structure") == std::string::npos) {
        const auto removed = std::erase_if(candidates, [](const auto& unit) { return !unit->isNonStructure(); });
        if (removed > 0) {
            _log("[SpellDamage]   -> Filtering out " + formatNumber(static_cast<int64_t>(removed)) +
                 " structure(s) from AOE");
        }
    }
    if (visibleOnly) {
        const auto before = static_cast<int64_t>(candidates.size());
        // Vision is the caster's: a unit stays if its position is among the cells that player
        // sees. When none is left a message is posted and no effect plays, while the plain area
        // mode with no candidates passes silently through the empty loop.
        const auto visible = m_state.getVisiblePositions(caster);
        std::erase_if(candidates, [&visible](const auto& unit) { return !visible.contains(unit->position); });
        _log("[SpellDamage]   -> Vision-based AOE: " + formatNumber(static_cast<int64_t>(candidates.size())) +
             " visible of " + formatNumber(before) + " total enemies");
        if (candidates.empty()) {
            m_state.messages.push_back(kSpellArrow + "No visible enemies to damage!");
            return;
        }
    }
    const auto immune =
        std::erase_if(candidates, [](const auto& unit) { return PassiveAbilitySystem::hasImmunity(*unit); });
    if (immune > 0) {
        _log("[SpellDamage]   -> " + formatNumber(static_cast<int64_t>(immune)) + " unit(s) are immune to spells");
    }

    const std::string vfxId = impactOr(card, "explosion_shadow");
    // The fallen are removed after the loop, so this method hits every candidate before it takes
    // any off the board, and the damage lines come before the destruction lines. A removal inside
    // the loop could change what the remaining hits work with.
    std::vector<std::shared_ptr<UnitOnBoard>> destroyed;
    for (const auto& unit : candidates) {
        if (m_vfx) {
            m_vfx->playDamage(vfxId, unit->position);
        }
        _dealDamage(*unit, afterDefence(*unit, amount, manifest), manifest);
        if (unit->currentHp < 1) {
            destroyed.push_back(unit);
        }
    }
    for (const auto& unit : destroyed) {
        m_state.messages.push_back(kSpellArrow + nameOf(*unit) + " was destroyed!");
        m_state.removeUnit(unit);
    }
    _checkGameOver();
}

void DamageEffectExecutor::executeTileAreaDamage(const CardEffect& effect, const Position& centre,
                                                 const CardModel& card) {
    // Fire is the effect's own value, 3 by default; crush_damage and splash_damage come from the
    // map, with 0 and 1 as defaults. There is no caster among the parameters, so units of both
    // sides are hit alike.
    const int64_t fire = effect.effectiveIntValue().value_or(3);
    const int64_t crush = mapInt(effect.value_map, "crush_damage").value_or(0);
    const int64_t splash = mapInt(effect.value_map, "splash_damage").value_or(1);
    std::string splashType = "fire";
    if (effect.value_map && effect.value_map->is_object()) {
        if (const Json* type = entryOf(*effect.value_map, "splash_damage_type"); type && type->is_string()) {
            splashType = type->get<std::string>();
        }
    }
    _log("[TileAreaDamage] Center=" + centre.toString() + ", fire=" + formatNumber(fire) +
         ", crush=" + formatNumber(crush) + ", splash=" + formatNumber(splash));
    if (m_vfx) {
        m_vfx->playDamage(impactOr(card, "meteor_impact"), centre);
    }

    std::vector<std::shared_ptr<UnitOnBoard>> destroyed;
    // Keeps the list free of duplicates: a unit found through more than one cell is reported and
    // removed once.
    const auto noteIfDown = [&destroyed](const std::shared_ptr<UnitOnBoard>& unit) {
        if (unit->currentHp < 1 && std::find(destroyed.begin(), destroyed.end(), unit) == destroyed.end()) {
            destroyed.push_back(unit);
        }
    };

    if (const auto* found = m_state.unitsByCell.get(centre)) {
        const auto unit = *found;
        const std::string name = nameOf(*unit);
        if (PassiveAbilitySystem::hasImmunity(*unit)) {
            _log("[TileAreaDamage] Center unit " + name + " is immune");
            m_state.messages.push_back(kSpellArrow + name + " is immune to spell effects!");
        } else {
            // Fire and crush are each reduced by their own DEF with a floor of 1, then taken from
            // the HP in one step. Fire 3 against fire DEF 1 is 2, crush 4 against crush DEF 6 is
            // 1, so 3 HP are lost.
            const int64_t fireDamage = std::max<int64_t>(fire - unit->getEffectiveManifestDef("fire"), 1);
            const int64_t crushDamage = std::max<int64_t>(crush - unit->getEffectiveManifestDef("crush"), 1);
            const int64_t total = fireDamage + crushDamage;
            const int64_t before = unit->currentHp;
            unit->takeRawDamage(total);
            unit->processOnDamaged(std::string("fire"));
            if (crush > 0) {
                unit->processOnDamaged(std::string("crush"));
            }
            _log("[TileAreaDamage] Center hit " + name + ": " + formatNumber(fireDamage) + " fire + " +
                 formatNumber(crushDamage) + " crush = " + formatNumber(total) + " (" + formatNumber(before) + " -> " +
                 formatNumber(unit->currentHp) + ")");
            m_state.messages.push_back(kSpellArrow + "Meteor struck " + name + " for " + formatNumber(fireDamage) +
                                       " fire + " + formatNumber(crushDamage) + " crush damage (" +
                                       formatNumber(before) + " \u2192 " + formatNumber(unit->currentHp) + ")");
            if (m_hitsplats) {
                m_hitsplats->showDamage(total, centre, unit->instanceId, std::string("fire"));
            }
            noteIfDown(unit);
        }
    }

    if (Tile* tile = m_state.getTile(centre); tile && tile->upgrade) {
        // The upgrade takes the full fire plus crush, with no DEF and regardless of whether a unit
        // stood there or was immune.
        const int64_t damage = fire + crush;
        const bool gone = tile->upgrade->takeDamage(damage);
        // The text is built while the upgrade still exists; after the reset its name can no longer
        // be read.
        const std::string report = tile->upgrade->displayName() + " took " + formatNumber(damage) + " damage" +
                                   (gone ? " \u2014 destroyed!" : "");
        _log("[TileAreaDamage] Center tile upgrade " + report);
        m_state.messages.push_back(kSpellArrow + report);
        if (gone) {
            tile->upgrade.reset();
            m_state.noteTerrainChange();
        }
    }

    const int size = m_state.boardSquareSize();
    for (const Position& cell : centre.allNeighbors()) {
        // Neighbours of an edge cell can lie off the board: for centre (0, 0) a row or column may
        // be -1. Those are skipped before any effect or lookup; valid indices run from 0 to size -
        // 1.
        if (cell.row < 0 || cell.col < 0 || cell.row >= size || cell.col >= size) {
            continue;
        }
        if (m_vfx) {
            m_vfx->playDamage("explosion_fire", cell);
        }
        if (const auto* found = m_state.unitsByCell.get(cell)) {
            const auto unit = *found;
            // Unlike at the centre, an immune unit is passed over without a message, and the
            // cell's upgrade is still hit.
            if (!PassiveAbilitySystem::hasImmunity(*unit)) {
                const int64_t damage = std::max<int64_t>(splash - unit->getEffectiveManifestDef(splashType), 1);
                const int64_t before = unit->currentHp;
                unit->takeRawDamage(damage);
                unit->processOnDamaged(splashType);
                const std::string name = nameOf(*unit);
                _log("[TileAreaDamage] Splash hit " + name + ": " + formatNumber(damage) + " " + splashType + " (" +
                     formatNumber(before) + " -> " + formatNumber(unit->currentHp) + ")");
                m_state.messages.push_back(kSpellArrow + "Meteor splash dealt " + formatNumber(damage) + " " +
                                           splashType + " damage to " + name + " (" + formatNumber(before) +
                                           " \u2192 " + formatNumber(unit->currentHp) + ")");
                if (m_hitsplats) {
                    m_hitsplats->showDamage(damage, cell, unit->instanceId, splashType);
                }
                noteIfDown(unit);
            }
        }
        // The call to takeDamage inside the condition is what hurts the upgrade; the tests before
        // it guard against a null tile and an empty slot, so their order matters. An upgrade that
        // survives is damaged without a message.
        if (Tile* tile = m_state.getTile(cell); tile && tile->upgrade && tile->upgrade->takeDamage(splash)) {
            m_state.messages.push_back(kSpellArrow + tile->upgrade->displayName() + " destroyed by meteor splash!");
            tile->upgrade.reset();
            m_state.noteTerrainChange();
        }
    }

    // Removal waits until centre and neighbours are done, so this method takes no unit off the
    // board while cells are still being looked up.
    for (const auto& unit : destroyed) {
        m_state.messages.push_back(kSpellArrow + nameOf(*unit) + " was destroyed!");
        m_state.removeUnit(unit);
    }
    // Vision is worked out again after fallen units and destroyed upgrades are gone, so it
    // reflects what is left; it runs even when nothing fell.
    m_state.calculateVisionForBothSides();
    _checkGameOver();
}

void DamageEffectExecutor::_log(const std::string& text) const {
    if (m_onLog) {
        m_onLog(text);
    }
}

} // namespace zd
