/*
 * Drives the deck panel's sections with simulated clicks and hovers and checks both what they show
 * and what they write into the draft. All tests but one, which builds its drop-down rows directly,
 * open a controller over fixture cards, add the sections to the page's column and call
 * finishColumn before the first click, so that the layout has settled. From there a click or a
 * controller call alters the draft, the controller's changed signal refreshes the added sections,
 * and the test reads the widgets next to deck(). Two tests need a second card pool and run the
 * fixture's TearDown and SetUp by hand in between; section pointers from before that must not be
 * used after it.
 */
#include "screens/deck_builder/widgets/deck_panel/deck_panel_test_support.h"

#include "screens/deck_builder/widgets/deck_panel/card_type_group.h"
#include "screens/deck_builder/widgets/deck_panel/castle_dropdown_item.h"
#include "screens/deck_builder/widgets/deck_panel/cost_curve.h"
#include "screens/deck_builder/widgets/deck_panel/deck_card_entry.h"
#include "screens/deck_builder/widgets/deck_panel/hero_dropdown_item.h"
#include "screens/deck_builder/widgets/deck_panel/karma_bar.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"
#include "screens/deck_builder/widgets/deck_panel/suit_distribution.h"
#include "screens/deck_builder/widgets/deck_panel/view_chip.h"
#include "widgets/material_icons.h"

#include <QLabel>
#include <QToolButton>

namespace zd::test {
namespace {

using DeckPanelSections = DeckPanelFixture;

// A click on a popup row near its left end, on the suit or sparkle and away from its chip.
void pickRow(QWidget& row) {
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(14, row.height() / 2));
    // Events are handled before the helper returns, so a caller can check the closed popup and the
    // new choice on its next line.
    settleEvents();
}

TEST_F(DeckPanelSections, ChampionIsChosenFromThePopupAndPreviewedAndCleared) {
    open();
    auto* heroes = add(new HeroSelection(controller.get()));
    finishColumn();
    // With nothing chosen the section counts as missing its card: orange border, the hint in the
    // drop-down and no preview button. The checks use isVisibleTo, which asks whether a widget
    // would show if that ancestor did, so they don't depend on the window being exposed.
    EXPECT_EQ(heroes->borderColor(), QColor::fromRgba(CardChoiceSection::kMissingBorder));
    EXPECT_FALSE(heroes->previewButton()->isVisibleTo(heroes));
    EXPECT_TRUE(heroes->dropdown()->hintLabel()->isVisibleTo(heroes));
    EXPECT_EQ(heroes->dropdown()->hintLabel()->text(), "Select champion...");

    click(*heroes->dropdown());
    ASSERT_TRUE(heroes->dropdown()->isPopupOpen());
    QWidget* popup = heroes->dropdown()->popup();
    EXPECT_TRUE(popup->isWindow());
    // Row 1 must exist before its chip is looked up below. popupRow gives nullptr past the last
    // candidate, and the fixture pool holds two champions, so row 2 is null.
    ASSERT_NE(heroes->dropdown()->popupRow(1), nullptr);
    EXPECT_EQ(heroes->dropdown()->popupRow(0)->accessibleName(), "Sun Queen");
    EXPECT_EQ(heroes->dropdown()->popupRow(1)->accessibleName(), "Moon King");
    EXPECT_EQ(heroes->dropdown()->popupRow(2), nullptr);

    // The View chip previews without choosing.
    auto* chip = heroes->dropdown()->popupRow(1)->findChild<ViewChip*>();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->accessibleName(), "Moon King");
    click(*chip);
    ASSERT_TRUE(controller->previewCard());
    EXPECT_EQ(controller->previewCard()->id, "h_moon_king");
    EXPECT_TRUE(controller->isPreviewVisible());
    EXPECT_FALSE(deck().selectedChampionId);
    // The preview is closed again here, so that the later check on the preview button can't pass
    // on what the chip opened.
    controller->hideCardPreview();

