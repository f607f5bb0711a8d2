/*
 * Runs the spells that need code of their own, chosen by effect name: a poker contest over the
 * decks, tile upgrades, summoned tokens and structures, a karma tally, a position swap and the
 * destruction of sockets. install hooks execute into the spell executor, which then hands over the
 * name, the effect and the activation. Handlers check their inputs first and fizzle with a log
 * line or message when something is missing; otherwise they change the shared game state and
 * report through the executor's onStateChanged. Those that wait take a life guard before the wait
 * and test it afterwards, before touching any member.
 */
#include "game/spells/special_spell_effects.h"

#include "game/ai_controller.h"
#include "game/core/board/footprint.h"
#include "game/core/systems/effect_values.h"
#include "game/engine/match_context.h"
#include "game/game_state.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/log/game_action_log.h"
#include "game/spells/damage_effect_executor.h"
#include "game/spells/spell_effect_executor.h"
#include "game/spells/spell_text.h"
#include "platform/async.h"
#include "platform/number_format.h"
#include "vfx/vfx_controller.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <numeric>
#include <set>

namespace zd {

namespace {

std::string number(int64_t value) { return formatNumber(value); }

// The effect's value when it is a text.
std::optional<std::string> textValue(const CardEffect& effect) {
    // Token and upgrade ids arrive this way. A number, a map or a missing value gives nothing,
    // which the callers treat as a fizzle.
    const auto value = effect.effectiveValue();
    if (!value) {
        return std::nullopt;
    }
    if (const Json* json = std::get_if<Json>(&*value); json && json->is_string()) {
        return json->get<std::string>();
    }
    return std::nullopt;
}

// A "passive" "builder" effect whose value map lists the material under "materials".
bool buildsWith(const CardModel& card, const std::string& material) {
    for (const CardEffect& effect : card.effects) {
        if (effect.trigger != "passive" || effect.effect != "builder") {
            continue;
        }
        const auto value = effect.effectiveValue();
        // A value of another kind than JSON, or JSON that is not an object, only rules out this
        // one effect; the search goes on with the card's next effect.
        const Json* map = value ? std::get_if<Json>(&*value) : nullptr;
        if (!map || !map->is_object()) {
            continue;
        }
        const Json* materials = entryOf(*map, "materials");
        if (materials && materials->is_array() &&
            std::find(materials->begin(), materials->end(), Json(material)) != materials->end()) {
            return true;
        }
    }
    return false;
}

// Gives each card as its name with its poker face in brackets, separated by commas, for the two
// lines that reveal the hands.
std::string cardsText(const std::vector<PokerCard>& cards) {
    std::string text;
    for (const auto& card : cards) {
        if (!text.empty()) {
            text += ", ";
        }
        text += card.card->name + " (" + card.display() + ")";
    }
    return text;
}

// The front of the vector is the top of the deck. The deck must hold at least count cards, or the
// iterators run past its end; the gambit checks this before it calls.
std::vector<CardModelPtr> takeTop(std::vector<CardModelPtr>& deck, std::size_t count) {
    std::vector<CardModelPtr> taken(deck.begin(), deck.begin() + static_cast<std::ptrdiff_t>(count));
    deck.erase(deck.begin(), deck.begin() + static_cast<std::ptrdiff_t>(count));
    return taken;
}

// Puts the cards at the bottom of the deck and leaves the source as it is, so the same cards can
// still be named in messages and logs.
void appendAll(std::vector<CardModelPtr>& to, const std::vector<CardModelPtr>& cards) {
    to.insert(to.end(), cards.begin(), cards.end());
}

// The unit registered on the cell, or null.
std::shared_ptr<UnitOnBoard> unitAt(const GameState& state, const Position& cell) {
    // A unit larger than one cell is registered on each cell of its footprint, so it is found from
    // any of them, and two different cells can give the same unit.
    const auto it = state.unitsByCell.find(cell);
    return it == state.unitsByCell.end() ? nullptr : it->second;
}

} // namespace

// Keeps references to the match's state, hooks and executor, so these must outlive this object.
// The hitsplat and visual effect controllers are pointers that may be null and are tested before
// use.
SpecialSpellEffects::SpecialSpellEffects(MatchContext& context, SpellEffectExecutor& executor)
    : m_state(context.gameState), m_hooks(context.hooks), m_executor(executor), m_hitsplats(context.hitsplatController),
      m_vfx(context.vfxController), m_life(context.guard()) {}

SpecialSpellEffects::~SpecialSpellEffects() = default;

void SpecialSpellEffects::install() {
    // The callback captures this object by pointer, so it may only be called while this object
    // lives.
    m_executor.onSpecialEffect = [this](const std::string& name, const CardEffect& effect,
                                        const CardActivation& activation) -> QCoro::Task<void> {
        return execute(name, effect, activation);
    };
}

// The arguments are taken by value because a coroutine can be suspended after its caller's own
// objects are gone; the copies live in the coroutine's frame. Handlers that wait are awaited, so
// the spell is not finished before they are. An unknown name only leaves a log line.
QCoro::Task<void> SpecialSpellEffects::execute(std::string name, CardEffect effect, CardActivation activation) {
    const Player caster = activation.player;
    if (name == "poker_gambit") {
        co_await _executePokerGambitEffect();
    } else if (name == "place_tile_upgrade") {
        _executePlaceTileUpgradeEffect(effect, caster, activation);
    } else if (name == "summon_hostile_token") {
        _executeSummonHostileTokenEffect(effect, caster);
    } else if (name == "summon_structure") {
        _executeSummonStructureEffect(effect, caster, activation);
    } else if (name == "karmic_balance") {
        _executeKarmicBalanceEffect(effect, activation.targetUnit);
    } else if (name == "swap_positions") {
        co_await _executeSwapPositionsEffect(effect, activation);
    } else if (name == "destroy_zerith_socket") {
        co_await _executeDestroyZerithSocketEffect(caster, activation);
    } else if (name == "destroy_two_zerith_sockets") {
        co_await _executeDestroyTwoZerithSocketsEffect(caster, activation);
    } else {
        _log("[SpellEffect] Special spell effect not handled: " + name);
    }
}

// --- Poker gambit ---

std::vector<int> SpecialSpellEffects::autoSelectBest3(const std::vector<CardModelPtr>& cards) {
    // Sorts positions, not cards, so that the result can be used as kept indices. The stable sort
    // keeps deck order among equal costs: costs 2, 5, 3, 5, 1 give the indices 1, 3, 2. Fewer than
    // three cards give all of them.
    std::vector<int> indices(cards.size());
    std::iota(indices.begin(), indices.end(), 0);
    std::stable_sort(indices.begin(), indices.end(),
                     [&cards](int a, int b) { return cards[a]->cost > cards[b]->cost; });
    indices.resize(std::min<std::size_t>(indices.size(), 3));
    return indices;
}

// Compares the top five cards of both decks as poker hands. The winner keeps some of their own
// five in hand and the rest go back into the deck; the loser gets all five back. On a tie all
// cards return and each player draws one.
QCoro::Task<void> SpecialSpellEffects::_executePokerGambitEffect() {
    const LifeGuard alive = m_life.guard();
    PlayerState& one = m_state.player1;
    PlayerState& two = m_state.player2;
    // Tested for both decks before a card is taken, so a fizzle leaves both as they were.
    if (one.deck.size() < 5 || two.deck.size() < 5) {
        _log("[SpellEffect] poker_gambit: Not enough cards in deck(s) (fizzle)");
        _say("Joker's Gambit fizzled (not enough cards in deck)");
        co_return;
    }
    // From here the ten cards are in no deck and no hand until one of the outcomes below puts them
    // back. An early return added in between would lose them to the match.
    const std::vector<CardModelPtr> oneCards = takeTop(one.deck, 5);
    const std::vector<CardModelPtr> twoCards = takeTop(two.deck, 5);
    PokerGambitState gambit;
    // The poker cards keep the order of the taken cards, so an index into the shown hand also fits
    // the taken cards.
    for (const auto& card : oneCards) {
        gambit.playerCards.push_back(cardToPokerCard(card));
    }
    for (const auto& card : twoCards) {
        gambit.enemyCards.push_back(cardToPokerCard(card));
    }
    gambit.playerResult = evaluateHand(gambit.playerCards);
    gambit.enemyResult = evaluateHand(gambit.enemyCards);
    // Above zero means player one has the better hand, below zero player two, and zero is a tie.
    gambit.comparison = compareHands(gambit.playerResult, gambit.enemyResult);
    const int comparison = gambit.comparison;

    _say("Joker's Gambit reveals the top 5 cards!");
    m_state.messages.push_back("  Your hand: " + cardsText(gambit.playerCards));
    _say(gambit.playerResult.description);
    m_state.messages.push_back("  Enemy hand: " + cardsText(gambit.enemyCards));
    _say(gambit.enemyResult.description);
    if (m_state.structuredLog) {
        m_state.structuredLog->log(ActionCategory::effect, "Your hand: " + gambit.playerResult.description,
                                   GameActionOptions{}.withIsPlayer1(true).withCards(oneCards));
        m_state.structuredLog->log(ActionCategory::effect, "Enemy hand: " + gambit.enemyResult.description,
                                   GameActionOptions{}.withIsPlayer1(false).withCards(twoCards));
    }

    // Without a random generator the decks keep their order, with the returned cards at the
    // bottom.
    const auto shuffle = [this](std::vector<CardModelPtr>& deck) {
        if (m_state.random) {
            m_state.random->shuffle(deck);
        }
    };
    // The dialog waits only for a person's pick; every other outcome is applied before it opens,
    // so a program that shows the contest and one that shows nothing take the same cards and
    // shuffles at the same point of the match.
    const bool personPicks = comparison > 0 && m_executor.onPokerGambit && m_executor.personPicksPokerGambitCards &&
                             m_executor.personPicksPokerGambitCards();

    if (comparison != 0) {
        const bool playerOneWon = comparison > 0;
        PlayerState& winner = playerOneWon ? one : two;
        PlayerState& loser = playerOneWon ? two : one;
        const std::vector<CardModelPtr>& winnerCards = playerOneWon ? oneCards : twoCards;
        const std::vector<CardModelPtr>& loserCards = playerOneWon ? twoCards : oneCards;
        const std::string word = playerOneWon ? "You" : "Enemy";
        _say(word + " win" + (playerOneWon ? "" : "s") + "!");

        std::vector<int> kept;
        if (personPicks) {
            // The spell stands still here until the dialog is answered. The match can end in the
            // meantime, so the guard is tested before any member or player state is used again.
            const PokerGambitDialogResult answer = co_await m_executor.onPokerGambit(gambit);
            if (!alive) {
                co_return;
            }
            // A dialog closed without a choice counts as the automatic pick.
            kept = answer.keptIndices ? *answer.keptIndices : autoSelectBest3(winnerCards);
        } else {
            kept = autoSelectBest3(winnerCards);
        }
        // As a set, a repeated index counts once, and an index outside 0 to 4 matches no card in
        // the loop below.
        const std::set<int> keptSet(kept.begin(), kept.end());
        std::vector<CardModelPtr> added;
        for (int i = 0; i < static_cast<int>(winnerCards.size()); ++i) {
            if (keptSet.contains(i)) {
                winner.hand.push_back(winnerCards[i]);
                added.push_back(winnerCards[i]);
                _say(word + " added " + winnerCards[i]->name + " to hand");
            } else {
                // With three cards kept, the other two come back here, so no card is lost.
                winner.deck.push_back(winnerCards[i]);
            }
        }
        if (!added.empty() && m_state.structuredLog) {
            m_state.structuredLog->log(ActionCategory::card,
                                       word + " added " + number(static_cast<int64_t>(added.size())) + " cards to hand",
                                       GameActionOptions{}.withIsPlayer1(playerOneWon).withCards(added));
        }
        appendAll(loser.deck, loserCards);
        // Both shuffles draw from the same generator, so their order, winner first, is part of the
        // outcome. Swapping them would give other decks from the same random state.
        shuffle(winner.deck);
        shuffle(loser.deck);
        _say("Remaining cards shuffled back into decks");
    } else {
        _say("It's a tie! Both players draw 1 card.");
        // The cards go back and are shuffled in before the draw, so the card drawn can be any from
        // the whole deck and not just the next one below the five.
        appendAll(one.deck, oneCards);
        appendAll(two.deck, twoCards);
        shuffle(one.deck);
        shuffle(two.deck);
        if (one.drawCard()) {
            _say("You drew a card");
        }
        if (two.drawCard()) {
            _say("Enemy drew a card");
        }
    }
    _log("[SpellEffect] poker_gambit: Complete (comparison=" + number(comparison) + ")");
    _stateChanged();
    // Reached on a tie, when the enemy won, and when no person chooses. The cards have been dealt
    // by then, so the dialog's answer is not used.
    if (!personPicks && m_executor.onPokerGambit) {
        // Only shown: the spell and the match go on while the dialog is open.
        detach(m_executor.onPokerGambit(gambit), "pokerGambitDisplay");
    }
}

// --- Tile upgrades ---

void SpecialSpellEffects::_executePlaceTileUpgradeEffect(const CardEffect& effect, Player caster,
                                                         const CardActivation& activation) {
    // All the checks come before the first change, so a fizzled upgrade leaves tile and vision as
    // they were.
    if (!activation.targetPosition) {
        _log("[SpellEffect] place_tile_upgrade: No target position (fizzle)");
        _say("Tile upgrade spell fizzled (no position)");
        return;
    }
    const Position cell = *activation.targetPosition;
    Tile* tile = m_state.getTile(cell);
    if (!tile) {
        _log("[SpellEffect] place_tile_upgrade: No tile at " + cell.toString() + " (fizzle)");
        _say("Tile upgrade spell fizzled (no tile)");
        return;
    }
    // An upgrade already on the tile is never replaced, whichever side placed it.
    if (tile->upgrade) {
        _log("[SpellEffect] place_tile_upgrade: Tile already has upgrade (fizzle)");
        _say("Tile upgrade spell fizzled (tile already upgraded)");
        return;
    }
    // Two ids are known here. Any other text, or a value that is no text, leaves the upgrade empty
    // and the spell fizzles below.
    const auto id = textValue(effect);
    std::optional<TileUpgrade> upgrade;
    if (id == "wood_bridge") {
        upgrade = TileUpgrade::woodBridge(caster);
    } else if (id == "bush") {
        upgrade = TileUpgrade::bush(caster);
    }
    if (!upgrade) {
        _log("[SpellEffect] place_tile_upgrade: Unknown upgrade ID: " + id.value_or("null"));
        _say("Tile upgrade spell fizzled (unknown upgrade)");
        return;
    }
    // The name is read first because the upgrade is moved into the tile on the next line.
    const std::string name = upgrade->displayName();
    tile->upgrade = std::move(*upgrade);
    m_state.noteTerrainChange();
    _playVfx(effect, "summon_structure", cell);
    // Worked out after the upgrade is in place, so that the new terrain counts.
    _recomputeVision();
    _log("[SpellEffect] place_tile_upgrade: Placed " + name + " at " + cell.toString());
    _say("Placed " + name + " at " + cell.toString());

    if (id == "wood_bridge") {
        bool builderNear = false;
        // Looks for a unit of the caster, on a cell sharing an edge with the bridge, that builds
        // with wood. The first one ends the search: several builders still give one refund.
        for (const Position& next : cell.orthogonalNeighbors()) {
            const auto unit = unitAt(m_state, next);
            if (unit && unit->owner == caster && buildsWith(*unit->card, "wood")) {
                builderNear = true;
                break;
            }
        }
        if (PlayerState* side = m_state.playerStateOrNull(caster); builderNear && side) {
            // The refund stops at the maximum: 3 of 5 becomes 4, and 5 of 5 stays 5. The inner max
            // keeps the upper bound from falling below 0, since std::clamp is undefined when its
            // bounds are reversed.
            side->currentFlow = std::clamp<int64_t>(side->currentFlow + 1, 0, std::max<int64_t>(side->maxFlow, 0));
            _log("[SpellEffect] Builder refund: +1 Flow (now " + number(side->currentFlow) + ")");
            _say("Builder refund: +1 Flow");
        }
    }
    _stateChanged();
}

// --- Hostile token ---

std::vector<Position> SpecialSpellEffects::getHostileTokenSpawnPositions() const {
    // Tokens keep away from the walls of both players. A wall on row 4, column 4 bars rows 3 to 5
    // in columns 3 to 5. Neighbours beyond the board's edge may land in the set, but they do no
    // harm because only board cells are looked up.
    std::set<std::pair<int, int>> forbidden;
    for (const Player side : {Player::player1, Player::player2}) {
        for (const Position& wall : m_state.getWallPositions(side)) {
            forbidden.insert({wall.row, wall.col});
            for (const Position& next : wall.allNeighbors()) {
                forbidden.insert({next.row, next.col});
            }
        }
    }
    std::vector<Position> cells;
    const int size = m_state.boardSquareSize();
    // Cells are collected row by row, always in the same order. The caller picks by a random
    // index, so another order would choose another cell from the same random number.
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            const Position cell(row, col);
            const Tile* tile = m_state.getTile(cell);
            if (tile && tile->type == TileType::grass && !forbidden.contains({row, col}) &&
                !m_state.unitsByCell.contains(cell)) {
                cells.push_back(cell);
            }
        }
    }
    return cells;
}

