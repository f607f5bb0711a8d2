#pragma once

#include "game/chain/chain_system.h"
#include "game/chain/context_map.h"
#include "game/chain/effect_resolution_result.h"
#include "game/core/models/position.h"
#include "models/card_json.h"
#include "models/card_model.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

class GameState;
class HitsplatController;
class UnitOnBoard;
class UnitOverlayController;
class VfxController;

// Turns one chain link into a change of the game state. Each action key of card data
// ("deal_damage", "heal_target", ...) has one handler; a few keys are second names of the
// handler listed just before them. The table is filled once at construction and never
// changes.
//
// Handlers never throw for missing or stale data: they fizzle with a reason and leave the
// state as it was. The resolver keeps nothing between calls and works without any screen:
// every presentation controller below may be absent and is then skipped.
class EffectResolver {
public:
    using Handler = std::function<EffectResolutionResult(const ChainLink&, GameState&)>;
    // (card, cell, text, pop-up configuration, player)
    using SpecialNotification =
        std::function<void(const CardModelPtr&, std::optional<Position>, const std::string&, const Json&, Player)>;

    EffectResolver();
    EffectResolver(const EffectResolver&) = delete;
    EffectResolver& operator=(const EffectResolver&) = delete;

    // Every action key the resolver knows, in table order.
    static const std::vector<std::string>& actionKeys();

    // Carries out the link's effect on state. A link whose source unit has left the board, or
    // whose action has no handler, fizzles before any handler runs. Never throws.
    EffectResolutionResult resolve(const ChainLink& link, GameState& state);

    // Receives every line, already tagged "[EffectResolver] ".
    std::function<void(const std::string&)> onLog;
    // Called after every handler that ran, with its result.
    std::function<void(const ChainLink&, const EffectResolutionResult&)> onEffectResolved;
    // Pop-ups that an effect raises on the match screen.
    SpecialNotification onSpecialNotification;

    // The match's presentation controllers; null when no screen is attached. Not owned.
    HitsplatController* hitsplatController = nullptr;
    VfxController* vfxController = nullptr;
    UnitOverlayController* unitOverlayController = nullptr;

    // The unit now on the board at the given unit's recorded cell when it is the same unit
    // (same instance id); null otherwise. Hit points are not looked at. The other executors of
    // chain links fetch their units through it too.
    static std::shared_ptr<UnitOnBoard> _getCurrentUnit(const std::shared_ptr<UnitOnBoard>& unit,
                                                        const GameState& state);

private:
    // Lets tests reach the shared helpers below.
    friend struct EffectResolverTestPeer;

    using HandlerMethod = EffectResolutionResult (EffectResolver::*)(const ChainLink&, GameState&);
    struct TableEntry {
        std::string_view key;
        HandlerMethod handler;
    };
    static const std::vector<TableEntry>& _table();

    void _registerHandlers();

    // --- Shared by the handlers ---

    // An integer as it is, any other number truncated; a map gives its "amount" entry read
    // the same way; anything else (a text, a list, a map without "amount") gives nothing.
    static std::optional<int64_t> _getIntValue(const std::optional<Json>& value);
    // The same unit is still at its cell and alive.
    static bool _sourceUnitExists(const UnitOnBoard& unit, const GameState& state);
    // The event facts a handler reads: the link's own copy when it has one, else the effect's.
    // The two are never merged. Null when neither has any.
    static const ContextMap* _contextOf(const ChainLink& link);
    void _log(const std::string& text) const;
    // What an action does until it is carried out: it fizzles, saying so.
    EffectResolutionResult _notAvailableYet(const ChainLink& link);

    // --- Handlers ---

    // Damage, destruction and negation.
    EffectResolutionResult _resolveDealDamage(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDealDamageAllEnemies(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDamageAllVisibleEnemies(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDealDamageArea(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDamageKiller(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDestroyTarget(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDestroyIfCondition(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDestroySummonedUnit(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDestroyAllAttackingUnits(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDestroyZerithSocket(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveReviveCorpse(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveNegateAttack(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveNegateEffect(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveNegateSpell(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveReduceDamage(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDealDamageToEnemiesNearby(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveSpiritLightBurst(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolvePreventDamageToDefender(const ChainLink& link, GameState& state);
    // Healing, gold, Flow, immobilizing and trap disarming.
    EffectResolutionResult _resolveHealAdjacent(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveHealSelfAndAdjacent(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveHealTarget(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveHealAllAllies(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveHealLowestAlly(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveHealEquippedUnit(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveRefundFlow(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveGainGold(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDrainGold(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveStealGold(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDisarmTrap(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveImmobilize(const ChainLink& link, GameState& state);
    // Buffs, debuffs, shields and cleansing.
    EffectResolutionResult _resolveDebuffTarget(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveApplyShield(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveApplyBuff(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveApplyDebuff(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveCleanseDebuffs(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDispelBuffs(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveGrantDamageImmunity(const ChainLink& link, GameState& state);
    // Stat and area buffs.
    EffectResolutionResult _resolveBuffStats(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveBuffTarget(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveBuffAdjacent(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveBuffStartingChampionHp(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveRally(const ChainLink& link, GameState& state);
    // Deck and hand.
    EffectResolutionResult _resolveDrawCards(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveSacrificeHpDraw(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveDiscardCards(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveForceDiscardOneCard(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveShuffleDeck(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveSearchDeck(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveAddToTopOfDeck(const ChainLink& link, GameState& state);
    EffectResolutionResult _resolveAddToBottomOfDeck(const ChainLink& link, GameState& state);

    // By action key; compared exactly, letter case included.
    std::map<std::string, Handler, std::less<>> m_handlers;
};

} // namespace zd