    // A click on the row chooses it and closes the popup.
    pickRow(*heroes->dropdown()->popupRow(0));
    EXPECT_FALSE(heroes->dropdown()->isPopupOpen());
    EXPECT_EQ(deck().selectedChampionId, "h_sun_queen");
    EXPECT_TRUE(controller->hasUnsavedChanges());
    EXPECT_EQ(heroes->borderColor(), QColor::fromRgba(CardChoiceSection::kChosenBorder));
    ASSERT_NE(heroes->dropdown()->shownRow(), nullptr);
    EXPECT_EQ(heroes->dropdown()->shownRow()->accessibleName(), "Sun Queen");
    EXPECT_FALSE(heroes->dropdown()->hintLabel()->isVisibleTo(heroes));
    ASSERT_TRUE(heroes->previewButton()->isVisibleTo(heroes));
    EXPECT_EQ(heroes->previewButton()->toolTip(), "Preview");

    click(*heroes->previewButton());
    EXPECT_EQ(controller->previewCard()->id, "h_sun_queen");
    EXPECT_TRUE(controller->isPreviewVisible());

    // Choosing the champion has already marked the deck as changed. Saving takes that mark away;
    // without it the check after the clear would pass on the old change.
    runTask(controller->saveDeck());
    ASSERT_FALSE(controller->hasUnsavedChanges());
    EXPECT_EQ(heroes->clearButton()->toolTip(), "Clear");
    click(*heroes->clearButton());
    EXPECT_FALSE(deck().selectedChampionId);
    // A clear is a change although no card moved.
    EXPECT_TRUE(controller->hasUnsavedChanges());
    EXPECT_EQ(heroes->borderColor(), QColor::fromRgba(CardChoiceSection::kMissingBorder));
    EXPECT_FALSE(heroes->clearButton()->isVisibleTo(heroes));
}

TEST_F(DeckPanelSections, ChoicesOutsideTheCandidatesAndEmptyLists) {
    open();
    auto* heroes = add(new HeroSelection(controller.get()));
    auto* castles = add(new CastleSelection(controller.get()));
    finishColumn();

    // An id no pool card has: the hint, orange and no buttons; the id stays in the deck.
    controller->selectChampion("no_such_card");
    EXPECT_TRUE(heroes->dropdown()->hintLabel()->isVisibleTo(heroes));
    EXPECT_EQ(heroes->borderColor(), QColor::fromRgba(CardChoiceSection::kMissingBorder));
    EXPECT_FALSE(heroes->previewButton()->isVisibleTo(heroes));
    EXPECT_FALSE(heroes->clearButton()->isVisibleTo(heroes));
    EXPECT_EQ(deck().selectedChampionId, "no_such_card");

    // A token of the pool is no candidate, yet it is chosen: its own row, green, both buttons.
    controller->selectCastle("t_wisp");
    ASSERT_NE(castles->dropdown()->shownRow(), nullptr);
    EXPECT_EQ(castles->dropdown()->shownRow()->accessibleName(), "Wisp");
    EXPECT_EQ(castles->borderColor(), QColor::fromRgba(CardChoiceSection::kChosenBorder));
    EXPECT_TRUE(castles->previewButton()->isVisibleTo(castles));
    EXPECT_TRUE(castles->clearButton()->isVisibleTo(castles));

    // A pool without heroes: only the hint, and the list does not open.
    controller->newDeck();
    std::vector<CardModelPtr> noHeroes;
    for (const CardModelPtr& card : deckFixtureCards()) {
        // A card without stats can't be a hero and is kept. The null test has to come first, as
        // the flag is read through stats.
        if (!card->stats || !card->stats->isHeroUnit) {
            noHeroes.push_back(card);
        }
    }
    // The fixture is restarted by hand because a controller gets its cards when open initializes
    // it. TearDown resets the navigator and the controller, so heroes and castles are not to be
    // touched from here on.
    TearDown();
    SetUp();
    open(noHeroes);
    auto* bare = add(new HeroSelection(controller.get()));
    finishColumn();
    click(*bare->dropdown());
    EXPECT_FALSE(bare->dropdown()->isPopupOpen());
    // For an empty list no popup is made at all: popup() is null, not merely hidden.
    EXPECT_EQ(bare->dropdown()->popup(), nullptr);
    EXPECT_EQ(bare->borderColor(), QColor::fromRgba(CardChoiceSection::kMissingBorder));
}

