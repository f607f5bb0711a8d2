/*
 * Drives ChainManager through its public calls and checks the window, chain and history it leaves
 * behind. A test opens a response window, lets players activate effects, which become numbered
 * links, and passes until both sides have passed in a row; that resolves the chain or, if none was
 * built, closes the window. RecordingManager turns the hooks into one ordered event list, so order
 * and count are compared in a single check. The last test covers the text forms of the chain
 * types.
 */
#include "game/chain/chain_system.h"

#include "game/core/models/unit_on_board.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zd {
namespace {

// The id doubles as the name because the name appears in a link's text: the effect "two" is logged
// as "Chain Link 2: two". Leaving context out gives no map at all, which is a different input from
// an empty map.
ActivatableEffectPtr effect(const std::string& id, Player owner, EffectType type = EffectType::quick,
                            std::optional<ContextMap> context = std::nullopt) {
    auto e = std::make_shared<ActivatableEffect>();
    e->id = id;
    e->name = id;
    e->owner = owner;
    e->type = type;
    e->speed = SpellSpeed::speed2;
    e->action = "deal_damage";
    e->contextData = std::move(context);
    return e;
}

// A manager whose hooks write what they saw into one event list.
struct RecordingManager {
    ChainManager manager;
    std::vector<std::string> events;

    RecordingManager() {
        // The hooks capture this, so a RecordingManager has to stay where it was built: a copy's
        // hooks would still write into the events of the original.
        manager.onWindowOpened = [this](const ResponseWindowPtr&) { events.push_back("opened"); };
        manager.onWindowClosed = [this] { events.push_back("closed"); };
        manager.onChainResolving = [this](const Chain& chain) {
            events.push_back("resolving " + std::to_string(chain.links.size()));
        };
        manager.onLinkResolve = [this](ChainLink& link) {
            events.push_back("link " + std::to_string(link.linkNumber));
        };
    }
};

// Closing must stay silent here as well: a "closed" event would announce the end of a window that
// was never opened.
TEST(ChainManagerTest, OperationsWithoutWindowDoNothing) {
    RecordingManager rec;
    rec.manager.passPriority();
    rec.manager.activateEffect(Player::player1, effect("a", Player::player1));
    rec.manager.closeResponseWindow();
    EXPECT_EQ(rec.manager.currentWindow, nullptr);
    EXPECT_TRUE(rec.manager.chainHistory.empty());
    EXPECT_TRUE(rec.events.empty());
}

TEST(ChainManagerTest, OpeningSortsEffectsAndReplacesSilently) {
    RecordingManager rec;
    auto tpMandatory = effect("tp_m", Player::player1, EffectType::triggerMandatory);
    auto tpQuick = effect("tp_q", Player::player1, EffectType::quick);
    auto opMandatory = effect("op_m", Player::player2, EffectType::triggerMandatory);
    auto opOptional = effect("op_o", Player::player2, EffectType::triggerOptional);

    // The first list belongs to the opponent and the last to the turn player, who is named just
    // before it. Both have the same type, so swapped lists would still compile.
    auto first = rec.manager.openResponseWindow({opMandatory, opOptional}, ResponseTrigger::spell, {}, Player::player1,
                                                {tpQuick, tpMandatory});
    ASSERT_EQ(rec.manager.currentWindow, first);
    EXPECT_EQ(first->priorityPlayer, Player::player1);
    EXPECT_FALSE(first->turnPlayerPassed);
    EXPECT_FALSE(first->opponentPassed);
    EXPECT_EQ(first->chain, nullptr);
    // Mandatory triggers of both sides share one list, the turn player's first, even though
    // tpMandatory arrives in the last argument and behind tpQuick.
    EXPECT_EQ(first->mandatoryTriggers, (std::vector<ActivatableEffectPtr>{tpMandatory, opMandatory}));
    EXPECT_EQ(first->turnPlayerEffects, (std::vector<ActivatableEffectPtr>{tpQuick}));
    EXPECT_EQ(first->opponentEffects, (std::vector<ActivatableEffectPtr>{opOptional}));

    auto second = rec.manager.openResponseWindow({}, ResponseTrigger::phaseEnd, ContextMap{{"phase", std::string("x")}},
                                                 Player::player2, {});
    EXPECT_EQ(rec.manager.currentWindow, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->priorityPlayer, Player::player2);
    ASSERT_NE(std::any_cast<ContextMap>(&second->triggerData), nullptr);
    // The replaced window got no close notification.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"opened", "opened"}));
}

TEST(ChainManagerTest, TwoPassesWithoutChainCloseTheWindowOnce) {
    RecordingManager rec;
    auto window = rec.manager.openResponseWindow({}, ResponseTrigger::attack, {}, Player::player2, {});
    rec.manager.passPriority();
    EXPECT_TRUE(window->turnPlayerPassed);
    EXPECT_EQ(window->priorityPlayer, Player::player1);
    EXPECT_EQ(rec.manager.currentWindow, window);

    rec.manager.passPriority();
    EXPECT_EQ(rec.manager.currentWindow, nullptr);
    // There is no window by now, so this third pass must not add a second "closed" event.
    rec.manager.passPriority();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"opened", "closed"}));
    EXPECT_TRUE(rec.manager.chainHistory.empty());
}

