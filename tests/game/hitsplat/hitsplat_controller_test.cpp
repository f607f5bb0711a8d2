/*
 * Drives the controller through reports of damage, healing, gold and the like, and checks what is
 * shown, what its two streams announce and which timers remain. The fixture runs the controller on
 * a hand-moved clock and listens to both streams, writing into one log so that additions and
 * removals can be compared in order. Controller state such as counts and showing entries is read
 * directly after a call, while the log is read through a helper that first drains posted
 * deliveries. The last test needs no controller and checks the events themselves: ids, texts and
 * type names.
 */
#include "game/hitsplat/hitsplat_controller.h"

#include "support/hitsplat_recorder.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace zd {
namespace {

// A controller on a clock the test moves, with one log of both streams in delivery order:
// "+<id>" for an added number, "-<id>" for a removed one.
class HitsplatControllerTest : public ::testing::Test {
protected:
    // Subscribes in the constructor body, when every member already exists, because both callbacks
    // write into members through the captured this. An added event goes into the log as a signed
    // id and is also kept whole, so tests can look at its value or id later.
    HitsplatControllerTest() {
        added = controller->hitsplatStream().listen([this](const HitsplatEvent& event) {
            stream.push_back("+" + event.id);
            announced.push_back(event);
        });
        removed = controller->removalStream().listen([this](const std::string& id) { stream.push_back("-" + id); });
    }

    // The log so far, every delivery on its way included.
    const std::vector<std::string>& delivered() {
        // Deliveries are posted rather than made during the call, so reading the log without
        // draining could miss the latest ones. The returned reference is to the live log: a later
        // drain or clear changes what it shows.
        test::drainPostedSteps();
        return stream;
    }
    // Reads the controller's own state in the order it holds the entries, so unlike the log it
    // needs no drain.
    std::vector<std::string> showingIds() const {
        std::vector<std::string> ids;
        for (const auto& [id, event] : controller->showing()) {
            ids.push_back(id);
        }
        return ids;
    }

