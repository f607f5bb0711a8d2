#include "screens/story/widgets/dialogue_overlay.h"

#include "game/story/story_controller.h"
#include "game/story/story_variables.h"
#include "platform/log.h"
#include "screens/story/widgets/choice_panel.h"
#include "screens/story/widgets/dialogue_box.h"
#include "support/story_test_host.h"
#include "support/test_support.h"
#include "widgets/material_icons.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

// What lies under the overlay: it counts the presses that reach it.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
};

std::shared_ptr<const StoryEpisode> crossroadsEpisode() {
    QFile file(QString::fromStdString(test::fixturePath("story/crossroads_episode.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return std::make_shared<const StoryEpisode>(
        StoryEpisode::fromJsonText(file.readAll().toStdString(), "crossroads_episode.json"));
}

// The widget under the point of the window, as a press there would find it.
QWidget* hitAt(QWidget& window, QPoint at) { return window.childAt(at); }

class DialogueOverlayTest : public test::ManualFrames {
protected:
    DialogueOverlayTest() {
        StoryVariablesCatalog::resetForTesting();
        StoryVariablesCatalog::instance().loadFromMap(Json{{"variables", Json::array()}});
        window.resize(1280, 720);
        beneath = new PressCounter;
        beneath->setParent(&window);
        beneath->setGeometry(window.rect());
    }
    ~DialogueOverlayTest() override {
        controller.dispose();
        StoryVariablesCatalog::resetForTesting();
    }

    DialogueOverlay* makeOverlay(bool dim) {
        auto* overlay = new DialogueOverlay(controller, dim, &window, &clock);
        overlay->show();
        return overlay;
    }
    void startCrossroads() {
        StoryState state = StoryState::initial();
        state.variables.get()["player_name"] = "Ann";
        controller.storyState = state;
        controller.loadEpisode(crossroadsEpisode());
        run = test::startStory(controller);
        settle();
    }
    void settle() {
        test::settleStory();
        clock.advance(10);
        test::settleStory();
    }
    // A click the way the window would deliver it: to whatever lies under the point.
    void clickAt(QPoint at) {
        QWidget* target = hitAt(window, at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, at));
        settle();
    }

    QWidget window;
    PressCounter* beneath = nullptr;
    StoryController controller;
    std::shared_ptr<test::StoryRun> run;
};

TEST_F(DialogueOverlayTest, WithoutAWaitForInputItShowsNothingAndLetsEveryPressThrough) {
    DialogueOverlay* overlay = makeOverlay(true);
    window.show();
    EXPECT_FALSE(overlay->isShowingBeat());
    EXPECT_FALSE(overlay->dimLayer()->isVisible());
    EXPECT_EQ(hitAt(window, QPoint(640, 650)), beneath);

    startCrossroads();
    ASSERT_TRUE(controller.isWaitingForInput);
    EXPECT_TRUE(overlay->isShowingBeat());
    EXPECT_TRUE(overlay->dimLayer()->isVisible());
    // The veil never takes the pointer; away from the box and the cards presses go beneath.
    EXPECT_EQ(hitAt(window, QPoint(640, 60)), beneath);
    EXPECT_NE(hitAt(window, QPoint(640, 650)), beneath);

    // The flag cleared with the current beat still there: nothing, even with the veil asked for.
    controller.isWaitingForInput = false;
    emit controller.changed();
    EXPECT_NE(controller.currentBeat(), nullptr);
    EXPECT_FALSE(overlay->isShowingBeat());
    for (const CharacterPortrait* portrait : overlay->portraits()) {
        EXPECT_FALSE(portrait->isVisible());
    }
    EXPECT_FALSE(overlay->dimLayer()->isVisible());
    EXPECT_EQ(hitAt(window, QPoint(640, 650)), beneath);
}

TEST_F(DialogueOverlayTest, PortraitsStandOnExactSpotsAndOnlyAnExactSpeakerLightsOne) {
    DialogueOverlay* overlay = makeOverlay(false);
    window.show();
    startCrossroads();
    ASSERT_TRUE(overlay->isShowingBeat());
    // farLeft and "Left" get no card; the two at "left" share a spot, the later on top.
    std::vector<QString> ids;
    for (const CharacterPortrait* portrait : overlay->portraits()) {
        ids.push_back(portrait->characterId());
    }
    EXPECT_EQ(ids, (std::vector<QString>{"fool", "old_man", "magician", "eris"}));
    const std::vector<CharacterPortrait*> cards = overlay->portraits();
    EXPECT_EQ(cards[0]->geometry(), cards[1]->geometry());
    EXPECT_EQ(hitAt(window, cards[0]->geometry().center()), cards[1]);
    EXPECT_TRUE(cards[0]->isCovered());
    EXPECT_FALSE(cards[1]->isCovered());
    EXPECT_FALSE(cards[2]->isCovered());
    // Left 20 px in, centred, right 20 px in; the cards' bottoms 200 px above the bottom.
    EXPECT_EQ(cards[0]->cardRect().translated(cards[0]->pos()), QRect(20, 220, 200, 300));
    EXPECT_EQ(cards[2]->cardRect().translated(cards[2]->pos()), QRect(540, 220, 200, 300));
    EXPECT_EQ(cards[3]->cardRect().translated(cards[3]->pos()), QRect(1060, 220, 200, 300));

    // "eris" speaks: her card alone is lit.
    EXPECT_TRUE(cards[3]->isSpeaking());
    EXPECT_DOUBLE_EQ(cards[3]->cardOpacity(), 1.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(cards[i]->isSpeaking());
        EXPECT_DOUBLE_EQ(cards[i]->cardOpacity(), 0.7);
    }
    EXPECT_EQ(cards[2]->expression(), "mysterious");
    EXPECT_EQ(cards[3]->expression(), "smirk");

    // The next line names "Eris": no card matches it exactly, and hers fades to 70 %.
    DialogueBox* box = overlay->dialogueBox();
    clickAt(box->geometry().center());
    clickAt(box->geometry().center());
    ASSERT_NE(overlay->dialogueBox(), box);
    ASSERT_EQ(overlay->portraits(), cards);
    for (const CharacterPortrait* portrait : overlay->portraits()) {
        EXPECT_FALSE(portrait->isSpeaking());
        EXPECT_TRUE(portrait->isVisible());
    }
    clock.advance(100);
    EXPECT_GT(cards[3]->cardOpacity(), 0.7);
    EXPECT_LT(cards[3]->cardOpacity(), 1.0);
    clock.advance(150);
    EXPECT_DOUBLE_EQ(cards[3]->cardOpacity(), 0.7);
}

TEST_F(DialogueOverlayTest, OneBoxPerBeatTypesOnceThenTheChoicePanelReportsTheFullIndex) {
    DialogueOverlay* overlay = makeOverlay(false);
    window.show();
    startCrossroads();
    DialogueBox* box = overlay->dialogueBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTyping());
    clock.advance(5 * DialogueBox::kCharacterDelayMs);
    // Notifications for the same beat keep the box and its typing.
    emit controller.changed();
    emit controller.changed();
    EXPECT_EQ(overlay->dialogueBox(), box);
    EXPECT_TRUE(box->isTyping());
    EXPECT_EQ(box->displayedText(), "Three");
    // Typed with the story's variables.
    clock.advance(40 * DialogueBox::kCharacterDelayMs);
    EXPECT_EQ(box->displayedText(), "Three roads, Ann. Choose well.");

    clickAt(box->geometry().center());
    DialogueBox* second = overlay->dialogueBox();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, box);
    EXPECT_FALSE(second->hasTag());
    clickAt(second->geometry().center());
    DialogueBox* third = overlay->dialogueBox();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->tagText(), "Cipher I - The Magician");
    EXPECT_TRUE(overlay->portraits()[2]->isSpeaking());
    clickAt(third->geometry().center());

    ChoicePanel* panel = overlay->choicePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(overlay->dialogueBox(), nullptr);
    EXPECT_EQ(panel->promptText(), "Which road, Ann?");
    ASSERT_EQ(panel->buttons().size(), 2u);
    EXPECT_EQ(panel->buttons()[0]->badgeNumber(), 1);
    EXPECT_EQ(panel->buttons()[1]->badgeNumber(), 2);
    const QRect east = panel->buttons()[0]->geometry().translated(panel->pos());
    clickAt(east.center());
    // The story took the option at index 1 of its full list.
    EXPECT_TRUE(controller.storyState.flags.contains("went_east"));
    ASSERT_NE(overlay->dialogueBox(), nullptr);
    EXPECT_EQ(overlay->choicePanel(), nullptr);
    EXPECT_TRUE(overlay->dialogueBox()->isTextItalic());
    EXPECT_FALSE(overlay->dialogueBox()->hasTag());

    clickAt(overlay->dialogueBox()->geometry().center());
    EXPECT_FALSE(overlay->isShowingBeat());
    EXPECT_TRUE(run->done);
}