TEST_F(DeckPanelSections, CandidateRowsShowRankSuitAndStats) {
    auto queen = std::make_shared<CardModel>(*deckFixtureCard("h_sun_queen"));
    // The name and the rank share the row's two labels. Rank queen with the name Queen of Spades
    // gives Queen and then of Spades; a name that doesn't hold its rank, like Dawn Regent below,
    // stays whole and the rank follows as (Q).
    queen->name = "Queen of Spades";
    queen->stats->heroRank = "queen";
    queen->stats->suit = "spades";
    queen->stats->speed = 3;
    HeroDropdownItem named(queen, [] {});
    EXPECT_EQ(named.suitLabel()->text(), "♠");
    EXPECT_EQ(named.primaryLabel()->text(), "Queen");
    EXPECT_EQ(named.secondaryLabel()->text(), "of Spades");
    EXPECT_EQ(named.hpLabel()->text(), "30");
    EXPECT_EQ(named.statLabel()->text(), "3");

    auto odd = std::make_shared<CardModel>(*queen);
    odd->name = "Dawn Regent";
    // The capital letter matters: Hearts is not taken for a known suit, so the row falls back to a
    // grey question mark. The speed reset on the next line shows as 0, not as an empty label.
    odd->stats->suit = "Hearts";
    odd->stats->speed.reset();
    HeroDropdownItem other(odd, [] {});
    EXPECT_EQ(other.primaryLabel()->text(), "Dawn Regent");
    EXPECT_EQ(other.secondaryLabel()->text(), "(Q)");
    EXPECT_EQ(other.suitLabel()->text(), "?");
    EXPECT_EQ(other.suitLabel()->palette().color(QPalette::WindowText), QColor(0xFF9E9E9E));
    EXPECT_EQ(other.statLabel()->text(), "0");

    CastleDropdownItem keep(deckFixtureCard("c_stone_keep"), [] {});
    EXPECT_EQ(keep.rankLabel()->text(), "?");
    EXPECT_EQ(keep.hpLabel()->text(), "40");
    EXPECT_EQ(keep.visionLabel()->text(), "5");

    auto spell = deckFixtureCard("s_arc_bolt");
    CastleDropdownItem noStats(spell, [] {});
    // A row for a card without these stats makes no such labels, so a reader of hpLabel or
    // visionLabel has to allow for null.
    EXPECT_EQ(noStats.hpLabel(), nullptr);
    EXPECT_EQ(noStats.visionLabel(), nullptr);
}

