/*
 * Checks the popup that offers actions for a selected unit or socketed card, first as plain
 * lookups of icons and chips, then as real widgets on a shown host. On screen, a test sets up a
 * HandMatch, passes inputs whose callbacks only write a line into calls, clicks buttons by object
 * name and compares the recorded lines in order. The popup draws from the match's UI state, so a
 * test that changes that state afterwards calls refresh and settle before it looks again. Some
 * tests also render the popup and compare single pixels.
 */
#include "screens/debug/widgets/compact_attack_type_button.h"
#include "screens/debug/widgets/popup_buttons.h"
#include "screens/debug/widgets/popup_test_match.h"
#include "screens/debug/widgets/selection_action_popup.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::HandMatch;

QColor rgba(QRgb value) { return QColor::fromRgba(value); }

// Runs everything a rebuild leaves behind. Objects released through deleteLater are not reliably
// removed by processEvents alone when no event loop is running, so their deletions are sent
// explicitly; the last pass handles whatever those deletions have posted.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Compares each channel on its own and ignores alpha. The tolerance absorbs rounding in blended
// colours: 100 matches 104 but not 105.
bool near(const QColor& a, const QColor& b, int tolerance = 4) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// ---- the pictures, as tables ----

TEST(UnitPopupPictures, CostChipsByCostType) {
    using Chip = SelectionPopupBuilders::CostChip;
    using namespace MaterialColors;
    // Every row is asked with the amount 2, so the rows without a number show that tap and an
    // unlisted type drop the amount. Here pay_gold is such an unlisted type and gets the grey help
    // chip, while none gives no chip at all.
    const std::vector<std::pair<std::string, std::optional<Chip>>> cases = {
        {"none", std::nullopt},
        {"pay_flow", Chip{"bolt", QStringLiteral("2"), rgba(blue.shade(400))}},
        {"discard_card", Chip{"style", QStringLiteral("2"), rgba(orange.shade(400))}},
        {"sacrifice_hp", Chip{"favorite", QStringLiteral("2"), rgba(red.shade(400))}},
        {"tap", Chip{"pause_circle", std::nullopt, rgba(amber.shade(400))}},
        {"pay_gold", Chip{"help", std::nullopt, rgba(grey.primary())}},
    };
    for (const auto& [type, chip] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(SelectionPopupBuilders::abilityCostChip(type, 2), chip);
    }
}

// One item and the picture expected for it. An empty optional means that the card carries no such
// value, which is a case of its own and not the same as an empty text.
struct SlotIconCase {
    std::optional<std::string> subtype;
    std::optional<std::string> slotType;
    bool possessed;
    QString glyph;
};

TEST(UnitPopupPictures, ItemSlotPicturesReadTheSlotTypeFirstAndConsumableLast) {
    const QString sword = QStringLiteral("\u2694\uFE0F");
    const QString shield = QStringLiteral("\U0001F6E1\uFE0F");
    // Most rows match two rules at once, which fixes their order. Armor as slot type beats a
    // consumable subtype, weapon in the subtype beats consumable in the same text, and both
    // accessory and consumable beat possessed. The possessed picture appears only when none of
    // those fit, and the last row is the fallback.
    const std::vector<SlotIconCase> cases = {
        {"consumable weapon", std::nullopt, false, sword},
        {"Consumable", "armor", false, shield},
        {"trinket", "accessory", true, QStringLiteral("\U0001F48D")},
        {"Consumable", std::nullopt, true, QStringLiteral("\U0001F9EA")},
        {std::nullopt, "any", true, QStringLiteral("\U0001F47B")},
        {std::nullopt, std::nullopt, false, QStringLiteral("\U0001F4E6")},
    };
    for (const SlotIconCase& row : cases) {
        SCOPED_TRACE(row.subtype.value_or("-") + " / " + row.slotType.value_or("-"));
        auto card = test::namedCard("piece", "item");
        card->subtype = row.subtype;
        card->item_config = ItemConfig{};
        card->item_config->slot_type = row.slotType;
        card->item_config->possessed = row.possessed;
        EXPECT_EQ(SelectionPopupBuilders::getItemSlotIcon(*card), row.glyph);
    }
    // The items menu's own picture tests consumable first.
    auto flask = test::namedCard("flask", "item");
    // The same subtype gives the sword in the table above, so the two lookups must not be merged
    // without keeping both orders.
    flask->subtype = "consumable weapon";
    EXPECT_EQ(ItemActivationButton::getItemIcon(*flask), QStringLiteral("\U0001F9EA"));
}