// Puts a unit that belongs to neither player on a random free grass cell away from the walls. The
// token's card comes from the executor's lookup by the id in the effect's value.
void SpecialSpellEffects::_executeSummonHostileTokenEffect(const CardEffect& effect, Player caster) {
    const auto tokenId = textValue(effect);
    if (!tokenId) {
        _log("[SpellEffect] summon_hostile_token: No token ID in effect");
        _say("Haunted Grounds fizzled (no token ID)");
        return;
    }
    // An unset lookup counts the same as an unknown id: the card is null and the spell fizzles.
    const CardModelPtr card = m_executor.getTokenCard ? m_executor.getTokenCard(*tokenId) : nullptr;
    if (!card) {
        _log("[SpellEffect] summon_hostile_token: Token card not found: " + *tokenId);
        _say("Haunted Grounds fizzled (token not found)");
        return;
    }
    const std::vector<Position> cells = getHostileTokenSpawnPositions();
    // A match without a random generator also ends here. The empty list must be caught before the
    // draw, which needs at least one cell to choose from.
    if (cells.empty() || !m_state.random) {
        _log("[SpellEffect] summon_hostile_token: No valid grass tiles available");
        _say("Haunted Grounds fizzled (no valid tiles)");
        return;
    }
    // The match's generator: both programs of a networked match pick the same cell.
    const Position cell = cells[static_cast<std::size_t>(m_state.random->nextInt(static_cast<int64_t>(cells.size())))];
    _playVfx(effect, "summon_portal_black", cell);
    // No owner is given, which is what makes the token hostile to both sides.
    auto unit = std::make_shared<UnitOnBoard>(card, m_state.generateInstanceId("hostile_token"), std::nullopt, cell);
    unit->applyCardPassives();
    if (!m_state.placeUnit(unit, cell)) {
        _log("[SpellEffect] summon_hostile_token: Placement refused at " + cell.toString() + " (fizzle)");
        _say("Haunted Grounds fizzled (no valid tiles)");
        return;
    }
    _recomputeVision();
    // Asked after vision has been worked out again with the token on the board. The cell is named
    // in the message only if the caster can see it.
    const bool visible = m_state.isVisibleTo(cell, caster);
    _say(visible ? "A Restless Specter materialized at " + cell.toString() + "!"
                 : std::string("A Restless Specter materialized somewhere on the battlefield..."));
    _log("[SpellEffect] summon_hostile_token: Placed " + card->name + " at " + cell.toString() +
         " (visible to caster: " + (visible ? "true" : "false") + ")");
    _stateChanged();
}

