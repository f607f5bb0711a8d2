/*
 * Checks that a player's action, sent as one message and replayed by the peer, leaves two copies
 * of a match equal. A twin holds an acting and a replaying program: a test prepares both alike,
 * acts on the first, passes its last sent message to RemoteActionHandlers on the second and
 * compares state digests. Other tests send forged or ill-timed actions and expect an exact refusal
 * with the state unchanged. The rest cover hand limit discards through the running turn loops, the
 * end of battle turns, and the placement of a unit after its cast.
 */
#include "game/network/remote_player_actions.h"

#include "game/network/remote_player_controller.h"

#include "game/card_activation_manager.h"
#include "game/engine/engine_test_support.h"
#include "game/engine/summon_executor.h"
#include "game/network/remote_twin_match.h"
#include "game/sim/match_state_digest.h"
#include "platform/async.h"
#include "platform/log.h"
#include "support/test_socket_cards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::RemoteTwinMatch;

// A spell with a cost and nothing else.
CardModelPtr plainSpell(const std::string& id, int64_t cost = 1) { return test::costedCard(id, "spell", cost); }

// Costs nothing, so a summon in these tests does not hang on what the side can pay.
CardModelPtr freeUnit(const std::string& id) { return test::costedCard(id, "unit", 0); }

// A spell whose play aims at what target names ("enemy_unit", "target_two_non_champion_units",
// "target_zerith_socket", "target_visible_tile", …), dealing 4 damage.
CardModelPtr aimedSpell(const std::string& id, const std::string& target) {
    // The card is built first and its effect added after, so the id and the target are all that
    // differ between these spells; the hostile cases choose one by its place in the hand.
    auto card = test::costedCard(id, "spell", 1);
    card->effects.push_back(
        CardEffect::fromJson(Json{{"trigger", "on_play"}, {"effect", "damage"}, {"target", target}, {"value", 4}}));
    return card;
}

// Both matches see their board again after units were placed by hand.
void seeAgain(RemoteTwinMatch& twin) {
    // Runs on both matches, so the sight of the two stays equal as well.
    twin.each([](GameState& s) { s.calculateVisionForBothSides(); });
}

// The acting program starts the card the way a person's play does (its activation hook tells
// the peer), then the shown activation is resolved.
void playOnActing(RemoteTwinMatch& twin, const CardModelPtr& card, StartActivationOptions options = {}) {
    // A nullopt from the manager means success, and any text is the reason for a refusal. The
    // ASSERT macros leave only this helper, so callers also check that a message was sent.
    GameManager& manager = *twin.acting->gameManager;
    ASSERT_EQ(manager.startCardActivation(card, std::move(options)), std::nullopt);
    // The activation may already be over when the start returns, and then there is nothing left to
    // resolve.
    if (manager.activationManager->currentActivation()) {
        ASSERT_EQ(manager.resolveCurrentActivation(), std::nullopt);
    }
}

// Applies the message as player 1's on the replaying match and waits for the result. Each call
// makes new handlers, so an awaited battle turn lasts for one message only; without awaitedUnit no
// battle turn is open.
RemoteActionOutcome applyOnReplaying(RemoteTwinMatch& twin, const GameActionMessage& message,
                                     std::optional<std::string> awaitedUnit = std::nullopt) {
    RemoteActionHandlers handlers(twin.replayingManager(), Player::player1);
    handlers.awaitedBattleUnitId = std::move(awaitedUnit);
    return test::runTask(handlers.apply(message));
}

// The digest lines one match holds and the other lacks, "-" acting, "+" replaying.
std::string twinDigestLinesApart(const RemoteTwinMatch& twin) {
    // Splits a digest into lines so that a failure can print the few that differ instead of two
    // whole states.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::string line;
        for (std::istringstream in(text); std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    };
    const std::vector<std::string> acting = lines(matchStateDigest(twin.actingState()).text);
    const std::vector<std::string> replaying = lines(matchStateDigest(twin.replayingState()).text);
    std::string apart;
    for (const std::string& line : acting) {
        // Looks for the line anywhere in the other digest. Lines that merely stand in another
        // order, or occur a different number of times, are therefore not listed, and the result
        // can be empty although the digests differ.
        if (std::find(replaying.begin(), replaying.end(), line) == replaying.end()) {
            apart += "- " + line + "\n";
        }
    }
    for (const std::string& line : replaying) {
        if (std::find(acting.begin(), acting.end(), line) == acting.end()) {
            apart += "+ " + line + "\n";
        }
    }
    return apart;
}

// One action to replay. setUp prepares both matches, act runs on the acting program alone, and
// kind is the action name expected in the last message sent.
struct TwinCase {
    std::string name;
    std::function<void(RemoteTwinMatch&)> setUp;
    // Performs the person's action on the acting program.
    std::function<void(RemoteTwinMatch&)> act;
    std::string kind;
    // The remote unit whose battle turn the replaying program awaits.
    std::optional<std::string> battleUnit = std::nullopt;
};