    // Member order matters here. The controller is built on the clock, so the clock must be
    // declared first, which also makes it go last. The subscriptions come after the log and the
    // announced events, so they are destroyed before the containers their callbacks write to.
    test::ManualClock clock;
    std::unique_ptr<HitsplatController> controller = std::make_unique<HitsplatController>(clock);
    std::vector<std::string> stream;
    std::vector<HitsplatEvent> announced;
    BroadcastSubscription<HitsplatEvent> added;
    BroadcastSubscription<std::string> removed;
};

// Runs a table of reports, each with the text it must give or none. Zero is not treated alike:
// damage and raw damage of 0 still show as "-0", while healing, gold gain, mana loss and
// experience of 0 show nothing, and neither does a negative gold steal.
TEST_F(HitsplatControllerTest, ReportsAddOnlyWhatTheirAmountsAllowAndReadAsTheirLooksSay) {
    const Position at(2, 5);
    struct Case {
        const char* name;
        std::function<void(HitsplatController&)> report;
        // Also decides which branch of the loop checks the case; when it is none, the type below
        // is not looked at and may be left at its default.
        std::optional<std::string> text; // none: nothing is shown
        HitsplatType type = HitsplatType::damage;
    };
    const std::vector<Case> cases{
        {"damage of 0", [&](auto& c) { c.showDamage(0, at, "u"); }, "-0", HitsplatType::damage},
        {"damage of 3", [&](auto& c) { c.showDamage(3, at, "u", "fire"); }, "-3", HitsplatType::damage},
        {"raw damage of 0", [&](auto& c) { c.showRawDamage(0, at, "u"); }, "-0", HitsplatType::rawDamage},
        {"healing of 0", [&](auto& c) { c.showHealing(0, at, "u"); }, std::nullopt},
        {"healing of 4", [&](auto& c) { c.showHealing(4, at, "u"); }, "+4", HitsplatType::healing},
        {"blocked without amount", [&](auto& c) { c.showBlocked(std::nullopt, at, "u"); }, "BLOCKED",
         HitsplatType::blocked},
        {"blocked 6", [&](auto& c) { c.showBlocked(6, at, "u"); }, "6", HitsplatType::blocked},
        {"gold gain of 0", [&](auto& c) { c.showGoldGain(0, at, "u"); }, std::nullopt},
        {"gold gain of 6", [&](auto& c) { c.showGoldGain(6, at, "u"); }, "+6 Gold", HitsplatType::goldGain},
        {"gold steal of -2", [&](auto& c) { c.showGoldSteal(-2, at, "s", "u"); }, std::nullopt},
        {"gold steal of 2", [&](auto& c) { c.showGoldSteal(2, at, "s", "u"); }, "+2 Stolen", HitsplatType::goldSteal},
        {"mana loss of 0", [&](auto& c) { c.showManaLoss(0, at, "u"); }, std::nullopt},
        {"mana loss of 1", [&](auto& c) { c.showManaLoss(1, at, "u"); }, "-1", HitsplatType::manaLoss},
        {"experience of 0", [&](auto& c) { c.showExpGain(0, at, "s", "u"); }, std::nullopt},
        {"experience of 12", [&](auto& c) { c.showExpGain(12, at, "s", "u"); }, "+12 EXP", HitsplatType::expGain},
        {"level up", [&](auto& c) { c.showLevelUp(at, std::nullopt, "u"); }, "LEVEL UP!", HitsplatType::levelUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case keeps the unit's count at zero beforehand, so the stack
        // offset of 1 checked at the end can only come from this report.
        HitsplatController fresh(clock);
        test::HitsplatRecorder recorder(fresh);
        c.report(fresh);
        // A refused report must leave no trace on either side: no entry kept and no event
        // announced.
        if (!c.text) {
            EXPECT_TRUE(fresh.showing().empty());
            EXPECT_TRUE(recorder.events().empty());
            continue;
        }
        // An assertion rather than an expectation, because the next line takes the front element,
        // which an empty list does not have.
        ASSERT_EQ(recorder.events().size(), 1u);
        const HitsplatEvent& event = recorder.events().front();
        EXPECT_EQ(event.displayText(), *c.text);
        EXPECT_EQ(event.type, c.type);
        EXPECT_EQ(event.position, at);
        EXPECT_EQ(fresh.getStackOffset("u"), 1);
    }
}

// Five numbers is the limit for one unit. The sixth pushes out the earliest and leaves the count
// at 5, and the number on another unit is untouched, so the limit is per unit and not over all
// that is showing.
TEST_F(HitsplatControllerTest, ASixthNumberOnAUnitFirstDropsItsEarliest) {
    for (int i = 1; i <= 5; ++i) {
        controller->showDamage(i, {1, 1}, "u");
    }
    controller->showHealing(3, {0, 0}, "other");
    // Taken before the sixth number arrives, since afterwards the dropped id can no longer be read
    // from the controller.
    const std::vector<std::string> firstFive = showingIds();
    // Drain before clearing; otherwise announcements of the first six numbers still on their way
    // would land in the emptied log and spoil the count of two below.
    test::drainPostedSteps();
    stream.clear();

    controller->showDamage(6, {1, 1}, "u");
    ASSERT_EQ(delivered().size(), 2u);
    EXPECT_EQ(delivered()[0], "-" + firstFive[0]) << "the removal is announced before the new number";
    EXPECT_EQ(delivered()[1], "+" + announced.back().id);
    EXPECT_EQ(announced.back().value, 6);
    EXPECT_EQ(controller->getStackOffset("u"), 5);
    EXPECT_EQ(controller->getStackOffset("other"), 1);
    EXPECT_EQ(controller->showing().size(), 6u);
    // Five on this unit and one on the other. A seventh timer would mean the dropped number had
    // left its own behind.
    EXPECT_EQ(controller->pendingTimers(), 6u);
}

// Shows that eviction goes by timestamp and not by order of adding: the entry stamped 300 was
// added first, yet it stays.
TEST_F(HitsplatControllerTest, TheEarliestIsTheOneWithTheEarliestTimestampFirstAddedAmongEquals) {
    // Timestamps out of the order of adding: 300, 100, 200, 100, 400.
    const std::vector<int64_t> stamps{300, 100, 200, 100, 400};
    std::vector<std::string> ids;
    for (const int64_t stamp : stamps) {
        HitsplatEvent event({0, 0}, "u", HitsplatType::damage, {.value = stamp}, stamp);
        ids.push_back(event.id);
        controller->addHitsplat(event);
    }
    // The unit already has five, so this add and the next each push one out, leaving the stamps
    // 300, 200, 400, 500 and 600.
    controller->addHitsplat(HitsplatEvent({0, 0}, "u", HitsplatType::damage, {.value = 1}, 500));
    controller->addHitsplat(HitsplatEvent({0, 0}, "u", HitsplatType::damage, {.value = 2}, 600));
    const std::vector<std::string> left = showingIds();
    // The first 100 went first, then the second 100.
    EXPECT_EQ(std::count(left.begin(), left.end(), ids[1]), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), ids[3]), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), ids[0]), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), ids[2]), 1);
    EXPECT_EQ(controller->getStackOffset("u"), 5);
    // What is left cannot tell which of the two equal stamps went first, so the order is taken
    // from their positions in the log.
    const auto& log = delivered();
    const auto firstRemoval = std::find(log.begin(), log.end(), "-" + ids[1]);
    const auto secondRemoval = std::find(log.begin(), log.end(), "-" + ids[3]);
    ASSERT_NE(firstRemoval, log.end());
    ASSERT_NE(secondRemoval, log.end());
    EXPECT_LT(firstRemoval, secondRemoval);
}

