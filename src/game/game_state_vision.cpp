// Vision and fog of war of the game state: what each side sees now, which bushes it sees into,
// what the ownerless units see, what the sides remember of the enemies they saw, and the
// questions the rules, the computer opponent and the board ask about all of it.
//
// Vision is rebuilt after every move, summon, attack and spell, so the rebuild works on flat
// grids of the board square: one sight grid a rebuild (what each cell does to sight), with the
// tiles' part of it read again only after a change of the tiles was counted
// (GameState::noteTerrainChange), the walk of each line of sight recorded once per offset and
// replayed, what a viewer sees from a cell kept as a mask of the square until the grid changes,
// a side's cells worked out again only when something they depend on changed and then only from
// the first of its units whose sight changed, and a remembered unit copied again only when it no
// longer matches its snapshot. The records it leaves are those of the plain per-cell rules
// (line_of_sight.h), cell for cell and in the same order.

#include "game/game_state.h"

#include "game/core/systems/line_of_sight.h"
#include "game/day_night_cycle.h"
#include "game/fog_snapshot.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zd {
namespace {

const CardStats* statsOf(const UnitOnBoard& unit) {
    return unit.card && unit.card->stats ? &*unit.card->stats : nullptr;
}

int64_t highVisionOf(const UnitOnBoard& unit) {
    const auto* stats = statsOf(unit);
    return stats != nullptr ? stats->highVision : 0;
}

// The sight radius of a unit now: at night one less, never below 1, unless it has night
// vision (a radius already below 1 keeps its value). Kept within what the board square needs,
// so an absurd item bonus cannot overflow the geometry.
int sightRange(const UnitOnBoard& unit, bool moon) {
    int64_t range = unit.effectiveVisionWithItems();
    const auto* stats = statsOf(unit);
    if (moon && !(stats != nullptr && stats->nightVision) && range > 1) {
        range -= 1;
    }
    return static_cast<int>(std::clamp<int64_t>(range, -1, 1 << 20));
}

bool hasTrapDetection(const UnitOnBoard& unit) {
    if (!unit.card) {
        return false;
    }
    // Asked of each card that comes to a place among a side's units: views test the length first.
    static constexpr std::string_view kTrapDetection = "trap_detection";
    return std::any_of(unit.card->effects.begin(), unit.card->effects.end(), [](const CardEffect& effect) {
        return std::string_view(effect.trigger) == kTrapDetection || std::string_view(effect.effect) == kTrapDetection;
    });
}

// The side whose units count as enemies: player2 for player1, player1 for every other side.
Player opponentOf(std::optional<Player> player) {
    return player == Player::player1 ? Player::player2 : Player::player1;
}

int64_t chebyshev(const Position& a, const Position& b) { return a.chebyshevDistanceTo(b); }

// Whether the cell stops the sight of a viewer of the given high vision. A missing tile always
// does; a bush does unless the viewer has high vision; a sight-blocking unit does unless the
// viewer stands higher than it. The sight grid below holds the same answers for the cells of
// the board square; this is asked directly only about cells outside it.
bool cellBlocksSight(const GameState& state, const Position& cell, int64_t highVision) {
    const Tile* tile = state.getTile(cell);
    if (tile == nullptr) {
        return true;
    }
    if (tile->blocksVision() && highVision <= 0) {
        return true;
    }
    const UnitOnBoardPtr* blocker = state.unitsByCell.get(cell);
    if (blocker != nullptr && *blocker && (*blocker)->blocksVision) {
        return highVisionOf(**blocker) >= highVision;
    }
    return false;
}

bool isBushTile(const Tile* tile) { return tile != nullptr && tile->blocksVision(); }

// Stealth gives way to any viewer unit next to it, or within that unit's stealth sight.
bool stealthRevealedTo(const GameState& state, const UnitOnBoard& unit, std::optional<Player> viewer) {
    return state.anyPlayerUnit(viewer, [&unit](const UnitOnBoard& other) {
        const int64_t distance = chebyshev(other.position, unit.position);
        return distance < 2 || distance <= other.effectiveStealthVisionRange();
    });
}

// Invisibility gives way only to a viewer unit within its invisibility sight; being next to
// it is not enough.
bool invisibilityRevealedTo(const GameState& state, const UnitOnBoard& unit, std::optional<Player> viewer) {
    return state.anyPlayerUnit(viewer, [&unit](const UnitOnBoard& other) {
        return chebyshev(other.position, unit.position) <= other.effectiveInvisibilityVisionRange();
    });
}

// --- Snapshots ---

// A snapshot is replaced only when a new copyForFog of the live unit would differ from it, so
// these compare a snapshot with the live unit field by field, in the terms of copyForFog: the
// fields it copies must be equal (maps in the same order), the ones it resets must still be
// reset in the snapshot, and the ones it derives from the card follow from the card being the
// same (cards are shared read-only records). The buff layer is rebuilt from the buffs and
// debuffs, so equal buffs and debuffs give an equal layer. A field added to one of these
// records has to be compared here too; the sizes below fail to build until it is. (The unit's
// bookkeeping of which list stamps its buff layer was built from is no value of the unit.)
static_assert(sizeof(void*) != 8 || sizeof(StatLayer) == 208,
              "a field was added to StatLayer: compare it in sameLayer, then update this size");
static_assert(sizeof(void*) != 8 || sizeof(BuffDebuffInstance) == 904,
              "a field was added to BuffDebuffInstance: compare it in sameBuff, then update this size");
static_assert(sizeof(void*) != 8 || sizeof(ShieldInstance) == 288,
              "a field was added to ShieldInstance: compare it in sameShield, then update this size");
static_assert(sizeof(void*) != 8 || sizeof(EquippedItem) == 56,
              "a field was added to EquippedItem: compare it in sameItem, then update this size");
static_assert(sizeof(void*) != 8 || sizeof(UnitOnBoard) == 2312,
              "a field was added to UnitOnBoard: compare it in matchesFogCopyWith, then update this size");

bool sameEntries(const StatMap& a, const StatMap& b) {
    return std::equal(a.begin(), a.end(), b.begin(),
                      [](const auto& x, const auto& y) { return x.first == y.first && x.second == y.second; });
}

// Most maps compared are empty: that case is answered without a call (a snapshot check makes
// some twenty-five of these, so the compiler is told not to call this either).
// Emptiness is told from the two ends alone; a size takes a division by the entry's size.
[[gnu::always_inline]] inline bool sameInOrder(const StatMap& a, const StatMap& b) {
    return a.empty() ? b.empty() : a.size() == b.size() && sameEntries(a, b);
}

// Lists of names likewise: most are empty.
[[gnu::always_inline]] inline bool sameNames(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return a.empty() ? b.empty() : a == b;
}

// Texts likewise, compared in place instead of through a call: a buff holds some ten of them,
// short and nearly always equal.
[[gnu::always_inline]] inline bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && (a.empty() || std::char_traits<char>::compare(a.data(), b.data(), a.size()) == 0);
}
[[gnu::always_inline]] inline bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

