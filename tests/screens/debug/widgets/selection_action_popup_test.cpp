/*
 * Tests of the popup that offers actions for the selected hand card, run on a page of an offscreen
 * navigator with a real match behind it. The fixture puts one card in the local hand, selects it
 * and feeds the popup; the callbacks write to a shared list of strings, so a test can check which
 * were called, in what order and in which state. Changes made to the match afterwards reach the
 * popup through refresh. The tests click the menu's buttons, read their fields and tooltips, or
 * compare pixels of a rendered image.
 */
#include "screens/debug/widgets/selection_action_popup.h"

#include "navigation/navigator.h"
#include "screens/debug/widgets/dialogs/socket_slot_selection_dialog.h"
#include "screens/debug/widgets/popup_buttons.h"
#include "screens/debug/widgets/popup_test_match.h"
#include "vfx/overlay_paint.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

using overlay_paint::atOpacity;
using test::HandMatch;
using test::unitCard;

// fromRgba keeps the alpha channel, which the QColor constructor taking a QRgb ignores.
QColor rgba(QRgb value) { return QColor::fromRgba(value); }

// Lets deleted menus and closed dialogs go without waiting for time to pass.
void settle() {
    // The first pass runs handlers that may schedule deletions, the middle call carries those
    // deletions out, and the last pass handles whatever they posted in turn. Without the explicit
    // DeferredDelete call, an old menu could still be found as a child.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The popup on a page of an offscreen navigator, its inputs recording the calls in order.
class PopupOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        navigator.resize(1000, 700);
        page = new QWidget;
        navigator.push(page, "/match");
        popup = new SelectionActionPopup(page);
        popup->move(40, 40);
        navigator.show();
        settle();
    }

    // The state is a raw pointer into the match and the lambdas capture the fixture, so these
    // inputs are valid only while the fixture lives.
    SelectionPopupInputs inputs() {
        SelectionPopupInputs in;
        in.state = match.ui.get();
        in.onCastCard = [this] { calls.push_back("cast"); };
        in.onSocketCard = [this](int64_t slot) {
            // The dialog count is taken at the moment of the call, which is how a test can tell
            // that the slot dialog had already closed by then.
            calls.push_back("socket " + std::to_string(slot) + " dialogs " + std::to_string(navigator.dialogCount()));
        };
        in.onDismiss = [this] {
            // Records whether a card was still selected when the dismissal arrived, so the order
            // of clearing and dismissing shows up in the text.
            calls.push_back(std::string("dismiss") + (match.ui->selectedCard() ? " selected" : " cleared"));
        };
        return in;
    }
    // The card in the local hand, selected, with the popup fed.
    void showCard(const CardModelPtr& card) {
        // Replaces the whole hand, so index 0 is sure to be this card. The selection has to be
        // made before the inputs go in, because the popup builds its menu from the selected card.
        match.me().hand = {card};
        match.ui->selectCard(0);
        popup->setInputs(inputs());
        settle();
    }
    // Gives null both when there is no menu and when the menu has no such child, so callers check
    // the result before using it.
    template <typename T> T* find(const char* name) const {
        return popup->menu() ? popup->menu()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    void click(QWidget* widget) {
        // A failed ASSERT leaves only this helper, not the calling test; the test then carries on
        // and fails at its later expectations.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // The popup over a dark board colour.
    QImage shot() const {
        QImage image(popup->size(), QImage::Format_ARGB32);
        image.fill(QColor(0xFF1B1B22));
        // DrawChildren without DrawWindowBackground keeps the popup from painting its own window
        // background, so the board colour filled in above stays visible wherever nothing is drawn.
        popup->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // Members are destroyed in reverse order, so the navigator goes before the match whose state
    // the popup's inputs point to. Keep the match declared first.
    HandMatch match;
    Navigator navigator;
    QWidget* page = nullptr;
    SelectionActionPopup* popup = nullptr;
    std::vector<std::string> calls;
};

TEST_F(PopupOnScreen, CastHandsTheCardOverThenDismisses) {
    // Flow 3 against a cost of 3 is the lowest amount that still allows the cast.
    match.me().currentFlow = 3;
    showCard(unitCard(3));
    ASSERT_EQ(popup->menuKind(), PopupMenuKind::handCard);
    auto* cast = find<ActionButton>("CastButton");
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->fields().label, QStringLiteral("CAST"));
    click(cast);
    // The selection is still there when the dismissal arrives: casting does not clear it, unlike
    // the close control.
    EXPECT_EQ(calls, (std::vector<std::string>{"cast", "dismiss selected"}));
}

TEST_F(PopupOnScreen, ADisabledCastDoesNothingAndTheCloseControlClearsFirst) {
    match.me().currentFlow = 1;
    showCard(unitCard(3));
    auto* cast = find<ActionButton>("CastButton");
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->shownTooltip(), QStringLiteral("Not enough Flow"));
    // The button is found and clicked although it is disabled; the empty list afterwards shows
    // that neither the cast nor the dismissal was called.
    click(cast);
    EXPECT_TRUE(calls.empty());
    click(find<ActionButton>("CloseButton"));
    EXPECT_EQ(calls, (std::vector<std::string>{"dismiss cleared"}));
    // Clearing the selection is followed by an explicit refresh here; with no card selected the
    // menu is gone and the popup shrinks to nothing.
    popup->refresh();
    EXPECT_FALSE(popup->hasMenu());
    EXPECT_EQ(popup->size(), QSize(0, 0));
}