// A line longer than a box shows is cut with a line, so each typing step copies at most the cut
// line however long the written one is.
TEST_F(DialogueOverlayTest, AnOverlongLineIsShownCutAndTypedAtABoundedCost) {
    auto beat = std::make_shared<StoryBeat>();
    beat->speaker = "Mira";
    beat->text = std::string(3, 'a') + std::string(200000, 'b');
    beat->textEffect = "typewriter";
    LogCapture log;
    DialogueBox box(
        beat, [] {}, JsonValue::object(), &window, &clock);
    EXPECT_TRUE(log.contains("[DialogueBox] Warning: a dialogue line of 200003 characters is shown cut to 2000"));
    clock.advance(3 * DialogueBox::kCharacterDelayMs);
    EXPECT_EQ(box.displayedText(), "aaa");
    box.handleTap();
    const QString shown = box.displayedText();
    EXPECT_EQ(shown.size(), DialogueBox::kMaxShownCharacters + 1);
    EXPECT_EQ(shown.back(), QChar(0x2026));
    EXPECT_FALSE(box.isTyping());
}

TEST_F(DialogueOverlayTest, TheOverlayFollowsItsParentsSize) {
    DialogueOverlay* overlay = makeOverlay(true);
    window.show();
    startCrossroads();
    window.resize(1920, 1080);
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(overlay->dimLayer()->geometry(), QRect(0, 0, 1920, 1080));
    // At 1.5 times the size the box and the cards grow with it.
    EXPECT_EQ(overlay->dialogueBox()->geometry(), DialogueBox::placementIn(QSize(1920, 1080), 1.5));
    EXPECT_EQ(overlay->portraits()[0]->cardRect().size(), QSize(300, 450));
}