bool sameLayer(const StatLayer& a, const StatLayer& b) {
    return a.hp == b.hp && a.mana == b.mana && a.atk == b.atk && a.def == b.def && a.speed == b.speed &&
           a.move == b.move && a.vision == b.vision && a.stealthVision == b.stealthVision &&
           a.invisibilityVision == b.invisibilityVision && a.healPerTurn == b.healPerTurn &&
           a.damageReduction == b.damageReduction && sameInOrder(a.manifestAtk, b.manifestAtk) &&
           sameInOrder(a.manifestDef, b.manifestDef) && sameInOrder(a.effectiveness, b.effectiveness) &&
           sameNames(a.abilities, b.abilities) && sameNames(a.removedAbilities, b.removedAbilities);
}

// copyForFog marks every buff and debuff of the snapshot visible to the enemy.
bool sameBuff(const BuffDebuffInstance& snapshot, const BuffDebuffInstance& live) {
    return snapshot.visibleToEnemy && sameText(snapshot.id, live.id) && snapshot.type == live.type &&
           snapshot.category == live.category && sameText(snapshot.name, live.name) &&
           sameText(snapshot.description, live.description) && sameText(snapshot.sourceCardId, live.sourceCardId) &&
           sameText(snapshot.sourceName, live.sourceName) && sameText(snapshot.iconId, live.iconId) &&
           snapshot.durationMode == live.durationMode && snapshot.remainingDuration == live.remainingDuration &&
           snapshot.maxDuration == live.maxDuration && snapshot.stacks == live.stacks &&
           snapshot.maxStacks == live.maxStacks && snapshot.canBeDispelled == live.canBeDispelled &&
           sameInOrder(snapshot.statModifiers, live.statModifiers) &&
           sameInOrder(snapshot.manifestAtkModifiers, live.manifestAtkModifiers) &&
           sameInOrder(snapshot.manifestDefModifiers, live.manifestDefModifiers) &&
           sameNames(snapshot.grantedAbilities, live.grantedAbilities) &&
           sameNames(snapshot.removedAbilities, live.removedAbilities) && snapshot.dotDamage == live.dotDamage &&
           sameText(snapshot.dotManifest, live.dotManifest) && snapshot.combatCondition == live.combatCondition &&
           snapshot.appliedTurn == live.appliedTurn && snapshot.appliedBattlePhase == live.appliedBattlePhase &&
           sameText(snapshot.applyVfxId, live.applyVfxId) && sameText(snapshot.tickVfxId, live.tickVfxId) &&
           sameText(snapshot.expireVfxId, live.expireVfxId) && sameText(snapshot.onExpireEffect, live.onExpireEffect);
}

bool sameShield(const ShieldInstance& a, const ShieldInstance& b) {
    return a.id == b.id && a.type == b.type && a.currentValue == b.currentValue && a.maxValue == b.maxValue &&
           a.remainingDuration == b.remainingDuration && a.manifestFilter == b.manifestFilter &&
           a.appliedBattlePhase == b.appliedBattlePhase && a.sourceCardId == b.sourceCardId &&
           a.displayName == b.displayName && sameInOrder(a.grantedStats, b.grantedStats) &&
           sameInOrder(a.grantedManifestAtk, b.grantedManifestAtk) &&
           sameInOrder(a.grantedManifestDef, b.grantedManifestDef) && sameNames(a.grantedAbilities, b.grantedAbilities);
}

bool sameItem(const EquippedItem& a, const EquippedItem& b) {
    return a.card == b.card && a.currentCooldown == b.currentCooldown && a.remainingUses == b.remainingUses &&
           a.possessedHp == b.possessedHp && a.killStacks == b.killStacks;
}

