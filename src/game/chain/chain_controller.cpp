/*
 * Turns match events, such as a spell, a summon, a death or an attack, into effect chains and
 * resolves them. An event handler gathers the effects that react to it from units, sockets and
 * traps, and _openWindowFor splits them into mandatory and optional. The window is then opened,
 * the mandatory effects become chain links and resolve, and the window closes, all before the
 * handler yields. A chain's verdict on damage travels back through the member
 * _lastChainPreventedDamage, which the attack and champion damage handlers read. A match must be
 * bound with setGameState first: without one the handlers return at once.
 */
#include "game/chain/chain_controller.h"

#include "game/chain/effect_parser.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/systems/combat_trigger_system.h"
#include "game/core/systems/on_death_system.h"
#include "game/game_state.h"
#include "game/socketed_card.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/number_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>

namespace zd {
namespace {

using UnitPtr = ChainController::UnitPtr;

std::string sideLabel(Player player) { return player == Player::player1 ? "P1" : "P2"; }
std::string playerLabel(Player player) { return player == Player::player1 ? "Player 1" : "Player 2"; }
// A null unit, or one without a card, reads "unknown", so a death without a killer can still be
// logged.
std::string cardNameOf(const UnitPtr& unit) { return unit && unit->card ? unit->card->name : std::string("unknown"); }
std::string boolText(bool value) { return value ? "true" : "false"; }

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The unit's effects (none without an owner) whose trigger is one of the given words.
std::vector<ActivatableEffectPtr> unitEffectsWithTrigger(const UnitPtr& unit,
                                                         std::initializer_list<std::string_view> triggers) {
    // Capturing an initializer_list copies no words: its array lives only until the caller's full
    // expression ends, so this predicate must not be kept beyond the call.
    return EffectParser::getUnitEffectsWhere(
        unit, [triggers](const ActivatableEffect& effect) { return isOneOf(effect.trigger, triggers); });
}

// The effect as collected for one event: a copy that carries the event's facts, so that the
// handler of its link can find the unit that died, attacked or was summoned.
ActivatableEffectPtr withContext(const ActivatableEffectPtr& effect, const ContextMap& context) {
    // The event's facts go on a copy, so the effect handed in stays free of them.
    auto copy = std::make_shared<ActivatableEffect>(*effect);
    copy->contextData = context;
    return copy;
}

// The two lists must be different vectors: inserting a vector's own range into itself is
// undefined.
void appendAll(std::vector<ActivatableEffectPtr>& into, const std::vector<ActivatableEffectPtr>& more) {
    into.insert(into.end(), more.begin(), more.end());
}

} // namespace

// The manager's hooks and onEffectResolved start as functions that do nothing, ready for an owner
// to replace. The log hook holds a raw this, so it is valid only while the controller stays alive
// at the same address.
ChainController::ChainController() {
    chainManager.onWindowOpened = [](const ResponseWindowPtr&) {};
    chainManager.onWindowClosed = [] {};
    chainManager.onChainResolving = [](const Chain&) {};
    chainManager.onLinkResolve = [](ChainLink&) {};
    effectResolver.onLog = [this](const std::string& line) { _log(line); };
    effectResolver.onEffectResolved = [](const ChainLink&, const EffectResolutionResult&) {};
}

ChainController::~ChainController() = default;

void ChainController::setGameState(GameState* state) {
    // The events of the match bound before end quietly at their next step.
    _binding.renew();
    // The old match's marker has to go here: a summon event cut short by its guard returns before
    // the line that would clear it.
    pendingSummon = nullptr;
    gameState = state;
    // The trap system keeps its own pointer to the match, so both must change together or traps
    // would be looked up in the former one.
    trapTriggerSystem.gameState = state;
}

void ChainController::setOnSpecialNotification(EffectResolver::SpecialNotification hook) {
    effectResolver.onSpecialNotification = std::move(hook);
}

void ChainController::_log(const std::string& text) const { logTagged("ChainController", text); }

// With nothing collected no window opens, so fast effects alone never start one. True means only
// that something was collected: when all of it is optional, the window opens and closes again
// without resolving a link. Any type other than triggerMandatory counts as optional.
bool ChainController::_openWindowFor(const Effects& collected, ResponseTrigger trigger, std::any triggerData) {
    if (collected.empty()) {
        return false;
    }
    Effects mandatory;
    Effects optional;
    for (const ActivatableEffectPtr& effect : collected) {
        (effect->type == EffectType::triggerMandatory ? mandatory : optional).push_back(effect);
    }
    // Synchronous to the end of the chain: when this returns, the mandatory links have been
    // resolved, so a caller can go on to read the outcome.
    _openResponseWindow(mandatory, optional, trigger, std::move(triggerData));
    return true;
}

// --- Events ---

QCoro::Task<void> ChainController::onSpellCast(CardModelPtr spell, Player caster) {
    if (!gameState || !spell) {
        co_return;
    }
    _log("Spell cast: " + spell->name + " by " + playerLabel(caster));
    if (onSpellObserver) {
        onSpellObserver(spell, caster);
    }
    ContextMap data;
    data.set("spell", spell);
    data.set("caster", caster);
    if (!_openWindowFor(_collectSpellTriggers(spell, caster), ResponseTrigger::spell, data)) {
        _log("No triggers for spell");
    }
    // No member is touched after this yield, so no life guard is needed, unlike in the handlers
    // that read state afterwards.
    co_await yieldNow();
}

QCoro::Task<void> ChainController::onUnitSummoned(UnitPtr unit, CardModelPtr card) {
    if (!gameState || !unit) {
        co_return;
    }
    // The card may be left out: the unit's own is used then, and if that is null too, the observer
    // and the collector receive null.
    if (!card) {
        card = unit->card;
    }
    _log("Unit summoned: " + (card ? card->name : std::string("unknown")) + " at " + unit->position.toString());
    if (onSummonObserver) {
        onSummonObserver(unit, card);
    }
    // A new object for each summon, so its address tells one summon from another. It is stored
    // before the window opens and is therefore in place while the chain resolves. The window
    // carries the marker itself, where the other events hand over a ContextMap.
    auto marker = std::make_shared<PendingSummon>();
    pendingSummon = marker;
    const bool opened = _openWindowFor(_collectSummonTriggers(unit, card), ResponseTrigger::summon, marker);
    // Taken before the yield and tested before any member is read again: setGameState renews the
    // binding, so a change of match during the yield ends this event without touching the new
    // match's state.
    const LifeGuard bound = _binding.guard();
    co_await yieldNow();
    if (!bound) {
        co_return;
    }
    if (!opened) {
        _log("No triggers for summon");
    }
    // A later summon may have started its own window meanwhile; its marker stays.
    if (pendingSummon == marker) {
        pendingSummon = nullptr;
    }
}

// The killer may be null; it is then stored as null in the window's data and in the context of the
// collected effects.
QCoro::Task<void> ChainController::onUnitDied(UnitPtr dead, UnitPtr killer) {
    if (!gameState || !dead) {
        co_return;
    }
    _log("Unit died: " + cardNameOf(dead) + " (killed by " + cardNameOf(killer) + ")");
    if (onDeathObserver) {
        onDeathObserver(dead, killer);
    }
    ContextMap data;
    data.set("deadUnit", dead);
    data.set("killerUnit", killer);
    _openWindowFor(_collectDeathTriggers(dead, killer), ResponseTrigger::death, data);
    co_await yieldNow();
}

// Only a champion can raise this event: another unit, or none, answers false without a window. The
// amount is logged and handed on as context; this method itself subtracts nothing.
QCoro::Task<bool> ChainController::onChampionDamage(UnitPtr champion, int64_t amount, UnitPtr source) {
    if (!gameState || !champion || champion->category != UnitCategory::champion) {
        co_return false;
    }
    _log("Champion damage: " + cardNameOf(champion) + " would take " + formatNumber(amount) + " damage");
    ContextMap data;
    data.set("champion", champion);
    data.set("damage", amount);
    data.set("source", source);
    const bool opened =
        _openWindowFor(_collectChampionDamageTriggers(champion, amount, source), ResponseTrigger::damage, data);
    const LifeGuard bound = _binding.guard();
    co_await yieldNow();
    if (!bound) {
        co_return false;
    }
    if (!opened) {
        _log("No triggers for champion damage");
        co_return false;
    }
    co_return _lastChainPreventedDamage;
}

QCoro::Task<bool> ChainController::onAttackDeclared(UnitPtr attacker, UnitPtr defender) {
    if (!gameState || !attacker || !defender) {
        co_return false;
    }
    _log("=== onAttackDeclared: " + cardNameOf(attacker) + " \u2192 " + cardNameOf(defender) + " ===");
    if (onAttackObserver) {
        onAttackObserver(attacker, defender);
    }
    // Cleared before anything else because a window without mandatory links closes without
    // reaching the reset in _resolveChain; an earlier chain's verdict would otherwise be returned
    // for this attack.
    _lastChainPreventedDamage = false;
    _log("  Reset _lastChainPreventedDamage to false");
    // The attack observer has already run by now, but no trigger of either side is collected when
    // the defender's owner cannot see the attacker's cell. A defender without an owner is treated
    // the same way.
    if (!defender->owner || !gameState->isVisibleTo(attacker->position, *defender->owner)) {
        _log("  Attack from hidden unit - no response window, returning false");
        co_return false;
    }
    const Effects collected = _collectAttackTriggers(attacker, defender);
    _log("  Collected " + std::to_string(collected.size()) + " attack triggers");
    ContextMap data;
    data.set("attacker", attacker);
    data.set("defender", defender);
    const bool opened = _openWindowFor(collected, ResponseTrigger::attack, data);
    const LifeGuard bound = _binding.guard();
    co_await yieldNow();
    if (!bound) {
        co_return false;
    }
    if (!opened) {
        _log("  No triggers for attack, returning false");
        co_return false;
    }
    _log("  onAttackDeclared complete. Returning _lastChainPreventedDamage = " + boolText(_lastChainPreventedDamage));
    co_return _lastChainPreventedDamage;
}

QCoro::Task<void> ChainController::onEndOfTurn(Player player) {
    if (!gameState) {
        co_return;
    }
    _log("End of turn for " + playerLabel(player));
    ContextMap data;
    data.set("player", player);
    if (!_openWindowFor(_collectEndOfTurnTriggers(player), ResponseTrigger::phaseEnd, data)) {
        _log("No end of turn triggers");
    }
    co_await yieldNow();
}

// The window for a destroyed socket opens under the spell trigger, so only the keys in its data
// (destroyedCard, destroyedOwner, destroyer) tell it from that of a cast spell.
QCoro::Task<void> ChainController::onZerithSocketDestroyed(CardModelPtr card, Player owner, Player destroyer) {
    if (!gameState || !card) {
        co_return;
    }
    _log("Zerith socket destroyed: " + card->name + " (owner: " + sideLabel(owner) + ")");
    ContextMap data;
    data.set("destroyedCard", card);
    data.set("destroyedOwner", owner);
    data.set("destroyer", destroyer);
    if (!_openWindowFor(_collectZerithSocketDestroyedTriggers(card, owner, destroyer), ResponseTrigger::spell, data)) {
        _log("No triggers for zerith socket destruction");
    }
    co_await yieldNow();
}

// --- Collectors ---

ChainController::Effects ChainController::_collectSpellTriggers(const CardModelPtr& spell, Player caster) {
    ContextMap context;
    context.set("spell", spell);
    context.set("caster", caster);
    Effects collected = _collectSocketTriggers(context, caster, "when_opponent_plays_spell");

    // Only the caster's living units react with on_cast. A unit without an owner is passed over
    // too, since an empty owner never equals the caster.
    for (const UnitPtr& unit : gameState->allUnits()) {
        if (unit->owner != caster || unit->currentHp <= 0) {
            continue;
        }
        for (const ActivatableEffectPtr& effect : unitEffectsWithTrigger(unit, {"on_cast"})) {
            const auto& cardEffects = unit->card->effects;
            // The condition is read from the card's own effect entry, not from the parsed effect.
            // The two are paired by trigger and action, and the first entry that matches counts.
            auto source = std::find_if(cardEffects.begin(), cardEffects.end(), [&](const CardEffect& cardEffect) {
                return cardEffect.trigger == "on_cast" && cardEffect.effect == effect->action;
            });
            // The is_string test must come before get: nlohmann throws when a JSON value of
            // another type is read as a string. Any other condition, or none, does not hold the
            // effect back here.
            const bool needsCostlySpell = source != cardEffects.end() && source->condition &&
                                          source->condition->is_string() &&
                                          source->condition->get<std::string>() == "spell_cost_3_or_more";
            // A spell of cost 2 is turned away and one of cost 3 passes.
            if (needsCostlySpell && spell->cost < 3) {
                _log("on_cast condition not met: " + spell->name + " costs " + formatNumber(spell->cost) +
                     " (need 3+)");
                continue;
            }
            // With the target cleared, _addMandatoryTriggersToChain finds no "self" and activates
            // the link with a null target instead of the casting unit. The changes go on a copy,
            // which leaves the parsed effect as it was.
            auto copy = std::make_shared<ActivatableEffect>(*effect);
            copy->target = std::nullopt;
            copy->overheal = false;
            copy->contextData = context;
            collected.push_back(std::move(copy));
            _log("Found on_cast trigger from " + unit->card->name + ": " + effect->action);
        }
    }
    return collected;
}

// Gathers in a fixed order: the summoned unit's own effects, reactions of other units, sockets,
// then traps on its cell. Later steps keep this order within each side. A unit without an owner
// brings no effects of its own and wakes no sockets, yet other units and traps still react to it.
ChainController::Effects ChainController::_collectSummonTriggers(const UnitPtr& unit, const CardModelPtr& card) {
    ContextMap context;
    context.set("summonedUnit", unit);
    Effects collected;
    if (unit->owner) {
        for (const ActivatableEffectPtr& effect : EffectParser::getCardEffects(card, *unit->owner, unit)) {
            if (isOneOf(effect->trigger, {"on_summon", "when_summoned"})) {
                _log("Found on_summon trigger for summoned unit: " + effect->name);
                collected.push_back(withContext(effect, context));
            }
        }
    }
    // Units react to every summon, their own side's included.
    for (const UnitPtr& other : gameState->allUnits()) {
        // Compared by instanceId rather than by pointer, so the summoned unit does not react to
        // itself even if the board holds it through another object.
        if (other->instanceId == unit->instanceId || !other->owner) {
            continue;
        }
        for (const ActivatableEffectPtr& effect : unitEffectsWithTrigger(other, {"when_opponent_summons"})) {
            _log("Found when_opponent_summons reaction from: " + other->card->name);
            collected.push_back(withContext(effect, context));
        }
    }
    if (unit->owner) {
        appendAll(collected, _collectSocketTriggers(context, *unit->owner, "when_opponent_summons"));
    }
    appendAll(collected, _collectTrapTriggersAtPosition(unit->position, TrapTriggerType::onSummon, unit->owner, unit));
    return collected;
}

ChainController::Effects ChainController::_collectDeathTriggers(const UnitPtr& dead, const UnitPtr& killer) {
    ContextMap context;
    context.set("deadUnit", dead);
    // The attack value is stored beside the pointer, so a handler can read it as it stood at
    // collection even if the unit changes later.
    context.set("deadUnitAtk", dead->atk);
    context.set("killerUnit", killer);
    Effects collected;
    // Among units only the fallen one is asked, for all three triggers; other units' effects are
    // not searched.
    for (const ActivatableEffectPtr& effect :
         unitEffectsWithTrigger(dead, {"on_death", "when_destroyed", "when_unit_dies"})) {
        // The death handling of combat settles these from the fallen unit itself.
        if (effect->trigger == "on_death" && OnDeathSystem::settlesOnDeath(effect->action)) {
            continue;
        }
        collected.push_back(withContext(effect, context));
    }
    // The event counts as the doing of the side opposite the dead unit's owner, whoever the killer
    // is and even when there is none; the owner is passed as the affected side.
    if (dead->owner) {
        appendAll(collected,
                  _collectSocketTriggers(context, chainOpponent(*dead->owner), "when_your_unit_dies", *dead->owner));
    }
    appendAll(collected, _collectTrapTriggersAtPosition(dead->position, TrapTriggerType::onDeath, dead->owner, dead));
    return collected;
}

ChainController::Effects ChainController::_collectChampionDamageTriggers(const UnitPtr& champion, int64_t amount,
                                                                         const UnitPtr& source) {
    ContextMap context;
    context.set("champion", champion);
    context.set("damage", amount);
    context.set("source", source);
    const std::optional<Player> affected = champion->owner;
    // The acting side is the source's owner, else the opponent of the champion's owner, and player
    // 1 only when neither has an owner. Damage without a source to a champion of player 1 thus
    // counts as player 2's doing.
    Player eventPlayer = Player::player1;
    if (source && source->owner) {
        eventPlayer = *source->owner;
    } else if (affected) {
        eventPlayer = chainOpponent(*affected);
    }
    Effects collected;
    // Only sockets are asked about champion damage, once for each of the three words, so their
    // effects are collected in this order of words.
    for (const char* condition :
         {"when_champion_takes_damage", "when_champion_would_take_damage", "when_king_takes_damage"}) {
        appendAll(collected, _collectSocketTriggers(context, eventPlayer, condition, affected));
    }
    return collected;
}

ChainController::Effects ChainController::_collectAttackTriggers(const UnitPtr& attacker, const UnitPtr& defender) {
    ContextMap context;
    context.set("attacker", attacker);
    context.set("defender", defender);
    Effects collected;
    // The defender's effects are collected ahead of the attacker's, and both units are searched
    // for the same four triggers.
    for (const UnitPtr& unit : {defender, attacker}) {
        for (const ActivatableEffectPtr& effect :
             unitEffectsWithTrigger(unit, {"when_attacked", "when_opponent_attacks", "on_attack", "before_damage"})) {
            // Push-back, curses, thorns and counter-damage are settled by combat itself.
            if (!CombatTriggerSystem::settlesInCombat(effect->trigger, effect->action)) {
                collected.push_back(withContext(effect, context));
            }
        }
    }
    if (attacker->owner) {
        appendAll(collected, _collectSocketTriggers(context, *attacker->owner, "when_opponent_attacks"));
        // This call also names the defender's owner as the affected side, which the one above
        // leaves out.
        appendAll(collected, _collectSocketTriggers(context, *attacker->owner, "when_ally_attacked", defender->owner));
    }
    appendAll(collected, _collectAttackTrapTriggers(attacker, defender));
    return collected;
}

ChainController::Effects ChainController::_collectEndOfTurnTriggers(Player player) {
    ContextMap context;
    context.set("player", player);
    Effects collected;
    // Only units of the player whose turn ends are asked, and those without hit points are passed
    // over.
    for (const UnitPtr& unit : gameState->getPlayerUnits(player)) {
        if (unit->currentHp <= 0) {
            continue;
        }
        for (const ActivatableEffectPtr& effect : unitEffectsWithTrigger(unit, {"end_of_turn"})) {
            _log("Found end_of_turn trigger: " + effect->name);
            collected.push_back(withContext(effect, context));
        }
    }
    return collected;
}

ChainController::Effects ChainController::_collectZerithSocketDestroyedTriggers(const CardModelPtr& card, Player owner,
                                                                                Player destroyer) {
    ContextMap context;
    context.set("destroyedCard", card);
    context.set("destroyedOwner", owner);
    return _collectSocketTriggers(context, destroyer, "when_zerith_socket_destroyed");
}

// --- Window and chain ---

void ChainController::_openResponseWindow(const Effects& mandatoryTriggers, const Effects& optionalTriggers,
                                          ResponseTrigger trigger, std::any triggerData) {
    // The turn player comes from the game state, not from the event, and decides which pool an
    // effect joins and whose mandatory triggers are chained first.
    const Player turnPlayer = gameState->currentPlayer;
    _log("_openResponseWindow: trigger=" + toString(trigger));
    _log("  mandatoryTriggers: " + std::to_string(mandatoryTriggers.size()));
    _log("  optionalTriggers: " + std::to_string(optionalTriggers.size()));
    for (const ActivatableEffectPtr& effect : mandatoryTriggers) {
        _log("    Mandatory: " + effect->name + " (owner=" + sideLabel(effect->owner) +
             ", type=" + toString(effect->type) + ")");
    }
    _log("  turnPlayer: " + sideLabel(turnPlayer));

    Effects turnPool;
    Effects opponentPool;
    // Mandatory effects enter the pools as well as the chain, ahead of the optional ones; the fast
    // effects of both sides follow behind.
    for (const Effects* list : {&mandatoryTriggers, &optionalTriggers}) {
        for (const ActivatableEffectPtr& effect : *list) {
            (effect->owner == turnPlayer ? turnPool : opponentPool).push_back(effect);
        }
    }
    _addFastEffectsToPool(turnPlayer, turnPool);
    _addFastEffectsToPool(chainOpponent(turnPlayer), opponentPool);

    if (turnPool.empty() && opponentPool.empty() && mandatoryTriggers.empty()) {
        return;
    }
    // The window must be open before the mandatory triggers are activated: _autoResolveForTesting
    // looks for their links in the current window's chain.
    chainManager.openResponseWindow(opponentPool, trigger, std::move(triggerData), turnPlayer, turnPool);
    _addMandatoryTriggersToChain(mandatoryTriggers, turnPlayer);
    _autoResolveForTesting();
}

void ChainController::_addFastEffectsToPool(Player player, Effects& pool) {
    for (const UnitPtr& unit : gameState->getPlayerUnits(player)) {
        appendAll(pool, EffectParser::getUnitEffectsWhere(
                            unit, [](const ActivatableEffect& effect) { return isFast(effect.speed); }));
    }
    PlayerState* side = gameState->playerStateOrNull(player);
    if (!side) {
        return;
    }
    // Only sockets ready on the current turn number are offered, and one that yields no effect, or
    // a slow one, is left out.
    for (const SocketedCard* socket : side->getReadyTriggers(gameState->turnNumber)) {
        ActivatableEffectPtr effect = _createSocketActivatableEffect(*socket);
        if (effect && isFast(effect->speed)) {
            pool.push_back(std::move(effect));
        }
    }
}

// Chains the turn player's triggers before the opponent's, each side in the order collected. On
// player 1's turn, triggers owned by P2, P1, P2 are activated as P1, P2, P2.
void ChainController::_addMandatoryTriggersToChain(const Effects& mandatoryTriggers, Player turnPlayer) {
    Effects ofTurnPlayer;
    Effects ofOpponent;
    for (const ActivatableEffectPtr& effect : mandatoryTriggers) {
        (effect->owner == turnPlayer ? ofTurnPlayer : ofOpponent).push_back(effect);
    }
    _log("_addMandatoryTriggersToChain: " + std::to_string(mandatoryTriggers.size()) +
         " triggers, turnPlayer=" + sideLabel(turnPlayer));
    _log("  Turn player triggers: " + std::to_string(ofTurnPlayer.size()));
    _log("  Opponent triggers: " + std::to_string(ofOpponent.size()));
    auto activate = [this](const ActivatableEffectPtr& effect, const char* label) {
        _log(std::string(label) + effect->name);
        // A mandatory trigger gets no choice of target: "self" means its source unit, anything
        // else activates with null.
        UnitPtr target = effect->target == "self" ? effect->sourceUnit : nullptr;
        chainManager.activateEffect(effect->owner, effect, std::move(target));
    };
    for (const ActivatableEffectPtr& effect : ofTurnPlayer) {
        activate(effect, "  Adding turn player trigger: ");
    }
    for (const ActivatableEffectPtr& effect : ofOpponent) {
        activate(effect, "  Adding opponent trigger: ");
    }
}

// Runs for every window that _openResponseWindow opens and asks no player anything: mandatory
// links resolve at once, while the optional and fast effects in the pools stay unused. Without a
// link the window just closes, and _lastChainPreventedDamage keeps its value.
void ChainController::_autoResolveForTesting() {
    const ResponseWindowPtr window = chainManager.currentWindow;
    if (!window || !window->chain || window->chain->isEmpty()) {
        _log("Auto-resolve: No chain or empty chain - closing window");
        _closeWindow();
        return;
    }
    _log("Auto-resolving chain with " + std::to_string(window->chain->links.size()) + " mandatory trigger(s):");
    for (const ChainLinkPtr& link : window->chain->links) {
        _log("  - " + link->effect->name + " (" + link->effect->action + ")");
    }
    _resolveChain();
}

// An override replaces the effect resolver entirely for each link, so its result alone drives
// negation and the damage verdict. Both paths dereference gameState, which must be bound.
EffectResolutionResult ChainController::_resolveLink(const ChainLink& link) {
    if (_linkResolverOverride) {
        return _linkResolverOverride(link, *gameState);
    }
    return effectResolver.resolve(link, *gameState);
}

void ChainController::_resolveChain() {
    const ResponseWindowPtr window = chainManager.currentWindow;
    // Held here: the links are shared, so a negation marks the link this loop will meet.
    const ChainPtr chain = window ? window->chain : nullptr;
    if (!chain || chain->isEmpty()) {
        _log("_resolveChain: No chain or empty chain, closing window");
        _closeWindow();
        return;
    }
    _log("=== _resolveChain: Resolving chain with " + std::to_string(chain->links.size()) + " links ===");
    // Each chain starts from false; once a link sets the flag, no later link of the same chain
    // clears it.
    _lastChainPreventedDamage = false;
    _log("  Reset _lastChainPreventedDamage to false");

    for (const ChainLinkPtr& link : chain->resolutionOrder()) {
        _log("  Resolving link: " + link->effect->name + " (action: " + link->effect->action + ")");
        // Tested when the link's turn comes, because a link resolved before it may have set the
        // mark. Skipping also leaves out the socket and trap follow-up below.
        if (link->negated) {
            _log("    Chain link " + std::to_string(link->linkNumber) + " was negated - skipping");
            continue;
        }
        const EffectResolutionResult result = _resolveLink(*link);
        _log("    Result: success=" + boolText(result.success) + ", message=\"" + result.message + "\"");
        _log("    Result.data: " + (result.data ? toString(*result.data) : std::string("{}")));

        // Only a bool that is true negates; a missing value or one of another type is ignored.
        const ContextValue* negated = result.dataValue("negatedEffect");
        if (negated && std::holds_alternative<bool>(*negated) && std::get<bool>(*negated)) {
            _negateEarlierLink(*link, *chain);
        }
        // The two answers are read differently: preventDamage must be a true bool, while
        // reduceDamage counts as soon as it holds a value. With preventDamage false and
        // reduceDamage 0 the flag is still set.
        const ContextValue* prevent = result.dataValue("preventDamage");
        const ContextValue* reduce = result.dataValue("reduceDamage");
        const bool prevented = prevent && std::holds_alternative<bool>(*prevent) && std::get<bool>(*prevent);
        // Any reduction, 0 included, answers the damage question: the amount is not used here.
        const bool reduced = reduce && !std::holds_alternative<std::monostate>(*reduce);
        if (prevented || reduced) {
            _lastChainPreventedDamage = true;
            logLine("[ChainController]     >>> Setting _lastChainPreventedDamage = TRUE (effect prevented/reduced "
                    "damage)");
        }
        // Both follow-ups run for every link that was not negated, even when its result reports no
        // success.
        _handleSocketTriggerResolution(*link);
        _handleTrapTriggerResolution(*link);
    }
    _log("  Chain resolution complete. _lastChainPreventedDamage = " + boolText(_lastChainPreventedDamage));
    _closeWindow();
}

// Marks the link placed directly before this one in the chain, found by address; the first link
// has none before it and negates nothing. In a chain of three, link 3 marks link 2 and leaves link
// 1 alone.
void ChainController::_negateEarlierLink(const ChainLink& link, const Chain& chain) {
    auto found = std::find_if(chain.links.begin(), chain.links.end(),
                              [&](const ChainLinkPtr& entry) { return entry.get() == &link; });
    if (found == chain.links.end() || found == chain.links.begin()) {
        return;
    }
    // The chain is const but its links are held by shared pointer, so the mark lands on the very
    // object that _resolveChain tests.
    ChainLink& earlier = **std::prev(found);
    earlier.negated = true;
    _log(earlier.effect->name + " was negated by " + link.effect->name);
}

void ChainController::_closeWindow() { chainManager.closeResponseWindow(); }

} // namespace zd
