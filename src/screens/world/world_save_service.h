#pragma once

// The saved world: the world state, the card collection, the alchemy materials and learned
// recipes, the wallet and the active story deck, kept as one JSON text in the preferences store,
// and only while the player has switched saving on.

#include "game/story/card_collection.h"
#include "game/story/insertion_ordered.h"
#include "models/json_value.h"
#include "screens/world/world_state.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zd {

struct WorldSaveData {
    WorldState world;
    CardCollection cards;
    // Material id to count.
    InsertionOrderedMap<int64_t> materials;
    // The learned alchemy recipes.
    std::vector<std::string> recipes;
    // Currency id to amount, fractions kept.
    InsertionOrderedMap<double> wallet;
    // The name of the active story deck.
    std::optional<std::string> activeDeck;

    // "world", "cards" (the collection's own form), "materials", "recipes", "wallet" and
    // "activeDeck" (null when none), in that order.
    Json toJson() const;
    // An absent "world" is an empty world state (not the fresh one), an absent "cards" an empty
    // collection; counts are cut to their integer part. Throws (CardJsonError or StoryScriptError,
    // naming the key) for a value of the wrong kind or a count beyond the 64-bit range.
    static WorldSaveData fromJson(const Json& json);
    bool operator==(const WorldSaveData&) const = default;
};

// The save's keys in the preferences store. Every operation keeps its failures to itself.
class WorldSaveService {
public:
    static constexpr const char* kSaveKey = "world_save_v1";
    static constexpr const char* kPersistKey = "world_persist_v1";
    // Where a save that does not read is kept, so that a fresh world written over the save key
    // does not take the player's only copy with it.
    static constexpr const char* kUnreadableKey = "world_save_v1_unreadable";
    // The longest world save text read; a longer one is refused unparsed (and kept aside).
    static constexpr size_t kMaxSaveBytes = 4 * 1024 * 1024;

    // Writes the JSON text of data, built before the call returns; a write the store refuses is
    // logged.
    static QCoro::Task<void> save(WorldSaveData data);
    // None when there is no save or its text does not read; such a text is kept under
    // kUnreadableKey (replacing an older one) and logged.
    static QCoro::Task<std::optional<WorldSaveData>> load();
    static QCoro::Task<void> clear();
    static QCoro::Task<void> setPersist(bool on);
    // False when absent or unreadable.
    static QCoro::Task<bool> persistEnabled();

    // The save's text and back, as save and load use them; decode throws with the reason.
    static std::string encode(const WorldSaveData& data);
    static WorldSaveData decode(const std::string& text);
};

} // namespace zd
