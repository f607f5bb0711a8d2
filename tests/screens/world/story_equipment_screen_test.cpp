// The equipment page over a real navigator: the candidates of a slot, the summed bonuses, the
// picker sheet and what it writes into the world, the preview's stat lines, and the wide and
// narrow pages as pictures.

#include "screens/world/story_equipment_screen.h"

#include "data/database_test_support.h"
#include "navigation/navigator.h"
#include "screens/world/world_state.h"
#include "support/manual_clock.h"
#include "support/test_support.h"
#include "widgets/bottom_sheet.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::spinUntil;

// Builds a definition without going through JSON, so the rule tests need no asset files. The slot
// is stored as given, without the reader's fallback to accessory.
EquipmentDef equipDef(std::string id, std::string name, std::string slot, StatMap mods = {},
                      std::vector<std::string> abilities = {}) {
    EquipmentDef def;
    def.id = std::move(id);
    def.name = std::move(name);
    def.slot = std::move(slot);
    def.icon = "⭐";
    def.statMods = std::move(mods);
    def.grantedAbilities = std::move(abilities);
    return def;
}

// Keys each definition by its own id and enters them in the order of the list.
EquipmentCatalog catalogOf(const std::vector<EquipmentDef>& defs) {
    EquipmentCatalog catalog;
    for (const EquipmentDef& def : defs) {
        catalog.set(def.id, def);
    }
    return catalog;
}

// Owned and worn are set independently, and nothing here adds a worn id to the owned ones. The
// cases below rely on that to wear an item that is not owned, or an id the catalog does not know.
WorldState worldWith(std::vector<std::string> owned, std::vector<std::pair<int64_t, std::string>> worn) {
    WorldState world;
    for (const std::string& id : owned) {
        world.ownedEquipment.insert(id);
    }
    for (const auto& [slot, id] : worn) {
        world.equipGear(slot, id);
    }
    return world;
}

// Keeps the order of the definitions, so a comparison of ids also checks how the candidates are
// sorted.
std::vector<std::string> idsOf(const std::vector<EquipmentDef>& defs) {
    std::vector<std::string> ids;
    for (const EquipmentDef& def : defs) {
        ids.push_back(def.id);
    }
    return ids;
}

