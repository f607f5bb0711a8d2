#pragma once

#include "vfx/sfx_definition.h"
#include "vfx/vfx_definition.h"

#include <QCoroTask>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zd {

// The one catalogue of visual effects and sound definitions in the process. Start-up fills
// it once from the effect and sound files and the built-in effects; from then on the effect
// runner looks effects up by id (or by karma and size) and the sound player looks sounds up
// by id. Nothing is added or removed after the fill.
class VfxDatabase {
public:
    // Read in this order; a later file's effect replaces an earlier one of the same id.
    static constexpr std::array<const char*, 5> kEffectFiles = {
        "assets/vfx/effects/projectiles.json", "assets/vfx/effects/impacts.json", "assets/vfx/effects/auras.json",
        "assets/vfx/effects/misc.json", "assets/vfx/effects/attacks.json"};
    static constexpr std::array<const char*, 3> kSoundFiles = {
        "assets/vfx/sounds/spells.json", "assets/vfx/sounds/combat.json", "assets/vfx/sounds/ui.json"};

    static VfxDatabase& instance();
    // Empties the catalogue and clears its flag, as at process start (tests).
    static void resetForTesting();
    // Replaces the catalogue with exactly these effects and sounds, in this order, and marks it
    // initialised (tests that need a small, known catalogue).
    static void fillForTesting(std::vector<VfxDefinition> effects, std::vector<SfxDefinition> sounds = {});

    // Reads the effect files, then the sound files, each on its own guard, then registers the
    // built-in effects. Runs once: a later call returns at once. Never fails: every error is
    // logged and the flag is set all the same.
    QCoro::Task<void> initialize();
    bool isInitialized() const { return m_initialized; }

    // The effect stored under the id, or nothing.
    std::shared_ptr<const VfxDefinition> getVfx(const std::string& id) const;
    // "summon_" + karma, else "summon_neutral".
    std::shared_ptr<const VfxDefinition> getSummonEffect(const std::string& karma) const;
    // "ability_cast_" + karma, else "ability_cast_neutral" (the only try for an empty karma).
    std::shared_ptr<const VfxDefinition> getAbilityCastEffect(const std::string& karma) const;
    // "ability_heal_" + size, else "ability_heal_small".
    std::shared_ptr<const VfxDefinition> getHealEffect(const std::string& size) const;
    // "ability_damage_small".
    std::shared_ptr<const VfxDefinition> getDamageEffect() const;

    // The sound stored under the id, or nothing.
    std::shared_ptr<const SfxDefinition> getSfx(const std::string& id) const;

    // Every effect, in the order its id was first stored (a replaced effect keeps its place).
    const std::vector<std::shared_ptr<const VfxDefinition>>& allVfx() const { return m_effects; }
    std::size_t sfxCount() const { return m_sounds.size(); }

private:
    VfxDatabase() = default;

    void loadVfxDefinitions();
    void loadSfxDefinitions();
    void registerBuiltInEffects();
    // Stores the effect under its id; an id already there keeps its place.
    void storeVfx(VfxDefinition definition);
    std::shared_ptr<const VfxDefinition> firstFound(std::initializer_list<std::string> ids) const;
    static void log(const std::string& message);

    std::vector<std::shared_ptr<const VfxDefinition>> m_effects;
    std::unordered_map<std::string, std::size_t> m_effectIndex;
    std::unordered_map<std::string, std::shared_ptr<const SfxDefinition>> m_sounds;
    bool m_initialized = false;
};

} // namespace zd
