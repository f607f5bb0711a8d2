/*
 * Covers the overlay data and the controller that stores overlays per unit. The model tests check
 * ids, colours, presets and factories on plain values. The controller tests run on a fixture that
 * records log lines, change notifications and stream events, with a clock they set by hand. Log
 * lines and notifications are there as soon as a controller call returns, but stream events arrive
 * on a later loop step, so a test must drain the loop before it compares events. Overlays are
 * stored under an id made of unit, type and source, and that id decides whether a call creates,
 * updates or removes.
 */
#include "vfx/unit_overlay_controller.h"

#include "game/core/models/unit_on_board.h"
#include "platform/async.h"
#include "platform/log.h"
#include "support/test_cards.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

// Runs every step posted so far, so stream events sent before now have arrived.
void drainLoop() {
    // The marker step is posted last, so once the flag is set the steps posted before it have run
    // as well. A failed ASSERT here leaves only this helper; the calling test goes on.
    bool reached = false;
    postToLoop([&reached]() { reached = true; });
    ASSERT_TRUE(test::spinUntil([&reached]() { return reached; }));
}

// Gives eight upper-case hex digits, alpha first, such as FF9C27B0. The number is not padded, so
// this form holds only for colours whose alpha needs two digits; the ones compared here are fully
// opaque.
std::string rgba(const QColor& color) { return QString::number(color.rgba(), 16).toUpper().toStdString(); }

// The numbers have gaps (0, 1, 3, 5), so reordering the enum or inserting a value without a fixed
// number would shift them. The static idFor and the constructor must agree on the id, because
// overlays are looked up by it.
TEST(UnitOverlayModel, TypesKeepTheirNumbersAndNameTheIds) {
    struct Case {
        UnitOverlayType type;
        int number;
        std::string id;
    };
    const std::vector<Case> cases{
        {UnitOverlayType::killStack, 0, "u1_killStack_item_shadow_blade"},
        {UnitOverlayType::buff, 1, "u1_buff_item_shadow_blade"},
        {UnitOverlayType::status, 3, "u1_status_item_shadow_blade"},
        {UnitOverlayType::shield, 5, "u1_shield_item_shadow_blade"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.type), c.number) << c.id;
        EXPECT_EQ(UnitOverlay::idFor("u1", c.type, "item_shadow_blade"), c.id);
        EXPECT_EQ(UnitOverlay("u1", c.type, "item_shadow_blade", 1, 1).id, c.id);
    }
}

// Each colour channel moves in proportion to stacks / max, held between 0 and 1. At 5 of 10, red
// goes from 0x4B (75) halfway to 0xFF (255), giving 165 = 0xA5, and blue from 0x82 (130) halfway
// to 0x44 (68), giving 99 = 0x63. 15 of 10 stops at the full colour and -3 at the base colour. A
// maximum of 0 or -1 gives no ratio, so the base colour stays whatever the stacks.
TEST(UnitOverlayModel, KillStackColourMovesFromBaseToFullWithTheStacks) {
    const KillStackOverlayConfig config = KillStackOverlayConfig::defaults();
    struct Case {
        int64_t stacks;
        int64_t max;
        QRgb expected;
    };
    const std::vector<Case> cases{
        {0, 10, 0xFF4B0082},  {5, 10, 0xFFA50063}, {10, 10, 0xFFFF0044}, {15, 10, 0xFFFF0044},
        {-3, 10, 0xFF4B0082}, {4, -1, 0xFF4B0082}, {4, 0, 0xFF4B0082},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rgba(config.getColorForStacks(c.stacks, c.max)), rgba(QColor::fromRgba(c.expected)))
            << c.stacks << " of " << c.max;
    }
}

