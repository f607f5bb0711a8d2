// What the computer's spells aim at when it is not one unit: the cell a structure, bridge, bush
// or totem goes on, the cell an area strike hits, the socket slots a socket spell works on and
// the two units a swap exchanges. Each chooser only reads the game state and logs its reasons.

#include "game/ai/ai_card_evaluator.h"
#include "game/ai/ai_tactics.h"
#include "game/ai_controller.h"
#include "game/core/systems/effect_values.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/socketed_card.h"
#include "game/utils/open_ground.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zd {

namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

// The nearest-enemy distance before any enemy is looked at.
constexpr int kFar = 999;
// The least score worth an area strike, and a swap.
constexpr int64_t kMeteorThreshold = 5;
constexpr int64_t kSwapThreshold = 10;
// Put ahead of any own socket by the dual chooser.
constexpr int64_t kOpponentSocketBonus = 200;
// The deployment zone's columns and rows.
constexpr int kZoneFirstCol = 5;
constexpr int kZoneLastCol = 9;

Player targetOpponentOf(Player player) { return player == Player::player1 ? Player::player2 : Player::player1; }

// Falls back to the instance id for a unit without a card, so log lines stay readable.
std::string targetUnitName(const UnitOnBoard& unit) { return unit.card ? unit.card->name : unit.instanceId; }

bool onBoard(const Position& cell, int bound) {
    return cell.row >= 0 && cell.col >= 0 && cell.row < bound && cell.col < bound;
}

// A unit without a card or without stats counts as no structure.
bool isStructureCard(const UnitOnBoard& unit) {
    return unit.card && unit.card->stats && unit.card->stats->is_structure;
}

// A unit without a card has threat 0, which the swap chooser treats as a weak unit.
int64_t threatOf(const UnitOnBoard& unit) { return unit.card ? AICardEvaluator::getThreatLevel(unit.card) : 0; }

bool isWaterTile(const Tile* tile) {
    return tile &&
           (tile->type == TileType::river || tile->type == TileType::ocean || tile->type == TileType::riverOcean);
}

bool hasUnit(const GameState& state, const Position& cell) { return state.unitsByCell.get(cell) != nullptr; }

// The smallest distance from the cell to any of the units; kFar for none.
int nearestDistance(const Position& cell, const std::vector<UnitPtr>& units) {
    int nearest = kFar;
    for (const UnitPtr& unit : units) {
        nearest = std::min(nearest, cell.distanceTo(unit->position));
    }
    return nearest;
}

// Some unit of the player that is not a structure stands beside the cell.
bool ownNonStructureBeside(const Position& cell, const std::vector<UnitPtr>& own) {
    return std::any_of(own.begin(), own.end(), [&cell](const UnitPtr& unit) {
        return !isStructureCard(*unit) && unit->position.isAdjacentTo(cell);
    });
}

// The first cell of the highest score, in candidate order.
template <typename Score> Position firstBest(const std::vector<Position>& candidates, Score&& score) {
    // The list must not be empty, since front() on an empty vector is undefined; the choosers
    // return before calling this when they have no candidate. Only a strictly higher score
    // replaces the best, so the order in which candidates were gathered settles ties.
    Position best = candidates.front();
    int64_t bestScore = score(best);
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const int64_t value = score(candidates[i]);
        if (value > bestScore) {
            bestScore = value;
            best = candidates[i];
        }
    }
    return best;
}

void addOnce(std::vector<Position>& cells, const Position& cell) {
    // Keeps the order of first insertion, which firstBest uses for ties and the no-enemy cases use
    // for their pick. A set that sorted the cells would change the chosen cell.
    if (std::find(cells.begin(), cells.end(), cell) == cells.end()) {
        cells.push_back(cell);
    }
}

std::optional<std::string> textValueOf(const CardEffect& effect) {
    // Only a JSON string counts. A missing value or one of another kind gives nothing, and the
    // card is then placed as a general structure.
    const auto value = effect.effectiveValue();
    if (value && std::holds_alternative<Json>(*value) && std::get<Json>(*value).is_string()) {
        return std::get<Json>(*value).get<std::string>();
    }
    return std::nullopt;
}

std::optional<int64_t> mapInt(const OptionalJson& map, std::string_view key) {
    // A missing map, or one that is not an object, gives nothing, so the caller can supply its own
    // default.
    return map && map->is_object() ? optionalInt(*map, key) : std::nullopt;
}

} // namespace

