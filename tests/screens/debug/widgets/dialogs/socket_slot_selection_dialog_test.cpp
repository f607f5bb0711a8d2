/*
 * Opens the socket slot dialog over a page of a real Navigator and checks its texts, colours and
 * reaction to input. The fixture pushes a page, open() shows the dialog through
 * SelectionPopupBuilders and returns the live widget, and the callback appends each reported slot
 * to chosen. Input goes through QTest, and settle() has to run after each opening or closing
 * before the dialog count or chosen is read, because the work may still sit in the event queue.
 */
#include "screens/debug/widgets/dialogs/socket_slot_selection_dialog.h"

#include "game/core/models/player_state.h"
#include "navigation/navigator.h"
#include "screens/debug/widgets/selection_popup_builders.h"
#include "support/test_socket_cards.h"
#include "vfx/overlay_paint.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using overlay_paint::atOpacity;

QColor rgba(QRgb value) { return QColor::fromRgba(value); }

// The middle call is needed because processEvents outside a running event loop leaves
// deleteLater() requests queued. The last pass handles whatever those deletions posted in turn.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Takes 0-based slot indices, while the card names count from 1, so {1} puts "Ember Ward 2" into
// socketSlots[1]. Even indices get trigger sockets and odd ones continuous. An index has to lie
// inside socketSlots, as nothing here checks it.
PlayerState playerWithSlots(const std::vector<int64_t>& filled) {
    PlayerState player(test::plainCard("champion"), {}, Player::player1, "Alice");
    for (int64_t slot : filled) {
        player.socketSlots[size_t(slot)] = test::socketed(
            test::socketCard("Ember Ward " + std::to_string(slot + 1), slot % 2 == 0), {.slotIndex = slot});
    }
    return player;
}

// A continuous socket with cost 2; the tests expect its karma in capitals, as "Cost: 2 | WHITE".
std::shared_ptr<CardModel> whiteSocketCard() {
    auto card = test::socketCard("Lantern Sigil", false, 2);
    card->karma = "white";
    return card;
}

// The dialog opened over a page of an offscreen navigator, as the hand card menu opens it.
class SlotDialogOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        navigator.resize(900, 760);
        page = new QWidget;
        navigator.push(page, "/match");
        navigator.show();
        settle();
    }
    // Gives null when no dialog came up, so callers assert on the result before using it. An
    // earlier dialog has to be closed and settled first, since findChild may otherwise return the
    // old one.
    SocketSlotSelectionDialog* open(const CardModelPtr& card, const PlayerState& player) {
        // The dialog count is taken inside the callback, because only there can it show whether
        // the dialog had already closed when the slot was reported.
        SelectionPopupBuilders::showSocketSlotDialog(page, card, player, [this](int64_t slot) {
            chosen.push_back({slot, navigator.dialogCount()});
        });
        settle();
        return navigator.findChild<SocketSlotSelectionDialog*>();
    }
    // A missing label and an empty one both compare equal to QString(), so a check against
    // QString() means "no such text", not "no such widget".
    QString textOf(SocketSlotSelectionDialog* dialog, const char* name) const {
        auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

    Navigator navigator;
    QWidget* page = nullptr;
    // Each chosen slot with the number of dialogs still open when it was reported.
    std::vector<std::pair<int64_t, int>> chosen;
};

TEST_F(SlotDialogOnScreen, ShowsTheCardAndTheFiveSlots) {
    SocketSlotSelectionDialog* dialog = open(whiteSocketCard(), playerWithSlots({1}));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog, "DialogTitle"), QStringLiteral("Select Socket Slot"));
    EXPECT_EQ(textOf(dialog, "DialogSubtitle"), QStringLiteral("Lantern Sigil"));
    EXPECT_EQ(textOf(dialog, "KindText"), QStringLiteral("Continuous Socket"));
    EXPECT_EQ(textOf(dialog, "CostLine"), QStringLiteral("Cost: 2 | WHITE"));
    EXPECT_EQ(textOf(dialog, "ChooseHeading"), QStringLiteral("Choose a slot:"));
    // Indexed by slot, so the order of the entries is part of what is checked.
    const QRgb expectedColors[] = {MaterialColors::cyan.primary(), MaterialColors::purple.primary(),
                                   MaterialColors::orange.primary(), MaterialColors::green.primary(),
                                   MaterialColors::pink.primary()};
    for (int64_t slot = 0; slot < 5; ++slot) {
        SocketSlotRow* row = dialog->slotRow(slot);
        EXPECT_EQ(row->numberText(), QString::number(slot + 1));
        EXPECT_EQ(row->slotColor(), rgba(expectedColors[slot]));
        EXPECT_EQ(row->isEmptySlot(), slot != 1);
        // The occupied row shows the socketed card's name instead of the invitation to click.
        EXPECT_EQ(row->text(), slot == 1 ? QStringLiteral("Ember Ward 2") : QStringLiteral("Empty - Click to assign"));
    }

    const QImage shot = test::renderWidget(*dialog);
    test::saveShot(shot, "socket_slot_selection_dialog");
    // The third row: orange at 15 % over the dialog's grey 900, inside its 2-px orange border.
    const QRect third = QRect(dialog->slotRow(2)->mapTo(dialog, QPoint(0, 0)), dialog->slotRow(2)->size());
    const QColor grey900 = rgba(MaterialColors::grey.shade(900));
    const QColor orange = rgba(MaterialColors::orange.primary());
    // Five pixels down is past the 2-px border, so this samples the fill alone.
    const QColor fill = shot.pixelColor(third.left() + 60, third.top() + 5);
    // Plain alpha blending per channel: 255 over 33 at 15 % gives 38.25 + 28.05 = 66.3. The
    // tolerance of 4 absorbs rounding to 8 bits.
    EXPECT_NEAR(fill.red(), orange.red() * 0.15 + grey900.red() * 0.85, 4);
    EXPECT_NEAR(fill.green(), orange.green() * 0.15 + grey900.green() * 0.85, 4);
    EXPECT_NEAR(fill.blue(), orange.blue() * 0.15 + grey900.blue() * 0.85, 4);
    const QColor edge = shot.pixelColor(third.left() + 60, third.top());
    EXPECT_NEAR(edge.red(), orange.red(), 6);
    EXPECT_NEAR(edge.green(), orange.green(), 6);
    // The second pixel row matching the first shows that the border is at least two pixels thick.
    EXPECT_EQ(shot.pixelColor(third.left() + 60, third.top() + 1), shot.pixelColor(third.left() + 60, third.top()));
}