TEST(ChainManagerTest, ActivationAfterAPassClearsPassesAndHandsPriorityOver) {
    RecordingManager rec;
    auto answer = effect("answer", Player::player2);
    auto window = rec.manager.openResponseWindow({answer}, ResponseTrigger::summon, {}, Player::player1, {});
    // Player1 passes first so that the activation has a flag to clear. If the flag survived, a
    // pass made before the chain began would still count, although player1 now has a link to
    // respond to.
    rec.manager.passPriority();
    ASSERT_EQ(window->priorityPlayer, Player::player2);

    rec.manager.activateEffect(Player::player2, answer);
    EXPECT_FALSE(window->turnPlayerPassed);
    EXPECT_FALSE(window->opponentPassed);
    EXPECT_EQ(window->priorityPlayer, Player::player1);
    ASSERT_NE(window->chain, nullptr);
    ASSERT_EQ(window->chain->links.size(), 1u);
    EXPECT_EQ(window->chain->links[0]->linkNumber, 1);
    EXPECT_EQ(window->chain->links[0]->player, Player::player2);
    EXPECT_TRUE(window->opponentEffects.empty());
}

TEST(ChainManagerTest, LinksCarryTheirNumberTargetAndACopyOfTheContext) {
    ChainManager manager;
    CardModelPtr card = std::make_shared<CardModel>();
    auto unit = std::make_shared<UnitOnBoard>(card, "unit_1", Player::player1, Position(3, 4));
    auto withContext = effect("ctx", Player::player1, EffectType::quick, ContextMap{{"defender", unit}});
    auto emptyContext = effect("empty", Player::player2, EffectType::quick, ContextMap{});
    auto noContext = effect("none", Player::player1);

    manager.openResponseWindow({}, ResponseTrigger::attack, {}, Player::player1, {});
    manager.activateEffect(Player::player1, withContext, unit);
    manager.activateEffect(Player::player2, emptyContext);
    manager.activateEffect(Player::player1, noContext);

    const auto& links = manager.currentWindow->chain->links;
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0]->linkNumber, 1);
    EXPECT_EQ(links[1]->linkNumber, 2);
    EXPECT_EQ(links[2]->linkNumber, 3);
    EXPECT_EQ(links[0]->targetUnit, unit);
    ASSERT_TRUE(links[0]->contextData.has_value());
    EXPECT_EQ(contextGet<std::shared_ptr<UnitOnBoard>>(*links[0]->contextData, "defender")->get(), unit.get());
    // An empty map is dropped when the link is made, so this link looks the same as one whose
    // effect had no context.
    EXPECT_FALSE(links[1]->contextData.has_value());
    EXPECT_FALSE(links[2]->contextData.has_value());
    EXPECT_FALSE(links[0]->negated);
    EXPECT_EQ(links[0]->effect, withContext);
}