// --- Placement ---

std::optional<Position> AIController::_selectStructurePlacement(const CardModel& card) const {
    // Four kinds of placement are tried in order: totem, bridge, bush, then everything else. Each
    // gathers its legal cells, gives up if there are none, makes a simple pick when no enemy is in
    // sight, and otherwise takes the best score.
    const GameState& state = *gameManager.gameState;
    // A totem is recognised by what its on_play effect targets, not by the card's name.
    const bool totem = std::any_of(card.effects.begin(), card.effects.end(), [](const CardEffect& effect) {
        return effect.trigger == "on_play" && effect.target == std::optional<std::string>("empty_tile_in_vision");
    });
    if (totem) {
        return _selectFireTotemPlacement(state);
    }
    const int bound = state.boardSquareSize();
    const std::vector<UnitPtr> own = state.getPlayerUnits(aiPlayer);
    const std::vector<UnitPtr> enemies = state.getVisibleEnemyUnits(aiPlayer);
    // The bounds test stands first, so the unit and visibility lookups run only for cells on the
    // board.
    const auto freeAndSeen = [&](const Position& cell) {
        return onBoard(cell, bound) && !hasUnit(state, cell) && state.isVisibleTo(cell, aiPlayer);
    };

    const auto upgrade = std::find_if(card.effects.begin(), card.effects.end(),
                                      [](const CardEffect& effect) { return effect.effect == "place_tile_upgrade"; });
    // Only the first place_tile_upgrade effect is read. An empty optional equals neither name
    // below, so a card without one drops through to the general placement.
    const std::optional<std::string> upgradeType = upgrade == card.effects.end() ? std::nullopt : textValueOf(*upgrade);

    if (upgradeType == "wood_bridge") {
        std::vector<Position> candidates;
        for (const UnitPtr& unit : own) {
            for (const Position& cell : unit->position.orthogonalNeighbors()) {
                const Tile* tile = state.getTile(cell);
                // A bridge needs a river or river-ocean tile with no upgrade yet; open ocean does
                // not qualify.
                if (freeAndSeen(cell) && tile && !tile->upgrade &&
                    (tile->type == TileType::river || tile->type == TileType::riverOcean)) {
                    // Two units can share a neighbouring cell, so it is added once only.
                    addOnce(candidates, cell);
                }
            }
        }
        if (candidates.empty()) {
            return std::nullopt;
        }
        if (enemies.empty()) {
            return candidates.front();
        }
        return firstBest(candidates, [&](const Position& cell) {
            const int distance = nearestDistance(cell, enemies);
            // The nearest enemy at 2 to 5 cells gives 8 down to 5, any other distance gives 1. A
            // friendly unit beside the cell adds 3, so a cell at distance 5 with a friend beside
            // it (5 + 3) ties with a lone cell at distance 2 (8), and the earlier candidate wins.
            int64_t score = distance >= 2 && distance <= 5 ? 10 - distance : 1;
            if (ownNonStructureBeside(cell, own)) {
                score += 3;
            }
            return score;
        });
    }

    if (upgradeType == "bush") {
        std::vector<Position> candidates;
        for (const UnitPtr& unit : own) {
            for (const Position& cell : unit->position.allNeighbors()) {
                const Tile* tile = state.getTile(cell);
                if (freeAndSeen(cell) && tile && !tile->upgrade && tile->type == TileType::grass) {
                    addOnce(candidates, cell);
                }
            }
        }
        if (candidates.empty()) {
            return std::nullopt;
        }
        if (enemies.empty()) {
            return candidates.front();
        }
        return firstBest(candidates, [&](const Position& cell) {
            // Unlike the bridge score, this adds up over units. Two enemies at distances 2 and 4,
            // one own unit beside the cell and a bush next to it give 5 + 5 + 3 + 2 = 15. Enemies
            // right beside the cell or more than 4 away add nothing.
            int64_t score = 0;
            for (const UnitPtr& enemy : enemies) {
                const int distance = cell.distanceTo(enemy->position);
                if (distance > 1 && distance <= 4) {
                    score += 5;
                }
            }
            for (const UnitPtr& unit : own) {
                if (!isStructureCard(*unit) && unit->position.isAdjacentTo(cell)) {
                    score += 3;
                }
            }
            const std::vector<Position> around = cell.allNeighbors();
            // Joining an existing bush earns its 2 points once, however many bushes touch the
            // cell.
            if (std::any_of(around.begin(), around.end(), [&state](const Position& next) {
                    const Tile* tile = state.getTile(next);
                    return tile && tile->isBush();
                })) {
                score += 2;
            }
            return score;
        });
    }

    // Anything else goes into the deployment zone, or beside a builder of its token's material.
    std::vector<Position> candidates;
    // The zone is three rows deep: rows 0 to 2 for player2 and 12 to 14 for player1. With columns
    // 5 to 9 that makes at most 15 cells.
    const int firstRow = aiPlayer == Player::player2 ? 0 : 12;
    for (int row = firstRow; row <= firstRow + 2; ++row) {
        for (int col = kZoneFirstCol; col <= kZoneLastCol; ++col) {
            const Position cell(row, col);
            if (freeAndSeen(cell) && !isWaterTile(state.getTile(cell))) {
                candidates.push_back(cell);
            }
        }
    }
    // Builder cells are added after the zone cells, so a zone cell wins when scores are equal. The
    // two areas can overlap, hence addOnce.
    if (const auto tokenId = AITactics::getTokenIdFromStructureSpell(card)) {
        const CardModelPtr token = gameManager.getTokenCardById(*tokenId);
        // An unknown token, or one without a material, passes an empty material on to the
        // placement search.
        const std::optional<std::string> material = token ? token->material : std::nullopt;
        for (const Position& cell : AITactics::getBuilderPlacementPositions(aiPlayer, state, material)) {
            addOnce(candidates, cell);
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    if (enemies.empty()) {
        // With no enemy in sight the structure goes against the castle: the first candidate
        // touching one of the cells the castle occupies. Without a castle, or with no such cell,
        // the first candidate is taken.
        const auto castle = std::find_if(own.begin(), own.end(), [](const UnitPtr& unit) { return unit->isCastle(); });
        if (castle != own.end()) {
            const std::vector<Position> walls = (*castle)->getOccupiedPositions();
            for (const Position& cell : candidates) {
                if (std::any_of(walls.begin(), walls.end(),
                                [&cell](const Position& part) { return part.isAdjacentTo(cell); })) {
                    return cell;
                }
            }
        }
        return candidates.front();
    }
    return firstBest(candidates, [&](const Position& cell) {
        const int distance = nearestDistance(cell, enemies);
        // The nearest enemy at 2 to 4 cells gives 8 down to 6, one closer than that gives 3, one
        // farther away gives 1. A friendly unit beside the cell adds 2, so a cell at distance 1
        // with a friend (5) still loses to a lone one at distance 4 (6).
        int64_t score = 1;
        if (distance < 2) {
            score = 3;
        } else if (distance <= 4) {
            score = 10 - distance;
        }
        if (ownNonStructureBeside(cell, own)) {
            score += 2;
        }
        return score;
    });
}

std::optional<Position> AIController::_selectFireTotemPlacement(const GameState& state) const {
    const int bound = state.boardSquareSize();
    // The whole board is scanned row by row, so without a visible enemy the pick is the open cell
    // in the lowest row, then the lowest column.
    std::vector<Position> candidates;
    for (int row = 0; row < bound; ++row) {
        for (int col = 0; col < bound; ++col) {
            const Position cell(row, col);
            const Tile* tile = state.getTile(cell);
            if (!tile || hasUnit(state, cell) || !state.isVisibleTo(cell, aiPlayer)) {
                continue;
            }
            if (isOpenGround(tile->type)) {
                candidates.push_back(cell);
            }
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    const std::vector<UnitPtr> enemies = state.getVisibleEnemyUnits(aiPlayer);
    if (enemies.empty()) {
        return candidates.front();
    }
    return firstBest(candidates, [&](const Position& cell) {
        int64_t score = 0;
        for (const Position& next : cell.allNeighbors()) {
            const UnitPtr* standing = state.unitsByCell.get(next);
            // A unit with no owner also differs from the computer's side and counts as hostile
            // here.
            if (standing && (*standing)->owner != std::optional<Player>(aiPlayer)) {
                score += 5;
            }
        }
        const int distance = nearestDistance(cell, enemies);
        // This bonus looks at the nearest visible enemy only and is given once. One visible enemy
        // beside the cell scores 5 + 3 = 8, two score 10 + 3 = 13, and a nearest enemy three cells
        // away scores just 3.
        if (distance >= 1 && distance <= 3) {
            score += 3;
        }
        return score;
    });
}

// --- Area strike ---

std::optional<Position> AIController::_selectMeteorTarget(const CardModel& card) const {
    const GameState& state = *gameManager.gameState;
    const auto named = std::find_if(card.effects.begin(), card.effects.end(),
                                    [](const CardEffect& effect) { return effect.effect == "damage_tile_area"; });
    const CardEffect* effect =
        named != card.effects.end() ? &*named : (card.effects.empty() ? nullptr : &card.effects.front());
    // Values come from the damage_tile_area effect, or from the card's first effect if there is
    // none. Missing numbers default to 3 damage, 0 crush and 1 splash, so such a card hits the
    // centre for 3 and the ring around it for 1.
    const int64_t damage = effect ? effect->effectiveIntValue().value_or(3) : 3;
    const int64_t crush = effect ? mapInt(effect->value_map, "crush_damage").value_or(0) : 0;
    const int64_t splash = effect ? mapInt(effect->value_map, "splash_damage").value_or(1) : 1;
    const int64_t centre = damage + crush;
    const int bound = state.boardSquareSize();
    const auto isOwn = [this](const UnitOnBoard& unit) { return unit.owner == std::optional<Player>(aiPlayer); };

    std::optional<Position> best;
    // Starting at zero means a cell is remembered only when its gains outweigh its harm to own
    // units. Among equal scores the first visible cell is kept.
    int64_t bestScore = 0;
    for (const Position& cell : state.getVisiblePositions(aiPlayer)) {
        int64_t score = 0;
        if (const UnitPtr* standing = state.unitsByCell.get(cell)) {
            const UnitOnBoard& unit = **standing;
            if (isOwn(unit)) {
                // Hitting an own unit in the centre costs a flat 8, whatever its hit points or the
                // damage.
                score -= 8;
            } else {
                // Damage counts up to 3 beyond the unit's hit points, so overkill earns little. A
                // centre hit of 6 on a unit with 2 hit points gives 5, the kill adds 3, and a
                // champion adds 5 more: 13 in total.
                score += std::clamp<int64_t>(centre, 0, unit.currentHp + 3);
                if (centre >= unit.currentHp) {
                    score += 3;
                }
                if (unit.category == UnitCategory::champion) {
                    score += 5;
                }
            }
        }
        for (const Position& next : cell.allNeighbors()) {
            if (!onBoard(next, bound)) {
                continue;
            }
            const UnitPtr* standing = state.unitsByCell.get(next);
            if (!standing) {
                continue;
            }
            const UnitOnBoard& unit = **standing;
            if (isOwn(unit)) {
                score -= 2;
            } else {
                // The inner max keeps the upper bound from dropping below zero, as std::clamp
                // requires its bounds in order. Splash 1 on a unit with 1 hit point gives 1 + 2 =
                // 3, on one with 4 it gives 1.
                score += std::clamp<int64_t>(splash, 0, std::max<int64_t>(unit.currentHp, 0));
                if (splash >= unit.currentHp) {
                    score += 2;
                }
            }
        }
        const Tile* tile = state.getTile(cell);
        // An upgrade that is not the computer's own, including one without an owner, breaks ties
        // in favour of its cell.
        if (tile && tile->upgrade && tile->upgrade->owner != std::optional<Player>(aiPlayer)) {
            score += 1;
        }
        if (score > bestScore) {
            bestScore = score;
            best = cell;
        }
    }
    // A score equal to the threshold is enough. With the default 3 damage, a lone enemy at 5 hit
    // points scores 3 and the card is held, while one at 3 hit points scores 3 + 3 = 6 and is
    // struck.
    if (best && bestScore >= kMeteorThreshold) {
        _log([&] {
            return "  -> Best meteor target: " + best->toString() + " (score: " + std::to_string(bestScore) + ")";
        });
        return best;
    }
    _log([&] {
        return "  -> Best meteor score " + std::to_string(bestScore) + " at " +
               (best ? best->toString() : std::string("null")) + " — below threshold " +
               std::to_string(kMeteorThreshold) + ", holding";
    });
    return std::nullopt;
}

// --- Sockets ---

int64_t AIController::_scoreSocket(const SocketedCard& socketed, int64_t turn) {
    // Scores run from 40 to 100. A face-up continuous socket leads, then a trigger able to fire
    // this turn; of the rest, a face-down card outranks a face-up one. The tests run in that
    // order, so the first match decides.
    if (socketed.isContinuous() && socketed.isFaceUp) {
        return 100;
    }
    if (socketed.isTrigger() && socketed.canTriggerOnTurn(turn)) {
        return 80;
    }
    return socketed.isFaceUp ? 40 : 60;
}

std::optional<std::pair<AIController::SocketTarget, AIController::SocketTarget>>
AIController::_selectDualZerithSocketTargets() const {
    const GameState& state = *gameManager.gameState;
    const Player opponent = targetOpponentOf(aiPlayer);
    struct Candidate {
        SocketTarget target;
        int64_t score;
    };
    std::vector<Candidate> candidates;
    if (const PlayerState* side = state.playerStateOrNull(opponent)) {
        for (const SocketedCard* socketed : side->getSocketedCards()) {
            // The bonus of 200 lifts the weakest opposing socket (240) above the strongest own one
            // (100). Own sockets are therefore chosen only when the opponent has fewer than two.
            const int64_t score = _scoreSocket(*socketed, state.turnNumber) + kOpponentSocketBonus;
            _log([&] {
                return "  Dual socket candidate: opponent slot " + std::to_string(socketed->slotIndex) + " " +
                       socketed->card->name + " score=" + std::to_string(score);
            });
            candidates.push_back({{opponent, socketed->slotIndex}, score});
        }
    }
    if (const PlayerState* side = state.playerStateOrNull(aiPlayer)) {
        for (const SocketedCard* socketed : side->getSocketedCards()) {
            const int64_t score = _scoreSocket(*socketed, state.turnNumber);
            _log([&] {
                return "  Dual socket candidate: own slot " + std::to_string(socketed->slotIndex) + " " +
                       socketed->card->name + " score=" + std::to_string(score);
            });
            candidates.push_back({{aiPlayer, socketed->slotIndex}, score});
        }
    }
    // The spell needs two different sockets, and each slot is listed once, so two candidates are
    // enough to guarantee that.
    if (candidates.size() < 2) {
        _log(
            [&] { return "  Not enough sockets to target (need 2, found " + std::to_string(candidates.size()) + ")"; });
        return std::nullopt;
    }
    // Equal scores keep the order of collection. If the opponent has one socket at 260 and the
    // computer has two at 60 and 100, the pair is the opponent's socket first, then the own one at
    // 100.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    return std::make_pair(candidates[0].target, candidates[1].target);
}

std::optional<AIController::SocketTarget> AIController::_selectZerithSocketTarget(bool faceUpOnly) const {
    const GameState& state = *gameManager.gameState;
    const Player opponent = targetOpponentOf(aiPlayer);
    std::optional<SocketTarget> best;
    // Every socket score is above -1, so the first socket that passes the filter is always
    // accepted. Own sockets are never offered here, unlike in the dual chooser.
    int64_t bestScore = -1;
    if (const PlayerState* side = state.playerStateOrNull(opponent)) {
        for (const SocketedCard* socketed : side->getSocketedCards()) {
            if (faceUpOnly && !socketed->isFaceUp) {
                continue;
            }
            const int64_t score = _scoreSocket(*socketed, state.turnNumber);
            _log([&] {
                return "  Socket target candidate: slot " + std::to_string(socketed->slotIndex) + " " +
                       socketed->card->name + " score=" + std::to_string(score);
            });
            if (score > bestScore) {
                bestScore = score;
                best = SocketTarget{opponent, socketed->slotIndex};
            }
        }
    }
    if (!best) {
        _log("  No opponent sockets to target");
    }
    return best;
}

// --- Swap ---

std::optional<std::pair<std::shared_ptr<UnitOnBoard>, std::shared_ptr<UnitOnBoard>>>
AIController::_selectSwapTargets() const {
    const GameState& state = *gameManager.gameState;
    // Champions, buildings and structure cards cannot be exchanged. The same test filters the
    // quick count and both candidate lists, so they cannot disagree.
    const auto swappable = [](const UnitOnBoard& unit) {
        return unit.category != UnitCategory::champion && unit.category != UnitCategory::building &&
               !isStructureCard(unit);
    };
    // A cheap early exit over the whole board, both sides and unseen units included. Passing it
    // does not promise a pair, so each side is checked again below.
    std::size_t count = 0;
    for (const auto& [id, unit] : state.unitsById) {
        if (swappable(*unit)) {
            ++count;
        }
    }
    if (count < 2) {
        _log([&] { return "  Swap: Not enough valid units (" + std::to_string(count) + ")"; });
        return std::nullopt;
    }
    std::vector<UnitPtr> enemies = state.getVisibleEnemyUnits(aiPlayer);
    std::erase_if(enemies, [&](const UnitPtr& unit) { return !swappable(*unit); });
    const std::vector<UnitPtr> ownUnits = state.getPlayerUnits(aiPlayer);
    // A filtered copy is used because the full list is still needed: the filter removes the
    // champion, whose position the scoring relies on.
    std::vector<UnitPtr> own = ownUnits;
    std::erase_if(own, [&](const UnitPtr& unit) { return !swappable(*unit); });
    if (enemies.empty() || own.empty()) {
        _log("  Swap: Need at least 1 visible enemy and 1 AI unit");
        return std::nullopt;
    }
    const auto championOf = [](const std::vector<UnitPtr>& units) -> UnitPtr {
        const auto found = std::find_if(units.begin(), units.end(),
                                        [](const UnitPtr& unit) { return unit->category == UnitCategory::champion; });
        return found == units.end() ? nullptr : *found;
    };
    const UnitPtr ownChampion = championOf(ownUnits);
    // Seen or not: the computer knows where the enemy champion stands.
    const UnitPtr enemyChampion = championOf(state.getPlayerUnits(targetOpponentOf(aiPlayer)));

    std::optional<std::pair<UnitPtr, UnitPtr>> best;
    int64_t bestScore = 0;
    for (const UnitPtr& mine : own) {
        for (const UnitPtr& theirs : enemies) {
            int64_t score = 0;
            // After the swap the own unit stands where the enemy stood. Each cell this brings it
            // nearer to the enemy champion is worth 15: from 6 away to 2 away gives 4 * 15 = 60.
            // Ending up farther away costs nothing.
            if (enemyChampion) {
                const int from = mine->position.distanceTo(enemyChampion->position);
                const int to = theirs->position.distanceTo(enemyChampion->position);
                if (to < from) {
                    score = static_cast<int64_t>(from - to) * 15;
                }
            }
            // The enemy unit lands on the own unit's old cell, so this rewards pushing it away
            // from the own champion. An enemy 2 cells away swapped with a unit 5 cells away gives
            // 3 * 12 = 36.
            if (ownChampion) {
                const int from = mine->position.distanceTo(ownChampion->position);
                const int to = theirs->position.distanceTo(ownChampion->position);
                if (to < from) {
                    score += static_cast<int64_t>(from - to) * 12;
                }
            }
            const int64_t threat = threatOf(*theirs);
            score += threat * 3;
            // Swapping two weak units has to earn its cost through distance. With an enemy threat
            // of 2, one cell gained towards the enemy champion gives 15 + 6 - 20 = 1 and fails,
            // while two cells give 30 + 6 - 20 = 16 and pass.
            if (threatOf(*mine) < 3 && threat < 3) {
                score -= 20;
            }
            _log([&] {
                return "  Swap candidate: " + targetUnitName(*mine) + " <-> " + targetUnitName(*theirs) +
                       " score=" + std::to_string(score);
            });
            // Only a strictly higher score replaces the pair, and zero or less never does. Ties go
            // to the pair met first.
            if (score > bestScore) {
                bestScore = score;
                best = std::make_pair(mine, theirs);
            }
        }
    }
    // A score of exactly 10 is enough. With no distance gained, an enemy threat of 4 reaches 12 by
    // itself and passes, while a threat of 3 gives 9 and does not. The pair holds the own unit
    // first and the enemy second.
    if (best && bestScore >= kSwapThreshold) {
        return best;
    }
    _log([&] {
        return "  Swap: Best score " + std::to_string(bestScore) + " below threshold " +
               std::to_string(kSwapThreshold) + " — not worth casting";
    });
    return std::nullopt;
}

} // namespace zd