TEST(UnitPopupPictures, AbilityCostIcons) {
    // This lookup takes the enum and is separate from the chips: tap is rotate_right here but
    // pause_circle there, and payGold has an icon of its own. The cost none shares its icon with
    // payMana.
    const std::vector<std::pair<AbilityCostType, std::string>> cases = {
        {AbilityCostType::discardCard, "remove_circle_outline"},
        {AbilityCostType::payFlow, "bolt"},
        {AbilityCostType::payGold, "monetization_on"},
        {AbilityCostType::payMana, "auto_awesome"},
        {AbilityCostType::sacrificeHp, "favorite_border"},
        {AbilityCostType::tap, "rotate_right"},
        {AbilityCostType::none, "auto_awesome"},
    };
    for (const auto& [type, icon] : cases) {
        EXPECT_EQ(SelectionPopupBuilders::abilityCostIcon(type), icon);
    }
}

// ---- the menus on screen ----

class UnitPopupOnScreen : public ::testing::Test {
protected:
    // The popup belongs to host through its parent, so nothing deletes it here. The host must be
    // shown, because a child of a hidden window never counts as visible and the button checks ask
    // for that.
    void SetUp() override {
        host.resize(700, 500);
        popup = new SelectionActionPopup(&host);
        popup->move(20, 20);
        host.show();
    }
    // Builds a fresh set of inputs on each call, all recording into the same list. No callback
    // changes the match, so a click leaves flow, hand and board as they were, and the order of the
    // lines shows whether an action came before its dismiss.
    SelectionPopupInputs inputs() {
        SelectionPopupInputs in;
        in.state = match.ui.get();
        in.onDismiss = [this] { calls.push_back("dismiss"); };
        in.onAttackTypeSelected = [this](const std::string& type) { calls.push_back("type " + type); };
        in.onWaitBattleAction = [this] { calls.push_back("wait"); };
        in.onUseItem = [this](const UnitOnBoardPtr&, int64_t slot) { calls.push_back("item " + std::to_string(slot)); };
        // The chosen card's name is added only when a card is passed, so a discard reads as
        // "ability 0 bolt" and an ability without a discard would read as "ability 0".
        in.onUseUnitAbility = [this](const UnitOnBoardPtr&, int64_t index, const CardModelPtr& card) {
            calls.push_back("ability " + std::to_string(index) + (card ? " " + card->name : std::string()));
        };
        in.onUseBattleAbility = [this](const UnitOnBoardPtr&) { calls.push_back("battle ability"); };
        in.onAbilityCostSelected = [this](int64_t amount) { calls.push_back("cost " + std::to_string(amount)); };
        in.onAbilityCostCancelled = [this] { calls.push_back("cost cancelled"); };
        in.onDemolishWall = [this](const UnitOnBoardPtr&) { calls.push_back("demolish"); };
        in.onCastFromSocket = [this](int64_t slot) { calls.push_back("socket cast " + std::to_string(slot)); };
        // Read from the match at the time of the call, whichever player is asked for, so a test
        // can change currentFlow and see it after the next refresh.
        in.getPlayerFlow = [this](Player) { return match.me().currentFlow; };
        return in;
    }
    void show() {
        popup->setInputs(inputs());
        settle();
    }
    // Searches the current menu only and gives null when there is none. A refresh may replace the
    // widgets, so a result should be looked up again afterwards and not kept.
    template <typename T = QWidget> T* find(const char* name) const {
        return popup->menu() ? popup->menu()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    std::vector<QString> texts() const {
        std::vector<QString> found;
        if (popup->menu()) {
            for (QLabel* label : popup->menu()->findChildren<QLabel*>()) {
                found.push_back(label->text());
            }
        }
        return found;
    }
    bool showsText(const QString& text) const {
        const auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // The assertion leaves only this helper when the widget is null: the failure is recorded and
    // the calling test goes on. The settle afterwards lets the click's queued work finish before
    // the caller checks.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Draws the children without the popup's own window background, over a fixed dark fill, so
    // that pixels no child paints have a known colour.
    QImage shot() const {
        QImage image(popup->size(), QImage::Format_ARGB32);
        image.fill(QColor(0xFF1B1B22));
        popup->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // Each button of the menu is drawn at least as wide as its icon, padding and whole label ask.
    void expectEveryButtonTextFits() const {
        // A fatal failure here ends only the helper, not the test that called it.
        ASSERT_NE(popup->menu(), nullptr);
        for (ActionButton* button : popup->menu()->findChildren<ActionButton*>()) {
            SCOPED_TRACE(button->objectName().toStdString());
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->fields().label.value_or(QString()).toStdString();
            EXPECT_TRUE(button->isVisible());
        }
    }
    // Samples near the left edge at half height, away from the label in the middle. The point is
    // mapped into the popup because the picture was taken of the popup and not of the widget.
    QColor fillOf(const QImage& image, QWidget* widget) const {
        const QPoint at = widget->mapTo(popup, QPoint(4, widget->height() / 2));
        return image.pixelColor(at);
    }

    HandMatch match;
    QWidget host;
    SelectionActionPopup* popup = nullptr;
    std::vector<std::string> calls;
};

TEST_F(UnitPopupOnScreen, TheBattleMenuOfTheActingUnit) {
    match.battlePhase();
    auto unit = match.fighter([](CardModel& card) {
        card.stats->item_slots = 1;
        card.effects.push_back(test::battleAbility("pay_flow", 2));
    });
    unit->equippedItems.insert_or_assign(0, EquippedItem(test::activatableItem("Edge", 1)));
    match.unit("raider", Player::player2, {4, 8});
    // Set before show, since the menu reads it while it is built; it is what makes the MOVE button
    // active and green in the checks below.
    match.ui->showMoves = true;
    show();
    ASSERT_EQ(popup->menuKind(), PopupMenuKind::ownUnit);
    auto* move = find<ActionButton>("MoveButton");
    auto* attack = find<ActionButton>("AttackButton");
    ASSERT_NE(move, nullptr);
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(move->fields().label, QStringLiteral("MOVE"));
    EXPECT_TRUE(move->fields().active);
    // With a single attack type the button names it; with two, as in a later test, it reads
    // "ATTACK..." and opens a choice.
    EXPECT_EQ(attack->fields().label, QStringLiteral("ATTACK (SLASH)"));
    EXPECT_NE(find("AbilityButton"), nullptr);
    EXPECT_NE(find("ItemsButton"), nullptr);
    EXPECT_NE(find("WaitButton"), nullptr);
    expectEveryButtonTextFits();

    const QImage image = shot();
    test::saveShot(image, "unit_popup_battle_menu");
    const int margin = popup->shadowMargin();
    const QColor grey900 = rgba(MaterialColors::grey.shade(900));
    const QColor blue = rgba(MaterialColors::blue.primary());
    // One pixel inside the shadow margin at half height lies on the left border, clear of the
    // rounded corners.
    const QColor border = image.pixelColor(margin + 1, popup->height() / 2);
    // The border is blue at 70 percent over the dark frame. A channel of 200 over one of 30 would
    // give 140 + 9 = 149; the constructor cuts off fractions, which the tolerance covers.
    const QColor expected(blue.red() * 0.7 + grey900.red() * 0.3, blue.green() * 0.7 + grey900.green() * 0.3,
                          blue.blue() * 0.7 + grey900.blue() * 0.3);
    EXPECT_TRUE(near(border, expected)) << border.name().toStdString();
    EXPECT_TRUE(near(fillOf(image, move), rgba(MaterialColors::green.primary())));
    EXPECT_TRUE(near(fillOf(image, attack), rgba(MaterialColors::red.shade(800))));
}

TEST_F(UnitPopupOnScreen, MoveClosesThePopupAndKeepsTheUnitSelectedWithItsMoves) {
    match.battlePhase();
    auto unit = match.fighter();
    show();
    click(find<ActionButton>("MoveButton"));
    EXPECT_EQ(calls, (std::vector<std::string>{"dismiss"}));
    EXPECT_TRUE(match.ui->showMoves);
    EXPECT_EQ(match.ui->selectedUnit(), unit);
    // The recorded dismiss does not take the popup away, so its menu is still there to click.
    // Wait, unlike Move, calls an action of its own, and that comes before the dismiss.
    click(find<ActionButton>("WaitButton"));
    EXPECT_EQ(calls, (std::vector<std::string>{"dismiss", "wait", "dismiss"}));
}

TEST_F(UnitPopupOnScreen, TwoAttackTypesOpenTheCompactAttackFrame) {
    match.battlePhase();
    match.fighter(test::twoManifests);
    match.unit("raider", Player::player2, {4, 8});
    show();
    auto* attack = find<ActionButton>("AttackButton");
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->fields().label, QStringLiteral("ATTACK..."));
    expectEveryButtonTextFits();
    click(attack);
    EXPECT_TRUE(calls.empty());
    // The click has only switched the UI state to the attack choice; the refresh builds the frame
    // that belongs to it.
    popup->refresh();
    settle();
    auto* heading = find<QLabel>("CompactFrameHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Attack"));
    EXPECT_EQ(popup->menu()->findChildren<CompactAttackTypeButton*>().size(), 2);
    test::saveShot(shot(), "unit_popup_attack_types");
    // Both types reach the enemy beside it: nothing is chosen for the player.
    settle();
    EXPECT_TRUE(calls.empty());
    click(popup->menu()->findChild<CompactAttackTypeButton*>(QStringLiteral("AttackType_fire")));
    EXPECT_EQ(calls, (std::vector<std::string>{"type fire"}));
}

// The popup chooses by itself when just one attack type can reach an enemy, but it queues that
// choice. Calling back during the build could change the state the menu is being built from.
TEST_F(UnitPopupOnScreen, ASingleReachingTypeIsChosenOnceOnALaterStep) {
    match.battlePhase();
    match.fighter(test::twoManifests);
    // Two cells off: only fire (range 2) reaches.
    match.unit("raider", Player::player2, {4, 9});
    match.ui->showAttackTypeSelection();
    // Calls setInputs directly because show would settle at once, and the check that nothing has
    // been chosen yet would come too late.
    popup->setInputs(inputs());
    ASSERT_NE(find<QLabel>("CompactFrameHeading"), nullptr);
    // Not inside the build: only once the event loop has turned.
    EXPECT_TRUE(calls.empty());
    // However often it is rebuilt in between.
    popup->refresh();
    popup->setInputs(inputs());
    popup->setInputs(inputs());
    settle();
    // A second turn of the event loop gives a repeated choice, queued by one of the rebuilds, the
    // chance to appear in calls.
    settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"type fire"}));
}

