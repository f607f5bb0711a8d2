/*
 * Opens a CardPreviewOverlay over a 1280 x 720 page and checks which sections a card gets, what
 * its badges and footer say, which keys and clicks close it, and the colours of rendered pixels.
 * The card helpers copy a pooled fixture card and change a few fields, so a case can differ from a
 * bare card in a single one. The fixture's open() puts the overlay on the page and stores the
 * pointer that the lookups and key events go through. A test that opens several cards deletes the
 * overlay after each one, because open() only replaces the pointer. Widgets are found by object
 * name, so renaming one in the preview breaks these tests.
 */
#include "screens/deck_builder/widgets/card_preview/card_preview_overlay.h"

#include "screens/deck_builder/models/deck_draft.h"
#include "screens/deck_builder/widgets/card_preview/card_art_section.h"
#include "screens/deck_builder/widgets/card_preview/card_badges.h"
#include "screens/deck_builder/widgets/card_preview/card_footer.h"
#include "screens/deck_builder/widgets/card_preview/card_header.h"
#include "screens/deck_builder/widgets/card_preview/cast_cost_section.h"
#include "screens/deck_builder/widgets/card_preview/effects_section.h"
#include "support/deck_builder_pool.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zd {
namespace {

using namespace MaterialColors;

// The copy lets a test change fields without touching the card in the shared pool. The lookup is
// dereferenced at once, so the id must exist in the fixture pool.
std::shared_ptr<CardModel> fixtureCopy(const std::string& id) {
    return std::make_shared<CardModel>(*test::deckFixtureCard(id));
}

// A card with only what every preview shows: no flavour, cast cost, effect or socket settings.
std::shared_ptr<CardModel> bareCard() {
    auto card = fixtureCopy("u_ash_guard");
    card->flavor_text.reset();
    card->cast_cost.reset();
    card->effects.clear();
    // Dropping the stats also drops the suit badge, because the suit shown comes from the stats
    // and not from the card.
    card->stats.reset();
    card->art.reset();
    return card;
}

CastCost castCost(const std::string& type, int64_t count) {
    CastCost cost;
    cost.type = type;
    cost.count = count;
    return cost;
}

// An empty OptionalJson makes an effect without a cost; the trigger and description are fixed
// because the cases vary only the cost.
CardEffect effectWithCost(OptionalJson cost) {
    CardEffect effect;
    effect.trigger = "on_play";
    effect.description = "Deals 2 damage.";
    effect.cost = std::move(cost);
    return effect;
}

// The page under the overlay: bright, so the barrier's darkening can be measured.
class BrightPage : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(200, 200, 200)); }
};