// The preset is chosen by the exact item id, case included: ITEM_SHADOW_BLADE falls through to the
// general preset. That one shares its colours with item_shadow_blade, so only glow, orbit speed
// and the two radii tell them apart.
TEST(UnitOverlayModel, KillStackPresetsByItem) {
    struct Case {
        std::string item;
        QRgb base;
        QRgb full;
        double glow, pulse, orbit, orbitRadius, chargeRadius;
    };
    const std::vector<Case> cases{
        {"item_shadow_blade", 0xFF4B0082, 0xFFFF0044, 0.7, 1.5, 60, 24, 5},
        {"unit_black_039", 0xFF1A1A2E, 0xFF8B0000, 0.9, 2.0, 80, 20, 6},
        {"item_anything_else", 0xFF4B0082, 0xFFFF0044, 0.6, 1.5, 45, 22, 6},
        {"ITEM_SHADOW_BLADE", 0xFF4B0082, 0xFFFF0044, 0.6, 1.5, 45, 22, 6},
    };
    for (const auto& c : cases) {
        const KillStackOverlayConfig config = KillStackOverlayConfig::forItem(c.item);
        EXPECT_EQ(config.style, KillStackStyle::orbitalCharges) << c.item;
        EXPECT_EQ(config.maxCharges, 10) << c.item;
        EXPECT_EQ(rgba(config.baseColor), rgba(QColor::fromRgba(c.base))) << c.item;
        EXPECT_EQ(rgba(config.fullColor), rgba(QColor::fromRgba(c.full))) << c.item;
        EXPECT_DOUBLE_EQ(config.glowIntensity, c.glow) << c.item;
        EXPECT_DOUBLE_EQ(config.pulseSpeed, c.pulse) << c.item;
        EXPECT_DOUBLE_EQ(config.orbitSpeed, c.orbit) << c.item;
        EXPECT_DOUBLE_EQ(config.orbitRadius, c.orbitRadius) << c.item;
        EXPECT_DOUBLE_EQ(config.chargeRadius, c.chargeRadius) << c.item;
    }
}

// The match is case-sensitive, so "Poison" gets the same fallback grey as an unknown category such
// as "fire" or no category at all. The lookup never fails; a misspelt category shows only as grey.
TEST(UnitOverlayModel, CategoryColoursByExactName) {
    const std::vector<std::pair<std::optional<std::string>, QRgb>> cases{
        {"physical", 0xFFFF9800}, {"spiritual", 0xFF00BCD4},  {"magical", 0xFF9C27B0}, {"poison", 0xFF388E3C},
        {"disease", 0xFF795548},  {"curse", 0xFF673AB7},      {"Poison", 0xFF9E9E9E},  {"fire", 0xFF9E9E9E},
        {"", 0xFF9E9E9E},         {std::nullopt, 0xFF9E9E9E},
    };
    for (const auto& [category, expected] : cases) {
        EXPECT_EQ(rgba(BuffDebuffOverlayConfig::getCategoryColor(category)), rgba(QColor::fromRgba(expected)))
            << category.value_or("none");
    }
}

TEST(UnitOverlayModel, FactoriesGiveEachKindItsLook) {
    // The trailing 5 is the time stamp, passed outside the parameter struct; it comes back as
    // lastUpdatedMs.
    const UnitOverlay buff = UnitOverlay::buff(
        {.unitId = "u1", .buffId = "b1", .category = "magical", .stacks = 2, .maxStacks = 4, .iconId = "buff_power"},
        5);
    EXPECT_EQ(buff.id, "u1_buff_b1");
    EXPECT_EQ(buff.type, UnitOverlayType::buff);
    EXPECT_EQ(buff.currentValue, 2);
    EXPECT_EQ(buff.maxValue, 4);
    EXPECT_EQ(buff.lastUpdatedMs, 5);
    EXPECT_EQ(rgba(buff.effectiveColor()), "FF9C27B0");
    ASSERT_TRUE(buff.buffDebuffConfig);
    EXPECT_TRUE(buff.buffDebuffConfig->isBuff);
    EXPECT_FALSE(buff.buffDebuffConfig->hasDot);
    EXPECT_EQ(buff.buffDebuffConfig->iconId, std::optional<std::string>("buff_power"));

    // Debuffs are filed under the status type, so their ids read u1_status_..., not u1_debuff_....
    // The two overlays here have the same id and differ only in the dot flag.
    const UnitOverlay calm = UnitOverlay::debuff({.unitId = "u1", .debuffId = "d1", .category = "poison"});
    const UnitOverlay burning =
        UnitOverlay::debuff({.unitId = "u1", .debuffId = "d1", .category = "poison", .hasDot = true});
    EXPECT_EQ(calm.id, "u1_status_d1");
    EXPECT_FALSE(calm.buffDebuffConfig->isBuff);
    EXPECT_DOUBLE_EQ(calm.buffDebuffConfig->pulseSpeed, 1.0);
    EXPECT_TRUE(burning.buffDebuffConfig->hasDot);

    const UnitOverlay shield =
        UnitOverlay::shield({.unitId = "u1", .shieldId = "s1", .currentValue = 3, .maxValue = 8});
    EXPECT_EQ(shield.id, "u1_shield_s1");
    EXPECT_EQ(rgba(shield.effectiveColor()), "FF00D4FF");
    EXPECT_TRUE(shield.shieldConfig);

    // Without a source the kill source stays empty; the colour follows the stacks.
    const UnitOverlay kills =
        UnitOverlay::killStack("u1", {.itemId = "i", .stacks = 5, .maxStacks = 10}, KillStackOverlayConfig::defaults());
    EXPECT_EQ(kills.id, "u1_killStack_i");
    EXPECT_FALSE(kills.sourceRow);
    EXPECT_EQ(rgba(kills.color), "FF4B0082");
    EXPECT_EQ(rgba(kills.effectiveColor()), "FFA50063");
}

