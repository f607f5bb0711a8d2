// The avatar builder screen driven as a player would: clicks, keys and held presses on a screen in
// a navigator above a menu page, over the test catalogue, with the sound spot recorded.

#include "screens/avatar_builder/avatar_builder_screen.h"

#include "audio/audio_controller.h"
#include "audio/sound_manager.h"
#include "navigation/navigator.h"
#include "screens/avatar_builder/avatar_builder_controller.h"
#include "screens/avatar_builder/avatar_builder_test_support.h"
#include "screens/avatar_builder/widgets/avatar/avatar_renderer.h"
#include "screens/avatar_builder/widgets/equipped_sidebar.h"
#include "screens/avatar_builder/widgets/inventory_grid.h"
#include "screens/avatar_builder/widgets/paper_doll_panel.h"
#include "screens/my_app.h"
#include "support/fake_audio_engine.h"
#include "support/manual_clock.h"
#include "vfx/vfx_database.h"
#include "widgets/confirm_dialog.h"
#include "widgets/material_colors.h"
#include "widgets/ticker.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>

namespace zd::test {
namespace {

// Drives the avatar builder page end to end: SetUp() puts the ticker, sound and effect singletons
// on test doubles, startService() fills the avatar service, and open() builds the navigator and
// sets screen, which the other helpers read. Each test then acts through settle()-ing clicks or
// keys and compares three places: the widgets, the screen's controller and what AvatarService
// holds as saved. That order matters, because controller(), shownCard() and the rest dereference
// screen and navigator without a check. TearDown() drops the widgets before it resets the
// singletons they may use.
class AvatarBuilderScreenTest : public AvatarBuilderFixture {
protected:
    void SetUp() override {
        // The lambda reads this fixture's clock, so TearDown() has to call useRealTime() before
        // the fixture goes away.
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        Ticker::instance().setFrameIntervalMs(10);
        VfxDatabase::resetForTesting();
        AudioController::resetForTesting(engine);
        SoundManager::resetForTesting();
        // The sound resolves in two steps: the spot ui_confirm names the id confirm_click, and the
        // sounds table below maps that id to the wav path the save test looks for. Both files must
        // exist before the initialisers run.
        assets.write(SoundManager::kSpotsPath, R"({"spots": {"ui_confirm": {"sfx_id": "confirm_click"}}})");
        assets.write("assets/vfx/sounds/spells.json",
                     R"({"sounds": [{"id": "confirm_click", "asset_path": "assets/audio/sfx/confirm_click.wav"}]})");
        // Silences logging up to the end of SetUp(), so only while the two databases load.
        LogSilence quiet;
        runTask(VfxDatabase::instance().initialize());
        runTask(SoundManager::instance().init());
    }
    void TearDown() override {
        // Widgets go first, while the singletons they were built against are still in place. The
        // line after it destroys whatever was queued with deleteLater(), which would otherwise
        // outlive the test.
        navigator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Ticker::instance().useRealTime();
        // Hands the controller a fresh engine in place of the one this test recorded on, so no
        // later call lands in this test's record.
        AudioController::resetForTesting(std::make_shared<FakeAudioEngine>());
        SoundManager::resetForTesting();
        VfxDatabase::resetForTesting();
    }

