#pragma once

// The computer's decks: the opponents of world duels and of story battles that name one. Each
// names its champion, castle, relic and cards, the personality that plays it, the duel level
// that sets a win's experience, the beats played during and after the duel, and what a win can
// drop. Immutable values, read from "assets/ai_decks/".

#include "game/story/insertion_ordered.h"
#include "game/story/story_episode.h"
#include "game/story/story_trigger.h"
#include "models/json_value.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// An id to a count, in the order the ids first came.
using CountMap = InsertionOrderedMap<int64_t>;

// One possible drop of a win.
struct DuelDrop {
    // The item or card id.
    std::string id;
    // Copies given when it drops.
    int64_t count = 1;
    // The probability of the drop; 1 or more always drops.
    double chance = 1.0;

    // Throws StoryScriptError naming the key's path.
    static DuelDrop fromJson(const Json& json, const std::string& path = {});
    bool operator==(const DuelDrop&) const = default;
};

// What one win gave.
struct DuelRewardRoll {
    CountMap cards;
    CountMap items;
    int64_t money = 0;
    bool operator==(const DuelRewardRoll&) const = default;
};

struct DuelRewards {
    int64_t money = 0;
    std::vector<DuelDrop> items;
    std::vector<DuelDrop> cards;

    // Throws StoryScriptError naming the key's path.
    static DuelRewards fromJson(const Json& json, const std::string& path = {});
    // The drops of one win: the items, then the cards, each in file order. uniform gives numbers
    // in [0, 1); it is drawn once for every drop whose chance is below 1, and the drop happens
    // when the number is below the chance. The money is always given.
    DuelRewardRoll roll(const std::function<double()>& uniform) const;
    bool operator==(const DuelRewards&) const = default;
};

struct AiDeck {
    std::string id = "?";
    // A won duel gives duelLevel x 50 x bonusExpModifier experience.
    int64_t duelLevel = 1;
    double bonusExpModifier = 1.0;
    // The computer personality that plays the deck.
    std::optional<std::string> personality;
    // Card ids.
    std::string champion;
    std::string castle;
    std::optional<std::string> relic;
    // Card id to copies, in file order.
    CountMap cards;
    // Played during the duel.
    BattleBeatList battleBeats;
    std::optional<PostBattleBeats> postBattleBeats;
    std::optional<DuelRewards> rewards;

    // Strict about kinds; throws StoryScriptError naming the key's path.
    static AiDeck fromJson(const Json& json, const std::string& path = {});
    bool operator==(const AiDeck&) const = default;
};

// Every deck under "assets/ai_decks/" (sub-folders too) by id; a file that cannot be read, or
// whose id an earlier file gave, is left out and told once (forEachCatalogueFile). Read afresh on
// every call.
QCoro::Task<InsertionOrderedMap<AiDeck>> loadAiDeckCatalog();

} // namespace zd