// --- Structures ---

void SpecialSpellEffects::_executeSummonStructureEffect(const CardEffect& effect, Player caster,
                                                        const CardActivation& activation) {
    // Needs a chosen cell, a free one, and a known token, tested in that order; each failure has
    // its own message and changes nothing.
    if (!activation.targetPosition) {
        _log("[SpellEffect] summon_structure: No target position (fizzle)");
        _say("Structure spell fizzled (no position)");
        return;
    }
    const Position cell = *activation.targetPosition;
    // Covers the chosen cell only. The rest of a larger footprint is left to placeUnit further
    // down.
    if (m_state.unitsByCell.contains(cell)) {
        _log("[SpellEffect] summon_structure: Position occupied (fizzle)");
        _say("Structure spell fizzled (position occupied)");
        return;
    }
    const auto tokenId = textValue(effect);
    if (!tokenId) {
        _log("[SpellEffect] summon_structure: No token ID in effect");
        _say("Structure spell fizzled (no token ID)");
        return;
    }
    const CardModelPtr card = m_executor.getTokenCard ? m_executor.getTokenCard(*tokenId) : nullptr;
    if (!card) {
        _log("[SpellEffect] summon_structure: Token card not found: " + *tokenId);
        _say("Structure spell fizzled (token not found)");
        return;
    }
    _playVfx(effect, "summon_structure", cell);
    // The caster's side becomes part of the instance id, and the caster owns the structure, unlike
    // the hostile token.
    const std::string prefix = std::string(toString(caster)) + "_token";
    auto unit = std::make_shared<UnitOnBoard>(card, m_state.generateInstanceId(prefix), caster, cell);
    // Cards with this flag get a status effect and a visible buff that counts down. A card without
    // stats is treated as not having the flag.
    if (card->stats && card->stats->autoNova) {
        unit->addStatusEffect("auto_nova");
        BuffDebuffInstance timer(m_state.generateInstanceId("buff"), BuffDebuffType::buff, BuffDebuffCategory::magical,
                                 "Fire Totem Timer", DurationMode::battleBased, m_state.turnNumber, 0);
        timer.description = "This totem will self-destruct when the timer expires";
        timer.sourceCardId = card->id;
        timer.sourceName = card->name;
        timer.iconId = "buff_fire_totem_timer";
        // Remaining and maximum start equal, so the timer begins full at 3.
        timer.remainingDuration = 3;
        timer.maxDuration = 3;
        // Keeps the countdown from being dispelled, which would otherwise leave the structure
        // standing without its timer.
        timer.canBeDispelled = false;
        timer.visibleToEnemy = true;
        timer.expireVfxId = "explosion_fire";
        timer.onExpireEffect = "destroy_unit";
        // Added before placement, so the unit never stands on the board without its timer.
        unit->addBuff(std::move(timer));
    }
    if (!m_state.placeUnit(unit, cell)) {
        // Off the board, blocked or too small for the footprint: nothing was summoned.
        _log("[SpellEffect] summon_structure: Placement refused at " + cell.toString() + " (fizzle)");
        _say("Structure spell fizzled (cannot place)");
        return;
    }
    _recomputeVision();
    _log("[SpellEffect] summon_structure: Placed " + card->name + " at " + cell.toString());
    _say("Summoned " + card->name + " at " + cell.toString());
    _stateChanged();
}