TEST_F(UnitPopupOnScreen, TheSingleTypeIsNotChosenOnceThePopupLeftTheChoice) {
    match.battlePhase();
    match.fighter(test::twoManifests);
    match.unit("raider", Player::player2, {4, 9});
    match.ui->showAttackTypeSelection();
    popup->setInputs(inputs());
    // The choice is already queued at this point, so it has to look at the state again when it
    // runs; otherwise the player would get an attack that was just cancelled.
    match.ui->cancelAttackTypeSelection();
    popup->refresh();
    settle();
    EXPECT_TRUE(calls.empty());
}

TEST_F(UnitPopupOnScreen, TheVariableCostChoice) {
    match.battlePhase();
    match.me().currentFlow = 2;
    // The arguments show in the rows below: costs from 1 to 3, with 2 HP healed for each Flow, so
    // 3 Flow heal 6.
    match.fighter([](CardModel& card) { card.effects.push_back(test::variableMend(1, 3, 2)); });
    match.ui->showingAbilityCostSelection = true;
    show();
    EXPECT_TRUE(showsText(QStringLiteral("Zerith Mend")));
    EXPECT_TRUE(showsText(QStringLiteral("Flow: 2")));
    const auto choices = popup->menu()->findChildren<QWidget*>(QStringLiteral("CostChoice"));
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0]->accessibleName(), QStringLiteral("1 Flow \u2192 Heal 2 HP"));
    EXPECT_EQ(choices[1]->accessibleName(), QStringLiteral("2 Flow \u2192 Heal 4 HP"));
    EXPECT_EQ(choices[2]->accessibleName(), QStringLiteral("3 Flow \u2192 Heal 6 HP"));
    const QImage image = shot();
    test::saveShot(image, "unit_popup_cost_choice");
    EXPECT_TRUE(near(fillOf(image, choices[1]), rgba(MaterialColors::teal.shade(700))));
    EXPECT_TRUE(near(fillOf(image, choices[2]), rgba(MaterialColors::grey.shade(800))));
    // Three Flow cost more than the 2 at hand, so this grey row must not react. It is clicked
    // first, and the first line recorded is therefore "cost 2" from the next row.
    click(choices[2]);
    click(choices[1]);
    click(find("CancelButton"));
    EXPECT_EQ(calls, (std::vector<std::string>{"cost 2", "cost cancelled"}));
}