TEST_F(PopupOnScreen, TheMenuIsRebuiltOnlyWhenItsValuesChange) {
    match.me().currentFlow = 2;
    showCard(unitCard(3));
    // Later counts are compared with this one, so the test does not depend on how many builds the
    // setup itself needed.
    const int built = popup->buildCount();
    QWidget* menu = popup->menu();
    popup->refresh();
    popup->refresh();
    EXPECT_EQ(popup->buildCount(), built);
    // The same pointer after two refreshes shows that the menu was kept, not replaced by an equal
    // one.
    EXPECT_EQ(popup->menu(), menu);
    // Enough Flow now: the cast button comes alive.
    match.me().currentFlow = 3;
    popup->refresh();
    EXPECT_EQ(popup->buildCount(), built + 1);
    // Looked up only after the rebuild, since buttons found in the earlier menu may be gone by
    // now.
    auto* cast = find<ActionButton>("CastButton");
    ASSERT_NE(cast, nullptr);
    EXPECT_TRUE(cast->fields().enabled);
    // The opponent's turn: nothing.
    match.game->currentPlayer = Player::player2;
    popup->refresh();
    EXPECT_FALSE(popup->hasMenu());
}

TEST_F(PopupOnScreen, TheSocketButtonsOpenTheSlotDialogWhichClosesBeforeTheSocketing) {
    auto well = test::socketCard("well", false);
    struct Way {
        const char* button;
        std::string expected;
    };
    // Both ways pick row 2 of the dialog. The socket button passes the slot on as 2, the activate
    // button as 102, which is 100 higher, so the one callback can tell the two apart.
    for (const Way& way : {Way{"SocketButton", "socket 2 dialogs 0"}, Way{"ActivateButton", "socket 102 dialogs 0"}}) {
        SCOPED_TRACE(way.button);
        calls.clear();
        // Each round has to select the card again, because the round before ended with the
        // selection cleared.
        showCard(well);
        click(find<ActionButton>(way.button));
        ASSERT_EQ(navigator.dialogCount(), 1);
        auto* dialog = navigator.findChild<SocketSlotSelectionDialog*>();
        ASSERT_NE(dialog, nullptr);
        click(dialog->slotRow(2));
        EXPECT_EQ(navigator.dialogCount(), 0);
        EXPECT_EQ(calls, (std::vector<std::string>{way.expected, "dismiss cleared"}));
        settle();
    }
}

TEST_F(PopupOnScreen, AnEquippedPossessedItemShowsTheBannerAndAGreyCast) {
    auto ghost = test::itemCard(1, 0, true);
    // The bearer needs an item slot, or equipItem would have nowhere to put the item. The equipped
    // item and the one in hand come from separate calls with the same arguments.
    auto bearer = match.unit("bearer", Player::player1, {0, 0}, [](CardModel& card) { card.stats->item_slots = 1; });
    ASSERT_TRUE(bearer->equipItem(test::itemCard(1, 0, true), 0));
    showCard(ghost);
    ASSERT_NE(popup->menu()->findChild<QWidget*>(QStringLiteral("AlreadyEquippedBanner")), nullptr);
    auto* cast = find<ActionButton>("CastButton");
    ASSERT_NE(cast, nullptr);
    EXPECT_FALSE(cast->fields().enabled);
    EXPECT_EQ(cast->fields().color, rgba(MaterialColors::grey.shade(700)));
    EXPECT_EQ(cast->shownTooltip(), QStringLiteral("Already equipped to a unit"));
    EXPECT_TRUE(find<ActionButton>("SocketButton")->fields().enabled);
}

