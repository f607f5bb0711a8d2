#include "screens/story/story_gameplay_test_support.h"

#include "screens/story/widgets/background_layer.h"
#include "screens/story/widgets/stage_test_assets.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"

#include <QApplication>
#include <QPushButton>

namespace zd::story_gameplay_rendered_test {
namespace {

using test::colorDistance;
using test::describePixel;
using test::spinUntil;

// The mean brightness (0 … 255) of a region of the picture.
double storyRenderedBrightness(const QImage& image, const QRect& region) {
    double sum = 0;
    int count = 0;
    const QRect inside = region.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); y += 2) {
        for (int x = inside.left(); x <= inside.right(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            sum += 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

// Whether some pixel of the region lies within tolerance of the colour.
bool storyRenderedHasColor(const QImage& image, const QRect& region, QColor color, int tolerance) {
    const QRect inside = region.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (colorDistance(image.pixelColor(x, y), color) <= tolerance) {
                return true;
            }
        }
    }
    return false;
}

class StoryGameplayRenderedTest : public test::StoryGameplayFixture {
protected:
    QImage grab() { return test::grabWindow(navigator.get()).convertToFormat(QImage::Format_RGB32); }
    QRect inWindow(QWidget* widget, QRect local) const {
        return QRect(widget->mapTo(navigator.get(), local.topLeft()), local.size());
    }
};

TEST_F(StoryGameplayRenderedTest, TheStageShowsItsBackgroundCharactersTypedLineAndDebugPanel) {
    open("ep_fixture_stage");
    waitLoaded();
    ASSERT_TRUE(waitForLine());
    QApplication::setActiveWindow(navigator.get());
    // The background's fade and the speakers' brightness settle on the frame clock; the line types
    // on its own timer, part of the way.
    play(800);
    ASSERT_TRUE(spinUntil([&] { return dialogueBox() && dialogueBox()->lettersShown() >= 12; }));
    play(100);
    const QImage image = grab();
    test::saveStagePng(image, "story_gameplay_stage.png");

    // The background: the hall's dark blue sky, not the plain black of no background.
    EXPECT_GT(storyRenderedBrightness(image, QRect(560, 120, 160, 60)), 25) << describePixel(image, {640, 150});

    // The speaker's card is lit, the other one dimmed.
    CharacterLayer* layer = screen->characterLayer();
    CharacterSprite* fool = layer->sprite("fool");
    CharacterSprite* magician = layer->sprite("magician");
    ASSERT_NE(fool, nullptr);
    ASSERT_NE(magician, nullptr);
    const QRect foolCard = inWindow(fool, fool->cardRect().toRect().adjusted(20, 20, -20, -200));
    const QRect magicianCard = inWindow(magician, magician->cardRect().toRect().adjusted(20, 20, -20, -200));
    EXPECT_GT(storyRenderedBrightness(image, foolCard), storyRenderedBrightness(image, magicianCard) + 10);

    // The speaker's tag in the speaker's colour.
    DialogueBox* box = dialogueBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->hasTag());
    const QRect tagArea = inWindow(box, QRect(box->boxRect().left(), box->boxRect().top() - DialogueBox::kTagHeight,
                                              box->boxRect().width() / 2, DialogueBox::kTagHeight));
    EXPECT_TRUE(storyRenderedHasColor(image, tagArea, box->tagColor(), 12)) << box->tagColor().name().toStdString();
    EXPECT_TRUE(box->isTyping());

    // The debug panel at the top right with its amber title.
    QWidget* panel = screen->debugPanel();
    EXPECT_EQ(panel->geometry().right(), screen->width() - 8 - 1);
    EXPECT_EQ(panel->geometry().top(), 8);
    EXPECT_TRUE(storyRenderedHasColor(image, inWindow(panel, QRect(0, 0, panel->width(), 24)),
                                      QColor::fromRgba(MaterialColors::amber.shade(500)), 40));
    // The back arrow at the top left.
    EXPECT_EQ(screen->backButton()->geometry().topLeft(), QPoint(8, 8));
}

TEST_F(StoryGameplayRenderedTest, TheLoadingAndErrorPages) {
    // The loading page lives as long as the screen; it shows while the episode loads, which can
    // take no longer than a step, so it is drawn on its own here.
    open("ep_missing");
    QWidget* page = screen->loadingPage();
    ASSERT_EQ(page->size(), QSize(1280, 720));
    const QImage loading = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
    test::saveStagePng(loading, "story_gameplay_loading.png");
    EXPECT_EQ(loading.pixelColor(40, 40), QColor(Qt::black));
    EXPECT_TRUE(
        storyRenderedHasColor(loading, QRect(600, 300, 80, 80), QColor::fromRgba(MaterialColors::amber.shade(500)), 60))
        << "the amber spinner in the middle";

    waitLoaded();
    settle(20);
    const QImage error = grab();
    test::saveStagePng(error, "story_gameplay_error.png");
    EXPECT_LE(colorDistance(error.pixelColor(640, 20), QColor::fromRgba(MaterialColors::orange.shade(900))), 4)
        << describePixel(error, {640, 20});
    EXPECT_TRUE(
        storyRenderedHasColor(error, QRect(560, 200, 160, 200), QColor::fromRgba(MaterialColors::red.shade(400)), 30))
        << "the error icon";
}

} // namespace
} // namespace zd::story_gameplay_rendered_test