// --- Karmic balance ---

void SpecialSpellEffects::_executeKarmicBalanceEffect(const CardEffect& effect,
                                                      const std::shared_ptr<UnitOnBoard>& target) {
    // Adds up the karma of both discard piles and heals the target by a positive sum or damages it
    // by a negative one.
    if (!target) {
        _log("[SpellEffect] karmic_balance: No target (fizzle)");
        _say("Karmic Balance fizzled (no target)");
        return;
    }
    // The target is looked up again on the board. Comparing instance ids catches both a unit that
    // was removed and another one now standing on its cell.
    const auto unit = unitAt(m_state, target->position);
    if (!unit || unit->instanceId != target->instanceId) {
        _log("[SpellEffect] karmic_balance: Target no longer exists (fizzle)");
        _say("Karmic Balance fizzled (target removed)");
        return;
    }
    const int64_t p1 = AIController::calculateKarmaScore(m_state.player1.discardPile);
    const int64_t p2 = AIController::calculateKarmaScore(m_state.player2.discardPile);
    // The scores have signs and can cancel out: 4 and -1 heal for 3, 4 and -7 deal 3 damage, and 5
    // and -5 do nothing.
    const int64_t remainder = p1 + p2;
    _log("[SpellEffect] karmic_balance: p1=" + number(p1) + ", p2=" + number(p2) + ", remainder=" + number(remainder));
    _say("Karma tally: P1=" + number(p1) + ", P2=" + number(p2) + ", remainder=" + number(remainder));
    const std::string& name = unit->card->name;
    if (remainder >= 1) {
        _playVfx(effect, "ability_heal_large", unit->position);
        const int64_t before = unit->currentHp;
        unit->heal(remainder);
        // The message shows what was really gained. A unit with 18 of 20 hit points and a sum of 6
        // reads as healed for 2, and at full health the line is still written, with 0.
        const int64_t gained = unit->currentHp - before;
        _say("Karmic Balance healed " + name + " for " + number(gained) + " HP (" + number(before) + " \u2192 " +
             number(unit->currentHp) + ")");
        if (m_hitsplats) {
            m_hitsplats->showHealing(gained, unit->position, unit->instanceId);
        }
    } else if (remainder < 0) {
        _playVfx(effect, "ability_damage_large", unit->position);
        // Turned positive here because damage and its display take the size of the loss.
        const int64_t amount = -remainder;
        const int64_t before = unit->currentHp;
        unit->takeRawDamage(amount);
        _say("Karmic Balance dealt " + number(amount) + " psychic damage to " + name + " (" + number(before) +
             " \u2192 " + number(unit->currentHp) + ")");
        if (m_hitsplats) {
            m_hitsplats->showRawDamage(amount, unit->position, unit->instanceId);
        }
        if (unit->currentHp < 1) {
            _say(name + " was destroyed!");
            // The unit leaves the board before the check for the end of the match, so the check
            // runs on the board without it.
            m_state.removeUnit(unit);
            DamageEffectExecutor::checkGameOver(m_state);
        }
    } else {
        _log("[SpellEffect] karmic_balance: Remainder is 0, fizzle");
        _say("Karmic Balance fizzled (karma in perfect balance)");
        if (m_vfx) {
            m_vfx->play("default_damage", unit->position);
        }
    }
    _stateChanged();
}