template <typename T, typename Same> bool sameList(const std::vector<T>& a, const std::vector<T>& b, Same same) {
    return a.empty() ? b.empty() : a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

// A snapshot's list of the live list's stamp holds the very records of the live list (copyForFog
// leaves a list whose records are all visible as it is, and so keeps its stamp), and then only
// their visibility is left to ask; any other list is compared record by record.
bool sameRecords(const BuffDebuffList& snapshot, const BuffDebuffList& live) {
    if (snapshot.stamp() == live.stamp()) {
        return std::all_of(snapshot.begin(), snapshot.end(),
                           [](const BuffDebuffInstance& record) { return record.visibleToEnemy; });
    }
    return sameList(snapshot.items(), live.items(), sameBuff);
}

// Whether copyForFog of live would give a unit equal to the snapshot; the lists compared record
// by record, or first by their stamps when byStamps.
bool matchesFogCopyWith(const UnitOnBoard& snapshot, const UnitOnBoard& live, bool byStamps) {
    const bool scalars =
        snapshot.card == live.card && sameText(snapshot.instanceId, live.instanceId) && snapshot.owner == live.owner &&
        !snapshot.detachedOwner && !snapshot.detachedTeamId && snapshot.position == live.position &&
        snapshot.category == live.category && snapshot.zIndex == live.zIndex && snapshot.currentHp == live.currentHp &&
        snapshot.currentMana == live.currentMana && snapshot.speed == live.speed && snapshot.move == live.move &&
        snapshot.attackRange == live.attackRange && snapshot.visionRange == live.visionRange &&
        snapshot.atk == live.atk && snapshot.def == live.def && snapshot.level == live.level &&
        snapshot.exp == live.exp && snapshot.hasMoved == live.hasMoved && snapshot.hasAttacked == live.hasAttacked &&
        snapshot.isTapped == live.isTapped && snapshot.hasLeftBoard == live.hasLeftBoard &&
        snapshot.feralBehavior == live.feralBehavior && snapshot.bonusAttacks == live.bonusAttacks &&
        snapshot.blocksMovement == live.blocksMovement && snapshot.blocksVision == live.blocksVision &&
        snapshot.width == live.width && snapshot.height == live.height &&
        snapshot.itemBonusesSunPhase() == live.itemBonusesSunPhase();
    if (!scalars || !sameNames(snapshot.statusEffects, live.statusEffects) ||
        !sameInOrder(snapshot.manifestAtk, live.manifestAtk) || !sameInOrder(snapshot.manifestDef, live.manifestDef) ||
        !sameInOrder(snapshot.effectiveness, live.effectiveness) ||
        !sameInOrder(snapshot.unitCounters, live.unitCounters)) {
        return false;
    }
    if (snapshot.equippedItems.size() != live.equippedItems.size() ||
        !std::equal(snapshot.equippedItems.begin(), snapshot.equippedItems.end(), live.equippedItems.begin(),
                    [](const auto& a, const auto& b) { return a.first == b.first && sameItem(a.second, b.second); })) {
        return false;
    }
    const bool sameBuffs = byStamps
                               ? sameRecords(snapshot.buffs, live.buffs) && sameRecords(snapshot.debuffs, live.debuffs)
                               : sameList(snapshot.buffs.items(), live.buffs.items(), sameBuff) &&
                                     sameList(snapshot.debuffs.items(), live.debuffs.items(), sameBuff);
    if (!sameBuffs || !sameList(snapshot.shields, live.shields, sameShield)) {
        return false;
    }
    static const StatLayer cleared;
    for (std::size_t index = 0; index < kStatLayerCount; ++index) {
        const auto id = static_cast<StatLayerId>(index);
        if (id == StatLayerId::buff) {
            continue;
        }
        const StatLayer& expected = id == StatLayerId::goldScaling ? cleared : live.layer(id);
        if (!sameLayer(snapshot.layer(id), expected)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool matchesFogCopy(const UnitOnBoard& snapshot, const UnitOnBoard& live) {
    return matchesFogCopyWith(snapshot, live, true);
}

bool matchesFogCopyRecordByRecord(const UnitOnBoard& snapshot, const UnitOnBoard& live) {
    return matchesFogCopyWith(snapshot, live, false);
}

namespace {

// --- The sight grid ---

// What a cell of the board square does to sight: flags of kTile, kBush and kBlocker, and the
// height of the sight-blocking unit on it (0 where there is none).
struct SightGrid {
    static constexpr uint8_t kTile = 1;
    static constexpr uint8_t kBush = 2;
    static constexpr uint8_t kBlocker = 4;

    std::vector<uint8_t> flags;
    std::vector<int64_t> blockerHighVision;

    bool operator==(const SightGrid&) const = default;

    bool blocks(std::size_t cell, int64_t highVision) const {
        const uint8_t f = flags[cell];
        return (f & kTile) == 0 || ((f & kBush) != 0 && highVision <= 0) ||
               ((f & kBlocker) != 0 && blockerHighVision[cell] >= highVision);
    }
};

// Every line of sight of a board square of one side, recorded once per offset: the tests of
// traceLineOfSight as pairs of cell offsets within the row-by-row grid, replayed from any
// origin. Lines between two cells of the square stay inside their bounding box, so an offset
// never wraps round a row.
class SightLines {
public:
    // Past this side the table grows with the fourth power; larger boards walk each line.
    static constexpr int kMaxSide = 32;

    explicit SightLines(int side) : m_reach(side - 1), m_width(2 * side - 1) {
        m_starts.reserve(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_width) + 1);
        for (int dr = -m_reach; dr <= m_reach; ++dr) {
            for (int dc = -m_reach; dc <= m_reach; ++dc) {
                m_starts.push_back(static_cast<uint32_t>(m_tests.size()));
                traceLineOfSight(Position(0, 0), Position(dr, dc), [&](const Position& a, const Position& b) {
                    m_tests.push_back({a.row * side + a.col, b.row * side + b.col});
                    return false;
                });
            }
        }
        m_starts.push_back(static_cast<uint32_t>(m_tests.size()));
    }

    // Whether the viewer on the cell at origin sees the cell dr rows and dc columns away;
    // blocked holds one flag a cell of the square.
    bool clear(int origin, int dr, int dc, const uint8_t* blocked) const {
        const std::size_t line = static_cast<std::size_t>((dr + m_reach) * m_width + (dc + m_reach));
        const uint32_t end = m_starts[line + 1];
        for (uint32_t i = m_starts[line]; i < end; ++i) {
            const Test& test = m_tests[i];
            if (blocked[origin + test.first] != 0 && blocked[origin + test.second] != 0) {
                return false;
            }
        }
        return true;
    }

private:
    struct Test {
        int32_t first;
        int32_t second;
    };
    int m_reach;
    int m_width;
    std::vector<uint32_t> m_starts;
    std::vector<Test> m_tests;
};

// The table of a square of the given side (at most SightLines::kMaxSide), built once per
// process: every match on the board walks the same lines, so it need not record them again.
std::shared_ptr<const SightLines> sharedSightLines(int side) {
    static std::mutex guard;
    static std::array<std::shared_ptr<const SightLines>, SightLines::kMaxSide + 1> tables;
    const std::lock_guard lock(guard);
    auto& table = tables[static_cast<std::size_t>(side)];
    if (!table) {
        table = std::make_shared<const SightLines>(side);
    }
    return table;
}

} // namespace

// What vision keeps between two rebuilds: the sight grid and what was derived from it, the
// inputs and outputs of each side's last rebuild, the snapshots it made, and scratch lists.
class VisionCache {
public:
    struct SideRecord {
        bool valid = false;
        uint64_t terrainVersion = 0;
        std::vector<int64_t> inputs;
        std::vector<Position> cells;
        std::vector<Position> bushCells;
        // Per unit, in the order of inputs: how many cells the side saw once that unit had
        // looked out (the bush patches come after the last), and those cells of the square as
        // the bits of a SightSink, a run of words a unit.
        std::vector<std::size_t> cellsAfter;
        std::vector<uint64_t> bitsAfter;
    };
    struct Sighting {
        int order;
        Position cell;
        const UnitOnBoard* unit;
    };

    int side = -1;
    SightGrid terrain;
    SightGrid nextTerrain;
    // What the tiles alone make of the grid's flags (kTile and kBush), read while the state's
    // terrain revision, the number of tiles and the side of the square were these.
    std::vector<uint8_t> tileFlags;
    bool tilesRead = false;
    uint64_t tilesRevision = 0;
    std::size_t tileCount = 0;
    int tilesSide = -1;
    // Bumped whenever the sight grid changes.
    uint64_t terrainVersion = 0;
    // Per high vision of a viewer: a flag a cell, for the current grid.
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> blocked;
    // Pure geometry of the board square, shared by every match on a square of the same side.
    std::shared_ptr<const SightLines> lines;
    // Per origin cell of the square, what a viewer of a given reach and height sees from it on
    // the current grid: the cells in range and in line of sight, one bit a cell of the square
    // row by row, the origin left out. A move changes only the mover's origin, so the other
    // units of its side add their masks instead of tracing their lines again. Emptied whenever
    // the grid changes.
    struct SightFromOrigin {
        int reach;
        int64_t highVision;
        std::vector<uint64_t> cells;
    };
    std::vector<std::vector<SightFromOrigin>> sightFrom;
    std::array<SideRecord, 8> sides;
    // Names this cache in the snapshots it makes (SnapshotDeleter), to tell its own snapshots from
    // records written by anyone else.
    const uint64_t serial = nextSerial();

    std::vector<int64_t> inputs;
    CellSet sight;
    std::vector<uint64_t> sinkBits;
    CellSet visited;
    std::vector<Position> queue;
    std::vector<Sighting> sightings;
    std::vector<const UnitOnBoard*> sideUnits;
    struct Met {
        const UnitOnBoard* unit;
        bool concealed;
        UnitOnBoardPtr snapshot;
        // The record of the unit's id in lastKnownUnits once the unit was given its snapshot.
        const UnitOnBoardPtr* remembered;
    };
    std::vector<Met> met;
    std::vector<const UnitOnBoard*> neutrals;
    // Per side and per place in the order of its units: the card of the unit last met there and
    // whether it detects traps. Units keep their places from one rebuild to the next, so a
    // card's effects are read again only where another card stands now (cards are read-only
    // records, and holding one keeps its address from being given to another).
    struct Detection {
        CardModelPtr card;
        bool detects = false;
    };
    std::array<std::vector<Detection>, 8> detection;

    bool inSquare(const Position& cell) const {
        return cell.row >= 0 && cell.col >= 0 && cell.row < side && cell.col < side;
    }
    int indexOf(const Position& cell) const { return cell.row * side + cell.col; }

    static uint64_t nextSerial() {
        static std::atomic<uint64_t> last{0};
        return ++last;
    }

    const uint8_t* blockedFor(int64_t highVision) {
        for (const auto& [height, flags] : blocked) {
            if (height == highVision) {
                return flags.data();
            }
        }
        std::vector<uint8_t> flags(terrain.flags.size());
        for (std::size_t i = 0; i < flags.size(); ++i) {
            flags[i] = terrain.blocks(i, highVision) ? 1 : 0;
        }
        blocked.emplace_back(highVision, std::move(flags));
        return blocked.back().second.data();
    }
};

void GameState::VisionCacheDeleter::operator()(VisionCache* cache) const { delete cache; }

VisionCache& GameState::visionCache() {
    if (!m_visionCache) {
        m_visionCache.reset(new VisionCache);
    }
    return *m_visionCache;
}

namespace {

// The cells of a set being filled by addSightFrom as one bit a cell of the square (row by row),
// kept beside the set so that the cells a viewer adds are found a word at a time.
class SightSink {
public:
    SightSink(CellSet& cells, std::vector<uint64_t>& bits, int side) : m_cells(cells), m_bits(bits), m_side(side) {
        m_bits.assign(wordsFor(side), 0);
        for (const auto& cell : cells) {
            if (inSquare(cell)) {
                const auto index = static_cast<std::size_t>(cell.row * side + cell.col);
                m_bits[index / 64] |= uint64_t{1} << (index % 64);
            }
        }
    }
    // A sink whose bits already hold the cells of the square that the set holds.
    struct BitsHeld {};
    SightSink(CellSet& cells, std::vector<uint64_t>& bits, int side, BitsHeld)
        : m_cells(cells), m_bits(bits), m_side(side) {}
    static std::size_t wordsFor(int side) {
        return (static_cast<std::size_t>(side) * static_cast<std::size_t>(side) + 63) / 64;
    }

    void insert(const Position& cell) {
        if (inSquare(cell)) {
            const auto index = static_cast<std::size_t>(cell.row * m_side + cell.col);
            const uint64_t bit = uint64_t{1} << (index % 64);
            if ((m_bits[index / 64] & bit) != 0) {
                return;
            }
            m_bits[index / 64] |= bit;
        }
        m_cells.insert(cell);
    }
    // Adds the cells of a mask of the square that are not held yet, in the order of the square.
    void insertAll(const std::vector<uint64_t>& mask) {
        for (std::size_t word = 0; word < mask.size(); ++word) {
            uint64_t added = mask[word] & ~m_bits[word];
            m_bits[word] |= added;
            while (added != 0) {
                const auto index = static_cast<int>(word * 64) + std::countr_zero(added);
                m_cells.insert(Position(index / m_side, index % m_side));
                added &= added - 1;
            }
        }
    }

private:
    bool inSquare(const Position& cell) const {
        return cell.row >= 0 && cell.col >= 0 && cell.row < m_side && cell.col < m_side;
    }

    CellSet& m_cells;
    std::vector<uint64_t>& m_bits;
    int m_side;
};

// What the viewer sees from origin (origin first, then the cells within range row by row that
// are in line of sight), added to seen. What a viewer of the same reach and height sees from the
// same cell is kept until the sight grid changes, and only the cells not seen yet are added.
void addSightFrom(const GameState& state, VisionCache& cache, SightSink& seen, const Position& origin, int range,
                  int64_t highVision) {
    seen.insert(origin);
    if (range < 0) {
        return;
    }
    const int side = cache.side;
    if (!cache.inSquare(origin)) {
        // Only a unit pushed past the edge looks out from here; the plain rules answer.
        const auto blocks = [&state, highVision](const Position& cell) {
            return cellBlocksSight(state, cell, highVision);
        };
        for (const auto& cell : calculateVisionFromPoint(origin, range, side, blocks)) {
            seen.insert(cell);
        }
        return;
    }
    const int reach = std::min(range, side - 1);
    const int from = cache.indexOf(origin);
    auto& known = cache.sightFrom[static_cast<std::size_t>(from)];
    for (const auto& entry : known) {
        if (entry.reach == reach && entry.highVision == highVision) {
            seen.insertAll(entry.cells);
            return;
        }
    }
    const uint8_t* blocked = cache.blockedFor(highVision);
    const int firstRow = std::max(0, origin.row - reach);
    const int lastRow = std::min(side - 1, origin.row + reach);
    const int firstCol = std::max(0, origin.col - reach);
    const int lastCol = std::min(side - 1, origin.col + reach);
    std::vector<uint64_t> cells(SightSink::wordsFor(side), 0);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            const Position cell(row, col);
            if (cell == origin) {
                continue;
            }
            const bool clear = cache.lines
                                   ? cache.lines->clear(from, row - origin.row, col - origin.col, blocked)
                                   : traceLineOfSight(origin, cell, [&](const Position& a, const Position& b) {
                                         return blocked[cache.indexOf(a)] != 0 && blocked[cache.indexOf(b)] != 0;
                                     });
            if (clear) {
                const auto index = static_cast<std::size_t>(cache.indexOf(cell));
                cells[index / 64] |= uint64_t{1} << (index % 64);
            }
        }
    }
    seen.insertAll(cells);
    known.push_back({reach, highVision, std::move(cells)});
}

// Vision makes its snapshots with this deleter, which names the cache that made them: a record is
// one of vision's own exactly when its control block holds this deleter with the cache's serial.
// A copy someone made of a snapshot, a record made by make_shared and the live unit carry none,
// so telling them apart costs no look-up by id.
struct SnapshotDeleter {
    uint64_t maker = 0;
    void operator()(UnitOnBoard* unit) const { delete unit; }
};

bool isOwnSnapshotOf(const VisionCache& cache, const UnitOnBoardPtr& record, const UnitOnBoard& unit) {
    const auto* deleter = std::get_deleter<SnapshotDeleter>(record);
    return deleter != nullptr && deleter->maker == cache.serial && record->instanceId == unit.instanceId;
}

// What the unit is remembered by: a snapshot vision made of it before while the unit still
// matches it (a record someone else wrote, or the live unit itself, never counts), else a new
// copyForFog. A snapshot of vision's own that no longer matches and that nothing but kept holds
// cannot be seen by anyone: it is made the new copy in place, which saves allocating a unit and
// its lists anew.
// kept is the unit's record in lastKnownUnits, null without one.
UnitOnBoardPtr snapshotOf(const VisionCache& cache, const UnitOnBoardPtr* kept, const UnitOnBoard& unit) {
    if (kept != nullptr && *kept && kept->get() != &unit && isOwnSnapshotOf(cache, *kept, unit)) {
        if (matchesFogCopy(**kept, unit)) {
            return *kept;
        }
        if (kept->use_count() == 1) {
            (*kept)->assignFogCopyOf(unit);
            return *kept;
        }
    }
    return UnitOnBoardPtr(new UnitOnBoard(unit.copyForFog()), SnapshotDeleter{cache.serial});
}

// Whether two lists hold the same cells in the same order, compared as one block of memory: a
// side's cells are compared with those its last rebuild left on every rebuild, some hundreds of
// them, and a cell is two integers with nothing between them.
static_assert(std::has_unique_object_representations_v<Position>);
bool sameCellsInOrder(const std::vector<Position>& a, const std::vector<Position>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Position)) == 0);
}

