#pragma once

// What the computer opponent thinks of a card: its role, how it moves, whom it targets, how
// threatening and how valuable it is, what a damage spell is worth against a target, whether its
// play conditions hold, when to cast it and how well it fits the cards already in play. Each
// answer comes from the card's "ai_tags" when they give it, else from fixed rules over the card's
// type, stats, rarity, cost and effects. Static and pure: nothing is random, and only the role and
// movement style of a card held by pointer are kept, for as long as that card record lives.
// The reasons go to the decision log at the verbose level, so they cost nothing at the fixed one.

#include "game/core/models/game_enums.h"
#include "models/ai_enums.h"
#include "models/card_model.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

class GameState;
class UnitOnBoard;

class AICardEvaluator {
public:
    // --- Roles and preferences ---

    // The "role" tag (an unknown name is attacker), else inferred: spells by their effects,
    // traps control, equipment support, cards without stats utility, then by ATK, DEF, HP and
    // the healing, buff and control effects.
    static AIRole getRole(const CardModel& card);
    // The "movement" tag (an unknown name is aggressive), else by role.
    static AIMovementStyle getMovementStyle(const CardModel& card);
    // The same two answers for a card record (not null), worked out once for each record: the
    // card behind a CardModelPtr never changes while it lives. Asked for every unit the computer
    // moves and every card it weighs. Where verbose lines print, every call gives its reasons.
    static AIRole getRole(const CardModelPtr& card);
    static AIMovementStyle getMovementStyle(const CardModelPtr& card);
    // The "target_preference" tag entries, else by role; most preferred first.
    static std::vector<AITargetPreference> getTargetPreferences(const CardModel& card);
    // 1 to 10: the "threat_level" tag clamped, else from a base of 5 (8 for Major Arcana).
    static int64_t getThreatLevel(const CardModel& card);
    // The same for a card record (not null), worked out once for the record like its role: asked
    // for every target the computer weighs.
    static int64_t getThreatLevel(const CardModelPtr& card);
    // The "must_remove" tag when true, else a threat level of 9 or more.
    static bool getMustRemove(const CardModel& card);
    // The same for a card record (not null), its threat level read once for the record.
    static bool getMustRemove(const CardModelPtr& card);
    // 1 to 10: the "priority" tag clamped, else from rarity, cost, stat efficiency, stealth and
    // detection.
    static int64_t getPriority(const CardModel& card);

    // --- Spells ---

    // The value of the card's first "on_play" "damage" or "deal_damage" effect; 0 without one.
    static int64_t getBaseSpellDamage(const CardModel& card);
    // The base damage less the target's defence against the effect's damage type, at least 1;
    // the base damage for plain damage; 0 without a damage effect.
    static int64_t getEffectiveSpellDamage(const CardModel& card, const UnitOnBoard& target);
    // Whether the card's AI conditions hold for the player now (Flow, own unit count, the enemy
    // champion's health, the opponent's sockets); true without conditions.
    static bool checkConditions(const CardModel& card, const GameState& state, Player player);
    // The "cast_timing" tag by exact name (any for an unknown one), else reactive for a counter
    // or negate effect or a heal aimed at an ally, else proactive.
    static AICastTiming getCastTiming(const CardModel& card);

    // --- Synergies ---

    // Either card names the other among its synergies or as its combo partner.
    static bool cardsSynergize(const CardModel& a, const CardModel& b);
    // The card's "synergies" tag, or an empty list.
    static std::vector<std::string> getSynergies(const CardModel& card);
    // 1.5 per own unit whose card synergizes with the card, 0.75 per synergizing hand card of
    // another id, 2.0 once when its combo partner is on the board or in hand, plus the relic bonus.
    static double evaluateSynergiesForCard(const CardModel& card, const GameState& state, Player player);
    // The bonus of a unit card for the stealth on the board: 1.5 for a stealthy card when no enemy
    // detects stealth, 1.0 for stealth detection against stealthed enemies, 1.5 for invisibility
    // detection against invisible enemies.
    static double getStealthContextModifier(const CardModel& card, const GameState& state, Player player);

private:
    static AIRole _inferRole(const CardModel& card);
    static AIRole _inferSpellRole(const CardModel& card);
    static AIMovementStyle _inferMovementStyle(const CardModel& card);
    static std::vector<AITargetPreference> _inferTargetPreferences(AIRole role);
    static AITargetPreference _parseTargetPreference(std::string_view text);
    static int64_t _inferThreatLevel(const CardModel& card);
    static int64_t _inferPriority(const CardModel& card);
    static bool _hasControlEffect(const CardModel& card);
    static bool _hasBuffEffect(const CardModel& card);
    static bool _hasHealingEffect(const CardModel& card);
    static double _getRelicSynergyBonus(const CardModel& card, const CardModel& relic);
    // A verbose line "[AICardEvaluator] " + text, built only when verbose lines print.
    template <typename Build> static void _logTrace(Build&& build);
};

} // namespace zd
