/*
 * Decides what each player brings to a match: champion, castle, relic and deck. selectMatchSides
 * builds the hero pool, stops with an error when it is empty, indexes the card pool by id and then
 * chooses the four kinds in that order. Champions, castles and relics go through chooseKind; decks
 * come from host lists, saved decks or RandomDeckBuilder. Every step draws from one SeededRandom,
 * so the order and number of shuffles are part of the result: adding, skipping or moving one
 * changes what is chosen after it for the same seed.
 */
#include "game/unified/match_side_selection.h"

#include "platform/log.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace zd {
namespace {

constexpr std::string_view kSelectionTag = "[UnifiedGameController] ";

// A card without stats is never a hero, and a token is refused even when its stats mark it as one.
bool isHeroCard(const CardModel& card) {
    return card.isUnit() && card.stats && card.stats->isHeroUnit && !card.isToken();
}

bool isCastleCard(const CardModel& card) { return card.isUnit() && card.stats && card.stats->is_castle; }

bool isRelicCard(const CardModel& card) { return card.isRelic(); }

// A card without stats counts as one cell. Heroes always have stats, so for them the size decides:
// 1 by 1 passes, 1 by 2 does not.
bool coversOneCell(const CardModel& card) { return !card.stats || (card.stats->width == 1 && card.stats->height == 1); }

std::string nameAndId(const CardModelPtr& card) {
    if (!card) {
        return "none";
    }
    return card->name + " (" + card->id + ")";
}

void say(const std::string& message) { logLine(std::string(kSelectionTag) + message); }

using CardIndexById = std::unordered_map<std::string, CardModelPtr>;

// One kind of card that each player brings one of (champion, castle or relic): where it comes
// from, and how the choice is told.
struct KindChoice {
    // The cards of the kind that a side may be given at random, in pool order.
    const std::vector<CardModelPtr>& pool;
    // Whether a host-given id may stand for the card of that id.
    std::function<bool(const CardModel&)> isOfKind;
    // References into the config and the caller's pool, so a KindChoice must not outlive them.
    // Each one is built and used up within a single choosing function.
    const std::optional<std::string>& p1HostId;
    const std::optional<std::string>& p2HostId;
    const CardModelPtr& selected;
    const CardModelPtr& aiSelected;
    // "Champions", "Castles" or "Relics", for the host line.
    std::string_view hostLineLabel;
    // The host dealt the match and named each side's card of the kind on its own: an empty or
    // absent id means the side has none (castles and relics), never a card of the pool.
    bool eachSideFromItsOwnId = false;
};

// The card a host named for one player: the pool's card of that id when it is of the kind, else
// the first card of the kind's pool (none when that is empty).
CardModelPtr hostCard(const KindChoice& choice, const CardIndexById& byId, const std::string& id) {
    // The lookup goes through the whole card pool and not the kind's own pool, so a host may name
    // a hero that heroPool filtered out. An unknown id, or one of another kind, falls back to the
    // first card without a random draw, which leaves later draws unmoved.
    const auto found = byId.find(id);
    if (found != byId.end() && found->second && choice.isOfKind(*found->second)) {
        return found->second;
    }
    return choice.pool.empty() ? nullptr : choice.pool.front();
}

// Both players' cards of one kind, by the first case that applies: host ids, a selection, or a
// shuffle of the pool. Outside the host case an empty pool gives both players none.
// The card a dealing host named for one side when each side's card comes from its own id: the
// pool's card of that id when it is of the kind, else none.
CardModelPtr ownHostCard(const KindChoice& choice, const CardIndexById& byId, const std::optional<std::string>& id) {
    // An empty id and an absent one both mean the side has none, so unlike hostCard there is no
    // fallback to the pool.
    if (!id || id->empty()) {
        return nullptr;
    }
    const auto found = byId.find(*id);
    return found != byId.end() && found->second && choice.isOfKind(*found->second) ? found->second : nullptr;
}

// Returns player 1's card first, whichever side is local. Host ids and an empty pool use no
// randomness; a selection shuffles the remaining candidates once, and otherwise the whole pool is
// shuffled once.
std::pair<CardModelPtr, CardModelPtr> chooseKind(const KindChoice& choice, const CardIndexById& byId,
                                                 bool localIsPlayer1, SeededRandom& random) {
    if (choice.eachSideFromItsOwnId) {
        say(std::string(choice.hostLineLabel) + " from host: P1=" + choice.p1HostId.value_or("none") +
            ", P2=" + choice.p2HostId.value_or("none"));
        return {ownHostCard(choice, byId, choice.p1HostId), ownHostCard(choice, byId, choice.p2HostId)};
    }
    // Both ids are needed. If only one is set it is ignored, and the choice goes on to the
    // selection or the shuffle.
    if (choice.p1HostId && choice.p2HostId) {
        say(std::string(choice.hostLineLabel) + " from host: P1=" + *choice.p1HostId + ", P2=" + *choice.p2HostId);
        return {hostCard(choice, byId, *choice.p1HostId), hostCard(choice, byId, *choice.p2HostId)};
    }
    // Must come before the cases below, which read the pool's first card without checking. It also
    // means a selected card is not used when the pool has none of its kind.
    if (choice.pool.empty()) {
        return {nullptr, nullptr};
    }
    if (choice.selected || choice.aiSelected) {
        std::unordered_set<std::string> taken;
        // Both selected ids are taken out, so a side that gets a random card does not repeat the
        // other side's choice while another card is left. The match is by id, not by pointer.
        for (const auto& card : {choice.selected, choice.aiSelected}) {
            if (card) {
                taken.insert(card->id);
            }
        }
        std::vector<CardModelPtr> candidates;
        for (const auto& card : choice.pool) {
            if (!taken.contains(card->id)) {
                candidates.push_back(card);
            }
        }
        // Shuffled even when both cards are selected and no candidate is needed. Skipping it then
        // would shift the draws for the kinds and decks that follow.
        random.shuffle(candidates);
        size_t next = 0;
        const auto takeCandidate = [&]() -> CardModelPtr {
            if (next < candidates.size()) {
                return candidates[next++];
            }
            // No candidate is left when the pool holds only the selected card. With one hero in
            // the pool, chosen by the local side, the opponent gets that hero too.
            return choice.pool.front();
        };
        CardModelPtr local = choice.selected ? choice.selected : takeCandidate();
        CardModelPtr opposing = choice.aiSelected ? choice.aiSelected : takeCandidate();
        // Up to here the cards are local and opposing; this turns them into player order.
        if (localIsPlayer1) {
            return {std::move(local), std::move(opposing)};
        }
        return {std::move(opposing), std::move(local)};
    }
    std::vector<CardModelPtr> shuffled = choice.pool;
    random.shuffle(shuffled);
    // With a single card in the pool both players get it.
    return {shuffled[0], shuffled.size() > 1 ? shuffled[1] : shuffled[0]};
}

// The heroes that may be champions: without the scenario's excluded ids and, in a single-cell
// match, without larger heroes, each filter applied only when it leaves a hero.
std::vector<CardModelPtr> heroPool(const std::vector<CardModelPtr>& cardPool, const GameModeConfig& config) {
    std::vector<CardModelPtr> heroes;
    for (const auto& card : cardPool) {
        if (card && isHeroCard(*card)) {
            heroes.push_back(card);
        }
    }
    // Replaces the heroes only when the filter leaves at least one. If none of three heroes fits a
    // single cell, all three stay, so a filter can never empty the pool.
    const auto keepIfAny = [&heroes](const std::function<bool(const CardModel&)>& keep) {
        std::vector<CardModelPtr> kept;
        std::copy_if(heroes.begin(), heroes.end(), std::back_inserter(kept),
                     [&keep](const CardModelPtr& card) { return keep(*card); });
        if (!kept.empty()) {
            heroes = std::move(kept);
        }
    };
    if (config.scenario && !config.scenario->randomDeckExclude.empty()) {
        const std::unordered_set<std::string> excluded(config.scenario->randomDeckExclude.begin(),
                                                       config.scenario->randomDeckExclude.end());
        keepIfAny([&excluded](const CardModel& card) { return !excluded.contains(card.id); });
    }
    // Works on what the exclusion left. If only larger heroes remain after it, this filter has no
    // effect and one of them can become champion.
    if (config.singleTileUnits) {
        keepIfAny(coversOneCell);
    }
    return heroes;
}

// Keeps pool order, which matters because hostCard falls back to the first card.
std::vector<CardModelPtr> poolOf(const std::vector<CardModelPtr>& cardPool, bool (*isOfKind)(const CardModel&)) {
    std::vector<CardModelPtr> cards;
    for (const auto& card : cardPool) {
        if (card && isOfKind(*card)) {
            cards.push_back(card);
        }
    }
    return cards;
}

// A networked match whose host (or game server) dealt both sides and sent their card lists.
bool isDealtByHost(const GameModeConfig& config) {
    // Both lists must be present, but they may be empty. Castles and relics use this to let a side
    // have none; champions do not, so a side there falls back to a hero.
    return config.isNetworked() && config.p1DeckCardIds && config.p2DeckCardIds;
}

void chooseChampions(MatchSides& sides, const std::vector<CardModelPtr>& heroes, const CardIndexById& byId,
                     const GameModeConfig& config, bool localIsPlayer1, SeededRandom& random) {
    const KindChoice choice{heroes,
                            isHeroCard,
                            config.p1ChampionId,
                            config.p2ChampionId,
                            config.selectedChampion,
                            config.aiSelectedChampion,
                            "Champions"};
    std::tie(sides.player1.champion, sides.player2.champion) = chooseKind(choice, byId, localIsPlayer1, random);

    // Applied after the normal choice, so it uses no draw and leaves the opponent's champion as it
    // was, even if that is the same hero. The card comes from the full index, so the hero filters
    // do not apply to it. An unknown id keeps the champion already chosen.
    if (config.championCardId) {
        const auto found = byId.find(*config.championCardId);
        if (found != byId.end() && found->second) {
            (localIsPlayer1 ? sides.player1 : sides.player2).champion = found->second;
            say("Forced champion: " + nameAndId(found->second));
        } else {
            say("WARNING: championCardId \"" + *config.championCardId + "\" not found in card pool");
        }
    }
    say("P1 Champion: " + nameAndId(sides.player1.champion));
    say("P2 Champion: " + nameAndId(sides.player2.champion));
}

void chooseCastles(MatchSides& sides, const std::vector<CardModelPtr>& cardPool, const CardIndexById& byId,
                   const GameModeConfig& config, bool localIsPlayer1, SeededRandom& random) {
    // Leaves both castles null and skips the castle shuffle, so the relics and decks that follow
    // differ from those of a match with castles on the same seed.
    if (config.noCastle) {
        say("No-castle battle: skipping castle selection");
        return;
    }
    const auto castles = poolOf(cardPool, isCastleCard);
    const KindChoice choice{castles,           isCastleCard,          config.p1CastleId,
                            config.p2CastleId, config.selectedCastle, config.aiSelectedCastle,
                            "Castles",         isDealtByHost(config)};
    std::tie(sides.player1.castle, sides.player2.castle) = chooseKind(choice, byId, localIsPlayer1, random);
    // Warns only when both are missing. In a dealt match one side may have no castle, and its line
    // then reads "none".
    if (!sides.player1.castle && !sides.player2.castle) {
        say("WARNING: No castle cards found, using defaults");
        return;
    }
    say("P1 Castle: " + nameAndId(sides.player1.castle));
    say("P2 Castle: " + nameAndId(sides.player2.castle));
}

// Follows the castle choice, but has no setting that skips it. A match without relics goes ahead
// with both left null.
void chooseRelics(MatchSides& sides, const std::vector<CardModelPtr>& cardPool, const CardIndexById& byId,
                  const GameModeConfig& config, bool localIsPlayer1, SeededRandom& random) {
    const auto relics = poolOf(cardPool, isRelicCard);
    const KindChoice choice{relics,           isRelicCard,          config.p1RelicId,
                            config.p2RelicId, config.selectedRelic, config.aiSelectedRelic,
                            "Relics",         isDealtByHost(config)};
    std::tie(sides.player1.relic, sides.player2.relic) = chooseKind(choice, byId, localIsPlayer1, random);
    if (!sides.player1.relic && !sides.player2.relic) {
        say("No relic cards found in card pool");
        return;
    }
    say("P1 Relic: " + nameAndId(sides.player1.relic));
    say("P2 Relic: " + nameAndId(sides.player2.relic));
}

// The pool's cards of the ids in list order; unknown ids are skipped.
std::vector<CardModelPtr> cardsOfIds(const std::vector<std::string>& ids, const CardIndexById& byId) {
    // A repeated id gives one entry each time, all sharing the same card object: for ids a, x, a
    // with x unknown, the deck is two entries of a.
    std::vector<CardModelPtr> cards;
    for (const auto& id : ids) {
        const auto found = byId.find(id);
        if (found != byId.end() && found->second) {
            cards.push_back(found->second);
        }
    }
    return cards;
}

void chooseDecks(MatchSides& sides, const std::vector<CardModelPtr>& cardPool, const CardIndexById& byId,
                 const GameModeConfig& config, bool localIsPlayer1, SeededRandom& random) {
    // Host lists are taken as they are, with no exclusions, no size check and no random draw. One
    // list alone is ignored.
    if (config.p1DeckCardIds && config.p2DeckCardIds) {
        sides.player1.deck = cardsOfIds(*config.p1DeckCardIds, byId);
        sides.player2.deck = cardsOfIds(*config.p2DeckCardIds, byId);
        say("P1 deck: " + std::to_string(sides.player1.deck.size()) + " cards (from host)");
        say("P2 deck: " + std::to_string(sides.player2.deck.size()) + " cards (from host)");
        return;
    }
    // The scenario's exclusions shape only randomly built decks; a saved deck may still contain an
    // excluded card.
    std::unordered_set<std::string> excluded;
    if (config.scenario) {
        excluded.insert(config.scenario->randomDeckExclude.begin(), config.scenario->randomDeckExclude.end());
    }
    std::vector<CardModelPtr> deckPool;
    for (const auto& card : cardPool) {
        if (card && !excluded.contains(card->id)) {
            deckPool.push_back(card);
        }
    }
    const auto deckFor = [&](const std::optional<std::vector<CardModelPtr>>& saved, bool& isSaved) {
        // A saved deck without cards counts as not saved, so that side gets a random one.
        isSaved = saved && !saved->empty();
        return isSaved ? *saved : RandomDeckBuilder::buildDeck(deckPool, random);
    };
    bool localSaved = false;
    bool opposingSaved = false;
    // The local side's deck is built first, so both programs draw the decks in one order.
    auto localDeck = deckFor(config.selectedDeckCards, localSaved);
    auto opposingDeck = deckFor(config.aiSelectedDeckCards, opposingSaved);
    say("Local deck: " + std::to_string(localDeck.size()) + " cards (" + (localSaved ? "saved" : "random") + ")");
    say("Opponent deck: " + std::to_string(opposingDeck.size()) + " cards (" + (opposingSaved ? "saved" : "random") +
        ")");
    if (localIsPlayer1) {
        sides.player1.deck = std::move(localDeck);
        sides.player2.deck = std::move(opposingDeck);
    } else {
        sides.player1.deck = std::move(opposingDeck);
        sides.player2.deck = std::move(localDeck);
    }
}

// Rounds numerator / denominator (both not negative, denominator above 0) to the nearest whole
// number, halves away from zero, without floating-point error.
int64_t roundedShare(int64_t numerator, int64_t denominator) {
    // Adding half the denominator before the integer division does the rounding. For 1250 / 100 it
    // is (2500 + 100) / 200 = 13, and for 1249 / 100 it is 2598 / 200 = 12.
    return (2 * numerator + denominator) / (2 * denominator);
}

// The count is kept apart from the deck's size because the deck collects several kinds of card,
// each with its own target.
void addCopies(std::vector<CardModelPtr>& deck, const CardModelPtr& card, int64_t copies, int64_t& count) {
    for (int64_t i = 0; i < copies; ++i) {
        deck.push_back(card);
    }
    count += copies;
}

// Walks the cards adding up to maxCopies of each until the count reaches the target.
void fillToTarget(std::vector<CardModelPtr>& deck, const std::vector<CardModelPtr>& cards, int64_t maxCopies,
                  int64_t target, int64_t& count) {
    for (const auto& card : cards) {
        if (count >= target) {
            break;
        }
        // The last card is cut to what is still missing. With a target of 25 and 3 copies each,
        // eight cards give 24 and the ninth adds one. There is one pass only, so a short list ends
        // below the target.
        addCopies(deck, card, std::min(maxCopies, target - count), count);
    }
}

// One effect with this exact trigger is enough.
bool paysOffOnKills(const CardModel& card) {
    return std::any_of(card.effects.begin(), card.effects.end(),
                       [](const CardEffect& effect) { return effect.trigger == "on_equipped_unit_kills"; });
}

} // namespace

