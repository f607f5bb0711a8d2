#pragma once

#include "game/ai/ai_personality_json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// The kind of opponent a character plays, for menus and portraits.
enum class CharacterArchetype {
    hotBloodedAttacker,
    coolStrategist,
    patientSiegeMaster,
    stoicGuardian,
    coldAssassin,
    cunningTrickster,
    nobleCommander,
    chaoticWildcard,
};

struct CharacterArchetypeJson {
    // The archetype whose JSON name ("cool_strategist") equals the text exactly; coolStrategist
    // for any other text and for none.
    static CharacterArchetype fromJson(const std::optional<std::string>& text);
    // The JSON name.
    static std::string_view toJson(CharacterArchetype archetype);
    // The value's own name ("coolStrategist"), as the match selectors show it.
    static std::string_view name(CharacterArchetype archetype);
};

struct CharacterAppearance {
    std::string avatarPath;
    // The portrait image; the portrait falls back to the character's colours without one.
    std::string portraitPath;
    std::string primaryColor = "#808080";
    std::string secondaryColor = "#606060";
    std::string accentColor = "#A0A0A0";
    // The portrait art is temporary and is shown marked as such.
    bool isTemp = false;

    static CharacterAppearance fromJson(const Json& json, const std::string& path = "appearance");
    Json toJson() const;
    bool operator==(const CharacterAppearance&) const = default;
};

struct CharacterPersonalityTraits {
    std::vector<std::string> traits;
    std::vector<std::string> likes;
    std::vector<std::string> dislikes;
    std::string speechStyle = "neutral";

    static CharacterPersonalityTraits fromJson(const Json& json, const std::string& path = "personality");
    Json toJson() const;
    bool operator==(const CharacterPersonalityTraits&) const = default;
};

struct CharacterLore {
    // Shown in the match-setup preview of the opponent.
    std::string shortBio;
    std::string backstory;
    std::string motivation;
    std::string faction = "neutral";

    static CharacterLore fromJson(const Json& json, const std::string& path = "lore");
    Json toJson() const;
    bool operator==(const CharacterLore&) const = default;
};

struct CharacterVoiceLines {
    std::vector<std::string> greeting;
    std::vector<std::string> turnStart;
    std::vector<std::string> attacking;
    std::vector<std::string> takingDamage;
    std::vector<std::string> winning;
    std::vector<std::string> losing;
    std::vector<std::string> thinking;
    std::vector<std::string> taunt;
    std::vector<std::string> lowHealth;
    std::vector<std::string> killConfirm;

    static CharacterVoiceLines fromJson(const Json& json, const std::string& path = "voiceLines");
    Json toJson() const;
    bool operator==(const CharacterVoiceLines&) const = default;
};

// The face and voice of a computer opponent.
struct AICharacter {
    // The opponent's display name: the computer player's name in a match.
    std::string name = "Unknown";
    // Shown under the name in the portrait frame when not empty.
    std::string title;
    CharacterArchetype archetype = CharacterArchetype::coolStrategist;
    std::string gender = "neutral";
    std::string age = "adult";
    CharacterAppearance appearance;
    CharacterPersonalityTraits personality;
    CharacterLore lore;
    CharacterVoiceLines voiceLines;

    // The name alone when the title is empty, else "name, title".
    std::string fullName() const;

    // A null value gives the default character. Throws PersonalityFormatError on a wrong type.
    static AICharacter fromJson(const Json& json, const std::string& path = "character");
    Json toJson() const;
    bool operator==(const AICharacter&) const = default;
};

} // namespace zd