TEST_F(UnitPopupOnScreen, TheMainPhaseMenuAndItsDiscardChoice) {
    auto unit = match.fighter(
        [](CardModel& card) {
            card.stats->item_slots = 3;
            card.effects.push_back(test::activatedAbility("discard_for_flow", "discard_card", 1));
        },
        false);
    // Kept apart from the match so that the same two cards can be put back after the hand has been
    // emptied below.
    const std::vector<CardModelPtr> hand = {test::unitCard(2), test::spellCard(1)};
    match.me().hand = hand;
    show();
    EXPECT_TRUE(showsText(QStringLiteral("Items: 0/3")));
    EXPECT_TRUE(showsText(QStringLiteral("No items equipped")));
    EXPECT_TRUE(showsText(QStringLiteral("Discard for Flow")));
    test::saveShot(shot(), "unit_popup_main_phase");
    // Its discard cost opens the choice instead of firing.
    click(find("UseAbilityButton"));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(match.ui->showingUnitAbilitiesMenu);
    // Were the hand emptied meanwhile, there is nothing to choose.
    match.me().hand.clear();
    popup->refresh();
    settle();
    EXPECT_TRUE(showsText(QStringLiteral("No cards in hand!")));
    ASSERT_NE(find<CompactActionButton>("ConfirmButton"), nullptr);
    // The button exists but cannot be used: first because there is no card to choose, and after
    // the hand is back because no row has been picked.
    EXPECT_FALSE(find<CompactActionButton>("ConfirmButton")->isActionable());

    match.me().hand = hand;
    popup->refresh();
    settle();
    EXPECT_FALSE(find<CompactActionButton>("ConfirmButton")->isActionable());
    const auto rows = popup->menu()->findChildren<QWidget*>(QStringLiteral("DiscardRow"));
    ASSERT_EQ(rows.size(), 2);
    // Picks the second card, index 1. Its name must turn up in the recorded line, which shows that
    // the index is turned into the right card and not just passed on.
    click(rows[1]);
    EXPECT_EQ(match.ui->selectedAbilityDiscardCardIndex, 1);
    popup->refresh();
    settle();
    test::saveShot(shot(), "unit_popup_discard_choice");
    click(find("ConfirmButton"));
    EXPECT_EQ(calls, (std::vector<std::string>{"ability 0 bolt", "dismiss"}));
    EXPECT_FALSE(match.ui->showingUnitAbilitiesMenu);
    EXPECT_EQ(match.ui->selectedUnit(), unit);
}