TEST_F(DeckPanelSections, RelicSectionIsAbsentWithoutRelicsAndShowsTheChosenRelic) {
    std::vector<CardModelPtr> cards = deckFixtureCards();
    auto crown = std::make_shared<CardModel>(*deckFixtureCard("r_old_crown"));
    crown->flavor_text = "Heavy is the head.";
    // Three cases of effect: one with an icon and a text, one whose description is empty and which
    // therefore adds no line of text, and one with an unfamiliar id whose description is shown all
    // the same.
    crown->effects = {CardEffect{.effect = "increase_max_flow", .description = "+1 max Flow"},
                      CardEffect{.effect = "heal", .description = ""},
                      CardEffect{.effect = "odd", .description = "Something else"}};
    // The loop takes each element by reference, because the fixture's crown is replaced inside the
    // vector; with a copy the pool would keep the plain one.
    for (CardModelPtr& card : cards) {
        if (card->id == crown->id) {
            card = crown;
        }
    }
    open(cards);
    auto* relic = add(new RelicSelection(controller.get()));
    finishColumn();
    EXPECT_TRUE(relic->isVisibleTo(page));
    EXPECT_EQ(relic->relicInfo(), nullptr);
    EXPECT_EQ(relic->removeButton()->isVisibleTo(relic), false);

    click(*relic->dropdown());
    ASSERT_TRUE(relic->dropdown()->isPopupOpen());
    // The token relic is no candidate.
    EXPECT_EQ(relic->dropdown()->popupRow(1), nullptr);
    // Relic rows carry no View chip, unlike the champion rows, so a click on the row is the way to
    // choose and there is no preview from the list.
    EXPECT_EQ(relic->dropdown()->popupRow(0)->findChild<ViewChip*>(), nullptr);
    pickRow(*relic->dropdown()->popupRow(0));
    EXPECT_EQ(deck().selectedRelicId, "r_old_crown");
    ASSERT_NE(relic->relicInfo(), nullptr);
    std::vector<QString> texts;
    for (QLabel* label : relic->relicInfo()->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts.push_back(label->text());
        }
    }
    // The descriptions keep the order of the effects, the empty one leaves no gap, and the flavor
    // text comes last in quotation marks.
    EXPECT_EQ(texts, (std::vector<QString>{"+1 max Flow", "Something else", "\"Heavy is the head.\""}));
    std::vector<QString> chips;
    for (PanelChip* chip : relic->relicInfo()->findChildren<PanelChip*>()) {
        chips.push_back(chip->label());
    }
    EXPECT_EQ(chips, (std::vector<QString>{"Rare", "White"}));
    EXPECT_EQ(RelicSelection::getEffectIcon("increase_max_flow"), MaterialIcons::waterDrop);
    EXPECT_EQ(RelicSelection::getEffectIcon("draw_cards"), MaterialIcons::style);

    EXPECT_EQ(relic->removeButton()->toolTip(), "Remove relic");
    click(*relic->removeButton());
    EXPECT_FALSE(deck().selectedRelicId);
    EXPECT_EQ(relic->relicInfo(), nullptr);

    std::vector<CardModelPtr> noRelics;
    for (const CardModelPtr& card : cards) {
        // The token relic stays in this pool, so the section's absence also shows that a token
        // alone is not enough to bring it up.
        if (card->type != "relic" || card->isToken()) {
            noRelics.push_back(card);
        }
    }
    TearDown();
    SetUp();
    open(noRelics);
    auto* none = add(new RelicSelection(controller.get()));
    finishColumn();
    EXPECT_FALSE(none->isVisibleTo(page));
}