TEST(ChainManagerTest, ChainOfThreeResolvesNewestFirstAndSkipsNegatedLinks) {
    struct Case {
        bool thirdNegatesSecond;
        std::vector<std::string> expected;
    };
    // Both cases announce three links, since the negation happens only after resolving has begun.
    // In the second, link 3 runs and negates link 2, so the numbers go 3, 1 instead of 3, 2, 1.
    for (const Case& c : {Case{false, {"resolving 3", "link 3", "link 2", "link 1", "closed"}},
                          Case{true, {"resolving 3", "link 3", "link 1", "closed"}}}) {
        RecordingManager rec;
        auto a = effect("a", Player::player1);
        auto b = effect("b", Player::player2);
        auto d = effect("d", Player::player1);
        rec.manager.onLinkResolve = [&](ChainLink& link) {
            rec.events.push_back("link " + std::to_string(link.linkNumber));
            if (c.thirdNegatesSecond && link.linkNumber == 3) {
                // Link numbers start at 1 and the vector at 0, so index 1 is link 2. This relies
                // on the chain staying attached to its window while links resolve, and on the
                // negated flag being read when a link's turn comes.
                rec.manager.currentWindow->chain->links[1]->negated = true;
            }
        };
        auto window = rec.manager.openResponseWindow({b}, ResponseTrigger::spell, {}, Player::player1, {a, d});
        rec.events.clear();
        rec.manager.activateEffect(Player::player1, a);
        rec.manager.activateEffect(Player::player2, b);
        rec.manager.activateEffect(Player::player1, d);
        // Keeps the chain reachable after the window lets go of it; the history must then hold
        // this very object.
        ChainPtr chain = window->chain;
        ASSERT_EQ(chain->resolutionOrder().front()->effect, d);

        // Player1 added the last link, so player2 passes first and player1 second. All three
        // offers are used up by then, which lets the window close after the chain.
        rec.manager.passPriority();
        rec.manager.passPriority();
        EXPECT_EQ(rec.events, c.expected);
        ASSERT_EQ(rec.manager.chainHistory.size(), 1u);
        EXPECT_EQ(rec.manager.chainHistory[0], chain);
        EXPECT_EQ(window->chain, nullptr);
        EXPECT_EQ(rec.manager.currentWindow, nullptr);
    }
}

TEST(ChainManagerTest, WindowStaysOpenAfterAChainWhileAnOfferRemains) {
    RecordingManager rec;
    auto used = effect("used", Player::player1);
    auto kept = effect("kept", Player::player2);
    auto window = rec.manager.openResponseWindow({kept}, ResponseTrigger::death, {}, Player::player1, {used});
    rec.manager.activateEffect(Player::player1, used);
    rec.manager.passPriority(); // player2, the priority player, passes
    EXPECT_TRUE(window->opponentPassed);
    rec.manager.passPriority(); // the turn player passes: both have passed
    EXPECT_EQ(rec.manager.currentWindow, window);
    EXPECT_EQ(window->chain, nullptr);
    // The surviving window starts a fresh round: the two passes that resolved the chain no longer
    // count. Priority lies with player2, not with the turn player.
    EXPECT_FALSE(window->turnPlayerPassed);
    EXPECT_FALSE(window->opponentPassed);
    EXPECT_EQ(window->priorityPlayer, Player::player2);
    EXPECT_EQ(rec.manager.chainHistory.size(), 1u);

    rec.manager.clearTurnHistory();
    EXPECT_TRUE(rec.manager.chainHistory.empty());
}

TEST(ChainManagerTest, ActivatedOfferLeavesItsListButMandatoryTriggersStay) {
    ChainManager manager;
    auto offered = effect("offered", Player::player1);
    auto mandatory = effect("mandatory", Player::player1, EffectType::triggerMandatory);
    auto window = manager.openResponseWindow({}, ResponseTrigger::summon, {}, Player::player1, {offered, mandatory});
    manager.activateEffect(Player::player1, offered);
    manager.activateEffect(Player::player1, mandatory);
    EXPECT_TRUE(window->turnPlayerEffects.empty());
    // Unlike an offer, a mandatory trigger is not taken off its list by activating it.
    EXPECT_EQ(window->mandatoryTriggers, (std::vector<ActivatableEffectPtr>{mandatory}));

    // With a mandatory trigger still listed the window outlives its chain.
    manager.passPriority();
    manager.passPriority();
    EXPECT_EQ(manager.currentWindow, window);
    EXPECT_EQ(manager.chainHistory.size(), 1u);
}

