/*
 * Paints the episode list and its options sheet into images and checks them by colour: single
 * points against an expected colour, and areas by how many pixels come near one. Each test puts
 * its progress state in place, opens the list, brings it to rest and only then takes its one
 * picture. Widget positions are mapped into the navigator's window before they are used as image
 * coordinates, so a wrong layout fails here just as a wrong colour does.
 */
#include "screens/story/story_mode_test_support.h"

#include "screens/story/widgets/stage_test_assets.h"
#include "widgets/material_colors.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace zd::story_mode_rendered_test {
namespace {

using test::colorDistance;
using test::describePixel;
using test::runTask;
using test::spinUntil;

class StoryModeRenderedTest : public test::StoryModeFixture {};

TEST_F(StoryModeRenderedTest, TheDemoListShowsEveryStatusAndTheFooter) {
    AppModeConfig::initialize("demo");
    useState(StorySaveProfile::demo, everyStatus());
    // Tall enough for the header, the four cards and the footer in one picture.
    openList(StoryModeScreen::Profile::demo, QSize(1280, 1500));
    ASSERT_EQ(list->cards().size(), 4u);
    // The probes below turn card positions into picture coordinates, so a card scrolled out of
    // view would be read from the wrong place or from outside the image.
    ASSERT_FALSE(list->listView()->verticalScrollBar()->isVisible()) << "everything fits";
    const QImage image = grab();
    test::saveStagePng(image, "story_mode_demo_list.png");

    struct Badge {
        const char* id;
        QRgb color;
    };
    // One card for each status, in order unlocked, completed, in progress and locked. The colours
    // are written out rather than asked of the screen, so a changed palette fails here.
    for (const Badge& badge : std::vector<Badge>{{"ep_demo_tutorial", 0xFFF57C00},
                                                 {"ep_01_awakening", 0xFF388E3C},
                                                 {"ep_02_fools_gambit", 0xFF1976D2},
                                                 {"ep_03_ciphers_lesson", 0xFF616161}}) {
        StoryEpisodeCard* card = list->cardOf(badge.id);
        ASSERT_NE(card, nullptr) << badge.id;
        // Beside the icon in the badge's middle, on the badge's own colour.
        const QPoint probe = inWindow(card, card->badgeCentre() + QPoint(-17, 0));
        // The probe is 17 pixels left of the centre, 5 beyond the icon box's half width of 12, so
        // it reads the badge and not the glyph.
        EXPECT_LE(colorDistance(image.pixelColor(probe), QColor::fromRgba(badge.color)), 6)
            << badge.id << " " << describePixel(image, probe);
        // The white icon in the badge.
        const QRect icon(inWindow(card, card->badgeCentre() - QPoint(12, 12)), QSize(24, 24));
        // The four badge colours have a lightness between 97 and 122, so only the icon can pass
        // 230. More than 20 of the box's 576 pixels must do so.
        EXPECT_GT(test::countPixels(image, icon, [](QColor c) { return c.lightness() > 230; }), 20) << badge.id;
    }

    // The locked card is dimmer: its face is the card grey at half strength over the page beside
    // it, and its title is grey where the others are white.
    StoryEpisodeCard* lockedCard = list->cardOf("ep_03_ciphers_lesson");
    const QPoint face = inWindow(lockedCard, QPoint(lockedCard->width() - 150, 8));
    // Read 8 pixels outside the card's left edge at the height of the face probe, so the mix uses
    // the page colour found right there.
    const QColor page = image.pixelColor(inWindow(lockedCard, QPoint(-8, 8)));
    const QColor grey = QColor::fromRgba(StoryModeScreen::kCardColor);
    // The mean of each channel is what half opacity gives: a card channel of 60 over a page
    // channel of 20 becomes 40.
    const QColor halfway((grey.red() + page.red()) / 2, (grey.green() + page.green()) / 2,
                         (grey.blue() + page.blue()) / 2);
    EXPECT_LE(colorDistance(image.pixelColor(face), halfway), 8)
        << describePixel(image, face) << " over " << page.name().toStdString();
    // Takes the lightest pixel in the label, because smoothed glyph edges are darker than the text
    // colour. QRect's bottom and right are the last row and column inside it, hence the inclusive
    // loops.
    auto brightestTitle = [&](StoryEpisodeCard* card) {
        QLabel* title = card->findChild<QLabel*>("EpisodeTitle");
        const QRect box(inWindow(title, QPoint(0, 0)), title->size());
        int best = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                best = std::max(best, image.pixelColor(x, y).lightness());
            }
        }
        return best;
    };
    const int lockedTitle = brightestTitle(lockedCard);
    for (const char* id : {"ep_demo_tutorial", "ep_01_awakening", "ep_02_fools_gambit"}) {
        // With a locked title at 150 the others must reach at least 211.
        EXPECT_LT(lockedTitle + 60, brightestTitle(list->cardOf(id))) << id;
        const QPoint other = inWindow(list->cardOf(id), QPoint(list->cardOf(id)->width() - 150, 8));
        EXPECT_LE(colorDistance(image.pixelColor(other), grey), 4) << id << " " << describePixel(image, other);
    }

    // The footer's two panels: blue, then purple.
    const QPoint blue = inWindow(list->offlinePanel(), QPoint(list->offlinePanel()->width() - 12, 12));
    EXPECT_LE(colorDistance(image.pixelColor(blue), QColor::fromRgba(MaterialColors::blue.shade(900))), 6)
        << describePixel(image, blue);
    const QPoint purple = inWindow(list->bannerPanel(), QPoint(list->bannerPanel()->width() - 12, 12));
    EXPECT_LE(colorDistance(image.pixelColor(purple), QColor::fromRgba(MaterialColors::purple.shade(900))), 6)
        << describePixel(image, purple);
    // The offline panel's height maps to the first row below it, so the strict comparison asks for
    // at least one row between the panels.
    EXPECT_GT(list->bannerPanel()->mapTo(navigator.get(), QPoint(0, 0)).y(),
              list->offlinePanel()->mapTo(navigator.get(), QPoint(0, list->offlinePanel()->height())).y());
    // The completed line in green under the awakening.
    StoryEpisodeCard* awakening = list->cardOf("ep_01_awakening");
    const QRect line(inWindow(awakening->completedLabel(), QPoint(0, 0)), awakening->completedLabel()->size());
    // The wide distance of 60 also takes in glyph pixels partly blended with the card.
    EXPECT_GT(test::countPixels(image, line,
                                [](QColor c) {
                                    return colorDistance(c, QColor::fromRgba(StoryModeScreen::kCompletedLineColor)) <
                                           60;
                                }),
              10);
}