TEST_F(DeckPanelSections, DeckListGroupsRemovesAndHovers) {
    open();
    auto* list = add(new DeckList(controller.get()));
    finishColumn();
    EXPECT_TRUE(list->emptyBox()->isVisibleTo(list));
    EXPECT_FALSE(list->clearAllButton()->isVisibleTo(list));

    // The spell is given first and the wolf before the guard, yet the list puts Units before
    // Spells and Ash Guard before Bramble Wolf. The id missing is in no pool card, so its three
    // copies make no row and don't count: Units shows 2 + 1 = 3.
    setCounts({{"s_arc_bolt", 1}, {"u_bramble_wolf", 2}, {"u_ash_guard", 1}, {"missing", 3}});
    EXPECT_FALSE(list->emptyBox()->isVisibleTo(list));
    ASSERT_EQ(list->groups().size(), 2u);
    CardTypeGroup* units = list->groups()[0];
    EXPECT_EQ(units->labelText()->text(), "Units");
    EXPECT_EQ(units->countText()->text(), "(3)");
    EXPECT_EQ(list->groups()[1]->labelText()->text(), "Spells");
    ASSERT_EQ(units->entries().size(), 2u);
    DeckCardEntry* ash = units->entries()[0];
    DeckCardEntry* wolf = units->entries()[1];
    EXPECT_EQ(ash->accessibleName(), "Ash Guard");

    // One copy: no remove-all even while hovered; two: one, while hovered only.
    hover(*ash);
    EXPECT_TRUE(ash->isHovered());
    EXPECT_FALSE(ash->removeAllButton()->isVisibleTo(ash));
    unhover(*ash);
    EXPECT_FALSE(wolf->removeAllButton()->isVisibleTo(wolf));
    hover(*wolf);
    ASSERT_TRUE(wolf->removeAllButton()->isVisibleTo(wolf));
    EXPECT_EQ(wolf->removeAllButton()->toolTip(), "Remove all 2 copies");

    // A refresh for a new count keeps the row and its hover flag.
    controller->addCard(deckFixtureCard("u_bramble_wolf"));
    ASSERT_EQ(list->groups()[0]->entries()[1], wolf);
    EXPECT_TRUE(wolf->isHovered());
    EXPECT_EQ(wolf->removeAllButton()->toolTip(), "Remove all 3 copies");
    click(*wolf->removeAllButton());
    EXPECT_EQ(deck().getCardCount("u_bramble_wolf"), 0);
    ASSERT_EQ(list->groups()[0]->entries().size(), 1u);

    click(*ash->removeButton());
    EXPECT_EQ(deck().getCardCount("u_ash_guard"), 0);
    // With its last card gone the whole Units group goes too, and Spells moves up to index 0.
    ASSERT_EQ(list->groups().size(), 1u);
    EXPECT_EQ(list->groups()[0]->labelText()->text(), "Spells");

    // A click elsewhere on the row previews.
    DeckCardEntry* bolt = list->groups()[0]->entries()[0];
    QTest::mouseClick(bolt, Qt::LeftButton, {}, QPoint(40, DeckCardEntry::kHeight / 2));
    settle();
    ASSERT_TRUE(controller->previewCard());
    EXPECT_EQ(controller->previewCard()->id, "s_arc_bolt");
    EXPECT_EQ(deck().getCardCount("s_arc_bolt"), 1);

    // Only ids the pool lacks: the empty box, no "Clear All"... unless a copy is there at all.
    setCounts({{"missing", 3}});
    EXPECT_TRUE(list->emptyBox()->isVisibleTo(list));
    EXPECT_TRUE(list->groups().empty());
}

TEST_F(DeckPanelSections, ClearAllAsksAndOnlyClearAllClears) {
    open();
    auto* list = add(new DeckList(controller.get()));
    finishColumn();
    controller->selectChampion("h_sun_queen");
    controller->selectCastle("c_stone_keep");
    controller->selectRelic("r_old_crown");
    controller->setDeckName("Keep Me");
    // 4 + 1 = 5 copies, the total that has to be intact after the first two endings.
    setCounts({{"u_ash_guard", 4}, {"i_war_axe", 1}});
    ASSERT_TRUE(list->clearAllButton()->isVisibleTo(list));

    // The order matters: clear has to come last, since cancel and dismiss need cards in the deck
    // to prove that they leave them alone.
    for (const std::string ending : {"cancel", "dismiss", "clear"}) {
        SCOPED_TRACE(ending);
        click(*list->clearAllButton());
        ConfirmDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->spec().title, "Clear All Cards?");
        EXPECT_EQ(dialog->spec().text, "This will remove all cards from your deck.\n\nYour Champion and Castle "
                                       "selections will be kept.");
        ASSERT_EQ(dialog->buttons().size(), 2u);
        EXPECT_EQ(dialog->buttons()[0]->text(), "Cancel");
        EXPECT_EQ(dialog->buttons()[1]->text(), "Clear All");
        if (ending == "cancel") {
            click(*dialog->button("Cancel"));
        } else if (ending == "dismiss") {
            navigator->handleEscape();
        } else {
            click(*dialog->button("Clear All"));
        }
        settle();
        // No dialog may be left over, as shownDialog takes whichever ConfirmDialog it finds under
        // the navigator and the next round could get the old one.
        EXPECT_EQ(navigator->dialogCount(), 0);
        if (ending != "clear") {
            EXPECT_EQ(deck().totalCards(), 5);
        }
    }
    EXPECT_TRUE(deck().cardCounts.empty());
    EXPECT_EQ(deck().deckName, "Keep Me");
    EXPECT_EQ(deck().selectedChampionId, "h_sun_queen");
    EXPECT_EQ(deck().selectedCastleId, "c_stone_keep");
    EXPECT_EQ(deck().selectedRelicId, "r_old_crown");
    EXPECT_TRUE(list->emptyBox()->isVisibleTo(list));
}