// A missing position means "no news", not "clear it": the update at time 20 changes value and time
// but leaves row 4. Only a given position replaces the source, and then row and column change
// together.
TEST(UnitOverlayModel, UpdateValueKeepsTheKillSourceUnlessGivenANewOne) {
    UnitOverlay overlay = UnitOverlay::killStack("u1", {.itemId = "i", .stacks = 1, .sourcePosition = Position(4, 6)},
                                                 KillStackOverlayConfig::defaults(), 10);
    EXPECT_EQ(overlay.sourceRow, std::optional<int>(4));
    EXPECT_EQ(overlay.sourceCol, std::optional<int>(6));
    overlay.updateValue(2, std::nullopt, 20);
    EXPECT_EQ(overlay.currentValue, 2);
    EXPECT_EQ(overlay.lastUpdatedMs, 20);
    EXPECT_EQ(overlay.sourceRow, std::optional<int>(4));
    overlay.updateValue(3, Position(1, 2), 30);
    EXPECT_EQ(overlay.sourceRow, std::optional<int>(1));
    EXPECT_EQ(overlay.sourceCol, std::optional<int>(2));
}

// The controller tests compare events through this text, so a change of the wording breaks them
// too. It holds the event type and the overlay id but no values; a test that cares about a value
// has to look into the event itself.
TEST(UnitOverlayModel, EventTextForm) {
    const UnitOverlay overlay = UnitOverlay::buff({.unitId = "u1", .buffId = "b1", .category = "physical"});
    EXPECT_EQ((UnitOverlayEvent{UnitOverlayEventType::added, overlay}).toString(),
              "UnitOverlayEvent(UnitOverlayEventType.added, u1_buff_b1)");
    EXPECT_EQ((UnitOverlayEvent{UnitOverlayEventType::updated, overlay}).toString(),
              "UnitOverlayEvent(UnitOverlayEventType.updated, u1_buff_b1)");
    EXPECT_EQ((UnitOverlayEvent{UnitOverlayEventType::removed, overlay}).toString(),
              "UnitOverlayEvent(UnitOverlayEventType.removed, u1_buff_b1)");
}

// A controller on a fixed clock, with its log lines, its stream events and its notifications.
class UnitOverlayControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These callbacks write straight into the fixture's members, so log lines and
        // notifications are counted while the controller call is still running, with no drain
        // needed.
        controller.onLog = [this](const std::string& line) { log.push_back(line); };
        // The clock reads the member on every call, so a test moves time on simply by assigning
        // now before the next update.
        controller.setClock([this]() { return now; });
        QObject::connect(&controller, &UnitOverlayController::changed, [this]() { ++notifications; });
    }

    // The events delivered so far, in their text form.
    std::vector<std::string> deliveredEvents() {
        // Drains first, so the result holds what earlier calls have sent. It returns everything
        // recorded since the last clearRecords and does not empty the list.
        drainLoop();
        std::vector<std::string> texts;
        for (const auto& event : events) {
            texts.push_back(event.toString());
        }
        return texts;
    }

    // Separates a test's preparation from what it checks. The drain has to come before the
    // clearing: an event still on its way would otherwise arrive afterwards and be counted with
    // the next step.
    void clearRecords() {
        drainLoop();
        events.clear();
        log.clear();
        notifications = 0;
    }

    // One id serves for both the card and the unit on the board. The name only matters for log
    // lines; overlay ids are built from the unit id.
    std::shared_ptr<UnitOnBoard> unit(const std::string& id, const std::string& name = "Knight") {
        auto card = test::movingUnitCard(id);
        card->name = name;
        return std::make_shared<UnitOnBoard>(card, id, Player::player1, Position(3, 3));
    }

    // Gives a bare record; the tests set stacks, maximum, icon and dot damage on the returned copy
    // where they matter.
    static BuffDebuffInstance buffRecord(const std::string& id, BuffDebuffType type, BuffDebuffCategory category) {
        return BuffDebuffInstance(id, type, category, id, DurationMode::permanent, 1, 0);
    }

    // Makes an item that counts kills, which a rebuild recognises by the on_equipped_unit_kills
    // effect on its card and not by the stacks alone. max_stacks is written only when given, so a
    // test can have an item without a limit.
    static EquippedItem killItem(const std::string& id, int64_t stacks, std::optional<int64_t> max) {
        auto card = test::namedCard(id, "item");
        nlohmann::ordered_json effect{{"trigger", "on_equipped_unit_kills"}, {"effect", "gain_attack"}};
        if (max) {
            effect["max_stacks"] = *max;
        }
        card->effects.push_back(CardEffect::fromJson(effect));
        return EquippedItem(card, 0, stacks);
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the controller and the events list exist before the subscription that needs
    // both, and outlive it.
    UnitOverlayController controller;
    std::vector<UnitOverlayEvent> events;
    BroadcastSubscription<UnitOverlayEvent> subscription =
        controller.events().listen([this](const UnitOverlayEvent& event) { events.push_back(event); });
    std::vector<std::string> log;
    int notifications = 0;
    int64_t now = 1000;
};