// Walks the clock to one millisecond before each lifetime ends and then over it, so both an early
// and a late removal would fail. The stops are at 1199, 1200, 2599, 2600 and 2800 ms after the
// reports.
TEST_F(HitsplatControllerTest, NumbersLeaveAfterTheirLooksTimeAndLeaveNoCountBehind) {
    for (int i = 0; i < 5; ++i) {
        controller->showDamage(i, {1, 1}, "u");
    }
    controller->showGoldGain(6, {1, 1}, "u"); // drops the earliest damage
    controller->showLevelUp({2, 2}, std::nullopt, "hero");
    EXPECT_EQ(controller->getStackOffset("u"), 5);

    clock.advance(1199);
    EXPECT_EQ(controller->getStackOffset("u"), 5);
    clock.advance(1);
    EXPECT_EQ(controller->getStackOffset("u"), 1) << "the four damage numbers last 1200 ms";
    clock.advance(1399);
    EXPECT_EQ(controller->getStackOffset("hero"), 1) << "a level-up lasts 2600 ms";
    clock.advance(1);
    EXPECT_EQ(controller->getStackOffset("hero"), 0);
    EXPECT_EQ(controller->getStackOffset("u"), 1);
    clock.advance(200);
    EXPECT_EQ(controller->getStackOffset("u"), 0) << "a gold gain lasts 2800 ms";
    // A unit's entry must go once its count reaches zero; a stored zero would keep this map from
    // being empty.
    EXPECT_TRUE(controller->unitCounts().empty());
    EXPECT_TRUE(controller->showing().empty());
    EXPECT_EQ(controller->pendingTimers(), 0u);

    // Every number announced once as added and once as removed.
    const auto& log = delivered();
    // Five damage numbers, one gold gain and one level-up make seven. The removals match as one
    // eviction, four damage timeouts, the level-up and the gold gain, so the evicted number is not
    // announced again when its time would have run out.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e[0] == '+'; }), 7);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e[0] == '-'; }), 7);
}

TEST_F(HitsplatControllerTest, RemovingByIdCancelsItsTimerAndAnUnknownIdDoesNothing) {
    controller->showDamage(2, {1, 1}, "u");
    // A copy of the id, because the entry it comes from is gone after the removal and the id is
    // still needed.
    const std::string id = controller->showing().front().first;
    test::drainPostedSteps();
    stream.clear();

    controller->removeHitsplat("no such id");
    EXPECT_TRUE(delivered().empty());

    controller->removeHitsplat(id);
    EXPECT_EQ(delivered(), (std::vector<std::string>{"-" + id}));
    EXPECT_EQ(controller->pendingTimers(), 0u);
    // The controller's own tally and the clock are checked separately: a timer merely forgotten by
    // the controller would still be waiting on the clock.
    EXPECT_EQ(clock.pendingTimers(), 0);
    // Tries both ways to a second removal, by the same id again and by moving past the 1200 ms a
    // damage number lasts.
    controller->removeHitsplat(id);
    clock.advance(2000);
    EXPECT_EQ(delivered().size(), 1u) << "removed once, announced once";
}

// Entries are told apart by id, so two events with the same unit, type and timestamp must still
// get different ids, or the second would replace the first.
TEST_F(HitsplatControllerTest, TwoNumbersOfOneUnitAndTypeInOneMillisecondAreTwo) {
    const HitsplatEvent first({1, 1}, "u", HitsplatType::damage, {.value = 1}, 1000);
    const HitsplatEvent second({1, 1}, "u", HitsplatType::damage, {.value = 2}, 1000);
    EXPECT_NE(first.id, second.id);
    controller->addHitsplat(first);
    controller->addHitsplat(second);
    EXPECT_EQ(controller->showing().size(), 2u);
    EXPECT_EQ(controller->getStackOffset("u"), 2);
    controller->removeHitsplat(first.id);
    EXPECT_EQ(controller->getStackOffset("u"), 1) << "the count is what shows";
    clock.advance(1200);
    EXPECT_EQ(controller->getStackOffset("u"), 0);
    EXPECT_EQ(controller->pendingTimers(), 0u);

    // The same event handed in twice replaces itself and counts once.
    controller->addHitsplat(first);
    controller->addHitsplat(first);
    EXPECT_EQ(controller->showing().size(), 1u);
    EXPECT_EQ(controller->getStackOffset("u"), 1);
    EXPECT_EQ(controller->pendingTimers(), 1u);
}

