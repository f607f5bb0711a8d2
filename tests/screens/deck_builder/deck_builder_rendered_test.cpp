/*
 * Renders the deck builder at several window widths and judges the picture itself: pixels counted
 * by colour, text widths, and rectangles that must not overlap. Each test opens the screen, builds
 * a valid named deck, lets the events settle and then renders the navigator into an image that is
 * both saved as a shot and measured. Widget rectangles are mapped into the navigator's coordinates
 * so that they address that image. An image is a snapshot, so a resize, a tab change or a new
 * dialog needs a fresh render before its pixels are read.
 */
#include "screens/deck_builder/deck_builder_screen_test_support.h"

#include "screens/deck_builder/widgets/card_browser/card_browser_panel.h"
#include "widgets/material_colors.h"

#include <QPushButton>

namespace zd::test {
namespace {

using DeckBuilderRendered = DeckBuilderScreenFixture;

// Green has to pass 120 and lead red and blue by more than 40, so greys and whites never count.
// For example (56, 142, 60) counts, as 142 is above both 96 and 100.
int greenish(const QImage& image, const QRect& area) {
    return countPixels(
        image, area, [](QColor c) { return c.green() > 120 && c.green() > c.red() + 40 && c.green() > c.blue() + 40; });
}

// mapTo needs the navigator to be an ancestor of the widget.
QRect onNavigator(QWidget* widget, QWidget* navigator) {
    return QRect(widget->mapTo(navigator, QPoint(0, 0)), widget->size());
}

// Window coordinates make widgets with different parents comparable, such as the title and the
// chip.
QRect inBar(QWidget* widget) { return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()); }

// The app bar at the screen's width: every text whole or cut with an ellipsis, never a glyph cut
// in half, and no part of it over another.
void expectAppBarFits(DeckBuilderScreen& screen, const QString& deckName) {
    // The helper runs once per width, so the trace tells which width failed.
    SCOPED_TRACE(screen.width());
    const QChar ellipsis(0x2026);
    QLabel* title = screen.titleLabel();
    // A size above 2 means at least two letters stand before the ellipsis.
    EXPECT_TRUE(title->text() == "Deck Builder" || (title->text().endsWith(ellipsis) && title->text().size() > 2))
        << title->text().toStdString();
    EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
    QLabel* name = screen.chipName();
    // chopped(1) drops the ellipsis, and what is left must be the start of the deck name: "Dawn
    // H…" gives "Dawn H".
    EXPECT_TRUE(name->text() == deckName ||
                (name->text().endsWith(ellipsis) && deckName.startsWith(name->text().chopped(1))))
        << name->text().toStdString();
    EXPECT_GE(name->width(), name->fontMetrics().horizontalAdvance(name->text()));
    QLabel* count = screen.chipCount();
    EXPECT_TRUE(count->text().endsWith(" cards"));
    EXPECT_GE(count->width(), count->fontMetrics().horizontalAdvance(count->text())) << "the count shows whole";
    QWidget* chip = name->parentWidget();
    EXPECT_FALSE(inBar(title).intersects(inBar(chip)));
    // A chip to the left of the title would also not intersect it, so the order is checked
    // separately.
    EXPECT_GE(inBar(chip).left(), inBar(title).right());
    std::vector<QRect> parts{inBar(title), inBar(chip)};
    for (const char* label : {"NEW", "RANDOM", "LOAD", "SAVE", "SAVE AS"}) {
        QPushButton* button = screen.actionButton(label);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->text().isEmpty() || button->text() == label);
        // A button may shed its label to save room, and then there is no text to be cut.
        if (!button->text().isEmpty()) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << label;
        }
        parts.push_back(inBar(button));
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        // QRect::right() is the last pixel inside, left + width - 1, so a part flush with a 600 px
        // edge gives 599.
        EXPECT_LE(parts[i].right(), screen.width()) << i;
        // Starting at i + 1 compares each pair once and never a part with itself.
        for (size_t j = i + 1; j < parts.size(); ++j) {
            EXPECT_FALSE(parts[i].intersects(parts[j])) << i << " over " << j;
        }
    }
}