TEST_F(UnitPopupOnScreen, ALongAbilityTextKeepsEveryLineInTheRowAndInItsDiscardChoice) {
    const QString barter = QStringLiteral("Barter: discard a card to gain 2 Flow, once per turn.");
    match.fighter(
        [&](CardModel& card) {
            card.stats->item_slots = 3;
            card.effects.push_back(test::activatedAbility("discard_for_flow", "discard_card", 1, barter.toStdString()));
        },
        false);
    match.me().hand = {test::unitCard(2), test::spellCard(1)};
    // Finds the label by its exact text and measures how much height that text needs at the
    // label's present width. The rectangle is 65536 high, so only the width limits it. The label
    // must be at least that tall, and its lower edge must lie inside the menu.
    const auto wholeText = [&](const QString& name) {
        SCOPED_TRACE(name.toStdString());
        QLabel* shown = nullptr;
        for (QLabel* label : popup->menu()->findChildren<QLabel*>()) {
            if (label->text() == name) {
                shown = label;
            }
        }
        ASSERT_NE(shown, nullptr);
        const QFontMetrics metrics(shown->font());
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, shown->width(), 1 << 16), Qt::TextWordWrap, shown->text());
        // Guards the test itself: if the text fitted on one line, the height checks would pass
        // without saying anything about wrapping.
        EXPECT_GT(needed.height(), metrics.lineSpacing()) << "the text wraps";
        EXPECT_GE(shown->height(), needed.height()) << "no line is cut";
        // The row holding it is tall enough for it too.
        const QPoint bottom = shown->mapTo(popup->menu(), QPoint(0, shown->height()));
        EXPECT_LE(bottom.y(), popup->menu()->height());
    };
    show();
    wholeText(barter);
    test::saveShot(shot(), "unit_popup_long_ability");
    click(find("UseAbilityButton"));
    ASSERT_TRUE(match.ui->showingUnitAbilitiesMenu);
    popup->refresh();
    settle();
    test::saveShot(shot(), "unit_popup_long_ability_discard");
    // The discard choice may put more words around the ability's text, so labels are matched by a
    // part of it. Without this flag the loop could match nothing and the test would still pass.
    bool described = false;
    for (QLabel* label : popup->menu()->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("Barter"))) {
            described = true;
            wholeText(label->text());
        }
    }
    EXPECT_TRUE(described);
}