// Timers must go with the controller, since one firing later would act on a destroyed object. The
// life guard is held outside the controller and so can still be asked after the reset.
TEST_F(HitsplatControllerTest, ADestroyedControllerLeavesNoTimerAndItsStreamsFallSilent) {
    controller->showDamage(1, {0, 0}, "a");
    controller->showGoldGain(3, {0, 0}, "b");
    EXPECT_EQ(clock.pendingTimers(), 2);
    const LifeGuard life = controller->lifeGuard();
    EXPECT_TRUE(life.isAlive());
    controller.reset();
    EXPECT_FALSE(life.isAlive());
    EXPECT_EQ(clock.pendingTimers(), 0);
    // Goes past the longest lifetime in use here, the 2800 ms of the gold gain, to give a leftover
    // timer the chance to fire.
    clock.advance(3000);
    EXPECT_FALSE(added.isActive());
}

TEST_F(HitsplatControllerTest, NumbersTurnedOffAreNeitherKeptNorAnnouncedNorTimedAndComeBackWhenTurnedOn) {
    controller->setShown(false);
    controller->showDamage(2, {1, 1}, "u");
    controller->showHealing(3, {1, 1}, "u");
    controller->showLevelUp({1, 1}, std::nullopt, "u");
    EXPECT_TRUE(delivered().empty());
    EXPECT_TRUE(controller->showing().empty());
    EXPECT_EQ(controller->getStackOffset("u"), 0);
    EXPECT_EQ(controller->pendingTimers(), 0u);
    EXPECT_EQ(clock.pendingTimers(), 0);

    controller->setShown(true);
    controller->showDamage(2, {1, 1}, "u");
    // Just one delivery: the three reports made while numbers were off are dropped for good, not
    // held back and replayed.
    EXPECT_EQ(delivered().size(), 1u);
    EXPECT_EQ(controller->getStackOffset("u"), 1);
    EXPECT_EQ(clock.pendingTimers(), 1);
}

TEST(HitsplatEvent, IdsTextsAndTheTextForm) {
    const HitsplatEvent damage = HitsplatEvent::damage(3, {2, 5}, "unit_7", "fire", "player1_knight");
    EXPECT_EQ(damage.toString(), "HitsplatEvent(HitsplatType.damage, -3 at Position(2, 5))");
    // The id reads as two groups of digits, the unit and the type name. The unit may itself
    // contain underscores, as here, so an id cannot be taken apart by simply splitting at them.
    EXPECT_TRUE(std::regex_match(damage.id, std::regex(R"(\d+_\d+_unit_7_damage)"))) << damage.id;
    EXPECT_EQ(damage.manifest, "fire");
    EXPECT_EQ(damage.sourceInstanceId, "player1_knight");

    // This stamp is larger than a 32-bit integer can hold, so it also checks that the timestamp
    // comes through in full. Only the start and end of the id are compared, as the middle group of
    // digits is not given by the test.
    const HitsplatEvent stamped({0, 0}, "u", HitsplatType::levelUp, {.customText = "LEVEL UP!"}, 1700000000123);
    EXPECT_EQ(stamped.timestamp, 1700000000123);
    EXPECT_TRUE(stamped.id.starts_with("1700000000123_")) << stamped.id;
    EXPECT_TRUE(stamped.id.ends_with("_u_levelUp")) << stamped.id;
    EXPECT_EQ(stamped.toString(), "HitsplatEvent(HitsplatType.levelUp, LEVEL UP! at Position(0, 0))");

    // A custom text wins over the value; without either a look still reads its prefix and suffix.
    EXPECT_EQ(HitsplatEvent({0, 0}, "u", HitsplatType::healing, {.value = 5, .customText = "MAX"}).displayText(),
              "MAX");
    EXPECT_EQ(HitsplatEvent({0, 0}, "u", HitsplatType::goldGain).displayText(), "+ Gold");
    EXPECT_EQ(HitsplatEvent::blocked(std::nullopt, {0, 0}, "u").customText, "BLOCKED");
    // A blocked amount of 0 is still an amount and reads "0"; only a missing one gives the word.
    EXPECT_EQ(HitsplatEvent::blocked(0, {0, 0}, "u").displayText(), "0");
    EXPECT_EQ(HitsplatEvent::goldSteal(4, {0, 0}, "thief", "u").sourceInstanceId, "thief");

    // The types keep their order and names.
    const std::vector<std::string> names{"damage",    "rawDamage", "healing", "blocked", "goldGain",
                                         "goldSteal", "manaLoss",  "expGain", "levelUp"};
    // Casting 0 to 8 ties each name to its place in the enumeration, so reordering or inserting a
    // type fails here. The bound has to stay equal to the length of the list, which is indexed
    // with the same number.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(hitsplatTypeName(static_cast<HitsplatType>(i)), names[static_cast<std::size_t>(i)]);
    }
}

} // namespace
} // namespace zd