TEST(StoryEquipmentRules, TheCandidatesOfASlot) {
    // Bone Ring is entered before Amber Ring, so the expected order ring_a, ring_b cannot come
    // from the catalog's own order.
    const EquipmentCatalog catalog =
        catalogOf({equipDef("ring_b", "Bone Ring", "accessory"), equipDef("ring_a", "Amber Ring", "accessory"),
                   equipDef("staff", "Staff", "weapon"), equipDef("robe", "Robe", "armor")});
    struct Case {
        const char* name;
        std::vector<std::string> owned;
        std::vector<std::pair<int64_t, std::string>> worn;
        int64_t slot;
        std::vector<std::string> candidates;
    };
    // A candidate must be owned, known to the catalog, of the slot's kind and not worn in another
    // slot. "ghost" is owned but unknown, so it drops out; in "nothing owned" the staff is worn in
    // slot 0 but not owned, so even its own slot does not offer it. With ring_a in slot 2, slot 3
    // offers only ring_b while slot 2 offers both.
    const std::vector<Case> cases{
        {"sorted by name, only the slot's kind", {"ring_b", "staff", "ring_a"}, {}, 2, {"ring_a", "ring_b"}},
        {"an accessory in slot 2 is not offered for slot 3", {"ring_b", "ring_a"}, {{2, "ring_a"}}, 3, {"ring_b"}},
        {"the slot's own item stays a candidate", {"ring_b", "ring_a"}, {{2, "ring_a"}}, 2, {"ring_a", "ring_b"}},
        {"unknown and unowned ids are never offered", {"ghost", "staff"}, {}, 0, {"staff"}},
        {"nothing owned", {}, {{0, "staff"}}, 0, {}},
        {"the armour slot", {"robe", "staff"}, {}, 1, {"robe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorldState world = worldWith(c.owned, c.worn);
        EXPECT_EQ(
            idsOf(StoryEquipmentScreen::ownedForSlot(world, catalog, EquipmentSlots::kindOfIndex(c.slot), c.slot)),
            c.candidates);
    }
    // Unequipped from slot 2, the ring is a candidate for slot 3 again.
    WorldState world = worldWith({"ring_a"}, {{2, "ring_a"}});
    EXPECT_TRUE(StoryEquipmentScreen::ownedForSlot(world, catalog, "accessory", 3).empty());
    // Nothing but the world changes between the two calls, so the candidates have to be worked out
    // from its current loadout each time.
    world.unequipGear(2);
    EXPECT_EQ(idsOf(StoryEquipmentScreen::ownedForSlot(world, catalog, "accessory", 3)),
              std::vector<std::string>{"ring_a"});
}

TEST(StoryEquipmentRules, BonusesSumInLoadoutOrderAndAbilitiesAppearOnce) {
    const EquipmentCatalog catalog =
        catalogOf({equipDef("staff", "Staff", "weapon", StatMap{{"magicAtk", 2}, {"speed", -1}}, {"first_strike"}),
                   equipDef("robe", "Robe", "armor", StatMap{{"hp", 3}, {"magicAtk", 1}}, {"ward", "first_strike"}),
                   equipDef("huge", "Huge", "accessory", StatMap{{"hp", INT64_MAX}})});
    // Staff and robe give magicAtk 2 + 1 = 3. The entry keeps the place where the staff first
    // brought it in, and hp comes last because only the robe adds it. "ghost" is not in the
    // catalog and contributes nothing.
    const WorldState world = worldWith({}, {{0, "staff"}, {1, "robe"}, {2, "ghost"}});
    const StatMap sums = StoryEquipmentScreen::summedMods(world, catalog);
    // Copied into a vector of pairs so that the comparison covers the order of the entries as well
    // as the amounts.
    std::vector<std::pair<std::string, int64_t>> entries(sums.begin(), sums.end());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int64_t>>{{"magicAtk", 3}, {"speed", -1}, {"hp", 3}}));
    // Both items grant first_strike. It stays where the staff put it, ahead of ward, although the
    // robe lists ward first.
    EXPECT_EQ(StoryEquipmentScreen::grantedAbilities(world, catalog),
              (std::vector<std::string>{"first_strike", "ward"}));
    // Sums are held within the 64-bit range.
    const WorldState heavy = worldWith({}, {{1, "robe"}, {2, "huge"}});
    // The robe's 3 plus INT64_MAX would overflow, which is undefined for signed integers, so the
    // sum has to stop at the limit.
    EXPECT_EQ(StoryEquipmentScreen::summedMods(heavy, catalog).at("hp"), INT64_MAX);
}

// --- The page ---

CardModelPtr theFool() {
    auto card = std::make_shared<CardModel>();
    card->id = "token_fool";
    card->name = "The Fool";
    card->type = "unit";
    // The preview checks build on these numbers: with the staff worn, magicAtk goes from 6 to 8
    // and move from 3 to 2.
    CardStats stats;
    stats.hp = 20;
    stats.magicAtk = 6;
    stats.move = 3;
    card->stats = stats;
    return card;
}

