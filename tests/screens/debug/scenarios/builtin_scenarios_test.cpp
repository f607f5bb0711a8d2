// The built-in test scenarios: every one of them set up as a real match with the shipped cards
// and equipment, the families against the catalogue's table, the standard layout and the story
// boards' terrain.

#include "game/core/systems/battle_ability_system.h"
#include "game/core/systems/combat_system.h"
#include "game/engine/card_activation_executor.h"
#include "game/engine/item_system_executor.h"
#include "game/engine/turn_manager.h"
#include "game/sim/headless_match.h"
#include "game/unified/controller_test_support.h"
#include "models/shipped_card_set.h"
#include "platform/files.h"
#include "platform/json_text.h"
#include "screens/debug/scenarios/definitions/akazuken_scenarios.h"
#include "screens/debug/scenarios/definitions/battle_ability_scenarios.h"
#include "screens/debug/scenarios/definitions/multi_attack_scenarios.h"
#include "screens/debug/scenarios/definitions/multi_tile_scenarios.h"
#include "screens/debug/scenarios/definitions/scenario_conventions.h"
#include "screens/debug/scenarios/definitions/scripted_ai_scenarios.h"
#include "screens/debug/scenarios/definitions/story_battle_scenarios.h"
#include "screens/debug/scenarios/definitions/water_movement_scenarios.h"
#include "screens/debug/scenarios/scenario_definitions.h"
#include "screens/debug/widgets/hand_card_flags.h"
#include "screens/debug/widgets/popup_rules.h"
#include "screens/world/equipment.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

// The shipped cards, read once for every case, as the match screen hands them to the controller.
const std::vector<CardModelPtr>& builtInTestPool() {
    static const std::vector<CardModelPtr> pool = [] {
        std::string error;
        const auto cards = HeadlessCardSet::load(test::shippedAssets(), &error);
        EXPECT_TRUE(cards) << error;
        return cards ? cards->all() : std::vector<CardModelPtr>{};
    }();
    return pool;
}

bool poolHasCard(const std::string& id) {
    const auto& pool = builtInTestPool();
    return std::any_of(pool.begin(), pool.end(), [&](const CardModelPtr& card) { return card && card->id == id; });
}

const EquipmentCatalog& shippedEquipment() {
    static const EquipmentCatalog catalog = readEquipmentCatalog(test::shippedAssets());
    return catalog;
}

std::vector<ScenarioDefinition> joinedFamilies() {
    std::vector<ScenarioDefinition> joined;
    for (const BuiltInScenarioFamily& family : builtInFamilies()) {
        joined.insert(joined.end(), family.scenarios().begin(), family.scenarios().end());
    }
    return joined;
}

std::vector<std::string> builtInIds() {
    std::vector<std::string> ids;
    for (const ScenarioDefinition& scenario : joinedFamilies()) {
        ids.push_back(scenario.id);
    }
    return ids;
}

const ScenarioDefinition& builtInById(const std::string& id) {
    static const std::vector<ScenarioDefinition> all = joinedFamilies();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const ScenarioDefinition& each) { return each.id == id; });
    EXPECT_NE(found, all.end()) << id;
    return *found;
}

std::vector<std::string> cardIdsOf(const std::vector<CardModelPtr>& cards) {
    std::vector<std::string> ids;
    for (const CardModelPtr& card : cards) {
        ids.push_back(card ? card->id : "<null>");
    }
    return ids;
}

std::shared_ptr<UnitOnBoard> unitAt(const GameState& state, const Position& cell) {
    const auto found = state.unitsByCell.find(cell);
    return found == state.unitsByCell.end() ? nullptr : found->second;
}

bool isCastleUnit(const UnitOnBoard& unit) { return unit.card && unit.card->stats && unit.card->stats->is_castle; }

// A scenario set up as the scenario match screen sets it up: a person on player 1, the program's
// default equipment loader, the controller's own hook left empty. The waits are held, so the
// test sees the battle start being scheduled.
struct BuiltInMatch {
    std::unique_ptr<test::HeldTimeController> controller;
    std::vector<std::string> log;

    // player1Champion: the champion card player 1 gets when the scenario leaves the choice to the
    // match.
    static BuiltInMatch start(const ScenarioDefinition& scenario,
                              std::optional<std::string> player1Champion = std::nullopt) {
        LogSilence quiet;
        LogCapture capture;
        BuiltInMatch match;
        GameModeConfig config =
            GameModeConfig::scenarioBattle(nullptr, std::make_shared<const ScenarioDefinition>(scenario));
        config.showPreBattleIntro = false;
        if (!config.championCardId) {
            config.championCardId = std::move(player1Champion);
        }
        match.controller = std::make_unique<test::HeldTimeController>(config);
        test::runTask(match.controller->initialize(builtInTestPool()), std::chrono::seconds(60));
        match.log = capture.lines();
        return match;
    }
    GameState& state() const { return *controller->gameManager->gameState; }
};

class BuiltInScenarioSetUp : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        // As the program installs at start-up.
        UnifiedGameController::setDefaultEquipmentCatalogLoader(loadChampionEquipmentCatalog);
    }
    static void TearDownTestSuite() { UnifiedGameController::setDefaultEquipmentCatalogLoader({}); }
};

