#pragma once

#include "game/ai/ai_decision_logger.h"
#include "game/ai/ai_personality.h"
#include "game/core/models/game_enums.h"
#include "game/core/models/ordered_hash_map.h"
#include "game/core/models/position.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class AIGoalManager;
class GameState;
class ThreatHeatmap;
class UnitOnBoard;
struct CardModel;
using CardModelPtr = std::shared_ptr<const CardModel>;

// The target of a computer unit's attack and the damage type it attacks with; no target means
// it does not attack, no manifest that the engine picks the damage type.
struct AttackChoice {
    std::optional<std::string> manifest;
    std::shared_ptr<UnitOnBoard> target;
};

// Positional questions the computer opponent asks of the board, shared with the summon rules.
class AITactics {
public:
    // How a computer unit that has neither attacked nor used its ability moves. Without an
    // adaptive stance, the personality's preferred one. Otherwise defensive while the weaker of
    // the own champion and castle (current hit points over the card's) is below the structure
    // threshold, else aggressive while the weaker of the enemy champion and castle, as seen now
    // or last seen, is below 0.3, else advancing. Anything unknown counts as full health. A null
    // personality stands for the built-in default.
    static StrategicStance evaluateStrategicStance(Player player, const AIPersonality* personality,
                                                   const GameState& state);

    // A support card that only looks after allies: it prefers an allied unit or champion and
    // none of the enemy kinds. Such units spend their battle turn on their ability, never attacking.
    static bool isAllyFocusedSupport(const CardModel& card);
    // The same for a card record (not null), its role read once for the record.
    static bool isAllyFocusedSupport(const CardModelPtr& card);

    // The cells orthogonally next to the player's builders whose "passive" "builder" effect lists
    // the material under "materials", in the order the builders were placed: on the board square,
    // free of units, visible to the player and holding a tile. With a placement terrain the tile
    // type must be one of it and the tile must carry no wood bridge; without one the tile must
    // not be river, ocean or river ocean. Empty without a material.
    static OrderedHashSet<Position>
    getBuilderPlacementPositions(Player player, const GameState& state, const std::optional<std::string>& material,
                                 const std::optional<std::vector<std::string>>& placementTerrain = std::nullopt);

    // --- Battle turns: the attack (ai_tactics_attack.cpp) ---

    // The target of chooseBestAttackTarget and the damage type of chooseBestAttackManifest for it.
    static AttackChoice chooseBestAttackWithManifest(const UnitOnBoard& attacker, const AIPersonality* personality,
                                                     const std::vector<std::shared_ptr<UnitOnBoard>>& targets,
                                                     bool championCornered = false);
    // Of the living targets, a champion attacker first leaves out each whose forecast answer
    // (the attack plan the engine resolves) would kill it: always when the target survives, and
    // for a trade that kills both unless championCornered (no move and no wait keeps it out of
    // lethal reach); each is logged "CHAMPION ATTACK BLOCKED: ...". Then an enemy champion in
    // reach, then the castle for a personality that cares for castles, nothing at all for one
    // set on champion or castle when only harmless units are in reach; else the highest score
    // of scoreAttackTarget, the earlier target of equals. Null: no attack.
    static std::shared_ptr<UnitOnBoard> chooseBestAttackTarget(const UnitOnBoard& attacker,
                                                               const AIPersonality* personality,
                                                               const std::vector<std::shared_ptr<UnitOnBoard>>& targets,
                                                               bool championCornered = false);
    // Whether a champion standing on one of the cells would be out of lethal reach of the enemies
    // the player knows of (seen, or remembered with confidence 0.5 or more): the summed damage
    // of those whose range plus move reaches the cell stays below its hit points.
    static bool championCanStayAlive(Player player, const GameState& state, const UnitOnBoard& champion,
                                     const std::vector<Position>& cells);
    // The named terms of attacking one living target: its kind, the kill, its threat and health,
    // the counter the attacker would take (forecast with the attack plan the engine resolves, so
    // a killed target without first strike still answers), the fit of the roles and the damage dealt.
    static ScoreBreakdown scoreAttackTarget(const UnitOnBoard& attacker, const AIPersonality& personality,
                                            const UnitOnBoard& target);
    // For a unit with several basic-attack damage types, the one that deals the target the most
    // damage (the earlier of equals); none for a unit with one.
    static std::optional<std::string> chooseBestAttackManifest(const UnitOnBoard& attacker, const UnitOnBoard& target);

    // --- Battle turns: where to move (ai_tactics_move.cpp) ---

    // The cell the unit moves to, or none when it stays: the highest scoreMovePositions total
    // (the earlier of equals) when it is at least -10. A null personality stands for the
    // built-in default; heatmap may be null.
    static std::optional<Position>
    chooseBestMovePosition(Player player, const AIGoalManager& goals, const ThreatHeatmap* heatmap,
                           const AIPersonality* personality, const std::vector<Position>& candidates,
                           StrategicStance stance, const GameState& state, const UnitOnBoard& unit);
    // Every candidate scored as named terms, in candidate order, with the cell's text as its
    // description; empty when there are none or when a stationary unit has no enemy in sight
    // within two cells (it stays).
    static std::vector<ScoredOption> scoreMovePositions(Player player, const AIGoalManager& goals,
                                                        const ThreatHeatmap* heatmap, const AIPersonality& personality,
                                                        const std::vector<Position>& candidates, StrategicStance stance,
                                                        const GameState& state, const UnitOnBoard& unit);

    // --- Summon placement ---

    // The cells, row by row from row 0, where a unit of width x height may be summoned: the
    // whole footprint anchored there lies on the board square, in the player's deployment zone
    // and free of units. Terrain is left to the placement itself.
    static std::vector<Position> getValidSummonPositions(const GameState& state, Player player, int64_t height,
                                                         int64_t width);
    // Scores each candidate with named terms (the enemy champion and castle by how sure the
    // player is of them, the own champion, the known enemies, the forward rows, the river for a
    // Flow gainer, the heatmap, the exit of the deployment zone) and returns the first cell with
    // the highest total times the card's role factor; the chosen cell is logged with its terms.
    // Nothing without candidates. A null heatmap adds no threat term; a null personality stands
    // for the built-in default.
    // The enemy's champion (or castle) as the player knows it: the one in sight, else the last
    // snapshot of it; `seen` tells which. The sight is asked once, where asking for the one in
    // sight and then for the snapshot (which is none while it is in sight) asks it twice.
    static std::shared_ptr<UnitOnBoard> knownEnemyChampion(Player player, const GameState& state, bool& seen);
    static std::shared_ptr<UnitOnBoard> knownEnemyCastle(Player player, const GameState& state, bool& seen);

    static std::optional<Position> chooseBestSummonPosition(Player player, const CardModel& card,
                                                            const ThreatHeatmap* heatmap,
                                                            const AIPersonality* personality,
                                                            const std::vector<Position>& candidates,
                                                            const GameState& state);
    // The cell of the gap in the starting wall line in front of the side's deployment zone.
    static Position deploymentExitGap(Player player);
    // 0, or -15 for each cell of the player's own mobile units in the deployment zone that
    // could no longer reach the exit gap were the cell taken.
    static double deployZoneBlockingPenalty(const Position& cell, const GameState& state, Player player);
    // The token card a structure spell creates: the first "summon_structure" effect whose value is
    // a text; nothing without one.
    static std::optional<std::string> getTokenIdFromStructureSpell(const CardModel& card);
};

} // namespace zd