// Sets up what a page needs: four equipment files in a temporary asset root, a world that owns all
// four items, a navigator with a plain page underneath, and a ticker driven by a clock the test
// moves by hand. Tests change the world directly before opening the page, or through clicks
// afterwards, and read the results from the same object.
class StoryEquipmentScreenTest : public ::testing::Test {
protected:
    StoryEquipmentScreenTest() {
        // The ticker is a single shared instance, and the function given to it captures this
        // fixture. The destructor therefore has to put real time back, or later ticks would call
        // into a destroyed object.
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        assets.write("assets/equipment/staff.json",
                     R"({"id":"eq_staff","name":"Apprentice Staff","icon":"🪄","slot":"weapon",
                         "statMods":{"magicAtk":2,"move":-1},"grantedAbilities":["first_strike"]})");
        assets.write("assets/equipment/robe.json",
                     R"({"id":"eq_robe","name":"Wool Robe","icon":"🧥","slot":"armor","statMods":{"hp":3}})");
        // The ring and the charm name no slot, so the reader makes them accessories. The ring has
        // no modifiers either, which lets a test wear an item that adds only an ability.
        assets.write("assets/equipment/ring.json",
                     R"({"id":"eq_ring","name":"Copper Ring","icon":"💍","grantedAbilities":["ward"]})");
        // The name holds markup on purpose: a label that read it as rich text would still match by
        // its accessible name but would not show what was typed.
        assets.write("assets/equipment/charm.json",
                     R"({"id":"eq_charm","name":"<b>Charm</b>","icon":"🍀","statMods":{"speed":1}})");
        world.ownedEquipment = {"eq_staff", "eq_robe", "eq_ring", "eq_charm"};
        navigator.resize(1100, 720);
        // Gives the stack a named page below the equipment page, so closing that page has
        // somewhere to return to.
        navigator.setRoutes({{"/world", [] { return new QWidget(); }}});
        navigator.pushNamed("/world");
    }
    ~StoryEquipmentScreenTest() override { Ticker::instance().useRealTime(); }

    // Opens the page on the fixture's own world and waits until its catalog has loaded; before
    // that the slot cards cannot be relied on. The wait uses EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    StoryEquipmentScreen* open(CardModelPtr champion = theFool()) {
        auto* page = new StoryEquipmentScreen(world, std::move(champion));
        navigator.push(page, "/story-equipment");
        navigator.show();
        EXPECT_TRUE(spinUntil([page] { return !page->isLoading(); }));
        settle();
        return page;
    }
    // Moves the manual clock on by 5 x 100 and handles events after each step, so animations
    // advance in several ticks and can finish. Deferred deletions are then delivered by hand,
    // since processEvents alone does not promise to run them. Without that, a closed sheet could
    // still be found as a child of the navigator.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            clock.advance(100);
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The cards are found by object name, with the slot index from 0 to 3 at the end; the result
    // is null if there is no such card.
    QPushButton* slotCard(StoryEquipmentScreen* page, int index) {
        return page->findChild<QPushButton*>(QStringLiteral("EquipmentSlot%1").arg(index));
    }
    BottomSheet* openSheet() { return navigator.findChild<BottomSheet*>(); }
    // Null means either that no sheet is open or that the open sheet has no such row. A test that
    // expects a row to be missing should therefore also show that the sheet is there.
    QPushButton* sheetRow(const QString& name) {
        BottomSheet* sheet = openSheet();
        if (sheet == nullptr) {
            return nullptr;
        }
        for (auto* row : sheet->findChildren<QPushButton*>()) {
            if (row->accessibleName() == name) {
                return row;
            }
        }
        return nullptr;
    }
    std::vector<QString> labelTexts(QWidget* root) {
        std::vector<QString> texts;
        for (auto* label : root->findChildren<QLabel*>()) {
            // findChildren also returns hidden labels, so these are left out. Visibility is judged
            // relative to the root, so it does not matter whether the root itself is on screen.
            if (label->isVisibleTo(root)) {
                texts.push_back(label->text());
            }
        }
        return texts;
    }
    // The whole text must match, including leading spaces such as those in "  +2 = 8".
    bool shows(QWidget* root, const QString& text) {
        const auto texts = labelTexts(root);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    test::TempAssetRoot assets;
    test::ManualClock clock;
    WorldState world;
    // Declared last and so destroyed first, while the world its pages work on still exists.
    Navigator navigator;
};

