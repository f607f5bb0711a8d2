#pragma once

// One entry of a scenario's opponent script, with the condition tested before it runs. These
// are plain values read from and written to a battle scenario's JSON; the scripted opponent
// plays them.
//
// Positions in a script are written with integer "row" and "col" (a number with a fraction
// or an exponent is refused) and "col" first: {"col": c, "row": r}. That differs on purpose
// from the scenario's own positions, which truncate any number and put "row" first.

#include "game/core/models/position.h"
#include "models/card_json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

enum class ScenarioActionType {
    move,
    attack,
    castCard,
    equipItem,
    useItem,
    socketCard,
    castFromSocket,
    endPhase,
    pass,
    wait,
};

// How the target cell of a script entry is chosen: a fixed cell or one found on the board.
enum class ScenarioTargetType {
    fixed,
    enemyChampion,
    adjacentEnemy,
    closestEnemy,
    enemyCastle,
    closestAlly,
    myChampion,
    lowestHpEnemy,
    highestThreatEnemy,
};

// The value names ("castCard", "closestEnemy"), as written in scenario files.
std::string_view toString(ScenarioActionType value);
std::string_view toString(ScenarioTargetType value);
// The value of a value name, compared exactly; nothing for any other text.
std::optional<ScenarioActionType> scenarioActionTypeFromName(std::string_view name);
std::optional<ScenarioTargetType> scenarioTargetTypeFromName(std::string_view name);

// A row or column read from a scenario; refused (CardJsonError) when it does not fit a cell
// index, rather than wrapping to some other cell.
int scenarioCellIndex(int64_t value, const std::string& path);

// A script cell: integer "row" and "col", both required.
Position actionPosFromJson(const Json& json, const std::string& path = {});
// {"col": c, "row": r}
Json actionPosToJson(const Position& position);

// Every part is optional; all parts that are set must hold for the entry to run.
struct ScenarioCondition {
    std::optional<Position> unitAtPosition; // a unit of the acting side stands here
    std::optional<int64_t> minHp;           // that unit's hit points are at least this
    std::optional<int64_t> maxHp;           // and at most this
    std::optional<Position> targetExists;   // some unit stands here
    std::optional<std::string> requiredPhase;
    std::optional<int64_t> minFlow;

    // Throws CardJsonError naming the key on a wrongly typed value.
    static ScenarioCondition fromJson(const Json& json, const std::string& path = {});
    // The keys that are set, in reading order.
    Json toJson() const;

    bool operator==(const ScenarioCondition&) const = default;
};

struct ScenarioAction {
    ScenarioActionType type = ScenarioActionType::pass;
    std::optional<std::string> unitId; // card id of the acting unit
    std::optional<std::string> unitInstanceId;
    std::optional<Position> unitAtPosition;
    std::optional<std::string> cardId; // a card in hand
    std::optional<Position> targetPosition;
    // Unset behaves like fixed, but is written back as unset.
    std::optional<ScenarioTargetType> targetType;
    std::optional<std::string> targetUnitId; // the unit that receives an item
    std::optional<std::string> manifest;     // damage type of an attack
    std::optional<int64_t> socketSlot;
    std::optional<int64_t> waitMs;
    std::optional<ScenarioCondition> condition;
    // Run instead of this entry when its condition fails; chains to any depth.
    std::shared_ptr<const ScenarioAction> fallbackAction;
    std::optional<std::string> label;

    // An unknown or missing "type" reads as pass, an unknown "targetType" as fixed. Throws
    // CardJsonError naming the key on a wrongly typed value, at any depth of fallbacks.
    static ScenarioAction fromJson(const Json& json, const std::string& path = {});
    // "type" always, every other key when set, in reading order.
    Json toJson() const;

    // Fallbacks compare by value, not by address.
    bool operator==(const ScenarioAction& other) const;

    // "ScenarioAction(" and the type, then each part that is set, then ")"; for the console.
    std::string toString() const;

    // The entries the built-in test scenarios are written with.
    static ScenarioAction pass(std::string label);
    // An attack whose target is found on the board, by the named unit card or, without one, by
    // any unit of the side.
    static ScenarioAction attackDynamic(std::string label, ScenarioTargetType targetType,
                                        std::optional<std::string> manifest = std::nullopt,
                                        std::optional<std::string> unitId = std::nullopt);
    // The test hero's crushing attack on the cell.
    static ScenarioAction attack(Position target);
    // The test hero's walk to the cell.
    static ScenarioAction move(Position target);
};

} // namespace zd