// --- Planar swap ---

QCoro::Task<void> SpecialSpellEffects::_executeSwapPositionsEffect(CardEffect effect, CardActivation activation) {
    // Taken before the wait, so that the code after it can tell whether this object still exists.
    const LifeGuard alive = m_life.guard();
    if (!activation.targetUnit || !activation.swapTargetUnit) {
        _log("[SpellEffect] swap_positions: Missing swap targets");
        _say("Planar Swap fizzled (missing targets)");
        co_return;
    }
    // The cells are remembered as they are at the start, and both lookups below go through them.
    // The activation's own pointers say nothing about whether the units are still on the board.
    const Position firstCell = activation.targetUnit->position;
    const Position secondCell = activation.swapTargetUnit->position;
    // Used before and after the wait. It fills both pointers from the board even when it returns
    // false, so they must not be used after a failure.
    const auto stillThere = [this, firstCell, secondCell](std::shared_ptr<UnitOnBoard>& first,
                                                          std::shared_ptr<UnitOnBoard>& second) {
        first = unitAt(m_state, firstCell);
        second = unitAt(m_state, secondCell);
        return first && second;
    };
    std::shared_ptr<UnitOnBoard> first;
    std::shared_ptr<UnitOnBoard> second;
    if (!stillThere(first, second)) {
        _log("[SpellEffect] swap_positions: Target unit no longer exists (fizzle)");
        _say("Planar Swap fizzled (target removed)");
        co_return;
    }
    // There is no fallback here: an effect without its own visual shows none, but the wait that
    // follows happens all the same.
    if (effect.vfx) {
        _playVfx(effect, effect.vfx->vfx_id, first->position);
        _playVfx(effect, effect.vfx->vfx_id, second->position);
    }
    co_await pause(400, alive);
    if (!alive) {
        co_return;
    }
    // The board may have changed during the wait.
    const auto expectedFirst = first;
    const auto expectedSecond = second;
    // Having some unit on each cell is not enough; they must be the very units seen before the
    // wait. If one moved off and another took its place, the swap fizzles.
    if (!stillThere(first, second) || first != expectedFirst || second != expectedSecond) {
        _log("[SpellEffect] swap_positions: Target unit no longer exists (fizzle)");
        _say("Planar Swap fizzled (target removed)");
        co_return;
    }
    // Two targets can turn out to be one unit, and swapping it with itself would still use up its
    // attack below.
    if (first == second) {
        _log("[SpellEffect] swap_positions: Both targets are the same unit (fizzle)");
        _say("Planar Swap fizzled (missing targets)");
        co_return;
    }
    // Both cells are copied now because the positions are overwritten during the swap, and the log
    // line at the end still needs the old ones.
    const Position firstFrom = first->position;
    const Position secondFrom = second->position;
    // Every cell of each footprint moves with its unit; the new footprints must lie on
    // enterable tiles and touch no third unit.
    const auto firstNew = computeFootprint(secondFrom, static_cast<int>(first->width), static_cast<int>(first->height));
    // Each unit takes over the other's position but keeps its own width and height, so units of
    // different size cover other cells than the partner did.
    const auto secondNew =
        computeFootprint(firstFrom, static_cast<int>(second->width), static_cast<int>(second->height));
    const int size = m_state.boardSquareSize();
    const auto fits = [&](const std::vector<Position>& cells) {
        for (const Position& cell : cells) {
            const Tile* tile = m_state.getTile(cell);
            if (cell.row < 0 || cell.col < 0 || cell.row >= size || cell.col >= size || !tile ||
                !tile->canBeEntered()) {
                return false;
            }
            const auto occupant = unitAt(m_state, cell);
            // The two units themselves do not count as obstacles, since both leave their cells in
            // the swap.
            if (occupant && occupant != first && occupant != second) {
                return false;
            }
        }
        return true;
    };
    // The test above treats the cells of both units as free, so it cannot notice that the two new
    // footprints collide with each other. With units of different size close together that can
    // happen, hence this separate test.
    const bool overlap = std::any_of(firstNew.begin(), firstNew.end(), [&secondNew](const Position& cell) {
        return std::find(secondNew.begin(), secondNew.end(), cell) != secondNew.end();
    });
    if (overlap || !fits(firstNew) || !fits(secondNew)) {
        _log("[SpellEffect] swap_positions: Footprints do not fit after the swap (fizzle)");
        _say("Planar Swap fizzled (no room)");
        co_return;
    }
    // Nothing fizzles after this point, so the board is never left half swapped.
    m_state.noteBoardChange();
    // Both units are erased before either is entered again. Otherwise erasing the second would
    // wipe out cells just given to the first. It also has to happen before the positions change,
    // because the occupied cells follow from the position.
    for (const Position& cell : first->getOccupiedPositions()) {
        m_state.unitsByCell.erase(cell);
    }
    for (const Position& cell : second->getOccupiedPositions()) {
        m_state.unitsByCell.erase(cell);
    }
    first->position = secondFrom;
    second->position = firstFrom;
    // Now gives the cells at the new position, so the map and the units agree again.
    for (const Position& cell : first->getOccupiedPositions()) {
        m_state.unitsByCell.insert_or_assign(cell, first);
    }
    for (const Position& cell : second->getOccupiedPositions()) {
        m_state.unitsByCell.insert_or_assign(cell, second);
    }
    // Set for both units, whichever side they belong to, so the swap costs each its attack.
    first->hasAttacked = true;
    second->hasAttacked = true;
    // Both units see from their new cells, and the auras they give and take follow them now.
    _recomputeVision();
    m_hooks.recalculateAuras();
    _say("Swapped " + first->card->name + " and " + second->card->name + "!");
    _log("[SpellEffect] swap_positions: Swapped " + first->card->name + " at " + firstFrom.toString() + " with " +
         second->card->name + " at " + secondFrom.toString());
    _stateChanged();
}