// For each kind of action, the last message sent must be enough for the peer to reach the same
// digest. The cases go through the controller where it sends the message itself; the battle cases
// call the engine and broadcast by hand.
TEST(RemotePlayerActionsTest, EachKindAppliedFromThePeersMessageLeavesBothMatchesAlike) {
    const std::vector<TwinCase> cases{
        {"summon onto a deployment cell",
         [](RemoteTwinMatch& twin) { twin.each([](GameState& s) { s.player1.hand = {freeUnit("u_new")}; }); },
         [](RemoteTwinMatch& twin) {
             // The target cell is asked of the engine, so the case does not depend on where the
             // deployment cells lie.
             const CardModelPtr card = twin.actingState().player1.hand.front();
             const auto cells =
                 twin.acting->gameManager->summonExecutor()->getValidPlacementPositions(*card, Player::player1);
             ASSERT_FALSE(cells.empty());
             playOnActing(twin, card, StartActivationOptions().withTargetPosition(cells.front()));
         },
         "summon"},
        {"cast a plain spell",
         [](RemoteTwinMatch& twin) {
             // A second, different spell stays behind, so a replay that took the wrong card from
             // the hand would show in the digest.
             twin.each([](GameState& s) { s.player1.hand = {plainSpell("s_bolt"), plainSpell("s_other", 2)}; });
         },
         [](RemoteTwinMatch& twin) { playOnActing(twin, twin.actingState().player1.hand.front()); }, "cast_spell"},
        {"socket a card face down",
         [](RemoteTwinMatch& twin) {
             twin.each([](GameState& s) { s.player1.hand = {test::socketCard("z_trigger", true)}; });
         },
         [](RemoteTwinMatch& twin) {
             // onSocketCard is given only the slot, so the card has to be selected first.
             twin.acting->state->selectCard(0);
             twin.acting->onSocketCard(2);
         },
         "socket"},
        {"turn a socketed card face up",
         [](RemoteTwinMatch& twin) {
             // The action below is the same onCastFromSocket call as in the next case, but for
             // this continuous card the message is expected to be "socket" and not
             // "cast_from_socket".
             twin.each([](GameState& s) {
                 // Lying face down, as a continuous card set without paying to reveal it.
                 s.player1.socketSlots[1] =
                     SocketedCard(test::socketCard("z_aura", false, 3), "z_aura_1", true, false, Player::player1, 1, 1);
             });
         },
         [](RemoteTwinMatch& twin) { twin.acting->onCastFromSocket(1); }, "socket"},
        {"cast from a socket",
         [](RemoteTwinMatch& twin) {
             twin.each([](GameState& s) {
                 s.player1.socketSlots[0] =
                     SocketedCard(plainSpell("s_stored"), "s_stored_0", true, false, Player::player1, 0, 1);
             });
         },
         [](RemoteTwinMatch& twin) {
             // Casting from the slot may leave an activation open; it is resolved here so that the
             // acting match is finished before the digests are compared.
             twin.acting->onCastFromSocket(0);
             GameManager& manager = *twin.acting->gameManager;
             if (manager.activationManager->currentActivation()) {
                 ASSERT_EQ(manager.resolveCurrentActivation(), std::nullopt);
             }
         },
         "cast_from_socket"},
        {"discard a card the hand holds twice, over the hand limit",
         [](RemoteTwinMatch& twin) {
             // Eight cards with "a" at places 0 and 2: two over the limit of six, so a discard is
             // allowed. Exactly one copy must go on each side.
             twin.each([](GameState& s) {
                 s.player1.hand = {plainSpell("a"), plainSpell("b"), plainSpell("a")};
                 for (int i = 0; i < 5; ++i) {
                     s.player1.hand.push_back(plainSpell("f" + std::to_string(i)));
                 }
             });
         },
         [](RemoteTwinMatch& twin) {
             ASSERT_EQ(twin.acting->discardFromHand(twin.actingState().player1.hand[0]), std::nullopt);
         },
         "discard"},
        {"demolish an own wall",
         [](RemoteTwinMatch& twin) {
             // place puts the wall into both matches under the same id, which the message can then
             // name.
             twin.place(Player::player1, "p1_wall", "token_wall", {11, 3});
         },
         [](RemoteTwinMatch& twin) { twin.acting->onDemolishWall(*twin.actingState().unitsById.get("p1_wall")); },
         "demolish_wall"},
        {"move in the unit's battle turn",
         [](RemoteTwinMatch& twin) {
             // The battle turn must be open on both sides; the case also names p1_walker as the
             // unit the replaying program awaits, without which the move would be refused.
             twin.place(Player::player1, "p1_walker", "walker", {10, 7});
             twin.battleTurnOf("p1_walker");
         },
         [](RemoteTwinMatch& twin) {
             // The engine makes the move and the message is broadcast separately, with the same
             // row 9 and column 7.
             ASSERT_EQ(twin.acting->gameManager->moveUnit(*twin.actingState().unitsById.get("p1_walker"), {9, 7}),
                       std::nullopt);
             twin.acting->broadcastLocalAction(GameActionMessage::move("p1_walker", 9, 7));
         },
         "move", "p1_walker"},
        {"attack in the unit's battle turn",
         [](RemoteTwinMatch& twin) {
             // The striker in row 8 stands right in front of its target in row 7 and has 4 attack,
             // so the replay has damage to reproduce.
             twin.place(Player::player1, "p1_striker", "striker", {8, 7}, [](CardModel& c) { c.stats->atk = 4; });
             twin.place(Player::player2, "p2_target", "target", {7, 7});
             twin.battleTurnOf("p1_striker");
         },
         [](RemoteTwinMatch& twin) {
             GameState& s = twin.actingState();
             const auto attacker = *s.unitsById.get("p1_striker");
             const auto defender = *s.unitsById.get("p2_target");
             // Waits for the animated attack to finish, so that its damage is in the acting state
             // before the turn is completed.
             ASSERT_EQ(test::runTask(twin.acting->gameManager->attackWithUnitAnimated(attacker, defender)),
                       std::nullopt);
             // The message goes out while the battle turn is still open, and the turn is completed
             // after it. The replaying side must complete its own turn from the attack message
             // alone.
             twin.acting->broadcastLocalAction(GameActionMessage::attack("p1_striker", "p2_target"));
             twin.acting->gameManager->completeBattleAction();
         },
         "attack", "p1_striker"},
        {"skip the battle turn",
         [](RemoteTwinMatch& twin) {
             twin.place(Player::player1, "p1_idle", "idle", {10, 7});
             twin.battleTurnOf("p1_idle");
         },
         [](RemoteTwinMatch& twin) {
             // As with the attack, the peer is told before the local turn is closed.
             twin.acting->broadcastLocalAction(GameActionMessage({.action = "skip_battle"}));
             twin.acting->gameManager->skipBattleAction();
         },
         "skip_battle", "p1_idle"},
        {"keep the opening hand",
         [](RemoteTwinMatch& twin) { twin.each([](GameState& s) { s.phase = GamePhase::mulligan; }); },
         [](RemoteTwinMatch& twin) { twin.acting->endMulliganPhase(); }, "mulligan_done"},
        {"mulligan the opening hand",
         [](RemoteTwinMatch& twin) {
             // Four cards in hand and twelve in the deck. The new hand depends on a shuffle, so
             // the digests agree only if both programs draw the same random numbers.
             twin.each([](GameState& s) {
                 s.phase = GamePhase::mulligan;
                 s.player1.hand = test::namedCards(4, "h");
                 s.player1.deck = test::namedCards(12, "d");
             });
         },
         [](RemoteTwinMatch& twin) { twin.acting->doMulligan(); }, "mulligan_done"},
    };
    for (const TwinCase& test : cases) {
        SCOPED_TRACE(test.name);
        auto twin = test::remoteTwinMatch();
        test.setUp(*twin);
        // A set-up that already differed would make the later comparison blame the action, so
        // equality is required before anything is played.
        ASSERT_TRUE(twin->alike()) << matchStateDigest(twin->actingState()).text << "\n---\n"
                                   << matchStateDigest(twin->replayingState()).text;
        // Drops whatever the set-up sent, so the kinds read below belong to the action alone.
        twin->sent.bodies.clear();
        test.act(*twin);
        const std::vector<std::string> sentKinds = twin->sent.actions();
        ASSERT_FALSE(sentKinds.empty());
        // An action may send several messages; the last one is checked here and is also the only
        // one replayed.
        EXPECT_EQ(sentKinds.back(), test.kind);
        const RemoteActionOutcome outcome = applyOnReplaying(*twin, twin->lastAction(), test.battleUnit);
        EXPECT_EQ(outcome.refusal, std::nullopt);
        const MatchStateDigest acting = matchStateDigest(twin->actingState());
        const MatchStateDigest replaying = matchStateDigest(twin->replayingState());
        EXPECT_EQ(acting.hash, replaying.hash) << acting.text << "\n---\n" << replaying.text;
    }
}

