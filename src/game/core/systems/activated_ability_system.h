#pragma once

#include "game/core/models/game_enums.h"
#include "game/core/systems/rule_hooks.h"
#include "models/card_json.h"
#include "models/card_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zd {

class GameState;
class PlayerState;
class UnitOnBoard;

enum class AbilityCostType { discardCard, payFlow, payGold, payMana, sacrificeHp, tap, none };

// The cost type of a cost word ("pay_flow" or "flow", ...); nothing for a word no rule knows.
std::optional<AbilityCostType> abilityCostTypeFromString(std::string_view text);

enum class AbilityFrequency { oncePerTurn, oncePerMainPhase, unlimited };

// One component of an activated ability's cost.
struct AbilityCost {
    AbilityCostType type = AbilityCostType::none;
    int64_t amount = 0;

    // "Discard 1", "2 Flow", "Tap", "Free", ...
    std::string label() const;
    bool operator==(const AbilityCost&) const = default;
};

// An action a unit's owner starts by hand, read afresh from the card every time it is asked for.
struct ActivatedAbility {
    std::string effect;
    // In the order the card lists them; never holds a `none` component.
    std::vector<AbilityCost> costs;
    AbilityFrequency frequency = AbilityFrequency::oncePerMainPhase;
    int64_t usesPerTurn = 1;
    // Always a JSON object.
    JsonValue params = JsonValue::object();
    std::string description;

    AbilityCostType costType() const;
    // Every component's label joined with " + ", or "Free".
    std::string costLabel() const;
    // The amount of the first component of that type, 0 when there is none.
    int64_t amountFor(AbilityCostType type) const;
    std::optional<std::string> tokenId() const;
    std::string placementType() const;

    // A cost word no rule knows is printed and dropped.
    static ActivatedAbility fromEffect(const CardEffect& effect);
};

// How often each ability of each unit has been used since the last reset.
class AbilityUsageTracker {
public:
    void recordUsage(const std::string& unitId, int64_t abilityIndex);
    int64_t getUsageCount(const std::string& unitId, int64_t abilityIndex) const;
    void resetAll();

private:
    std::unordered_map<std::string, std::unordered_map<int64_t, int64_t>> m_usage;
};

struct AbilityCheckResult {
    bool canUse = false;
    // Set when canUse is false.
    std::optional<std::string> reason;

    static AbilityCheckResult allowed() { return {true, std::nullopt}; }
    static AbilityCheckResult refused(std::string reason) { return {false, std::move(reason)}; }
};

// What a use did, for the caller to show: messages, hitsplats and effects are its job.
struct AbilityUseResult {
    bool success = false;
    // The refusal, or on success the card name + ": " + the ability's description.
    std::string message;
    int64_t flowGained = 0;
    int64_t hpSacrificed = 0;
    int64_t hpHealed = 0;
    int64_t cardsDrawn = 0;
    int64_t manaSpent = 0;

    static AbilityUseResult failure(std::string message) {
        AbilityUseResult result;
        result.message = std::move(message);
        return result;
    }
};

// Lists, checks, pays for and carries out the activated abilities of units. One per match; its
// only state is the usage count, emptied at the start of every player turn.
class ActivatedAbilitySystem {
public:
    explicit ActivatedAbilitySystem(AbilityUsageTracker usageTracker = {}, RuleLogCallback log = {});

    AbilityUsageTracker usageTracker;
    RuleLogCallback log;

    static std::vector<ActivatedAbility> getActivatedAbilities(const UnitOnBoard& unit);
    static bool hasActivatedAbilities(const UnitOnBoard& unit);

    AbilityCheckResult canUseAbility(const UnitOnBoard& unit, int64_t abilityIndex, const GameState& state,
                                     GamePhase phase) const;

    // cardsToDiscard holds the hand cards chosen for the ability's discard cost, as many as the
    // cost asks for (an ability without one ignores them). Every check runs before anything is
    // paid, so a refusal changes nothing.
    AbilityUseResult useAbility(UnitOnBoard& unit, int64_t abilityIndex, GameState& state,
                                const std::vector<CardModelPtr>& cardsToDiscard = {});

    void resetTurnUsage();

private:
    void _log(const std::string& text) const;
};

} // namespace zd