TEST_F(UnitPopupOnScreen, ABattleOnlyItemShowsItsChipAndNoUse) {
    auto unit = match.fighter([](CardModel& card) { card.stats->item_slots = 2; }, false);
    unit->equippedItems.insert_or_assign(0, EquippedItem(test::battleOnlyItem("Field Tonic")));
    unit->equippedItems.insert_or_assign(1, EquippedItem(test::activatableItem("Edge", 1)));
    show();
    EXPECT_NE(find("BattleOnlyChip"), nullptr);
    EXPECT_EQ(popup->menu()->findChildren<CompactActionButton*>(QStringLiteral("UseItemButton")).size(), 1);
    // Just one use button exists, and it must report slot 1. The popup has to pass on the item's
    // slot and not the button's place among the buttons.
    click(find("UseItemButton"));
    EXPECT_EQ(calls, (std::vector<std::string>{"item 1", "dismiss"}));
}

TEST_F(UnitPopupOnScreen, TheItemsMenuOffersOnlyWhatCanBePaid) {
    match.battlePhase();
    match.me().currentFlow = 2;
    auto unit = match.fighter([](CardModel& card) { card.stats->item_slots = 2; });
    // With 2 Flow the first item, at cost 1, can be paid and the second, at cost 5, cannot. Both
    // still get a button, but only the first one reacts.
    unit->equippedItems.insert_or_assign(0, EquippedItem(test::activatableItem("Edge", 1)));
    unit->equippedItems.insert_or_assign(1, EquippedItem(test::activatableItem("Crown", 5, "accessory")));
    match.ui->showItemsMenu();
    show();
    auto* heading = find<QLabel>("CompactFrameHeading");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Use Item"));
    const auto buttons = popup->menu()->findChildren<ItemActivationButton*>();
    ASSERT_EQ(buttons.size(), 2);
    test::saveShot(shot(), "unit_popup_items_menu");
    // The item that is too dear is clicked first, while calls is still empty, so any reaction to
    // it would show.
    click(buttons[1]);
    EXPECT_TRUE(calls.empty());
    click(buttons[0]);
    EXPECT_EQ(calls, (std::vector<std::string>{"item 0", "dismiss"}));
    EXPECT_FALSE(match.ui->showingItemsMenu);
}

