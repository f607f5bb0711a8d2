#include "screens/deck_builder/widgets/deck_panel/deck_panel_test_support.h"

#include "screens/deck_builder/widgets/deck_panel/card_type_group.h"
#include "screens/deck_builder/widgets/deck_panel/cost_curve.h"
#include "screens/deck_builder/widgets/deck_panel/deck_card_entry.h"
#include "screens/deck_builder/widgets/deck_panel/karma_bar.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"

#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <utility>
#include <vector>

#include <memory>

namespace zd::test {
namespace {

using DeckPanelRendered = DeckPanelFixture;

// How many pixels of the area are near that colour.
int pixelsNear(const QImage& image, const QRect& area, QRgb colour, int tolerance = 24) {
    return countPixels(image, area, [&](QColor c) { return nearColour(c, colour, tolerance); });
}

QRect inPage(QWidget* widget, QWidget* page, const QRect& local) {
    return QRect(widget->mapTo(page, local.topLeft()), local.size());
}

TEST_F(DeckPanelRendered, ChoicesListAndStatisticsAt400Wide) {
    open(deckFixtureCards(), QSize(400, 1100));
    auto* heroes = add(new HeroSelection(controller.get()));
    auto* castles = add(new CastleSelection(controller.get()));
    auto* relic = add(new RelicSelection(controller.get()));
    auto* stats = add(new DeckStats(page, Ticker::instance()));
    auto* list = add(new DeckList(controller.get()));
    finishColumn();
    controller->selectChampion("h_sun_queen");
    controller->selectRelic("r_old_crown");
    // Units and spells, with 400 copies of cost 5 or more against 30 cheaper ones.
    setCounts({{"u_ash_guard", 10},
               {"u_bramble_wolf", 20},
               {"u_ember_titan", 300},
               {"s_void_tide", 100},
               {"s_healing_rain", 5}});
    settle();
    QImage image = renderWidget(*page);
    saveShot(image, "deck_panel_sections");

    // The chosen champion's border is green; the empty castle's orange.
    const QRect heroEdge = inPage(heroes, page, QRect(0, 4, 3, heroes->height() - 8));
    EXPECT_GT(pixelsNear(image, heroEdge, CardChoiceSection::kChosenBorder), 5);
    const QRect castleEdge = inPage(castles, page, QRect(0, 4, 3, castles->height() - 8));
    EXPECT_GT(pixelsNear(image, castleEdge, CardChoiceSection::kMissingBorder), 5);
    EXPECT_EQ(pixelsNear(image, castleEdge, CardChoiceSection::kChosenBorder, 16), 0);
    // The chosen relic's amber frame.
    const QRect relicEdge = inPage(relic, page, QRect(0, 4, 4, relic->height() - 8));
    EXPECT_GT(countPixels(image, relicEdge, [](QColor c) { return c.red() > 150 && c.green() > 110 && c.blue() < 90; }),
              5);

    // The pink "5+" bar: all 400 expensive copies, the tallest bar.
    CostCurve* curve = stats->costCurve();
    const double column = curve->width() / 6.0;
    const QRect fivePlus = inPage(
        curve, page,
        QRect(static_cast<int>(column * 5 + 6), CostCurve::kTitleHeight + 20, static_cast<int>(column) - 12, 40));
    EXPECT_GT(pixelsNear(image, fivePlus, 0xFFEC407A), 200);
    // The three karma colours in the bar: white (ash 10 + rain 5), black (wolf, titan, tide), none neutral.
    KarmaBar* karma = stats->karmaBar();
    const QRect bar = inPage(karma, page, karma->barRect());
    EXPECT_GT(pixelsNear(image, bar, KarmaBar::kWhite), 5);
    EXPECT_GT(pixelsNear(image, bar, KarmaBar::kBlack), 100);

    // The Units band tinted blue, the Spells band purple.
    ASSERT_EQ(list->groups().size(), 2u);
    QWidget* unitsBand = list->groups()[0]->header();
    QWidget* spellsBand = list->groups()[1]->header();
    const QColor unitsTint = image.pixelColor(unitsBand->mapTo(page, QPoint(unitsBand->width() / 2, 2)));
    const QColor spellsTint = image.pixelColor(spellsBand->mapTo(page, QPoint(spellsBand->width() / 2, 2)));
    EXPECT_GT(unitsTint.blue(), unitsTint.red() + 15);
    EXPECT_GT(spellsTint.red(), spellsTint.green() + 10);
    EXPECT_GT(spellsTint.blue(), spellsTint.green() + 10);

    // A hovered row with two or more copies shows its remove-all button: dark orange.
    DeckCardEntry* wolf = list->groups()[0]->entries()[1];
    hover(*wolf);
    settle();
    image = renderWidget(*page);
    saveShot(image, "deck_panel_hovered_row");
    const QRect removeAll = inPage(wolf, page, wolf->removeAllButton()->geometry());
    EXPECT_GT(countPixels(image, removeAll, [](QColor c) { return c.red() > 150 && c.blue() < 90; }), 30);
}

// A neutral copy too, so the third colour shows.
TEST_F(DeckPanelRendered, KarmaBarShowsAllThreeColours) {
    open(deckFixtureCards(), QSize(400, 600));
    auto* stats = add(new DeckStats(page, Ticker::instance()));
    finishColumn();
    setCounts({{"u_ash_guard", 4}, {"u_bramble_wolf", 4}, {"u_cinder_mage", 4}});
    const QImage image = renderWidget(*page);
    saveShot(image, "deck_panel_karma");
    KarmaBar* karma = stats->karmaBar();
    const QRect bar = inPage(karma, page, karma->barRect());
    for (QRgb colour : {KarmaBar::kWhite, KarmaBar::kBlack, KarmaBar::kNeutral}) {
        EXPECT_GT(pixelsNear(image, bar, colour, 16), 300) << std::hex << colour;
    }
}

// A row keeps what it painted: painted again into the same frame it gives the same pixels, and
// a new count or new pixels beneath it paint it afresh, as a new row would be painted.
TEST(DeckCardEntryPaint, RepaintsForANewCountOrBackgroundAndOtherwiseShowsTheSameRow) {
    const CardModelPtr wolf = deckFixtureCard("u_bramble_wolf");
    ASSERT_TRUE(wolf);
    auto rowWith = [&](int64_t count) {
        auto row = std::make_unique<DeckCardEntry>(DeckCardEntry::Contents{wolf, count});
        row->resize(320, DeckCardEntry::kHeight);
        return row;
    };
    auto paintOver = [](QWidget& row, QRgb background) {
        QImage frame(row.size(), QImage::Format_ARGB32_Premultiplied);
        frame.fill(background);
        row.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        return frame;
    };
    const QRgb dark = 0xFF202020;
    const QRgb blue = 0xFF102040;
    const auto row = rowWith(2);
    const QImage two = paintOver(*row, dark);
    EXPECT_EQ(paintOver(*row, dark), two);

    row->setContents({wolf, 3});
    const QImage three = paintOver(*row, dark);
    EXPECT_NE(three, two);
    EXPECT_EQ(three, paintOver(*rowWith(3), dark));

    // The row's rounded corners let the background through: over another one it is painted again.
    const QImage overBlue = paintOver(*row, blue);
    EXPECT_EQ(overBlue, paintOver(*rowWith(3), blue));
    EXPECT_EQ(overBlue.pixel(0, 0), blue);
}

// The kept widgets paint what their plain forms paint, state after state: a repaint of the same
// state copies the kept frame, and a new state, style sheet or ground paints afresh.
TEST(KeptPanelPaint, KeptButtonsAndBoxesPaintWhatTheirPlainFormsPaintInEveryState) {
    auto paintOver = [](QWidget& widget, QRgb ground) {
        QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
        frame.fill(ground);
        widget.render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
        return frame;
    };
    const QString css = QStringLiteral("QPushButton, QToolButton { color: white; background: #1976D2;"
                                       " border-radius: 6px; padding: 0 12px; }"
                                       "QPushButton:disabled, QToolButton:disabled { background: #424242; }");
    KeptPushButton keptPush(QStringLiteral("SAVE"));
    QPushButton plainPush(QStringLiteral("SAVE"));
    KeptToolButton keptTool;
    QToolButton plainTool;
    for (QToolButton* tool : {static_cast<QToolButton*>(&keptTool), &plainTool}) {
        tool->setText(QStringLiteral("x"));
        tool->setAutoRaise(true);
    }
    PanelBox keptBox;
    keptBox.setLook(QColor(0xFF303030), QColor(255, 255, 255, 20), 1, 8);
    std::vector<std::pair<QWidget*, QWidget*>> pairs{{&keptPush, &plainPush}, {&keptTool, &plainTool}};
    for (auto [kept, plain] : pairs) {
        kept->resize(90, 34);
        plain->resize(90, 34);
    }
    const struct {
        const char* change;
        std::function<void(QAbstractButton&)> apply;
    } changes[] = {
        {"as made", [](QAbstractButton&) {}},
        {"a style sheet", [&](QAbstractButton& b) { b.setStyleSheet(css); }},
        {"another text", [](QAbstractButton& b) { b.setText(QStringLiteral("LOAD")); }},
        {"disabled", [](QAbstractButton& b) { b.setEnabled(false); }},
        {"enabled and down",
         [](QAbstractButton& b) {
             b.setEnabled(true);
             b.setDown(true);
         }},
        {"another style sheet",
         [&](QAbstractButton& b) {
             b.setDown(false);
             b.setStyleSheet(QString(css).replace(QStringLiteral("#1976D2"), QStringLiteral("#388E3C")));
         }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        for (auto [kept, plain] : pairs) {
            change.apply(*static_cast<QAbstractButton*>(kept));
            change.apply(*static_cast<QAbstractButton*>(plain));
            const QImage first = paintOver(*kept, 0xFF202020);
            EXPECT_EQ(first, paintOver(*plain, 0xFF202020));
            EXPECT_EQ(paintOver(*kept, 0xFF202020), first) << "the kept frame copied back";
            EXPECT_EQ(paintOver(*kept, 0xFF102040), paintOver(*plain, 0xFF102040)) << "over another ground";
        }
    }

    // A box: the same look again copies its frame; a new look or size paints afresh.
    keptBox.resize(200, 120);
    const QImage box = paintOver(keptBox, 0xFF202020);
    EXPECT_EQ(paintOver(keptBox, 0xFF202020), box);
    keptBox.setLook(QColor(0xFF303030), QColor(0xFFFFB300), 2, 8);
    keptBox.setGlow(QColor(255, 179, 0, 64));
    const QImage framed = paintOver(keptBox, 0xFF202020);
    EXPECT_NE(framed, box);
    PanelBox fresh;
    fresh.setLook(QColor(0xFF303030), QColor(0xFFFFB300), 2, 8);
    fresh.setGlow(QColor(255, 179, 0, 64));
    fresh.resize(200, 120);
    EXPECT_EQ(framed, paintOver(fresh, 0xFF202020));
    keptBox.resize(220, 120);
    fresh.resize(220, 120);
    EXPECT_EQ(paintOver(keptBox, 0xFF102040), paintOver(fresh, 0xFF102040));
}

} // namespace
} // namespace zd::test