// The result holds either the sides or an error text. The hero check comes before any draw, so a
// failed call leaves the random source untouched.
MatchSideSelection selectMatchSides(const std::vector<CardModelPtr>& cardPool, const GameModeConfig& config,
                                    SeededRandom& random) {
    const auto heroes = heroPool(cardPool, config);
    if (heroes.empty()) {
        return {std::nullopt, std::string(kNoHeroCardsError)};
    }
    CardIndexById byId;
    for (const auto& card : cardPool) {
        if (card) {
            // If two cards share an id, the later one in the pool is the one found.
            byId.insert_or_assign(card->id, card);
        }
    }
    const bool localIsPlayer1 = config.isLocalSidePlayer1();

    MatchSides sides;
    chooseChampions(sides, heroes, byId, config, localIsPlayer1, random);
    chooseCastles(sides, cardPool, byId, config, localIsPlayer1, random);
    chooseRelics(sides, cardPool, byId, config, localIsPlayer1, random);
    chooseDecks(sides, cardPool, byId, config, localIsPlayer1, random);
    return {std::move(sides), std::nullopt};
}

// Splits the pool into the kinds a deck is built from, leaving out tokens, relics, heroes and
// castles. A unit without stats counts as an ordinary unit.
RandomDeckBuilder::PoolByKind RandomDeckBuilder::shuffledPoolByKind(const std::vector<CardModelPtr>& deckPool,
                                                                    SeededRandom& random) {
    PoolByKind kinds;
    for (const auto& card : deckPool) {
        if (!card || card->isToken() || card->isRelic()) {
            continue;
        }
        if (card->isUnit() && (!card->stats || (!card->stats->isHeroUnit && !card->stats->is_castle))) {
            kinds.units.push_back(card);
        }
        if (card->type == "spell") {
            kinds.spells.push_back(card);
        }
        if (card->isSocket()) {
            kinds.sockets.push_back(card);
        }
        if (card->isItem()) {
            kinds.items.push_back(card);
        }
    }
    // All four shuffles happen on each call, in this order and before the deck size is rolled.
    // Swapping two of them changes the decks a seed gives.
    random.shuffle(kinds.units);
    random.shuffle(kinds.spells);
    random.shuffle(kinds.sockets);
    random.shuffle(kinds.items);
    return kinds;
}

