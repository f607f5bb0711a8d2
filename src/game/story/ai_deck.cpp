/*
 * Reads computer decks from JSON and rolls what a win against one drops. Loading runs from the
 * outside in: loadAiDeckCatalog passes each file's root to AiDeck::fromJson, which passes nested
 * objects on to the reward and drop readers together with their paths, so an error can name the
 * exact place. Rolling is separate from loading and needs only the parsed values and the caller's
 * source of numbers.
 */
#include "game/story/ai_deck.h"

#include "game/story/catalogue_files.h"
#include "game/story/story_json.h"

#include <nlohmann/json.hpp>

namespace zd {

namespace {

// A missing list gives no drops, the same as an empty one.
std::vector<DuelDrop> readDrops(const storyjson::StoryFields& fields, std::string_view key) {
    std::vector<DuelDrop> drops;
    for (const auto& element : fields.objects(key).value_or(std::vector<storyjson::StoryFields::Element>{})) {
        drops.push_back(DuelDrop::fromJson(*element.value, element.path));
    }
    return drops;
}

// The drops of one list that happen, by id.
CountMap rollDrops(const std::vector<DuelDrop>& drops, const std::function<double()>& uniform) {
    CountMap won;
    for (const DuelDrop& drop : drops) {
        // A sure drop takes no draw; any other takes one, a chance of 0 or less too.
        const bool drops = drop.chance >= 1.0 || uniform() < drop.chance;
        if (drops) {
            // An id may stand in the list more than once, and each entry rolls for itself. Entries
            // of 2 and 3 copies that both drop add up to 5; set alone would keep only the 3.
            const int64_t* held = won.find(drop.id);
            won.set(drop.id, (held ? *held : 0) + drop.count);
        }
    }
    return won;
}

} // namespace

// Every key is optional: an entry with nothing but an id is one copy that always drops.
DuelDrop DuelDrop::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields fields(json, path);
    DuelDrop drop;
    drop.id = fields.text("id").value_or("");
    drop.count = fields.truncatedInteger("count").value_or(1);
    drop.chance = fields.number("chance").value_or(1.0);
    return drop;
}

DuelRewards DuelRewards::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields fields(json, path);
    DuelRewards rewards;
    rewards.money = fields.truncatedInteger("money").value_or(0);
    rewards.items = readDrops(fields, "items");
    rewards.cards = readDrops(fields, "cards");
    return rewards;
}

DuelRewardRoll DuelRewards::roll(const std::function<double()>& uniform) const {
    DuelRewardRoll result;
    // Both lists draw from the same source, so the items must stay first for a given sequence to
    // give the same result. With one item and one card at chance 0.5 and the numbers 0.3 then 0.7,
    // the item drops and the card does not; rolled the other way round, only the card would.
    result.items = rollDrops(items, uniform);
    result.cards = rollDrops(cards, uniform);
    result.money = money;
    return result;
}

AiDeck AiDeck::fromJson(const Json& json, const std::string& path) {
    const storyjson::StoryFields fields(json, path);
    AiDeck deck;
    // Decks without an id all share "?", so the catalogue keeps just the first of them.
    deck.id = fields.text("id").value_or("?");
    // Shown by editors only; checked all the same.
    fields.text("name");
    deck.duelLevel = fields.truncatedInteger("duelLevel").value_or(1);
    deck.bonusExpModifier = fields.number("bonusExpModifier").value_or(1.0);
    deck.personality = fields.text("personality");
    deck.champion = fields.text("champion").value_or("");
    deck.castle = fields.text("castle").value_or("");
    deck.relic = fields.text("relic");
    if (const auto cards = fields.objects("cards")) {
        for (const auto& element : *cards) {
            const storyjson::StoryFields card(*element.value, element.path);
            // An element without a card names nothing to count.
            if (const std::optional<std::string> id = card.text("id")) {
                // A card listed twice keeps its last count, not the sum, because set replaces the
                // earlier one.
                deck.cards.set(*id, card.truncatedInteger("count").value_or(1));
            }
        }
    }
    if (const auto beats = fields.objects("battleBeats")) {
        deck.battleBeats.reserve(beats->size());
        for (const auto& element : *beats) {
            deck.battleBeats.add(BattleBeat::fromJson(*element.value, element.path));
        }
    }
    if (const auto post = fields.find("postBattleBeats")) {
        deck.postBattleBeats = PostBattleBeats::fromJson(*post.value, post.path);
    }
    // Rewards stay unset when the deck has none, which keeps that case distinct from a rewards
    // object with nothing in it.
    if (const auto rewards = fields.find("rewards")) {
        deck.rewards = DuelRewards::fromJson(*rewards.value, rewards.path);
    }
    return deck;
}

QCoro::Task<InsertionOrderedMap<AiDeck>> loadAiDeckCatalog() {
    InsertionOrderedMap<AiDeck> decks;
    forEachCatalogueFile("assets/ai_decks/", [&](const Json& root) -> std::string {
        AiDeck deck = AiDeck::fromJson(root);
        // The id is copied out first because the deck is moved into the map below, yet the id is
        // still needed for the return.
        const std::string id = deck.id;
        if (!decks.contains(id)) {
            decks.set(id, std::move(deck));
        }
        // The id is returned for a duplicate too, so that forEachCatalogueFile can tell that an
        // earlier file gave it.
        return id;
    });
    co_return decks;
}

} // namespace zd