TEST_F(PopupOnScreen, TheLargeFrameOfAWhiteUnitCard) {
    const QColor grey900 = rgba(MaterialColors::grey.shade(900));
    // Blends each channel by hand and cuts off the fraction: 97 at an opacity of 0.3 over 33 is
    // 29.1 + 23.1, so 52.
    const auto over = [](const QColor& top, double opacity, const QColor& under) {
        return QColor(static_cast<int>(top.red() * opacity + under.red() * (1 - opacity)),
                      static_cast<int>(top.green() * opacity + under.green() * (1 - opacity)),
                      static_cast<int>(top.blue() * opacity + under.blue() * (1 - opacity)));
    };
    // Allows a difference of 4 per channel, which absorbs rounding in the painted blend and the
    // truncation above.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 &&
               std::abs(a.blue() - b.blue()) <= 4;
    };
    const auto fillOf = [this](const QImage& image, const char* name) {
        auto* button = find<ActionButton>(name);
        EXPECT_NE(button, nullptr);
        // Samples 4 pixels in from the button's left edge at half its height, mapped to the
        // popup's coordinates because the image covers the whole popup.
        const QPoint at = button->mapTo(popup, QPoint(4, button->height() / 2));
        return image.pixelColor(at);
    };
    auto golem = unitCard(3);
    match.me().currentFlow = 5;
    showCard(golem);
    const QImage ready = shot();
    test::saveShot(ready, "selection_popup_white_unit");
    const int margin = popup->shadowMargin();
    ASSERT_GT(margin, 0);
    // The frame starts inside the shadow margin, so one pixel further in lands on the border
    // itself.
    const QPoint border(margin + 1, popup->height() / 2);
    EXPECT_TRUE(near(ready.pixelColor(border), over(rgba(MaterialColors::amber.primary()), 0.7, grey900)))
        << ready.pixelColor(border).name().toStdString();
    EXPECT_TRUE(near(ready.pixelColor(margin + 8, margin + 6), grey900));
    EXPECT_TRUE(near(fillOf(ready, "CastButton"), rgba(MaterialColors::green.shade(700))));
    EXPECT_TRUE(near(fillOf(ready, "SocketButton"), rgba(MaterialColors::cyan.shade(800))));
    // Outside the rounded box only the shadows fall: the corner pixel is the board.
    EXPECT_TRUE(near(ready.pixelColor(0, 0), QColor(0xFF1B1B22)));
    // The shadow margin lies on both sides and is taken off twice, leaving the limits to apply to
    // the visible box alone.
    EXPECT_GE(popup->width() - 2 * margin, 200);
    EXPECT_LE(popup->height() - 2 * margin, 400);

    // Fills every socket slot, so that the refresh finds none free and the socket button turns
    // grey with its reason as the tooltip.
    for (int64_t slot = 0; slot < PlayerState::socketSlotCount; ++slot) {
        match.me().socketSlots[size_t(slot)] =
            test::socketed(test::socketCard("filler" + std::to_string(slot), true), {.slotIndex = slot});
    }
    popup->refresh();
    settle();
    const QImage full = shot();
    test::saveShot(full, "selection_popup_white_unit_full_sockets");
    EXPECT_TRUE(near(fillOf(full, "SocketButton"), over(rgba(MaterialColors::grey.shade(700)), 0.3, grey900)));
    EXPECT_EQ(find<ActionButton>("SocketButton")->shownTooltip(), QStringLiteral("No empty socket slots"));
}

TEST_F(PopupOnScreen, ATributeCardAndAContinuousSocketCardLookRight) {
    auto pact = unitCard(2);
    // The card asks for 2 units and ownUnit below provides one, hence the "have 1" in the tooltip.
    test::needsTribute(*pact, 2);
    pact->karma = "black";
    pact->name = "Blood Pact Colossus";
    match.ownUnit();
    showCard(pact);
    auto* cast = find<ActionButton>("CastButton");
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->fields().label, QStringLiteral("TRIBUTE"));
    EXPECT_EQ(cast->fields().icon, "group_remove");
    EXPECT_EQ(cast->shownTooltip(), QStringLiteral("Need 2 units to tribute (have 1)"));
    test::saveShot(shot(), "selection_popup_black_tribute");

    // The second unit meets the tribute of 2, and the refreshed button turns red. It is looked up
    // again because the menu may have been rebuilt.
    match.unit("thrall", Player::player1, {0, 2});
    popup->refresh();
    cast = find<ActionButton>("CastButton");
    EXPECT_EQ(cast->fields().color, rgba(MaterialColors::red.shade(700)));

    auto well = test::socketCard("Well of Echoes", false);
    well->karma = "white";
    showCard(well);
    // A continuous socket card offers activation in place of casting, so the cast button is
    // absent, not merely disabled.
    EXPECT_EQ(find<ActionButton>("CastButton"), nullptr);
    EXPECT_NE(find<ActionButton>("ActivateButton"), nullptr);
    test::saveShot(shot(), "selection_popup_continuous_socket");
}

} // namespace
} // namespace zd
