/*
 * Builds a full card selection from a catalogue deck and puts it into a game configuration for the
 * computer sides that need one. withPersonalityDecks walks both sides, skips those played by a
 * human, without a personality or with cards of their own, and asks personalityDeck for the rest.
 * A side for which no deck can be built keeps its settings as they were.
 */
#include "game/ai/personality_deck.h"

#include "game/ai/ai_personality.h"

#include <unordered_map>

namespace zd {

std::optional<SideCardSelection> personalityDeck(const std::string& personalityId,
                                                 const InsertionOrderedMap<AiDeck>& catalog,
                                                 const std::vector<CardModelPtr>& pool) {
    const AiDeck* named = catalog.find(personalityId);
    if (named == nullptr || named->personality != personalityId) {
        return std::nullopt;
    }
    std::unordered_map<std::string, CardModelPtr> byId;
    for (const CardModelPtr& card : pool) {
        if (card) {
            // emplace does not overwrite, which is what makes the first card of a repeated id win.
            byId.emplace(card->id, card);
        }
    }
    const auto lookUp = [&byId](const std::string& id) -> CardModelPtr {
        const auto found = byId.find(id);
        return found == byId.end() ? nullptr : found->second;
    };
    SideCardSelection side;
    side.champion = lookUp(named->champion);
    side.castle = lookUp(named->castle);
    if (named->relic && !named->relic->empty()) {
        side.relic = lookUp(*named->relic);
    }
    std::vector<CardModelPtr> cards;
    for (const auto& [cardId, count] : named->cards.entries()) {
        if (const CardModelPtr card = lookUp(cardId)) {
            // A count of 3 adds the same shared card three times; a count of 0 or less adds none.
            for (int64_t i = 0; i < count; ++i) {
                cards.push_back(card);
            }
        }
    }
    // A missing castle or relic does not reject the deck; those simply stay unset.
    if (!side.champion || cards.empty()) {
        return std::nullopt;
    }
    side.deckCards = std::move(cards);
    return side;
}

GameModeConfig withPersonalityDecks(GameModeConfig config, const InsertionOrderedMap<AiDeck>& catalog,
                                    const std::vector<CardModelPtr>& pool) {
    if (config.isNetworked()) {
        return config;
    }
    const bool localIsPlayer1 = config.isLocalSidePlayer1();
    for (const Player player : {Player::player1, Player::player2}) {
        const bool first = player == Player::player1;
        const AIPersonalityPtr& personality = first ? config.player1Personality : config.player2Personality;
        if ((first ? config.player1IsHuman : config.player2IsHuman) || !personality) {
            continue;
        }
        // The selected cards belong to the local side, the other side's to the opposing one.
        const bool local = first == localIsPlayer1;
        // These are references into the configuration, so the assignments below change the copy
        // that is returned.
        CardModelPtr& champion = local ? config.selectedChampion : config.aiSelectedChampion;
        std::optional<std::vector<CardModelPtr>>& deckCards =
            local ? config.selectedDeckCards : config.aiSelectedDeckCards;
        // Either a champion or a filled deck is enough to leave the side alone; a deck list that
        // is present but empty counts as none.
        if (champion || (deckCards && !deckCards->empty())) {
            continue;
        }
        std::optional<SideCardSelection> deck = personalityDeck(personality->id, catalog, pool);
        if (!deck) {
            continue;
        }
        champion = deck->champion;
        deckCards = std::move(deck->deckCards);
        (local ? config.selectedCastle : config.aiSelectedCastle) = deck->castle;
        (local ? config.selectedRelic : config.aiSelectedRelic) = deck->relic;
    }
    return config;
}

} // namespace zd
