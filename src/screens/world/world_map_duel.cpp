// The map's duels: a beat's "duel." effect sets up a match against a computer deck with the active
// story deck, the match page is fought, its outcome books the vitals, the duel experience and the
// loot, and the dialogue that asked for it goes on at "duel_win" or "duel_loss" once the result
// card is continued. A fallen champion goes through the game over instead.

#include "screens/world/world_map_test_screen_state.h"

#include "data/database_helper.h"
#include "game/ai/ai_personality_manager.h"
#include "game/story/story_deck_store.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/world/world_map_host.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <utility>

namespace zd {

namespace {

// How much duel experience one duel level is worth.
constexpr double kDuelExpPerLevel = 50;

SideCardSelection duelSideCards(ResolvedDeck deck) {
    SideCardSelection side;
    side.champion = std::move(deck.champion);
    side.castle = std::move(deck.castle);
    side.deckCards = std::move(deck.cards);
    side.relic = std::move(deck.relic);
    return side;
}

AIPersonalityPtr duelPersonality(const std::vector<AIPersonalityPtr>& enabled, const std::string& wanted) {
    for (const AIPersonalityPtr& personality : enabled) {
        if (personality && personality->id == wanted) {
            return personality;
        }
    }
    for (const AIPersonalityPtr& personality : enabled) {
        if (personality) {
            return personality;
        }
    }
    return std::make_shared<const AIPersonality>(AIPersonality::defaultPersonality());
}

} // namespace

void WorldMapTestScreenState::_scheduleDuel(const std::string& deckId) {
    // One duel at a time: a second one would push a second match page, and its result would
    // overwrite the first one's dialogue.
    if (m_duelBusy) {
        logLine("[WorldMap] duel already running, ignored: " + deckId);
        return;
    }
    m_duelBusy = true;
    // Taken now, before the beat machine moves past the beat that asked.
    _duelResumeBeats = _beats;
    _duelResumeNpc = _talkingNpc;
    _afterFrame([this, deckId]() { detach(_startDuel(deckId), "[WorldMap] duel"); });
}

QCoro::Task<void> WorldMapTestScreenState::_startDuel(std::string deckId) {
    const std::shared_ptr<bool> alive = m_alive;
    auto giveUp = [this] {
        _duelResumeBeats.clear();
        _duelResumeNpc.reset();
        m_duelBusy = false;
    };
    const AiDeck* found = _aiDecks.find(deckId);
    if (found == nullptr) {
        _toast("Unknown opponent: " + deckId);
        giveUp();
        co_return;
    }
    const AiDeck deck = *found;
    const std::optional<GameModeConfig> config = co_await _buildDuelConfig(deck);
    if (!*alive) {
        co_return;
    }
    if (!config || !m_host.isShown()) {
        giveUp();
        co_return;
    }
    // The line closes while the match is fought; the person stays in the conversation.
    _beats.clear();
    _rebuild();
    const std::optional<DuelOutcome> outcome = co_await m_host.runDuel(*config, deck.battleBeats, deck.postBattleBeats);
    if (!*alive) {
        co_return;
    }
    if (!m_host.isShown()) {
        giveUp();
        co_return;
    }

    const bool victory = outcome && outcome->victory;
    const std::optional<int64_t> hp = outcome ? outcome->championHp : std::nullopt;
    const std::optional<int64_t> mana = outcome ? outcome->championMana : std::nullopt;
    if (hp || mana) {
        if (hp) {
            _vitals.hp = std::clamp(*hp, int64_t{0}, std::max<int64_t>(0, _vitals.maxHp));
        }
        if (mana) {
            _vitals.mana = std::clamp(*mana, int64_t{0}, std::max<int64_t>(0, _vitals.maxMana));
        }
        co_await _vitals.save();
        if (!*alive) {
            co_return;
        }
    }

    if (hp && *hp == 0) {
        // The champion fell: the game over, then straight back to the dialogue's loss.
        co_await _runGameOver();
        if (!*alive) {
            co_return;
        }
        if (m_host.isShown()) {
            resumeDuelBeats("duel_loss");
            _rebuild();
        }
        giveUp();
        co_return;
    }

    if (playSpot) {
        playSpot(victory ? "game_victory" : "game_defeat");
    }
    const int64_t exp = victory ? _duelExp(deck) : 0;
    const int64_t oldLevel = _duelProgress.level;
    _duelProgress.addExp(exp);
    co_await _duelProgress.save();
    if (!*alive) {
        co_return;
    }
    DuelResult result;
    result.victory = victory;
    result.exp = exp;
    if (_duelProgress.level > oldLevel) {
        result.newLevel = _duelProgress.level;
    }
    if (victory) {
        result.loot = _grantLoot(deck);
    }
    _duelResult = std::move(result);
    _rebuild();
}

void WorldMapTestScreenState::_afterDuelResult() {
    const std::optional<DuelResult> result = std::exchange(_duelResult, std::nullopt);
    if (result) {
        resumeDuelBeats(result->victory ? "duel_win" : "duel_loss");
        _duelResumeBeats.clear();
        _duelResumeNpc.reset();
        m_duelBusy = false;
    }
    _rebuild();
}

void WorldMapTestScreenState::resumeDuelBeats(const std::string& label) {
    if (_duelResumeBeats.empty()) {
        return;
    }
    _beats = std::exchange(_duelResumeBeats, StoryBeatList());
    _talkingNpc = std::exchange(_duelResumeNpc, nullptr);
    if (_talkingNpc) {
        _talkingNpc->talking = true;
    }
    _goto(label);
}

QCoro::Task<std::optional<GameModeConfig>> WorldMapTestScreenState::_buildDuelConfig(AiDeck deck) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<std::string> name = co_await StoryDeckStore::activeDeck();
    if (!*alive) {
        co_return std::nullopt;
    }
    // Without a deck to play the player is told why and shown the way: the Cards & Decks panel,
    // whose Deck Builder makes one.
    const auto showTheWay = [this](const std::string& why) {
        _toast(why);
        _showCards = true;
        _rebuild();
    };
    if (!name) {
        showTheWay(kNoActiveDeckMessage);
        co_return std::nullopt;
    }
    std::optional<SavedDeck> row;
    try {
        row = co_await DatabaseHelper::instance().loadDeck(*name);
    } catch (const std::exception& error) {
        logLine("[WorldMap] the active deck could not be read: " + std::string(error.what()));
        row.reset();
    }
    if (!*alive) {
        co_return std::nullopt;
    }
    if (!row) {
        showTheWay("Active deck \"" + *name + "\" not found.");
        co_return std::nullopt;
    }
    const std::optional<std::string> kingId =
        row->kingCardId.empty() ? std::nullopt : std::optional<std::string>(row->kingCardId);
    ResolvedDeck mine = _resolveDeck(row->castleCardId, kingId, row->cardCounts, row->relicCardIds);
    // A single card is no deck to fight with either.
    if (mine.cards.size() < 2) {
        showTheWay(kEmptyDeckMessage);
        co_return std::nullopt;
    }
    ResolvedDeck theirs = _resolveDeck(deck.castle, deck.champion, deck.cards.entries(), deck.relic);

