/*
 * Fills a process-wide catalogue of effects and sounds and answers lookups by id. Filling goes
 * through the effect files, the sound files and then the built-in effects. The effects pass
 * through storeVfx, which keeps a vector in first-stored order and an index from id to slot in
 * step with each other. The lookups by karma, size or damage build ids and end in getVfx, giving a
 * null pointer when nothing matches. Definitions are shared as const objects, so a holder keeps
 * its copy alive even after the catalogue replaces it.
 */
#include "vfx/vfx_database.h"

#include "models/card_json.h"
#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "utils/error_text.h"
#include "vfx/vfx_built_in_effects.h"

#include <exception>
#include <functional>
#include <stdexcept>

namespace zd {

namespace {

// Reads one content file and hands each element of its list under listKey to take, in order.
// A top level that is not an object, or a list key that is not an array, gives nothing and
// is no error. Throws on anything else that is wrong; what was taken before stays taken.
void readListFile(const std::string& path, const char* listKey,
                  const std::function<void(const Json&, std::string)>& take) {
    // The loader's own message becomes the exception text, and the calling load method logs it
    // together with the file path.
    std::string error;
    const auto text = AssetBundle::instance().loadString(path, &error);
    if (!text) {
        throw std::runtime_error(error);
    }
    Json document;
    try {
        document = parseJsonText(*text, path);
    } catch (const JsonTextError& failure) {
        // The log line names the file already.
        throw std::runtime_error(failure.problem());
    }
    if (!document.is_object()) {
        return;
    }
    const auto list = document.find(listKey);
    if (list == document.end() || !list->is_array()) {
        return;
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        take((*list)[i], cardjson::elementPath(listKey, i));
    }
}

} // namespace

VfxDatabase& VfxDatabase::instance() {
    static VfxDatabase database;
    return database;
}

// Assigns over the one object, so references to the database stay valid, while definitions already
// handed out live on through their shared pointers.
void VfxDatabase::resetForTesting() { instance() = VfxDatabase(); }

void VfxDatabase::fillForTesting(std::vector<VfxDefinition> effects, std::vector<SfxDefinition> sounds) {
    VfxDatabase& database = instance();
    database = VfxDatabase();
    for (auto& definition : effects) {
        database.storeVfx(std::move(definition));
    }
    for (auto& sound : sounds) {
        // The id is copied first because the right side of the assignment below is evaluated
        // before the subscript, when sound has already been moved from.
        const std::string id = sound.id;
        database.m_sounds[id] = std::make_shared<const SfxDefinition>(std::move(sound));
    }
    // With the flag set, a later initialize() returns at once and leaves this small catalogue as
    // it is.
    database.m_initialized = true;
}

void VfxDatabase::log(const std::string& message) { logLine("[VfxDatabase] " + message); }

// The body never awaits anything, so once it is running it goes to its end in one piece. The load
// methods catch the errors of their files themselves; what reaches the catch here comes mainly
// from the built-in effects. Whatever was stored before such an error stays available.
QCoro::Task<void> VfxDatabase::initialize() {
    if (m_initialized) {
        co_return;
    }
    log("Initializing VFX database...");
    std::exception_ptr failure;
    try {
        loadVfxDefinitions();
        loadSfxDefinitions();
        registerBuiltInEffects();
        m_initialized = true;
        log("VFX database initialized: " + std::to_string(m_effects.size()) + " VFX, " +
            std::to_string(m_sounds.size()) + " SFX");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log("ERROR initializing VFX database: " + describeError(failure));
        m_initialized = true;
    }
}

void VfxDatabase::loadVfxDefinitions() {
    for (const char* path : kEffectFiles) {
        // The guard is inside the loop, so one bad file doesn't stop the next. If the third
        // element of a file fails to parse, the first two stay stored, the rest of that file is
        // skipped and reading goes on with the following path.
        try {
            readListFile(path, "effects", [this](const Json& element, const std::string& where) {
                VfxDefinition definition = VfxDefinition::fromJson(element, where);
                const std::string id = definition.id;
                storeVfx(std::move(definition));
                log("Loaded VFX: " + id);
            });
        } catch (...) {
            log(std::string("Could not load VFX file ") + path + ": " + describeError(std::current_exception()));
        }
    }
}

void VfxDatabase::loadSfxDefinitions() {
    for (const char* path : kSoundFiles) {
        try {
            readListFile(path, "sounds", [this](const Json& element, const std::string& where) {
                auto sound = std::make_shared<const SfxDefinition>(SfxDefinition::fromJson(element, where));
                // Kept for the log line, since sound is null after the move.
                const std::string id = sound->id;
                m_sounds[id] = std::move(sound);
                log("Loaded SFX: " + id);
            });
        } catch (...) {
            log(std::string("Could not load SFX file ") + path + ": " + describeError(std::current_exception()));
        }
    }
}

// Must run after the effect files: the check for generic effects looks at what they stored, and
// the other built-ins win by being stored last.
void VfxDatabase::registerBuiltInEffects() {
    // A file's generic effect stands; every other built-in replaces what a file gave.
    for (auto& definition : builtin_vfx::genericEffects()) {
        if (m_effectIndex.find(definition.id) == m_effectIndex.end()) {
            storeVfx(std::move(definition));
        }
    }
    storeVfx(builtin_vfx::darkBoltEffect());
    storeVfx(builtin_vfx::holyLightEffect());
    storeVfx(builtin_vfx::shadowNovaEffect());
    // The braced list needs one common function type, so a group with another signature can't join
    // it.
    for (auto family : {builtin_vfx::attackEffects, builtin_vfx::summonEffects, builtin_vfx::socketTriggerEffects,
                        builtin_vfx::combatFeedbackEffects, builtin_vfx::battleAbilityEffects}) {
        for (auto& definition : family()) {
            storeVfx(std::move(definition));
        }
    }
}

void VfxDatabase::storeVfx(VfxDefinition definition) {
    auto stored = std::make_shared<const VfxDefinition>(std::move(definition));
    // The current size is the slot a new effect will get, so it has to be taken before the push.
    // With a, b and c in slots 0, 1 and 2, storing b again finds slot 1 and overwrites it, and the
    // size stays 3.
    const auto [place, isNew] = m_effectIndex.try_emplace(stored->id, m_effects.size());
    if (isNew) {
        m_effects.push_back(std::move(stored));
    } else {
        m_effects[place->second] = std::move(stored);
    }
}

std::shared_ptr<const VfxDefinition> VfxDatabase::getVfx(const std::string& id) const {
    const auto place = m_effectIndex.find(id);
    return place == m_effectIndex.end() ? nullptr : m_effects[place->second];
}

std::shared_ptr<const VfxDefinition> VfxDatabase::firstFound(std::initializer_list<std::string> ids) const {
    for (const auto& id : ids) {
        if (auto found = getVfx(id)) {
            return found;
        }
    }
    return nullptr;
}

// An empty karma looks up "summon_" first and then falls back to the neutral effect.
std::shared_ptr<const VfxDefinition> VfxDatabase::getSummonEffect(const std::string& karma) const {
    return firstFound({"summon_" + karma, "summon_neutral"});
}

std::shared_ptr<const VfxDefinition> VfxDatabase::getAbilityCastEffect(const std::string& karma) const {
    if (karma.empty()) {
        return getVfx("ability_cast_neutral");
    }
    return firstFound({"ability_cast_" + karma, "ability_cast_neutral"});
}

std::shared_ptr<const VfxDefinition> VfxDatabase::getHealEffect(const std::string& size) const {
    return firstFound({"ability_heal_" + size, "ability_heal_small"});
}

std::shared_ptr<const VfxDefinition> VfxDatabase::getDamageEffect() const { return getVfx("ability_damage_small"); }

std::shared_ptr<const SfxDefinition> VfxDatabase::getSfx(const std::string& id) const {
    const auto place = m_sounds.find(id);
    return place == m_sounds.end() ? nullptr : place->second;
}

} // namespace zd