TEST_F(DeckPanelSections, StatisticsFollowTheDeckAndAnimateTheirBars) {
    open();
    auto* stats = add(new DeckStats(page, Ticker::instance()));
    finishColumn();
    EXPECT_FALSE(stats->isVisibleTo(page));

    // Ten copies of cost 1 and five of cost 2; the first curve shows at once.
    setCounts({{"u_ash_guard", 4}, {"i_war_axe", 4}, {"i_leather_cap", 2}, {"u_bramble_wolf", 4}, {"s_arc_bolt", 1}});
    ASSERT_TRUE(stats->isVisibleTo(page));
    CostCurve* curve = stats->costCurve();
    EXPECT_FALSE(curve->isAnimating());
    // The fullest cost is drawn 55 high and the others in proportion: ten copies of cost 1 give
    // 55, five of cost 2 give 5 / 10 × 55 = 27.5.
    EXPECT_EQ(curve->shownHeight(1), 55.0);
    EXPECT_EQ(curve->shownHeight(2), 27.5);
    EXPECT_EQ(curve->shownHeight(0), 0.0);

    // Five more of cost 2: both bars reach 55 over 300 ms.
    deck().setCardCount("s_arc_bolt", 6);
    emit controller->changed();
    EXPECT_TRUE(curve->isAnimating());
    EXPECT_EQ(curve->targetHeight(2), 55.0);
    clock.advance(100);
    const double partway = curve->shownHeight(2);
    EXPECT_GT(partway, 27.5);
    EXPECT_LT(partway, 55.0);
    // 100 + 250 = 350 ms have now passed, more than the 300 ms of the animation, so the bar must
    // stand exactly at its target.
    clock.advance(250);
    EXPECT_FALSE(curve->isAnimating());
    EXPECT_EQ(curve->shownHeight(2), 55.0);

    // Karma: white 4 (ash), black 8 (axe, wolf), neutral 8 (cap, bolt) of 20.
    EXPECT_EQ(stats->karmaBar()->legendItem(0)->text(), "4 (20%)");
    EXPECT_EQ(stats->karmaBar()->legendItem(1)->text(), "8 (40%)");
    EXPECT_EQ(stats->karmaBar()->legendItem(2)->text(), "8 (40%)");
    ASSERT_TRUE(stats->suitDistribution()->isVisibleTo(stats));
    EXPECT_EQ(stats->suitDistribution()->item(0)->countText(), "4");
    EXPECT_EQ(stats->suitDistribution()->item(1)->countText(), "4");
    EXPECT_EQ(stats->suitDistribution()->item(2)->countText(), "0");

    // Sixty copies the pool lacks: flat bars, an empty karma bar, zero legends, no suit row.
    CardCounts missing;
    // 15 ids with 4 copies each make the sixty. The section stays up for them, because the deck
    // isn't empty, but every figure drawn from card data is zero, and the percentages show 0 and
    // don't divide by the empty sum.
    for (int i = 0; i < 15; ++i) {
        missing.emplace_back("gone_" + std::to_string(i), 4);
    }
    setCounts(missing);
    clock.advance(400);
    for (int bucket = 0; bucket < 6; ++bucket) {
        EXPECT_EQ(curve->shownHeight(bucket), 0.0);
    }
    EXPECT_EQ(stats->karmaBar()->counts(), (std::array<int64_t, 3>{0, 0, 0}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stats->karmaBar()->legendItem(i)->text(), "0 (0%)");
    }
    EXPECT_FALSE(stats->suitDistribution()->isVisibleTo(stats));

    setCounts({});
    EXPECT_FALSE(stats->isVisibleTo(page));
}

} // namespace
} // namespace zd::test