bool isBushCell(const GameState& state, const VisionCache& cache, const Position& cell) {
    if (cache.inSquare(cell)) {
        return (cache.terrain.flags[static_cast<std::size_t>(cache.indexOf(cell))] & SightGrid::kBush) != 0;
    }
    return isBushTile(state.getTile(cell));
}

// A unit standing in a bush sees the whole 8-connected bush patch it stands in, and the patch
// becomes bush-visible to its side. Only the anchor cell of a unit counts.
void expandBushVision(const GameState& state, VisionCache& cache, const std::vector<const UnitOnBoard*>& units,
                      CellSet& seen, CellSet& bushSight) {
    // The order of Position::allNeighbors, which decides the order the patch is entered in.
    static constexpr std::array<std::pair<int, int>, 8> kNeighbours{
        {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}}};
    CellSet& visited = cache.visited;
    visited.reset(cache.side);
    auto& queue = cache.queue;
    for (const UnitOnBoard* unit : units) {
        const Position start = unit->position;
        if (!isBushCell(state, cache, start) || visited.contains(start)) {
            continue;
        }
        queue.assign(1, start);
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const Position cell = queue[head];
            if (!visited.insert(cell) || !isBushCell(state, cache, cell)) {
                continue;
            }
            seen.insert(cell);
            for (const auto& [dr, dc] : kNeighbours) {
                const Position next(cell.row + dr, cell.col + dc);
                if (cache.inSquare(next) && !visited.contains(next) && isBushCell(state, cache, next)) {
                    queue.push_back(next);
                }
            }
        }
    }
    for (const auto& cell : visited) {
        if (isBushCell(state, cache, cell)) {
            bushSight.insert(cell);
        }
    }
}

