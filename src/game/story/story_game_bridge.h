#pragma once

// The per-battle link between a running match and its story: it raises the story game events of
// the match for the attached story controller, and carries out the story's actions on the match
// (story_game_bridge.cpp). The operations write the match's state directly and notify no one; the
// match screen shows the change at its next rebuild.

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"
#include "game/story/duel_story.h"
#include "models/card_model.h"
#include "platform/lifetime.h"

#include <QCoroTask>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zd {

class GameManager;
class GameState;
class PlayerState;
class StoryController;
struct StoryGameEvent;
class TurnManager;
class UnitOnBoard;

// It is also the bridge of a world duel (DuelStoryBridge), attached to the duel's story player.
class StoryGameBridge : public DuelStoryBridge {
public:
    // Held by reference: the match controller owns both. Installs nothing in the match.
    StoryGameBridge(GameManager& game, TurnManager& turns);
    ~StoryGameBridge() override;
    StoryGameBridge(const StoryGameBridge&) = delete;
    StoryGameBridge& operator=(const StoryGameBridge&) = delete;

    // Dies with the bridge: the executor and the hooks check it before they reach the bridge.
    LifeGuard lifeGuard() const { return m_life.guard(); }

    GameState& gameState() const;
    // The controller that events go to; a deleted one counts as none.
    StoryController* controller() const;
    // Sets the controller the events go to, without wiring anything (until the hooks attach it).
    void setController(StoryController* controller);

    // Raises unitSummoned for a unit that entered the board (not during set-up, not ownerless).
    void notifyUnitSummoned(const UnitOnBoard& unit);

    // The hooks (story_game_bridge_hooks.cpp).

    // Stores the controller, gives it an action executor over this bridge and, the first time,
    // chains the bridge's wrappers onto the match's turn, set-up and chain hooks.
    void attach(StoryController& controller);
    // A duel's story player is a story controller; any other player is refused with a line and
    // leaves the bridge as it was.
    void attach(DuelStoryPlayer& story) override;
    // Forgets the controller; the wrappers stay and only forward to the earlier handlers.
    void detach() override;
    // Raises setupChampion for the current player, once the host's pre-battle intro is over and
    // the match has entered its set-up.
    void emitSetupChampionEvent();
    // Ends a briefing that nothing else ends: once the battle beats the story is playing have all
    // played and it waits for no action, a set-up still in its briefing goes on to champion
    // placement, with a line in the log. True when the placement began here; false when the
    // briefing had already ended, the bridge was detached or is gone.
    QCoro::Task<bool> endBriefingWhenStoryIsQuiet();
    // Raises playerFlowBelow for each threshold the person's Flow has just fallen under, once per
    // crossing (it may fire again after the Flow has risen back to the threshold). Called after
    // every change the match reports and by the bridge's own hooks; nothing before the match has
    // left its mulligan and set-up. The first look only notes where the Flow stands.
    void watchPersonFlow();
    void notifySpellCast(const CardModel& spell, Player caster);
    void notifyAttackDeclared(const UnitOnBoard& attacker, const UnitOnBoard& defender);
    // Reported before the dead unit leaves the board: the counts and thresholds include it.
    void notifyUnitDeath(const UnitOnBoard& dead, const UnitOnBoard* killer);

    // The operations of the story's actions.
    void pauseGame();
    void resumeGame();
    QCoro::Task<bool> addCardToHand(Player player, std::string cardId);
    QCoro::Task<bool> removeCardFromHand(Player player, int64_t index);
    QCoro::Task<bool> drawCard(Player player);
    QCoro::Task<bool> spawnUnit(std::string cardId, Position position, Player player);
    QCoro::Task<bool> removeUnit(Position position);
    QCoro::Task<bool> setUnitHp(Position position, int64_t hp);
    QCoro::Task<bool> modifyUnitStat(Position position, std::string stat, int64_t amount);
    QCoro::Task<bool> moveUnit(Position from, Position to);
    // A unit at 0 hit points or below comes back to 1; any other is left as it is.
    QCoro::Task<bool> preventUnitDeath(Position position);
    void setFlow(Player player, int64_t amount);
    void addFlow(Player player, int64_t amount);
    void highlightTile(Position position);
    void highlightCard(Player player, int64_t index);
    void highlightUnit(Position position);
    void highlightPlayableCards(Player player, const std::string& color);
    void clearHighlights();
    void forcePhase(GamePhase phase);
    void endTurn();
    void beginChampionPlacement();
    void winBattle();
    void loseBattle();
    void setAiBehavior(const std::string& behavior);
    void playEffect(const std::string& effectType, const std::optional<Position>& position);
    void playSound(const std::string& soundId);
    void screenShake(double intensity);

    // The result a story action forced (winBattle true, loseBattle false), or none; the story
    // player reads it before it judges a finished match by champions and castles.
    std::optional<bool> forcedResult() const { return m_forcedResult; }
    std::function<void(bool victory)> onForcedResult;

    const std::vector<Position>& highlightedTiles() const { return m_highlightedTiles; }
    const std::vector<int64_t>& highlightedCards(Player player) const;
    const std::vector<Position>& highlightedUnits() const { return m_highlightedUnits; }

private:
    PlayerState& playerState(Player player) const;
    std::shared_ptr<UnitOnBoard> unitAt(const Position& position) const;
    void checkFlowThreshold(Player player);
    void raise(const StoryGameEvent& event);
    // The card of the id, from the cache or the card database; null (and logged) when there is
    // none, or when the bridge ended while it looked.
    QCoro::Task<CardModelPtr> lookUpCard(std::string cardId);
    void forceResult(bool victory);
    void wireHooks();
    // Reports the champion's placement, waits for the beats it released, then raises setupCastle.
    QCoro::Task<void> completeActionThenEmit();
    static QCoro::Task<void> zerithShiftThenRaise(std::function<QCoro::Task<void>(bool)> previous, LifeGuard alive,
                                                  StoryGameBridge* bridge, bool isSun);

    GameManager& m_game;
    TurnManager& m_turns;
    QPointer<StoryController> m_controller;
    std::unordered_map<std::string, CardModelPtr> m_cardCache;
    std::vector<Position> m_highlightedTiles;
    std::map<Player, std::vector<int64_t>> m_highlightedCards;
    std::vector<Position> m_highlightedUnits;
    std::optional<bool> m_forcedResult;
    // Tells apart two units spawned from one card in the same millisecond.
    int64_t m_spawnCount = 0;
    bool m_hooksWired = false;
    // The thresholds the person's Flow was under when the bridge last looked; none before the
    // first look.
    std::optional<std::vector<int64_t>> m_personFlowBelow;
    Lifetime m_life;
};

} // namespace zd