// A person plays through the controller as the match screen does: a unit card is cast first
// and its cell tapped once the cast has resolved, a spell on a unit is cast with its target.
// The peer replays the one message that play sends; both matches must hold the same units,
// hit points, statuses and shield ids.
TEST(RemotePlayerActionsTest, APersonsPlayAndThePeersReplayOfItMakeTheSameMatch) {
    // Two neighbouring cells in one column. The castle stands in row 14 and the unit is placed in
    // row 13, next to it, which is what the castle's bonus case needs.
    const Position castleCell{14, 7};
    const Position summonCell{13, 7};
    const auto resolveOnActing = [](RemoteTwinMatch& twin) {
        GameManager& manager = *twin.acting->gameManager;
        if (manager.activationManager->currentActivation()) {
            ASSERT_EQ(manager.resolveCurrentActivation(), std::nullopt);
        }
    };
    const std::vector<TwinCase> cases{
        {"a unit placed after its cast next to the side's castle",
         [&](RemoteTwinMatch& twin) {
             // Gives the castle a passive effect that adds 1 hit point to a summoned unit, so the
             // replay must apply the same rule when it places the unit.
             twin.place(Player::player1, "p1_keep", "keep", castleCell, [](CardModel& card) {
                 card.subtype = "castle";
                 CardEffect bonus;
                 bonus.trigger = "passive";
                 bonus.effect = "summon_bonus_hp";
                 bonus.int_value = 1;
                 card.effects.push_back(bonus);
             });
             // Builds a separate card for each match. It has 6 hit points and an aura of its own,
             // so both the bonus and the status have something to show.
             twin.each([](GameState& s) {
                 auto card = std::make_shared<CardModel>(*freeUnit("u_warden"));
                 card->stats = CardStats{};
                 card->stats->hp = 6;
                 CardEffect aura;
                 aura.trigger = "passive";
                 aura.effect = "aura_def_boost";
                 card->effects.push_back(aura);
                 s.player1.hand = {card};
             });
         },
         [&](RemoteTwinMatch& twin) {
             // The steps follow the screen: select, cast, resolve, then tap a cell. The tap places
             // the unit only because the resolved cast left it in pendingSummonCard.
             twin.acting->state->selectCard(0);
             twin.acting->onCastCard();
             resolveOnActing(twin);
             ASSERT_TRUE(twin.acting->pendingSummonCard) << "the cast did not wait for its cell";
             test::runTask(twin.acting->onCellTap(summonCell, nullptr));
         },
         "summon"},
        {"a shield spell on the side's unit",
         [](RemoteTwinMatch& twin) {
             // The guard stands on both sides before the spell is cast. The shield is permanent
             // with an amount of 4, so it is still on the unit when the digests are compared.
             twin.place(Player::player1, "p1_guard", "guard", {12, 7});
             twin.each([](GameState& s) {
                 auto card = std::make_shared<CardModel>(*plainSpell("s_blessing", 1));
                 CardEffect shield;
                 shield.trigger = "on_play";
                 shield.effect = "apply_shield";
                 shield.target = "target_ally";
                 shield.value = Json{{"amount", 4}, {"shield_type", "permanent"}};
                 card->effects.push_back(shield);
                 s.player1.hand = {card};
             });
         },
         [&](RemoteTwinMatch& twin) {
             // The target is given with the cast, so unlike the unit case no tap follows.
             twin.acting->castSpellWithTarget(twin.actingState().player1.hand.front(),
                                              *twin.actingState().unitsById.get("p1_guard"));
             resolveOnActing(twin);
             // Makes sure that the cast had an effect; two matches in which the spell did nothing
             // would also be alike.
             ASSERT_EQ(twin.actingState().unitsById.get("p1_guard")->get()->shields.size(), 1u);
         },
         "cast_spell"},
    };
    for (const TwinCase& test : cases) {
        SCOPED_TRACE(test.name);
        auto twin = test::remoteTwinMatch();
        test.setUp(*twin);
        ASSERT_TRUE(twin->alike());
        twin->sent.bodies.clear();
        test.act(*twin);
        ASSERT_FALSE(twin->sent.actions().empty());
        EXPECT_EQ(twin->sent.actions().back(), test.kind);
        // No battle unit is passed, as both actions belong to the main phase.
        const RemoteActionOutcome outcome = applyOnReplaying(*twin, twin->lastAction());
        EXPECT_EQ(outcome.refusal, std::nullopt);
        // The replay's activation resolves after its display time.
        EXPECT_TRUE(test::spinUntil([&] { return twin->alike(); }, std::chrono::seconds(5)))
            << twinDigestLinesApart(*twin);
    }
    // The castle's bonus is the rule on both, not dropped on both.
    auto twin = test::remoteTwinMatch();
    // Plays the castle case once more on a new twin, because the loop above proves only that the
    // two sides are equal, not that the values are right.
    cases[0].setUp(*twin);
    cases[0].act(*twin);
    applyOnReplaying(*twin, twin->lastAction());
    for (GameState* state : {&twin->actingState(), &twin->replayingState()}) {
        // The lookup gives a pointer to the stored unit pointer, so both the cell's entry and the
        // unit itself are checked.
        const std::shared_ptr<UnitOnBoard>* placed = state->unitsByCell.get(summonCell);
        ASSERT_TRUE(placed && *placed);
        // Six printed hit points and the castle's one make 7.
        EXPECT_EQ((*placed)->currentHp, 7);
        EXPECT_TRUE((*placed)->hasStatus("aura_def_boost"));
    }
}