// Reveals every enemy trap on a cell the side sees within the vision range of one of its trap
// detectors; units are the side's units in their order.
void revealTrapsInReach(GameState& state, VisionCache& cache, Player player,
                        const std::vector<const UnitOnBoard*>& units) {
    auto& detection = cache.detection[static_cast<std::size_t>(player)];
    detection.resize(units.size());
    bool anyDetector = false;
    for (std::size_t place = 0; place < units.size(); ++place) {
        VisionCache::Detection& known = detection[place];
        if (known.card != units[place]->card || !known.card) {
            known = {units[place]->card, hasTrapDetection(*units[place])};
        }
        anyDetector = anyDetector || known.detects;
    }
    if (!anyDetector) {
        return;
    }
    static const CellSet none;
    const CellSet* recorded = state.visiblePositions.get(player);
    const CellSet& seen = recorded != nullptr ? *recorded : none;
    // Revealing is the same whichever detector reaches a cell first, so each cell in reach is
    // dealt with at once.
    const auto reveal = [&state, player](const Position& cell) {
        Tile* tile = state.getTile(cell);
        if (tile == nullptr) {
            return;
        }
        for (auto& trap : tile->traps) {
            if (trap.owner != player && !trap.isRevealed) {
                trap.isRevealed = true;
            }
        }
    };
    for (std::size_t place = 0; place < units.size(); ++place) {
        if (!detection[place].detects) {
            continue;
        }
        const UnitOnBoard* unit = units[place];
        const int64_t range = unit->effectiveVisionWithItems();
        const auto footprint = unit->getOccupiedPositions();
        for (const auto& cell : seen) {
            const bool inReach = std::any_of(footprint.begin(), footprint.end(),
                                             [&](const Position& own) { return chebyshev(own, cell) <= range; });
            if (inReach) {
                reveal(cell);
            }
        }
    }
}

} // namespace

void GameState::prepareVisionTerrain() {
    VisionCache& cache = visionCache();
    const int side = std::max(boardSquareSize(), 0);
    const std::size_t cells = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    const auto slotOf = [side](const Position& cell) -> std::ptrdiff_t {
        if (cell.row < 0 || cell.col < 0 || cell.row >= side || cell.col >= side) {
            return -1;
        }
        return static_cast<std::ptrdiff_t>(cell.row) * side + cell.col;
    };
    // The tiles change far more seldom than vision is rebuilt, and each of their writers counts
    // its change in terrainRevision: they are read again only when that count, their number or
    // the square moved.
    if (!cache.tilesRead || cache.tilesRevision != terrainRevision || cache.tileCount != tiles.size() ||
        cache.tilesSide != side) {
        cache.tileFlags.assign(cells, 0);
        for (const auto& [cell, tile] : tiles) {
            if (const auto slot = slotOf(cell); slot >= 0) {
                cache.tileFlags[static_cast<std::size_t>(slot)] =
                    SightGrid::kTile | (tile.blocksVision() ? SightGrid::kBush : uint8_t{0});
            }
        }
        cache.tilesRead = true;
        cache.tilesRevision = terrainRevision;
        cache.tileCount = tiles.size();
        cache.tilesSide = side;
    }
    SightGrid& next = cache.nextTerrain;
    next.flags = cache.tileFlags;
    next.blockerHighVision.assign(cells, 0);
    for (const auto& [cell, unit] : unitsByCell) {
        const auto slot = slotOf(cell);
        if (slot >= 0 && unit && unit->blocksVision) {
            next.flags[static_cast<std::size_t>(slot)] |= SightGrid::kBlocker;
            next.blockerHighVision[static_cast<std::size_t>(slot)] = highVisionOf(*unit);
        }
    }
    if (side != cache.side) {
        cache.side = side;
        cache.lines = side > 0 && side <= SightLines::kMaxSide ? sharedSightLines(side) : nullptr;
        cache.sightFrom.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), {});
    } else if (next == cache.terrain) {
        return;
    } else {
        for (auto& known : cache.sightFrom) {
            known.clear();
        }
    }
    std::swap(cache.terrain, next);
    cache.blocked.clear();
    ++cache.terrainVersion;
}

