/*
 * Drives the filter bar with simulated clicks, key presses and menu choices, then compares what
 * the controller holds with what the bar, the counts and the grid show. Every test starts with
 * open(), because bar(), grid(), dropdown() and sortButton() reach through the panel it creates.
 * Changes are followed in both directions: from a control into controller->filters(), and from a
 * setter on the controller back into the widgets. The last test gives the panel a second
 * controller and destroys it while the panel lives on.
 */
#include "screens/deck_builder/widgets/card_browser/card_browser_panel.h"

#include "card_browser_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <optional>
#include <string>

namespace zd {
namespace {

using MaterialColors::blue;
using MaterialColors::grey;

// Adds a pixel probe to the shared fixture, so the step table can check the pill's fill as it is
// painted and not just the stored filter.
class CardBrowserPanelTest : public test::CardBrowserFixture {
public:
    // The colour inside the Type pill, off its border and text.
    QRgb typePillColour() {
        // Index 0 is Type. The drop-downs then run Karma, Suit, Cost and Rarity, so the table's
        // dropdown(3) is the cost filter.
        FilterDropdown& pill = dropdown(0);
        const QImage shot = pill.grab().toImage();
        // Setting the alpha byte to 255 keeps the grabbed image's alpha out of the comparison with
        // the table's shades.
        return shot.pixel(4, shot.height() / 2) | 0xFF000000u;
    }
};

// Every control of the filter bar and the header line, one after the other, with what the
// controller holds and the bar shows after each.
TEST_F(CardBrowserPanelTest, EachControlCallsTheControllerAndTheBarShowsTheResult) {
    open(test::deckFixtureCards());
    // The steps share one panel and build on each other, so their order matters and each row gives
    // the complete state after it. The sort set to "name" in the fourth row, for instance, is
    // still expected in the last one, after the chip has emptied the filters. A new row in the
    // middle changes what the later rows must expect.
    const struct Step {
        const char* control;
        std::function<void(CardBrowserPanelTest&)> use;
        std::string searchQuery;
        std::optional<std::string> typeFilter;
        std::optional<int64_t> costFilter;
        std::string sortBy;
        bool ascending;
        bool chipShown;
        QRgb typePill;
    } steps[] = {
        {"nothing yet", [](auto&) {}, "", {}, {}, "cost", true, false, grey.shade(800)},
        {"Cost again turns the direction",
         [](auto& t) { t.click(t.sortButton(0)); },
         "",
         {},
         {},
         "cost",
         false,
         false,
         grey.shade(800)},
        {"a sort alone shows no chip", [](auto&) {}, "", {}, {}, "cost", false, false, grey.shade(800)},
        {"Name sorts ascending although descending",
         [](auto& t) { t.click(t.sortButton(1)); },
         "",
         {},
         {},
         "name",
         true,
         false,
         grey.shade(800)},
        {"Name again turns the direction",
         [](auto& t) { t.click(t.sortButton(1)); },
         "",
         {},
         {},
         "name",
         false,
         false,
         grey.shade(800)},
        {"each keystroke sets the whole query",
         [](auto& t) { QTest::keyClicks(t.bar().searchField(), "Ash"); },
         "Ash",
         {},
         {},
         "name",
         false,
         true,
         grey.shade(800)},
        {"the box's clear button",
         [](auto& t) { t.click(*t.bar().searchClearButton()); },
         "",
         {},
         {},
         "name",
         false,
         false,
         grey.shade(800)},
        {"Type Unit",
         [](auto& t) { t.choose(t.dropdown(0), 1); },
         "",
         "unit",
         {},
         "name",
         false,
         true,
         blue.shade(900)},
        {"Type Socket is zerith_socket",
         [](auto& t) { t.choose(t.dropdown(0), 3); },
         "",
         "zerith_socket",
         {},
         "name",
         false,
         true,
         blue.shade(900)},
        {"All Types", [](auto& t) { t.choose(t.dropdown(0), 0); }, "", {}, {}, "name", false, false, grey.shade(800)},
        {"Cost 5+ is 5", [](auto& t) { t.choose(t.dropdown(3), 6); }, "", {}, 5, "name", false, true, grey.shade(800)},
        {"typed again",
         [](auto& t) { QTest::keyClicks(t.bar().searchField(), "e"); },
         "e",
         {},
         5,
         "name",
         false,
         true,
         grey.shade(800)},
        {"the chip empties both and keeps the sort",
         [](auto& t) { t.click(*t.bar().clearFiltersChip()); },
         "",
         {},
         {},
         "name",
         false,
         false,
         grey.shade(800)},
    };
    for (const Step& step : steps) {
        // The action gets the test itself, so the lambdas in the table can use the fixture's
        // helpers without capturing anything.
        step.use(*this);
        const CardFilters& filters = controller->filters();
        EXPECT_EQ(filters.searchQuery, step.searchQuery) << step.control;
        // The box is compared apart from the filter: after the clear button or the chip, the query
        // and the visible text must both be empty.
        EXPECT_EQ(bar().searchField()->text().toStdString(), step.searchQuery) << step.control;
        EXPECT_EQ(filters.typeFilter, step.typeFilter) << step.control;
        EXPECT_EQ(filters.costFilter, step.costFilter) << step.control;
        EXPECT_EQ(filters.sortBy, step.sortBy) << step.control;
        EXPECT_EQ(filters.ascending, step.ascending) << step.control;
        // isVisibleTo() asks whether the widget would show if the panel did, so the answer doesn't
        // depend on the state of the window. The chip is expected for a query, a type or a cost,
        // and not for a sort alone.
        EXPECT_EQ(bar().clearFiltersChip()->isVisibleTo(panel), step.chipShown) << step.control;
        EXPECT_EQ(typePillColour(), step.typePill) << step.control;
        EXPECT_EQ(bar().searchClearButton()->isVisibleTo(panel), !step.searchQuery.empty()) << step.control;
        // The bar's buttons, the one sort control, show the sort.
        for (SortButton* button : bar().sortButtons()) {
            // The button's label in lower case is matched with the sort key, so "Name" stands for
            // "name". Changing a label without its key would leave no button expected as selected.
            const bool selected = button->text().toLower().toStdString() == filters.sortBy;
            EXPECT_EQ(button->isSelected(), selected) << step.control;
            // The direction is compared on the selected button alone; what an unselected one
            // reports is left open.
            if (selected) {
                EXPECT_EQ(button->isAscending(), filters.ascending) << step.control;
            }
        }
    }
}

TEST_F(CardBrowserPanelTest, TheDropDownsListTheirEntriesAndShowTheNoneEntryWhenUnset) {
    open(test::deckFixtureCards());
    // The outer order is that of filterDropdowns(), and the first text in each list is the entry
    // that stands for no filter. Rows therefore sit one below their position in the menu: the cost
    // "3" is row 4.
    const std::vector<QStringList> expected = {
        {"All Types", "Unit", "Spell", "Socket", "Item"},
        {"All Karma", QString::fromUtf8("\u2600\uFE0F White"), QString::fromUtf8("\U0001F319 Black"),
         QString::fromUtf8("\u2696\uFE0F Neutral")},
        {"All Suits", QString::fromUtf8("\u2666 Diamonds"), QString::fromUtf8("\u2663 Clubs"),
         QString::fromUtf8("\u2660 Spades"), QString::fromUtf8("\u2665 Hearts")},
        {"All Costs", "0", "1", "2", "3", "4", "5+"},
        {"All Rarities", "Common", "Uncommon", "Rare", "Epic", "Legendary"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        QStringList texts;
        for (int row = 0; row < dropdown(i).count(); ++row) {
            texts << dropdown(i).itemText(row);
        }
        EXPECT_EQ(texts, expected[i]) << dropdown(i).hint().toStdString();
        // Nothing has been chosen since open(), so each drop-down must still show its first entry.
        EXPECT_EQ(dropdown(i).currentText(), expected[i].front());
    }
    // A filter set elsewhere shows its entry, and going back to none shows the none entry.
    controller->setSuitFilter("spades");
    // No settle() comes between the setter and this check, so the drop-down has to follow within
    // the controller's call and not on a later turn of the event loop.
    EXPECT_EQ(dropdown(2).currentText(), QString::fromUtf8("\u2660 Spades"));
    controller->setSuitFilter(std::nullopt);
    EXPECT_EQ(dropdown(2).currentText(), QStringLiteral("All Suits"));
}

TEST_F(CardBrowserPanelTest, BothCountsShowTheListedCardsAlsoNone) {
    open(test::deckFixtureCards());
    // The labels are read anew on each call, so the same lambda serves before and after filtering.
    const auto counts = [this] { return std::make_pair(bar().countLabel()->text(), panel->headerCount()->text()); };
    const QString all = QString::number(controller->filteredCards().size()) + " cards";
    EXPECT_EQ(counts(), std::make_pair(all, all));
    choose(dropdown(0), 2); // Spell
    choose(dropdown(3), 4); // 3
    // This is an assertion because the zero below depends on it: a spell of cost 3 added to the
    // fixture pool would make the choice above list something.
    ASSERT_TRUE(controller->filteredCards().empty());
    EXPECT_EQ(counts(), std::make_pair(QStringLiteral("0 cards"), QStringLiteral("0 cards")));
}

TEST_F(CardBrowserPanelTest, TheSearchBoxFollowsTheQueryWithoutMovingTheCaret) {
    open(test::deckFixtureCards());
    QLineEdit* field = bar().searchField();
    field->setFocus();
    QTest::keyClicks(field, "Gloom");
    // Typing five letters leaves the caret at 5. QLineEdit::setText() moves the caret to the end,
    // so a bar that rewrote the unchanged text would put it back at 5 and fail the check for 2.
    field->setCursorPosition(2);
    // A change elsewhere that leaves the query as it is keeps the caret where the player put it.
    controller->setTypeFilter("unit");
    EXPECT_EQ(field->cursorPosition(), 2);
    // The grid's own "Clear Filters" empties the query; the box follows.
    controller->clearFilters();
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(bar().searchClearButton()->isVisibleTo(panel));
}

TEST_F(CardBrowserPanelTest, ThePartsFollowAReplacedControllerAndForgetTheOldOne) {
    open(test::deckFixtureCards());
    // The second controller uses the same database but lists just three cards, so the count shows
    // which of the two the panel is reading.
    auto other = std::make_unique<DeckBuilderController>(temp.db());
    other->cardSource = [] {
        Completer<std::vector<CardModelPtr>> done;
        // The future is already complete when it is returned, so the cards are there without
        // waiting for a timer or a thread.
        done.complete(test::deckFixtureCardsUpTo(3));
        return done.future();
    };
    // The controller is initialised before the panel gets it, so the count can be checked straight
    // after setController().
    test::runTask(other->initialize());
    panel->setController(other.get());
    EXPECT_EQ(panel->headerCount()->text(), QStringLiteral("3 cards"));
    EXPECT_EQ(grid().liveTiles().size(), 3u);
    // The fixture still owns the first controller, so it is alive and can change. If the panel
    // were still listening to it, "Ash" would turn up in the search box.
    controller->setSearchQuery("Ash");
    EXPECT_EQ(bar().searchField()->text(), QString());
    // Destroys the controller while the panel is still showing its cards. The header keeps the
    // last count, and the click at the end has no expectation after it: it passes by not reaching
    // into the destroyed object.
    other.reset();
    EXPECT_EQ(panel->headerCount()->text(), QStringLiteral("3 cards"));
    // With the controller gone the controls call nothing.
    click(sortButton(1));
}

} // namespace
} // namespace zd