TEST_F(StoryEquipmentScreenTest, APickedItemIsWornAndTheSheetUnequipsIt) {
    StoryEquipmentScreen* page = open();
    ASSERT_NE(slotCard(page, 0), nullptr);
    EXPECT_EQ(slotCard(page, 0)->accessibleName(), "Weapon slot");
    EXPECT_EQ(slotCard(page, 1)->accessibleName(), "Armor slot");
    EXPECT_EQ(slotCard(page, 3)->accessibleName(), "Accessory slot");
    EXPECT_TRUE(shows(slotCard(page, 0), "Empty"));
    EXPECT_TRUE(shows(page, "No equipment equipped."));

    QTest::mouseClick(slotCard(page, 0), Qt::LeftButton);
    settle();
    ASSERT_NE(openSheet(), nullptr);
    EXPECT_TRUE(shows(openSheet(), "Weapon slot"));
    EXPECT_EQ(sheetRow("Unequip"), nullptr) << "an empty slot has nothing to unequip";
    ASSERT_NE(sheetRow("Apprentice Staff"), nullptr);
    QTest::mouseClick(sheetRow("Apprentice Staff"), Qt::LeftButton);
    settle();
    EXPECT_EQ(openSheet(), nullptr);
    // The page was given the fixture's world, so the pick is visible here without any saving step.
    EXPECT_EQ(world.loadoutEquipmentIds(), std::vector<std::string>{"eq_staff"});
    EXPECT_TRUE(shows(slotCard(page, 0), "Apprentice Staff"));
    EXPECT_TRUE(shows(slotCard(page, 0), "+2 Magic ATK, -1 Move, Ability: First Strike"));
    // The fool's magicAtk of 6 with the staff's +2 gives 8, and the next line is move, 3 - 1 = 2.
    EXPECT_TRUE(shows(page, "  +2 = 8"));
    EXPECT_TRUE(shows(page, "  -1 = 2"));
    EXPECT_TRUE(shows(page, "Granted Abilities"));
    EXPECT_TRUE(shows(page, "First Strike"));

    // The sheet again: the worn item is checked, "Unequip" clears the slot.
    QTest::mouseClick(slotCard(page, 0), Qt::LeftButton);
    settle();
    ASSERT_NE(sheetRow("Unequip"), nullptr);
    EXPECT_NE(sheetRow("Apprentice Staff")->findChild<QLabel*>("EquipmentWornCheck"), nullptr);
    QTest::mouseClick(sheetRow("Unequip"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(world.loadoutEquipmentIds().empty());
    EXPECT_TRUE(shows(slotCard(page, 0), "Empty"));

    // A click on the barrier above the sheet dismisses it and changes nothing.
    QTest::mouseClick(slotCard(page, 1), Qt::LeftButton);
    settle();
    ASSERT_NE(openSheet(), nullptr);
    // The point is in the sheet widget's coordinates. That widget covers the barrier as well as
    // the panel, and the panel rests on the bottom edge, so a point near the top left corner lies
    // outside the panel.
    QTest::mouseClick(openSheet(), Qt::LeftButton, {}, QPoint(20, 20));
    settle();
    EXPECT_EQ(openSheet(), nullptr);
    EXPECT_TRUE(world.loadoutEquipmentIds().empty());
}

TEST_F(StoryEquipmentScreenTest, AnAccessoryWornInOneSlotIsNotOfferedForTheOther) {
    world.equipGear(2, "eq_ring");
    StoryEquipmentScreen* page = open();
    QTest::mouseClick(slotCard(page, 3), Qt::LeftButton);
    settle();
    EXPECT_EQ(sheetRow("Copper Ring"), nullptr);
    // This row also proves that the sheet is open, which gives the missing Copper Ring above its
    // meaning.
    ASSERT_NE(sheetRow("<b>Charm</b>"), nullptr) << "names are shown as typed";
    navigator.closeDialog();
    settle();
    // An unknown id worn: shown as an empty slot that can still be unequipped.
    world.equipGear(0, "eq_lost");
    // Emptied while the page is open: the picker has to read the owned items when it is opened,
    // not when the page was built.
    world.ownedEquipment = {};
    page->pickForSlot(0);
    settle();
    // "Unequip" depends on the slot holding an id, not on the catalog knowing it; otherwise a lost
    // id could never be removed through the page.
    EXPECT_NE(sheetRow("Unequip"), nullptr);
    EXPECT_TRUE(shows(openSheet(), "No owned equipment fits this slot."));
    navigator.closeDialog();
    settle();
}

TEST_F(StoryEquipmentScreenTest, WithoutAChampionThePreviewShowsOnlyItsHeadingAndTheBonuses) {
    world.equipGear(2, "eq_ring");
    StoryEquipmentScreen* page = open(nullptr);
    QWidget* preview = page->findChild<QWidget*>("EquipmentPreview");
    ASSERT_NE(preview, nullptr);
    // Without a champion there are no base values to add to, so the whole block of stat lines is
    // absent, not merely empty.
    EXPECT_EQ(preview->findChild<QWidget*>("EquipmentStatLines"), nullptr);
    // An item that only grants abilities adds no bonus chip.
    EXPECT_TRUE(shows(preview, "No equipment equipped."));
    EXPECT_TRUE(shows(preview, "Ward"));
}

TEST_F(StoryEquipmentScreenTest, TheTitleRowsCrossLeadsBack) {
    open();
    QAbstractButton* cross = nullptr;
    // Only the current page is searched, and the button is recognised by its accessible name.
    for (QAbstractButton* button : navigator.currentPage()->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("Close")) {
            cross = button;
        }
    }
    ASSERT_NE(cross, nullptr);
    QTest::mouseClick(cross, Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator.currentRouteName(), "/world");
}

TEST_F(StoryEquipmentScreenTest, TheWideAndNarrowPagesAndTheOpenSheet) {
    world.equipGear(0, "eq_staff");
    world.equipGear(1, "eq_robe");
    StoryEquipmentScreen* page = open();
    // The picture is taken of the whole navigator, so every rectangle used to read pixels from it
    // is first mapped to the navigator's coordinates.
    QImage wide = test::renderWidget(navigator);
    test::saveShot(wide, "story_equipment_wide");
    QWidget* slotColumn = page->findChild<QWidget*>("EquipmentSlots");
    QWidget* preview = page->findChild<QWidget*>("EquipmentPreview");
    ASSERT_NE(slotColumn, nullptr);
    ASSERT_NE(preview, nullptr);
    EXPECT_LT(slotColumn->mapTo(page, QPoint(0, 0)).x(), preview->mapTo(page, QPoint(0, 0)).x()) << "side by side";
    // The world panels' look: a dark page, a panel framed in teal inside it, and the title row.
    QWidget* framed = page->findChild<QWidget*>("EquipmentPanel");
    ASSERT_NE(framed, nullptr);
    const QRect frame(framed->mapTo(&navigator, QPoint(0, 0)), framed->size());
    EXPECT_GE(frame.left(), 24);
    EXPECT_GE(frame.top(), 24);
    const QColor corner = wide.pixelColor(4, 4);
    EXPECT_LT(corner.value(), 40) << "the page around the panel is dark";
    const auto teal = [](QColor c) { return c.green() > 130 && c.blue() > 120 && c.red() < 110; };
    // Counts in a strip 3 pixels wide along the left edge, leaving out 30 pixels at each end. For
    // a frame 600 tall that is 3 x 540 = 1620 pixels, of which more than 100 must be teal.
    EXPECT_GT(test::countPixels(wide, QRect(frame.left(), frame.top() + 30, 3, frame.height() - 60), teal), 100)
        << "the panel's frame";
    EXPECT_LT(wide.pixelColor(frame.center().x(), frame.bottom() - 8).value(), 60) << "the panel is dark inside";
    EXPECT_TRUE(shows(page, QStringLiteral("Equipment — The Fool")));
    QWidget* header = page->findChild<QWidget*>("EquipmentHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(frame.contains(QRect(header->mapTo(&navigator, QPoint(0, 0)), header->size())));
    // A slot card is a faint rounded card on the panel, not a grey block.
    const QRect firstSlot(slotCard(page, 0)->mapTo(&navigator, QPoint(0, 0)), slotCard(page, 0)->size());
    const QColor slotFill = wide.pixelColor(firstSlot.center().x() + 60, firstSlot.bottom() - 6);
    EXPECT_LT(slotFill.value(), 60);
    // Teal bonus chips in the preview.
    const QRect previewArea(preview->mapTo(&navigator, QPoint(0, 0)), preview->size());
    EXPECT_GT(
        test::countPixels(wide, previewArea, [](QColor c) { return c.green() > 100 && c.blue() > 90 && c.red() < 40; }),
        200);
    // The empty accessory slot's ring emoji is drawn in colour.
    QWidget* emptySlot = slotCard(page, 2);
    // Covers only the left 80 pixels of the card. A grey or white glyph has a saturation of 0, so
    // the count rises only if the emoji is drawn in colour. Slot 2 is empty because only slots 0
    // and 1 were filled above.
    const QRect slotArea(emptySlot->mapTo(&navigator, QPoint(0, 0)), QSize(80, emptySlot->height()));
    EXPECT_GT(test::countPixels(wide, slotArea, [](QColor c) { return c.saturation() > 120 && c.value() > 120; }), 20);

    QTest::mouseClick(slotCard(page, 3), Qt::LeftButton);
    settle();
    BottomSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    // Each row stands as tall as its name and summary, inside the panel.
    ASSERT_NE(sheetRow("Copper Ring"), nullptr);
    EXPECT_GE(sheetRow("Copper Ring")->height(), 44);
    EXPECT_TRUE(sheet->panel()->rect().contains(
        QRect(sheetRow("Copper Ring")->mapTo(sheet->panel(), QPoint(0, 0)), sheetRow("Copper Ring")->size())));
    // From here to the end of the test the name open means this picture and hides the fixture's
    // method of the same name.
    QImage open = test::renderWidget(navigator);
    test::saveShot(open, "story_equipment_sheet");
    const QRect panel(sheet->panel()->mapTo(&navigator, QPoint(0, 0)), sheet->panel()->size());
    // QRect::bottom() is top + height - 1, so a panel that touches the edge of a 720 pixel tall
    // navigator ends at 719.
    EXPECT_EQ(panel.bottom(), navigator.height() - 1) << "the sheet rests on the bottom edge";
    // Both sides go through rgb(), which leaves the alpha out of the comparison.
    EXPECT_EQ(open.pixelColor(panel.center().x(), panel.bottom() - 4).rgb(),
              QColor::fromRgba(StoryEquipmentScreen::kSheetColor).rgb());
    navigator.closeDialog();
    settle();

    navigator.resize(520, 800);
    settle();
    QImage narrow = test::renderWidget(navigator);
    test::saveShot(narrow, "story_equipment_narrow");
    // The widgets are looked up again because a change of layout may replace them, and the earlier
    // pointers could then be stale.
    slotColumn = page->findChild<QWidget*>("EquipmentSlots");
    preview = page->findChild<QWidget*>("EquipmentPreview");
    ASSERT_NE(page->findChild<QWidget*>("EquipmentDivider"), nullptr);
    EXPECT_LT(slotColumn->mapTo(page, QPoint(0, 0)).y(), preview->mapTo(page, QPoint(0, 0)).y()) << "one column";
}

} // namespace
} // namespace zd