TEST_F(StoryModeRenderedTest, TheOptionsSheetOfTheCompletedAwakening) {
    useState(StorySaveProfile::demo, everyStatus());
    openList();
    ASSERT_TRUE(test::click(list->cardOf("ep_01_awakening")->moreButton()));
    ASSERT_TRUE(spinUntil([&] { return sheet() != nullptr; }));
    // Ends the rising motion at once; a picture taken midway would show the panel short of its
    // final place.
    sheet()->finishRise();
    settle(20);
    const QImage image = grab();
    test::saveStagePng(image, "story_mode_options_sheet.png");
    const QRect panel(sheet()->panel()->mapTo(navigator.get(), QPoint(0, 0)), sheet()->panel()->size());
    // QRect::bottom is the last row inside the panel, so in a window 720 high it is 719.
    EXPECT_EQ(panel.bottom(), navigator->height() - 1) << "risen to the window's foot";
    // The sheet's dark grey face, and the dimmed page above it.
    const QPoint face(panel.right() - 20, panel.bottom() - 10);
    EXPECT_LE(colorDistance(image.pixelColor(face), QColor::fromRgba(MaterialColors::grey.shade(850))), 4)
        << describePixel(image, face);
    // The entries' icons: the orange play arrow and the blue skip mark.
    EpisodeOptionEntry* playEntry = sheetEntry("Play Episode");
    EpisodeOptionEntry* skipEntry = sheetEntry("Skip to Battle");
    ASSERT_NE(playEntry, nullptr);
    ASSERT_NE(skipEntry, nullptr);
    const QRect playIcon(inWindow(playEntry, QPoint(16, 8)), QSize(40, 48));
    EXPECT_GT(
        test::countPixels(image, playIcon, [](QColor c) { return colorDistance(c, QColor(0xF5, 0x7C, 0x00)) < 40; }),
        20);
    const QRect skipIcon(inWindow(skipEntry, QPoint(16, 8)), QSize(40, 48));
    EXPECT_GT(test::countPixels(
                  image, skipIcon,
                  [](QColor c) { return colorDistance(c, QColor::fromRgba(MaterialColors::blue.shade(400))) < 40; }),
              20);
}

} // namespace
} // namespace zd::story_mode_rendered_test
