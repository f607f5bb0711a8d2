/*
 * Judges cards for the computer player: their role, movement, targets, threat and priority, and
 * how well they suit the current match. A value in the card's ai_tags usually comes first;
 * otherwise the answer is inferred from type, stats and effect keys. The inferences build on each
 * other: movement style, target preferences and threat level ask getRole(), and getMustRemove()
 * asks getThreatLevel(). Overloads taking a CardModelPtr keep role, style and threat in one static
 * table, so a record should not change once it has been asked about. Functions taking a GameState
 * work out their answer on each call.
 */
#include "game/ai/ai_card_evaluator.h"

#include "game/ai/ai_decision_logger.h"
#include "game/game_state.h"
#include "game/spells/damage_effect_executor.h"
#include "platform/number_format.h"
#include "utils/text.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>

namespace zd {

namespace {

// Whether the lower-cased key of some effect of the card contains one of the words.
bool anyEffectKeyContains(const CardModel& card, std::initializer_list<std::string_view> words) {
    return std::any_of(card.effects.begin(), card.effects.end(),
                       [words](const CardEffect& effect) { return containsAnyLowered(effect.effect, words); });
}

// The stat numbers the rules read; absent ones count as 0.
struct StatNumbers {
    int64_t atk = 0;
    int64_t def = 0;
    int64_t hp = 0;
    int64_t speed = 0;
    int64_t move = 0;
};

StatNumbers statNumbers(const CardStats& stats) {
    // The values are matched to the fields of StatNumbers by position alone, so reordering either
    // side would swap stats without a compile error.
    return {stats.atk.value_or(0), stats.def.value_or(0), stats.hp, stats.speed.value_or(0), stats.move.value_or(0)};
}

// The factor texts of a threat or priority sum, kept only when they will be printed.
class Factors {
public:
    void add(std::string_view text) {
        if constexpr (AIDecisionLogger::verboseEnabled) {
            m_texts.emplace_back(text);
        } else {
            (void)text;
        }
    }
    std::string joined() const {
        std::string out;
        for (const auto& text : m_texts) {
            if (!out.empty()) {
                out += ", ";
            }
            out += text;
        }
        return out;
    }

private:
    std::vector<std::string> m_texts;
};

// The computer's view of a match as two sides: player1, and player2 for every other player.
const PlayerState& ownSide(const GameState& state, Player player) {
    return player == Player::player1 ? state.player1 : state.player2;
}

const PlayerState& opponentSide(const GameState& state, Player player) {
    return player == Player::player1 ? state.player2 : state.player1;
}

// Any value other than player1 has player1 as its opponent, in step with ownSide() and
// opponentSide().
Player opponentPlayer(Player player) { return player == Player::player1 ? Player::player2 : Player::player1; }

// The first "on_play" effect that deals damage.
const CardEffect* damageEffectOf(const CardModel& card) {
    // Trigger and key must match exactly, case included, and later damage effects are ignored. The
    // pointer returned points into the card's own effects and is good only as long as the card is.
    for (const CardEffect& effect : card.effects) {
        if (effect.trigger == "on_play" && (effect.effect == "damage" || effect.effect == "deal_damage")) {
            return &effect;
        }
    }
    return nullptr;
}

int64_t clampLevel(int64_t value) { return std::clamp<int64_t>(value, 1, 10); }

// An absent list counts as one that names nothing.
bool listsId(const std::optional<std::vector<std::string>>& ids, const std::string& id) {
    return ids && std::find(ids->begin(), ids->end(), id) != ids->end();
}

const std::optional<std::vector<std::string>>& synergiesOf(const CardModel& card) {
    // Static, because the function returns a reference that must outlive the call when the card
    // has no tags.
    static const std::optional<std::vector<std::string>> none;
    return card.ai_tags ? card.ai_tags->synergies : none;
}

std::optional<std::string> comboOf(const CardModel& card) {
    return card.ai_tags ? card.ai_tags->combo_with : std::nullopt;
}

// The card's stealth-vision range and the stealth-vision bonuses of the unit's items, shields
// and buffs.
int64_t stealthDetection(const UnitOnBoard& unit) {
    // A unit without a card or stats starts from 0 but can still detect through its item, shield
    // and buff bonuses.
    const int64_t base = unit.card && unit.card->stats ? unit.card->stats->stealthVisionRange : 0;
    return base + unit.itemStealthVisionBonus() + unit.shieldStealthVisionBonus() + unit.buffStealthVisionBonus();
}

// The role, movement style and threat level worked out for one card record, each when first asked for.
struct KnownCard {
    // Weak, so that the table does not keep cards alive and can tell when a record has ended.
    std::weak_ptr<const CardModel> card;
    std::optional<AIRole> role;
    std::optional<AIMovementStyle> style;
    std::optional<int64_t> threat;
};

struct KnownCards {
    // The address serves only as a key and is never followed; whether the record still lives is
    // asked of the weak pointer in the entry.
    std::unordered_map<const CardModel*, KnownCard> byAddress;
    // The size at which the entries of ended records are swept out before the next one goes in.
    std::size_t sweepAt = 64;
};

KnownCards& knownCards() {
    // Made on first use and kept until the program ends. No lock guards it, so the overloads that
    // use the table must not run on several threads at once.
    static KnownCards known;
    return known;
}

// The entry of a living card record. A live entry is this record's: its address cannot belong to
// another card while it lives; an entry left by an ended record at the same address starts over.
KnownCard& knownCard(const CardModelPtr& card) {
    KnownCards& known = knownCards();
    const auto found = known.byAddress.find(card.get());
    if (found != known.byAddress.end()) {
        if (found->second.card.expired()) {
            found->second = KnownCard{card, std::nullopt, std::nullopt, std::nullopt};
        }
        return found->second;
    }
    // Sweeping at a growing limit keeps most insertions from walking the table. If 50 entries are
    // left after a sweep, the next one comes at 100; if 10 are left, it comes at 64 again.
    if (known.byAddress.size() >= known.sweepAt) {
        std::erase_if(known.byAddress, [](const auto& entry) { return entry.second.card.expired(); });
        known.sweepAt = std::max<std::size_t>(64, 2 * known.byAddress.size());
    }
    return known.byAddress.emplace(card.get(), KnownCard{card, std::nullopt, std::nullopt, std::nullopt}).first->second;
}

// The answer kept in slot for a living card record, worked out by answer() when first asked for;
// with the verbose decision log every call works it out again, so each logs its reasons.
template <typename T, typename Answer>
T keptFor(const CardModelPtr& card, std::optional<T> KnownCard::*slot, Answer answer) {
    // A compile-time switch: with verbose logging on, the table is never filled, and each call
    // runs the whole inference again.
    if constexpr (AIDecisionLogger::verboseEnabled) {
        return answer();
    }
    // This reference is held while answer() runs. It would stay valid even if answer() added
    // entries, because an unordered_map keeps its elements in place when it grows and the sweep
    // removes only ended records.
    std::optional<T>& kept = knownCard(card).*slot;
    if (!kept) {
        kept = answer();
    }
    return *kept;
}

} // namespace

template <typename Build> void AICardEvaluator::_logTrace(Build&& build) {
    // The message is passed as a callable, so the string is put together only when logVerbose()
    // calls it. Callers can therefore describe their reasons in detail without paying for it each
    // time.
    AIDecisionLogger::logVerbose([&build] { return "[AICardEvaluator] " + std::string(build()); });
}

// --- Roles and preferences ---

AIRole AICardEvaluator::getRole(const CardModel& card) {
    // A role tag outranks everything inferred, even the card's type, so a spell tagged as an
    // attacker is treated as one by all the functions that ask for the role.
    if (card.ai_tags && card.ai_tags->role) {
        const AIRole role = card.ai_tags->roleEnum();
        _logTrace([&] { return card.name + ": Using explicit role tag: " + std::string(AIRoleExtension::name(role)); });
        return role;
    }
    return _inferRole(card);
}

// The card must not be null, since it is dereferenced. The first answer is kept for as long as the
// record lives, so a tag changed afterwards would go unnoticed here.
AIRole AICardEvaluator::getRole(const CardModelPtr& card) {
    return keptFor(card, &KnownCard::role, [&] { return getRole(*card); });
}

// The first matching rule decides, so the order of the tests is part of the result: type comes
// before stats, and the clear attack and defence profiles come before effects. Moving a test
// changes the roles of cards that fit several of them, and with the role their movement, targets
// and threat.
AIRole AICardEvaluator::_inferRole(const CardModel& card) {
    if (card.type == "spell") {
        const AIRole role = _inferSpellRole(card);
        _logTrace([&] { return card.name + ": Spell role inference -> " + std::string(AIRoleExtension::name(role)); });
        return role;
    }
    if (card.isTrap()) {
        _logTrace([&] { return card.name + ": Trap -> control role"; });
        return AIRole::control;
    }
    if (card.isEquipment()) {
        _logTrace([&] { return card.name + ": Equipment -> support role"; });
        return AIRole::support;
    }
    // Cards without stats stop here, so their effects are not looked at: a healing card that is no
    // spell, trap or equipment and has no stats is utility, not support.
    if (!card.stats) {
        _logTrace([&] { return card.name + ": No stats -> utility role"; });
        return AIRole::utility;
    }
    const StatNumbers s = statNumbers(*card.stats);
    // Taken before the effect tests, so a card with ATK 4 and DEF 1 is an attacker even when it
    // heals.
    if (s.atk >= 4 && s.def <= 2) {
        _logTrace([&] {
            return card.name + ": High ATK (" + std::to_string(s.atk) + ") low DEF (" + std::to_string(s.def) +
                   ") -> attacker";
        });
        return AIRole::attacker;
    }
    if (s.def >= 3 && s.atk <= 2) {
        _logTrace([&] {
            return card.name + ": High DEF (" + std::to_string(s.def) + ") low ATK (" + std::to_string(s.atk) +
                   ") -> defender";
        });
        return AIRole::defender;
    }
    // Only cards with no clear attack or defence profile get this far, for example ATK 3 and DEF
    // 3. Healing and buffs both give support, so the order of these two tests shows only in the
    // log.
    if (_hasHealingEffect(card)) {
        _logTrace([&] { return card.name + ": Has healing effect -> support"; });
        return AIRole::support;
    }
    if (_hasBuffEffect(card)) {
        _logTrace([&] { return card.name + ": Has buff effect -> support"; });
        return AIRole::support;
    }
    // Cards with a DEF of 2 or less and this much ATK were already taken as attackers, so what
    // arrives here has a DEF of at least 3, for example ATK 5, DEF 3, HP 3.
    if (s.atk >= 5 && s.hp <= 3) {
        _logTrace([&] {
            return card.name + ": Glass cannon (ATK " + std::to_string(s.atk) + ", HP " + std::to_string(s.hp) +
                   ") -> finisher";
        });
        return AIRole::finisher;
    }
    if (_hasControlEffect(card)) {
        _logTrace([&] { return card.name + ": Has control effect -> control"; });
        return AIRole::control;
    }
    // With no telling effect the larger stat decides. Equal values, such as 3 and 3, pass both
    // comparisons and end as utility.
    if (s.atk > s.def) {
        _logTrace([&] { return card.name + ": ATK > DEF -> attacker"; });
        return AIRole::attacker;
    }
    if (s.def > s.atk) {
        _logTrace([&] { return card.name + ": DEF > ATK -> defender"; });
        return AIRole::defender;
    }
    _logTrace([&] { return card.name + ": Default -> utility"; });
    return AIRole::utility;
}

// Effects are read in the card's order and the first one that fits any rule decides for the whole
// spell. An effect that fits none is passed over, and a spell with no fitting effect is utility.
AIRole AICardEvaluator::_inferSpellRole(const CardModel& card) {
    for (const CardEffect& effect : card.effects) {
        const std::string key = lowerCase(effect.effect);
        const std::string description = lowerCase(effect.description);
        const auto decided = [&](AIRole role) {
            _logTrace([&] { return card.name + ": " + key + " spell -> " + std::string(AIRoleExtension::name(role)); });
            return role;
        };
        // These exact keys are tested before the word searches below. "destroy_zerith_socket"
        // contains "destroy", so it would otherwise reach the damage rule and could become a
        // finisher through its description.
        if (equalsAny(key, {"destroy_zerith_socket", "destroy_two_zerith_sockets", "swap_positions"})) {
            return decided(AIRole::control);
        }
        if (equalsAny(key, {"karmic_balance", "poker_gambit", "gain_flow"})) {
            return decided(AIRole::utility);
        }
        if (key == "summon_structure") {
            return decided(AIRole::support);
        }
        if (containsAny(key, {"damage", "destroy"})) {
            // The key alone cannot tell removal from a finishing blow, so the wording of the
            // description settles it. Rewording a card's text can thus change its role.
            if (containsAny(description, {"finish", "lethal"})) {
                _logTrace([&] { return card.name + ": Damage spell with finisher desc -> finisher"; });
                return AIRole::finisher;
            }
            _logTrace([&] { return card.name + ": Damage/destroy spell -> control"; });
            return AIRole::control;
        }
        // Must stay ahead of the next test: "apply_debuff" contains "buff" and would otherwise be
        // taken as support.
        if (key == "apply_debuff") {
            _logTrace([&] { return card.name + ": apply_debuff spell -> control"; });
            return AIRole::control;
        }
        if (containsAny(key, {"heal", "buff", "protect", "shield"})) {
            _logTrace([&] { return card.name + ": Heal/buff spell -> support"; });
            return AIRole::support;
        }
        if (containsAny(key, {"draw", "flow"})) {
            _logTrace([&] { return card.name + ": Draw/flow spell -> utility"; });
            return AIRole::utility;
        }
    }
    _logTrace([&] { return card.name + ": Spell default -> utility"; });
    return AIRole::utility;
}

AIMovementStyle AICardEvaluator::getMovementStyle(const CardModel& card) {
    if (card.ai_tags && card.ai_tags->movement) {
        const AIMovementStyle style = card.ai_tags->movementEnum();
        _logTrace([&] {
            return card.name + ": Using explicit movement tag: " + std::string(AIMovementStyleExtension::name(style));
        });
        return style;
    }
    return _inferMovementStyle(card);
}

AIMovementStyle AICardEvaluator::getMovementStyle(const CardModelPtr& card) {
    return keptFor(card, &KnownCard::style, [&] { return getMovementStyle(*card); });
}

// Works from getRole(), so an explicit role tag also steers the movement of a card that has no
// movement tag.
AIMovementStyle AICardEvaluator::_inferMovementStyle(const CardModel& card) {
    const auto styled = [&card](AIMovementStyle style, std::string_view reason) {
        _logTrace([&] { return card.name + ": " + std::string(reason); });
        return style;
    };
    switch (getRole(card)) {
    case AIRole::attacker:
        return styled(AIMovementStyle::aggressive, "Attacker -> aggressive movement");
    case AIRole::defender:
        return styled(AIMovementStyle::defensive, "Defender -> defensive movement");
    case AIRole::support:
        return styled(AIMovementStyle::defensive, "Support -> defensive movement");
    case AIRole::control:
        return styled(AIMovementStyle::cautious, "Control -> cautious movement");
    case AIRole::finisher:
        return styled(AIMovementStyle::aggressive, "Finisher -> aggressive movement");
    case AIRole::utility:
        // A speed of 5 or more is needed for flanking; a card without stats or without a speed is
        // cautious.
        if (card.stats && card.stats->speed.value_or(0) > 4) {
            return styled(AIMovementStyle::flanking, "Utility with high speed -> flanking");
        }
        return styled(AIMovementStyle::cautious, "Utility -> cautious movement");
    // _inferRole() does not return these two roles, so only a role tag leads to stationary
    // movement. An untagged equipment card is inferred as support and moves defensively.
    case AIRole::equipment:
    case AIRole::consumable:
        break;
    }
    return styled(AIMovementStyle::stationary, "Equipment/consumable -> stationary");
}

std::vector<AITargetPreference> AICardEvaluator::getTargetPreferences(const CardModel& card) {
    // The tag replaces the inferred list completely, in its own order and with repeats kept. A tag
    // that is present but empty gives an empty list, not the inferred one.
    if (card.ai_tags && card.ai_tags->target_preference) {
        std::vector<AITargetPreference> preferences;
        for (const std::string& entry : *card.ai_tags->target_preference) {
            preferences.push_back(_parseTargetPreference(entry));
        }
        _logTrace([&] {
            std::string list;
            for (const std::string& entry : *card.ai_tags->target_preference) {
                list += (list.empty() ? "" : ", ") + entry;
            }
            return card.name + ": Using explicit target prefs: [" + list + "]";
        });
        return preferences;
    }
    return _inferTargetPreferences(getRole(card));
}

// Defenders and supports get lists made up only of allies, while attackers, finishers and control
// cards get only enemy kinds. The remaining roles have no leaning and get the single entry for any
// target.
std::vector<AITargetPreference> AICardEvaluator::_inferTargetPreferences(AIRole role) {
    using P = AITargetPreference;
    switch (role) {
    case AIRole::attacker:
    case AIRole::finisher:
        return {P::champion, P::castle, P::unit};
    case AIRole::defender:
    case AIRole::support:
        return {P::allyUnit, P::allyChampion};
    case AIRole::control:
        return {P::unit, P::building, P::champion};
    case AIRole::utility:
    case AIRole::equipment:
    case AIRole::consumable:
        break;
    }
    return {P::any};
}

// Case does not matter, and "king" and "ally_king" are read as the champion entries. An unknown
// word becomes any and raises no error, so a misspelt tag widens the choice of targets.
AITargetPreference AICardEvaluator::_parseTargetPreference(std::string_view text) {
    const std::string lower = lowerCase(text);
    if (lower == "champion" || lower == "king") {
        return AITargetPreference::champion;
    }
    if (lower == "castle") {
        return AITargetPreference::castle;
    }
    if (lower == "unit") {
        return AITargetPreference::unit;
    }
    if (lower == "building") {
        return AITargetPreference::building;
    }
    if (lower == "ally_unit") {
        return AITargetPreference::allyUnit;
    }
    if (lower == "ally_champion" || lower == "ally_king") {
        return AITargetPreference::allyChampion;
    }
    return AITargetPreference::any;
}

// The tag is held to 1 to 10 like the inferred value: a tag of 15 counts as 10 and a tag of 0 as
// 1.
int64_t AICardEvaluator::getThreatLevel(const CardModel& card) {
    if (card.ai_tags && card.ai_tags->threat_level) {
        const int64_t level = clampLevel(*card.ai_tags->threat_level);
        _logTrace([&] { return card.name + ": Using explicit threat level: " + std::to_string(level); });
        return level;
    }
    return _inferThreatLevel(card);
}

int64_t AICardEvaluator::getThreatLevel(const CardModelPtr& card) {
    return keptFor(card, &KnownCard::threat, [&] { return getThreatLevel(*card); });
}

// Starts from 5, or from 8 for a major arcana card, and adds points up to a cap of 10. A legendary
// major arcana card with ATK 5 reaches 8 + 2 + 1 = 11 and is cut to 10.
int64_t AICardEvaluator::_inferThreatLevel(const CardModel& card) {
    Factors factors;
    int64_t threat = 5;
    if (card.is_major_arcana.value_or(false)) {
        threat = 8;
        factors.add("Major Arcana base=8");
    }
    if (card.stats && card.stats->atk.value_or(0) >= 5) {
        threat += 2;
        factors.add("high ATK +2");
    }
    if (_hasControlEffect(card)) {
        threat += 1;
        factors.add("control effect +1");
    }
    // Asks for the final role, so a finisher tag earns this point as well as an inferred one.
    if (getRole(card) == AIRole::finisher) {
        threat += 1;
        factors.add("finisher +1");
    }
    if (card.rarity == "legendary") {
        threat += 1;
        factors.add("legendary +1");
    }
    const int64_t result = clampLevel(threat);
    _logTrace([&] { return card.name + ": Threat calc: " + factors.joined() + " -> " + std::to_string(result); });
    return result;
}

// The tag can only switch removal on. A tag of false counts the same as no tag, and a threat of 9
// or more still makes the card one to remove.
bool AICardEvaluator::getMustRemove(const CardModel& card) {
    if (card.ai_tags && card.ai_tags->must_remove.value_or(false)) {
        _logTrace([&] { return card.name + ": Explicit must_remove=true"; });
        return true;
    }
    const int64_t threat = getThreatLevel(card);
    // A legendary major arcana card gets here with 8 + 1 = 9. An ordinary card needs nearly all
    // the extra points, for example 5 + 2 for ATK, 1 for control and 1 for legendary.
    if (threat >= 9) {
        _logTrace([&] { return card.name + ": Threat " + std::to_string(threat) + " >= 9 -> auto must_remove"; });
        return true;
    }
    return false;
}

bool AICardEvaluator::getMustRemove(const CardModelPtr& card) {
    if constexpr (AIDecisionLogger::verboseEnabled) {
        return getMustRemove(*card);
    }
    // The same rule as the overload above, but with the threat taken from the table; the limit of
    // 9 must be changed in both places together.
    return (card->ai_tags && card->ai_tags->must_remove.value_or(false)) || getThreatLevel(card) >= 9;
}

int64_t AICardEvaluator::getPriority(const CardModel& card) {
    if (card.ai_tags && card.ai_tags->priority) {
        const int64_t priority = clampLevel(*card.ai_tags->priority);
        _logTrace([&] { return card.name + ": Using explicit priority tag: " + std::to_string(priority); });
        return priority;
    }
    return _inferPriority(card);
}

// Like the threat level, starts from 5 or 8 and is cut to 1 to 10 at the end, so points lost early
// can be made up later. A common card of cost 1 falls to 5 - 1 - 1 = 3, and stats that add up to 4
// bring it back to 4.
int64_t AICardEvaluator::_inferPriority(const CardModel& card) {
    Factors factors;
    int64_t priority = 5;
    if (card.is_major_arcana.value_or(false)) {
        priority = 8;
        factors.add("Major Arcana base=8");
    }
    const std::string rarity = lowerCase(card.rarity);
    if (rarity == "legendary") {
        priority += 2;
        factors.add("legendary +2");
    } else if (rarity == "epic") {
        priority += 1;
        factors.add("epic +1");
    } else if (rarity == "common") {
        priority -= 1;
        factors.add("common -1");
    }
    // Costs from 2 to 4 change nothing; rarities not named above leave the value alone as well.
    if (card.cost > 4) {
        priority += 1;
        factors.add("high cost +1");
    } else if (card.cost <= 1) {
        priority -= 1;
        factors.add("low cost -1");
    }
    if (card.stats) {
        const CardStats& stats = *card.stats;
        const StatNumbers s = statNumbers(stats);
        const int64_t sum = s.atk + s.def + s.hp + s.speed + s.move;
        // Cost 0 is handled apart to avoid dividing by zero, and there any positive sum will do.
        // Otherwise the sum must be more than three times the cost: at cost 3, a sum of 9 is not
        // enough and 10 is.
        const bool efficient =
            card.cost == 0 ? sum > 0 : static_cast<double>(sum) / static_cast<double>(card.cost) > 3.0;
        if (efficient) {
            priority += 1;
            factors.add("high efficiency +1");
        }
        if (stats.stealth) {
            priority += 1;
            factors.add("inherent stealth +1");
        }
        // One point for seeing hidden units, even when the card has both kinds of vision.
        if (stats.stealthVisionRange > 0 || stats.invisibilityVisionRange > 0) {
            priority += 1;
            factors.add("detection capability +1");
        }
    }
    const int64_t result = clampLevel(priority);
    _logTrace([&] { return card.name + ": Priority calc: " + factors.joined() + " -> " + std::to_string(result); });
    return result;
}

bool AICardEvaluator::_hasHealingEffect(const CardModel& card) {
    return anyEffectKeyContains(card, {"heal", "restore_hp"});
}

bool AICardEvaluator::_hasBuffEffect(const CardModel& card) {
    // Words are found anywhere in the key, so "increase_max_flow" counts as a buff as well.
    return anyEffectKeyContains(card, {"buff", "increase", "boost", "grant"});
}

bool AICardEvaluator::_hasControlEffect(const CardModel& card) {
    // These words weigh twice: they can make the role control in _inferRole(), and they add a
    // point in _inferThreatLevel().
    return anyEffectKeyContains(card, {"stun", "freeze", "disable", "silence", "immobilize", "control"});
}

// --- Spells ---

int64_t AICardEvaluator::getBaseSpellDamage(const CardModel& card) {
    const CardEffect* effect = damageEffectOf(card);
    // The printed value before any defence. It is 0 both for a card without a damage effect on
    // play and for one whose effect has no whole-number value.
    return effect ? effect->effectiveIntValue().value_or(0) : 0;
}

int64_t AICardEvaluator::getEffectiveSpellDamage(const CardModel& card, const UnitOnBoard& target) {
    const CardEffect* effect = damageEffectOf(card);
    if (!effect) {
        return 0;
    }
    const int64_t base = effect->effectiveIntValue().value_or(0);
    const auto manifest = DamageEffectExecutor::getDamageManifest(*effect);
    // Damage without a manifest is not reduced by the target's defence and comes back as printed.
    if (!manifest) {
        return base;
    }
    // Defence can never bring the damage below 1: a base of 5 against a defence of 2 gives 3, and
    // a base of 3 against a defence of 5 gives 1.
    return std::max<int64_t>(1, base - target.getEffectiveManifestDef(*manifest));
}

// All conditions that are set must hold, and the first one that fails ends the check. A condition
// left out sets no limit, and a card without any conditions passes.
bool AICardEvaluator::checkConditions(const CardModel& card, const GameState& state, Player player) {
    if (!card.ai_tags || !card.ai_tags->conditions) {
        _logTrace([&] { return card.name + ": No conditions -> always valid"; });
        return true;
    }
    const AIConditions& conditions = *card.ai_tags->conditions;
    _logTrace([&] { return card.name + ": Checking conditions..."; });
    const PlayerState& own = ownSide(state, player);
    const PlayerState& opponent = opponentSide(state, player);

    if (conditions.min_flow && own.currentFlow < *conditions.min_flow) {
        _logTrace([&] {
            return card.name + ": FAIL min_flow (" + std::to_string(own.currentFlow) + " < " +
                   std::to_string(*conditions.min_flow) + ")";
        });
        return false;
    }
    const auto allies = static_cast<int64_t>(state.getPlayerUnits(player).size());
    // Both limits are inclusive: with a minimum of 2 and a maximum of 4, having 2, 3 or 4 allies
    // passes.
    if (conditions.min_allies && allies < *conditions.min_allies) {
        _logTrace([&] {
            return card.name + ": FAIL min_allies (" + std::to_string(allies) + " < " +
                   std::to_string(*conditions.min_allies) + ")";
        });
        return false;
    }
    if (conditions.max_allies && allies > *conditions.max_allies) {
        _logTrace([&] {
            return card.name + ": FAIL max_allies (" + std::to_string(allies) + " > " +
                   std::to_string(*conditions.max_allies) + ")";
        });
        return false;
    }
    // With no enemy champion unit there is nothing to measure, so the condition is skipped and
    // does not fail.
    if (conditions.enemy_king_hp_percent_below && opponent.championUnit) {
        const UnitOnBoard& champion = *opponent.championUnit;
        const CardStats* stats = champion.card && champion.card->stats ? &*champion.card->stats : nullptr;
        // A card without stats (or without hit points) counts as 10.
        const int64_t printed = stats && stats->hp > 0 ? stats->hp : 10;
        const double ratio = static_cast<double>(champion.currentHp) / static_cast<double>(printed);
        const double threshold = *conditions.enemy_king_hp_percent_below;
        // The threshold is a fraction, not a percentage, and the ratio must be strictly below it.
        // With 0.5 and 10 printed hit points, a champion at 5 fails the condition and one at 4
        // meets it.
        if (ratio >= threshold) {
            _logTrace([&] {
                return card.name + ": FAIL enemy_champion_hp (" + std::to_string(static_cast<int64_t>(ratio * 100)) +
                       "% >= " + std::to_string(static_cast<int64_t>(threshold * 100)) + "%)";
            });
            return false;
        }
    }
    // Only a value of true asks for something; false is treated like a missing value and does not
    // demand that the sockets be empty.
    if (conditions.opponent_has_sockets.value_or(false) && opponent.occupiedSocketCount() == 0) {
        _logTrace([&] { return card.name + ": FAIL opponent_has_sockets (opponent has 0 sockets)"; });
        return false;
    }
    _logTrace([&] { return card.name + ": All conditions PASS"; });
    return true;
}

AICastTiming AICardEvaluator::getCastTiming(const CardModel& card) {
    if (card.ai_tags && card.ai_tags->cast_timing) {
        const AICastTiming timing = card.ai_tags->castTimingEnum();
        _logTrace([&] {
            return card.name + ": Using explicit cast timing: AICastTiming." +
                   std::string(AICastTimingExtension::name(timing));
        });
        return timing;
    }
    // The first effect that marks the card as reactive decides; the others are passed over, and a
    // card with no such effect is proactive.
    for (const CardEffect& effect : card.effects) {
        const std::string key = lowerCase(effect.effect);
        if (containsAny(key, {"counter", "negate"})) {
            _logTrace([&] { return card.name + ": Counter/negate spell -> reactive"; });
            return AICastTiming::reactive;
        }
        // Healing is held back only when the effect names an ally as its target. A heal without a
        // target, or with one that does not contain "ally" in lower case, leaves the card
        // proactive.
        if (containsAny(key, {"heal"}) && effect.target && effect.target->find("ally") != std::string::npos) {
            _logTrace([&] { return card.name + ": Healing ally spell -> reactive"; });
            return AICastTiming::reactive;
        }
    }
    _logTrace([&] { return card.name + ": Default spell timing -> proactive"; });
    return AICastTiming::proactive;
}

// --- Synergies ---

bool AICardEvaluator::cardsSynergize(const CardModel& a, const CardModel& b) {
    // One card naming the other is enough, whichever way round, so swapping the arguments does not
    // change the answer.
    if (listsId(synergiesOf(a), b.id) || listsId(synergiesOf(b), a.id)) {
        _logTrace([&] { return a.name + " synergizes with " + b.name + " (direct)"; });
        return true;
    }
    // An empty combo entry never equals an id, so cards without one cannot match by accident.
    if (comboOf(a) == b.id || comboOf(b) == a.id) {
        _logTrace([&] { return a.name + " combos with " + b.name; });
        return true;
    }
    return false;
}

std::vector<std::string> AICardEvaluator::getSynergies(const CardModel& card) {
    // Gives only what this card lists itself. Cards that name it from their side are found by
    // cardsSynergize() instead.
    return synergiesOf(card).value_or(std::vector<std::string>{});
}

// Adds 1.5 for each partner on the board, 0.75 for each in hand, 2.0 once for a ready combo, and
// the relic's bonus. The parts overlap on purpose of the rules: a combo partner on the board
// counts as a partner and as the combo, 1.5 + 2.0 = 3.5.
double AICardEvaluator::evaluateSynergiesForCard(const CardModel& card, const GameState& state, Player player) {
    double score = 0.0;
    std::vector<std::string> reasons;
    const auto reason = [&reasons](auto&& build) {
        if constexpr (AIDecisionLogger::verboseEnabled) {
            reasons.push_back(build());
        } else {
            (void)build;
        }
    };
    const PlayerState& own = ownSide(state, player);
    const auto units = state.getPlayerUnits(player);

    for (const auto& unit : units) {
        if (unit->card && cardsSynergize(card, *unit->card)) {
            score += 1.5;
            reason([&] { return unit->card->name + " (on board)"; });
        }
    }
    for (const auto& handCard : own.hand) {
        // The card being weighed may itself be in the hand, so its own id is left out; that
        // excludes further copies of it too.
        if (handCard && handCard->id != card.id && cardsSynergize(card, *handCard)) {
            score += 0.75;
            reason([&] { return handCard->name + " (in hand)"; });
        }
    }
    if (const auto combo = comboOf(card)) {
        const bool onBoard = std::any_of(units.begin(), units.end(),
                                         [&](const auto& unit) { return unit->card && unit->card->id == *combo; });
        // True for a partner on the board as well, in spite of the name; the hand is searched only
        // when the board has none. Several copies of the partner still earn the 2.0 once.
        const bool inHand = onBoard || std::any_of(own.hand.begin(), own.hand.end(), [&](const auto& handCard) {
                                return handCard && handCard->id == *combo;
                            });
        if (inHand) {
            score += 2.0;
            reason([] { return std::string("COMBO READY"); });
        }
    }
    if (own.relicCard) {
        const double bonus = _getRelicSynergyBonus(card, *own.relicCard);
        if (bonus > 0) {
            score += bonus;
            reason([&] { return own.relicCard->name + " relic synergy"; });
        }
    }
    if (score > 0) {
        _logTrace([&] {
            std::string list;
            for (const auto& text : reasons) {
                list += (list.empty() ? "" : ", ") + text;
            }
            return card.name + ": Synergy score " + formatNumber(score) + " (" + list + ")";
        });
    }
    return score;
}

// Only effects that fire at the start of the game count, and the bonuses of several such effects
// add up. A relic that both raises the maximum flow and draws cards gives 0.5 + 0.5 = 1.0 to a
// card of cost 5 that names a combo partner.
double AICardEvaluator::_getRelicSynergyBonus(const CardModel& card, const CardModel& relic) {
    double bonus = 0.0;
    for (const CardEffect& effect : relic.effects) {
        if (effect.trigger != "on_game_start") {
            continue;
        }
        if (effect.effect == "increase_max_flow") {
            // The dearer the card, the more it gains from extra flow: cost 4 and up gets 0.5, cost
            // 3 gets 0.25 and cheaper cards get nothing.
            if (card.cost >= 4) {
                bonus += 0.5;
            } else if (card.cost == 3) {
                bonus += 0.25;
            }
        } else if (effect.effect == "draw_cards" && comboOf(card)) {
            bonus += 0.5;
        }
    }
    return bonus;
}

// The three bonuses are independent and add up. A stealthy card with both kinds of vision can
// reach 1.5 + 1.0 + 1.5 = 4.0 when the enemy has stealthed and invisible units but no stealth
// detection. A card without stats gets 0.
double AICardEvaluator::getStealthContextModifier(const CardModel& card, const GameState& state, Player player) {
    if (!card.stats) {
        return 0.0;
    }
    const CardStats& stats = *card.stats;
    // Asked of every card the computer weighs for a summon: the enemies are read in place, and
    // only for a card that hides or detects.
    const Player opponent = opponentPlayer(player);
    double modifier = 0.0;
    // Enemy detection includes bonuses from items, shields and buffs, so a single equipped unit
    // can cancel the advantage of stealth.
    if (stats.stealth &&
        !state.anyPlayerUnit(opponent, [](const UnitOnBoard& enemy) { return stealthDetection(enemy) > 0; })) {
        modifier += 1.5;
        _logTrace([&] { return card.name + ": Opponent lacks stealth detection -> +1.5"; });
    }
    // A card without either kind of vision can earn nothing further, so the enemy units are not
    // searched again.
    if (stats.stealthVisionRange < 1 && stats.invisibilityVisionRange < 1) {
        return modifier;
    }
    if (stats.stealthVisionRange >= 1 &&
        state.anyPlayerUnit(opponent, [](const UnitOnBoard& enemy) { return enemy.hasStealth(); })) {
        modifier += 1.0;
        _logTrace([&] { return card.name + ": Opponent has stealthed units, card has detection -> +1.0"; });
    }
    if (stats.invisibilityVisionRange >= 1 &&
        state.anyPlayerUnit(opponent, [](const UnitOnBoard& enemy) { return enemy.isInvisible(); })) {
        modifier += 1.5;
        _logTrace([&] { return card.name + ": Opponent has invisible units, card has invis detection -> +1.5"; });
    }
    return modifier;
}

} // namespace zd