// --- Socket destruction ---

bool SpecialSpellEffects::_destroySocket(Player owner, int64_t slot, const std::string& logPrefix,
                                         CardModelPtr& destroyed) {
    // Empties one socket and moves its card to the discard pile of the socket's owner. False means
    // that nothing was changed and the output card was not set: unknown player, slot outside 0 to
    // socketSlotCount - 1, or an empty socket.
    PlayerState* side = m_state.playerStateOrNull(owner);
    if (!side || slot < 0 || slot >= PlayerState::socketSlotCount) {
        return false;
    }
    auto& entry = side->socketSlots[static_cast<std::size_t>(slot)];
    if (!entry || !entry->card) {
        return false;
    }
    // The card is copied out before the slot is cleared, because the entry that held it is gone
    // after reset.
    destroyed = entry->card;
    entry.reset();
    side->discardPile.push_back(destroyed);
    _say("Destroyed " + destroyed->name + " from " + side->name + "'s Zerith Socket!");
    _log(logPrefix + "Destroyed " + destroyed->name + " from slot " + number(slot));
    return true;
}

QCoro::Task<void> SpecialSpellEffects::_announceSocketDestroyed(CardModelPtr card, Player owner, Player caster) {
    const LifeGuard alive = m_life.guard();
    // The change is reported before the wait, so the socket is already shown empty when the
    // announcement follows.
    _stateChanged();
    co_await pause(1000, alive);
    // The executor is reached through this object, so the guard has to be tested before the
    // callback is looked up.
    if (!alive) {
        co_return;
    }
    if (m_executor.onSocketDestroyed) {
        m_executor.onSocketDestroyed(card, owner, caster);
    }
}

