// The computer's spell step: it vets the spells of the hand, rolls for each, picks what the
// spell's kind aims at and casts through the same two-stage activation as a human (start, the
// screen shows the card, resolve). At most one spell is cast a main phase. The unit a spell is
// aimed at is chosen here; cells, sockets and swap pairs in ai_controller_spell_targets.cpp.

#include "game/ai/ai_card_evaluator.h"
#include "game/ai/ai_decision_logger.h"
#include "game/ai_controller.h"
#include "game/card_activation_manager.h"
#include "game/chain/effect_resolver.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/network/game_message.h"
#include "platform/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zd {

namespace {

using UnitPtr = std::shared_ptr<UnitOnBoard>;

// An own unit below this share of its card's hit points wants a supporting spell.
constexpr double kInjuredShare = 0.7;
// Below this aggression the computer keeps its offensive spells.
constexpr double kMinOffensiveAggression = 0.4;
// The chance of a spell roll before its priority is counted.
constexpr double kBaseCastChance = 0.3;
// A card deck needs this many cards for a gamble that draws from both decks.
constexpr std::size_t kMinDeckForGambit = 5;

std::string spellUnitName(const UnitOnBoard& unit) { return unit.card ? unit.card->name : unit.instanceId; }

// A unit without a card or without stats counts as a 10 hit point unit, so the injury checks that
// use this value need no null test of their own.
int64_t printedHp(const UnitOnBoard& unit) { return unit.card && unit.card->stats ? unit.card->stats->hp : 10; }

// A unit without a card scores 0, so the threat sorts can rank it without a null check.
int64_t spellThreatOf(const UnitOnBoard& unit) { return unit.card ? AICardEvaluator::getThreatLevel(unit.card) : 0; }

// Matches an effect under any trigger, which is enough for the vetting step. The variant below
// also demands the on_play trigger and is used when a target is picked.
bool hasEffectNamed(const CardModel& card, std::string_view name) {
    return std::any_of(card.effects.begin(), card.effects.end(),
                       [name](const CardEffect& effect) { return effect.effect == name; });
}

bool hasOnPlayEffectNamed(const CardModel& card, std::string_view name) {
    return std::any_of(card.effects.begin(), card.effects.end(), [name](const CardEffect& effect) {
        return effect.trigger == "on_play" && effect.effect == name;
    });
}

// These three roles are held back by low aggression in the spell step, and the same test later
// sends target choice to the damage or debuff pickers.
bool isOffensive(AIRole role) {
    return role == AIRole::control || role == AIRole::finisher || role == AIRole::attacker;
}

bool isOneOf(const std::string& text, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

std::string socketText(Player owner, int64_t slot) {
    return std::string(owner == Player::player1 ? "P1" : "P2") + " slot " + std::to_string(slot);
}

// The owner as a message names it.
std::string ownerName(Player owner) { return std::string(toString(owner)); }

} // namespace

// Walks the candidates in order. A card that fails a check, loses its roll or returns false from
// _castSpellByKind makes way for the next one, and the first true ends the loop. Exceptions
// derived from std::exception are caught here, so they do not reach the awaiting caller.
QCoro::Task<void> AIController::_tryCastSpells(PlayerState& own) {
    // Taken before the first suspension. After each co_await below the controller may be gone, so
    // the guard is tested before any member is touched again.
    const LifeGuard guard = m_life.guard();
    try {
        // Leaving here, before any roll or delay, keeps a finished game from starting another
        // activation.
        if (gameManager.gameState->isGameOver()) {
            _log("Game is over - skipping spell phase");
            co_return;
        }
        // A snapshot: cards that leave the hand meanwhile are still visited.
        std::vector<CardModelPtr> candidates;
        for (const CardModelPtr& card : own.hand) {
            if (card && card->type == "spell") {
                candidates.push_back(card);
            }
        }
        _log([&] { return "Spell cards in hand: " + std::to_string(candidates.size()); });
        if (candidates.empty()) {
            _log("No spells to cast");
            co_return;
        }
        const AIPersonality& shape = personality();
        const double spellPriority = shape.cardPreferences.spellPriority;

        // Only basic mode reorders the candidates; in the other modes they are tried in hand
        // order.
        if (config.mode == AIMode::basic) {
            const GameState& state = *gameManager.gameState;
            // Synergies are worked out once per card id before sorting, so the comparator only
            // looks them up and sees the same key for a card throughout the sort. Copies with the
            // same id share one entry.
            std::map<std::string, double> synergies;
            for (const CardModelPtr& card : candidates) {
                synergies[card->id] = AICardEvaluator::evaluateSynergiesForCard(*card, state, aiPlayer);
            }
            const auto keyOf = [&](const CardModel& card) {
                const auto found = synergies.find(card.id);
                const double synergy = found == synergies.end() ? 0.0 : found->second;
                // With priority 6, synergy 2 and spellPriority 0.5 the key is (6 + 2) * 0.5 = 4.
                // Higher keys come first, and the stable sort keeps hand order among equal ones.
                return (static_cast<double>(AICardEvaluator::getPriority(card)) + synergy) * spellPriority;
            };
            std::stable_sort(candidates.begin(), candidates.end(),
                             [&](const CardModelPtr& a, const CardModelPtr& b) { return keyOf(*a) > keyOf(*b); });
            _log("Sorted spells by (AI priority + synergy) * personality.spellPriority");
        }

        for (const CardModelPtr& card : candidates) {
            // State, cost and role are read anew for each card, because an earlier attempt may
            // have suspended and the board may have changed in the meantime.
            const GameState& state = *gameManager.gameState;
            const AIRole role = AICardEvaluator::getRole(card);
            const int64_t priority = AICardEvaluator::getPriority(*card);
            const AICastTiming timing = AICardEvaluator::getCastTiming(*card);
            const int64_t effective = state.getEffectiveCost(*card, aiPlayer);
            _log([&] {
                return "Considering " + card->name + " (cost: " + std::to_string(card->cost) +
                       ", effective: " + std::to_string(effective) +
                       ", role: " + std::string(AIRoleExtension::name(role)) +
                       ", priority: " + std::to_string(priority) +
                       ", timing: " + std::string(AICastTimingExtension::name(timing)) + ")...";
            });
            // The test uses the effective cost for this side, not the printed one; the two are
            // logged side by side above.
            if (own.currentFlow < effective) {
                _log("  -> Cannot afford");
                continue;
            }
            if (!own.canPayEffectCosts(*card)) {
                _log("  -> Cannot pay extra effect cost (e.g. Gold)");
                continue;
            }
            if (!AICardEvaluator::checkConditions(*card, state, aiPlayer)) {
                _log("  -> Conditions not met");
                continue;
            }
            // Only two empty piles rule the card out here. With a card in either pile it passes,
            // and the weighing of the scores is left to _selectKarmicBalanceTarget.
            if (hasEffectNamed(*card, "karmic_balance") && state.player1.discardPile.empty() &&
                state.player2.discardPile.empty()) {
                _log("  -> Both scrap piles empty, skip Karmic Balance");
                continue;
            }
            // One short deck is enough to skip: 4 cards against 30 fails, 5 against 5 passes.
            if (hasEffectNamed(*card, "poker_gambit") &&
                (state.player1.deck.size() < kMinDeckForGambit || state.player2.deck.size() < kMinDeckForGambit)) {
                _log("  -> Not enough cards in deck(s), skip Poker Gambit");
                continue;
            }
            // With holdReactiveSpells off, a reactive spell goes through the same checks and roll
            // as the others.
            if (timing == AICastTiming::reactive && config.holdReactiveSpells) {
                _log("  -> Reactive spell, saving for response window");
                continue;
            }
            if (config.mode == AIMode::basic) {
                const double aggression = shape.strategy.aggressionLevel;
                // An aggression of exactly 0.4 still lets the spell through, as the comparison is
                // strict.
                if (isOffensive(role) && aggression < kMinOffensiveAggression) {
                    _log([&] {
                        return "  -> Offensive spell but aggression too low (" + formatNumber(aggression) + ")";
                    });
                    continue;
                }
                // Support spells that summon a structure or upgrade a tile are exempt, since their
                // use does not depend on a hurt unit.
                if (role == AIRole::support && !hasEffectNamed(*card, "summon_structure") &&
                    !hasEffectNamed(*card, "place_tile_upgrade")) {
                    const std::vector<UnitPtr> allies = state.getPlayerUnits(aiPlayer);
                    const bool injured = std::any_of(allies.begin(), allies.end(), [](const UnitPtr& unit) {
                        // Measured against the printed hit points, not maxHp(). For a card printed
                        // with 20, a unit at 13 counts as injured and one at 15 does not.
                        return static_cast<double>(unit->currentHp) <
                               kInjuredShare * static_cast<double>(printedHp(*unit));
                    });
                    if (!injured) {
                        _log("  -> Support spell but no injured allies");
                        continue;
                    }
                }
            }
            // With priority 5, turn aggression 0.8 and spellPriority 1.0 the chance is 0.5 * 0.8 *
            // 1.0 + 0.3 = 0.7. Priority 0 still leaves the base 0.3.
            const double chance = static_cast<double>(priority) / 10.0 *
                                      shape.timing.getAggressionForTurn(state.turnNumber) * spellPriority +
                                  kBaseCastChance;
            // A number is drawn only for cards that passed every check above. Moving a check below
            // this line would change how many numbers are used up, and so the later rolls.
            const double roll = random.nextDouble();
            if (roll > chance) {
                _log([&] { return "  -> Roll failed (" + formatNumber(roll) + " > " + formatNumber(chance) + ")"; });
                continue;
            }

            _log([&] { return "  -> CASTING " + card->name; });
            co_await _delay(config.stepDelayMs);
            // The delay may outlast the controller, so nothing of this object, own included, may
            // be read before this test.
            if (!_alive(guard, this)) {
                co_return;
            }
            // Looked up after the delay, because the hand may have changed during it, and before
            // the cast, which may take the card out of the hand. The search compares pointers and
            // gives -1 if the card is not found. The index is used only for the action message.
            const auto found = std::find(own.hand.begin(), own.hand.end(), card);
            const int64_t handIndex = found == own.hand.end() ? -1 : static_cast<int64_t>(found - own.hand.begin());
            // The inner try limits a failure to one card: the exception is logged and the loop
            // goes on with the next candidate.
            try {
                const bool cast = co_await _castSpellByKind(card, own, handIndex);
                // This has to come before the result is looked at, since both outcomes lead to
                // logging or to another pass through members.
                if (!_alive(guard, this)) {
                    co_return;
                }
                if (!cast) {
                    continue;
                }
                _log("Only one spell per turn for basic AI - stopping");
                break;
            } catch (const std::exception& error) {
                // The exception may have come out of a suspended call whose controller is gone by
                // now, and then even logging would touch a dead object.
                if (!guard.isAlive()) {
                    co_return;
                }
                _logError("Exception during spell cast of " + card->name, error);
            }
        }
        _log("Spell phase complete");
    } catch (const std::exception& error) {
        if (guard.isAlive()) {
            _logError("Exception during spell phase", error);
        }
    }
}

// Fills two parallel records of one choice: options for the local activation and targets for the
// action message, so a change to one must be mirrored in the other. The first matching requirement
// decides the branch, so the order of the tests matters. The card is held by value, which keeps it
// alive across the suspension even after it leaves the hand. The result is true only once the
// activation has resolved.
QCoro::Task<bool> AIController::_castSpellByKind(CardModelPtr card, PlayerState& own, int64_t handIndex) {
    // A reference into the card, valid for the whole coroutine because the frame owns its own
    // pointer to it.
    const std::string& name = card->name;
    StartActivationOptions options;
    CastSpellTargets targets;
    std::string success;
    std::optional<int64_t> discarding;

    if (card->requiresDiscard()) {
        // Reading cast_cost without a test relies on requiresDiscard() being true only for a card
        // that has one.
        const int64_t count = card->cast_cost->count;
        // The other cards by their place in the hand, cheapest first, hand order among equals.
        std::vector<int64_t> others;
        for (std::size_t index = 0; index < own.hand.size(); ++index) {
            // The spell itself must not pay for its own cast, so it is left out, by pointer.
            if (own.hand[index] && own.hand[index] != card) {
                others.push_back(static_cast<int64_t>(index));
            }
        }
        if (static_cast<int64_t>(others.size()) < count) {
            _log([&] { return "  -> Not enough cards to discard for " + name; });
            co_return false;
        }
        // The list holds hand positions, so the costs are looked up through the hand. With costs
        // 3, (the spell), 1, 1 and a count of 2, the positions 0, 2, 3 sort to 2, 3, 0 and the cut
        // leaves 2 and 3.
        std::stable_sort(others.begin(), others.end(), [&own](int64_t a, int64_t b) {
            return own.hand[static_cast<std::size_t>(a)]->cost < own.hand[static_cast<std::size_t>(b)]->cost;
        });
        others.resize(static_cast<std::size_t>(count));
        // These positions count the hand with the spell still in it, so they fit only the hand as
        // it stands before the activation starts.
        options.withDiscardedCardIndices(others);
        targets.discardedCardIndices = others;
        discarding = count;
        success = "  -> SUCCESS! Cast " + name + " (discarding " + std::to_string(count) + " card(s))";
    } else if (card->requiresSwapTarget()) {
        const auto pair = _selectSwapTargets();
        if (!pair) {
            _log("  -> No valid swap pair found");
            co_return false;
        }
        _log([&] {
            return "  -> Swap targets: " + spellUnitName(*pair->first) + " <-> " + spellUnitName(*pair->second);
        });
        options.withTargetUnit(pair->first).withSwapTargetUnit(pair->second);
        targets.targetUnitId = pair->first->instanceId;
        targets.targetUnitId2 = pair->second->instanceId;
        success = "  -> SUCCESS! Swap spell cast";
    } else if (card->requiresFaceUpZerithSocketTarget() || card->requiresZerithSocketTarget()) {
        // The stricter demand is read first, so a card that answers true to both tests gets a
        // face-up socket.
        const bool faceUp = card->requiresFaceUpZerithSocketTarget();
        const auto socket = _selectZerithSocketTarget(faceUp);
        if (!socket) {
            _log(faceUp ? "  -> No valid face-up zerith socket target found"
                        : "  -> No valid zerith socket target found");
            co_return false;
        }
        _log([&] {
            return std::string(faceUp ? "  -> Selected face-up socket target: " : "  -> Selected socket target: ") +
                   socketText(socket->owner, socket->slot);
        });
        options.withTargetSocket(socket->owner, socket->slot);
        targets.targetSocketOwner = ownerName(socket->owner);
        targets.targetSocketSlot = socket->slot;
        success =
            faceUp ? "  -> SUCCESS! Face-up socket-targeting spell cast" : "  -> SUCCESS! Socket-targeting spell cast";
    } else if (card->requiresDualZerithSocketTarget()) {
        const auto sockets = _selectDualZerithSocketTargets();
        if (!sockets) {
            _log("  -> No valid dual socket targets found");
            co_return false;
        }
        _log([&] {
            return "  -> Selected dual socket targets: " + socketText(sockets->first.owner, sockets->first.slot) +
                   ", " + socketText(sockets->second.owner, sockets->second.slot);
        });
        // The first and second socket must keep the same order here and in the message fields
        // below, or the two records would describe different casts.
        options.withTargetSocket(sockets->first.owner, sockets->first.slot)
            .withTargetSocket2(sockets->second.owner, sockets->second.slot);
        targets.targetSocketOwner = ownerName(sockets->first.owner);
        targets.targetSocketSlot = sockets->first.slot;
        targets.targetSocketOwner2 = ownerName(sockets->second.owner);
        targets.targetSocketSlot2 = sockets->second.slot;
        success = "  -> SUCCESS! Dual socket-targeting spell cast";
    } else if (card->requiresVisibleTileTarget() || card->requiresTilePlacement()) {
        const bool strike = card->requiresVisibleTileTarget();
        // If a card asks for both, the visible tile wins. For a strike, an empty result can mean
        // that the spell is being saved, not that the board has no cell.
        const std::optional<Position> cell = strike ? _selectMeteorTarget(*card) : _selectStructurePlacement(*card);
        if (!cell) {
            _log(strike ? "  -> No good meteor target (holding for better opportunity)"
                        : "  -> No valid placement position found");
            co_return false;
        }
        _log([&] {
            return std::string(strike ? "  -> Meteor target: " : "  -> Placement position: ") + cell->toString();
        });
        options.withTargetPosition(*cell);
        targets.targetRow = cell->row;
        targets.targetCol = cell->col;
        success = strike ? "  -> SUCCESS! Meteor Call cast" : "  -> SUCCESS! Structure placed";
    } else {
        // A spell that needs no target goes on with empty options and still passes the target
        // check below.
        if (_spellNeedsTarget(*card)) {
            const UnitPtr target = _selectSpellTarget(*card);
            if (!target) {
                _log("  -> No valid target found for targeted spell");
                co_return false;
            }
            _log([&] {
                return "  -> Selected target: " + spellUnitName(*target) + " at " + target->position.toString();
            });
            options.withTargetUnit(target);
            targets.targetUnitId = target->instanceId;
        }
        success = "  -> SUCCESS! Spell cast";
    }

    // The choice stays inside what the side may aim at: a peer refuses anything else.
    if (const std::optional<std::string> refusal = gameManager.checkCardTargets(*card, options, aiPlayer)) {
        // The check runs before the activation, so a refused choice has started nothing and the
        // caller can simply try the next card.
        _log([&] { return "  -> Target not allowed: " + *refusal; });
        co_return false;
    }
    // Named: the awaited call keeps references to them.
    const std::string failedLine = discarding ? "  -> Activation failed (discard cost): " : "  -> Activation failed: ";
    const std::string startedLine =
        discarding ? "  -> Activation started (discarding " + std::to_string(*discarding) + " card(s)), waiting..."
                   : std::string("  -> Activation started, waiting...");
    // The options are moved away here and must not be read afterwards. The targets stay behind for
    // the message.
    const bool resolved = co_await _startAndResolveActivation(card, std::move(options), failedLine, startedLine);
    if (!resolved) {
        // No action is reported for a cast that did not resolve, so listeners do not hear of it.
        co_return false;
    }
    _log(success);
    // The callback is optional. It runs last, after the local resolution, and takes over the
    // targets.
    if (onAction) {
        onAction(GameActionMessage::castSpell(card->id, handIndex, std::move(targets)));
    }
    co_return true;
}

// Looks at every on_play effect for a target kind from the list. The socket and two-unit kinds get
// this far only if no earlier branch took the card; _selectSpellTarget then returns null for them
// and the spell is not cast.
bool AIController::_spellNeedsTarget(const CardModel& card) {
    return std::any_of(card.effects.begin(), card.effects.end(), [](const CardEffect& effect) {
        return effect.trigger == "on_play" && effect.target &&
               isOneOf(*effect.target,
                       {"target_unit", "target_enemy_unit", "target_ally", "enemy_unit", "ally_unit",
                        "target_zerith_socket", "target_two_non_champion_units", "any_non_champion_unit"});
    });
}

// Works in three steps: the target kind gives the pool of units, the filters narrow it, and the
// spell's role picks the chooser. Null means that there is nothing worth aiming at, and the caller
// then drops the cast.
std::shared_ptr<UnitOnBoard> AIController::_selectSpellTarget(const CardModel& spell) {
    // The first on_play effect with a non-empty target sets the kind for the whole spell; targets
    // on later effects are not consulted.
    const auto targeted = std::find_if(spell.effects.begin(), spell.effects.end(), [](const CardEffect& effect) {
        return effect.trigger == "on_play" && effect.target && !effect.target->empty();
    });
    if (targeted == spell.effects.end()) {
        return nullptr;
    }
    const std::string& kind = *targeted->target;
    const GameState& state = *gameManager.gameState;
    std::vector<UnitPtr> candidates;
    if (isOneOf(kind, {"target_unit", "target_enemy_unit", "enemy_unit"})) {
        candidates = state.getVisibleEnemyUnits(aiPlayer);
        _log([&] { return "  -> Visible enemy targets for spell: " + std::to_string(candidates.size()); });
    } else if (isOneOf(kind, {"target_ally", "ally_unit"})) {
        // Only units that fight: a building or a wall gains nothing from a support spell.
        candidates = state.getPlayerUnits(aiPlayer);
        std::erase_if(candidates, [](const UnitPtr& unit) {
            return isBuilding(*unit) || !unit->isNonStructure() || unit->currentHp <= 0;
        });
    } else if (kind == "any_non_champion_unit") {
        // Returns at once, so the structure, manifest and cleanse filters below do not apply to
        // this kind.
        return _selectKarmicBalanceTarget();
    } else {
        return nullptr;
    }

    // The target filter of the card's first effect.
    const CardEffect& first = spell.effects.front();
    // Reading the front is valid because the search above found an effect, so the list is not
    // empty. It need not be the effect that set the target kind.
    if (first.filterExcludesStructures()) {
        std::erase_if(candidates, [](const UnitPtr& unit) { return !unit->isNonStructure(); });
    }
    const std::vector<std::string> manifests = first.filterRequiredManifests();
    if (!manifests.empty()) {
        // One shared manifest is enough to stay: a filter naming two keeps a unit that has either.
        // A unit with no manifests is dropped.
        std::erase_if(candidates, [&manifests](const UnitPtr& unit) {
            return std::none_of(unit->basicAttackManifests.begin(), unit->basicAttackManifests.end(),
                                [&manifests](const std::string& manifest) {
                                    return std::find(manifests.begin(), manifests.end(), manifest) != manifests.end();
                                });
        });
    }
    // A cleanse or a dispel goes only to a unit that carries something it would take away.
    for (const CardEffect& effect : spell.effects) {
        const bool dispel = effect.effect == "dispel_buffs";
        if (effect.trigger != "on_play" || (!dispel && effect.effect != "cleanse_debuffs")) {
            continue;
        }
        // Each matching effect filters what the previous one left, so a card with both a cleanse
        // and a dispel keeps only units that have something for each.
        std::erase_if(candidates, [&effect, dispel](const UnitPtr& unit) {
            return EffectResolver::dispellableIds(*unit, effect.value, dispel).empty();
        });
    }
    if (candidates.empty()) {
        _log("  -> No valid visible targets for spell");
        return nullptr;
    }

    if (isOffensive(AICardEvaluator::getRole(spell))) {
        // A debuff is worth more on some units than on others whatever its damage, so it has a
        // chooser of its own. The pool handed over is already filtered and not empty.
        if (hasOnPlayEffectNamed(spell, "apply_debuff")) {
            return _selectBestDebuffTarget(candidates);
        }
        return _chooseSpellDamageTarget(candidates, spell);
    }
    // Any other spell looks after the most hurt, by share of its hit points; else the first.
    UnitPtr chosen;
    double lowest = 0.0;
    for (const UnitPtr& unit : candidates) {
        // Whether a unit is hurt is judged by its printed hit points, while the share below uses
        // maxHp(). A unit printed with 10 that stands at 10 of 15 is therefore passed over.
        if (unit->currentHp >= printedHp(*unit)) {
            continue;
        }
        const int64_t most = unit->maxHp();
        // A maximum of 0 would divide by zero, so such a unit gets share 0. Otherwise 5 of 20
        // gives 0.25 and beats 6 of 10 with 0.6; on a tie the earlier unit stays.
        const double share = most > 0 ? static_cast<double>(unit->currentHp) / static_cast<double>(most) : 0.0;
        if (!chosen || share < lowest) {
            chosen = unit;
            lowest = share;
        }
    }
    return chosen ? chosen : candidates.front();
}

// Tries the rules in a fixed order: a champion, then a castle if the personality cares for it,
// then the most threatening kill, then the best mix of threat and damage. Each rule returns at
// once, so moving one changes the play.
std::shared_ptr<UnitOnBoard> AIController::_chooseSpellDamageTarget(const std::vector<UnitPtr>& candidates,
                                                                    const CardModel& spell) const {
    if (candidates.empty()) {
        return nullptr;
    }
    const AIPersonality& shape = personality();
    const double accuracy = shape.meta.statAccuracy;
    const int64_t base = AICardEvaluator::getBaseSpellDamage(spell);
    // What the computer believes the spell does to the unit: the printed damage blended with
    // what the unit's defences would really let through.
    const auto perceivedDamage = [&](const UnitOnBoard& target) {
        const double effective = static_cast<double>(AICardEvaluator::getEffectiveSpellDamage(spell, target));
        // With effective damage 4, printed damage 10 and accuracy 0.75 the result is 3 + 2.5 =
        // 5.5, rounded to 6. Accuracy 1 gives the effective damage alone, accuracy 0 the printed
        // one.
        return static_cast<int64_t>(std::lround(effective * accuracy + static_cast<double>(base) * (1.0 - accuracy)));
    };

    // A champion is taken even when another unit could be killed; the damage figure only goes into
    // the log.
    const auto champion = std::find_if(candidates.begin(), candidates.end(),
                                       [](const UnitPtr& unit) { return unit->category == UnitCategory::champion; });
    if (champion != candidates.end()) {
        _log([&] {
            return "  -> Spell target: Champion (highest priority, " + std::to_string(perceivedDamage(**champion)) +
                   " perceived dmg)";
        });
        return *champion;
    }
    if (shape.targeting.castlePriority >= 0.5) {
        const auto castle =
            std::find_if(candidates.begin(), candidates.end(), [](const UnitPtr& unit) { return unit->isCastle(); });
        if (castle != candidates.end()) {
            _log("  -> Spell target: Castle");
            return *castle;
        }
    }
    std::vector<UnitPtr> killable;
    for (const UnitPtr& unit : candidates) {
        // Kills are judged by perceived damage, so a less accurate personality can misjudge: a
        // perceived 6 counts as a kill on 5 hit points even where the effective damage is 4.
        if (perceivedDamage(*unit) >= unit->currentHp) {
            killable.push_back(unit);
        }
    }
    if (!killable.empty()) {
        std::stable_sort(killable.begin(), killable.end(),
                         [](const UnitPtr& a, const UnitPtr& b) { return spellThreatOf(*a) > spellThreatOf(*b); });
        const UnitPtr& chosen = killable.front();
        _log([&] {
            return "  -> Spell target: Killable " + spellUnitName(*chosen) + " (" +
                   std::to_string(perceivedDamage(*chosen)) + " dmg vs " + std::to_string(chosen->currentHp) + " HP)";
        });
        return chosen;
    }
    // No kill: none of them is at 0 hit points or below here.
    const auto efficiency = [&](const UnitOnBoard& unit) {
        // The share of hit points removed is weighted by 5. Threat 6 with 3 damage on 10 gives 6 +
        // 1.5 = 7.5, while threat 5 with 4 damage on 5 gives 5 + 4 = 9 and wins.
        return static_cast<double>(spellThreatOf(unit)) +
               static_cast<double>(perceivedDamage(unit)) / static_cast<double>(unit.currentHp) * 5.0;
    };
    // The candidates are const, so a copy is sorted. The stable sort leaves equal scores in their
    // incoming order.
    std::vector<UnitPtr> ranked = candidates;
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](const UnitPtr& a, const UnitPtr& b) { return efficiency(*a) > efficiency(*b); });
    const UnitPtr& chosen = ranked.front();
    _log([&] {
        return "  -> Spell target: Best efficiency " + spellUnitName(*chosen) + " (" +
               std::to_string(perceivedDamage(*chosen)) + " perceived dmg)";
    });
    return chosen;
}

