/*
 * Turns one parsed story action into one call on the match's bridge and answers whether it was
 * carried out. executeFromBeat parses a beat into a StoryAction and passes it to execute, whose
 * switch first refuses an action that lacks a parameter it needs and fills defaults for the
 * optional ones. Plain bridge calls then answer true, while awaited ones pass on the bridge's own
 * answer. The bridge is held by reference and not owned, so the life guard is tested before the
 * switch.
 */
#include "game/story/story_action_executor.h"

#include "game/story/story_game_bridge.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

namespace zd {

void StoryController::setGameHooks(StoryGameBridge& bridge) {
    setActionExecutor(std::make_shared<StoryActionExecutor>(bridge));
}

StoryActionExecutor::StoryActionExecutor(StoryGameBridge& bridge)
    : m_bridge(bridge), m_bridgeAlive(bridge.lifeGuard()) {}

QCoro::Task<bool> StoryActionExecutor::executeFromBeat(const StoryBeat& beat) {
    if (!beat.action) {
        co_return false;
    }
    // The beat is not read after this line, so nothing below depends on the caller's reference
    // staying valid across a suspension. A parse error surfaces where the returned task is
    // awaited, because the function is a coroutine.
    StoryAction action = StoryAction::fromBeat(beat);
    const bool done = co_await execute(std::move(action));
    co_return done;
}

// The action is taken by value so that it lives in the coroutine's frame; params and the
// dereferenced fields below point into it and must outlast each co_await.
QCoro::Task<bool> StoryActionExecutor::execute(StoryAction action) {
    logLine("[StoryActionExecutor] Executing: " + std::string(toString(action.type)));
    if (!m_bridgeAlive) {
        co_return false;
    }
    // The guard is tested once, above, and no case uses the bridge again after its co_await. A new
    // case that does so must test the guard again after resuming.
    StoryGameBridge& bridge = m_bridge;
    const Player player = action.player.value_or(Player::player1);
    const Json& params = action.params;
    switch (action.type) {
    case StoryActionType::pauseGame:
        bridge.pauseGame();
        co_return true;
    case StoryActionType::resumeGame:
        bridge.resumeGame();
        co_return true;
    case StoryActionType::addCardToHand: {
        if (!action.cardId) {
            co_return false;
        }
        const bool done = co_await bridge.addCardToHand(player, *action.cardId);
        co_return done;
    }
    case StoryActionType::removeCardFromHand: {
        const bool done = co_await bridge.removeCardFromHand(player, action.value.value_or(0));
        co_return done;
    }
    case StoryActionType::drawCard: {
        const bool done = co_await bridge.drawCard(player);
        co_return done;
    }
    case StoryActionType::spawnUnit: {
        if (!action.cardId || !action.position) {
            co_return false;
        }
        const bool done = co_await bridge.spawnUnit(*action.cardId, *action.position, player);
        co_return done;
    }
    case StoryActionType::removeUnit: {
        if (!action.position) {
            co_return false;
        }
        const bool done = co_await bridge.removeUnit(*action.position);
        co_return done;
    }
    case StoryActionType::setUnitHp: {
        // A missing value is refused here instead of becoming 0 as in modifyUnitStat, because 0 is
        // itself a hit point figure.
        if (!action.position || !action.value) {
            co_return false;
        }
        const bool done = co_await bridge.setUnitHp(*action.position, *action.value);
        co_return done;
    }
    case StoryActionType::modifyUnitStat: {
        if (!action.position || !action.stat) {
            co_return false;
        }
        const bool done = co_await bridge.modifyUnitStat(*action.position, *action.stat, action.value.value_or(0));
        co_return done;
    }
    case StoryActionType::moveUnit: {
        // The position field is where the unit stands and "to" is its destination. contains comes
        // first because reading a missing key from a const Json is undefined; it also answers
        // false when params is not an object.
        const auto to = params.contains("to") ? StoryAction::parsePosition(params["to"]) : std::nullopt;
        if (!action.position || !to) {
            co_return false;
        }
        const bool done = co_await bridge.moveUnit(*action.position, *to);
        co_return done;
    }
    case StoryActionType::setFlow:
        // Without a value this sets the Flow to 0, whereas addFlow below then adds 0.
        bridge.setFlow(player, action.value.value_or(0));
        co_return true;
    case StoryActionType::addFlow:
        bridge.addFlow(player, action.value.value_or(0));
        co_return true;
    case StoryActionType::forcePhase:
        // No phase leaves the match as it is and still counts as done; a name that is not
        // recognised forces the main phase.
        if (const auto phase = StoryAction::paramText(params, "phase")) {
            bridge.forcePhase(gamePhaseFromName(*phase).value_or(GamePhase::mainPhase));
        }
        co_return true;
    case StoryActionType::endTurn:
        bridge.endTurn();
        co_return true;
    case StoryActionType::beginChampionPlacement:
        bridge.beginChampionPlacement();
        co_return true;
    case StoryActionType::highlightTile:
        // The colour is read only for the check of its kind, as the bridge call takes just the
        // position. The read precedes the position test, so a colour of the wrong kind throws even
        // when the position is missing too.
        StoryAction::paramText(params, "color");
        if (!action.position) {
            co_return false;
        }
        bridge.highlightTile(*action.position);
        co_return true;
    case StoryActionType::highlightCard:
        StoryAction::paramText(params, "color");
        bridge.highlightCard(player, action.value.value_or(0));
        co_return true;
    case StoryActionType::highlightUnit:
        StoryAction::paramText(params, "color");
        if (!action.position) {
            co_return false;
        }
        bridge.highlightUnit(*action.position);
        co_return true;
    case StoryActionType::highlightPlayableCards:
        bridge.highlightPlayableCards(player, StoryAction::paramText(params, "color").value_or(""));
        co_return true;
    case StoryActionType::clearHighlights:
        bridge.clearHighlights();
        co_return true;
    case StoryActionType::winBattle:
        bridge.winBattle();
        co_return true;
    case StoryActionType::loseBattle:
        bridge.loseBattle();
        co_return true;
    case StoryActionType::setAiBehavior:
        bridge.setAiBehavior(StoryAction::paramText(params, "behavior").value_or("normal"));
        co_return true;
    case StoryActionType::playEffect:
        // The position is passed on as an optional, so an effect without a place is not refused.
        bridge.playEffect(action.effectType.value_or("default"), action.position);
        co_return true;
    case StoryActionType::playSound:
        bridge.playSound(StoryAction::paramText(params, "soundId", "sound_id").value_or("default"));
        co_return true;
    case StoryActionType::screenShake: {
        const double intensity = StoryAction::paramNumber(params, "intensity").value_or(1.0);
        StoryAction::paramInteger(params, "duration");
        bridge.screenShake(intensity);
        co_return true;
    }
    // These answer true without a bridge call, yet the guard test before the switch still makes
    // them false once the bridge is gone.
    case StoryActionType::showMessage:
    case StoryActionType::focusCamera:
    case StoryActionType::resetCamera:
    case StoryActionType::showCommentary:
    case StoryActionType::showEmote:
        // The story screen acts on these through its onAction callback.
        co_return true;
    case StoryActionType::setUnitInvincible:
        if (!action.position) {
            co_return false;
        }
        bridge.playEffect("invincible", action.position);
        co_return true;
    case StoryActionType::preventUnitDeath: {
        if (!action.position) {
            co_return false;
        }
        const bool done = co_await bridge.preventUnitDeath(*action.position);
        co_return done;
    }
    }
    // Each case above ends in its own co_return, so only a type without a case arrives here, and
    // it counts as carried out.
    co_return true;
}

} // namespace zd