TEST_F(UnitOverlayControllerTest, ABuffIsCreatedThenOnlyItsValueAndTimeChange) {
    // Without an icon the log prints the word null, both on the request line and on the creation
    // line.
    controller.updateBuffOverlay({.unitId = "u1", .buffId = "b1", .category = "physical", .stacks = 2, .maxStacks = 3});
    EXPECT_EQ(log, (std::vector<std::string>{
                       "[UnitOverlayController] updateBuffOverlay: unit=u1, buff=b1, stacks=2, iconId=null",
                       "[UnitOverlayController]   -> Created new buff overlay (iconId: null)",
                   }));
    EXPECT_EQ(notifications, 1);
    // Notified at once, the stream only on a later step.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(deliveredEvents(),
              (std::vector<std::string>{"UnitOverlayEvent(UnitOverlayEventType.added, u1_buff_b1)"}));
    clearRecords();

    now = 2500;
    // Category, maximum and icon all differ from the first call, to show that an update ignores
    // them. The log still names buff_regen, since its first line reports what was asked for and
    // not what is stored.
    controller.updateBuffOverlay(
        {.unitId = "u1", .buffId = "b1", .category = "poison", .stacks = 5, .maxStacks = 9, .iconId = "buff_regen"});
    EXPECT_EQ(log, (std::vector<std::string>{
                       "[UnitOverlayController] updateBuffOverlay: unit=u1, buff=b1, stacks=5, iconId=buff_regen",
                       "[UnitOverlayController]   -> Updated: 2 -> 5",
                   }));
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(deliveredEvents(),
              (std::vector<std::string>{"UnitOverlayEvent(UnitOverlayEventType.updated, u1_buff_b1)"}));
    ASSERT_EQ(controller.overlayCount(), 1);
    const UnitOverlay& stored = controller.overlays().at("u1_buff_b1");
    // The value is not cut to the maximum: 5 stays above the stored 3.
    EXPECT_EQ(stored.currentValue, 5);
    EXPECT_EQ(stored.lastUpdatedMs, 2500);
    // Everything else keeps what it was created with.
    EXPECT_EQ(stored.maxValue, 3);
    EXPECT_EQ(rgba(stored.color), "FFFF9800");
    EXPECT_EQ(stored.buffDebuffConfig->category, std::optional<std::string>("physical"));
    EXPECT_EQ(stored.buffDebuffConfig->iconId, std::nullopt);
    // The event carries the overlay as it was then.
    EXPECT_EQ(events.at(0).overlay.currentValue, 5);
}

