// The hooks half of the story game bridge: the wrappers it chains onto the running match's turn,
// set-up and chain hooks, and the story game events they raise. Each wrapper keeps the handler
// installed before it and calls it first; it holds a guard of the bridge, so once the bridge is
// gone (the wrappers live as long as the match) it only forwards.

#include "game/story/story_game_bridge.h"

#include "game/chain/chain_controller.h"
#include "game/core/models/unit_on_board.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/engine/turn_manager.h"
#include "game/game_state.h"
#include "game/story/story_controller.h"
#include "game/story/story_game_event.h"
#include "platform/async.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

namespace zd {

namespace {

void storyHooksLog(const std::string& message) { logLine("[StoryGameBridge] " + message); }

int64_t storyHooksPrintedHp(const UnitOnBoard& unit) { return unit.card->stats ? unit.card->stats->hp : 1; }

// Either sign is enough: the unit's own champion test or the type written on its card.
bool storyHooksIsChampion(const UnitOnBoard& unit) { return isChampion(unit) || unit.card->type == "champion"; }

StoryGameEvent storyHooksThresholdEvent(TriggerType type, const UnitOnBoard& unit, Player side, int64_t hp,
                                        int64_t threshold) {
    StoryGameEvent event;
    event.type = type;
    event.player = side;
    if (type == TriggerType::unitHpBelow) {
        event.unitId = unit.card->id;
    }
    event.value = hp;
    // The callers match with "at or below" while the event speaks of "below", so the threshold
    // goes out one higher. With 3 hit points and a threshold of 3, the data says 4, and 3 is below
    // 4.
    event.data = Json{{"threshold", threshold + 1}};
    return event;
}

} // namespace

// Safe to call again with another controller: the pointer is replaced, and the wrappers read it at
// the time of each event.
void StoryGameBridge::attach(StoryController& controller) {
    m_controller = &controller;
    controller.setGameHooks(*this);
    // Wiring twice would chain a second set of wrappers onto the first, and each match event would
    // then reach the story twice.
    if (!m_hooksWired) {
        wireHooks();
        m_hooksWired = true;
    }
    storyHooksLog("Attached to story controller");
}

void StoryGameBridge::attach(DuelStoryPlayer& story) {
    if (auto* controller = dynamic_cast<StoryController*>(&story)) {
        attach(*controller);
        return;
    }
    storyHooksLog("Cannot attach: the story player is not a story controller");
}

void StoryGameBridge::detach() {
    // Clearing the pointer is enough to silence the bridge, since the wrappers and the notify
    // methods test it before they raise. Coroutines that are waiting test it again when they
    // resume.
    m_controller = nullptr;
    storyHooksLog("Detached from story controller");
}

// Static, with its parameters held by value, because the turn manager may still be running this
// task after the bridge has gone. The earlier handler lives in the coroutine's own frame, so its
// captures last while its task is awaited.
QCoro::Task<void> StoryGameBridge::zerithShiftThenRaise(std::function<QCoro::Task<void>(bool)> previous,
                                                        LifeGuard alive, StoryGameBridge* bridge, bool isSun) {
    if (previous) {
        QCoro::Task<void> earlier = previous(isSun);
        co_await std::move(earlier);
    }
    // The guard is tested before the raw pointer is followed; the other order would read a bridge
    // that may have been destroyed during the wait.
    if (alive && bridge->m_controller) {
        bridge->raise(StoryGameEvent::zerithPhaseStart(isSun));
    }
}

void StoryGameBridge::wireHooks() {
    const LifeGuard alive = m_life.guard();
    StoryGameBridge* const bridge = this;
    TurnManager& turns = m_turns;

    // The earlier handler is captured before the assignment replaces it. The guard is tested after
    // that handler returns, because the handler may itself end the bridge. The Flow is looked at
    // last, so the turn's own beats come before any Flow beat.
    turns.onPlayerTurnStart = [previous = turns.onPlayerTurnStart, alive, bridge](Player player) {
        if (previous) {
            previous(player);
        }
        if (alive && bridge->m_controller) {
            bridge->raise(StoryGameEvent::turnStart(player, bridge->gameState().turnNumber));
            bridge->watchPersonFlow();
        }
    };
    turns.onPhaseChanged = [previous = turns.onPhaseChanged, alive, bridge](GamePhase phase) {
        if (previous) {
            previous(phase);
        }
        if (alive && bridge->m_controller) {
            bridge->raise(StoryGameEvent::phaseChange(phase, bridge->gameState().currentPlayer));
            bridge->watchPersonFlow();
        }
    };
    turns.onZerithShift = [previous = turns.onZerithShift, alive, bridge](bool isSun) {
        // The task is handed back to the turn manager, so a caller that awaits the shift also
        // waits for the earlier handler and for the story event to be raised.
        return zerithShiftThenRaise(previous, alive, bridge, isSun);
    };
    // This wrapper and the next one only forward and raise nothing, so they need neither guard nor
    // bridge.
    turns.onBattlePhaseUnitTurn = [previous = turns.onBattlePhaseUnitTurn](const TurnManager::UnitPtr& unit) {
        if (previous) {
            previous(unit);
        }
    };
    turns.onTurnStartEffects = [previous = turns.onTurnStartEffects](Player player) {
        if (previous) {
            previous(player);
        }
    };

    // A match without a set-up executor skips these two hooks and still gets the turn and chain
    // hooks.
    if (SetupExecutor* setup = m_game.setupExecutor()) {
        setup->onSetupSubPhaseChanged = [previous = setup->onSetupSubPhaseChanged, alive,
                                         bridge](SetupSubPhase subPhase) {
            if (alive) {
                storyHooksLog("onSetupSubPhaseChanged: " + std::string(toString(subPhase)));
            }
            if (previous) {
                previous(subPhase);
            }
            // Entering the castle step means the champion has been placed. The hook cannot wait,
            // so the rest runs as a detached task, which tests for a controller itself.
            if (alive && subPhase == SetupSubPhase::placeCastle) {
                zd::detach(bridge->completeActionThenEmit(), "StoryGameBridge champion placed");
            }
        };
        setup->onSetupComplete = [previous = setup->onSetupComplete, alive, bridge]() {
            if (alive) {
                storyHooksLog("onSetupComplete fired");
                if (StoryController* controller = bridge->m_controller.data()) {
                    // Unlike the other wrappers, this one tells the story before the earlier
                    // handler runs, so a beat waiting for the castle is released before the match
                    // moves on from set-up.
                    controller->onActionPerformed("placeCastle");
                }
            }
            if (previous) {
                previous();
            }
        };
    }

    ChainController& chain = m_game.chainController();
    chain.onSummonObserver = [previous = chain.onSummonObserver, alive, bridge](const ChainController::UnitPtr& unit,
                                                                                const CardModelPtr& card) {
        if (previous) {
            previous(unit, card);
        }
        if (alive && unit) {
            bridge->notifyUnitSummoned(*unit);
            bridge->watchPersonFlow();
        }
    };
    chain.onDeathObserver = [previous = chain.onDeathObserver, alive, bridge](const ChainController::UnitPtr& dead,
                                                                              const ChainController::UnitPtr& killer) {
        if (previous) {
            previous(dead, killer);
        }
        if (alive && dead) {
            // The killer may be null, for a death no unit caused, and is passed on as such; the
            // dead unit has to exist.
            bridge->notifyUnitDeath(*dead, killer.get());
            bridge->watchPersonFlow();
        }
    };
    chain.onAttackObserver = [previous = chain.onAttackObserver, alive, bridge](
                                 const ChainController::UnitPtr& attacker, const ChainController::UnitPtr& defender) {
        if (previous) {
            previous(attacker, defender);
        }
        // Both units are needed to describe an attack. The Flow is not looked at here, unlike in
        // the summon, death and spell wrappers.
        if (alive && attacker && defender) {
            bridge->notifyAttackDeclared(*attacker, *defender);
        }
    };
    chain.onSpellObserver = [previous = chain.onSpellObserver, alive, bridge](const CardModelPtr& spell,
                                                                              Player caster) {
        if (previous) {
            previous(spell, caster);
        }
        if (alive && spell) {
            bridge->notifySpellCast(*spell, caster);
            bridge->watchPersonFlow();
        }
    };
}

void StoryGameBridge::emitSetupChampionEvent() {
    if (m_controller) {
        raise(StoryGameEvent::setupChampion(gameState().currentPlayer));
    }
}

// The order matters: note the running beats, report the placement, wait for those beats, then
// raise the castle event. Raised sooner, the castle event would reach a story still busy with its
// champion beats.
QCoro::Task<void> StoryGameBridge::completeActionThenEmit() {
    const LifeGuard alive = m_life.guard();
    StoryController* controller = m_controller.data();
    if (!controller) {
        storyHooksLog("_completeActionThenEmit: controller is null, aborting");
        co_return;
    }
    const std::string subPhase(toString(SetupSubPhase::placeCastle));
    storyHooksLog("_completeActionThenEmit: action=placeChampion, subPhase=" + subPhase);
    // Copied before onActionPerformed, which may let the sequence finish and the controller drop
    // or replace its completer. The copy still refers to the beats that were waiting for the
    // champion.
    const std::optional<Completer<void>> sequence = controller->sequenceCompleter;
    storyHooksLog(std::string("sequenceCompleter exists=") + (sequence ? "true" : "false") +
                  ", completed=" + (sequence ? (sequence->isCompleted() ? "true" : "false") : "null"));
    controller->onActionPerformed("placeChampion");
    if (sequence && !sequence->isCompleted()) {
        storyHooksLog("Awaiting beat sequence completion...");
        co_await *sequence;
        if (!alive) {
            co_return;
        }
        storyHooksLog("Beat sequence completed");
    }
    // Reached with or without a sequence to wait for, so the castle event is raised in a later
    // turn of the event loop and not within the sub-phase hook. The guard is tested again because
    // this is another wait.
    co_await yieldNow();
    if (!alive) {
        co_return;
    }
    storyHooksLog("Emitting setup sub-phase change: " + subPhase);
    // Read afresh instead of using the pointer from the top, since the story may have been
    // detached or exchanged during the waits.
    if (m_controller) {
        raise(StoryGameEvent::setupCastle(gameState().currentPlayer));
    }
}

void StoryGameBridge::notifySpellCast(const CardModel& spell, Player caster) {
    if (m_controller) {
        raise(StoryGameEvent::spellCast(spell.id, caster));
    }
}

void StoryGameBridge::notifyAttackDeclared(const UnitOnBoard& attacker, const UnitOnBoard& defender) {
    // An attack with an ownerless unit on either side is not reported, because the event names
    // both owners.
    if (m_controller && attacker.owner && defender.owner) {
        raise(StoryGameEvent::attackDeclared(*attacker.owner, attacker.card->id, *defender.owner, defender.card->id));
    }
}

// One death raises a series in fixed order: the death, the kill, the unit count of each side, the
// champion thresholds and last the thresholds of all units. The thresholds are tested for the
// whole board, so a unit hurt earlier is reported again at each later death.
void StoryGameBridge::notifyUnitDeath(const UnitOnBoard& dead, const UnitOnBoard* killer) {
    if (!m_controller || !dead.owner) {
        return;
    }
    const std::optional<Player> killerOwner = killer ? killer->owner : std::nullopt;
    const std::optional<std::string> killerCard = killer ? std::optional<std::string>(killer->card->id) : std::nullopt;
    raise(StoryGameEvent::unitDeath(killerOwner, killerCard, *dead.owner, dead.card->id));
    // A death without a killer, or with an ownerless one, is reported as a death but not as a
    // kill.
    if (killer && killer->owner) {
        raise(StoryGameEvent::unitKill(killerOwner, killerCard, *dead.owner, dead.card->id));
    }
    const GameState& state = gameState();
    for (const Player side : {Player::player1, Player::player2}) {
        int64_t count = 0;
        // Counted separately for each side just before its event, so beats that answer the first
        // side's event can already show in the second side's count. A count of 0 is sent too.
        state.forEachPlayerUnit(side, [&count](const auto&) { ++count; });
        StoryGameEvent event;
        event.type = TriggerType::unitCount;
        event.player = side;
        event.value = count;
        raise(event);
    }
    // The units first, so an event whose beats change the board does not change this walk.
    for (const Player side : {Player::player1, Player::player2}) {
        for (const auto& unit : state.getPlayerUnits(side)) {
            if (!storyHooksIsChampion(*unit)) {
                continue;
            }
            const int64_t max = storyHooksPrintedHp(*unit);
            const int64_t hp = unit->currentHp;
            // The quarter marks use whole-number division: a printed 20 gives 5, 10 and 15. At 4
            // hit points that champion matches 5 and 10 from both the fixed and the derived
            // values, and 15 once, which makes five events.
            for (const int64_t threshold :
                 {int64_t{1}, int64_t{3}, int64_t{5}, int64_t{10}, max / 4, max / 2, 3 * max / 4}) {
                // Leaves out units at 0 or below, so the dead champion raises no threshold event.
                // It also makes a derived mark of 0, as from a printed 1, match nothing.
                if (hp > 0 && hp <= threshold) {
                    raise(storyHooksThresholdEvent(TriggerType::championHpBelow, *unit, side, hp, threshold));
                }
            }
        }
    }
    for (const Player side : {Player::player1, Player::player2}) {
        // Champions are not skipped here, so a hurt champion raises these events as well as its
        // own. A unit printed with 8 and now at 4 matches 5, 10 and its half mark 4, which go out
        // as 6, 11 and 5.
        for (const auto& unit : state.getPlayerUnits(side)) {
            const int64_t max = storyHooksPrintedHp(*unit);
            const int64_t hp = unit->currentHp;
            for (const int64_t threshold : {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{5}, int64_t{10}, max / 2}) {
                if (hp > 0 && hp <= threshold) {
                    raise(storyHooksThresholdEvent(TriggerType::unitHpBelow, *unit, side, hp, threshold));
                }
            }
        }
    }
}

} // namespace zd