TEST_F(UnitPopupOnScreen, TheWallAndTheBerserkedUnit) {
    // The card's id alone is changed here, and that is what brings up the menu with the demolish
    // button.
    auto wall = match.fighter([](CardModel& card) { card.id = "token_wall"; }, false);
    show();
    // Created before the click so that the line logged during it falls within the capture's
    // lifetime.
    LogCapture log;
    click(find("DemolishButton"));
    EXPECT_TRUE(log.contains("[WallPopup] DEMOLISH pressed, onDemolishWall=SET"));
    EXPECT_EQ(calls, (std::vector<std::string>{"demolish", "dismiss"}));

    // The same unit now carries the status and a behaviour. After the refresh the popup shows a
    // badge and a note that the unit acts on its own, along with its hit points.
    wall->statusEffects.push_back("feral");
    wall->feralBehavior = FeralBehavior::hostile;
    popup->refresh();
    settle();
    EXPECT_EQ(find<QLabel>("BerserkBadge")->text(), QStringLiteral("FERAL"));
    EXPECT_EQ(find<QLabel>("BerserkNote")->text(), QStringLiteral("This unit acts on its own"));
    EXPECT_TRUE(showsText(QStringLiteral("HP 10/10")));
    test::saveShot(shot(), "unit_popup_berserked");
}

TEST_F(UnitPopupOnScreen, AnEnemyInSightAndInFog) {
    match.ownUnit();
    auto enemy = match.enemy(true);
    enemy->atk = 3;
    enemy->currentHp = 5;
    // Sight is worked out before the enemy is selected, because the menu depends on whether its
    // cell can be seen.
    match.game->calculateVisionForBothSides();
    match.ui->selectUnit(enemy, true);
    show();
    ASSERT_EQ(popup->menuKind(), PopupMenuKind::enemyUnit);
    EXPECT_EQ(find<QLabel>("EnemyLine")->text(), QStringLiteral("Bob \u2022 ATK 3 / HP 5"));
    test::saveShot(shot(), "unit_popup_enemy");
    // Once it has walked into the fog, its new cell reads as empty: no menu tells the player that
    // a unit stands there, nor its name or hit points. (What the player remembers of it is the
    // menu rules' "Last Known" line.)
    match.game->relocateUnit(enemy, {8, 14});
    match.game->calculateVisionForBothSides();
    match.ui->selectUnit(enemy, true);
    // Changed while the enemy is out of sight, so that a menu built from the live unit would give
    // away the new value.
    enemy->currentHp = 1;
    popup->refresh();
    EXPECT_EQ(popup->menuKind(), PopupMenuKind::none);
    EXPECT_EQ(find<QLabel>("EnemyLine"), nullptr);
}

TEST_F(UnitPopupOnScreen, TheSocketedCardMenu) {
    auto well = test::socketCard("Well of Echoes", false, 3);
    well->karma = "white";
    // Slots count from 0 in the state and in the callback but from 1 on the badge: slot 0 is shown
    // as "Socket 1" and recorded as "socket cast 0".
    match.me().socketSlots[0] = test::socketed(well);
    match.ui->selectedSocketSlotForCast = 0;
    show();
    ASSERT_EQ(popup->menuKind(), PopupMenuKind::socketSlot);
    EXPECT_NE(popup->menu()->findChild<SocketBadge*>(), nullptr);
    EXPECT_EQ(popup->menu()->findChild<SocketBadge*>()->text(), QStringLiteral("Socket 1 (Face-Down)"));
    auto* cast = find<ActionButton>("CastButton");
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->fields().icon, "grid_view");
    EXPECT_EQ(cast->fields().color, rgba(MaterialColors::amber.shade(800)));
    test::saveShot(shot(), "socketed_card_popup");
    click(cast);
    EXPECT_EQ(calls, (std::vector<std::string>{"socket cast 0", "dismiss"}));

    match.me().currentFlow = 1;
    popup->refresh();
    // Looked up again because the refresh may have replaced the button. The card costs 3 and only
    // 1 Flow is left, so the button stays in the menu but is disabled, and its tooltip names the
    // cost.
    cast = find<ActionButton>("CastButton");
    EXPECT_FALSE(cast->fields().enabled);
    EXPECT_EQ(cast->shownTooltip(), QStringLiteral("Not enough Flow (need 3)"));
}

} // namespace
} // namespace zd