TEST_F(UnitOverlayControllerTest, EachUpdateLogsItsOwnLines) {
    controller.updateDebuffOverlay({.unitId = "u1",
                                    .debuffId = "d1",
                                    .category = "poison",
                                    .stacks = 1,
                                    .maxStacks = 1,
                                    .hasDot = true,
                                    .iconId = "debuff_poison"});
    // The first shield call creates, and the second finds the same id and updates, although its
    // value is 0. A direct update to 0 is therefore logged as "4 -> 0" and not as a removal.
    controller.updateShieldOverlay({.unitId = "u1", .shieldId = "s1", .currentValue = 4, .maxValue = 6});
    controller.updateShieldOverlay({.unitId = "u1", .shieldId = "s1", .currentValue = 0, .maxValue = 6});
    EXPECT_EQ(log, (std::vector<std::string>{
                       "[UnitOverlayController] updateDebuffOverlay: unit=u1, debuff=d1, stacks=1, dot=true, "
                       "iconId=debuff_poison",
                       "[UnitOverlayController]   -> Created new debuff overlay (iconId: debuff_poison)",
                       "[UnitOverlayController] updateShieldOverlay: unit=u1, shield=s1, value=4/6",
                       "[UnitOverlayController]   -> Created new shield overlay",
                       "[UnitOverlayController] updateShieldOverlay: unit=u1, shield=s1, value=0/6",
                       "[UnitOverlayController]   -> Updated: 4 -> 0",
                   }));
    // A value of 0 keeps the overlay stored, but the unit no longer shows it.
    EXPECT_EQ(controller.overlayCount(), 2);
    const auto shown = controller.getOverlaysForUnit("u1");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, "u1_status_d1");
}

// The type is part of the id, so one source id can be used by a buff and a debuff of the same unit
// without either overwriting the other.
TEST_F(UnitOverlayControllerTest, ABuffAndADebuffOfOneIdAreTwoOverlays) {
    controller.updateBuffOverlay({.unitId = "u1", .buffId = "b1", .category = "physical", .stacks = 1});
    controller.updateDebuffOverlay({.unitId = "u1", .debuffId = "b1", .category = "curse", .stacks = 1});
    EXPECT_EQ(controller.overlayCount(), 2);
    EXPECT_TRUE(controller.overlays().contains("u1_buff_b1"));
    EXPECT_TRUE(controller.overlays().contains("u1_status_b1"));
}

TEST_F(UnitOverlayControllerTest, AStatusKeepsTheDotMarkItWasCreatedWith) {
    controller.updateDebuffOverlay({.unitId = "u1", .debuffId = "d1", .category = "poison", .stacks = 1});
    // The id already exists, so this call only changes the stacks from 1 to 2; the dot mark it
    // brings is dropped.
    controller.updateDebuffOverlay(
        {.unitId = "u1", .debuffId = "d1", .category = "poison", .stacks = 2, .hasDot = true});
    EXPECT_FALSE(controller.overlays().at("u1_status_d1").buffDebuffConfig->hasDot);
    // Removing the overlay first makes the next call a creation, which is the way to get a new dot
    // mark in.
    controller.removeOverlay("u1", "d1", UnitOverlayType::status);
    controller.updateDebuffOverlay(
        {.unitId = "u1", .debuffId = "d1", .category = "poison", .stacks = 2, .hasDot = true});
    EXPECT_TRUE(controller.overlays().at("u1_status_d1").buffDebuffConfig->hasDot);
}

TEST_F(UnitOverlayControllerTest, WithoutALogCallbackNothingIsLoggedAndAllElseIsTheSame) {
    // With the callback gone, the lines must not turn up in the log that LogCapture collects
    // either. The two notifications come from the creation and the removal, so neither depends on
    // logging.
    controller.onLog = nullptr;
    LogCapture capture;
    controller.updateBuffOverlay({.unitId = "u1", .buffId = "b1", .category = "physical", .stacks = 1});
    controller.removeAllForUnit("u1");
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(deliveredEvents(),
              (std::vector<std::string>{"UnitOverlayEvent(UnitOverlayEventType.added, u1_buff_b1)",
                                        "UnitOverlayEvent(UnitOverlayEventType.removed, u1_buff_b1)"}));
}

