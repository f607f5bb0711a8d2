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
// A recalculation writes again only the units whose aura records could come out otherwise: a
// unit whose buff and debuff lists still hold the stamps the last pass left them at, whose aura
// layer still holds what that pass put there, and which the same auras of the same sources (the
// same card's auras, the same instance id, at the same place among the sources) reach in the same
// order is left as it is, for applying them again would write the very records it holds (with
// the same applied turn and battle phase).
//
// A recalculation that finds every unit of the list as the last pass left it returns before it
// writes anything: the same units at the same places of the list, each with the same card (the
// same kept auras; a card is never changed while it lives), owner, instance id, list stamps and
// aura layer, and the same turn and battle phase where any aura reached anyone; a list that lost
// units none of which was a source is followed to the rest's new places first. Units that moved
// change only whom the auras reach: that is worked out again and compared with the last pass's,
// and a pass whose reach came out the same returns as well. A buff layer written since is rebuilt
// as any pass does.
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
    // that runs, which applies them to the units it writes again only. The targets' buff layers
    // are rebuilt once all sources are done.
    virtual void _processAurasFromUnit(const UnitOnBoard& source, const std::vector<UnitOnBoard*>& units,
                                       int64_t battlePhaseNumber, int64_t turnNumber);

private:
    struct CachedAuras {
        // Whether the entry is still the card's: a card that died may leave its address to another.
        std::weak_ptr<const CardModel> card;
        std::shared_ptr<const CardAuras> auras;
        // Given anew each time a card is read, never twice: the same serial means the same auras.
        uint64_t serial = 0;
    };
    const CachedAuras& _cachedAurasOf(const CardModelPtr& card);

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
    // Which aura of which source reaches which unit, for every source of the list.
    void _findReach(const std::vector<UnitOnBoard*>& units);
    // Which units the pass writes again (m_rewrite); false when the list holds a unit twice, for
    // which every unit is written again and nothing is remembered for the next pass.
    bool _chooseRewrites(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber, int64_t turnNumber);
    // What the pass left on each unit of the list, for the next one.
    void _rememberPass(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber, int64_t turnNumber);
    // Whether the pass would change nothing, for the list holds every unit as the last pass left
    // it (its places in the list, inputs and reach); a buff layer written since is rebuilt here.
    bool _passChangesNothing(const std::vector<UnitOnBoard*>& units, int64_t battlePhaseNumber, int64_t turnNumber);
    // Drops from what the last pass left the units the list no longer holds, when the list is the
    // last one less some units of which none was a source, so that the rest is found at its new
    // place; false (and nothing dropped) for any other list.
    bool _dropLeftUnits(const std::vector<UnitOnBoard*>& units);
    // Whether the list's sources reach the very units the last pass found, aura by aura, in order,
    // when only the units of m_moved stand elsewhere than the last pass left them.
    bool _movesLeaveReach(const std::vector<UnitOnBoard*>& units) const;
    // Nothing of the last pass is trusted any more.
    void _forgetPasses();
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
        uint64_t serial = 0;
    };
    std::vector<ReadAuras> m_readAuras;
    uint64_t m_lastSerial = 0;

    // One source of a pass, as far as its records tell: the serial of its card's auras and its
    // instance id (the source's place and side only decide whom it reaches).
    struct SourceKey {
        uint64_t aurasSerial = 0;
        std::string instanceId;
    };
    // The sources of the running pass in list order, and those of the last pass; storage kept.
    std::vector<SourceKey> m_sources;
    std::size_t m_sourceCount = 0;
    std::vector<SourceKey> m_lastSources;
    std::size_t m_lastSourceCount = 0;
    // Per source of the running pass: whether it is another than the one at its place among the
    // last pass's sources.
    std::vector<uint8_t> m_sourceChanged;

    // One aura of a source reaching a unit: the aura's place in the card's auras and the unit's
    // place in the list.
    struct Hit {
        uint32_t aura = 0;
        uint32_t target = 0;
    };
    // Every aura reaching a unit in the running pass, source by source; each list place's range
    // of it (empty for a unit without auras). Between passes, those of the last pass.
    std::vector<Hit> m_hits;
    std::vector<std::pair<std::size_t, std::size_t>> m_hitsOf;

    // What a pass left on one unit of its list: the unit, its lists' stamps and its aura layer
    // after the pass, the numbers stamped on the records, its instance id, owner, place on the
    // board and card's auras, and the auras that reached it in the order applied (the source's
    // place among the sources in the high half, the aura's place in its card's auras in the low
    // half).
    struct LeftOnUnit {
        const UnitOnBoard* unit = nullptr;
        uint64_t buffsStamp = 0;
        uint64_t debuffsStamp = 0;
        int64_t healPerTurn = 0;
        int64_t damageReduction = 0;
        int64_t battlePhaseNumber = 0;
        int64_t turnNumber = 0;
        std::string instanceId;
        std::optional<Player> owner;
        Position position;
        uint64_t aurasSerial = 0;
        bool source = false;
        std::vector<uint64_t> reachedBy;
        // The pass that matched the entry to a unit of its list.
        uint64_t claimedBy = 0;
    };
    // By place in the list: the last pass's (valid while m_leftValid) and the running pass's.
    std::vector<LeftOnUnit> m_left;
    std::size_t m_leftCount = 0;
    bool m_leftValid = false;
    std::vector<LeftOnUnit> m_next;
    // The places in the list of the units a pass that may change nothing found moved; storage kept.
    std::vector<uint32_t> m_moved;
    // Per place of the last list: the unit's place in the running pass's list; storage kept.
    std::vector<uint32_t> m_placeNow;
    // The numbers the last pass stamped on its records.
    int64_t m_leftBattlePhase = 0;
    int64_t m_leftTurn = 0;
    uint64_t m_passSerial = 0;
    // By place in the list: whether the running pass writes the unit again.
    std::vector<uint8_t> m_rewrite;
    // While the auras of the list's sources are applied: the list, and the place of the source
    // whose turn it is.
    const std::vector<UnitOnBoard*>* m_passUnits = nullptr;
    std::size_t m_passSource = 0;
    // The id head of the aura being applied; kept between passes for its storage.
    std::string m_idHead;
};

} // namespace zd