// The widths select one layout each: 1280 wide, 900 medium and 600 narrow.
TEST_F(DeckBuilderRendered, AValidDeckAtThreeWidths) {
    open(QSize(1280, 720));
    buildValidDeck("Dawn Host");
    settle();
    QImage image = renderWidget(*navigator);
    saveShot(image, "deck_builder_1280");
    expectAppBarFits(*screen, "Dawn Host");
    EXPECT_EQ(screen->titleLabel()->text(), "Deck Builder");
    EXPECT_EQ(screen->chipName()->text(), "Dawn Host");
    // The chip's green count and the check beside it.
    EXPECT_GT(greenish(image, onNavigator(screen->chipCount(), navigator.get())), 10);
    EXPECT_GT(greenish(image, onNavigator(screen->chipIcon(), navigator.get())), 20);
    // The panel's header badge is green, and the browser holds card faces (not blank).
    EXPECT_GT(greenish(image, onNavigator(screen->deckPanel()->header()->badge(), navigator.get())), 100);
    const QRect browser = onNavigator(screen->browser(), navigator.get());
    EXPECT_GT(countPixels(image, browser, [](QColor c) { return c.lightness() > 90; }), 5000);

    resize(900);
    image = renderWidget(*navigator);
    saveShot(image, "deck_builder_900");
    expectAppBarFits(*screen, "Dawn Host");
    EXPECT_EQ(screen->deckPanel()->width(), 300);
    // x = -1 in the panel's coordinates is the column just left of it, where the divider is drawn.
    const QRect divider(screen->deckPanel()->mapTo(navigator.get(), QPoint(-1, 300)), QSize(1, 1));
    EXPECT_TRUE(nearColour(image.pixelColor(divider.topLeft()), MaterialColors::grey.shade(800), 10));

    resize(600);
    image = renderWidget(*navigator);
    saveShot(image, "deck_builder_600");
    expectAppBarFits(*screen, "Dawn Host");
    ASSERT_TRUE(screen->tabs()->isVisible());
    // The chosen tab's violet indicator under "Browse".
    const QRect browseTab = onNavigator(screen->tabs()->tabButton(0), navigator.get());
    // Only the top edge moves down, leaving the last four pixel rows of the tab, so its label
    // cannot add to the count.
    EXPECT_GT(countPixels(image, browseTab.adjusted(0, browseTab.height() - 4, 0, 0),
                          [](QColor c) { return nearColour(c, 0xFFB39DDB, 20); }),
              100);
    // In the narrow layout the deck panel is hidden behind its tab, so it must be chosen before
    // the badge can be rendered.
    QTest::mouseClick(screen->tabs()->tabButton(1), Qt::LeftButton);
    settle();
    image = renderWidget(*navigator);
    saveShot(image, "deck_builder_600_deck_tab");
    EXPECT_GT(greenish(image, onNavigator(screen->deckPanel()->header()->badge(), navigator.get())), 100);
}

// A long deck name gives way before the title at every width; a narrow window shows the title cut.
TEST_F(DeckBuilderRendered, ALongDeckNameAndTheTitleGiveWayWithAnEllipsis) {
    open(QSize(1280, 720));
    buildValidDeck("The Very Long Name Of A Deck For The Night");
    settle();
    for (const int width : {1280, 900, 600}) {
        resize(width);
        const QImage image = renderWidget(*navigator);
        saveShot(image, "deck_builder_long_name_" + std::to_string(width));
        expectAppBarFits(*screen, "The Very Long Name Of A Deck For The Night");
        // expectAppBarFits also accepts a whole name, so the cut is demanded here, even at 1280.
        EXPECT_TRUE(screen->chipName()->text().endsWith(QChar(0x2026)));
    }
}

TEST_F(DeckBuilderRendered, TheLoadAndSaveDialogs) {
    open(QSize(1280, 720));
    buildValidDeck("Dawn Host");
    // Whole entries are dropped, each with its copies, so the total ends somewhere below 60 and
    // the deck counts as short.
    while (deck().totalCards() >= 60) {
        deck().cardCounts.pop_back();
    }
    deck().deckName = "Short One";
    ASSERT_TRUE(runTask(controller().saveDeck()));
    deck().deckName = "Third";
    ASSERT_TRUE(runTask(controller().saveDeck()));
    QTest::mouseClick(screen->actionButton("LOAD"), Qt::LeftButton);
    // The dialog does not appear within the click, so the test waits up to five seconds for it.
    spinUntil([&] { return dialog<LoadDeckDialog>() != nullptr; }, std::chrono::seconds(5));
    settle();
    auto* load = dialog<LoadDeckDialog>();
    ASSERT_NE(load, nullptr);
    ASSERT_EQ(load->rows().size(), 3u);
    QImage image = renderWidget(*navigator);
    saveShot(image, "deck_builder_load_dialog");
    // The short deck's count is orange, the full one's green.
    int orangeRows = 0;
    for (QWidget* row : load->rows()) {
        QLabel* count = row->findChild<QLabel*>("LoadDeckCount");
        const QRect area = onNavigator(count, navigator.get());
        // An orange like (255, 152, 0) passes, while a green like (56, 142, 60) fails on its red.
        // Six pixels are enough because only thin glyphs are coloured.
        if (countPixels(image, area, [](QColor c) {
                return c.red() > 180 && c.green() > 100 && c.green() < 180 && c.blue() < 60;
            }) > 5) {
            ++orangeRows;
        }
    }
    EXPECT_EQ(orangeRows, 2); // "Short One" and "Third" both hold the shortened deck
    navigator->handleEscape();
    settle();

    QTest::mouseClick(screen->actionButton("SAVE AS"), Qt::LeftButton);
    settle();
    auto* save = dialog<SaveDeckDialog>();
    ASSERT_NE(save, nullptr);
    image = renderWidget(*navigator);
    saveShot(image, "deck_builder_save_dialog");
    const QRect saveButton = onNavigator(save->saveButton(), navigator.get());
    EXPECT_GT(
        countPixels(image, saveButton, [](QColor c) { return c.blue() > 150 && c.red() > 90 && c.green() < 120; }),
        100);
    navigator->handleEscape();
    settle();
}

} // namespace
} // namespace zd::test