TEST_F(DialogueOverlayTest, PortraitTablesAreTheOverlaysOwn) {
    struct Case {
        const char* id;
        char16_t icon;
        QRgb color;
        const char* name;
    };
    const Case cases[] = {
        {"empress", MaterialIcons::localFlorist, 0xFF9C27B0, "Empress"},
        {"the_empress", MaterialIcons::localFlorist, 0xFF9C27B0, "The Empress"},
        {"ERIS", MaterialIcons::autoAwesome, 0xFF2196F3, "Eris"},
        {"the_fool", MaterialIcons::sentimentVerySatisfied, 0xFFFFC107, "The Fool"},
        {"Magician", MaterialIcons::autoFixHigh, 0xFFF44336, "Magician"},
        {"the_magician", MaterialIcons::autoFixHigh, 0xFFF44336, "The Magician"},
        {"brannoc", MaterialIcons::shield, 0xFF6A7A9A, "Brannoc"},
        {"warden", MaterialIcons::park, 0xFF6E9A62, "Warden"},
        {"sharper", MaterialIcons::casino, 0xFFC09A5A, "Sharper"},
        {"OLD_MAN", MaterialIcons::person, 0xFF9E9E9E, "Old Man"},
        {"darkLord", MaterialIcons::person, 0xFF9E9E9E, "Darklord"},
        {"", MaterialIcons::person, 0xFF9E9E9E, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CharacterPortrait::characterIcon(c.id), c.icon);
        EXPECT_EQ(CharacterPortrait::characterColor(c.id).rgba(), c.color);
        EXPECT_EQ(CharacterPortrait::formatName(c.id), QString::fromLatin1(c.name));
    }
}