// Shuffles the two groups separately and puts the kill items in front. buildDeck takes one copy of
// each from the front, so with a target of 2 and a single kill item, the deck gets that item and
// one random other. The items must not be null, which shuffledPoolByKind ensures.
std::vector<CardModelPtr> RandomDeckBuilder::itemsKillersFirst(const std::vector<CardModelPtr>& items,
                                                               SeededRandom& random) {
    std::vector<CardModelPtr> killItems;
    std::vector<CardModelPtr> otherItems;
    for (const auto& item : items) {
        (paysOffOnKills(*item) ? killItems : otherItems).push_back(item);
    }
    random.shuffle(killItems);
    random.shuffle(otherItems);
    killItems.insert(killItems.end(), otherItems.begin(), otherItems.end());
    return killItems;
}

// Rolls a size, splits it into targets per kind and fills each from its shuffled list. A kind that
// runs short is not made up by another; only the minimum size is topped up, with units.
std::vector<CardModelPtr> RandomDeckBuilder::buildDeck(const std::vector<CardModelPtr>& deckPool,
                                                       SeededRandom& random) {
    PoolByKind kinds = shuffledPoolByKind(deckPool, random);
    const std::vector<CardModelPtr>& units = kinds.units;

    const int64_t size = generateBiasedDeckSize(random);
    const Targets targets = targetsForSize(size);

    std::vector<CardModelPtr> deck;
    int64_t unitCount = 0;
    int64_t spellCount = 0;
    int64_t itemCount = 0;
    int64_t socketCount = 0;
    fillToTarget(deck, units, 3, targets.units, unitCount);
    fillToTarget(deck, kinds.spells, 2, targets.spells, spellCount);
    fillToTarget(deck, itemsKillersFirst(kinds.items, random), 1, targets.items, itemCount);
    fillToTarget(deck, kinds.sockets, 2, targets.sockets, socketCount);

    // A pool short of cards still gives a playable deck.
    while (static_cast<int64_t>(deck.size()) < kMinDeckSize && !units.empty()) {
        // Picks at random with no limit on copies, so a small pool can exceed three of one unit.
        // Without any units the loop does not run and the deck may stay below the minimum.
        addCopies(deck, units[static_cast<size_t>(random.nextInt(static_cast<int64_t>(units.size())))], 1, unitCount);
    }
    // Until here the deck is grouped by kind, units first, so without this shuffle the early draws
    // would be nearly all units.
    random.shuffle(deck);
    // The target is the rolled size; the real size differs from it when a kind ran short.
    logLine("[DeckBuilder] Built deck with " + std::to_string(deck.size()) + " cards (target: " + std::to_string(size) +
            ", units: " + std::to_string(unitCount) + ", spells: " + std::to_string(spellCount) +
            ", items: " + std::to_string(itemCount) + ", sockets: " + std::to_string(socketCount) + ")");
    return deck;
}

