/*
 * Keeps how many copies of each card a player owns, and builds that from the starter set or from
 * saved JSON. A card that is not in the map counts as zero. Later changes go through add, which
 * works out the new total and leaves storing it to setCount.
 */
#include "game/story/card_collection.h"

#include "game/story/story_json.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace zd {

namespace {

// Pads the number with zeros to three digits: 21 gives "unit_black_021". The number must not print
// longer than three characters, because the unsigned subtraction would wrap round.
std::string starterUnitId(int number) {
    std::string digits = std::to_string(number);
    return "unit_black_" + std::string(3 - digits.size(), '0') + digits;
}

} // namespace

CardCollection CardCollection::fresh() {
    CardCollection collection;
    collection.cards.set("hero_king_hearts", 1);
    collection.cards.set("castle_king_hearts", 1);
    collection.cards.set("relic_zerith_wellspring", 1);
    for (const char* spell : {"spell_black_046", "spell_black_049", "spell_black_050"}) {
        collection.cards.set(spell, 4);
    }
    // Every unit starts at four; the first two have more. 029 is not part of it.
    for (int number = 21; number <= 33; ++number) {
        if (number != 29) {
            collection.cards.set(starterUnitId(number), 4);
        }
    }
    // These must come after the loop, which would otherwise set both back to four.
    collection.cards.set(starterUnitId(21), 8);
    collection.cards.set(starterUnitId(22), 6);
    return collection;
}

CardCollection CardCollection::fromJson(const Json& json) {
    CardCollection collection;
    const storyjson::StoryFields fields(json, "");
    const auto found = fields.find("cards");
    if (!found) {
        // Without a "cards" key the collection is empty; the starter cards come from fresh alone.
        return collection;
    }
    const Json& cards = storyjson::readObject(*found.value, found.path);
    for (const auto& [id, count] : cards.items()) {
        collection.cards.set(id, storyjson::readTruncatedInteger(count, storyjson::childPath(found.path, id)));
    }
    return collection;
}

Json CardCollection::toJson() const {
    Json counts = Json::object();
    for (const auto& [id, count] : cards) {
        counts[id] = count;
    }
    Json json = Json::object();
    json["cards"] = std::move(counts);
    return json;
}

int64_t CardCollection::countOf(const std::string& cardId) const {
    const int64_t* count = cards.find(cardId);
    return count ? *count : 0;
}

void CardCollection::add(const std::string& cardId, int64_t delta) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const int64_t held = countOf(cardId);
    int64_t sum = 0;
    // Signed overflow is undefined, so the limit is tested before adding, and the total stops
    // there. With held at kMax - 1 and a delta of 5, held exceeds kMax - 5 and the sum becomes
    // kMax.
    if (delta > 0 && held > kMax - delta) {
        sum = kMax;
    } else if (delta < 0 && held < kMin - delta) {
        sum = kMin;
    } else {
        sum = held + delta;
    }
    setCount(cardId, sum);
}

// A count of zero or less removes the entry, so no debt is carried over: taking 5 from 3 copies
// leaves none, and adding 1 afterwards gives 1.
void CardCollection::setCount(const std::string& cardId, int64_t count) {
    if (count > 0) {
        cards.set(cardId, count);
    } else {
        cards.erase(cardId);
    }
}

} // namespace zd