TEST_F(UnitOverlayControllerTest, KillStacksTakeThePresetOfTheirItemAndFollowTheKills) {
    // The name differs from the id on purpose: the log shows "Dark Knight", while the overlay is
    // stored under u1.
    const auto knight = unit("u1", "Dark Knight");
    controller.updateKillStackOverlay(*knight, {.itemId = "unit_black_039", .stacks = 1, .maxStacks = 5});
    now = 4000;
    // The first call had no source position, so the update fills in one that was empty. The preset
    // follows the item id given at creation; the colours checked below are those of
    // unit_black_039.
    controller.updateKillStackOverlay(
        *knight, {.itemId = "unit_black_039", .stacks = 2, .maxStacks = 5, .sourcePosition = Position(3, 4)});
    EXPECT_EQ(log, (std::vector<std::string>{
                       "[UnitOverlayController] updateKillStackOverlay: unit=Dark Knight, item=unit_black_039, "
                       "stacks=1/5",
                       "[UnitOverlayController]   -> Created new overlay",
                       "[UnitOverlayController] updateKillStackOverlay: unit=Dark Knight, item=unit_black_039, "
                       "stacks=2/5",
                       "[UnitOverlayController]   -> Updated: 1 -> 2",
                   }));
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(deliveredEvents(), (std::vector<std::string>{
                                     "UnitOverlayEvent(UnitOverlayEventType.added, u1_killStack_unit_black_039)",
                                     "UnitOverlayEvent(UnitOverlayEventType.updated, u1_killStack_unit_black_039)"}));
    const UnitOverlay& stored = controller.overlays().at("u1_killStack_unit_black_039");
    ASSERT_TRUE(stored.killStackConfig);
    EXPECT_EQ(rgba(stored.killStackConfig->baseColor), "FF1A1A2E");
    EXPECT_EQ(rgba(stored.killStackConfig->fullColor), "FF8B0000");
    EXPECT_EQ(stored.lastUpdatedMs, 4000);
    EXPECT_EQ(stored.sourceRow, std::optional<int>(3));
    EXPECT_EQ(stored.sourceCol, std::optional<int>(4));
}

TEST_F(UnitOverlayControllerTest, RemovingOneOverlay) {
    controller.updateBuffOverlay({.unitId = "u1", .buffId = "b1", .category = "physical", .stacks = 1});
    controller.updateKillStackOverlay(*unit("u1"), {.itemId = "blade", .stacks = 1});
    clearRecords();

    // Unit, source and type must all match. This call has the wrong type and the next one the
    // wrong unit, so each logs the id it looked for but no "Removed" line, and nobody is notified.
    controller.removeOverlay("u1", "b1", UnitOverlayType::status);
    controller.removeOverlay("u2", "b1", UnitOverlayType::buff);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(controller.overlayCount(), 2);

    controller.removeOverlay("u1", "b1", UnitOverlayType::buff);
    // Does the same as removeOverlay with the kill stack type, down to the log line, which names
    // removeOverlay.
    controller.removeKillStackOverlay("u1", "blade");
    EXPECT_EQ(log, (std::vector<std::string>{
                       "[UnitOverlayController] removeOverlay: key=u1_status_b1",
                       "[UnitOverlayController] removeOverlay: key=u2_buff_b1",
                       "[UnitOverlayController] removeOverlay: key=u1_buff_b1",
                       "[UnitOverlayController]   -> Removed",
                       "[UnitOverlayController] removeOverlay: key=u1_killStack_blade",
                       "[UnitOverlayController]   -> Removed",
                   }));
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(controller.overlayCount(), 0);
    EXPECT_EQ(deliveredEvents(),
              (std::vector<std::string>{"UnitOverlayEvent(UnitOverlayEventType.removed, u1_buff_b1)",
                                        "UnitOverlayEvent(UnitOverlayEventType.removed, u1_killStack_blade)"}));
}

// The ids u1 and u10 share their first characters, so a removal that only looked at how the id
// starts, without its separator, would take u10_buff_a along.
TEST_F(UnitOverlayControllerTest, RemoveAllForUnitTakesOnlyThatUnitsOverlays) {
    controller.updateBuffOverlay({.unitId = "u1", .buffId = "a", .category = "physical", .stacks = 1});
    controller.updateShieldOverlay({.unitId = "u1", .shieldId = "s", .currentValue = 1, .maxValue = 1});
    controller.updateBuffOverlay({.unitId = "u10", .buffId = "a", .category = "physical", .stacks = 1});
    clearRecords();

    controller.removeAllForUnit("u1");
    EXPECT_EQ(log, (std::vector<std::string>{
                       "[UnitOverlayController] removeAllForUnit: u1",
                       "[UnitOverlayController]   -> Removed: u1_buff_a",
                       "[UnitOverlayController]   -> Removed: u1_shield_s",
                   }));
    // Two overlays went but listeners are notified once, after the whole removal.
    EXPECT_EQ(notifications, 1);
    ASSERT_EQ(controller.overlayCount(), 1);
    EXPECT_TRUE(controller.overlays().contains("u10_buff_a"));

    // A unit without overlays changes nothing.
    clearRecords();
    controller.removeAllForUnit("u7");
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(deliveredEvents().empty());
}