// Covers the fallbacks: without a socket configuration the kind reads "Card" with the "loop" icon,
// and the karma "neutral" is still printed in capitals but coloured grey.
TEST_F(SlotDialogOnScreen, ACardWithoutSocketConfigurationAndAnOddKarma) {
    auto card = test::costedCard("Quiet Charm", "spell", 4);
    card->karma = "neutral";
    SocketSlotSelectionDialog* dialog = open(card, playerWithSlots({}));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog, "KindText"), QStringLiteral("Card"));
    EXPECT_EQ(textOf(dialog, "CostLine"), QStringLiteral("Cost: 4 | NEUTRAL"));
    EXPECT_EQ(SocketSlotSelectionDialog::kindIcon(*card), "loop");
    EXPECT_EQ(SocketSlotSelectionDialog::kindIcon(*test::socketCard("snare", true)), "flash_on");
    EXPECT_EQ(SocketSlotSelectionDialog::karmaColorOf(*card), rgba(MaterialColors::grey.primary()));
}

// Socketing is free: the card box says what a trigger pays when it fires, against the Flow the
// person has; a continuous socket pays nothing then and shows no such line.
TEST_F(SlotDialogOnScreen, ATriggerSaysWhatItPaysWhenItFires) {
    PlayerState player = playerWithSlots({});
    // Zero differs from the cost of 2, so the sentence checked below can't pass by printing one
    // number twice.
    player.currentFlow = 0;
    SocketSlotSelectionDialog* dialog = open(test::socketCard("Parry Sigil", true, 2), player);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog, "FireCostLine"), QStringLiteral("Pays 2 Flow when it fires, or stays down (you have 0)"));
    test::saveShot(test::renderWidget(*dialog), "socket_slot_selection_dialog_fire_cost");
    // The first dialog has to be gone before the next open(), whose findChild would otherwise be
    // able to return it.
    navigator.closeDialog();
    settle();
    dialog = open(whiteSocketCard(), player);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(textOf(dialog, "FireCostLine"), QString());
}

TEST_F(SlotDialogOnScreen, AnEmptyRowClosesThenReportsItsIndex) {
    SocketSlotSelectionDialog* dialog = open(whiteSocketCard(), playerWithSlots({0}));
    ASSERT_NE(dialog, nullptr);
    // An occupied row does nothing.
    QTest::mouseClick(dialog->slotRow(0), Qt::LeftButton, {}, dialog->slotRow(0)->rect().center());
    settle();
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(navigator.dialogCount(), 1);
    // The fifth row reports 4, once the dialog is gone.
    QTest::mouseClick(dialog->slotRow(4), Qt::LeftButton, {}, dialog->slotRow(4)->rect().center());
    settle();
    // One entry only: the click on the occupied row added none, and the 0 says that no dialog was
    // open when slot 4 was reported.
    EXPECT_EQ(chosen, (std::vector<std::pair<int64_t, int>>{{4, 0}}));
    EXPECT_EQ(navigator.dialogCount(), 0);
}

TEST_F(SlotDialogOnScreen, WithEverySlotFullOnlyCancelCloses) {
    SocketSlotSelectionDialog* dialog = open(whiteSocketCard(), playerWithSlots({0, 1, 2, 3, 4}));
    ASSERT_NE(dialog, nullptr);
    for (int64_t slot = 0; slot < 5; ++slot) {
        QTest::mouseClick(dialog->slotRow(slot), Qt::LeftButton, {}, dialog->slotRow(slot)->rect().center());
    }
    // A tap on the barrier beside the dialog does not close it either.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    // A single count covers all five row clicks and the barrier click, since any of them closing
    // the dialog would leave 0 here.
    EXPECT_EQ(navigator.dialogCount(), 1);
    test::saveShot(test::renderWidget(*dialog), "socket_slot_selection_dialog_full");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton, {}, dialog->cancelButton()->rect().center());
    settle();
    EXPECT_EQ(navigator.dialogCount(), 0);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(SlotDialogOnScreen, EscapeCancelsWithoutAChoice) {
    ASSERT_NE(open(whiteSocketCard(), playerWithSlots({})), nullptr);
    // The dialog is looked up again because the assertion above used up the pointer that open()
    // returned.
    QTest::keyClick(navigator.findChild<SocketSlotSelectionDialog*>(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(navigator.dialogCount(), 0);
    EXPECT_TRUE(chosen.empty());
}

} // namespace
} // namespace zd