    // The builder opened from the menu page through the program's route table.
    void open() {
        // The tests call startService() before this, so the screen is built over an initialised
        // service. Assigning a new navigator destroys the one from an earlier round, and with it
        // the page that screen pointed to.
        navigator = std::make_unique<Navigator>();
        navigator->resize(1280, 720);
        navigator->setRoutes(MyApp::routeTable());
        auto* menu = new QLabel(QStringLiteral("menu"));
        // The menu page lies underneath so that leaving the builder has somewhere to go: the tests
        // recognise a completed leave by the route name /main-menu.
        navigator->push(menu, "/main-menu");
        ASSERT_TRUE(navigator->pushNamed("/avatar-builder"));
        // Ends the page transition at once, so that currentPage() and the clicks that follow don't
        // depend on an animation running its course.
        navigator->finishTransition();
        screen = qobject_cast<AvatarBuilderScreen*>(navigator->currentPage());
        ASSERT_NE(screen, nullptr);
        navigator->show();
        settle();
    }
    void settle() {
        // Handling one event can post others, hence several rounds. Deferred deletes are sent
        // explicitly because processEvents() does not deliver them when called outside a running
        // event loop, and dialog() would go on finding a closed dialog.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The unsaved-changes test calls settle() right after it has reset the navigator, so null
        // is a normal state here.
        if (navigator) {
            navigator->finishTransition();
        }
    }
    AvatarBuilderController& controller() const { return *screen->controller(); }
    // Gives the names in the order the grid shows them, so a comparison checks the sorting as well
    // as the filtering.
    std::vector<std::string> shownNames() const {
        std::vector<std::string> names;
        for (ItemCard* card : screen->inventory()->shownCards()) {
            names.push_back(card->item()->name);
        }
        return names;
    }
    // Returns the first shown card with that name, or null when the filter or the selected slot
    // leaves it out. Names need not be unique: the catalogue has two hats called "Twin", and only
    // the earlier one could be found this way.
    ItemCard* shownCard(const std::string& name) const {
        for (ItemCard* card : screen->inventory()->shownCards()) {
            if (card->item()->name == name) {
                return card;
            }
        }
        return nullptr;
    }
    void clickCard(const std::string& name) {
        ItemCard* card = shownCard(name);
        ASSERT_NE(card, nullptr) << name;
        // A card can be listed and still be hidden; checking first makes such a failure name the
        // card instead of showing up later as a click without effect.
        ASSERT_TRUE(card->isVisible()) << name;
        QTest::mouseClick(card, Qt::LeftButton);
        settle();
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        settle();
    }
    // Searches all descendants of the navigator, so a dialog counts as open until its object is
    // destroyed, not just until it is hidden. Null means there is none.
    ConfirmDialog* dialog() const { return navigator->findChild<ConfirmDialog*>(); }
    std::vector<std::string> plays() const { return engine->callsStartingWith("play"); }
    // A press held past the platform's press-and-hold interval, then let go.
    void holdOn(QWidget* widget) {
        QTest::mousePress(widget, Qt::LeftButton);
        // qWait() runs the event loop in real time, so the hold timer can fire while the button is
        // still down. The extra 150 ms is a margin: with an interval of 800 ms the press lasts 950
        // ms.
        QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 150);
        QTest::mouseRelease(widget, Qt::LeftButton);
        settle();
    }