TEST_P(BuiltInScenarioSetUp, TheMatchHoldsWhatTheScenarioSays) {
    const ScenarioDefinition& scenario = builtInById(GetParam());
    BuiltInMatch match = BuiltInMatch::start(scenario);
    test::HeldTimeController& controller = *match.controller;
    ASSERT_EQ(controller.errorMessage, std::nullopt);
    ASSERT_FALSE(controller.isLoading);
    GameState& state = match.state();

    // Phase, turn, Flow and gold.
    EXPECT_EQ(state.phase, scenario.startPhase);
    EXPECT_EQ(state.turnNumber, scenario.startTurnNumber);
    EXPECT_EQ(state.player1.currentFlow, scenario.playerFlow);
    EXPECT_EQ(state.player2.currentFlow, scenario.aiFlow);
    EXPECT_EQ(state.player1.gold, scenario.playerGold);
    EXPECT_EQ(state.player2.gold, scenario.aiGold);

    // The board's size.
    const int width = static_cast<int>(scenario.customBoardWidth.value_or(scenario.customBoardSize.value_or(15)));
    const int height = static_cast<int>(scenario.customBoardHeight.value_or(scenario.customBoardSize.value_or(15)));
    EXPECT_EQ(state.boardWidth, width);
    EXPECT_EQ(state.boardHeight, height);

    // Every card id the row names is a shipped card, and every piece of equipment a shipped one.
    for (const ScenarioUnit& entry : scenario.boardUnits) {
        EXPECT_TRUE(poolHasCard(entry.cardId)) << entry.cardId;
        for (const std::string& item : entry.equippedItemIds) {
            EXPECT_TRUE(poolHasCard(item)) << item;
        }
    }
    for (const auto* ids : {&scenario.playerHandCardIds, &scenario.aiHandCardIds, &scenario.playerScrapCardIds,
                            &scenario.aiScrapCardIds}) {
        for (const std::string& id : *ids) {
            EXPECT_TRUE(poolHasCard(id)) << id;
        }
    }
    for (const ScenarioSocketCard& socket : scenario.socketedCards) {
        EXPECT_TRUE(poolHasCard(socket.cardId)) << socket.cardId;
    }
    if (scenario.playerChampionCardId) {
        EXPECT_TRUE(poolHasCard(*scenario.playerChampionCardId)) << *scenario.playerChampionCardId;
        ASSERT_TRUE(state.player1.championCard);
        EXPECT_EQ(state.player1.championCard->id, *scenario.playerChampionCardId);
    }
    for (const std::string& id : scenario.championEquipmentIds) {
        EXPECT_NE(shippedEquipment().find(id), nullptr) << id;
    }
    for (const std::string& line : match.log) {
        EXPECT_EQ(line.find("WARNING: equipment"), std::string::npos) << line;
    }

    // The board units, on their cells for their owners with their overrides.
    for (const ScenarioUnit& entry : scenario.boardUnits) {
        SCOPED_TRACE(entry.cardId + " at (" + std::to_string(entry.position.row) + "," +
                     std::to_string(entry.position.col) + ")");
        const auto unit = unitAt(state, entry.position);
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->card->id, entry.cardId);
        EXPECT_EQ(unit->position, entry.position);
        EXPECT_EQ(unit->owner, entry.owner);
        EXPECT_EQ(unit->currentHp, entry.overrideHp.value_or(unit->maxHp()));
        EXPECT_GE(unit->level, 1);
        EXPECT_LE(unit->level, 5);
        if (entry.overrideLevel && unit->card->stats && unit->card->stats->isHeroUnit) {
            EXPECT_EQ(unit->level, std::clamp<int64_t>(*entry.overrideLevel, 1, 5));
        }
        EXPECT_LE(unit->currentMana, unit->maxMana());
        if (entry.overrideMana) {
            EXPECT_EQ(unit->currentMana, std::clamp<int64_t>(*entry.overrideMana, 0, unit->maxMana()));
        }
        for (const std::string& item : entry.equippedItemIds) {
            const bool worn = std::any_of(unit->equippedItems.begin(), unit->equippedItems.end(),
                                          [&](const auto& slot) { return slot.second.card->id == item; });
            EXPECT_TRUE(worn) << item;
        }
    }

    // Champions and castles where the row puts them, or nowhere.
    const auto expectPlaced = [&](const PlayerState& side, Player player, const std::optional<Position>& championAt,
                                  const std::optional<Position>& castleAt) {
        SCOPED_TRACE(std::string(toString(player)));
        if (championAt) {
            ASSERT_TRUE(side.championUnit);
            EXPECT_EQ(side.championUnit->position, *championAt);
            EXPECT_EQ(unitAt(state, *championAt), side.championUnit);
        } else {
            EXPECT_FALSE(side.championUnit && unitAt(state, side.championUnit->position) == side.championUnit);
        }
        if (castleAt) {
            ASSERT_TRUE(side.castleUnit);
            EXPECT_EQ(side.castleUnit->position, *castleAt);
            EXPECT_EQ(unitAt(state, *castleAt), side.castleUnit);
        } else {
            EXPECT_FALSE(side.castleUnit);
            // A castle card may stand as one of the row's board units, never elsewhere.
            for (const auto& unit : state.getPlayerUnits(player)) {
                const bool listed =
                    std::any_of(scenario.boardUnits.begin(), scenario.boardUnits.end(),
                                [&](const ScenarioUnit& entry) { return entry.position == unit->position; });
                EXPECT_FALSE(isCastleUnit(*unit) && !listed) << unit->card->id;
            }
        }
    };
    expectPlaced(state.player1, Player::player1, scenario.playerChampionPos, scenario.playerCastlePos);
    expectPlaced(state.player2, Player::player2, scenario.noEnemyAtStart ? std::nullopt : scenario.aiChampionPos,
                 scenario.noEnemyAtStart ? std::nullopt : scenario.aiCastlePos);

    // Hands, scrap piles, sockets and tiles as listed.
    EXPECT_EQ(cardIdsOf(state.player1.hand), scenario.playerHandCardIds);
    EXPECT_EQ(cardIdsOf(state.player2.hand), scenario.aiHandCardIds);
    EXPECT_EQ(cardIdsOf(state.player1.discardPile), scenario.playerScrapCardIds);
    EXPECT_EQ(cardIdsOf(state.player2.discardPile), scenario.aiScrapCardIds);
    for (const ScenarioSocketCard& socket : scenario.socketedCards) {
        const PlayerState& owner = socket.owner == Player::player1 ? state.player1 : state.player2;
        const bool socketed = std::any_of(owner.socketSlots.begin(), owner.socketSlots.end(), [&](const auto& slot) {
            return slot && slot->card->id == socket.cardId && slot->isFaceUp == socket.isFaceUp &&
                   slot->isEnabled == socket.isEnabled && (!socket.slotIndex || slot->slotIndex == *socket.slotIndex);
        });
        EXPECT_TRUE(socketed) << socket.cardId;
    }
    for (const ScenarioTileOverride& change : scenario.tileOverrides) {
        const Tile* tile = state.getTile(change.position);
        ASSERT_TRUE(tile) << change.position.row << "," << change.position.col;
        EXPECT_EQ(tile->type, change.tileType) << change.position.row << "," << change.position.col;
    }

    // A battle-phase start has its battle order at once; its battle waits for the turns to be
    // started (its host starts them once the match is on screen) and begins 100 ms after that.
    const auto battleWaits = [&] {
        const std::vector<int64_t> waits = controller.waitLengths();
        return std::count(waits.begin(), waits.end(), UnifiedGameController::kScenarioBattleStartMs);
    };
    EXPECT_EQ(battleWaits(), 0) << "nothing of the battle starts before the turns";
    if (scenario.startPhase == GamePhase::battlePhase) {
        EXPECT_FALSE(controller.gameManager->turnManager->battleOrder().empty());
        detach(controller.startTurnProcessing(), "scenario turns");
        EXPECT_EQ(battleWaits(), 1) << "the battle starts a moment after the turns";
    }

    // The match after its first frame is still the match of the row: a battle-phase start holds
    // its battle for a moment (the wait is held here), and a main-phase start is looked at where it
    // first waits for the person, with nothing drawn, gained or started before it.
    const auto expectTheRow = [&] {
        EXPECT_EQ(state.phase, scenario.startPhase);
        EXPECT_EQ(state.turnNumber, scenario.startTurnNumber);
        EXPECT_EQ(cardIdsOf(state.player1.hand), scenario.playerHandCardIds);
        EXPECT_EQ(cardIdsOf(state.player2.hand), scenario.aiHandCardIds);
        EXPECT_EQ(state.player1.currentFlow, scenario.playerFlow);
        EXPECT_EQ(state.player2.currentFlow, scenario.aiFlow);
        EXPECT_EQ(state.player1.gold, scenario.playerGold);
        if (scenario.playerMaxFlow) {
            EXPECT_EQ(state.player1.maxFlow, *scenario.playerMaxFlow);
        }
        for (const ScenarioUnit& entry : scenario.boardUnits) {
            const auto unit = unitAt(state, entry.position);
            ASSERT_TRUE(unit) << entry.cardId << " at (" << entry.position.row << "," << entry.position.col << ")";
            EXPECT_EQ(unit->card->id, entry.cardId);
            EXPECT_EQ(unit->owner, entry.owner);
            EXPECT_EQ(unit->currentHp, entry.overrideHp.value_or(unit->maxHp())) << entry.cardId;
        }
    };
    {
        LogSilence quiet;
        LogCapture turnLog;
        if (scenario.startPhase == GamePhase::battlePhase) {
            test::spinUntil([] { return false; }, std::chrono::milliseconds(5));
            expectTheRow();
        }
        controller.holdWaits = false;
        for (std::size_t index = 0; index < controller.waits.size(); ++index) {
            controller.endWait(index);
        }
        test::runTask(controller.startTurnProcessing(), std::chrono::seconds(10));
        EXPECT_TRUE(controller.turnProcessingStarted);
        EXPECT_EQ(controller.errorMessage, std::nullopt);
        if (scenario.startPhase == GamePhase::mainPhase) {
            const TurnManager& turns = *controller.gameManager->turnManager;
            EXPECT_TRUE(test::spinUntil([&] { return turns.isWaitingForPlayerAction || state.isGameOver(); }));
            EXPECT_EQ(state.currentPlayer, Player::player1);
            expectTheRow();
            for (const std::string& line : turnLog.lines()) {
                EXPECT_EQ(line.find(" drew "), std::string::npos) << line;
            }
        }
        controller.dispose();
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BuiltInScenarioSetUp, ::testing::ValuesIn(builtInIds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A few of the catalogue's own promises, on the real match.
TEST_F(BuiltInScenarioSetUp, TheMatchesKeepTheCataloguesPromises) {
    {
        const BuiltInMatch match = BuiltInMatch::start(builtInById("mana_override_clamp"));
        const GameState& state = match.state();
        const auto healer = unitAt(state, Position(12, 6));
        const auto withoutMana = unitAt(state, Position(12, 8));
        ASSERT_TRUE(healer && withoutMana);
        EXPECT_EQ(healer->currentMana, 6);
        EXPECT_EQ(healer->maxMana(), 6);
        EXPECT_EQ(withoutMana->currentMana, 0);
        match.controller->dispose();
    }
    {
        const BuiltInMatch match = BuiltInMatch::start(builtInById("mana_insufficient_flow"));
        EXPECT_EQ(match.state().player1.currentFlow, 0);
        EXPECT_EQ(match.state().player2.currentFlow, 5);
        match.controller->dispose();
    }
    {
        // The story duel plays on the ordinary board, without castles.
        const BuiltInMatch match = BuiltInMatch::start(builtInById("story_nocastle_duel"));
        const GameState& state = match.state();
        EXPECT_EQ(state.boardWidth, 15);
        EXPECT_EQ(state.boardHeight, 15);
        EXPECT_TRUE(state.noCastle);
        EXPECT_FALSE(state.player1.castleUnit);
        EXPECT_FALSE(state.player2.castleUnit);
        EXPECT_TRUE(state.player1.championUnit && state.player2.championUnit);
        match.controller->dispose();
    }
    {
        // The Fool wears the four pieces on the large boards.
        const BuiltInMatch match = BuiltInMatch::start(builtInById("story_grand_battlefield"));
        const GameState& state = match.state();
        EXPECT_EQ(state.championEquipmentStatMods,
                  (StatMap{{"voidAtk", 2}, {"magicAtk", -1}, {"hp", 3}, {"magicDef", 1}, {"move", 1}, {"mana", 2}}));
        EXPECT_EQ(state.championEquipmentAbilities, (std::vector<std::string>{"first_strike", "lifesteal"}));
        match.controller->dispose();
    }
}

// One move of a scenario's point, played through the match's game manager: an attack by the
// unit on one cell on the unit on another (made that unit's battle turn first), or the first
// activated ability of the unit on a cell.
struct OutcomeStep {
    enum class Kind { attack, ability };
    Kind kind;
    Position actor;
    Position target;
    // The refusal expected; "" is success, "*" any refusal.
    std::string refusal;
    // For an attack: whether the target's hit points fall.
    std::optional<bool> targetHurt;
};

struct OutcomeRow {
    std::string id;
    std::vector<OutcomeStep> steps;
    int64_t player1Gold;
    int64_t player2Gold;
    // Hit points of the units on these cells at the end.
    std::vector<std::pair<Position, int64_t>> hpAt;
    // Player 1's socket slot checked at the end: the card it still holds ("" for an empty slot),
    // face up or down; and the cards in player 1's scrap pile.
    std::optional<int64_t> socketSlot;
    std::string socketCard;
    bool socketFaceUp = false;
    std::vector<std::string> player1Scrap;
    // A log fragment that must not appear.
    std::string absentLine;
};

OutcomeStep outcomeAttack(Position actor, Position target, std::optional<bool> hurt = std::nullopt) {
    return {OutcomeStep::Kind::attack, actor, target, "", hurt};
}
OutcomeStep outcomeAbility(Position actor, std::string refusal = "") {
    return {OutcomeStep::Kind::ability, actor, actor, std::move(refusal), std::nullopt};
}

class BuiltInScenarioOutcome : public BuiltInScenarioSetUp {};

TEST_F(BuiltInScenarioOutcome, ThePointOfEachScenarioPlaysAsItsCardsSay) {
    const Position p1Front(13, 7);
    const Position golem(11, 7);
    const std::vector<OutcomeRow> rows{
        {"gold_basic_kill", {outcomeAttack(p1Front, {12, 7})}, 1, 0},
        {"gold_greedy_goblin_basic", {outcomeAttack(p1Front, {12, 7})}, 7, 5},
        {"dagger_drain_champion_hit", {outcomeAttack(p1Front, {12, 7})}, 2, 3},
        {"dagger_drain_zero_gold",
         {outcomeAttack(p1Front, {12, 7})},
         0,
         0,
         {},
         std::nullopt,
         "",
         false,
         {},
         "Counterfeiter's Dagger steals"},
        {"coin_forge_basic", {outcomeAbility(golem)}, 2, 0, {{golem, 6}}},
        {"coin_forge_once_per_main",
         {outcomeAbility(golem), outcomeAbility(golem, "Already used this ability this turn")},
         7,
         0,
         {{golem, 4}}},
        {"coin_forge_full_hp_gate", {outcomeAbility(golem, "Already at full HP")}, 10, 0, {{golem, 6}}},
        {"coin_forge_insufficient_gold", {outcomeAbility(golem, "*")}, 2, 0, {{golem, 3}}},
        {"socket_holy_barrier_oneshot",
         {outcomeAttack({9, 7}, {10, 7}, false), outcomeAttack({9, 7}, {10, 7}, true)},
         0,
         0,
         {},
         0,
         "",
         false,
         {"socket_white_051"}},
        // Two barriers are two socketed cards, and both are ready when the first attack is
        // declared: both answer it in its chain and go to the scrap pile, so the second attack lands.
        {"socket_holy_barrier_multiple",
         {outcomeAttack({9, 7}, {10, 7}, false), outcomeAttack({9, 7}, {10, 7}, true)},
         0,
         0,
         {},
         1,
         "",
         false,
         {"socket_white_051", "socket_white_051"}},
        {"socket_soul_shield_non_champion",
         {outcomeAttack({9, 7}, {10, 7}, true)},
         0,
         0,
         {},
         0,
         "socket_white_063",
         false},
    };
    for (const OutcomeRow& row : rows) {
        SCOPED_TRACE(row.id);
        // A champion whose card earns nothing from kills, so that the gold is the bounties' alone.
        const BuiltInMatch match = BuiltInMatch::start(builtInById(row.id), "hero_jack_diamonds");
        ASSERT_EQ(match.controller->errorMessage, std::nullopt);
        GameState& state = match.state();
        GameManager& manager = *match.controller->gameManager;
        LogSilence quiet;
        LogCapture log;
        if (state.phase == GamePhase::battlePhase) {
            // What the scenario's battle does first, 100 ms after its turns start: the sockets
            // leave their cooldown.
            state.player1.exitAllSocketCooldowns();
            state.player2.exitAllSocketCooldowns();
        }
        for (const OutcomeStep& step : row.steps) {
            const auto actor = unitAt(state, step.actor);
            ASSERT_TRUE(actor) << step.actor.row << "," << step.actor.col;
            std::optional<std::string> refusal;
            if (step.kind == OutcomeStep::Kind::attack) {
                const auto target = unitAt(state, step.target);
                ASSERT_TRUE(target) << step.target.row << "," << step.target.col;
                const int64_t hpBefore = target->currentHp;
                // The attacker's battle turn.
                state.currentPlayer = *actor->owner;
                manager.turnManager->currentBattleUnit = actor;
                actor->hasAttacked = false;
                // As the match plays an attack: with its chain, its item effects and its animation.
                refusal = test::runTask(manager.attackWithUnitAnimated(actor, target), std::chrono::seconds(20));
                if (step.targetHurt) {
                    EXPECT_EQ(target->currentHp < hpBefore, *step.targetHurt)
                        << "HP " << hpBefore << " -> " << target->currentHp;
                }
            } else {
                refusal = manager.useActivatedAbility(actor, 0);
            }
            if (step.refusal.empty()) {
                EXPECT_EQ(refusal, std::nullopt);
            } else if (step.refusal == "*") {
                EXPECT_TRUE(refusal.has_value());
            } else {
                EXPECT_EQ(refusal, step.refusal);
            }
            test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
        }
        const std::string champions =
            "champions " + (state.player1.championCard ? state.player1.championCard->id : std::string("none")) +
            " and " + (state.player2.championCard ? state.player2.championCard->id : std::string("none"));
        EXPECT_EQ(state.player1.gold, row.player1Gold) << champions;
        EXPECT_EQ(state.player2.gold, row.player2Gold) << champions;
        for (const auto& [cell, hp] : row.hpAt) {
            const auto unit = unitAt(state, cell);
            ASSERT_TRUE(unit);
            EXPECT_EQ(unit->currentHp, hp);
        }
        if (row.socketSlot) {
            const auto& slot = state.player1.socketSlots[static_cast<std::size_t>(*row.socketSlot)];
            if (row.socketCard.empty()) {
                EXPECT_FALSE(slot.has_value());
            } else {
                ASSERT_TRUE(slot.has_value());
                EXPECT_EQ(slot->card->id, row.socketCard);
                EXPECT_EQ(slot->isFaceUp, row.socketFaceUp);
            }
            EXPECT_EQ(cardIdsOf(state.player1.discardPile), row.player1Scrap);
        }
        if (!row.absentLine.empty()) {
            EXPECT_FALSE(log.contains(row.absentLine));
        }
        match.controller->dispose();
    }
}

// One cast of player 1's first hand card of an id, on the unit of a cell or without a target,
// through the match's game manager; refused: the cast is expected to be refused.
struct SpellStep {
    std::string cardId;
    std::optional<Position> target;
    bool refused = false;
    // The hand's indices of the cards discarded as the cast's price.
    std::vector<int64_t> discards;
};

struct SpellRow {
    std::string id;
    std::vector<SpellStep> casts;
    int64_t player1Flow;
    int64_t player1Gold;
    std::size_t handSize;
    // Hit points of the units on these cells at the end; a cell with 0 is empty.
    std::vector<std::pair<Position, int64_t>> hpAt;
};

// The first card of the hand with that id, or none.
CardModelPtr handCard(const PlayerState& side, const std::string& id) {
    for (const CardModelPtr& card : side.hand) {
        if (card && card->id == id) {
            return card;
        }
    }
    return nullptr;
}

TEST_F(BuiltInScenarioOutcome, SpellsCastAsTheirCardsSay) {
    const std::vector<SpellRow> rows{
        // Each of player 1's units heals 3, never above its maximum; no enemy heals. Its 4 Flow are
        // paid without the cap that the single-target spells' payment applies (15 -> 11).
        {"spell_mass_heal_test",
         {{"spell_white_044"}},
         11,
         0,
         1,
         {{Position(10, 6), 11},
          {Position(10, 8), 8},
          {Position(11, 7), 13},
          {Position(12, 6), 7},
          {Position(12, 8), 6},
          {Position(8, 7), 3},
          {Position(8, 6), 5}}},
        {"spell_holy_light_test", {{"spell_white_041", Position(10, 7)}}, 8, 0, 1, {{Position(10, 7), 12}}},
        // 15 Flow lies above the turn's cap of 10: the first payment brings it down to the cap.
        {"spell_dark_bolt_kill",
         {{"spell_black_046", Position(7, 7)},
          {"spell_black_046", Position(7, 6)},
          {"spell_black_046", Position(7, 8)}},
         6,
         0,
         0,
         {{Position(7, 7), 0}, {Position(7, 6), 0}, {Position(7, 8), 1}}},
        {"spell_sacred_tithe_chain_cast",
         {{"spell_white_sacred_tithe"}, {"spell_white_sacred_tithe"}, {"spell_white_sacred_tithe"}},
         6,
         0,
         1,
         {}},
        {"spell_mercantile_pact_chain_cast",
         {{"spell_neutral_mercantile_pact"}, {"spell_neutral_mercantile_pact"}, {"spell_neutral_mercantile_pact"}},
         2,
         1,
         8,
         {}},
        {"spell_sacred_tithe_insufficient_gold", {{"spell_white_sacred_tithe", std::nullopt, true}}, 5, 3, 1, {}},
        {"spell_mercantile_pact_insufficient_gold",
         {{"spell_neutral_mercantile_pact", std::nullopt, true}},
         5,
         7,
         1,
         {}},
        // No socketed card on either side; no unit but champions and castles to swap.
        {"spell_zerith_severance_empty", {{"spell_neutral_zerith_severance", std::nullopt, true}}, 15, 0, 1, {}},
        {"spell_planar_swap_no_targets", {{"spell_neutral_planar_swap", std::nullopt, true}}, 15, 0, 1, {}},
        // 3 - 1 + 2 Flow; the cast card and the discarded one leave the hand of six.
        {"spell_soul_bargain_test", {{"spell_black_050", std::nullopt, false, {2}}}, 4, 0, 4, {}},
        // The scrap piles' karma adds up to 5 + (-4) = 1: the wounded Jack heals by 1; the 20 Flow
        // come down to the cap of 10 with the payment.
        {"spell_karmic_balance_test",
         {{"spell_neutral_karmic_balance", Position(12, 8)}},
         10,
         0,
         1,
         {{Position(12, 8), 4}}},
    };
    for (const SpellRow& row : rows) {
        SCOPED_TRACE(row.id);
        const BuiltInMatch match = BuiltInMatch::start(builtInById(row.id), "hero_jack_diamonds");
        ASSERT_EQ(match.controller->errorMessage, std::nullopt);
        test::HeldTimeController& controller = *match.controller;
        GameState& state = match.state();
        GameManager& manager = *controller.gameManager;
        LogSilence quiet;
        controller.holdWaits = false;
        for (std::size_t index = 0; index < controller.waits.size(); ++index) {
            controller.endWait(index);
        }
        for (const SpellStep& step : row.casts) {
            SCOPED_TRACE(step.cardId);
            const CardModelPtr card = handCard(state.player1, step.cardId);
            ASSERT_TRUE(card);
            if (step.refused) {
                // Refused where the person meets it: the hand shows the card as not castable.
                EXPECT_FALSE(canAffordCard(state, state.player1, Player::player1, *card) &&
                             hasValidSpellTargets(*card, *controller.state));
                // A Gold price beyond the side's gold is refused by the match too, before anything
                // is paid.
                if (!state.player1.canPayEffectCosts(*card)) {
                    EXPECT_EQ(manager.startCardActivation(card, StartActivationOptions{}), "Not enough Gold");
                }
                continue;
            }
            StartActivationOptions options;
            if (step.target) {
                const auto target = unitAt(state, *step.target);
                ASSERT_TRUE(target);
                options.withTargetUnit(target);
            }
            if (!step.discards.empty()) {
                options.withDiscardedCardIndices(step.discards);
            }
            EXPECT_EQ(manager.startCardActivation(card, options), std::nullopt);
            // The activation is shown, then resolved.
            EXPECT_TRUE(test::spinUntil(
                [&] {
                    return !manager.activationManager->currentActivation() &&
                           manager.activationManager->pendingQueue().empty();
                },
                std::chrono::seconds(10)));
        }
        EXPECT_EQ(state.player1.currentFlow, row.player1Flow);
        EXPECT_EQ(state.player1.gold, row.player1Gold);
        EXPECT_EQ(state.player1.hand.size(), row.handSize);
        for (const auto& [cell, hp] : row.hpAt) {
            const auto unit = unitAt(state, cell);
            if (hp == 0) {
                EXPECT_FALSE(unit && unit->currentHp > 0) << cell.row << "," << cell.col;
            } else {
                ASSERT_TRUE(unit) << cell.row << "," << cell.col;
                EXPECT_EQ(unit->currentHp, hp) << cell.row << "," << cell.col;
            }
        }
        controller.dispose();
    }
}

TEST_F(BuiltInScenarioOutcome, ItemsFindTheirBearersAndFollowTheCycle) {
    {
        // The equip dialog's bearers: both heroes, never the regular unit without item slots.
        const BuiltInMatch match = BuiltInMatch::start(builtInById("item_multiple_targets"), "hero_jack_diamonds");
        GameState& state = match.state();
        const CardModelPtr sword = handCard(state.player1, "item_sword_of_dawn");
        ASSERT_TRUE(sword);
        std::vector<Position> bearers;
        for (const auto& unit : match.controller->gameManager->itemSystemExecutor->getValidEquipTargets(sword)) {
            bearers.push_back(unit->position);
        }
        const auto offered = [&](const Position& cell) {
            return std::find(bearers.begin(), bearers.end(), cell) != bearers.end();
        };
        EXPECT_TRUE(offered(Position(12, 6)));
        EXPECT_TRUE(offered(Position(12, 8)));
        EXPECT_FALSE(offered(Position(11, 7)));
        match.controller->dispose();
    }
    {
        // The blade's Sun bonus (+1 DEF) counts on turn 1 and not on turn 4.
        const BuiltInMatch sun = BuiltInMatch::start(builtInById("sunblade_sun_phase_test"), "hero_jack_diamonds");
        const BuiltInMatch moon = BuiltInMatch::start(builtInById("sunblade_moon_phase_test"), "hero_jack_diamonds");
        const auto sunBearer = unitAt(sun.state(), Position(10, 7));
        const auto moonBearer = unitAt(moon.state(), Position(10, 7));
        ASSERT_TRUE(sunBearer && moonBearer);
        EXPECT_TRUE(sun.state().isSunPhase());
        EXPECT_FALSE(moon.state().isSunPhase());
        EXPECT_EQ(sunBearer->effectiveDefWithItems(), moonBearer->effectiveDefWithItems() + 1);
        sun.controller->dispose();
        moon.controller->dispose();
    }
}

// Steps the attacker beside the target (onto a free cell next to it, as a move would) and
// strikes on its battle turn; the target is expected to die of it.
void strikeFromBeside(GameState& state, GameManager& manager, const std::shared_ptr<UnitOnBoard>& attacker,
                      const std::shared_ptr<UnitOnBoard>& target) {
    for (const Position step : {Position(1, 0), Position(0, -1), Position(0, 1), Position(-1, 0)}) {
        const Position beside(target->position.row + step.row, target->position.col + step.col);
        if (beside == attacker->position ||
            (beside.row >= 0 && beside.col >= 0 && beside.row < state.boardHeight && beside.col < state.boardWidth &&
             !unitAt(state, beside) && state.relocateUnit(attacker, beside))) {
            break;
        }
    }
    state.currentPlayer = Player::player1;
    manager.turnManager->currentBattleUnit = attacker;
    attacker->hasAttacked = false;
    const auto refusal = test::runTask(manager.attackWithUnitAnimated(attacker, target), std::chrono::seconds(20));
    EXPECT_EQ(refusal, std::nullopt);
    test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_FALSE(target->currentHp > 0 && unitAt(state, target->position) == target);
}

// The totem's nova is a battle turn of its own: the scenario's battle runs, player 1's other
// units wait their turns out, and each of the eight enemies around the totem takes 1 fire damage.
TEST_F(BuiltInScenarioOutcome, TheTotemNovasOnItsOwnBattleTurn) {
    const BuiltInMatch match = BuiltInMatch::start(builtInById("spell_fire_totem_full_nova"), "hero_jack_diamonds");
    ASSERT_EQ(match.controller->errorMessage, std::nullopt);
    test::HeldTimeController& controller = *match.controller;
    GameState& state = match.state();
    const Position totem(7, 7);
    std::vector<std::pair<Position, int64_t>> ring;
    for (int row = 6; row <= 8; ++row) {
        for (int col = 6; col <= 8; ++col) {
            if (Position(row, col) != totem) {
                const auto enemy = unitAt(state, Position(row, col));
                ASSERT_TRUE(enemy) << row << "," << col;
                ring.emplace_back(Position(row, col), enemy->currentHp);
            }
        }
    }
    LogSilence quiet;
    LogCapture log;
    controller.holdWaits = false;
    for (std::size_t index = 0; index < controller.waits.size(); ++index) {
        controller.endWait(index);
    }
    // As its page does once the match is on screen.
    detach(controller.startTurnProcessing(), "scenario turns");
    const auto novaLines = [&] {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.find("Fire nova dealt") != std::string::npos; });
    };
    EXPECT_TRUE(test::spinUntil(
        [&] {
            if (controller.waitingBattleUnit) {
                controller.onWaitBattleAction(); // the person's units pass
            }
            return novaLines() >= 8 || state.phase != GamePhase::battlePhase;
        },
        std::chrono::seconds(30)));
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(novaLines(), 8);
    for (const auto& [cell, hp] : ring) {
        const auto enemy = unitAt(state, cell);
        if (hp == 1) {
            EXPECT_FALSE(enemy && enemy->currentHp > 0) << cell.row << "," << cell.col;
        } else {
            ASSERT_TRUE(enemy) << cell.row << "," << cell.col;
            EXPECT_EQ(enemy->currentHp, hp - 1) << cell.row << "," << cell.col;
        }
    }
    controller.dispose();
}