// A poker gambit is shown on one program and not on the other (a headless computer shows
// nothing, a viewer opens the contest's dialog, which nobody here closes). Neither program picks
// (the match is networked), so both must take the same cards and shuffle the decks at the same
// point of the match: the cast is over on both while the dialog is still open.
TEST(RemotePlayerActionsTest, APokerGambitShownOnOneProgramOnlyEndsAlikeOnBoth) {
    using Hand = std::vector<std::pair<int64_t, std::string>>;
    // Each card is a cost and a suit, which the gambit plays as rank and suit. Five hearts make a
    // flush; the other hand has five different ranks in mixed suits and can win only as a high
    // card.
    const Hand flush{{2, "hearts"}, {4, "hearts"}, {6, "hearts"}, {8, "hearts"}, {9, "hearts"}};
    const Hand highCard{{2, "clubs"}, {3, "spades"}, {5, "hearts"}, {7, "diamonds"}, {10, "clubs"}};
    struct Case {
        const char* name;
        Hand one;
        Hand two;
    };
    // Swapping the two hands between the sides gives a win, a loss and a tie for the caster,
    // without touching the rest of the set-up.
    const std::vector<Case> cases{
        {"the caster wins", flush, highCard},
        {"the other side wins", highCard, flush},
        {"a tie", flush, flush},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto twin = test::remoteTwinMatch();
        // The replaying program shows nothing.
        twin->replayingManager().spellEffectExecutor()->onPokerGambit = nullptr;
        twin->each([&c](GameState& s) {
            // Five cards to play with over three more in each deck, so that the shuffles count.
            const auto deck = [](const Hand& top, const std::string& prefix) {
                // The five cards of the contest are pushed first and three fillers follow, giving
                // eight. Ids come from the count so far: for prefix "a" the contest cards are a0
                // to a4 and the fillers a5 to a7.
                std::vector<CardModelPtr> cards;
                for (const auto& [cost, suit] : top) {
                    auto card = test::costedCard(prefix + std::to_string(cards.size()), "unit", cost);
                    card->suit = suit;
                    cards.push_back(card);
                }
                for (int extra = 0; extra < 3; ++extra) {
                    cards.push_back(test::costedCard(prefix + std::to_string(cards.size()), "unit", 1));
                }
                return cards;
            };
            s.player1.deck = deck(c.one, "a");
            s.player2.deck = deck(c.two, "b");
            // The gambit is the caster's only hand card, so any card found in that hand afterwards
            // came out of the contest.
            auto gambit = std::make_shared<CardModel>(*plainSpell("s_gambit", 5));
            CardEffect poker;
            poker.trigger = "on_play";
            poker.effect = "poker_gambit";
            gambit->effects.push_back(poker);
            s.player1.hand = {gambit};
        });
        ASSERT_TRUE(twin->alike());
        twin->sent.bodies.clear();
        // Casts and resolves on the acting side, whose dialog stays open from here on; the replay
        // and all comparisons happen in the meantime.
        playOnActing(*twin, twin->actingState().player1.hand.front());
        ASSERT_FALSE(twin->sent.actions().empty());
        ASSERT_EQ(twin->sent.actions().back(), "cast_spell");
        EXPECT_EQ(applyOnReplaying(*twin, twin->lastAction()).refusal, std::nullopt);
        // The replayed activation may need some turns of the event loop to resolve, so equality is
        // waited for instead of being checked once.
        EXPECT_TRUE(test::spinUntil([&] { return twin->alike(); }, std::chrono::seconds(2)))
            << twinDigestLinesApart(*twin);
        // Whoever wins, the caster's eight deck cards must all be in its deck or its hand; a
        // smaller sum would mean that the contest lost cards.
        EXPECT_EQ(twin->actingState().player1.deck.size() + twin->actingState().player1.hand.size(), 8u);
        // The acting program still shows the contest, as one that closes by itself.
        ASSERT_TRUE(twin->acting->pendingPokerGambit.has_value());
        EXPECT_TRUE(twin->acting->pendingPokerGambit->autoDismiss);
    }
}