// The resting face, which every character has until a beat names another, writes no line under
// the name; any other expression does.
TEST_F(DialogueOverlayTest, APortraitWritesNoLineForTheRestingFace) {
    const auto shot = [](const QString& expression) {
        CharacterPortrait card(QStringLiteral("warden"), expression, true);
        card.resize(
            card.rectForCard(QRect(0, 0, CharacterPortrait::kCardWidth, CharacterPortrait::kCardHeight)).size());
        return test::renderWidget(card);
    };
    const QImage resting = shot(QString::fromLatin1(CharacterPortrait::kRestingExpression));
    test::saveShot(resting, "dialogue_portrait_resting");
    EXPECT_EQ(resting, shot(QString()));
    EXPECT_NE(resting, shot(QStringLiteral("smirk")));
}

TEST_F(DialogueOverlayTest, RendersThreePortraitsWithTheSpeakerLit) {
    auto* backdrop = new QWidget(&window);
    backdrop->setGeometry(window.rect());
    backdrop->setAutoFillBackground(true);
    QPalette palette = backdrop->palette();
    palette.setColor(QPalette::Window, QColor(0xFF3B4F3A));
    backdrop->setPalette(palette);
    backdrop->lower();
    DialogueOverlay* overlay = makeOverlay(true);
    window.show();
    startCrossroads();
    clock.advance(2000);
    const QImage image = test::renderWidget(window);
    test::saveShot(image, "dialogue_overlay_portraits");

    const auto& cards = overlay->portraits();
    ASSERT_EQ(cards.size(), 4u);
    const QRect eris = cards[3]->cardRect().translated(cards[3]->pos());
    // Her blue border just inside the card's edge.
    const QColor border = image.pixelColor(eris.left() + 1, eris.center().y());
    EXPECT_GT(border.blue(), 200) << border.name().toStdString();
    EXPECT_LT(border.red(), 60);
    // Her glow outside the card lifts the veiled backdrop towards blue.
    const QColor glow = image.pixelColor(eris.left() - 6, eris.center().y());
    const QColor plainGround = image.pixelColor(640, 40);
    EXPECT_GT(glow.blue(), plainGround.blue() + 15) << glow.name().toStdString();
    // The magician's card, not speaking, has no border: its edge is its dimmed tint only.
    const QRect magician = cards[2]->cardRect().translated(cards[2]->pos());
    const QColor magicianEdge = image.pixelColor(magician.left() + 1, magician.center().y());
    EXPECT_LT(magicianEdge.red(), 150) << magicianEdge.name().toStdString();
    // Her icon is bright blue; the magician's red icon is dimmer than it would be lit.
    const auto brightest = [&image](const QRect& area, auto channel) {
        int best = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                best = std::max(best, channel(image.pixelColor(x, y)));
            }
        }
        return best;
    };
    const int erisBlue = brightest(eris.adjusted(40, 40, -40, -40), [](QColor c) { return c.blue(); });
    const int magicianRed = brightest(magician.adjusted(40, 40, -40, -40), [](QColor c) { return c.red(); });
    EXPECT_GT(erisBlue, 235);
    EXPECT_LT(magicianRed, 0xF4 - 20);
    // The veil darkens the backdrop.
    EXPECT_LT(plainGround.green(), 0x4F - 15);
}

} // namespace
} // namespace zd