// The two counters take the place of the real close and add handlers. The overlay only calls back,
// so it stays up after a close and a test can send it the next key or click.
class CardPreviewOverlayTest : public ::testing::Test {
public:
    CardPreviewOverlay& open(CardModelPtr card, const DeckDraft* draft = nullptr, bool canAdd = true) {
        page.resize(1280, 720);
        CardPreviewOverlay::Inputs inputs{.card = std::move(card), .draft = draft, .onClose = [this] { ++closes; }};
        // Without this handler onAdd stays empty, and the footer then leaves the add button out
        // altogether.
        if (canAdd) {
            inputs.onAdd = [this] { ++adds; };
        }
        // The page becomes the Qt parent and deletes an overlay that is still open at the end of a
        // test. Deleting it earlier is fine too, since a QWidget removes itself from its parent.
        overlay = new CardPreviewOverlay(std::move(inputs), &page);
        overlay->setGeometry(page.rect());
        overlay->show();
        page.show();
        // Handles the pending show and layout events, so that positions and sizes are settled
        // before a test reads or clicks them.
        QCoreApplication::processEvents();
        return *overlay;
    }
    // Reports only the roles in this list. Another section, such as "stats", can be present
    // without changing the result.
    std::set<std::string> sections() const {
        std::set<std::string> found;
        for (const char* role :
             {"header", "art", "description", "flavor", "castCost", "effects", "socketConfig", "footer"}) {
            if (overlay->findChild<QWidget*>(role) != nullptr) {
                found.insert(role);
            }
        }
        return found;
    }
    // Gives null when no descendant has both this name and this type, which is how the tests
    // recognise a badge, label or button that was left out.
    template <typename T> T* find(const char* name) const { return overlay->findChild<T*>(name); }
    // Sends the event straight to the overlay, so the key tests work even when the window has no
    // keyboard focus. The repeat flag marks the event as auto-repeat, as when a key is held down.
    void key(QEvent::Type type, Qt::Key which, bool repeat = false) {
        QKeyEvent event(type, which, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(overlay, &event);
    }

    BrightPage page;
    // Still holds the old address after a test deletes the overlay, so find(), sections() and
    // key() need another open() first.
    CardPreviewOverlay* overlay = nullptr;
    int closes = 0;
    int adds = 0;
};

TEST_F(CardPreviewOverlayTest, EachCardGetsTheSectionsItCalls) {
    const std::set<std::string> always = {"header", "art", "description", "footer"};
    // Takes its set by value and adds the four fixed sections to it, so a case names just the
    // section it expects on top.
    const auto with = [&](std::set<std::string> extra) {
        extra.insert(always.begin(), always.end());
        return extra;
    };
    auto flavoured = bareCard();
    flavoured->flavor_text = "Old as the hills.";
    auto tribute = bareCard();
    tribute->cast_cost = castCost("sacrifice_units", 1);
    // A cast cost can be set and still show nothing: type "none" with a count of 1 and a real type
    // with a count of 0 both leave the section out.
    auto freeCost = bareCard();
    freeCost->cast_cost = castCost("none", 1);
    auto noCount = bareCard();
    noCount->cast_cost = castCost("discard_cards", 0);
    auto effect = bareCard();
    effect->effects.push_back(effectWithCost({}));
    // Only the type changes on the two socket cards, so the type is enough to call for the socket
    // section.
    auto socket = bareCard();
    socket->type = "socket";
    auto zerith = bareCard();
    zerith->type = "zerith_socket";
    const struct {
        const char* label;
        CardModelPtr card;
        std::set<std::string> sections;
    } cases[] = {
        {"a bare card", bareCard(), always},
        {"flavour text", flavoured, with({"flavor"})},
        {"a tribute", tribute, with({"castCost"})},
        {"a cast cost of type none", freeCost, always},
        {"a cast cost of count 0", noCount, always},
        {"an effect", effect, with({"effects"})},
        {"a socket card", socket, with({"socketConfig"})},
        {"a zerith socket card", zerith, with({"socketConfig"})},
    };
    for (const auto& c : cases) {
        open(c.card);
        EXPECT_EQ(sections(), c.sections) << c.label;
        delete overlay;
    }
}

TEST_F(CardPreviewOverlayTest, TheHeaderBadgesCodeTheCard) {
    // Both socket types share one label but differ in colour and icon, and "equipment" reads as an
    // item. The plain socket and "trap" get the same grey and question icon.
    const struct {
        const char* type;
        const char* label;
        QRgb color;
        const char* icon;
    } types[] = {
        {"unit", "UNIT", blue.shade(300), "person"},
        {"spell", "SPELL", purple.shade(300), "auto_fix_high"},
        {"zerith_socket", "SOCKET", cyan.shade(300), "electric_bolt"},
        {"socket", "SOCKET", grey.shade(300), "help_outline"},
        {"item", "ITEM", brown.shade(300), "inventory_2"},
        {"equipment", "ITEM", brown.shade(300), "inventory_2"},
        {"trap", "TRAP", grey.shade(300), "help_outline"},
    };
    for (const auto& t : types) {
        EXPECT_EQ(card_preview::TypeBadge::typeLabel(t.type), QString::fromUtf8(t.label)) << t.type;
        EXPECT_EQ(card_preview::TypeBadge::typeColor(t.type), t.color) << t.type;
        EXPECT_EQ(card_preview::CardArtSection::getTypeIcon(t.type), t.icon) << t.type;
    }

    // Three versions of one item show the order of choice. With slot type "weapon" and subtype
    // "blade" the badge says "Weapon"; without the slot type it says "Blade"; with both texts
    // empty there is no badge.
    auto item = fixtureCopy("i_war_axe");
    item->subtype = "blade";
    item->item_config = ItemConfig{};
    item->item_config->slot_type = "weapon";
    auto noSlot = std::make_shared<CardModel>(*item);
    noSlot->item_config->slot_type.reset();
    auto emptySlot = std::make_shared<CardModel>(*item);
    emptySlot->item_config->slot_type = "";
    emptySlot->subtype = "";
    auto gold = bareCard();
    gold->karma = "gold";
    auto cardSuit = bareCard();
    cardSuit->suit = "hearts";
    auto statsSuit = fixtureCopy("u_ash_guard");
    const struct {
        const char* label;
        CardModelPtr card;
        QString subtype;
        QString karma;
        QString suit;
    } cases[] = {
        {"an item's slot type", item, "Weapon", QString::fromUtf8("\U0001F319 BLACK"), ""},
        {"the subtype without a slot type", noSlot, "Blade", QString::fromUtf8("\U0001F319 BLACK"), ""},
        {"empty texts give no badge", emptySlot, "", QString::fromUtf8("\U0001F319 BLACK"), ""},
        {"a karma outside the three", gold, "", QString::fromUtf8("\u2696\uFE0F GOLD"), ""},
        {"a suit at card level only", cardSuit, "", QString::fromUtf8("\u2600\uFE0F WHITE"), ""},
        {"the stats' suit", statsSuit, "", QString::fromUtf8("\u2600\uFE0F WHITE"),
         QString::fromStdString(statsSuit->suitSymbol())},
    };
    for (const auto& c : cases) {
        open(c.card);
        // A missing badge is read as a null QString, which Qt treats as equal to "", so the table
        // needs no separate flag for it. The karma badge is read without a null check because
        // every case here expects one.
        auto* subtype = find<QLabel>("subtypeBadge");
        EXPECT_EQ(subtype ? subtype->text() : QString(), c.subtype) << c.label;
        EXPECT_EQ(find<QLabel>("karmaBadge")->text(), c.karma) << c.label;
        auto* suit = find<QLabel>("suitBadge");
        EXPECT_EQ(suit ? suit->text() : QString(), c.suit) << c.label;
        delete overlay;
    }
    // Only the first letter is raised and the rest is kept, so "wEAPON" becomes "WEAPON" and not
    // "Weapon".
    EXPECT_EQ(card_preview::SubtypeBadge::formatSubtype("weapon"), QStringLiteral("Weapon"));
    EXPECT_EQ(card_preview::SubtypeBadge::formatSubtype("wEAPON"), QStringLiteral("WEAPON"));
}

TEST_F(CardPreviewOverlayTest, TheFooterCountsTheDraftAndOffersAddOnlyBelowTheLimit) {
    const DeckCardPool pool = test::deckFixturePool();
    DeckDraft draft(pool);
    draft.setCardCount("m_the_tower", 1);
    draft.setCardCount("u_dune_rider", 2);
    // One above the limit of 4. The draft keeps the 5, the footer shows "5 / 4" and the add button
    // is disabled, just as it is at the limit.
    draft.setCardCount("u_ash_guard", 5);
    draft.setCardCount("u_bramble_wolf", 3);
    const struct {
        const char* id;
        const DeckDraft* draft;
        bool canAdd;
        QString count;
        // Three outcomes: true for an enabled button, false for a disabled one and nullopt for no
        // button. Without a draft there is no count to compare, so even the single-copy tower can
        // be added.
        std::optional<bool> addEnabled;
    } cases[] = {
        {"m_the_tower", &draft, true, "In deck: 1 / 1", false},
        {"u_dune_rider", &draft, true, "In deck: 2 / 2", false},
        {"u_ash_guard", &draft, true, "In deck: 5 / 4", false},
        {"u_bramble_wolf", &draft, true, "In deck: 3 / 4", true},
        {"m_the_tower", nullptr, true, "", true},
        {"m_the_tower", nullptr, false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        open(test::deckFixtureCard(c.id), c.draft, c.canAdd);
        auto* count = find<QLabel>("deckCount");
        EXPECT_EQ(count ? count->text() : QString(), c.count) << c.id;
        auto* add = find<QPushButton>("addButton");
        EXPECT_EQ(add ? std::optional<bool>(add->isEnabled()) : std::nullopt, c.addEnabled) << c.id;
        ASSERT_NE(find<QPushButton>("closeButton"), nullptr);
        if (add && add->isEnabled()) {
            // The counter belongs to the fixture and runs on through the loop, so it is set back
            // before the click to make the expected value 1 each time.
            adds = 0;
            QTest::mouseClick(add, Qt::LeftButton);
            EXPECT_EQ(adds, 1) << c.id;
        }
        delete overlay;
    }
}

TEST_F(CardPreviewOverlayTest, EffectCostsAndTheSocketKindReadAsWritten) {
    // Numbers and strings read plainly, without quotes, while objects and arrays appear as compact
    // JSON. An effect without a cost gives nullopt, not an empty text.
    const struct {
        OptionalJson cost;
        std::optional<QString> text;
    } costs[] = {
        {Json(2), "2"},
        {Json(1.5), "1.5"},
        {Json("X"), "X"},
        {Json::parse(R"({"flow":2,"hp":1})"), R"({"flow":2,"hp":1})"},
        {Json::parse("[1,2]"), "[1,2]"},
        {{}, std::nullopt},
    };
    for (const auto& c : costs) {
        EXPECT_EQ(card_preview::EffectsSection::costText(effectWithCost(c.cost)), c.text);
    }
    auto card = bareCard();
    card->effects = {effectWithCost(Json(2)), effectWithCost({})};
    open(card);
    // Two effects but one cost: the effect without a cost must get no label at all, not an empty
    // one.
    const auto costLabels = overlay->findChildren<QLabel*>("effectCost");
    ASSERT_EQ(costLabels.size(), 1);
    EXPECT_EQ(costLabels.front()->text(), QStringLiteral("Cost: 2"));
    delete overlay;

    auto socket = bareCard();
    socket->type = "zerith_socket";
    open(socket);
    EXPECT_EQ(find<QLabel>("socketKind")->text(), QStringLiteral("Continuous Socket"));
    delete overlay;
    // With no socket settings the kind above was "Continuous Socket"; one_shot turns it into
    // "Trigger Socket". The overlay is deleted before this change because it was given this same
    // card object.
    socket->socket_config = ZerithSocketConfig{};
    socket->socket_config->one_shot = true;
    open(socket);
    EXPECT_EQ(find<QLabel>("socketKind")->text(), QStringLiteral("Trigger Socket"));
}

TEST_F(CardPreviewOverlayTest, EscapeClosesOnceAndTheBarrierClosesButThePanelDoesNot) {
    open(bareCard());
    // Focus is demanded only while the page is the active window, since a platform may not
    // activate a test window.
    EXPECT_EQ(QApplication::focusWidget() == overlay || overlay->hasFocus() || !page.isActiveWindow(), true);
    key(QEvent::KeyPress, Qt::Key_Escape);
    // The two repeats stand for a held Escape key. Neither they, the release nor the other keys
    // may close again, so six events give one close.
    key(QEvent::KeyPress, Qt::Key_Escape, true);
    key(QEvent::KeyPress, Qt::Key_Escape, true);
    key(QEvent::KeyRelease, Qt::Key_Escape);
    key(QEvent::KeyPress, Qt::Key_A);
    key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(closes, 1);
    const QRect panel = overlay->panelRect();
    // A click in the middle of the panel must not fall through to the barrier behind it, so the
    // count stays at 1.
    QTest::mouseClick(overlay->panel(), Qt::LeftButton, {}, QPoint(panel.width() / 2, panel.height() / 2));
    EXPECT_EQ(closes, 1);
    // The overlay's corner lies outside the panel, so this click lands on the barrier.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(closes, 2);
    // The header's cross and the footer's "Close" call the same.
    QTest::mouseClick(find<QWidget>("close"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("closeButton"), Qt::LeftButton);
    // One close each from Escape, the barrier, the cross and the footer button: 1 + 1 + 1 + 1 = 4.
    EXPECT_EQ(closes, 4);
}

TEST_F(CardPreviewOverlayTest, TheArtFrameKeepsTheFallbackAndItsTagsWhenThePictureIsMissing) {
    auto card = bareCard();
    card->art = CardArt{};
    card->art->imagePath = "assets/card_art/no_such_picture.png";
    card->art->isTemp = true;
    card->art->artist = "Ana";
    open(card);
    auto* art = find<card_preview::CardArtSection>("art");
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(art->height(), 200);
    const QImage shot = test::renderWidget(page);
    // Asked after the rendering, so the answer belongs to a frame in which the missing file has
    // already been met.
    EXPECT_FALSE(art->showsPicture());
    test::saveShot(shot, "card_preview_missing_art");
    // "TEMP ART" on orange 800 in the top right corner, 8 px in.
    const QPoint tag = art->mapTo(&page, QPoint(art->width() - 12, 11));
    const QColor tagColor = shot.pixelColor(tag);
    // The sampled point is 12 - 8 = 4 px inside the tag's right edge and 11 - 8 = 3 px below its
    // top. High red with low blue cannot be a grey, so the tag must be there.
    EXPECT_GT(tagColor.red(), 180) << tagColor.name().toStdString();
    EXPECT_LT(tagColor.blue(), 60) << tagColor.name().toStdString();
}

// Over a 1280 x 720 page: a socket card and a spell with a cast cost, and the add button at and
// below the limit.
TEST_F(CardPreviewOverlayTest, RenderedOverAPage) {
    const DeckCardPool pool = test::deckFixturePool();
    DeckDraft draft(pool);
    auto spell = fixtureCopy("s_void_tide");
    spell->cast_cost = castCost("discard_cards", 2);
    spell->flavor_text = "The sea remembers.";
    spell->effects.push_back(effectWithCost(Json(2)));
    // The draft is still empty, so the spell is below its limit and the footer shows an enabled
    // button.
    open(spell, &draft);
    QImage shot = test::renderWidget(page);
    test::saveShot(shot, "card_preview_spell_cast_cost");
    const QRect panel = overlay->panelRect();
    // The barrier leaves a fifth of the page's light.
    const QColor dimmed = shot.pixelColor(5, 5);
    // 200 / 5 = 40, and the tolerance accepts 34 to 46.
    EXPECT_NEAR(dimmed.red(), 200 / 5, 6) << dimmed.name().toStdString();
    // The border in the karma colour (black: purple) halfway down the left edge.
    const QColor border = shot.pixelColor(panel.left() + 1, panel.center().y());
    // Purple has both red and blue well above green, so the two checks together rule out a grey
    // border.
    EXPECT_GT(border.blue(), border.green() + 40) << border.name().toStdString();
    EXPECT_GT(border.red(), border.green() + 40) << border.name().toStdString();
    // The cast cost box tinted orange.
    auto* cost = find<QWidget>("castCost");
    ASSERT_NE(cost, nullptr);
    const QColor tint = shot.pixelColor(cost->mapTo(&page, QPoint(cost->width() - 6, cost->height() / 2)));
    EXPECT_GT(tint.red(), tint.blue() + 15) << tint.name().toStdString();
    // Add to Deck in green 700 while the card can be added.
    auto* add = find<QPushButton>("addButton");
    const QColor green700 = shot.pixelColor(add->mapTo(&page, QPoint(4, add->height() / 2)));
    // rgb() sets the alpha to 255 on both sides, so only the colour is compared, and it must match
    // exactly.
    EXPECT_EQ(green700.rgb(), QColor::fromRgba(green.shade(700)).rgb()) << green700.name().toStdString();
    // An overlay left here would still be painted under the next one, and two barriers would
    // darken the page twice.
    delete overlay;

    auto socket = fixtureCopy("z_blood_rune");
    // Taking the count from getMaxCopies() puts the card exactly at its limit, whatever that limit
    // is.
    draft.setCardCount(socket->id, DeckDraft::getMaxCopies(*socket));
    open(socket, &draft);
    shot = test::renderWidget(page);
    test::saveShot(shot, "card_preview_socket_at_limit");
    // Looked up again because the earlier button was destroyed with its overlay.
    add = find<QPushButton>("addButton");
    ASSERT_FALSE(add->isEnabled());
    const QColor grey700 = shot.pixelColor(add->mapTo(&page, QPoint(4, add->height() / 2)));
    EXPECT_EQ(grey700.rgb(), QColor::fromRgba(grey.shade(700)).rgb()) << grey700.name().toStdString();
}

// A hero with every stats row: the body scrolls inside the largest panel the page allows.
TEST_F(CardPreviewOverlayTest, RenderedHeroWithEveryStatsRow) {
    auto hero = fixtureCopy("h_sun_queen");
    hero->unit_subtypes = std::vector<std::string>{"Knight", "Castle"};
    hero->flavor_text = "She rises with the dawn.";
    // The structure and hero flags are set together to fill as many rows as possible and make the
    // body taller than the panel.
    hero->stats->is_structure = true;
    hero->stats->highVision = 2;
    hero->material = "stone";
    hero->stats->movementTerrain = std::vector<std::string>{"water"};
    hero->stats->placementTerrain = std::vector<std::string>{"water"};
    hero->stats->slashAtk = 3;
    hero->stats->fireAtk = 2;
    hero->stats->crushDef = 1;
    hero->stats->basicAttackManifests = {"slash"};
    hero->stats->isHeroUnit = true;
    hero->stats->heroRank = "queen";
    hero->stats->zodiacSign = "leo";
    hero->stats->level = 2;
    hero->stats->item_slots = 3;
    hero->stats->item_slot_types = {"weapon", "armor"};
    hero->effects.push_back(effectWithCost(Json(2)));
    open(hero);
    const QImage shot = test::renderWidget(page);
    test::saveShot(shot, "card_preview_hero_every_row");
    // The panel stops at the page height less a margin above and below, so an exact match shows
    // that the tall body did not push it further.
    EXPECT_EQ(overlay->panelRect().height(), 720 - 2 * CardPreviewOverlay::kMargin);
    EXPECT_NE(find<QWidget>("stats"), nullptr);
    // The body lies on the panel's own grey 900, also where it scrolls.
    auto* description = find<QWidget>("description");
    // The point is 3 px from the right edge and 2 px from the top, where the bare ground is
    // expected and not text.
    const QColor body = shot.pixelColor(description->mapTo(&page, QPoint(description->width() - 3, 2)));
    EXPECT_EQ(body.rgb(), QColor::fromRgba(grey.shade(900)).rgb()) << body.name().toStdString();
    // The border in amber, the karma colour of white.
    const QColor border = shot.pixelColor(overlay->panelRect().left() + 1, overlay->panelRect().center().y());
    EXPECT_GT(border.red(), 200) << border.name().toStdString();
    EXPECT_LT(border.blue(), 80) << border.name().toStdString();
}

} // namespace
} // namespace zd