// The person ends its main phase with more cards than the hand holds and picks, in the dialog,
// the cards to discard (here the first ones, never the ones a rule of its own would take); the
// peer's turn loop plays the person's side from the messages in the order they were sent. Both
// matches must reach the next side's main phase alike, the person's pick discarded on both. A
// person who first closes the dialog is back in its main phase and the peer hears nothing yet.
TEST(RemotePlayerActionsTest, APersonsHandLimitDiscardIsTheOneThePeerApplies) {
    // The second run closes the dialog once before discarding, to show that a cancelled end of
    // turn sends no end_phase.
    for (const bool closesTheDialogFirst : {false, true}) {
        SCOPED_TRACE(closesTheDialogFirst ? "the dialog closed once first" : "the discard made at once");
        auto twin = test::remoteTwinMatch();
        // Eight cards against a limit of six, so ending the turn must ask for two discards.
        twin->each([](GameState& s) {
            s.turnNumber = 1;
            s.player1.hand = test::namedCards(8, "h");
        });
        // Each program plays the other's side from what it hears: the acting one never hears
        // from its peer, so it stops in the peer's main phase.
        const auto quiet = [](const GameMessage&) {};
        twin->acting->remoteController =
            std::make_shared<RemotePlayerController>(*twin->acting->gameManager, Player::player2, quiet);
        auto personOnPeer = std::make_shared<RemotePlayerController>(twin->replayingManager(), Player::player1, quiet);
        personOnPeer->suppressResults = true;
        twin->replaying->remoteController = personOnPeer;
        // Each program runs its own turn loop. Both are detached and advance together whenever the
        // test spins the event loop.
        TurnManager& actingTurns = *twin->acting->gameManager->turnManager;
        TurnManager& peerTurns = *twin->replayingManager().turnManager;
        detach(actingTurns.processTurn(), "acting turns");
        detach(peerTurns.processTurn(), "peer turns");
        // The completer exists while the turn loop waits for the local player's action, so it
        // shows that the main phase is open. Ending the turn earlier would reach a loop that does
        // not wait yet.
        ASSERT_TRUE(test::spinUntil([&] { return actingTurns.hasActionCompleter(); }))
            << "the person's main phase did not open";
        ASSERT_TRUE(test::spinUntil([&] { return personOnPeer->isWaitingForPeer(); }))
            << "the peer did not wait on the person's main phase";
        // Cleared once both loops are waiting, so the list below holds just what ending this turn
        // sends.
        twin->sent.bodies.clear();
        // Both the completer and the request must be there: the request is what the dialog shows,
        // and the completer is how its answer gets back to the turn.
        const auto askedToDiscard = [&] {
            return test::spinUntil(
                [&] { return twin->acting->discardCompleter && twin->acting->pendingDiscardRequest; });
        };
        if (closesTheDialogFirst) {
            twin->acting->endTurn();
            ASSERT_TRUE(askedToDiscard());
            // Stands in for closing the dialog: the request is withdrawn, and false tells the
            // waiting turn that nothing was discarded.
            twin->acting->pendingDiscardRequest = nullptr;
            twin->acting->discardCompleter->complete(false);
            ASSERT_TRUE(test::spinUntil([&] { return actingTurns.hasActionCompleter(); }))
                << "the person is not back in its main phase";
            for (const Json& body : twin->sent.bodies) {
                EXPECT_NE(body.value("action", std::string()), "end_phase")
                    << "the peer heard of a main phase that goes on";
            }
            // The used completer is dropped, so the next wait can be met only by the one that the
            // second endTurn makes.
            twin->acting->discardCompleter.reset();
        }
        twin->acting->endTurn();
        ASSERT_TRUE(askedToDiscard());
        // What the dialog does with the person's pick.
        PlayerState& person = twin->actingState().player1;
        // Moves cards from the front of the hand to the discard pile until six are left. From
        // eight cards that takes the first two, and their ids are kept for the message.
        std::vector<std::string> picked;
        while (static_cast<int64_t>(person.hand.size()) > PlayerState::handLimit) {
            picked.push_back(person.hand.front()->id);
            person.discardPile.push_back(person.hand.front());
            person.hand.erase(person.hand.begin());
        }
        twin->acting->pendingDiscardRequest = nullptr;
        // The discard is broadcast before the turn is released, because completing with true lets
        // the turn go on to its end_phase. The peer needs the discard while the main phase is
        // still open.
        twin->acting->broadcastDiscard(picked);
        twin->acting->discardCompleter->complete(true);
        ASSERT_TRUE(test::spinUntil([&] { return twin->actingState().currentPlayer == Player::player2; }));
        std::vector<std::string> sentKinds;
        // Hands the recorded messages to the peer in the order they were sent. Messages that are
        // not game actions are passed over.
        for (const Json& body : twin->sent.bodies) {
            auto message = GameMessage::fromJson(body);
            if (const auto* action = message ? message->as<GameActionMessage>() : nullptr) {
                sentKinds.push_back(action->action());
                personOnPeer->handleGameAction(*action);
                // Frames of a connection come apart: each is played out before the next.
                test::settleSteps();
            }
        }
        // Exactly one discard and then one end_phase, also in the run where the dialog was closed
        // first.
        EXPECT_EQ(sentKinds, (std::vector<std::string>{"discard", "end_phase"}));
        // The current player alone is not enough; the completer shows that the peer's loop has
        // gone through the phases before its main phase and is waiting there.
        ASSERT_TRUE(test::spinUntil([&] {
            return twin->replayingState().currentPlayer == Player::player2 && peerTurns.hasActionCompleter();
        })) << "the peer did not reach its own main phase";
        EXPECT_TRUE(twin->alike()) << twinDigestLinesApart(*twin);
        // Compares the hands card by card, so keeping the same number of cards but different ones
        // fails here in plain ids.
        EXPECT_EQ(test::cardIds(twin->replayingState().player1.hand), test::cardIds(person.hand));
        // Both loops are still waiting in a main phase. They are reset and given some loop steps
        // to finish while the twin they work on still exists.
        actingTurns.reset();
        peerTurns.reset();
        test::settleSteps();
    }
}

// The seed is 2^32 - 1, the largest 32-bit unsigned value, where a program that narrowed or
// sign-changed the seed would shuffle differently.
TEST(RemotePlayerActionsTest, AMulliganDrawsTheSameNewHandOnBothProgramsAtTheLargestSeed) {
    auto twin = test::remoteTwinMatch(4294967295U);
    twin->each([](GameState& s) {
        s.phase = GamePhase::mulligan;
        // Four cards to give back and twenty to draw from, so two separate shuffles are very
        // unlikely to give the same hand by chance.
        s.player1.hand = test::namedCards(4, "h");
        s.player1.deck = test::namedCards(20, "d");
    });
    twin->acting->doMulligan();
    const RemoteActionOutcome outcome = applyOnReplaying(*twin, twin->lastAction());
    EXPECT_EQ(outcome.refusal, std::nullopt);
    EXPECT_FALSE(outcome.answered);
    // The ids are compared in hand order, since later messages name a card by its index.
    EXPECT_EQ(test::cardIds(twin->actingState().player1.hand), test::cardIds(twin->replayingState().player1.hand));
    EXPECT_TRUE(twin->replayingState().player1.hasUsedMulligan);
}

// One hostile or out-of-turn action on the replaying program: refused with the text, and the
// match is exactly as it was.
struct RefusalCase {
    // The action is given as raw fields, so it can hold values that the controller would not send.
    // The refusal text must match exactly, and battleUnit opens a battle turn for the cases whose
    // fault lies beyond the turn check.
    std::string name;
    std::function<void(RemoteTwinMatch&)> setUp;
    GameActionFields action;
    std::string refusal;
    std::optional<std::string> battleUnit = std::nullopt;
};