// With no units nothing is confirmed, so every stored overlay counts as stale. Each one gets its
// own log line and its own stream event, but the notification is shared: two removals, one call.
TEST_F(UnitOverlayControllerTest, ARebuildOfNoUnitsRemovesEverythingAndNotifiesOnceAtTheEnd) {
    controller.updateBuffOverlay({.unitId = "u1", .buffId = "a", .category = "physical", .stacks = 1});
    controller.updateShieldOverlay({.unitId = "u2", .shieldId = "s", .currentValue = 1, .maxValue = 1});
    clearRecords();

    controller.syncWithGameState({});
    EXPECT_EQ(log, (std::vector<std::string>{
                       "[UnitOverlayController] syncWithGameState: 0 units",
                       "[UnitOverlayController]   -> Removed stale: u1_buff_a",
                       "[UnitOverlayController]   -> Removed stale: u2_shield_s",
                   }));
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(controller.overlayCount(), 0);
    EXPECT_EQ(deliveredEvents(),
              (std::vector<std::string>{"UnitOverlayEvent(UnitOverlayEventType.removed, u1_buff_a)",
                                        "UnitOverlayEvent(UnitOverlayEventType.removed, u2_shield_s)"}));
}

// A rebuild goes through the units, updates or creates an overlay for each thing worth showing,
// then drops stored overlays that no unit accounted for. The first half sets up sources that must
// and must not lead to an overlay; the second half runs the rebuild three times.
TEST_F(UnitOverlayControllerTest, ARebuildDerivesEveryOverlayFromTheUnits) {
    auto knight = unit("u1", "Knight");
    auto guard = unit("u2", "Guard");
    knight->equippedItems.insert_or_assign(0, killItem("item_shadow_blade", 3, 8));
    // An item without max_stacks is stored with a maximum of -1, which the colour calculation
    // treats as "no ratio".
    knight->equippedItems.insert_or_assign(1, killItem("item_unlimited", 2, std::nullopt));
    // No kills yet, or an item that does not count them: no overlay.
    knight->equippedItems.insert_or_assign(2, killItem("item_fresh", 0, 5));
    // This one has 4 stacks but its card has no kill effect, so the stacks alone must not produce
    // an overlay.
    knight->equippedItems.insert_or_assign(3, EquippedItem(test::namedCard("item_plain", "item"), 0, 4));

    BuffDebuffInstance rage = buffRecord("b1", BuffDebuffType::buff, BuffDebuffCategory::physical);
    rage.stacks = 2;
    rage.iconId = "buff_power";
    knight->buffs.push_back(rage);
    BuffDebuffInstance venom = buffRecord("d1", BuffDebuffType::debuff, BuffDebuffCategory::poison);
    venom.stacks = 3;
    venom.maxStacks = 5;
    // Dot damage above zero is what sets the dot mark. The hex below has a dot damage of 0, which
    // counts the same as having none.
    venom.dotDamage = 2;
    knight->debuffs.push_back(venom);
    BuffDebuffInstance hex = buffRecord("d2", BuffDebuffType::debuff, BuffDebuffCategory::curse);
    hex.dotDamage = 0;
    knight->debuffs.push_back(hex);
    ShieldInstance ward;
    ward.id = "s1";
    ward.currentValue = 3;
    ward.maxValue = 6;
    ShieldInstance spent;
    spent.id = "s2";
    spent.currentValue = 0;
    spent.maxValue = 6;
    // Only the ward appears after the rebuild; the spent shield is skipped because its value is 0.
    guard->shields = {ward, spent};

    controller.syncWithGameState({knight, guard});
    std::vector<std::string> ids;
    // The ids come out in the order they were stored, not sorted: sorting would put u1_buff_b1
    // first. Within a unit that order is kill stacks, buffs, debuffs and then shields, and the
    // first unit is finished before the second begins.
    for (const auto& [id, overlay] : controller.overlays()) {
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"u1_killStack_item_shadow_blade", "u1_killStack_item_unlimited",
                                             "u1_buff_b1", "u1_status_d1", "u1_status_d2", "u2_shield_s1"}));
    const auto& overlays = controller.overlays();
    EXPECT_EQ(overlays.at("u1_killStack_item_shadow_blade").currentValue, 3);
    EXPECT_EQ(overlays.at("u1_killStack_item_shadow_blade").maxValue, 8);
    EXPECT_EQ(overlays.at("u1_killStack_item_shadow_blade").killStackConfig, KillStackOverlayConfig::shadowBlade());
    EXPECT_EQ(overlays.at("u1_killStack_item_unlimited").maxValue, -1);
    // A buff without max stacks gets its stacks as maximum; a rebuilt overlay has no icon id.
    EXPECT_EQ(overlays.at("u1_buff_b1").maxValue, 2);
    EXPECT_EQ(overlays.at("u1_buff_b1").buffDebuffConfig->iconId, std::nullopt);
    EXPECT_EQ(overlays.at("u1_buff_b1").buffDebuffConfig->category, std::optional<std::string>("physical"));
    EXPECT_EQ(overlays.at("u1_status_d1").maxValue, 5);
    EXPECT_TRUE(overlays.at("u1_status_d1").buffDebuffConfig->hasDot);
    EXPECT_FALSE(overlays.at("u1_status_d2").buffDebuffConfig->hasDot);
    EXPECT_EQ(overlays.at("u2_shield_s1").currentValue, 3);
    EXPECT_EQ(overlays.at("u2_shield_s1").maxValue, 6);
    EXPECT_EQ(log.front(), "[UnitOverlayController] syncWithGameState: 2 units");
    // One notification per overlay, none for stale ones as there were none.
    EXPECT_EQ(notifications, 6);

    // The same units again: only updates, nothing removed.
    clearRecords();
    // Nothing has changed, yet each of the six overlays is sent as updated: an update is reported
    // even when the value stays the same.
    controller.syncWithGameState({knight, guard});
    const auto again = deliveredEvents();
    ASSERT_EQ(again.size(), 6u);
    for (const auto& text : again) {
        EXPECT_NE(text.find("UnitOverlayEventType.updated"), std::string::npos) << text;
    }
    EXPECT_EQ(controller.overlayCount(), 6);

    // A spent shield and a dropped buff go as stale.
    clearRecords();
    // Here the ward's value reaches 0 through a rebuild, which leaves it out and so removes it.
    // That differs from updateShieldOverlay with 0, which keeps the overlay stored. With the buff
    // gone too, 6 - 2 = 4 remain.
    guard->shields.front().currentValue = 0;
    knight->buffs.clear();
    controller.syncWithGameState({knight, guard});
    EXPECT_FALSE(controller.overlays().contains("u2_shield_s1"));
    EXPECT_FALSE(controller.overlays().contains("u1_buff_b1"));
    EXPECT_EQ(controller.overlayCount(), 4);
    EXPECT_EQ(std::count(log.begin(), log.end(), "[UnitOverlayController]   -> Removed stale: u1_buff_b1"), 1);
}