// Adds the scores of both discard piles and lets the sign choose the mode: below zero it looks for
// an enemy to damage, above zero for an own unit to heal. Scores of -3 and 1 give -2, a damage of
// 2. Champions are excluded in both modes.
std::shared_ptr<UnitOnBoard> AIController::_selectKarmicBalanceTarget() const {
    const GameState& state = *gameManager.gameState;
    const int64_t p1 = calculateKarmaScore(state.player1.discardPile);
    const int64_t p2 = calculateKarmaScore(state.player2.discardPile);
    const int64_t remainder = p1 + p2;
    _log([&] {
        return "  -> Karmic Balance: p1=" + std::to_string(p1) + ", p2=" + std::to_string(p2) +
               ", remainder=" + std::to_string(remainder);
    });
    // Scores that cancel out, such as 3 and -3, land here as well as two scores of 0.
    if (remainder == 0) {
        _log("  -> Karmic Balance: remainder=0, would fizzle, skip");
        return nullptr;
    }
    const int64_t magnitude = std::abs(remainder);
    if (magnitude == 1) {
        _log([&] { return "  -> Karmic Balance: |remainder|=" + std::to_string(magnitude) + " < 2, too low value"; });
        return nullptr;
    }
    const auto byThreat = [](const UnitPtr& a, const UnitPtr& b) { return spellThreatOf(*a) > spellThreatOf(*b); };
    if (remainder < 0) {
        std::vector<UnitPtr> candidates = state.getVisibleEnemyUnits(aiPlayer);
        std::erase_if(candidates, [](const UnitPtr& unit) { return unit->category == UnitCategory::champion; });
        if (candidates.empty()) {
            _log("  -> Karmic Balance: damage mode but no visible non-champion enemies");
            return nullptr;
        }
        std::vector<UnitPtr> killable;
        // The size of the remainder is compared directly with the hit points, with no allowance
        // for defences. At a remainder of -4 a unit with 4 hit points is a kill and one with 5 is
        // not.
        std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(killable),
                     [magnitude](const UnitPtr& unit) { return unit->currentHp <= magnitude; });
        if (!killable.empty()) {
            std::stable_sort(killable.begin(), killable.end(), byThreat);
            _log([&] { return "  -> Karmic Balance: damage target (killable) " + spellUnitName(*killable.front()); });
            return killable.front();
        }
        // Without a kill the whole pool is ranked by threat alone, and the remaining hit points
        // play no part.
        std::stable_sort(candidates.begin(), candidates.end(), byThreat);
        _log([&] { return "  -> Karmic Balance: damage target (threat) " + spellUnitName(*candidates.front()); });
        return candidates.front();
    }
    std::vector<UnitPtr> candidates = state.getPlayerUnits(aiPlayer);
    std::erase_if(candidates, [](const UnitPtr& unit) {
        // Injury is measured against maxHp() here, so a unit whose maximum lies above its printed
        // value counts as hurt until it is full.
        return unit->category == UnitCategory::champion || unit->currentHp >= unit->maxHp();
    });
    if (candidates.empty()) {
        _log("  -> Karmic Balance: heal mode but no injured non-champion allies");
        return nullptr;
    }
    // Ranks by missing points, not by share as _selectSpellTarget does: 12 of 20 misses 8 and goes
    // ahead of 2 of 6, which misses 4.
    std::stable_sort(candidates.begin(), candidates.end(), [](const UnitPtr& a, const UnitPtr& b) {
        return a->maxHp() - a->currentHp > b->maxHp() - b->currentHp;
    });
    const UnitPtr& chosen = candidates.front();
    _log([&] {
        return "  -> Karmic Balance: heal target " + spellUnitName(*chosen) + " (missing " +
               std::to_string(chosen->maxHp() - chosen->currentHp) + " HP)";
    });
    return chosen;
}

} // namespace zd
