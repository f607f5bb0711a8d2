#pragma once

#include "game/chain/chain_system.h"
#include "game/chain/context_map.h"
#include "game/chain/effect_resolution_result.h"
#include "game/core/models/buff_debuff_instance.h"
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
class PlayerState;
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
    static std::shared_ptr<UnitOnBoard> getCurrentUnit(const std::shared_ptr<UnitOnBoard>& unit,
                                                       const GameState& state);
    // The ids of the target's buffs (dispel) or debuffs (cleanse) that an effect with this value
    // removes: dispellable records of the value's "categories" (every category without a list),
    // at most "max_removed" of them, in list order.
    static std::vector<std::string> dispellableIds(const UnitOnBoard& target, const std::optional<Json>& value,
                                                   bool buffs);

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
    // A trigger of its source's death ("on_death", "when_destroyed", "when_unit_dies").
    static bool _firesAfterItsSourceFell(const ActivatableEffect& effect);
    // The link's target as it stands on the board now, when a heal, shield or buff may still
    // reach it: null once it has left the board or while it is at 0 hit points or below and so
    // on its way off it (a death trigger's heal must not bring a fallen unit back).
    static std::shared_ptr<UnitOnBoard> _aidTarget(const ChainLink& link, const GameState& state);
    // The event facts a handler reads: the link's own copy when it has one, else the effect's.
    // The two are never merged. Null when neither has any.
    static const ContextMap* _contextOf(const ChainLink& link);
    void _log(const std::string& text) const;
    // Presentation, each a no-op without its controller.
    void _playVfx(const std::string& effectId, const Position& at) const;
    void _playDamageVfx(const std::string& effectId, const Position& at, const std::optional<Position>& source) const;
    // The "vfx_id" of the card's vfx_config entry, else the fallback (also without a card).
    static std::string _cardVfxId(const CardModelPtr& card, std::string_view entry, const std::string& fallback);
    // The card's impact effect id, else the fallback (also without a card).
    static std::string _impactVfxId(const CardModelPtr& card, const std::string& fallback);
    // The instance id of the effect's source unit, when it has one.
    static std::optional<std::string> _sourceIdOf(const ActivatableEffect& effect);
    // The value as an amount (_getIntValue), else the fallback; held within a billion either way
    // so that sums over it cannot overflow.
    static int64_t _amountOf(const std::optional<Json>& value, int64_t fallback);
    static const std::string& _nameOf(const UnitOnBoard& unit);
    // The two main sides: player1's for player1, player2's for every other player, and the other
    // of those two.
    static PlayerState& _sideOf(GameState& state, Player player);
    static PlayerState& _opponentSideOf(GameState& state, Player player);
    // Takes each unit off the board, in the order given, without any death processing.
    static void _removeAll(GameState& state, const std::vector<std::shared_ptr<UnitOnBoard>>& units);
    // The unit the context names under key, fetched again from the board; null when the entry is
    // absent, holds no unit, or that unit is gone.
    static std::shared_ptr<UnitOnBoard> _contextUnit(const ContextMap* context, std::string_view key,
                                                     const GameState& state);

    // Damage.
    // The pass of the enemy-damage family: raw damage of amount to every candidate that is not a
    // building; the ids hit and the units left below 1 hit point, in order.
    struct EnemyHits {
        int64_t hit = 0;
        std::vector<std::shared_ptr<UnitOnBoard>> dead;
    };
    // Each unit hit shows a raw-damage number of the amount, from sourceId when given.
    EnemyHits _damageEnemies(const std::vector<std::shared_ptr<UnitOnBoard>>& candidates, int64_t amount,
                             const std::optional<std::string>& sourceId) const;
    // The own (base) value of a stat by name ("atk", "def", "hp", "speed", "move" and their second
    // names), matched after lower-casing; 0 for any other name.
    static int64_t _getUnitStat(const UnitOnBoard& unit, const std::string& name);
    // "<=", "lte", "<", "lt", ">=", "gte", ">", "gt", "==", "eq", "!=", "ne", matched exactly;
    // any other text is false.
    static bool _checkComparison(int64_t actual, const std::string& comparison, int64_t expected);

    // Healing: heals by amount (honouring overheal) and returns the hit points gained; a unit at
    // 0 hit points or below gains nothing.
    static int64_t _healUnit(UnitOnBoard& unit, int64_t amount, bool overheal);
    // One heal that raised hit points: what a (possibly delayed) healing number needs.
    struct HealRecord {
        int64_t gain = 0;
        std::string unitId;
        Position position;
    };
    // Heals the source's allies on the eight cells around its cell (an ally covering two of them
    // is healed for each), logging each gain; the heals that raised hit points, in order.
    std::vector<HealRecord> _healAdjacentAllies(const UnitOnBoard& source, int64_t amount, bool overheal,
                                                GameState& state) const;
    // Keeps delayed displays from reaching a resolver that is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // Buffs.
    // "turn_based" -> "turnBased"; a text without "_" is returned as it is.
    static std::string _normalizeEnumName(const std::string& text);
    // Applies one entry of the stat-key vocabulary of direct increases to the unit's base
    // values; its summary text, or nothing when the key or value is not one that counts.
    static std::optional<std::string> _applyStatIncrease(UnitOnBoard& unit, const std::string& key, const Json& value);
    // The buff record an "apply_buff" value map describes. withAliases also reads the camelCase
    // spellings of the manifest maps and the combat condition.
    static BuffDebuffInstance _buffFromValue(const Json& value, const ActivatableEffect& effect, int64_t turn,
                                             bool withAliases);
    // "dispel_buffs" and "cleanse_debuffs": one walk over the buffs or the debuffs.
    EffectResolutionResult _removeDispellable(const ChainLink& link, GameState& state, bool buffs);

    // Deck and hand.
    EffectResolutionResult _resolveAddToDeck(const ChainLink& link, GameState& state, bool toTop);
    static bool _cardMatchesFilter(const CardModel& card, const Json& filter);
    // Draws up to count cards (fewer when the deck runs out); the number drawn.
    static int64_t _drawCards(PlayerState& side, int64_t count);
    // Shuffles with the state's match generator; false, leaving the deck as it is, without one.
    bool _shuffleDeck(GameState& state, PlayerState& side) const;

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