// Uses exactly one draw.
int64_t RandomDeckBuilder::generateBiasedDeckSize(SeededRandom& random) { return deckSizeForRoll(random.nextDouble()); }

int64_t RandomDeckBuilder::deckSizeForRoll(double r) {
    // Cubing the roll favours small decks. A roll of 0.2 gives 0.32, rounded to 0 extra cards; 0.5
    // gives 5 and 0.9 gives 29.16, rounded to 29.
    const auto size = static_cast<int64_t>(std::llround(r * r * r * 40.0)) + kMinDeckSize;
    return std::clamp(size, kMinDeckSize, kMaxDeckSize);
}

// Size 40 splits into 24 units, 10 spells, 2 items and 4 sockets.
RandomDeckBuilder::Targets RandomDeckBuilder::targetsForSize(int64_t size) {
    Targets targets;
    targets.units = roundedShare(size * 60, 100);
    targets.spells = roundedShare(size * 25, 100);
    targets.items = roundedShare(size * 5, 100);
    // Sockets take the remainder, so the four targets always add up to the size. For 50 the others
    // round to 30, 13 and 3, leaving 4; rounding a tenth for sockets would give 5 and a total of
    // 51.
    targets.sockets = size - targets.units - targets.spells - targets.items;
    return targets;
}

} // namespace zd