void GameState::calculateSideVision(Player player) {
    VisionCache& cache = *m_visionCache;
    const int side = cache.side;
    const bool setup = phase == GamePhase::mulligan || phase == GamePhase::setup;
    const bool moon = !zd::isSunPhase(turnNumber);

    // Everything the cells depend on besides the sight grid: the phase, the board, and per unit
    // its anchor, size, sight range and height.
    constexpr std::size_t kHeader = 2;
    constexpr std::size_t kPerUnit = 6;
    auto& inputs = cache.inputs;
    inputs.clear();
    inputs.push_back(setup ? 1 : 0);
    inputs.push_back(side);
    // The side's units, walked once for every step below.
    auto& units = cache.sideUnits;
    units.clear();
    forEachPlayerUnit(player, [&units](const UnitOnBoardPtr& unit) { units.push_back(unit.get()); });
    for (const UnitOnBoard* unit : units) {
        inputs.insert(inputs.end(), {unit->position.row, unit->position.col, unit->width, unit->height,
                                     sightRange(*unit, moon), highVisionOf(*unit)});
    }

    VisionCache::SideRecord& record = cache.sides[static_cast<std::size_t>(player)];
    CellSet& seen = visiblePositions[player];
    CellSet& bushSight = bushVisiblePositions[player];
    // The cells as the side's last rebuild left them, on the same grid and untouched since.
    const bool intact =
        record.valid && record.terrainVersion == cache.terrainVersion && sameCellsInOrder(seen.cells(), record.cells);
    const bool unchanged = intact && record.inputs == inputs && sameCellsInOrder(bushSight.cells(), record.bushCells);
    if (!unchanged) {
        // The units look out one after the other, each adding what the ones before it left
        // unseen, so up to the first unit whose row changed they add what they added last time:
        // those cells are kept and only the rest is worked out again.
        std::size_t keptUnits = 0;
        if (intact && std::equal(inputs.begin(), inputs.begin() + kHeader, record.inputs.begin())) {
            const std::size_t rows = std::min(units.size(), record.cellsAfter.size());
            const auto rowAt = [](const std::vector<int64_t>& list, std::size_t row) {
                return list.begin() + static_cast<std::ptrdiff_t>(kHeader + row * kPerUnit);
            };
            while (keptUnits < rows && std::equal(rowAt(inputs, keptUnits), rowAt(inputs, keptUnits + 1),
                                                  rowAt(record.inputs, keptUnits))) {
                ++keptUnits;
            }
        }
        bushSight.reset(side);
        const std::size_t words = SightSink::wordsFor(side);
        auto& bits = cache.sinkBits;
        if (keptUnits > 0) {
            seen.truncate(record.cellsAfter[keptUnits - 1]);
            const auto kept = record.bitsAfter.begin() + static_cast<std::ptrdiff_t>((keptUnits - 1) * words);
            bits.assign(kept, kept + static_cast<std::ptrdiff_t>(words));
        } else {
            seen.reset(side);
            if (setup) {
                for (const auto& cell : getSetupPhaseVisibility(player, side, [this](int row, int col, Player owner) {
                         return isInStartingBase(row, col, owner);
                     })) {
                    seen.insert(cell);
                }
            }
        }
        record.cellsAfter.resize(keptUnits);
        record.bitsAfter.resize(keptUnits * words);
        SightSink sink =
            keptUnits > 0 ? SightSink(seen, bits, side, SightSink::BitsHeld{}) : SightSink(seen, bits, side);
        // A unit looking out from past the edge of the square depends on tiles the grid does
        // not hold, so its side is always worked out again (the kept units were all on it).
        bool onSquare = true;
        for (std::size_t index = keptUnits; index < units.size(); ++index) {
            const UnitOnBoard* unit = units[index];
            const std::size_t at = kHeader + index * kPerUnit;
            const int range = static_cast<int>(inputs[at + 4]);
            const int64_t highVision = inputs[at + 5];
            const auto lookOutFrom = [&](const Position& cell) {
                onSquare = onSquare && cache.inSquare(cell);
                addSightFrom(*this, cache, sink, cell, range, highVision);
            };
            if (unit->width <= 1 && unit->height <= 1) {
                lookOutFrom(unit->position); // the whole footprint of a 1 x 1 unit
            } else {
                for (const auto& cell : unit->getOccupiedPositions()) {
                    lookOutFrom(cell);
                }
            }
            record.cellsAfter.push_back(seen.size());
            record.bitsAfter.insert(record.bitsAfter.end(), bits.begin(), bits.end());
        }
        expandBushVision(*this, cache, units, seen, bushSight);
        record.valid = onSquare;
        record.terrainVersion = cache.terrainVersion;
        record.inputs.swap(inputs);
        record.cells = seen.cells();
        record.bushCells = bushSight.cells();
    }

    // Remember the enemies in sight. A unit the side cannot make out (stealth, invisibility, a
    // bush it cannot see into) leaves no trace, and what is kept is a copy, so the memory shows
    // the unit as it was, not as it is now. One copy per unit per sighting, however many of
    // its cells are in sight, and the copy kept from before when the unit has not changed since.
    // The cells are visited in the order they came into sight.
    auto& sightings = cache.sightings;
    sightings.clear();
    for (const auto& [cell, unit] : unitsByCell) {
        // The side's own units leave no memory: they are left out before the sort.
        if (!unit || unit->owner == player) {
            continue;
        }
        const int order = seen.indexOf(cell);
        if (order >= 0) {
            sightings.push_back({order, cell, unit.get()});
        }
    }
    std::sort(sightings.begin(), sightings.end(),
              [](const VisionCache::Sighting& a, const VisionCache::Sighting& b) { return a.order < b.order; });

    // One entry per unit met, whether it is hidden from the side and the snapshot it was given.
    auto& met = cache.met;
    met.clear();
    OrderedHashMap<std::string, int64_t>* seenTurns = nullptr;
    for (const auto& sighting : sightings) {
        const UnitOnBoard& unit = *sighting.unit;
        if (unit.owner == player) {
            continue;
        }
        auto entry = std::find_if(met.begin(), met.end(), [&](const auto& e) { return e.unit == &unit; });
        if (entry == met.end()) {
            met.push_back({&unit, isUnitConcealed(unit, player), nullptr, nullptr});
            entry = std::prev(met.end());
            if (!entry->concealed) {
                // A unit of an id already sighted in this rebuild shares that sighting. Each unit
                // sighted holds its id's record in the memory by then, and a record keeps its
                // place while the memory only grows, so the same id is told by the same record.
                // The id is hashed once for the three records kept of it.
                const HashedKey id(unit.instanceId);
                UnitOnBoardPtr* kept = lastKnownUnits.get(id);
                const auto same = kept == nullptr ? entry : std::find_if(met.begin(), entry, [kept](const auto& e) {
                    return e.remembered == kept;
                });
                if (same != entry) {
                    entry->snapshot = same->snapshot;
                    entry->remembered = kept;
                } else {
                    // Kept in place: assigning a present key keeps its place in the map.
                    entry->snapshot = snapshotOf(cache, kept, unit);
                    if (kept == nullptr) {
                        kept = &lastKnownUnits.insert_or_assign(id, entry->snapshot).first->second;
                    } else if (*kept != entry->snapshot) {
                        *kept = entry->snapshot;
                    }
                    entry->remembered = kept;
                    if (seenTurns == nullptr) {
                        seenTurns = &lastSeenTurns[player];
                    }
                    seenTurns->insert_or_assign(id, turnNumber);
                    lastKnownPositions.insert_or_assign(id, unit.position);
                }
            }
        }
        if (!entry->concealed && unit.category == UnitCategory::building) {
            lastKnownBuildings.insert_or_assign(sighting.cell, entry->snapshot);
        }
    }
    met.clear();
}