    AIPersonalityManager& personalities = AIPersonalityManager::instance();
    co_await personalities.loadAll();
    if (!*alive) {
        co_return std::nullopt;
    }
    AIPersonalityPtr personality =
        duelPersonality(personalities.enabled(), deck.personality.value_or(kDefaultDuelPersonality));
    // The personality plays the cards; the match names the person who offered it.
    if (personality && _duelResumeNpc && !_duelResumeNpc->name.empty()) {
        auto named = std::make_shared<AIPersonality>(*personality);
        named->character.name = _duelResumeNpc->name;
        named->character.title.clear();
        personality = std::move(named);
    }

    ChampionOverrides overrides;
    overrides.championCardId = kDuelChampionId;
    overrides.championEquipmentIds = _world.loadoutEquipmentIds();
    overrides.championStartHp = _vitals.hp;
    overrides.championStartMana = _vitals.mana;
    co_return GameModeConfig::debugGameplay(personality, duelSideCards(std::move(theirs)), /*humanIsPlayer1=*/true,
                                            duelSideCards(std::move(mine)), std::move(overrides));
}

ResolvedDeck WorldMapTestScreenState::_resolveDeck(const std::optional<std::string>& castleId,
                                                   const std::optional<std::string>& championId,
                                                   const std::vector<std::pair<std::string, int64_t>>& counts,
                                                   const std::optional<std::string>& relicId) const {
    // A later definition of an id replaces an earlier one.
    std::map<std::string, CardModelPtr, std::less<>> byId;
    for (const CardModelPtr& card : _cardPool) {
        if (card) {
            byId[card->id] = card;
        }
    }
    auto lookUp = [&byId](const std::optional<std::string>& id) -> CardModelPtr {
        if (!id) {
            return nullptr;
        }
        const auto it = byId.find(*id);
        return it == byId.end() ? nullptr : it->second;
    };
    ResolvedDeck deck;
    for (const auto& [id, count] : counts) {
        const auto it = byId.find(id);
        if (it == byId.end()) {
            continue;
        }
        for (int64_t copy = 0; copy < count; ++copy) {
            deck.cards.push_back(it->second);
        }
    }
    deck.champion = lookUp(championId);
    deck.castle = lookUp(castleId);
    if (relicId && !relicId->empty()) {
        deck.relic = lookUp(relicId);
    }
    return deck;
}

int64_t WorldMapTestScreenState::_duelExp(const AiDeck& deck) {
    const double exp = std::round(static_cast<double>(deck.duelLevel) * kDuelExpPerLevel * deck.bonusExpModifier);
    // 2^63 itself is out of range; every double below it converts.
    constexpr double kLimit = 9223372036854775808.0;
    if (std::isnan(exp)) {
        return 0;
    }
    if (exp >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (exp <= -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(exp);
}

std::vector<DuelLoot> WorldMapTestScreenState::_grantLoot(const AiDeck& deck) {
    std::vector<DuelLoot> loot;
    if (!deck.rewards) {
        return loot;
    }
    const DuelRewardRoll roll = deck.rewards->roll([this] { return _random.nextDouble(); });
    if (roll.money > 0 && _zone) {
        const ZonePtr zone = _zone;
        const double* held = _wallet.find(zone->currencyId);
        _wallet.set(zone->currencyId, (held ? *held : 0.0) + static_cast<double>(roll.money));
        loot.push_back({_moneyAmount(*zone, static_cast<double>(roll.money)), 1, zone->currencySymbol});
    }
    for (const auto& [id, count] : roll.items) {
        _world.addItem(id, count);
        const auto item = _itemCatalog.find(id);
        if (item == _itemCatalog.end()) {
            loot.push_back({id, count, std::string("❔")});
        } else {
            loot.push_back({item->second.name, count, item->second.icon});
        }
    }
    for (const auto& [id, count] : roll.cards) {
        _collection.add(id, count);
        const CardModelPtr card = _cardDef(id);
        loot.push_back({card ? card->name : id, count, std::nullopt});
    }
    return loot;
}

} // namespace zd
