#pragma once

// The scripted opponent of a battle scenario: plays one side by the scenario's list of entries
// instead of the computer opponent's judgement, through the same game actions as a person.
//
// A pointer walks the side's script. The main phase runs the entries that are not unit actions
// until a "pass" or an "endPhase". A unit's battle turn first serves the standing orders (attacks
// that name no unit and pick their target on the board), then the entries that name the unit,
// from the pointer on. The pointer and the finished flag carry over from turn to turn.

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/unified/scripted_player.h"
#include "platform/lifetime.h"
#include "screens/debug/scenarios/definitions/scenario_base.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class GameManager;
class UnitOnBoard;

class ScenarioAIController : public ScriptedPlayer {
public:
    using UnitPtr = std::shared_ptr<UnitOnBoard>;

    // Targets and move destinations are looked for in rows and columns 0 to this.
    static constexpr int kLastScriptCell = 14;

    ScenarioAIController(GameManager& gameManager, ScenarioAISettings settings, Player player,
                         int64_t currentActionIndex = 0);
    ~ScenarioAIController() override;
    ScenarioAIController(const ScenarioAIController&) = delete;
    ScenarioAIController& operator=(const ScenarioAIController&) = delete;

    GameManager& gameManager;
    const ScenarioAISettings settings;
    const Player player;
    int64_t currentActionIndex = 0;
    // A script that does not loop has run past its last entry.
    bool finished = false;

    // Ends once a "pass" or "endPhase" has been met, the script is finished, or (a looping
    // script holding neither) every entry has been walked past once, so the phase always ends.
    QCoro::Task<void> processMainPhase() override;
    // Always true: the match controller then ends the unit's turn unless it has attacked.
    QCoro::Task<bool> processBattleUnit(UnitPtr unit) override;
    void stop() override;

    // The entry under the pointer, or none when the script is empty or finished. A pointer past
    // the end goes back to the first entry of a looping script and finishes any other.
    const ScenarioAction* currentAction();

    // The cell the target type picks for the acting unit; none for fixed or when nothing
    // qualifies. Ties go to the cell met first in the board's cell index.
    std::optional<Position> dynamicTarget(const UnitOnBoard& unit, ScenarioTargetType type) const;
    // Every part that is set holds.
    bool conditionHolds(const ScenarioCondition& condition) const;
    // A diagonal step counts as two, which makes it the Manhattan distance.
    static int attackDistance(const Position& from, const Position& to);

protected:
    // Every timed wait of the script (the action delay and "wait" entries); ends at once with
    // the life of this player.
    virtual QCoro::Task<void> waitFor(int64_t ms);

private:
    const std::vector<ScenarioAction>& _script() const;
    Player _enemy() const;
    bool _isOwn(const UnitOnBoard& unit) const;
    bool _isEnemy(const UnitOnBoard& unit) const;
    void _advance();
    // The entry is copied in: the script stays, but the pointer may move while it waits.
    QCoro::Task<bool> _runEntry(ScenarioAction entry, LifeGuard life);
    UnitPtr _findActingUnit(const ScenarioAction& entry) const;
    std::optional<Position> _targetFor(const ScenarioAction& entry, const UnitOnBoard& unit) const;
    UnitPtr _unitAt(const Position& cell) const;
    bool _move(const ScenarioAction& entry);
    bool _attack(const ScenarioAction& entry);
    bool _attackWithAnyUnit(const ScenarioAction& entry);
    // The entry's manifest, else the unit's first basic one, else none.
    static std::optional<std::string> _manifestFor(const ScenarioAction& entry, const UnitOnBoard& unit);
    static bool _namesUnit(const ScenarioAction& entry, const UnitOnBoard& unit);
    static bool _isStandingOrder(const ScenarioAction& entry);
    void _say(const std::string& line) const;

    Lifetime m_life;
};

} // namespace zd