QCoro::Task<void> SpecialSpellEffects::_executeDestroyZerithSocketEffect(Player caster, CardActivation activation) {
    // Owner and slot are both needed; with either one missing the spell ends with a log line but
    // no message to the players.
    if (!activation.targetSocketOwner || !activation.targetSocketSlot) {
        _log("[SpellEffect] destroy_zerith_socket: No socket target specified");
        co_return;
    }
    const Player owner = *activation.targetSocketOwner;
    const int64_t slot = *activation.targetSocketSlot;
    CardModelPtr destroyed;
    // Every refusal is reported as an empty socket, an unknown player or a slot out of range
    // included.
    if (!_destroySocket(owner, slot, "[SpellEffect] destroy_zerith_socket: ", destroyed)) {
        _log("[SpellEffect] destroy_zerith_socket: Target socket slot " + number(slot) + " is empty (fizzle)");
        _say("Zerith Severance fizzled (socket empty)");
        co_return;
    }
    co_await _announceSocketDestroyed(destroyed, owner, caster);
}

QCoro::Task<void> SpecialSpellEffects::_executeDestroyTwoZerithSocketsEffect(Player caster, CardActivation activation) {
    const LifeGuard alive = m_life.guard();
    const std::string prefix = "[SpellEffect] destroy_two_zerith_sockets: ";
    const std::pair<std::optional<Player>, std::optional<int64_t>> targets[] = {
        {activation.targetSocketOwner, activation.targetSocketSlot},
        {activation.targetSocketOwner2, activation.targetSocketSlot2},
    };
    // The targets are handled one after the other, with the announcement and its wait finished
    // before the second socket is touched. A target that is missing or already empty is skipped
    // without a message, so naming the same socket twice destroys one card.
    for (const auto& [owner, slot] : targets) {
        // The announcement also returns normally when the match ended during its wait, so the
        // guard is asked again before the second socket is reached through this object.
        if (!alive) {
            co_return;
        }
        CardModelPtr destroyed;
        if (owner && slot && _destroySocket(*owner, *slot, prefix, destroyed)) {
            co_await _announceSocketDestroyed(destroyed, *owner, caster);
        }
    }
}

// --- Helpers ---

void SpecialSpellEffects::_playVfx(const CardEffect& effect, const std::string& fallback, const Position& cell) {
    if (!m_vfx) {
        return;
    }
    // The effect's own visual wins; a missing or empty id falls back to the one the handler names.
    const std::string id = effect.vfx && !effect.vfx->vfx_id.empty() ? effect.vfx->vfx_id : fallback;
    m_vfx->play(id, cell);
}

void SpecialSpellEffects::_recomputeVision() { m_state.calculateVisionForBothSides(); }

void SpecialSpellEffects::_stateChanged() {
    // The callback is optional, so a match without a listener runs the same rules.
    if (m_executor.onStateChanged) {
        m_executor.onStateChanged();
    }
}

void SpecialSpellEffects::_log(const std::string& text) const { m_executor.log(text); }

// These lines go to the match's messages, marked with the spell arrow, while _log goes through the
// executor's log.
void SpecialSpellEffects::_say(const std::string& line) { m_state.messages.push_back(kSpellArrow + line); }

} // namespace zd
