#pragma once

#include "game/core/models/buff_debuff_instance.h"
#include "game/core/models/stat_map.h"
#include "game/core/models/unit_on_board.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zd {

// What the start-of-turn aura heals did.
struct AuraHealResult {
    // Hit points regained, by unit instance id; only units that regained at least 1.
    StatMap healedAmounts;
    std::vector<std::string> messages;
};

// What an aura gives each unit it reaches.
enum class AuraKind : uint8_t {
    heal,
    defBoost,
    atkBoost,
    manifestDef,
    manifestAtk,
    speedBoost,
    manifestAll,
    buffAll,
    damageReduction,
    enemyDefReduction,
    enemyAtkReduction,
};

// Which units an aura reaches, named by the effect's "target".
enum class AuraTargetRule : uint8_t {
    // "adjacent_allies" and "allies_in_range": the aura's range.
    alliesInRange,
    // "nearby_allies_range_2": range 2 whatever the radius.
    alliesWithinTwo,
    adjacentUnits,
    allAllies,
    allAlliesIncludingSelf,
    allNonStructureAllies,
    allWhiteUnits,
    allBlackUnits,
    allEnemies,
    adjacentEnemies,
};

// The target rule of a "target" text; nothing for a text no rule has.
std::optional<AuraTargetRule> auraTargetRuleFromName(std::string_view name);

// One aura effect of a card, read once: its kind, whom it reaches, and the record it puts on
// each of them except for the ids, which name the source and target units.
struct AuraDefinition {
    AuraKind kind = AuraKind::defBoost;
    AuraTargetRule targets = AuraTargetRule::alliesInRange;
    int64_t range = 1;
    // The effect's value read as one number (heals and damage reductions add it to the layer).
    int64_t amount = 0;
    // The record's id without the two unit ids ("aura_aura_def_", "aura_heal_", "aura_dr_").
    std::string idPrefix;
    std::string name;
    bool isDebuff = false;
    BuffDebuffCategory category = BuffDebuffCategory::physical;
    std::string iconId;
    std::string description;
    StatMap statModifiers;
    StatMap manifestAtkModifiers;
    StatMap manifestDefModifiers;
};

// Every aura of one card, in the card's effect order; auras that give nothing or reach no one
// are left out.
struct CardAuras {
    // The records' source id: "aura:" and the card id.
    std::string sourceCardId;
    std::vector<AuraDefinition> auras;

    static CardAuras read(const CardModel& card);
};

// Turns the "passive" aura effects of the units on the board into buffs, debuffs and the two
// aura integers of other units. Auras are never updated piecemeal: every recalculation takes
// all aura bonuses off every unit and applies every aura again from the current board, so a
// unit that moved out of range keeps its aura buffs only until the next recalculation. A
// recalculation with no aura source among the units and no aura bonus left on any of them
// would change nothing and is skipped.
//
// Each card's effects are read into its auras once, on the first recalculation that meets the
// card, and kept while the card lives; a unit given another card is read from that card. One
// per match.
class AuraSystem {
public:
    AuraSystem() = default;
    virtual ~AuraSystem() = default;

    // The two numbers are only stamped on the records made (applied battle phase, applied
    // turn). A call made while a recalculation runs does nothing. A failure on the way is
    // logged and the buff layers rebuilt from what the units then hold; it never reaches the
    // caller.
    void recalculateAuras(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber, int64_t turnNumber);
    void recalculateAuras(const std::vector<std::shared_ptr<UnitOnBoard>>& units, int64_t battlePhaseNumber,
                          int64_t turnNumber);

    // Heals each unit by its auraHealPerTurn, up to its maximum.
    AuraHealResult processAuraHeals(const std::vector<UnitOnBoard*>& units) const;
    AuraHealResult processAuraHeals(const std::vector<std::shared_ptr<UnitOnBoard>>& units) const;

    // The units of the list the target rule accepts, in list order; none for an unknown rule.
    static std::vector<UnitOnBoard*> getAuraTargets(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                                                    const std::string& targetType, int64_t range);

    static std::vector<UnitOnBoard*> getAuraTargets(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                                                    AuraTargetRule rule, int64_t range);

    // The auras of the card, read on first use and kept while the card lives.
    const CardAuras& aurasOf(const CardModelPtr& card);
    // The number of cards whose auras are kept.
    std::size_t cachedCardCount() const { return m_cardAuras.size(); }

protected:
    // The auras of one source unit onto their targets; called for every unit of a recalculation
    // that runs. The targets' buff layers are rebuilt once all sources are done.
    virtual void _processAurasFromUnit(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                                       int64_t battlePhaseNumber, int64_t turnNumber);

private:
    struct CachedAuras {
        // Whether the entry is still the card's: a card that died may leave its address to another.
        std::weak_ptr<const CardModel> card;
        std::shared_ptr<const CardAuras> auras;
    };

    // The aura records a running recalculation took off one list of one unit. The records it
    // applies to that list again are written over them in order, so a board that did not change
    // builds no string or map anew. Only storage is reused: every field is set as on a new record.
    // A list whose aura records all come after its other records keeps them where they are and
    // they are written over there; else they are moved out to taken.
    struct RecycledList {
        std::vector<BuffDebuffInstance> taken;
        std::size_t nextTaken = 0;
        // The list's records left in place, [next, staleEnd): the next one to write over and the
        // end of the range. Those left unwritten are dropped when the pass ends.
        std::size_t next = 0;
        std::size_t staleEnd = 0;
    };
    struct RecycledRecords {
        UnitOnBoard* unit = nullptr;
        RecycledList buffs;
        RecycledList debuffs;
    };

    // Adds the record of one aura to one target, written over one of the target's recycled
    // records when it has one left; its buff layer is rebuilt later. idHead is the start of the
    // record's id that all targets of the source's aura share: the aura's prefix, the source's
    // id and "_".
    static void _applyAura(const UnitOnBoard& source, const CardAuras& auras, const AuraDefinition& aura,
                           std::string_view idHead, UnitOnBoard& target, RecycledRecords* recycled,
                           int64_t battlePhaseNumber, int64_t turnNumber);

    void _recalculate(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber, int64_t turnNumber);
    // The recycled records of the unit (looked for at that place of the running recalculation's
    // list first); null for a unit outside it or outside a recalculation.
    RecycledRecords* _recycledFor(std::size_t index, const UnitOnBoard& unit);
    // Drops the records no aura took back, from the units' lists too.
    void _releaseRecycled();

    // Entries of cards that died are dropped when the cache has grown to this size.
    static constexpr std::size_t kFirstSweep = 64;

    bool m_recalculating = false;
    std::unordered_map<const CardModel*, CachedAuras> m_cardAuras;
    std::size_t m_sweepAt = kFirstSweep;
    // One entry per unit of the running recalculation's list; kept between passes for its storage.
    std::vector<RecycledRecords> m_recycled;
    // The auras of each unit of the running recalculation's list, read once as it starts (null
    // for a unit without any); kept between passes for its storage.
    std::vector<const CardAuras*> m_passAuras;
    // The card found at each place of the last list and its kept auras; the card is watched, not
    // held.
    struct ReadAuras {
        const CardModel* address = nullptr;
        std::weak_ptr<const CardModel> card;
        const CardAuras* auras = nullptr;
    };
    std::vector<ReadAuras> m_readAuras;
    // While the auras of the list's sources are applied: the list, and the place of the source
    // whose turn it is.
    const std::vector<UnitOnBoard*>* m_passUnits = nullptr;
    std::size_t m_passSource = 0;
    // The id head of the aura being applied; kept between passes for its storage.
    std::string m_idHead;
};

} // namespace zd
