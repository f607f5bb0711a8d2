#pragma once

// What the world map's state asks of the screen that shows it. The state holds no widget: the
// screen answers these requests, and tests answer them with a recording stand-in.

#include "game/story/story_episode.h"
#include "game/story/story_trigger.h"
#include "game/unified/game_mode_config.h"
#include "models/card_model.h"
#include "screens/debug/duel_outcome.h"
#include "soul_core/soul_attack_def.h"
#include "soul_core/soul_result.h"

#include <QCoroTask>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zd {

class WorldState;

class WorldMapHost {
public:
    virtual ~WorldMapHost() = default;

    // Whether the map is still on screen: asynchronous work that finishes after the screen has
    // gone leaves the state as it is.
    virtual bool isShown() const = 0;
    // The floating message over the map for ms milliseconds, replacing one still shown.
    virtual void showMessage(const std::string& text, int ms) = 0;
    // Pushes the champion's equipment page over the map and ends once it has gone. The page
    // changes world in place; world outlives it. champion is none when the pool has no champion.
    virtual QCoro::Task<void> showEquipment(WorldState& world, CardModelPtr champion) = 0;
    // Pushes the story deck builder over the map with every card definition, the ids of the cards
    // the player owns and how many copies of each, and ends once it has gone.
    virtual QCoro::Task<void> showStoryDeckBuilder(std::vector<CardModelPtr> pool, std::set<std::string> ownedIds,
                                                   std::map<std::string, int64_t> ownedCopies) = 0;
    // Asks the player in the confirmation dialog over the map, with a plain cancel button and a
    // filled confirm button; true only for the confirm button (any other closing cancels). The
    // map runs on meanwhile. A screen that offers no dialog cancels.
    virtual QCoro::Task<bool> confirm(std::string /*title*/, std::string /*text*/, std::string /*cancelLabel*/,
                                      std::string /*confirmLabel*/) {
        co_return false;
    }
    // Plays the soul attack over the map with hp of maxHp hit points and answers with its result
    // once its layer has gone. A screen that cannot show one answers aborted with hp unchanged.
    virtual QCoro::Task<SoulAttackResult> runSoulAttack(SoulAttackDef /*def*/, int64_t hp, int64_t /*maxHp*/) {
        SoulAttackResult result;
        result.outcome = SoulOutcome::aborted;
        result.hp = hp;
        co_return result;
    }
    // Pushes the match page of a world duel with that configuration and the opponent's beats, and
    // answers the outcome its end hands back; none when the player left the page another way. A
    // screen that cannot show one answers none.
    virtual QCoro::Task<std::optional<DuelOutcome>> runDuel(GameModeConfig /*config*/, BattleBeatList /*battleBeats*/,
                                                            std::optional<PostBattleBeats> /*postBattleBeats*/) {
        co_return std::nullopt;
    }
    // The game-over notice over the map; ends once the player has dismissed it. A screen that
    // cannot show one ends at once.
    virtual QCoro::Task<void> showGameOver() { co_return; }
};

} // namespace zd