// A rebuild passes no icon on, as the test above shows for a new overlay. Here the overlay exists
// already, so the rebuild only updates value and time, and the icon from the direct call survives.
TEST_F(UnitOverlayControllerTest, ARebuildKeepsTheIconOfAnOverlayThatExisted) {
    auto knight = unit("u1");
    BuffDebuffInstance rage = buffRecord("b1", BuffDebuffType::buff, BuffDebuffCategory::physical);
    knight->buffs.push_back(rage);
    controller.updateBuffOverlay(
        {.unitId = "u1", .buffId = "b1", .category = "physical", .stacks = 1, .maxStacks = 1, .iconId = "buff_power"});
    controller.syncWithGameState({knight});
    EXPECT_EQ(controller.overlays().at("u1_buff_b1").buffDebuffConfig->iconId,
              std::optional<std::string>("buff_power"));
}

TEST_F(UnitOverlayControllerTest, OverlaysForAUnitAreItsOwnAboveZeroInStoredOrder) {
    // The shield is stored before the buff and must come back first, so neither type nor name
    // decides the order. Of the four stored overlays two are left out: u10's belongs to another
    // unit, and z has a value of 0.
    controller.updateShieldOverlay({.unitId = "u1", .shieldId = "s", .currentValue = 2, .maxValue = 2});
    controller.updateBuffOverlay({.unitId = "u10", .buffId = "a", .category = "physical", .stacks = 1});
    controller.updateBuffOverlay({.unitId = "u1", .buffId = "a", .category = "physical", .stacks = 1});
    controller.updateBuffOverlay({.unitId = "u1", .buffId = "z", .category = "physical", .stacks = 0});
    std::vector<std::string> ids;
    for (const auto& overlay : controller.getOverlaysForUnit("u1")) {
        ids.push_back(overlay.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"u1_shield_s", "u1_buff_a"}));
    EXPECT_EQ(controller.overlayCount(), 4);
}

} // namespace
} // namespace zd