TEST(ChainManagerTest, ThrowingLinkIsLoggedAndTheRestOfTheChainResolves) {
    ChainManager manager;
    std::vector<int64_t> resolved;
    manager.onLinkResolve = [&](ChainLink& link) {
        // The throw comes before the push, so link 2 leaves no trace in resolved: 3 is recorded, 2
        // fails, and 1 is still reached.
        if (link.linkNumber == 2) {
            throw std::runtime_error("bad data");
        }
        resolved.push_back(link.linkNumber);
    };
    manager.openResponseWindow({}, ResponseTrigger::spell, {}, Player::player1, {});
    manager.activateEffect(Player::player1, effect("one", Player::player1));
    manager.activateEffect(Player::player2, effect("two", Player::player2));
    manager.activateEffect(Player::player1, effect("three", Player::player1));

    LogCapture log;
    // The exception has to be caught link by link inside the manager. If it escaped, link 1 would
    // not run, and the chain would not be filed or its window closed.
    EXPECT_NO_THROW({
        manager.passPriority();
        manager.passPriority();
    });
    EXPECT_EQ(resolved, (std::vector<int64_t>{3, 1}));
    EXPECT_TRUE(log.contains("[ChainManager] Chain Link 2: two failed: bad data"));
    EXPECT_EQ(manager.chainHistory.size(), 1u);
    EXPECT_EQ(manager.currentWindow, nullptr);
}

TEST(ChainManagerTest, HooksMayCallBackIntoTheManager) {
    // An automatic pass from inside the opened hook closes the window before open returns.
    ChainManager manager;
    int closed = 0;
    manager.onWindowClosed = [&] { ++closed; };
    manager.onWindowOpened = [&](const ResponseWindowPtr&) {
        // These passes work only because currentWindow is set before the opened hook runs;
        // otherwise both would do nothing and closed would stay 0.
        manager.passPriority();
        manager.passPriority();
    };
    auto window = manager.openResponseWindow({}, ResponseTrigger::phaseStart, {}, Player::player1, {});
    // The caller still gets the window object, so a returned pointer is no proof of an open
    // window; currentWindow has to be asked.
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(manager.currentWindow, nullptr);
    EXPECT_EQ(closed, 1);

    // A link that opens another window keeps that one open after its chain resolves.
    ChainManager second;
    ResponseWindowPtr opened;
    second.onLinkResolve = [&](ChainLink&) {
        // This runs while the first window's chain is resolving and replaces currentWindow. The
        // clean-up after the chain must respect the change, or it would close the new window in
        // place of the old one.
        opened = second.openResponseWindow({}, ResponseTrigger::damage, {}, Player::player2, {});
    };
    second.openResponseWindow({}, ResponseTrigger::spell, {}, Player::player1, {});
    second.activateEffect(Player::player1, effect("opener", Player::player1));
    second.passPriority();
    second.passPriority();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(second.currentWindow, opened);
    EXPECT_EQ(second.chainHistory.size(), 1u);
}

TEST(ChainModelTest, TextForms) {
    ActivatableEffect e;
    e.name = "Ember Imp - Deal Damage";
    e.speed = SpellSpeed::speed2;
    e.type = EffectType::triggerMandatory;
    EXPECT_EQ(e.toString(), "Ember Imp - Deal Damage (Speed 2, EffectType.triggerMandatory)");

    ChainLink link;
    link.linkNumber = 4;
    link.effect = std::make_shared<ActivatableEffect>(e);
    EXPECT_EQ(link.toString(), "Chain Link 4: Ember Imp - Deal Damage");

    EXPECT_EQ(toString(SpellSpeed::speed3), "SpellSpeed.speed3");
    EXPECT_EQ(toString(EffectType::ignition), "EffectType.ignition");
    EXPECT_EQ(toString(ResponseTrigger::phaseEnd), "ResponseTrigger.phaseEnd");
    EXPECT_EQ(chainOpponent(Player::player1), Player::player2);
    EXPECT_EQ(chainOpponent(Player::player2), Player::player1);
    // Player5 maps to player1 too, so the mapping cannot be undone: the opponent of player5 is
    // player1, whose opponent is player2.
    EXPECT_EQ(chainOpponent(Player::player5), Player::player1);
}

} // namespace
} // namespace zd