    // Shared with AudioController, which plays into it while plays() reads the record.
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>();
    ManualClock clock;
    std::unique_ptr<Navigator> navigator;
    // Borrowed from the navigator, which owns its pages. It is stale once the page has been left,
    // so whoever pushes the builder again must set it again.
    AvatarBuilderScreen* screen = nullptr;
};

TEST_F(AvatarBuilderScreenTest, OpenedFromTheMenuItListsTheHairAndAClickDressesAndUndressesTheDoll) {
    startService();
    open();
    EXPECT_EQ(screen->titleLabel()->text(), "Avatar Builder");
    EXPECT_EQ(screen->sidebar()->header()->text(), "Equipped");
    ASSERT_EQ(screen->sidebar()->tiles().size(), 17u);
    EXPECT_EQ(screen->sidebar()->tiles().front()->accessibleName(), "Background");
    EXPECT_EQ(screen->sidebar()->tiles().back()->accessibleName(), "Accessory 3");
    EXPECT_TRUE(screen->sidebar()->tile(AvatarSlot::hair)->isSelected());
    EXPECT_EQ(screen->inventory()->searchField()->placeholderText(), "Search Hair...");
    // Both manifests feed one list: "Second Hair" comes from the hats manifest but carries the
    // slot hair, so it appears here and not among the hats.
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Red Hair", "Second Hair"}));
    // With no saved loadout there is nothing to save, nothing to revert to and nothing to clear,
    // so all three buttons start out of use. Revert is hidden rather than disabled.
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    EXPECT_FALSE(screen->revertButton()->isVisible());
    EXPECT_FALSE(screen->clearAllButton()->isEnabled());
    // The panels share the row: 160 for the list, the rest in halves.
    EXPECT_EQ(screen->sidebar()->width(), 160);
    // One pixel of tolerance, because an odd remainder cannot be split into two equal halves.
    EXPECT_NEAR(screen->paperDoll()->width(), screen->inventory()->width(), 1);

    clickCard("Red Hair");
    EXPECT_EQ(controller().getEquippedItemId(AvatarSlot::hair), "hair_red");
    EXPECT_EQ(screen->paperDoll()->renderer()->inputs().loadout, controller().loadout());
    // A loadout that was never saved is in portrait mode, yet the doll is handed fullBody.
    EXPECT_EQ(screen->paperDoll()->renderer()->inputs().displayMode, AvatarDisplayMode::fullBody);
    EXPECT_TRUE(shownCard("Red Hair")->isWorn());
    EXPECT_EQ(screen->sidebar()->tile(AvatarSlot::hair)->itemName(), "Red Hair");
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_TRUE(screen->revertButton()->isVisible());
    EXPECT_TRUE(screen->clearAllButton()->isEnabled());
    // Another card of the slot swaps the worn item; the worn card takes it off.
    clickCard("Second Hair");
    // One slot holds one item: choosing hair_second replaces hair_red without taking it off first.
    EXPECT_EQ(controller().getEquippedItemId(AvatarSlot::hair), "hair_second");
    EXPECT_FALSE(shownCard("Red Hair")->isWorn());
    clickCard("Second Hair");
    EXPECT_EQ(controller().getEquippedItemId(AvatarSlot::hair), std::nullopt);
    EXPECT_EQ(screen->sidebar()->tile(AvatarSlot::hair)->itemName(), "");
    EXPECT_TRUE(screen->saveButton()->isEnabled()) << "an edit, even one undone, stays an edit";
    // Revert gives back the loadout saved last and hides itself.
    click(screen->revertButton());
    EXPECT_FALSE(controller().isDirty());
    EXPECT_FALSE(screen->revertButton()->isVisible());
    EXPECT_FALSE(screen->saveButton()->isEnabled());
}

// The save button's path reports success in two ways, a message and a sound, and both come only
// once the write has gone through.
TEST_F(AvatarBuilderScreenTest, SaveSaysSoPlaysTheSpotAndHidesRevert) {
    startService();
    open();
    clickCard("Red Hair");
    click(screen->saveButton());
    // The sound may start after the click has settled, so the test waits up to five seconds for
    // the first play before it checks anything else.
    ASSERT_TRUE(spinUntil([this] { return !plays().empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(navigator->snackBarText(), "Avatar saved!");
    EXPECT_EQ(navigator->snackBarColor(), QColor::fromRgba(MaterialColors::teal.primary()));
    // Exactly one play: the clicks on the card and on the button add no sound of their own to the
    // record.
    ASSERT_EQ(plays().size(), 1u);
    EXPECT_NE(plays()[0].find("assets/audio/sfx/confirm_click.wav"), std::string::npos) << plays()[0];
    EXPECT_FALSE(screen->revertButton()->isVisible());
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    // The service holds no loadout until one has been saved, so the pointer is checked before it
    // is read.
    ASSERT_TRUE(AvatarService::instance().loadout());
    EXPECT_EQ(AvatarService::instance().loadout()->getEquippedItemId(AvatarSlot::hair), "hair_red");
    // Nothing unsaved: back leaves at once.
    click(screen->backButton());
    EXPECT_EQ(navigator->currentRouteName(), "/main-menu");
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(AvatarBuilderScreenTest, TheUnsavedChangesDialogEndsAsEachOfItsButtonsSays) {
    startService(AvatarLoadout().withEquipped(AvatarSlot::hat, "hat_blue"));
    // Keeps the hat-only loadout as the common starting point. It has no hair, so hair_red in the
    // service afterwards can only come from "Save & Leave".
    const AvatarLoadoutPtr saved = AvatarService::instance().loadout();
    struct Row {
        const char* button; // empty: Escape
        const char* route;
        bool savedNow;
    };
    for (const Row& row : std::vector<Row>{{"Cancel", "/avatar-builder", false},
                                           {"", "/avatar-builder", false},
                                           {"Discard", "/main-menu", false},
                                           {"Save & Leave", "/main-menu", true}}) {
        SCOPED_TRACE(row.button);
        // Puts the stored loadout back to the hat alone at the start of each round, which makes
        // the rows independent of their order.
        runTask(AvatarService::instance().saveLoadout(saved));
        open();
        clickCard("Red Hair");
        click(screen->backButton());
        ConfirmDialog* question = dialog();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->spec().title, "Unsaved Changes");
        EXPECT_EQ(question->spec().text, "You have unsaved changes. Save before leaving?");
        ASSERT_EQ(question->buttons().size(), 3u);
        EXPECT_EQ(question->buttons()[0]->text(), "Cancel");
        EXPECT_EQ(question->buttons()[1]->text(), "Discard");
        EXPECT_EQ(question->buttons()[2]->text(), "Save & Leave");
        // The Escape row has no button text to look up. Its key goes to the navigator instead of
        // the dialog, and must end the same way as "Cancel": still on the builder, nothing saved.
        if (*row.button == '\0') {
            QTest::keyClick(navigator.get(), Qt::Key_Escape);
            settle();
        } else {
            click(question->button(row.button));
        }
        // The result of the wait is dropped on purpose of the check below, which reports a dialog
        // that is still open after two seconds.
        spinUntil([this] { return dialog() == nullptr; }, std::chrono::seconds(2));
        settle();
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_EQ(navigator->currentRouteName(), row.route);
        const AvatarLoadoutPtr now = AvatarService::instance().loadout();
        // "Discard" leaves the service as it was: the hair was put on in the controller's loadout
        // only, and the service sees an edit when it is saved.
        EXPECT_EQ(now->getEquippedItemId(AvatarSlot::hair),
                  row.savedNow ? std::optional<std::string>("hair_red") : std::nullopt);
        EXPECT_TRUE(plays().empty()) << "no sound on this path";
        EXPECT_TRUE(navigator->snackBarText().isEmpty()) << "and no message";
        // Only the rows that left the builder can push it again; the other two are still on it
        // with their unsaved hair.
        if (std::string(row.route) == "/main-menu") {
            // The next visit starts from the loadout saved last.
            ASSERT_TRUE(navigator->pushNamed("/avatar-builder"));
            navigator->finishTransition();
            screen = qobject_cast<AvatarBuilderScreen*>(navigator->currentPage());
            ASSERT_NE(screen, nullptr);
            settle();
            EXPECT_EQ(controller().loadout(), AvatarService::instance().loadout());
            EXPECT_FALSE(controller().isDirty());
        }
        // Takes this round's page and dialog away before the next open(), so that neither can be
        // mistaken for the new ones.
        navigator.reset();
        settle();
    }
}

TEST_F(AvatarBuilderScreenTest, AFailingStoreLeavesSaveEnabledShowsNothingAndKeepsTheDialogAndTheScreen) {
    startService();
    open();
    clickCard("Red Hair");
    // The service is already initialised and the hair already on, so from here the writes are the
    // one thing that fails.
    blockTheStore();
    click(screen->saveButton());
    settle();
    EXPECT_TRUE(controller().isDirty());
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_TRUE(screen->revertButton()->isVisible());
    EXPECT_TRUE(navigator->snackBarText().isEmpty());
    EXPECT_TRUE(plays().empty());

    click(screen->backButton());
    ASSERT_NE(dialog(), nullptr);
    click(dialog()->button("Save & Leave"));
    settle();
    // Leaving depends on the write: when it fails the dialog and the page both stay, so the player
    // can still cancel or discard without losing the edit.
    EXPECT_NE(dialog(), nullptr) << "the dialog stays open after a failed write";
    EXPECT_EQ(navigator->currentPage(), screen);
    EXPECT_TRUE(controller().isDirty());
    click(dialog()->button("Cancel"));
    EXPECT_EQ(dialog(), nullptr);
    // Revert keeps nothing of the failed write.
    click(screen->revertButton());
    EXPECT_EQ(controller().getEquippedItemId(AvatarSlot::hair), std::nullopt);
    // Nothing had been saved before, so null shows that the failed writes did not reach the
    // loadout the service hands out.
    EXPECT_EQ(AvatarService::instance().loadout(), nullptr);
}

TEST_F(AvatarBuilderScreenTest, SearchFollowsTheQueryAndAnotherSlotEmptiesIt) {
    startService();
    open();
    QLineEdit* search = screen->inventory()->searchField();
    click(screen->inventory()->chip(AvatarSlot::hat));
    EXPECT_EQ(search->placeholderText(), "Search Hat...");
    EXPECT_TRUE(screen->sidebar()->tile(AvatarSlot::hat)->isSelected());
    click(search);
    // Case is ignored, and a match in the name, the id or a tag is enough: "Straw hat" and "Blue
    // Hat" match by name, "Crown" by its tag, "Band" by its id hatpin_band. "Cap" stays out
    // although its slot and its image path contain the word, so those are not searched.
    QTest::keyClicks(search, "HAT");
    settle();
    EXPECT_EQ(controller().searchQuery(), "HAT");
    // Sorted by name, not in manifest order, where "Straw hat" comes before "Crown" and "Band".
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Band", "Blue Hat", "Crown", "Straw hat"}));
    // The keys are added to what the field already holds, so the query is now HATzzz.
    QTest::keyClicks(search, "zzz");
    settle();
    EXPECT_TRUE(shownNames().empty());
    EXPECT_TRUE(screen->inventory()->emptyView()->isVisible());
    EXPECT_EQ(screen->inventory()->emptyText()->text(), "No matching items");
    // Another slot, chosen in the sidebar, empties the field and lists all of its items.
    click(screen->sidebar()->tile(AvatarSlot::hair));
    EXPECT_EQ(search->text(), "");
    EXPECT_EQ(search->placeholderText(), "Search Hair...");
    EXPECT_FALSE(screen->inventory()->emptyView()->isVisible());
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Red Hair", "Second Hair"}));
    // Every card, chip and row carries its name for a screen reader.
    EXPECT_EQ(shownCard("Red Hair")->accessibleName(), "Red Hair");
    EXPECT_EQ(screen->inventory()->chip(AvatarSlot::accessory2)->accessibleName(), "Accessory 2");
    // Choosing slots and searching are not edits.
    EXPECT_FALSE(controller().isDirty());
}

TEST_F(AvatarBuilderScreenTest, WithNoItemsEveryCategorySaysSoWithItsOwnLabel) {
    // The manifests must go before startService(), since the registry is filled when the service
    // initialises.
    assets.remove("assets/avatar/items/test_manifest.json");
    assets.remove("assets/avatar/items/hats_manifest.json");
    startService();
    ASSERT_TRUE(AvatarService::instance().itemRegistry()->empty());
    open();
    for (AvatarSlot slot : kAvatarSlots) {
        const QString label = screen->inventory()->chip(slot)->accessibleName();
        SCOPED_TRACE(label.toStdString());
        click(screen->inventory()->chip(slot));
        EXPECT_TRUE(screen->inventory()->emptyView()->isVisible());
        EXPECT_FALSE(screen->inventory()->itemScroll()->isVisible());
        // An empty slot without a query names its category, unlike the "No matching items" of a
        // search that finds nothing.
        EXPECT_EQ(screen->inventory()->emptyText()->text(), "No " + label + " items yet");
        // The chosen slot's chip and row are scrolled into sight.
        EXPECT_FALSE(screen->inventory()->chip(slot)->visibleRegion().isEmpty());
        // isVisible() stays true for a widget scrolled out of its area; visibleRegion() is clipped
        // by the parents and is empty there, so it tells whether the row can really be seen.
        EXPECT_FALSE(screen->sidebar()->tile(slot)->visibleRegion().isEmpty());
    }
}

TEST_F(AvatarBuilderScreenTest, AHeldPressTakesOffWhatARowShowsAndNothingElse) {
    startService(AvatarLoadout().withEquipped(AvatarSlot::hat, "hat_blue"));
    open();
    // Made after open(), so the notifications sent while the screen was being built are not
    // counted.
    QSignalSpy notified(&controller(), &AvatarBuilderController::changed);
    // An empty row does not answer a held press: no change, no selection.
    holdOn(screen->sidebar()->tile(AvatarSlot::top));
    EXPECT_EQ(notified.count(), 0);
    EXPECT_EQ(controller().selectedSlot(), AvatarSlot::hair);
    EXPECT_FALSE(controller().isDirty());
    // A filled row's held press takes the item off and is not a tap too.
    holdOn(screen->sidebar()->tile(AvatarSlot::hat));
    EXPECT_EQ(controller().getEquippedItemId(AvatarSlot::hat), std::nullopt);
    EXPECT_TRUE(controller().isDirty());
    // Hair is the slot the screen opened with. Had the release also counted as a tap, the hat
    // would be selected now.
    EXPECT_EQ(controller().selectedSlot(), AvatarSlot::hair);
    EXPECT_EQ(screen->sidebar()->tile(AvatarSlot::hat)->itemName(), "");
    // A quick click selects.
    click(screen->sidebar()->tile(AvatarSlot::top));
    EXPECT_EQ(controller().selectedSlot(), AvatarSlot::top);
}

TEST_F(AvatarBuilderScreenTest, ClearAllAsksThenEmptiesTheDollAndKeepsBodyAndMode) {
    // An id the registry lacks still counts as worn for "Clear All".
    startService(AvatarLoadout()
                     .withBodyType(AvatarBodyType::female)
                     .withDisplayMode(AvatarDisplayMode::fullBody)
                     .withEquipped(AvatarSlot::face, "no_such_item"));
    open();
    EXPECT_TRUE(screen->clearAllButton()->isEnabled());
    // The two views of the same slot differ: the row needs the registry to find a name, while the
    // button only asks whether the loadout holds any id.
    EXPECT_EQ(screen->sidebar()->tile(AvatarSlot::face)->itemName(), "") << "shown as empty";
    click(screen->clearAllButton());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->spec().title, "Clear Avatar");
    EXPECT_EQ(dialog()->spec().text, "Remove all equipped items?");
    ASSERT_EQ(dialog()->buttons().size(), 2u);
    EXPECT_EQ(dialog()->buttons()[0]->text(), "Cancel");
    click(dialog()->button("Cancel"));
    EXPECT_EQ(dialog(), nullptr);
    // Cancelling leaves the unknown id in place, so the second round starts from the same loadout.
    EXPECT_TRUE(controller().loadout()->hasEquippedItems());
    EXPECT_FALSE(controller().isDirty());

    click(screen->clearAllButton());
    ASSERT_NE(dialog(), nullptr);
    click(dialog()->button("Clear All"));
    // Waits for the edit rather than for the dialog, since the clearing follows the player's
    // answer. A timeout shows in the checks below.
    spinUntil([this] { return controller().isDirty(); }, std::chrono::seconds(2));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(controller().loadout()->hasEquippedItems());
    // Both values differ from the defaults, male and portrait, so a clearing that simply started
    // from a new loadout would fail here.
    EXPECT_EQ(controller().loadout()->bodyType(), AvatarBodyType::female);
    EXPECT_EQ(controller().loadout()->displayMode(), AvatarDisplayMode::fullBody);
    EXPECT_TRUE(controller().isDirty());
    EXPECT_FALSE(screen->clearAllButton()->isEnabled());
}

TEST_F(AvatarBuilderScreenTest, TheSelectedModeChipStillCountsAndTheSelectedBodyChipDoesNot) {
    startService();
    open();
    PaperDollPanel* doll = screen->paperDoll();
    // A new loadout is already male and in portrait mode, so both this click and the next choose
    // what is already chosen. Only the mode click marks the loadout as edited; the order matters,
    // because after it the save button is enabled anyway.
    click(doll->chip("Male"));
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    click(doll->chip("Portrait"));
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_EQ(controller().loadout()->displayMode(), AvatarDisplayMode::portrait);
    click(doll->chip("Female"));
    EXPECT_EQ(controller().loadout()->bodyType(), AvatarBodyType::female);
    click(doll->chip("Custom"));
    EXPECT_EQ(controller().loadout()->displayMode(), AvatarDisplayMode::customCrop);
    // The doll shows the whole body whatever the mode.
    EXPECT_EQ(doll->renderer()->inputs().displayMode, AvatarDisplayMode::fullBody);
    EXPECT_EQ(doll->renderer()->inputs().config, AvatarService::instance().config());
}

TEST_F(AvatarBuilderScreenTest, KeysWorkTheCardsAndTheRows) {
    startService();
    open();
    ItemCard* card = shownCard("Red Hair");
    ASSERT_NE(card, nullptr);
    card->setFocus();
    // Space on a focused card does what a click does, and Return on a focused row selects its
    // slot. Each key is tried on one kind of widget only.
    QTest::keyClick(card, Qt::Key_Space);
    settle();
    EXPECT_EQ(controller().getEquippedItemId(AvatarSlot::hair), "hair_red");
    SlotTile* hat = screen->sidebar()->tile(AvatarSlot::hat);
    hat->setFocus();
    QTest::keyClick(hat, Qt::Key_Return);
    settle();
    EXPECT_EQ(controller().selectedSlot(), AvatarSlot::hat);
}

} // namespace
} // namespace zd::test