// Ten kills by the blade's bearer, each one stack more, up to the blade's maximum of 10; a
// further kill adds none. The bearer steps beside each target first.
TEST_F(BuiltInScenarioOutcome, TheShadowBladeStacksUpToTen) {
    const BuiltInMatch match = BuiltInMatch::start(builtInById("shadow_blade_stacking"), "hero_jack_diamonds");
    ASSERT_EQ(match.controller->errorMessage, std::nullopt);
    GameState& state = match.state();
    GameManager& manager = *match.controller->gameManager;
    const auto bearer = unitAt(state, Position(7, 7));
    ASSERT_TRUE(bearer);
    const auto blade = [&]() -> const EquippedItem* {
        for (const auto& [slot, item] : bearer->equippedItems) {
            if (item.card && item.card->id == "item_shadow_blade") {
                return &item;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(blade());
    EXPECT_EQ(blade()->killStacks, 0);
    LogSilence quiet;
    const auto kill = [&](const std::shared_ptr<UnitOnBoard>& target) {
        // The enemies' counters, first strikes and death bursts add up to the King's 14 HP over the
        // ten kills, so he is kept at full HP here: the check is the blade's, not his survival.
        bearer->currentHp = bearer->maxHp();
        strikeFromBeside(state, manager, bearer, target);
    };
    const std::vector<Position> enemies{{6, 6}, {6, 7}, {6, 8}, {5, 6}, {5, 7}, {5, 8}, {4, 6}, {4, 7}, {4, 8}, {3, 7}};
    int64_t kills = 0;
    for (const Position& cell : enemies) {
        SCOPED_TRACE(std::to_string(cell.row) + "," + std::to_string(cell.col));
        const auto target = unitAt(state, cell);
        ASSERT_TRUE(target);
        kill(target);
        ASSERT_TRUE(blade());
        EXPECT_EQ(blade()->killStacks, ++kills);
    }
    // An eleventh kill: player 2's champion in its corner, brought down to 1 HP.
    const auto champion = state.player2.championUnit;
    ASSERT_TRUE(champion);
    champion->currentHp = 1;
    kill(champion);
    ASSERT_TRUE(blade());
    EXPECT_EQ(blade()->killStacks, 10);
    match.controller->dispose();
}

// One scenario's point, checked on a fresh match of it.
struct PointRow {
    std::string id;
    std::function<void(BuiltInMatch&)> check;
};

// Makes the unit on the cell the acting unit of player 1's battle turn and returns it.
std::shared_ptr<UnitOnBoard> actingUnit(BuiltInMatch& match, const Position& cell) {
    GameState& state = match.state();
    const auto unit = unitAt(state, cell);
    EXPECT_TRUE(unit) << cell.row << "," << cell.col;
    if (unit) {
        state.currentPlayer = *unit->owner;
        match.controller->gameManager->turnManager->currentBattleUnit = unit;
        unit->hasAttacked = false;
        unit->hasMoved = false;
    }
    return unit;
}

// The acting unit, selected by the person as the battle turn shows it.
std::shared_ptr<UnitOnBoard> selectedActor(BuiltInMatch& match, const Position& cell) {
    const auto unit = actingUnit(match, cell);
    DebugGameplayState& ui = *match.controller->state;
    ui.activeBattleUnit = unit;
    ui.selectUnit(unit, false);
    return unit;
}

bool holdsCell(const std::vector<std::shared_ptr<UnitOnBoard>>& units, const Position& cell) {
    return std::any_of(units.begin(), units.end(), [&](const auto& unit) { return unit->position == cell; });
}

bool holdsCell(const std::vector<Position>& cells, const Position& cell) {
    return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

// The hand card's rules as the hand's menu shows them.
HandCardMenuRules handRules(BuiltInMatch& match, const std::string& cardId) {
    const CardModelPtr card = handCard(match.state().player1, cardId);
    EXPECT_TRUE(card) << cardId;
    const auto rules = handCardMenuRules(*match.controller->state, card);
    EXPECT_TRUE(rules.has_value());
    return rules.value_or(HandCardMenuRules{});
}

// What the person gets on casting the hand card: the message shown, if any.
std::vector<std::string> castFromHand(BuiltInMatch& match, const std::string& cardId) {
    std::vector<std::string> messages;
    test::HeldTimeController& controller = *match.controller;
    controller.onShowMessage = [&messages](const std::string& text) { messages.push_back(text); };
    const auto& hand = match.state().player1.hand;
    const auto found = std::find_if(hand.begin(), hand.end(), [&](const auto& card) { return card->id == cardId; });
    EXPECT_NE(found, hand.end()) << cardId;
    controller.state->selectCard(static_cast<int64_t>(found - hand.begin()));
    controller.onCastCard();
    controller.holdWaits = false;
    for (std::size_t index = 0; index < controller.waits.size(); ++index) {
        controller.endWait(index);
    }
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    controller.onShowMessage = nullptr;
    return messages;
}

TEST_F(BuiltInScenarioOutcome, AbilitiesAttacksAndMovesPlayAsTheirCardsSay) {
    const std::string needTwo = "Not enough units to tribute (need 2, have 1)";
    const std::vector<PointRow> rows{
        {"battle_ability_heal_target_no_flow",
         [](BuiltInMatch& match) {
             const auto healer = actingUnit(match, {10, 7});
             EXPECT_FALSE(match.controller->gameManager->canUseBattleAbility(*healer).canUse);
         }},
        {"battle_ability_flame_wave_no_flow",
         [](BuiltInMatch& match) {
             const auto djinn = actingUnit(match, {9, 7});
             GameManager& manager = *match.controller->gameManager;
             EXPECT_FALSE(manager.canUseBattleAbility(*djinn).canUse);
             // Its fire bolt of range 2 still reaches the enemy.
             EXPECT_TRUE(holdsCell(manager.getValidAttackTargets(djinn), {9, 9}));
         }},
        {"battle_ability_heal_target_out_of_range",
         [](BuiltInMatch& match) {
             const auto healer = actingUnit(match, {10, 7});
             const auto targets = match.controller->gameManager->getBattleAbilityHealTargets(*healer);
             EXPECT_FALSE(holdsCell(targets, {10, 4}));
             EXPECT_FALSE(holdsCell(targets, {10, 3}));
         }},
        {"battle_ability_heal_target_summon",
         [](BuiltInMatch& match) {
             const auto messages = castFromHand(match, "unit_white_014");
             EXPECT_TRUE(std::none_of(messages.begin(), messages.end(), [](const std::string& text) {
                 return text.find("No valid targets for ") != std::string::npos;
             })) << (messages.empty() ? "" : messages.front());
             ASSERT_TRUE(match.controller->pendingSummonCard);
             EXPECT_EQ(match.controller->pendingSummonCard->id, "unit_white_014");
             EXPECT_TRUE(match.controller->state->isPlacingSummon);
             EXPECT_FALSE(match.controller->state->validSummonPositions.empty());
         }},
        {"tribute_summon_demon_overlord",
         [](BuiltInMatch& match) {
             EXPECT_TRUE(handRules(match, "unit_black_036").canCast);
             EXPECT_TRUE(castFromHand(match, "unit_black_036").empty());
             const DebugGameplayState& ui = *match.controller->state;
             ASSERT_TRUE(ui.tributeCard);
             EXPECT_EQ(ui.validTributeTargets.size(), 4u);
             EXPECT_EQ(ui.requiredTributeCount, 2);
         }},
        {"tribute_summon_demon_overlord_insufficient_units",
         [&](BuiltInMatch& match) {
             const HandCardMenuRules rules = handRules(match, "unit_black_036");
             EXPECT_TRUE(rules.tributeShort);
             EXPECT_FALSE(rules.canCast);
             EXPECT_EQ(castFromHand(match, "unit_black_036"), std::vector<std::string>{needTwo});
             EXPECT_FALSE(match.controller->state->tributeCard);
         }},
        {"tribute_summon_demon_overlord_no_flow",
         [](BuiltInMatch& match) {
             const HandCardMenuRules rules = handRules(match, "unit_black_036");
             EXPECT_FALSE(rules.tributeShort);
             EXPECT_EQ(rules.tributeUnits, 3);
             EXPECT_FALSE(rules.canCast);
             // Nor does the match take it with two tributes chosen.
             GameState& state = match.state();
             const CardModelPtr overlord = handCard(state.player1, "unit_black_036");
             EXPECT_NE(match.controller->gameManager->startCardActivation(
                           overlord,
                           StartActivationOptions{}.withTributeUnits({unitAt(state, {11, 7}), unitAt(state, {12, 7})})),
                       std::nullopt);
             EXPECT_EQ(state.player1.currentFlow, 3);
         }},
        {"tribute_summon_demon_overlord_champion_excluded",
         [&](BuiltInMatch& match) {
             const GameState& state = match.state();
             const CardModelPtr overlord = handCard(state.player1, "unit_black_036");
             ASSERT_TRUE(overlord);
             const auto candidates = match.controller->gameManager->cardActivationExecutor->getValidTributeTargets(
                 *overlord, Player::player1);
             EXPECT_EQ(candidates.size(), 1u);
             EXPECT_FALSE(holdsCell(candidates, {11, 7})); // the champion
             EXPECT_FALSE(handRules(match, "unit_black_036").canCast);
             EXPECT_EQ(castFromHand(match, "unit_black_036"), std::vector<std::string>{needTwo});
         }},
        {"battle_ability_flame_wave_water_block",
         [](BuiltInMatch& match) {
             const auto djinn = actingUnit(match, {9, 7});
             const auto wave = BattleAbilitySystem::getBattleAbility(*djinn);
             ASSERT_TRUE(wave);
             EXPECT_EQ(BattleAbilitySystem::getLineFromClickedPosition(*djinn, match.state(), *wave, {9, 8}),
                       (std::vector<Position>{{9, 8}, {9, 9}}));
         }},
        {"battle_ability_flame_wave_edge",
         [](BuiltInMatch& match) {
             const auto djinn = actingUnit(match, {9, 1});
             const auto wave = BattleAbilitySystem::getBattleAbility(*djinn);
             ASSERT_TRUE(wave);
             EXPECT_EQ(BattleAbilitySystem::getLineFromClickedPosition(*djinn, match.state(), *wave, {9, 0}),
                       (std::vector<Position>{{9, 0}}));
             EXPECT_EQ(BattleAbilitySystem::getLineFromClickedPosition(*djinn, match.state(), *wave, {9, 2}),
                       (std::vector<Position>{{9, 2}, {9, 3}, {9, 4}}));
         }},
        {"ranged_magic_attack",
         [](BuiltInMatch& match) {
             const auto targets = match.controller->gameManager->getValidAttackTargets(actingUnit(match, {10, 7}));
             EXPECT_TRUE(holdsCell(targets, {9, 7}));
             EXPECT_TRUE(holdsCell(targets, {8, 7}));
         }},
        {"ranged_diagonal_attack",
         [](BuiltInMatch& match) {
             const auto targets = match.controller->gameManager->getValidAttackTargets(actingUnit(match, {10, 7}));
             EXPECT_TRUE(holdsCell(targets, {9, 6}));
             EXPECT_FALSE(holdsCell(targets, {8, 5}));
         }},
        {"multi_attack_damage_compare",
         [](BuiltInMatch& match) {
             const auto king = actingUnit(match, {10, 7});
             const auto guard = unitAt(match.state(), {9, 7});
             ASSERT_TRUE(king && guard);
             EXPECT_EQ(king->card->id, "hero_king_clubs");
             EXPECT_TRUE(hasMultipleAttackOptions(*king));
             EXPECT_EQ(predictCombatWithManifest(*king, *guard, "crush").toDefender, 1);
             EXPECT_EQ(predictCombatWithManifest(*king, *guard, "slash").toDefender, 2);
         }},
        // The battle menu's ATTACK: at once for a single manifest, the attack type choice for two.
        {"multi_attack_single_manifest",
         [](BuiltInMatch& match) {
             const auto rules = unitMenuRules(*match.controller->state, selectedActor(match, {10, 7}));
             ASSERT_EQ(rules.kind, UnitMenuKind::battle);
             EXPECT_TRUE(rules.battle->canAttack);
             EXPECT_FALSE(rules.battle->multipleAttackTypes);
         }},
        {"multi_attack_after_move",
         [](BuiltInMatch& match) {
             const auto king = selectedActor(match, {11, 7});
             EXPECT_EQ(match.controller->gameManager->moveUnit(king, {10, 7}), std::nullopt);
             DebugGameplayState& ui = *match.controller->state;
             const auto rules = unitMenuRules(ui, king);
             ASSERT_EQ(rules.kind, UnitMenuKind::battle);
             EXPECT_TRUE(rules.battle->canAttack);
             EXPECT_TRUE(rules.battle->multipleAttackTypes);
             ui.showAttackTypeSelection();
             EXPECT_EQ(unitMenuRules(ui, king).kind, UnitMenuKind::attackType);
         }},
        {"multi_attack_cancel",
         [](BuiltInMatch& match) {
             const auto king = selectedActor(match, {10, 7});
             const auto enemy = unitAt(match.state(), {9, 7});
             const int64_t hp = enemy->currentHp;
             DebugGameplayState& ui = *match.controller->state;
             ui.showAttackTypeSelection();
             EXPECT_EQ(unitMenuRules(ui, king).kind, UnitMenuKind::attackType);
             ui.cancelAttackTypeSelection();
             EXPECT_EQ(unitMenuRules(ui, king).kind, UnitMenuKind::battle);
             EXPECT_EQ(ui.selectedUnit(), king);
             EXPECT_FALSE(king->hasAttacked);
             EXPECT_EQ(enemy->currentHp, hp);
         }},
        {"akazuken_kill_chain",
         [](BuiltInMatch& match) {
             GameState& state = match.state();
             const auto hero = actingUnit(match, {8, 7});
             const int64_t base = hero->getEffectiveManifestAtk("slash");
             std::vector<int64_t> afterKills;
             for (const Position cell :
                  {Position(8, 6), Position(9, 7), Position(8, 8), Position(7, 7), Position(7, 6)}) {
                 const auto enemy = unitAt(state, cell);
                 ASSERT_TRUE(enemy) << cell.row << "," << cell.col;
                 strikeFromBeside(state, *match.controller->gameManager, hero, enemy);
                 afterKills.push_back(hero->getEffectiveManifestAtk("slash"));
             }
             // Flame Ignition's +2, refreshed by every kill and never stacked.
             EXPECT_EQ(afterKills, std::vector<int64_t>(5, base + 2));
         }},
        {"water_movement_channel",
         [](BuiltInMatch& match) {
             const auto moves = match.controller->gameManager->getValidMovePositions(actingUnit(match, {10, 3}));
             EXPECT_TRUE(holdsCell(moves, {9, 3}));
             EXPECT_FALSE(holdsCell(moves, {8, 3}));
         }},
        {"water_movement_waterlogged_start",
         [](BuiltInMatch& match) {
             // Set on water, the walker starts waterlogged.
             const auto walker = actingUnit(match, {10, 3});
             EXPECT_TRUE(walker->isWaterlogged());
             const auto moves = match.controller->gameManager->getValidMovePositions(walker);
             EXPECT_FALSE(moves.empty());
             for (const Position& cell : moves) {
                 EXPECT_EQ(std::abs(cell.row - 10) + std::abs(cell.col - 3), 1) << cell.row << "," << cell.col;
             }
         }},
    };
    for (const PointRow& row : rows) {
        SCOPED_TRACE(row.id);
        BuiltInMatch match = BuiltInMatch::start(builtInById(row.id), "hero_jack_diamonds");
        ASSERT_EQ(match.controller->errorMessage, std::nullopt);
        LogSilence quiet;
        row.check(match);
        match.controller->dispose();
    }
}

// What the catalogue's table says of each family: its length, its categories and how many
// scenarios start in the battle phase and in the main phase.
struct FamilyRow {
    std::string name;
    std::size_t length;
    std::map<std::string, std::size_t> categories;
    std::size_t battleStarts;
    std::size_t mainStarts;
};

const std::vector<FamilyRow> kFamilyTable{
    {"battleAbilityScenarios", 17, {{"Battle Abilities", 13}, {"Tribute Summon", 4}}, 11, 6},
    {"akazukenScenarios", 4, {{"Battle Abilities", 4}}, 4, 0},
    {"multiAttackScenarios", 8, {{"Multi-Attack", 8}}, 8, 0},
    {"itemScenarios", 10, {{"Item System", 10}}, 3, 7},
    {"sunBladeScenarios", 4, {{"Sun Knight's Blade", 4}}, 1, 3},
    {"moonPlateScenarios", 3, {{"Moonlit Ward Plate", 3}}, 1, 2},
    {"whiteSpellScenarios", 4, {{"Spells - White", 4}}, 0, 4},
    {"blackSpellScenarios", 4, {{"Spells - Black", 4}}, 0, 4},
    {"neutralSpellScenarios", 14, {{"Spells - Neutral", 11}, {"Spells - White", 3}}, 1, 13},
    {"shieldScenarios", 3, {{"Shield System", 3}}, 1, 2},
    {"soulShieldScenarios", 2, {{"Zerith Sockets", 2}}, 2, 0},
    {"holyBarrierScenarios", 3, {{"Zerith Sockets", 3}}, 3, 0},
    {"battleBannerScenarios", 3, {{"Zerith Sockets", 3}}, 2, 1},
    {"socketComboScenarios", 3, {{"Zerith Sockets", 3}}, 3, 0},
    {"scriptedAIScenarios", 6, {{"Scripted AI", 6}}, 6, 0},
    {"waterMovementScenarios", 3, {{"Water Movement", 3}}, 3, 0},
    {"multiTileScenarios", 4, {{"Multi-Tile Units", 4}}, 3, 1},
    {"goldScenarios", 20, {{"Gold System", 16}, {"Counterfeiter's Dagger (Gold)", 4}}, 18, 2},
    {"coinForgeScenarios", 5, {{"Coin Forge (Gold)", 5}}, 0, 5},
    {"manaScenarios", 6, {{"Mana", 6}}, 0, 6},
    {"thornsScenarios", 2, {{"Thorns (Jack of Clubs)", 2}}, 2, 0},
    {"expScenarios", 4, {{"EXP & Leveling", 4}}, 4, 0},
    {"storyBattleScenarios", 4, {{"Story Battles", 4}}, 4, 0},
};

// The categories in order of first appearance over the whole catalogue.
const std::vector<std::string> kCategoryOrder{"Battle Abilities",
                                              "Tribute Summon",
                                              "Multi-Attack",
                                              "Item System",
                                              "Sun Knight's Blade",
                                              "Moonlit Ward Plate",
                                              "Spells - White",
                                              "Spells - Black",
                                              "Spells - Neutral",
                                              "Shield System",
                                              "Zerith Sockets",
                                              "Scripted AI",
                                              "Water Movement",
                                              "Multi-Tile Units",
                                              "Gold System",
                                              "Counterfeiter's Dagger (Gold)",
                                              "Coin Forge (Gold)",
                                              "Mana",
                                              "Thorns (Jack of Clubs)",
                                              "EXP & Leveling",
                                              "Story Battles"};

TEST(BuiltInScenarioFamilies, EachFamilyIsAsTheTableSays) {
    const auto& families = builtInFamilies();
    ASSERT_EQ(families.size(), kFamilyTable.size());
    for (std::size_t index = 0; index < families.size(); ++index) {
        const FamilyRow& row = kFamilyTable[index];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(families[index].name, row.name);
        const std::vector<ScenarioDefinition>& scenarios = families[index].scenarios();
        // The same list on every call: built once, never rebuilt.
        EXPECT_EQ(&scenarios, &families[index].scenarios());
        EXPECT_EQ(scenarios.size(), row.length);
        std::map<std::string, std::size_t> categories;
        std::size_t battle = 0;
        std::size_t main = 0;
        for (const ScenarioDefinition& scenario : scenarios) {
            ++categories[scenario.category];
            battle += scenario.startPhase == GamePhase::battlePhase ? 1 : 0;
            main += scenario.startPhase == GamePhase::mainPhase ? 1 : 0;
        }
        EXPECT_EQ(categories, row.categories);
        EXPECT_EQ(battle, row.battleStarts);
        EXPECT_EQ(main, row.mainStarts);
    }
}

// The whole catalogue as the library lists it: 136 scenarios in the families' order, 80 battle
// and 56 main-phase starts, the passive opponent in 100, and the 21 categories in order.
TEST(BuiltInScenarioFamilies, TheWholeCatalogue) {
    ScenarioLibrary::resetForTesting();
    const auto listed = ScenarioLibrary::scenarios();
    ASSERT_EQ(listed->size(), 136u);
    EXPECT_TRUE(*listed == joinedFamilies());
    std::size_t battle = 0;
    std::size_t main = 0;
    std::size_t passive = 0;
    for (const ScenarioDefinition& scenario : *listed) {
        battle += scenario.startPhase == GamePhase::battlePhase ? 1 : 0;
        main += scenario.startPhase == GamePhase::mainPhase ? 1 : 0;
        passive += scenario.aiSettings == ScenarioAISettings::passive() ? 1 : 0;
    }
    EXPECT_EQ(battle, 80u);
    EXPECT_EQ(main, 56u);
    EXPECT_EQ(passive, 100u);
    EXPECT_EQ(ScenarioLibrary::categories(), kCategoryOrder);
}

// What the browser's tags are made of, for the attack, ability and opponent families: a script
// (scriptedAI), no settings but aiEnabled (aiActive), or neither; and the one hand card.
TEST(BuiltInScenarioFamilies, TheOpponentsOfTheAttackAndAbilityFamilies) {
    const auto scripted = [](const ScenarioDefinition& scenario) {
        return scenario.aiSettings && scenario.aiSettings->useScriptedAI;
    };
    for (const auto* family : {&battleAbilityScenarios(), &akazukenScenarios()}) {
        for (const ScenarioDefinition& scenario : *family) {
            EXPECT_TRUE(scripted(scenario)) << scenario.id;
            EXPECT_EQ(scenario.aiSettings, ScenarioAISettings::passive()) << scenario.id;
        }
    }
    for (const ScenarioDefinition& scenario : multiAttackScenarios()) {
        EXPECT_FALSE(scenario.aiSettings) << scenario.id;
        EXPECT_EQ(scenario.aiEnabled, scenario.id == "multi_attack_ai") << scenario.id;
    }
    std::size_t scripts = 0;
    for (const ScenarioDefinition& scenario : scriptedAIScenarios()) {
        ASSERT_TRUE(scenario.aiSettings) << scenario.id;
        scripts += scripted(scenario) ? 1 : 0;
        EXPECT_EQ(scenario.aiSettings->loopActions, scenario.id != "personality_override") << scenario.id;
    }
    EXPECT_EQ(scripts, 5u);
    const auto personality = builtInById("personality_override").aiSettings;
    ASSERT_TRUE(personality);
    EXPECT_EQ(*personality, ScenarioAISettings::withPersonality());
    std::vector<std::string> withHand;
    std::vector<std::string> mainStarts;
    std::vector<std::string> completing;
    for (const auto* family : {&scriptedAIScenarios(), &waterMovementScenarios(), &multiTileScenarios()}) {
        for (const ScenarioDefinition& scenario : *family) {
            if (!scenario.playerHandCardIds.empty()) {
                withHand.push_back(scenario.id);
            }
            if (scenario.startPhase == GamePhase::mainPhase) {
                mainStarts.push_back(scenario.id);
            }
            if (!scenario.neverComplete) {
                completing.push_back(scenario.id);
            }
        }
    }
    EXPECT_EQ(withHand, std::vector<std::string>{"multi_tile_dragon_summon"});
    EXPECT_EQ(mainStarts, std::vector<std::string>{"multi_tile_dragon_summon"});
    EXPECT_EQ(completing, std::vector<std::string>{"personality_override"});
    // The channel's water, column by column, each column's row 8 before its row 9.
    std::vector<Position> channel;
    for (const ScenarioTileOverride& tile : builtInById("water_movement_channel").tileOverrides) {
        EXPECT_EQ(tile.tileType, TileType::water);
        channel.push_back(tile.position);
    }
    EXPECT_EQ(channel, (std::vector<Position>{{8, 1}, {9, 1}, {8, 2}, {9, 2}, {8, 3}, {9, 3}, {8, 4}, {9, 4}}));
}

TEST(BuiltInScenarioFamilies, IdsAndNamesAreUniqueAndIdsLowerSnakeCase) {
    std::set<std::string> ids;
    std::set<std::string> names;
    const std::regex snake("[a-z][a-z0-9]*(_[a-z0-9]+)*");
    for (const ScenarioDefinition& scenario : joinedFamilies()) {
        EXPECT_TRUE(ids.insert(scenario.id).second) << "id twice: " << scenario.id;
        EXPECT_TRUE(names.insert(scenario.name).second) << "name twice: " << scenario.name;
        EXPECT_TRUE(std::regex_match(scenario.id, snake)) << scenario.id;
        EXPECT_FALSE(scenario.description.empty()) << scenario.id;
        // Those fields are the JSON battles' alone.
        EXPECT_TRUE(scenario.aiHandCardIds.empty()) << scenario.id;
        EXPECT_FALSE(scenario.aiMaxFlow || scenario.story || scenario.pvpStandard || scenario.randomDeck ||
                     scenario.singleTileUnits || !scenario.battleTriggers.empty())
            << scenario.id;
    }
}

// The browser shows a description as it is written: a card in it goes by its name, never by its id.
TEST(BuiltInScenarioFamilies, DescriptionsNameCardsByTheirNames) {
    const auto idCharacter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
    for (const ScenarioDefinition& scenario : joinedFamilies()) {
        const std::string& text = scenario.description;
        for (const CardModelPtr& card : builtInTestPool()) {
            for (std::size_t at = text.find(card->id); at != std::string::npos; at = text.find(card->id, at + 1)) {
                const std::size_t end = at + card->id.size();
                const bool whole =
                    (at == 0 || !idCharacter(text[at - 1])) && (end == text.size() || !idCharacter(text[end]));
                EXPECT_FALSE(whole) << scenario.id << " names " << card->id << " instead of " << card->name;
            }
        }
        EXPECT_EQ(text.find("[unit_"), std::string::npos) << scenario.id;
    }
}

// The rows the catalogue gives in full, field by field; the description is free.
TEST(BuiltInScenarioFamilies, RowsGivenInFullMatchTheirFixtures) {
    for (const std::string id :
         {"mana_bar_render", "gold_ai_earns", "dagger_drain_castle_hit", "socket_combo_all_three",
          "spell_karmic_balance_test", "spell_fire_totem_full_nova", "item_on_death", "shadow_blade_stacking",
          "tribute_summon_demon_overlord_champion_excluded", "battle_ability_flame_wave_water_block", "multi_attack_ai",
          "akazuken_kill_chain", "scripted_ai_basic"}) {
        SCOPED_TRACE(id);
        const auto text = readWholeFile(test::fixturePath("builtin_scenarios/" + id + ".json"));
        ASSERT_TRUE(text);
        ScenarioDefinition expected = ScenarioDefinition::fromJsonText(*text, id);
        const ScenarioDefinition& builtIn = builtInById(id);
        expected.description = builtIn.description;
        EXPECT_EQ(builtIn.toJson(), expected.toJson());
        EXPECT_TRUE(builtIn == expected);
    }
}

TEST(BuiltInScenarioConventions, TheStandardLayout) {
    const ScenarioDefinition standard =
        standardScenario("x_test", "X: Test", "About.", "Tests", GamePhase::battlePhase, {p2Unit("u", 3, 4)});
    EXPECT_EQ(standard.id, "x_test");
    EXPECT_EQ(standard.name, "X: Test");
    EXPECT_EQ(standard.description, "About.");
    EXPECT_EQ(standard.category, "Tests");
    EXPECT_EQ(standard.startPhase, GamePhase::battlePhase);
    ASSERT_EQ(standard.boardUnits.size(), 1u);
    EXPECT_EQ(standard.boardUnits[0].owner, Player::player2);
    EXPECT_EQ(standard.boardUnits[0].position, Position(3, 4));

    // Every other field against the layout written out as a scenario file: its defaults are the
    // JSON battles', so each value of the layout is spelled out.
    ScenarioDefinition layout = ScenarioDefinition::fromJson(parseJsonText(R"({
        "id": "x_test", "name": "X: Test", "description": "About.", "category": "Tests",
        "startPhase": "battlePhase",
        "boardUnits": [{"position": {"row": 3, "col": 4}, "cardId": "u", "owner": "player2"}],
        "startTurnNumber": 1, "playerFlow": 10, "aiFlow": 10, "playerGold": 0, "aiGold": 0,
        "skipSetup": true,
        "playerChampionPos": {"row": 13, "col": 7}, "playerCastlePos": {"row": 14, "col": 7},
        "aiChampionPos": {"row": 1, "col": 7}, "aiCastlePos": {"row": 0, "col": 7},
        "aiEnabled": false, "autoAdvancePhase": false, "neverComplete": true,
        "aiSettings": {"useScriptedAI": true, "player1Actions": [{"type": "pass"}],
                       "player2Actions": [{"type": "pass"}], "loopActions": true, "actionDelayMs": 300,
                       "verboseLogging": true}})",
                                                                           "layout"));
    EXPECT_EQ(standard.toJson(), layout.toJson());
    EXPECT_TRUE(standard == layout);

    // The passive opponent: one unlabelled pass a side, no personality, no override.
    const ScenarioAISettings passive = ScenarioAISettings::passive();
    ASSERT_EQ(passive.player2Actions.size(), 1u);
    EXPECT_EQ(passive.player2Actions[0].type, ScenarioActionType::pass);
    EXPECT_FALSE(passive.player2Actions[0].label);
    EXPECT_FALSE(passive.player2PersonalityId || passive.player1PersonalityId || passive.behaviorOverride);

    // The unit helpers set only what they name; a mana of 0 is a value.
    const ScenarioUnit unit = withItems(withMana(withLevel(withHp(p1Unit("v", 1, 2), 7), 3), 0), {"item_a"});
    EXPECT_EQ(unit.owner, Player::player1);
    EXPECT_EQ(unit.overrideHp, 7);
    EXPECT_EQ(unit.overrideLevel, 3);
    EXPECT_EQ(unit.overrideMana, 0);
    EXPECT_EQ(unit.equippedItemIds, std::vector<std::string>{"item_a"});
}

// The story boards' terrain: a river with a two-tile bridge first, column by column, then rocks,
// bushes and hazards; every override lies on its board.
TEST(BuiltInScenarioConventions, TheStoryBoardsTerrain) {
    struct TerrainRow {
        std::string id;
        int width;
        int height;
        int riverRow;
        int firstBridgeCol;
        std::size_t blocked;
        std::size_t bush;
        std::size_t hazard;
    };
    const std::vector<TerrainRow> rows{
        {"story_rect_battlefield", 32, 12, 6, 15, 6, 4, 0},
        {"story_grand_battlefield", 26, 26, 12, 12, 8, 4, 4},
    };
    for (const TerrainRow& row : rows) {
        SCOPED_TRACE(row.id);
        const ScenarioDefinition& scenario = builtInById(row.id);
        const std::vector<ScenarioTileOverride>& tiles = scenario.tileOverrides;
        ASSERT_EQ(tiles.size(), 42u);
        std::size_t bridges = 0;
        for (int col = 0; col < row.width; ++col) {
            const ScenarioTileOverride& tile = tiles[static_cast<std::size_t>(col)];
            EXPECT_EQ(tile.position, Position(row.riverRow, col));
            const bool bridge = col == row.firstBridgeCol || col == row.firstBridgeCol + 1;
            EXPECT_EQ(tile.tileType, bridge ? TileType::bridge : TileType::river) << col;
            bridges += tile.tileType == TileType::bridge ? 1 : 0;
        }
        EXPECT_EQ(bridges, 2u);
        // After the river, the other kinds in their order.
        std::vector<TileType> rest;
        for (std::size_t index = static_cast<std::size_t>(row.width); index < tiles.size(); ++index) {
            rest.push_back(tiles[index].tileType);
        }
        std::vector<TileType> expected(row.blocked, TileType::blocked);
        expected.insert(expected.end(), row.bush, TileType::bush);
        expected.insert(expected.end(), row.hazard, TileType::hazard);
        EXPECT_EQ(rest, expected);
        for (const ScenarioTileOverride& tile : tiles) {
            EXPECT_TRUE(tile.position.row >= 0 && tile.position.row < row.height && tile.position.col >= 0 &&
                        tile.position.col < row.width);
        }
        std::vector<Position> placed{*scenario.playerChampionPos, *scenario.aiChampionPos};
        for (const ScenarioUnit& unit : scenario.boardUnits) {
            placed.push_back(unit.position);
        }
        for (const Position& cell : placed) {
            EXPECT_TRUE(cell.row >= 0 && cell.row < row.height && cell.col >= 0 && cell.col < row.width);
        }
    }

    const ScenarioDefinition& glade = builtInById("story_custom_glade");
    ASSERT_EQ(glade.tileOverrides.size(), 15u);
    for (const ScenarioTileOverride& tile : glade.tileOverrides) {
        EXPECT_TRUE(tile.position.row >= 0 && tile.position.row <= 10 && tile.position.col >= 0 &&
                    tile.position.col <= 10);
    }
}

} // namespace
} // namespace zd
