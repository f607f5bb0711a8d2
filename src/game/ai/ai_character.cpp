/*
 * Turns a computer opponent's character between JSON and its structs in both directions. Reading
 * starts at AICharacter::fromJson, which takes the plain texts itself and hands each nested object
 * to that part's own fromJson together with its path; writing mirrors this through the toJson
 * methods. Reading begins from a default-built struct and passes its current values as fallbacks,
 * so the defaults live only in the member initializers of the header. The archetype goes through
 * one constant table that serves both directions. Nothing here keeps state between calls.
 */
#include "game/ai/ai_character.h"

#include <array>
#include <utility>

namespace zd {

using personality_json::Fields;

namespace {

// One row ties an enum value to its two spellings. The views point at string literals, so the
// views handed out by toJson and name stay valid for the whole run.
struct ArchetypeNames {
    CharacterArchetype value;
    std::string_view json;
    std::string_view name;
};

// The array size is fixed at 8, so a new archetype needs both a row here and a larger size.
// coolStrategist must stay at index 1, because namesOf falls back to that position and not to the
// value.
constexpr std::array<ArchetypeNames, 8> kArchetypes{{
    {CharacterArchetype::hotBloodedAttacker, "hot_blooded_attacker", "hotBloodedAttacker"},
    {CharacterArchetype::coolStrategist, "cool_strategist", "coolStrategist"},
    {CharacterArchetype::patientSiegeMaster, "patient_siege_master", "patientSiegeMaster"},
    {CharacterArchetype::stoicGuardian, "stoic_guardian", "stoicGuardian"},
    {CharacterArchetype::coldAssassin, "cold_assassin", "coldAssassin"},
    {CharacterArchetype::cunningTrickster, "cunning_trickster", "cunningTrickster"},
    {CharacterArchetype::nobleCommander, "noble_commander", "nobleCommander"},
    {CharacterArchetype::chaoticWildcard, "chaotic_wildcard", "chaoticWildcard"},
}};

const ArchetypeNames& namesOf(CharacterArchetype archetype) {
    for (const auto& names : kArchetypes) {
        if (names.value == archetype) {
            return names;
        }
    }
    // Reached only for a value without a row, such as an enumerator added without extending the
    // table; it then gets the names of coolStrategist, the same fallback that reading uses.
    return kArchetypes[1];
}

// A part of the character: absent or null gives the part's defaults.
template <typename Part> Part readPart(const Fields& fields, std::string_view key) {
    const Json* value = fields.optionalMap(key);
    // The path of the key goes down with the value, so the part reads under its place in the
    // enclosing object instead of under its own default path argument.
    return value == nullptr ? Part{} : Part::fromJson(*value, fields.pathOf(key));
}

Json textList(const std::vector<std::string>& items) { return Json(items); }

} // namespace

CharacterArchetype CharacterArchetypeJson::fromJson(const std::optional<std::string>& text) {
    if (text) {
        for (const auto& names : kArchetypes) {
            // Only the JSON spelling counts, and case matters: "cold_assassin" gives coldAssassin,
            // while "coldAssassin" matches no row and ends as coolStrategist.
            if (names.json == *text) {
                return names.value;
            }
        }
    }
    return CharacterArchetype::coolStrategist;
}

std::string_view CharacterArchetypeJson::toJson(CharacterArchetype archetype) { return namesOf(archetype).json; }

std::string_view CharacterArchetypeJson::name(CharacterArchetype archetype) { return namesOf(archetype).name; }

CharacterAppearance CharacterAppearance::fromJson(const Json& json, const std::string& path) {
    const Fields fields(json, path);
    CharacterAppearance appearance;
    appearance.avatarPath = fields.text("avatarPath", appearance.avatarPath);
    appearance.portraitPath = fields.text("portraitPath", appearance.portraitPath);
    // The colours are carried as plain text; nothing here parses them, so a reader of these
    // members has to interpret the string.
    appearance.primaryColor = fields.text("primaryColor", appearance.primaryColor);
    appearance.secondaryColor = fields.text("secondaryColor", appearance.secondaryColor);
    appearance.accentColor = fields.text("accentColor", appearance.accentColor);
    appearance.isTemp = fields.boolean("isTemp", appearance.isTemp);
    return appearance;
}

Json CharacterAppearance::toJson() const {
    Json out = Json::object();
    out["avatarPath"] = avatarPath;
    out["portraitPath"] = portraitPath;
    out["primaryColor"] = primaryColor;
    out["secondaryColor"] = secondaryColor;
    out["accentColor"] = accentColor;
    out["isTemp"] = isTemp;
    return out;
}

CharacterPersonalityTraits CharacterPersonalityTraits::fromJson(const Json& json, const std::string& path) {
    const Fields fields(json, path);
    CharacterPersonalityTraits traits;
    // The three lists have no fallback argument, unlike speechStyle, which keeps its initial
    // "neutral" when the field gives no text.
    traits.traits = fields.textList("traits");
    traits.likes = fields.textList("likes");
    traits.dislikes = fields.textList("dislikes");
    traits.speechStyle = fields.text("speechStyle", traits.speechStyle);
    return traits;
}

Json CharacterPersonalityTraits::toJson() const {
    Json out = Json::object();
    out["traits"] = textList(traits);
    out["likes"] = textList(likes);
    out["dislikes"] = textList(dislikes);
    out["speechStyle"] = speechStyle;
    return out;
}

CharacterLore CharacterLore::fromJson(const Json& json, const std::string& path) {
    const Fields fields(json, path);
    CharacterLore lore;
    lore.shortBio = fields.text("shortBio", lore.shortBio);
    lore.backstory = fields.text("backstory", lore.backstory);
    lore.motivation = fields.text("motivation", lore.motivation);
    lore.faction = fields.text("faction", lore.faction);
    return lore;
}

Json CharacterLore::toJson() const {
    Json out = Json::object();
    out["shortBio"] = shortBio;
    out["backstory"] = backstory;
    out["motivation"] = motivation;
    out["faction"] = faction;
    return out;
}

namespace {
// The voice line lists in their file order.
template <typename Lines, typename Visit> void visitVoiceLines(Lines& lines, Visit visit) {
    // Reading and writing both go through this one list, so a key cannot differ between them. A
    // new voice line list has to be added here, or it is neither loaded nor saved. Lines is
    // deduced as const when called from toJson and as mutable from fromJson.
    visit("greeting", lines.greeting);
    visit("turnStart", lines.turnStart);
    visit("attacking", lines.attacking);
    visit("takingDamage", lines.takingDamage);
    visit("winning", lines.winning);
    visit("losing", lines.losing);
    visit("thinking", lines.thinking);
    visit("taunt", lines.taunt);
    visit("lowHealth", lines.lowHealth);
    visit("killConfirm", lines.killConfirm);
}
} // namespace

CharacterVoiceLines CharacterVoiceLines::fromJson(const Json& json, const std::string& path) {
    const Fields fields(json, path);
    CharacterVoiceLines lines;
    // The visitor receives a reference to the member itself, so the assignment fills the struct
    // that is returned.
    visitVoiceLines(lines, [&](std::string_view key, std::vector<std::string>& list) { list = fields.textList(key); });
    return lines;
}

Json CharacterVoiceLines::toJson() const {
    Json out = Json::object();
    visitVoiceLines(*this, [&](std::string_view key, const std::vector<std::string>& list) {
        out[std::string(key)] = textList(list);
    });
    return out;
}

// A default character, named "Unknown" with an empty title, gives just "Unknown", without a
// trailing comma.
std::string AICharacter::fullName() const { return title.empty() ? name : name + ", " + title; }

AICharacter AICharacter::fromJson(const Json& json, const std::string& path) {
    // Null is handled before Fields is built over the value, so a missing character becomes the
    // default one instead of being read as an object.
    if (json.is_null()) {
        return AICharacter{};
    }
    const Fields fields(json, path);
    AICharacter character;
    character.name = fields.text("name", character.name);
    character.title = fields.text("title", character.title);
    // An unknown archetype does not stop the load: it becomes coolStrategist, and a later toJson
    // writes "cool_strategist" in place of the original text.
    character.archetype = CharacterArchetypeJson::fromJson(fields.optionalText("archetype"));
    character.gender = fields.text("gender", character.gender);
    character.age = fields.text("age", character.age);
    character.appearance = readPart<CharacterAppearance>(fields, "appearance");
    character.personality = readPart<CharacterPersonalityTraits>(fields, "personality");
    character.lore = readPart<CharacterLore>(fields, "lore");
    character.voiceLines = readPart<CharacterVoiceLines>(fields, "voiceLines");
    return character;
}

Json AICharacter::toJson() const {
    // Members are written even when they hold their defaults, so the output spells out the whole
    // character. The keys must stay the same as those in fromJson, here and in the parts, or a
    // saved value would be replaced by its default on the next load.
    Json out = Json::object();
    out["name"] = name;
    out["title"] = title;
    out["archetype"] = std::string(CharacterArchetypeJson::toJson(archetype));
    out["gender"] = gender;
    out["age"] = age;
    out["appearance"] = appearance.toJson();
    out["personality"] = personality.toJson();
    out["lore"] = lore.toJson();
    out["voiceLines"] = voiceLines.toJson();
    return out;
}

} // namespace zd