// The traps are revealed with the side's units that calculateSideVision has just walked.
void GameState::calculateVision(Player player) {
    prepareVisionTerrain();
    calculateSideVision(player);
    revealTrapsInReach(*this, *m_visionCache, player, m_visionCache->sideUnits);
    refreshNeutralVision();
}

void GameState::calculateVisionForBothSides() {
    prepareVisionTerrain();
    for (const Player player : {Player::player1, Player::player2}) {
        calculateSideVision(player);
        revealTrapsInReach(*this, *m_visionCache, player, m_visionCache->sideUnits);
    }
    refreshNeutralVision();
}

void GameState::calculateNeutralVision() {
    prepareVisionTerrain();
    refreshNeutralVision();
}

void GameState::refreshNeutralVision() {
    VisionCache& cache = *m_visionCache;
    const bool moon = !zd::isSunPhase(turnNumber);
    // Asked after every rebuild, while the ownerless units and what they see seldom change: when
    // the living ownerless units are the map's entries, in its order, an entry is written again
    // only when its cells differ. Otherwise the map is built anew, an entry a unit in unit order.
    auto& living = cache.neutrals;
    living.clear();
    forEachPlayerUnit(std::nullopt, [&living](const UnitOnBoardPtr& unit) {
        if (unit->currentHp > 0) {
            living.push_back(unit.get());
        }
    });
    bool inPlace = neutralVision.size() == living.size();
    for (auto [entry, at] = std::pair(neutralVision.begin(), std::size_t{0}); inPlace && at < living.size();
         ++entry, ++at) {
        inPlace = entry->first == living[at]->instanceId;
    }
    if (!inPlace) {
        neutralVision.clear();
    }
    auto entry = neutralVision.begin();
    for (const UnitOnBoard* unit : living) {
        cache.sight.reset(cache.side);
        SightSink sink(cache.sight, cache.sinkBits, cache.side);
        addSightFrom(*this, cache, sink, unit->position, sightRange(*unit, moon), highVisionOf(*unit));
        const auto same = [&cache](const OrderedHashSet<Position>& kept) {
            return kept.size() == cache.sight.size() &&
                   std::equal(cache.sight.cells().begin(), cache.sight.cells().end(), kept.begin());
        };
        if (inPlace && same((entry++)->second)) {
            continue;
        }
        OrderedHashSet<Position> cells;
        for (const auto& cell : cache.sight) {
            cells.insert(cell);
        }
        if (inPlace) {
            std::prev(entry)->second = std::move(cells);
        } else {
            neutralVision.insert_or_assign(unit->instanceId, std::move(cells));
        }
    }
}

void GameState::calculateTrapVisibility(Player player) {
    VisionCache& cache = visionCache();
    auto& units = cache.sideUnits;
    units.clear();
    forEachPlayerUnit(player, [&units](const UnitOnBoardPtr& unit) { units.push_back(unit.get()); });
    revealTrapsInReach(*this, cache, player, units);
}

OrderedHashSet<Position> GameState::getVisiblePositions(Player player) const {
    OrderedHashSet<Position> cells;
    if (const CellSet* recorded = visiblePositions.get(player)) {
        for (const auto& cell : *recorded) {
            cells.insert(cell);
        }
    }
    return cells;
}

bool GameState::isVisibleTo(const Position& position, Player player) const {
    const CellSet* recorded = visiblePositions.get(player);
    return recorded != nullptr && recorded->contains(position);
}

bool GameState::isUnitConcealed(const UnitOnBoard& unit, std::optional<Player> viewer) const {
    if (unit.owner == viewer) {
        return false;
    }
    if (unit.hasStealth() && !stealthRevealedTo(*this, unit, viewer)) {
        return true;
    }
    if (unit.isInvisible() && !invisibilityRevealedTo(*this, unit, viewer)) {
        return true;
    }
    const Tile* tile = getTile(unit.position);
    if (tile == nullptr || !tile->providesConcealment()) {
        return false;
    }
    if (viewer) {
        const CellSet* bushSight = bushVisiblePositions.get(*viewer);
        if (bushSight != nullptr && bushSight->contains(unit.position)) {
            return false;
        }
    }
    return !anyPlayerUnit(viewer,
                          [&unit](const UnitOnBoard& other) { return chebyshev(other.position, unit.position) <= 1; });
}

bool GameState::isUnitSeenBy(const UnitOnBoard& unit, std::optional<Player> viewer) const {
    if (!viewer || unit.owner == viewer) {
        return true;
    }
    return isVisibleTo(unit.position, *viewer) && !isUnitConcealed(unit, viewer);
}

bool GameState::isCellEventSeenBy(const Position& cell, const std::string* unitId, std::optional<Player> viewer) const {
    if (!viewer) {
        return true;
    }
    if (unitId != nullptr) {
        if (const UnitOnBoardPtr* unit = unitsById.get(*unitId); unit != nullptr && *unit) {
            if ((*unit)->owner == viewer) {
                return true;
            }
            if (isUnitConcealed(**unit, viewer)) {
                return false;
            }
        }
    }
    return isVisibleTo(cell, *viewer);
}

std::vector<UnitOnBoardPtr> GameState::getVisibleEnemyUnits(Player player) const {
    std::vector<UnitOnBoardPtr> visible;
    const CellSet* seen = visiblePositions.get(player);
    if (seen == nullptr) {
        return visible;
    }
    // Asked for every move the computer weighs: room for every unit at once.
    visible.reserve(unitsById.size());
    const auto addIfSeen = [&](const UnitOnBoardPtr& unit) {
        if (seen->contains(unit->position) && !isUnitConcealed(*unit, player)) {
            visible.push_back(unit);
        }
    };
    forEachPlayerUnit(opponentOf(player), addIfSeen);
    forEachPlayerUnit(std::nullopt, [&](const UnitOnBoardPtr& unit) {
        if (unit->currentHp > 0) {
            addIfSeen(unit);
        }
    });
    return visible;
}

UnitOnBoardPtr GameState::getVisibleEnemyChampion(Player player) const {
    const PlayerState* enemy = playerStateOrNull(opponentOf(player));
    if (enemy == nullptr || !enemy->championUnit) {
        return nullptr;
    }
    const UnitOnBoardPtr& champion = enemy->championUnit;
    // A champion taken off the board is never reported, whatever its hit points.
    if (champion->currentHp > 0 && isOnBoard(*champion) && isVisibleTo(champion->position, player) &&
        !isUnitConcealed(*champion, player)) {
        return champion;
    }
    return nullptr;
}

UnitOnBoardPtr GameState::getVisibleEnemyCastle(Player player) const {
    const PlayerState* enemy = playerStateOrNull(opponentOf(player));
    if (enemy == nullptr || !enemy->castleUnit) {
        return nullptr;
    }
    const UnitOnBoardPtr& castle = enemy->castleUnit;
    if (castle->currentHp > 0 && isVisibleTo(castle->position, player)) {
        return castle;
    }
    return nullptr;
}