// Every case replays one bad action on a fresh twin and expects three things: the exact text, no
// end of turn, and a digest equal to the one taken before.
TEST(RemotePlayerActionsTest, RefusedActionsNameTheFaultAndChangeNothing) {
    const std::string longId(129, 'x');
    // The hand the indices below refer to: spell a at 0, spell b at 1 and unit u at 2.
    const auto withHand = [](RemoteTwinMatch& twin) {
        twin.each([](GameState& s) { s.player1.hand = {plainSpell("a"), plainSpell("b"), freeUnit("u")}; });
    };
    // Nine cards: three over the hand limit, in the peer's own main phase.
    const auto overTheLimit = [](RemoteTwinMatch& twin) {
        twin.each([](GameState& s) {
            s.player1.hand = {plainSpell("a"), plainSpell("b"), freeUnit("u")};
            // Adds f0 to f5 to the three cards above, which makes the nine.
            for (int i = 0; i < 6; ++i) {
                s.player1.hand.push_back(plainSpell("f" + std::to_string(i)));
            }
        });
    };
    // The caster's scout in its own rows, an enemy far beyond its sight, and a hand of aimed spells.
    const auto forgery = [](RemoteTwinMatch& twin) {
        // The scout and the rider stand in row 13 and the enemy in row 1, twelve rows apart, so
        // the enemy is a real unit that the caster can't see.
        twin.place(Player::player1, "p1_scout", "scout", {13, 7});
        twin.place(Player::player1, "p1_rider", "rider", {13, 9});
        twin.place(Player::player2, "p2_far", "far", {1, 7});
        // Sight must be worked out again after the placing, or the checks below would judge the
        // board as it was without these units.
        seeAgain(twin);
        twin.each([](GameState& s) {
            // The cases pick these by index: bolt 0, swap 1, unsocket 2, strike 3.
            s.player1.hand = {aimedSpell("bolt", "enemy_unit"), aimedSpell("swap", "target_two_non_champion_units"),
                              aimedSpell("unsocket", "target_zerith_socket"),
                              aimedSpell("strike", "target_visible_tile")};
        });
        // Confirms that the enemy and the cell really are out of sight; otherwise the "Invalid
        // target" cases would not be testing sight.
        ASSERT_FALSE(
            twin.replayingState().isUnitSeenBy(**twin.replayingState().unitsById.get("p2_far"), Player::player1));
        ASSERT_FALSE(twin.replayingState().isVisibleTo(Position(1, 1), Player::player1));
    };
    const auto battleOfWalker = [](RemoteTwinMatch& twin) {
        // The walker's battle turn is open with an enemy guard in the next cell. Cases that leave
        // out the battle unit use the same board but await no turn.
        twin.place(Player::player1, "p1_walker", "walker", {10, 7});
        twin.place(Player::player2, "p2_guard", "guard", {9, 7});
        twin.battleTurnOf("p1_walker");
    };
    // Only the row is set, because messagePosition takes both numbers and can't make a position
    // without its column.
    MessagePosition noCol;
    noCol.set("row", 3);
    // Most cases are wrong in one point. The move to (10, 8) is refused only because no battle
    // turn is awaited; with one it succeeds in the battle turn test below. Discarding "a,b,u,f0"
    // takes four of nine cards and would leave five, fewer than the limit of six. The index of
    // nine quintillion still fits a signed 64-bit number, so the text must repeat it unchanged.
    const std::vector<RefusalCase> cases{
        {"a hand index of -1",
         withHand,
         {.action = "summon", .cardIndex = -1, .position = messagePosition(13, 7)},
         "Card not found in hand (index: -1, id: null)"},
        {"a huge hand index",
         withHand,
         {.action = "summon", .cardIndex = 9000000000000000000, .position = messagePosition(13, 7)},
         "Card not found in hand (index: 9000000000000000000, id: null)"},
        {"an attack by a local unit",
         battleOfWalker,
         {.action = "attack", .attackerId = "p2_guard", .defenderId = "p1_walker"},
         "Not your unit",
         "p1_walker"},
        {"a summon in the local side's main phase",
         [&](RemoteTwinMatch& twin) {
             // The hand is filled as usual and then the turn is given to the local side, so the
             // turn is the only thing wrong with this summon.
             withHand(twin);
             twin.each([](GameState& s) { s.currentPlayer = Player::player2; });
         },
         {.action = "summon", .cardIndex = 2, .position = messagePosition(13, 7)},
         "Not your turn"},
        {"a move beyond reach",
         battleOfWalker,
         {.action = "move", .unitId = "p1_walker", .to = messagePosition(2, 2)},
         "Cannot move unit there",
         "p1_walker"},
        {"a move while no battle turn is awaited",
         battleOfWalker,
         {.action = "move", .unitId = "p1_walker", .to = messagePosition(10, 8)},
         "Not this unit's turn in battle phase"},
        {"a cast that discards one card twice",
         withHand,
         {.action = "cast_spell", .cardIndex = 0, .discardedCardIndices = std::vector<int64_t>{1, 1}},
         "Invalid discard indices"},
        {"a cast that discards itself",
         withHand,
         {.action = "cast_spell", .cardIndex = 0, .discardedCardIndices = std::vector<int64_t>{0}},
         "Invalid discard indices"},
        {"a discard index past the hand",
         withHand,
         {.action = "cast_spell", .cardIndex = 0, .discardedCardIndices = std::vector<int64_t>{7}},
         "Invalid discard indices"},
        {"a cell off the board",
         withHand,
         {.action = "summon", .cardIndex = 2, .position = messagePosition(15, 7)},
         "Invalid position data"},
        {"a negative cell",
         withHand,
         {.action = "place_trap", .cardIndex = 0, .position = messagePosition(-1, 0)},
         "Invalid position data"},
        {"a cell without its column",
         withHand,
         {.action = "summon", .cardIndex = 2, .position = noCol},
         "Invalid position data"},
        {"an id of 129 bytes", withHand, {.action = "cast_spell", .cardIndex = 0, .unitId = longId}, "Invalid id"},
        {"a spell aimed at no unit",
         withHand,
         {.action = "cast_spell", .cardIndex = 0, .unitId = "ghost"},
         "Unit not found: ghost"},
        {"a discard naming a card twice",
         overTheLimit,
         {.action = "discard", .cardId = "a,b,a"},
         "Card not in hand: a"},
        {"a discard naming an unknown card",
         overTheLimit,
         {.action = "discard", .cardId = "a,zz"},
         "Card not in hand: zz"},
        {"a discard without a card", withHand, {.action = "discard"}, "Missing cardId for discard"},
        {"a discard below the hand limit", withHand, {.action = "discard", .cardId = "a"}, "Not allowed now"},
        {"a discard past the hand limit", overTheLimit, {.action = "discard", .cardId = "a,b,u,f0"}, "Not allowed now"},
        {"a discard in the other side's main phase",
         [&](RemoteTwinMatch& twin) {
             // The hand is over the limit, so the discard would be allowed in the sender's own
             // main phase; only the current player rules it out.
             overTheLimit(twin);
             twin.each([](GameState& s) { s.currentPlayer = Player::player2; });
         },
         {.action = "discard", .cardId = "a"},
         "Not allowed now"},
        {"a card whose id is not the one at its index",
         withHand,
         {.action = "cast_spell", .cardIndex = 0, .cardId = "b"},
         "Card not found in hand (index: 0, id: b)"},
        {"a bolt at an enemy out of the caster's sight",
         forgery,
         {.action = "cast_spell", .cardIndex = 0, .unitId = "p2_far", .cardId = "bolt"},
         "Invalid target"},
        {"a bolt at an own unit",
         forgery,
         {.action = "cast_spell", .cardIndex = 0, .unitId = "p1_scout", .cardId = "bolt"},
         "Invalid target"},
        {"a swap whose second unit is out of sight",
         forgery,
         {.action = "cast_spell", .cardIndex = 1, .unitId = "p1_scout", .cardId = "swap", .targetUnitId2 = "p2_far"},
         "Invalid target"},
        {"a socket spell at an empty socket",
         forgery,
         {.action = "cast_spell", .cardIndex = 2, .slotIndex = 0, .cardId = "unsocket", .targetSocketOwner = "player2"},
         "Invalid target"},
        {"a strike at a cell out of sight",
         forgery,
         {.action = "cast_spell", .cardIndex = 3, .position = messagePosition(1, 1), .cardId = "strike"},
         "Invalid target"},
        {"a socket slot past the five",
         withHand,
         {.action = "socket", .cardIndex = 0, .slotIndex = 5},
         "Invalid slot index"},
        {"a negative socket slot", withHand, {.action = "cast_from_socket", .slotIndex = -1}, "Invalid slot index"},
        {"an unknown socket owner",
         withHand,
         {.action = "cast_spell", .cardIndex = 0, .slotIndex = 0, .targetSocketOwner = "player3"},
         "Invalid socket owner"},
        {"an empty socket slot", withHand, {.action = "cast_from_socket", .slotIndex = 3}, "No card in socket slot 3"},
        {"a champion placed outside setup",
         withHand,
         {.action = "place_champion", .position = messagePosition(13, 7), .cardId = "hero_a"},
         "Not in setup phase"},
        {"a second mulligan", withHand, {.action = "mulligan_done", .cardIndex = 1}, "Already used mulligan"},
        {"an item slot the unit does not have",
         battleOfWalker,
         {.action = "use_item", .unitId = "p1_walker", .slotIndex = 3},
         "Invalid slot index",
         "p1_walker"},
        {"an ability cost above the Flow",
         battleOfWalker,
         {.action = "battle_ability", .cardIndex = 11, .unitId = "p1_walker"},
         "Invalid cost amount",
         "p1_walker"},
        {"a negative ability cost",
         battleOfWalker,
         {.action = "battle_ability", .cardIndex = -5, .unitId = "p1_walker"},
         "Invalid cost amount",
         "p1_walker"},
        {"a wall of the other side",
         [](RemoteTwinMatch& twin) {
             // The wall exists and is named rightly, so the refusal can come only from its owner.
             twin.place(Player::player2, "p2_wall", "token_wall", {1, 3});
         },
         {.action = "demolish_wall", .unitId = "p2_wall"},
         "Not your unit"},
        {"a wall nowhere",
         withHand,
         {.action = "demolish_wall", .position = messagePosition(4, 4), .unitId = "w9"},
         "Wall not found: w9"},
        {"a trap card that is not in the hand",
         withHand,
         {.action = "place_trap", .position = messagePosition(8, 8), .cardId = "nope"},
         "Trap card not found in hand"},
    };
    for (const RefusalCase& test : cases) {
        SCOPED_TRACE(test.name);
        auto twin = test::remoteTwinMatch();
        test.setUp(*twin);
        // Taken after the set-up and from the replaying match alone, as no action is played on the
        // acting one.
        const MatchStateDigest before = matchStateDigest(twin->replayingState());
        const RemoteActionOutcome outcome = applyOnReplaying(*twin, GameActionMessage(test.action), test.battleUnit);
        EXPECT_EQ(outcome.refusal, test.refusal);
        // None of these refusals may use up the awaited battle turn. Some others do, as the battle
        // turn test below shows.
        EXPECT_EQ(outcome.turnEnd, RemoteTurnEnd::none);
        const MatchStateDigest after = matchStateDigest(twin->replayingState());
        EXPECT_EQ(before.hash, after.hash) << before.text << "\n---\n" << after.text;
    }
}

