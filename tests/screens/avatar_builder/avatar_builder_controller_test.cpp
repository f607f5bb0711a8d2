/*
 * Tests the controller behind the avatar builder, which edits a loadout, filters the items of the
 * selected slot and saves through the avatar service. Each test starts the service first, with or
 * without a saved loadout, because the controller takes its starting state from there when it is
 * made. Edits stay in the controller and mark it dirty until a save hands them to the service or a
 * revert drops them. Change announcements are counted from a chosen moment on, so that preparation
 * is not counted.
 */
#include "screens/avatar_builder/avatar_builder_controller.h"

#include "screens/avatar_builder/avatar_builder_test_support.h"

#include <functional>

namespace zd::test {
namespace {

using AvatarBuilderControllerTest = AvatarBuilderFixture;

// How often the controller announced a change since it was made.
struct AvatarChangeCount {
    // The connection captures this object's address and has no context object to end it, so the
    // counter must stay in place and the controller must not announce anything once the counter is
    // gone. The tests declare it after the controller.
    explicit AvatarChangeCount(AvatarBuilderController& controller) {
        QObject::connect(&controller, &AvatarBuilderController::changed, [this] { ++count; });
    }
    int count = 0;
};

// Keeps the order of the items, so comparing the ids also checks the sorting.
std::vector<std::string> avatarIdsOf(const std::vector<AvatarItemPtr>& items) {
    std::vector<std::string> ids;
    for (const AvatarItemPtr& item : items) {
        ids.push_back(item->id);
    }
    return ids;
}

// Gives null for an id the registry lacks. The tests dereference the result at once, so they may
// pass only ids that the fixture's catalogue holds.
AvatarItemPtr avatarItemWithId(const std::string& id) {
    const AvatarItemPtr* item = AvatarService::instance().itemRegistry()->find(id);
    return item != nullptr ? *item : nullptr;
}

TEST_F(AvatarBuilderControllerTest, WithNothingSavedItStartsFromTheDefaultLoadout) {
    startService();
    AvatarBuilderController controller;
    const AvatarLoadout& loadout = *controller.loadout();
    EXPECT_EQ(loadout.bodyType(), AvatarBodyType::male);
    EXPECT_FALSE(loadout.hasEquippedItems());
    EXPECT_EQ(loadout.displayMode(), AvatarDisplayMode::portrait);
    EXPECT_FALSE(loadout.customCrop());
    EXPECT_EQ(controller.selectedSlot(), AvatarSlot::hair);
    EXPECT_EQ(controller.searchQuery(), "");
    EXPECT_FALSE(controller.isDirty());
    // The service's own objects, so the doll never reloads for a config it already has.
    EXPECT_EQ(controller.config(), AvatarService::instance().config());
    EXPECT_EQ(controller.itemRegistry(), AvatarService::instance().itemRegistry());
    EXPECT_EQ(avatarIdsOf(controller.filteredItems()), (std::vector<std::string>{"hair_red", "hair_second"}));
}

TEST_F(AvatarBuilderControllerTest, ItStartsFromTheSavedLoadoutAndReadsWhatIsWorn) {
    startService(AvatarLoadout().withEquipped(AvatarSlot::hair, "hair_red").withEquipped(AvatarSlot::face, "gone"));
    AvatarBuilderController controller;
    // Both sides are pointers, so this asks for the very object the service holds, not merely an
    // equal one.
    EXPECT_EQ(controller.loadout(), AvatarService::instance().loadout());
    EXPECT_EQ(controller.getEquippedItemId(AvatarSlot::hair), "hair_red");
    ASSERT_TRUE(controller.getEquippedItem(AvatarSlot::hair));
    EXPECT_EQ(controller.getEquippedItem(AvatarSlot::hair)->name, "Red Hair");
    // An id the registry lacks is worn, yet names no item.
    EXPECT_EQ(controller.getEquippedItemId(AvatarSlot::face), "gone");
    EXPECT_EQ(controller.getEquippedItem(AvatarSlot::face), nullptr);
    EXPECT_EQ(controller.getEquippedItemId(AvatarSlot::top), std::nullopt);
    EXPECT_EQ(controller.getEquippedItem(AvatarSlot::top), nullptr);
}

TEST_F(AvatarBuilderControllerTest, EachOperationChangesWhatItsRowSaysAndMarksTheEditAsItsRowSays) {
    // A crop that differs from having none, so that the clearing row below can show that it
    // survives.
    AvatarCropRect crop;
    crop.left = 0.1;
    const AvatarLoadout saved(AvatarBodyType::male, AvatarEquippedMap{{"hair", "hair_red"}},
                              AvatarDisplayMode::portrait, crop);
    startService(saved);
    // One operation with its expected effects: whether it announced a change at least once,
    // whether the controller is dirty afterwards, and a closer look at the state it left.
    struct Row {
        const char* name;
        std::function<void(AvatarBuilderController&)> act;
        bool notifies;
        bool dirty;
        std::function<void(const AvatarBuilderController&)> check;
    };
    // Every row begins with the hair slot selected, "red" as the search and the saved loadout
    // worn. Choosing a slot or searching announces a change without making the loadout dirty. Some
    // edits count even when the value stays the same: setting the current mode or emptying an
    // empty slot marks the edit, while setting the current body does not.
    const std::vector<Row> rows = {
        {"the selected slot again keeps the search", [](auto& c) { c.selectSlot(AvatarSlot::hair); }, false, false,
         [](const auto& c) { EXPECT_EQ(c.searchQuery(), "red"); }},
        {"another slot empties the search", [](auto& c) { c.selectSlot(AvatarSlot::hat); }, true, false,
         [](const auto& c) {
             EXPECT_EQ(c.selectedSlot(), AvatarSlot::hat);
             EXPECT_EQ(c.searchQuery(), "");
         }},
        {"a search is kept as typed", [](auto& c) { c.setSearchQuery("  Red "); }, true, false,
         [](const auto& c) { EXPECT_EQ(c.searchQuery(), "  Red "); }},
        {"an item goes on beside the others", [](auto& c) { c.equipItem(*avatarItemWithId("hat_blue")); }, true, true,
         [](const auto& c) {
             EXPECT_EQ(c.getEquippedItemId(AvatarSlot::hat), "hat_blue");
             EXPECT_EQ(c.getEquippedItemId(AvatarSlot::hair), "hair_red");
         }},
        {"a second hair replaces the first", [](auto& c) { c.equipItem(*avatarItemWithId("hair_second")); }, true, true,
         [](const auto& c) { EXPECT_EQ(c.getEquippedItemId(AvatarSlot::hair), "hair_second"); }},
        {"taking off an item", [](auto& c) { c.unequipSlot(AvatarSlot::hair); }, true, true,
         [](const auto& c) { EXPECT_FALSE(c.loadout()->hasEquippedItems()); }},
        {"taking off nothing still counts", [](auto& c) { c.unequipSlot(AvatarSlot::top); }, true, true,
         [](const auto& c) { EXPECT_EQ(c.getEquippedItemId(AvatarSlot::hair), "hair_red"); }},
        {"the body it has changes nothing", [](auto& c) { c.setBodyType(AvatarBodyType::male); }, false, false,
         [](const auto& c) { EXPECT_EQ(c.loadout(), AvatarService::instance().loadout()); }},
        {"another body", [](auto& c) { c.setBodyType(AvatarBodyType::female); }, true, true,
         [](const auto& c) { EXPECT_EQ(c.loadout()->bodyType(), AvatarBodyType::female); }},
        {"the mode it has still counts", [](auto& c) { c.setDisplayMode(AvatarDisplayMode::portrait); }, true, true,
         [](const auto& c) { EXPECT_EQ(c.loadout()->displayMode(), AvatarDisplayMode::portrait); }},
        {"another mode", [](auto& c) { c.setDisplayMode(AvatarDisplayMode::customCrop); }, true, true,
         [](const auto& c) { EXPECT_EQ(c.loadout()->displayMode(), AvatarDisplayMode::customCrop); }},
        {"clearing keeps body, mode and crop",
         [](auto& c) {
             // Body and mode are moved off their saved values first; otherwise a clear that put
             // them back to male and portrait would go unnoticed.
             c.setBodyType(AvatarBodyType::female);
             c.setDisplayMode(AvatarDisplayMode::fullBody);
             c.clearAll();
         },
         true, true,
         [crop](const auto& c) {
             EXPECT_FALSE(c.loadout()->hasEquippedItems());
             EXPECT_EQ(c.loadout()->bodyType(), AvatarBodyType::female);
             EXPECT_EQ(c.loadout()->displayMode(), AvatarDisplayMode::fullBody);
             EXPECT_EQ(c.loadout()->customCrop(), crop);
         }},
        {"revert after edits returns to the saved loadout",
         [](auto& c) {
             // The hat goes on and off again, which leaves the same items worn but the controller
             // still dirty. Reverting must therefore bring back the service's own object, as the
             // pointer comparison checks.
             c.equipItem(*avatarItemWithId("hat_blue"));
             c.unequipSlot(AvatarSlot::hat);
             c.revert();
         },
         true, false, [](const auto& c) { EXPECT_EQ(c.loadout(), AvatarService::instance().loadout()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new controller for each row keeps the rows independent; none of them saves, so the
        // service's loadout stays the same throughout.
        AvatarBuilderController controller;
        controller.setSearchQuery("red");
        // Attached after the search is set, so that this first change is not counted. The row that
        // selects the same slot again relies on it to see a count of zero.
        AvatarChangeCount notified(controller);
        row.act(controller);
        // Compares whether there was an announcement, not how many, since some rows perform three
        // operations.
        EXPECT_EQ(notified.count > 0, row.notifies);
        EXPECT_EQ(controller.isDirty(), row.dirty);
        row.check(controller);
    }
}

TEST_F(AvatarBuilderControllerTest, TheInventoryMatchesNameIdOrTagIgnoringCaseAndSortsByBytes) {
    startService();
    AvatarBuilderController controller;
    controller.selectSlot(AvatarSlot::hat);
    struct Row {
        const char* query;
        std::vector<std::string> ids;
    };
    // An empty query lists the slot's whole stock. The order is not that of the ids, as "zebra"
    // comes before "apple". Spaces count as characters to be matched, so one before "hat" still
    // finds two items and two find none.
    const std::vector<Row> rows = {
        {"", {"hatpin_band", "hat_blue", "cap", "crown", "straw", "twin_a", "twin_b", "zebra", "apple"}},
        // Name ("Straw hat", "Blue Hat"), tag ("Hat" on the crown), id (the band's).
        {"HAT", {"hatpin_band", "hat_blue", "crown", "straw"}},
        // Untrimmed: the space must be there.
        {" hat", {"hat_blue", "straw"}},
        {"  hat", {}},
        {"STRIPES", {"zebra"}},
        {"twin", {"twin_a", "twin_b"}},
        {"nothing like it", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        controller.setSearchQuery(row.query);
        EXPECT_EQ(avatarIdsOf(controller.filteredItems()), row.ids);
    }
}

TEST_F(AvatarBuilderControllerTest, ASaveClearsTheMarkAndBecomesWhatRevertReturnsTo) {
    startService();
    AvatarBuilderController controller;
    controller.equipItem(*avatarItemWithId("hair_red"));
    // Held from before the save, to show below that the service takes over this same object and
    // that its JSON is what reaches the preferences.
    const AvatarLoadoutPtr written = controller.loadout();
    // Counting starts after the edit, so the single announcement expected below belongs to the
    // save.
    AvatarChangeCount notified(controller);
    EXPECT_TRUE(runTask(controller.saveAvatar()));
    EXPECT_FALSE(controller.isDirty());
    EXPECT_EQ(notified.count, 1);
    EXPECT_EQ(AvatarService::instance().loadout(), written);
    EXPECT_EQ(Preferences::instance().getString(AvatarService::kLoadoutKey), written->toJsonString());
    // A further edit after the save gives revert something to undo. It must come back to the saved
    // hair, not to the default loadout the controller started from.
    controller.unequipSlot(AvatarSlot::hair);
    controller.revert();
    EXPECT_EQ(controller.loadout(), written);
    EXPECT_FALSE(controller.isDirty());
}

TEST_F(AvatarBuilderControllerTest, AFailedSaveKeepsTheMarkTellsNobodyAndRevertKeepsNothingOfIt) {
    startService(AvatarLoadout().withEquipped(AvatarSlot::hair, "hair_red"));
    const AvatarLoadoutPtr saved = AvatarService::instance().loadout();
    AvatarBuilderController controller;
    controller.equipItem(*avatarItemWithId("hat_blue"));
    // Blocked after the service has started with its saved loadout and the edit is made, so that
    // the save is the step that fails.
    blockTheStore();
    AvatarChangeCount notified(controller);
    EXPECT_FALSE(runTask(controller.saveAvatar()));
    EXPECT_TRUE(controller.isDirty());
    EXPECT_EQ(notified.count, 0);
    // A failed write must not reach the service either, or its loadout would differ from what is
    // stored.
    EXPECT_EQ(AvatarService::instance().loadout(), saved);
    // The unsaved hat is dropped and the loadout from before the edit returns, though the save had
    // been tried with it.
    controller.revert();
    EXPECT_EQ(controller.loadout(), saved);
    EXPECT_EQ(controller.getEquippedItemId(AvatarSlot::hat), std::nullopt);
}

TEST_F(AvatarBuilderControllerTest, AControllerDestroyedWhileItsSaveRunsIsLeftAlone) {
    startService();
    auto controller = std::make_unique<AvatarBuilderController>();
    controller->equipItem(*avatarItemWithId("hair_red"));
    // A QCoro task starts running when it is called, so the save has begun before the controller
    // is destroyed on the next line. From then on it must not touch the controller.
    QCoro::Task<bool> save = controller->saveAvatar();
    controller.reset();
    // The save still finishes with success, and the service ends up with the edit although the
    // controller that made it is gone.
    EXPECT_TRUE(runTask(std::move(save)));
    ASSERT_TRUE(AvatarService::instance().loadout());
    EXPECT_EQ(AvatarService::instance().loadout()->getEquippedItemId(AvatarSlot::hair), "hair_red");
}

} // namespace
} // namespace zd::test