UnitOnBoardPtr GameState::getLastKnownUnitState(const std::string& instanceId) const {
    const UnitOnBoardPtr* snapshot = lastKnownUnits.get(instanceId);
    return snapshot != nullptr ? *snapshot : nullptr;
}

bool GameState::hasLastKnownState(const std::string& instanceId) const { return lastKnownUnits.contains(instanceId); }

UnitOnBoardPtr GameState::getLastKnownEnemyChampion(Player player) const {
    const PlayerState* enemy = playerStateOrNull(opponentOf(player));
    if (enemy == nullptr || !enemy->championUnit || getVisibleEnemyChampion(player)) {
        return nullptr;
    }
    return getLastKnownUnitState(enemy->championUnit->instanceId);
}

UnitOnBoardPtr GameState::getLastKnownEnemyCastle(Player player) const {
    const PlayerState* enemy = playerStateOrNull(opponentOf(player));
    if (enemy == nullptr || !enemy->castleUnit || getVisibleEnemyCastle(player)) {
        return nullptr;
    }
    return getLastKnownUnitState(enemy->castleUnit->instanceId);
}

UnitOnBoardPtr GameState::getLastKnownBuilding(const Position& position) const {
    const UnitOnBoardPtr* building = lastKnownBuildings.get(position);
    return building != nullptr ? *building : nullptr;
}

bool GameState::isBuildingFogged(const Position& position, Player player) const {
    const UnitOnBoardPtr* building = lastKnownBuildings.get(position);
    return building != nullptr && *building && (*building)->owner != player && !isVisibleTo(position, player);
}

std::string GameState::getUnitVisibilityState(const UnitOnBoard& unit, Player player) const {
    if (unit.owner == player || (isVisibleTo(unit.position, player) && !isUnitConcealed(unit, player))) {
        return "visible";
    }
    if (hasLastKnownState(unit.instanceId)) {
        return "fogged";
    }
    return "unknown";
}

bool GameState::isStealthOrInvisibilityRevealed(const UnitOnBoard& unit) const {
    const bool stealthy = unit.hasStealth();
    const bool invisible = unit.isInvisible();
    if (!stealthy && !invisible) {
        return false;
    }
    // Revealed as soon as the opponent sees through one cover the unit has: a unit both
    // stealthed and invisible counts as revealed once either is seen through, even though
    // isUnitConcealed still hides it until both are. Only a cover the unit has is tested, so
    // adjacency (which exposes stealth) never reveals a unit that is only invisible.
    const Player opponent = opponentOf(unit.owner);
    return (stealthy && stealthRevealedTo(*this, unit, opponent)) ||
           (invisible && invisibilityRevealedTo(*this, unit, opponent));
}

std::optional<int64_t> GameState::getUnitLastSeenTurn(const std::string& instanceId, Player player) const {
    const auto* seenBySide = lastSeenTurns.get(player);
    if (seenBySide == nullptr) {
        return std::nullopt;
    }
    const int64_t* turn = seenBySide->get(instanceId);
    return turn != nullptr ? std::optional<int64_t>(*turn) : std::nullopt;
}

namespace {

// How sure a side is of a unit it saw age turns ago.
double confidenceAfter(int64_t age) {
    if (age <= 0) {
        return 1.0;
    }
    if (age == 1) {
        return 0.9;
    }
    if (age == 2) {
        return 0.8;
    }
    if (age == 3) {
        return 0.7;
    }
    if (age <= 5) {
        return 0.5;
    }
    if (age <= 7) {
        return 0.3;
    }
    if (age <= 10) {
        return 0.2;
    }
    return 0.1;
}

} // namespace

double GameState::getFoggedUnitConfidence(const std::string& instanceId, Player player) const {
    const auto seen = getUnitLastSeenTurn(instanceId, player);
    return seen ? confidenceAfter(turnNumber - *seen) : 0.0;
}

namespace {

// Hands add(unit, visible, cell, confidence) each unit the computer of the side knows of, in the
// order getKnownEnemyUnitsForAI lists them: a unit is listed at most once, in sight or
// remembered; first the units in sight, as getVisibleEnemyUnits lists them, then the remembered
// ones in the same order of the units. Asked for every move the computer weighs, so each side's
// units are walked once, the units in sight go straight to add and the others wait for the look
// at the memory.
template <typename Add> void walkKnownEnemyUnits(const GameState& state, Player player, Add&& add) {
    // The units out of sight, and the living ownerless units, which follow the enemy's: kept from
    // one walk to the next, as add only fills its caller's list.
    thread_local std::vector<const UnitOnBoardPtr*> unseen;
    thread_local std::vector<const UnitOnBoardPtr*> ownerless;
    unseen.clear();
    ownerless.clear();
    const CellSet* seen = state.visiblePositions.get(player);
    const auto sortUnit = [&](const UnitOnBoardPtr& unit) {
        if (seen != nullptr && seen->contains(unit->position) && !state.isUnitConcealed(*unit, player)) {
            add(unit, true, unit->position, 1.0);
        } else if (unit->currentHp > 0) {
            unseen.push_back(&unit);
        }
    };
    // One walk of the units: the enemy's are sorted at once, the ownerless ones after them.
    const std::optional<Player> enemy = opponentOf(player);
    for (const auto& [id, unit] : state.unitsById) {
        if (unit->owner == enemy) {
            sortUnit(unit);
        } else if (!unit->owner && unit->currentHp > 0) {
            ownerless.push_back(&unit);
        }
    }
    for (const UnitOnBoardPtr* unit : ownerless) {
        sortUnit(*unit);
    }
    const auto* seenBySide = state.lastSeenTurns.get(player);
    if (seenBySide == nullptr) {
        return;
    }
    // Each remembered unit's records are looked up once.
    for (const UnitOnBoardPtr* unit : unseen) {
        const HashedKey id((*unit)->instanceId);
        const int64_t* seenTurn = seenBySide->get(id);
        if (seenTurn == nullptr) {
            continue;
        }
        const UnitOnBoardPtr* snapshot = state.lastKnownUnits.get(id);
        const Position* lastCell = state.lastKnownPositions.get(id);
        if (snapshot == nullptr || !*snapshot || lastCell == nullptr) {
            continue;
        }
        add(*snapshot, false, *lastCell, confidenceAfter(state.turnNumber - *seenTurn));
    }
}

} // namespace

std::vector<AIUnitMemory> GameState::getKnownEnemyUnitsForAI(Player player) const {
    std::vector<AIUnitMemory> known;
    known.reserve(unitsById.size());
    walkKnownEnemyUnits(*this, player,
                        [&known](const UnitOnBoardPtr& unit, bool visible, const Position& cell, double confidence) {
                            known.push_back({unit, visible, cell, confidence});
                        });
    return known;
}

void GameState::collectKnownEnemyUnitsForAI(Player player, std::vector<AIUnitSighting>& into) const {
    into.clear();
    walkKnownEnemyUnits(*this, player,
                        [&into](const UnitOnBoardPtr& unit, bool visible, const Position& cell, double confidence) {
                            into.push_back({unit.get(), visible, cell, confidence});
                        });
}

} // namespace zd