// Both ways of finding the wall must forget it: its id and its cell.
TEST(RemotePlayerActionsTest, AWallNamedByItsCellIsDemolishedThroughTheEngine) {
    auto twin = test::remoteTwinMatch();
    twin->place(Player::player1, "p1_wall", "token_wall", {11, 3});
    // No unit is called "renamed_wall", so the wall is found by its cell (11, 3). When neither
    // fits, as with "w9" at (4, 4) among the refusals, the action is refused.
    const RemoteActionOutcome outcome = applyOnReplaying(
        *twin,
        GameActionMessage({.action = "demolish_wall", .position = messagePosition(11, 3), .unitId = "renamed_wall"}));
    EXPECT_EQ(outcome.refusal, std::nullopt);
    EXPECT_FALSE(twin->replayingState().unitsById.contains("p1_wall"));
    EXPECT_EQ(twin->replayingState().unitsByCell.get(Position(11, 3)), nullptr);
}

// A refusal and the end of a turn are separate results. An attack on a missing unit is refused and
// still completes the turn, so a waiting turn loop goes on; a legal move is accepted and leaves
// the turn open for another action.
TEST(RemotePlayerActionsTest, BattleTurnsEndAsTheActionSays) {
    struct Case {
        std::string name;
        GameActionFields action;
        RemoteTurnEnd turnEnd;
        bool refused;
    };
    const std::vector<Case> cases{
        {"an attack on a missing unit completes the turn",
         {.action = "attack", .attackerId = "p1_walker", .defenderId = "gone"},
         RemoteTurnEnd::completed,
         true},
        {"a skip skips it", {.action = "skip_battle"}, RemoteTurnEnd::skipped, false},
        {"a battle ability the unit lacks is refused and skipped",
         {.action = "battle_ability", .unitId = "p1_walker"},
         RemoteTurnEnd::skipped,
         true},
        {"a move leaves it open",
         {.action = "move", .unitId = "p1_walker", .to = messagePosition(10, 8)},
         RemoteTurnEnd::none,
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto twin = test::remoteTwinMatch();
        twin->place(Player::player1, "p1_walker", "walker", {10, 7});
        twin->battleTurnOf("p1_walker");
        // Made here and not through applyOnReplaying, because the awaited unit is read again after
        // the action.
        RemoteActionHandlers handlers(twin->replayingManager(), Player::player1);
        handlers.awaitedBattleUnitId = "p1_walker";
        const RemoteActionOutcome outcome = test::runTask(handlers.apply(GameActionMessage(test.action)));
        EXPECT_EQ(outcome.turnEnd, test.turnEnd);
        EXPECT_EQ(outcome.refusal.has_value(), test.refused) << outcome.refusal.value_or("");
        // The awaited unit is cleared exactly when the action ended the turn, so a second action
        // for the same turn would find none awaited.
        EXPECT_EQ(handlers.awaitedBattleUnitId.has_value(), test.turnEnd == RemoteTurnEnd::none);
    }
}

TEST(RemotePlayerActionsTest, ASecondCopyPaysTheDiscardOfTheFirstInEitherClickOrder) {
    // Copies of one card share one model: only their places in the hand tell them apart.
    struct Case {
        std::string name;
        int64_t cast;
        int64_t discarded;
    };
    // The hand is bargain, keep, bargain, so the two copies lie at 0 and 2, and each case casts
    // one and discards the other.
    for (const Case& test : std::vector<Case>{{"the first copy cast, the second discarded", 0, 2},
                                              {"the second copy cast, the first discarded", 2, 0}}) {
        SCOPED_TRACE(test.name);
        auto twin = test::remoteTwinMatch();
        auto bargain = test::costedCard("bargain", "spell", 1);
        // A cast cost of one discarded card, paid on top of the card's ordinary cost of 1.
        bargain->cast_cost = CastCost{};
        bargain->cast_cost->type = "discard_cards";
        bargain->cast_cost->count = 1;
        // The same pointer is put in twice on purpose: code that compared cards by pointer or by
        // id could not tell the cast copy from the discarded one.
        twin->each([&](GameState& s) { s.player1.hand = {bargain, plainSpell("keep"), bargain}; });

        // onCastCard does not cast yet; it notes the card in discardCostCard and waits. The choice
        // of the other copy and the confirmation then start the activation.
        twin->acting->state->selectCard(test.cast);
        twin->acting->onCastCard();
        ASSERT_EQ(twin->acting->state->discardCostCard, bargain);
        twin->acting->state->toggleDiscardSelection(test.discarded);
        twin->acting->confirmDiscardCostAndCast();
        GameManager& acting = *twin->acting->gameManager;
        ASSERT_NE(acting.activationManager->currentActivation(), nullptr);
        ASSERT_EQ(acting.resolveCurrentActivation(), std::nullopt);

        const GameActionMessage sent = twin->lastAction();
        // The message must carry the place of the copy that was clicked, not the first place where
        // the same card is found.
        EXPECT_EQ(sent.cardIndex(), test.cast);
        const RemoteActionOutcome outcome = applyOnReplaying(*twin, sent);
        EXPECT_EQ(outcome.refusal, std::nullopt);
        // One copy is cast and one discarded, so of three cards only "keep" remains on both sides.
        for (const GameState* s : {&twin->actingState(), &twin->replayingState()}) {
            ASSERT_EQ(s->player1.hand.size(), 1u);
            EXPECT_EQ(s->player1.hand.front()->id, "keep");
        }
        EXPECT_TRUE(twin->alike()) << twinDigestLinesApart(*twin);
    }
}

// Tries a placement before a cast, for the wrong card, for the right one and once again, and only
// the third try may succeed.
TEST(RemotePlayerActionsTest, OnlyAUnitWhoseCastWaitsForItsCellIsPlaced) {
    auto twin = test::remoteTwinMatch();
    const CardModelPtr unit = freeUnit("waiting");
    const CardModelPtr other = freeUnit("never_cast");
    twin->each([&](GameState& s) { s.player1.hand = {unit, other}; });
    GameManager& manager = *twin->acting->gameManager;
    // Nothing was cast: nothing may be placed.
    EXPECT_EQ(manager.placeUnitAfterCast(other, {13, 5}), "No cast waits for this unit's placement");
    // Starting and resolving the cast is what makes this unit wait for a cell.
    ASSERT_EQ(manager.startCardActivation(unit), std::nullopt);
    ASSERT_EQ(manager.resolveCurrentActivation(), std::nullopt);
    // A cast is waiting now, but for the other card, so the permission belongs to the card and not
    // to the side.
    EXPECT_EQ(manager.placeUnitAfterCast(other, {13, 5}), "No cast waits for this unit's placement");
    EXPECT_EQ(manager.placeUnitAfterCast(unit, {13, 5}), std::nullopt);
    // Once placed, the cast waits no more.
    EXPECT_EQ(manager.placeUnitAfterCast(unit, {13, 6}), "No cast waits for this unit's placement");
    // The refused second placement must leave its cell empty, or one cast would have put two units
    // on the board.
    EXPECT_EQ(twin->actingState().unitsByCell.contains(Position(13, 6)), false);
}

} // namespace
} // namespace zd
