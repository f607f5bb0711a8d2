/*
 * Follows a dialogue box from its beat to the screen: speaker name and colours, typed text, clicks
 * and keys, focus and painting. Typing and the continue marker's pulse run on a clock the tests
 * advance by hand, so each state can be checked at an exact time. A tap means one of two things:
 * while the text is typing it completes the text, and afterwards it calls the completion callback.
 * New inputs are told apart by the beat's pointer, so the same pointer keeps the typing going
 * while an equal copy starts it over.
 */
#include "screens/story/widgets/dialogue_box.h"

#include "widgets/opacity_layer.h"
#include "widgets/ticker.h"
#include "widgets/widget_test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

// Speaker, text and effect are optional, so that a test can tell a missing value from an empty
// one.
StoryBeatPtr dialogueBeat(BeatType type, std::optional<std::string> speaker, std::optional<std::string> text,
                          std::optional<std::string> textEffect = std::nullopt) {
    StoryBeat beat;
    beat.type = type;
    beat.speaker = std::move(speaker);
    beat.text = std::move(text);
    beat.textEffect = std::move(textEffect);
    return std::make_shared<const StoryBeat>(std::move(beat));
}

// Each call makes a new beat object, which the box takes for another beat even when the words
// match. A test that wants the same beat twice must keep the pointer.
StoryBeatPtr typedBeat(std::string text) {
    return dialogueBeat(BeatType::dialogue, "eris", std::move(text), "typewriter");
}

// Compares each channel on its own, alpha included. The expected colour goes through fromRgba
// because QColor's constructor from a QRgb ignores the alpha. The default tolerance leaves room
// for rounding when a colour passes through HSL.
bool nearColor(const QColor& actual, QRgb expected, int tolerance = 2) {
    const QColor want = QColor::fromRgba(expected);
    return std::abs(actual.red() - want.red()) <= tolerance && std::abs(actual.green() - want.green()) <= tolerance &&
           std::abs(actual.blue() - want.blue()) <= tolerance && std::abs(actual.alpha() - want.alpha()) <= tolerance;
}

// Records the keys that reach it, so a test sees which keys the box lets through.
class KeyRecorder : public QWidget {
public:
    std::vector<int> keys;

protected:
    // The event is not handed to the base class, so a key that gets this far stops here and is
    // recorded once.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

class DialogueBoxTest : public test::ManualFrames {
protected:
    std::unique_ptr<DialogueBox> makeBox(StoryBeatPtr beat, Json variables = Json::object()) {
        // The box takes the fixture's clock, so typing moves only when a test advances it. It has
        // no parent and belongs to the caller, and its callback holds the fixture, which must
        // outlive it.
        auto box = std::make_unique<DialogueBox>(
            std::move(beat), [this] { ++completions; }, JsonValue(std::move(variables)), nullptr, &clock);
        box->resize(1248, 156);
        return box;
    }
    // One typing interval of the clock.
    void tick(int ticks = 1) { clock.advance(static_cast<int64_t>(ticks) * DialogueBox::kCharacterDelayMs); }

    // Counts the taps and keys that asked for the next beat. Those that merely complete the text
    // must leave it alone.
    int completions = 0;
};

TEST_F(DialogueBoxTest, SpeakerTagNameAndColoursFollowTheBeat) {
    struct Case {
        const char* name;
        BeatType type;
        std::optional<std::string> speaker;
        bool tag;
        const char* tagText;
        QRgb border;
        bool italic;
    };
    const Case cases[] = {
        {"Eris in any case", BeatType::dialogue, "Eris", true, "Eris The Discord", 0xFFA31042, false},
        {"the player", BeatType::dialogue, "player", true, "You", 0xFF367C39, false},
        {"a character outside the table", BeatType::dialogue, "old_man", true, "Old Man", 0xFF616161, false},
        {"the narrator named as a speaker", BeatType::dialogue, "narrator", true, "Narrator", 0xFF595959, false},
        {"a narrator beat with a speaker", BeatType::narrator, "eris", false, "", 0xFF757575, true},
        {"a narrator beat without one", BeatType::narrator, std::nullopt, false, "", 0xFF757575, true},
        {"a dialogue beat without a speaker", BeatType::dialogue, std::nullopt, false, "", 0xFF616161, false},
        {"an empty speaker", BeatType::dialogue, "", false, "", 0xFF616161, false},
    };
    // A speaker's border is the table colour darkened to lightness 0.35: the narrator's grey 0x9E
    // becomes 0.35 × 255 ≈ 89, or 0x59. A speaker outside the table gets 0x61, the same grey as a
    // missing speaker, and not its white metadata colour darkened, which would come to 0x59 as
    // well. A narrator beat ignores its speaker altogether and has its own grey, no tag and italic
    // text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = makeBox(dialogueBeat(c.type, c.speaker, "Words."));
        EXPECT_EQ(box->hasTag(), c.tag);
        EXPECT_EQ(box->tagText(), QString::fromUtf8(c.tagText));
        EXPECT_TRUE(nearColor(box->borderColor(), c.border)) << box->borderColor().name(QColor::HexArgb).toStdString();
        // Without a tag there is no tag colour worth checking; with one it must match the border.
        if (c.tag) {
            EXPECT_TRUE(nearColor(box->tagColor(), c.border));
        }
        EXPECT_EQ(box->isTextItalic(), c.italic);
    }
}

TEST_F(DialogueBoxTest, SpeakerNamesUseTheTableThenTheirOwnRule) {
    const std::pair<const char*, const char*> names[] = {
        {"ERIS", "Eris The Discord"}, {"narrator", "Narrator"},  {"NARRATOR", "Narrator"},
        {"old_man", "Old Man"},       {"darkLord", "Dark Lord"}, {"", ""},
    };
    for (const auto& [speaker, shown] : names) {
        // The narrator needs a rule of its own, since its display name in the character table is
        // empty. "NARRATOR" also becomes "Narrator", which the plain name formatting would not do,
        // as it keeps the capitals inside a word.
        EXPECT_EQ(DialogueBox::formatSpeakerName(QString::fromUtf8(speaker)), QString::fromUtf8(shown)) << speaker;
    }
    // Darkening keeps hue, saturation and opacity and sets the lightness.
    const QColor eris = DialogueBox::speakerColor("eris").toHsl();
    const QColor table = QColor::fromRgba(0xFFE91E63).toHsl();
    // The table's pink has a lightness of about 0.52, so this shows that the colour really was
    // darkened, while the next two checks show that nothing else about it moved.
    EXPECT_NEAR(eris.lightnessF(), 0.35, 0.01);
    EXPECT_NEAR(eris.hslHueF(), table.hslHueF(), 0.01);
    EXPECT_NEAR(eris.hslSaturationF(), table.hslSaturationF(), 0.01);
    EXPECT_EQ(eris.alpha(), 255);
}

TEST_F(DialogueBoxTest, TypewriterShowsOneMoreLetterPerTickAndLeavesTypingOneTickAfterTheEnd) {
    const std::string text(40, 'a');
    auto box = makeBox(typedBeat(text));
    EXPECT_TRUE(box->isTyping());
    EXPECT_EQ(box->displayedText(), "");
    EXPECT_EQ(box->markerOpacity(), 0);
    tick();
    EXPECT_EQ(box->displayedText(), "a");
    tick(38);
    // One tick and then 38 more make 39 letters, one short of the whole text.
    EXPECT_EQ(box->lettersShown(), 39);
    tick();
    // 40 ticks, 1.2 s: the whole text shows, and the box still types.
    EXPECT_EQ(clock.now(), 1200);
    EXPECT_EQ(box->displayedText(), QString::fromStdString(text));
    EXPECT_TRUE(box->isTyping());
    EXPECT_EQ(box->markerOpacity(), 0);
    // Tick 41 finds no letter left to add, and that is what ends the typing. The marker appears
    // now and not with the last letter.
    tick();
    EXPECT_FALSE(box->isTyping());
    EXPECT_GT(box->markerOpacity(), 0);
    tick(10);
    EXPECT_EQ(box->displayedText(), QString::fromStdString(text));
}

// The continue marker pulses in even steps from faint to full and back, so it is repainted only
// when it shows another opacity: 16 levels each way, however often frames come.
TEST_F(DialogueBoxTest, TheContinueMarkerPulsesInEvenStepsFromFaintToFullAndBack) {
    // A beat without a text effect shows its text at once, so the marker pulses from the start.
    auto box = makeBox(dialogueBeat(BeatType::dialogue, "eris", "At once."));
    ASSERT_FALSE(box->isTyping());
    std::vector<double> shown = {box->markerOpacity()};
    // A second of 10 ms frames: half a second up and half a second down.
    for (int frame = 0; frame < 100; ++frame) {
        // Half a second for 15 steps is about 33 ms a level. Frames of 10 ms look at each level
        // about three times, so none is missed.
        clock.advance(10);
        if (box->markerOpacity() != shown.back()) {
            shown.push_back(box->markerOpacity());
        }
    }
    // Fifteen steps up and fifteen down, plus the starting value, make 31 entries. The bounds
    // allow two either way, for where in the pulse the second starts and ends.
    EXPECT_GE(shown.size(), 29U);
    EXPECT_LE(shown.size(), 33U);
    EXPECT_DOUBLE_EQ(*std::min_element(shown.begin(), shown.end()), 0.35);
    EXPECT_DOUBLE_EQ(*std::max_element(shown.begin(), shown.end()), 1.0);
    int turns = 0;
    for (size_t i = 1; i < shown.size(); ++i) {
        // One level at a time, up or down.
        EXPECT_NEAR(std::abs(shown[i] - shown[i - 1]), 0.65 / 15, 1e-9) << i;
        // A turn is a rise followed by a fall or the reverse. Seeing one takes three values, hence
        // the start at the third.
        if (i >= 2 && (shown[i] > shown[i - 1]) != (shown[i - 1] > shown[i - 2])) {
            ++turns;
        }
    }
    EXPECT_GE(turns, 1);
}

// The marker shows its pulse's next step on a paced frame, the repaint the scene behind it takes
// its own clock's changes in, at the level of that frame: every level still shows on the way.
TEST_F(DialogueBoxTest, TheContinueMarkerTakesItsStepsOnPacedFrames) {
    auto box = makeBox(dialogueBeat(BeatType::dialogue, "eris", "At once."));
    ASSERT_FALSE(box->isTyping());
    // The layer's opacity is what is painted, while the box's markerOpacity is where the pulse
    // stands. Both are read here because the layer may lag behind between paced frames.
    const auto* marker = box->findChild<OpacityLayer*>("dialogueContinueMarker");
    ASSERT_NE(marker, nullptr);
    std::vector<double> shown = {marker->opacity()};
    int stepsOnPacedFrames = 0;
    for (int frame = 0; frame < 100; ++frame) {
        clock.advance(10);
        const bool paced = Ticker::instance().isPacedFrame();
        if (paced) {
            // On a paced frame the layer must have caught up with the pulse exactly. On other
            // frames no such match is asked for.
            EXPECT_DOUBLE_EQ(marker->opacity(), box->markerOpacity()) << frame;
        }
        if (marker->opacity() != shown.back()) {
            // A change seen on a frame that is not paced would mean a repaint of its own for the
            // marker, apart from the scene's.
            EXPECT_TRUE(paced) << frame;
            stepsOnPacedFrames += paced ? 1 : 0;
            shown.push_back(marker->opacity());
        }
    }
    // The same lower bound as for the pulse itself: waiting for paced frames must not cost a
    // level.
    EXPECT_GE(stepsOnPacedFrames, 29);
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_NEAR(std::abs(shown[i] - shown[i - 1]), 0.65 / 15, 1e-9) << i;
    }
}

TEST_F(DialogueBoxTest, OnlyTypewriterBeatsWithTextType) {
    for (const std::optional<std::string>& effect :
         {std::optional<std::string>(), std::optional<std::string>("fade"), std::optional<std::string>("Typewriter")}) {
        // The effect's name is matched exactly, so "Typewriter" with a capital shows the text at
        // once, just as "fade" or no effect does.
        auto box = makeBox(dialogueBeat(BeatType::dialogue, "eris", "At once.", effect));
        EXPECT_FALSE(box->isTyping());
        EXPECT_EQ(box->displayedText(), "At once.");
    }
    auto empty = makeBox(dialogueBeat(BeatType::dialogue, "eris", std::nullopt, "typewriter"));
    EXPECT_FALSE(empty->isTyping());
    EXPECT_EQ(empty->displayedText(), "");
    // With no text there is nothing to complete, so the very first click already asks for the next
    // beat.
    QTest::mouseClick(empty.get(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(completions, 1);
}

TEST_F(DialogueBoxTest, AClickWhileTypingFinishesTheTextAndTheNextOneAsksForTheNextBeat) {
    auto box = makeBox(typedBeat("A line typed out slowly."));
    tick(3);
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, QPoint(600, 100));
    EXPECT_FALSE(box->isTyping());
    EXPECT_EQ(box->displayedText(), "A line typed out slowly.");
    EXPECT_EQ(completions, 0);
    // Typing must have stopped with the click; ticks that come later may not alter the finished
    // text.
    tick(5);
    EXPECT_EQ(box->displayedText(), "A line typed out slowly.");
    // Anywhere on the box counts, the tag too.
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(completions, 1);
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, QPoint(600, 100));
    // The box does not remember that it has already asked. Each click on finished text calls the
    // callback again until new inputs arrive.
    EXPECT_EQ(completions, 2);
}

TEST_F(DialogueBoxTest, SpaceAndReturnAdvanceOncePerPressAndOtherKeysPassOn) {
    KeyRecorder parent;
    parent.resize(1280, 720);
    auto* box = new DialogueBox(
        dialogueBeat(BeatType::dialogue, "eris", "Hello."), [this] { ++completions; }, JsonValue(Json::object()),
        &parent, &clock);
    box->setGeometry(16, 548, 1248, 156);

    // The event is sent to the box directly, so no focus or active window is needed. Qt passes a
    // key the box ignores on to its parent, where the recorder picks it up.
    const auto press = [box](int key, bool autoRepeat = false, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(box, &event);
    };
    const auto release = [box](int key) {
        QKeyEvent event(QEvent::KeyRelease, key, {});
        QApplication::sendEvent(box, &event);
    };

    press(Qt::Key_Space);
    EXPECT_EQ(completions, 1);
    // Holding Space: its repeats count for nothing, nor does letting go.
    press(Qt::Key_Space, true);
    press(Qt::Key_Space, true);
    release(Qt::Key_Space);
    EXPECT_EQ(completions, 1);
    press(Qt::Key_Return);
    EXPECT_EQ(completions, 2);
    // The keypad's Enter and any other key reach the screen behind.
    press(Qt::Key_Enter, false, Qt::KeypadModifier);
    press(Qt::Key_A);
    EXPECT_EQ(completions, 2);
    // The two repeats of Space are left unhandled as well and so reach the parent, while the first
    // Space and Return were used up by the box. The release is missing because the recorder notes
    // presses alone.
    EXPECT_EQ(parent.keys, (std::vector<int>{Qt::Key_Space, Qt::Key_Space, Qt::Key_Enter, Qt::Key_A}));
}

TEST_F(DialogueBoxTest, TheSameBeatAgainChangesNothingAndAnotherBeatStartsOver) {
    const StoryBeatPtr beat = typedBeat("Twelve chars");
    auto box = makeBox(beat);
    tick(4);
    int calls = 0;
    box->setInputs(
        beat, [&calls] { ++calls; }, JsonValue(Json::object()));
    // The same pointer came back, so the four letters already typed stay and the next two ticks
    // bring them to six.
    EXPECT_TRUE(box->isTyping());
    EXPECT_EQ(box->lettersShown(), 4);
    tick(2);
    EXPECT_EQ(box->lettersShown(), 6);
    // A copy with the same contents is another beat: typing starts again.
    box->setInputs(
        typedBeat("Twelve chars"), [&calls] { ++calls; }, JsonValue(Json::object()));
    EXPECT_EQ(box->lettersShown(), 0);
    EXPECT_EQ(box->displayedText(), "");
    EXPECT_TRUE(box->isTyping());
    // The callback given last is the one called.
    box->handleTap();
    // The first tap completes the twelve letters and the second calls the callback, so two taps
    // give a single call. The callback from construction must stay silent, as it was replaced
    // along the way.
    box->handleTap();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(completions, 0);
}

TEST_F(DialogueBoxTest, TypedTextIsTheSubstitutedOneAndNeverSplitsACharacter) {
    auto box = makeBox(typedBeat("Hello {player_name}"), Json{{"player_name", "Ann"}});
    std::vector<QString> shown;
    // The loop leans on typing coming to an end by itself: a box that stayed in the typing state
    // would hang the test here.
    while (box->isTyping()) {
        tick();
        shown.push_back(box->displayedText());
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Hello Ann");
    for (const QString& text : shown) {
        // Each step must be a beginning of the substituted text, so neither the braces nor the
        // variable's name may flash up while typing.
        EXPECT_TRUE(QStringLiteral("Hello Ann").startsWith(text)) << text.toStdString();
    }
    // "Hello Ann" is 9 letters: 9 ticks, then the one that ends the typing.
    EXPECT_EQ(shown.size(), 10u);

    // An unknown reference stays as written.
    auto unknown = makeBox(dialogueBeat(BeatType::dialogue, "eris", "Hi {nobody}"));
    EXPECT_EQ(unknown->displayedText(), "Hi {nobody}");

    // The emoji takes two UTF-16 units in a QString, so this text has size 6 but five characters.
    // Typing by units would show half of a pair for one tick and need seven ticks in place of six.
    const QString emoji = QString::fromUtf8("Hi \xF0\x9F\x98\x80!");
    auto wide = makeBox(typedBeat(emoji.toStdString()));
    std::vector<QString> steps;
    while (wide->isTyping()) {
        tick();
        steps.push_back(wide->displayedText());
    }
    for (const QString& text : steps) {
        EXPECT_FALSE(!text.isEmpty() && text.back().isHighSurrogate()) << "half a character shown";
    }
    // Four characters before the emoji's end: "H", "Hi", "Hi ", "Hi 😀", "Hi 😀!", then the end.
    EXPECT_EQ(steps.size(), 6u);
    // The fourth tick brings in both halves of the emoji together.
    EXPECT_EQ(steps[3], QString::fromUtf8("Hi \xF0\x9F\x98\x80"));
}

TEST_F(DialogueBoxTest, TheBoxAsksForTheFocusAfterItIsFirstShownAndAfterANewBeat) {
    QWidget window;
    window.resize(1280, 720);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(0, 0, 10, 10);
    auto* box = new DialogueBox(
        dialogueBeat(BeatType::dialogue, "eris", "Hello."), [] {}, JsonValue(Json::object()), &window, &clock);
    box->setGeometry(DialogueBox::placementIn(window.size(), 1.0));
    window.show();
    // Focus can be checked only in a window that is really on screen, so the test stops here if
    // the window does not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    clock.advance(20);
    EXPECT_TRUE(box->hasFocus());

    other->setFocus();
    clock.advance(20);
    // The box does not take the focus back by itself while its beat stays the same; another widget
    // may hold it.
    EXPECT_FALSE(box->hasFocus());
    box->setInputs(
        dialogueBeat(BeatType::dialogue, "eris", "Again."), [] {}, JsonValue(Json::object()));
    // repaint() paints at once instead of waiting for the event loop, so the new beat has been
    // drawn before the clock moves on.
    box->repaint();
    clock.advance(20);
    EXPECT_TRUE(box->hasFocus());
}

TEST_F(DialogueBoxTest, RendersTheTagOnTheSpeakerColourAndWhiteText) {
    QWidget backdrop;
    backdrop.resize(1280, 720);
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, QColor(0xFF2E4A62));
    backdrop.setPalette(palette);
    auto* box = new DialogueBox(
        dialogueBeat(BeatType::dialogue, "eris", "The threads of fate are tangled tonight."), [] {},
        JsonValue(Json::object()), &backdrop, &clock);
    box->setGeometry(DialogueBox::placementIn(backdrop.size(), 1.0));
    clock.advance(300);
    const QImage image = test::renderWidget(backdrop);
    test::saveShot(image, "dialogue_box_tag");

    // The tag's geometry is relative to the box, and adding the box's position turns it into a
    // place in the picture of the backdrop.
    const QRect tag = box->findChild<QWidget*>("dialogueSpeakerTag")->geometry().translated(box->pos());
    // The tag's ground at its centre's edge (its text sits in the middle), the speaker colour.
    const QPoint tagGround(tag.left() + 6, tag.center().y());
    EXPECT_TRUE(nearColor(image.pixelColor(tagGround), 0xFFA31042, 3))
        << image.pixelColor(tagGround).name().toStdString();
    const QRect textArea = box->findChild<QWidget*>("dialogueText")->geometry().translated(box->pos());
    // Counting near-white pixels shows that the text was drawn in white without tying the test to
    // a font's exact shapes.
    const int white =
        test::countPixels(image, textArea, [](QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; });
    EXPECT_GT(white, 200);
    // The box is dark: the backdrop shows only faintly through it.
    const QPoint inside(box->x() + box->width() - 200, box->y() + box->boxRect().top() + 20);
    EXPECT_LT(image.pixelColor(inside).lightness(), 40);
    // The border is the speaker colour.
    const QPoint border(box->x() + box->width() / 2, box->y() + box->boxRect().bottom() - 1);
    EXPECT_TRUE(nearColor(image.pixelColor(border), 0xFFA31042, 12)) << image.pixelColor(border).name().toStdString();
}

// The continue marker's blink repaints only the marker's box: what it shows there is what a whole
// repaint shows, and the text is painted there only when its lines reach the box.
TEST_F(DialogueBoxTest, TheMarkersBlinkRepaintsItsBoxAsAWholeRepaintDoes) {
    struct Case {
        const char* name;
        std::string text;
        bool textPainted;
    };
    std::string filling;
    // Whole sentences are added until the text has at least 700 characters, enough for its lines
    // to reach down to the marker.
    while (filling.size() < 700) {
        filling += "The threads of fate are tangled tonight, and every one of them pulls. ";
    }
    const Case cases[] = {
        {"a short line", "The threads of fate are tangled tonight.", false},
        {"lines down to the marker", filling, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget backdrop;
        backdrop.resize(1280, 720);
        backdrop.setAutoFillBackground(true);
        QPalette palette = backdrop.palette();
        palette.setColor(QPalette::Window, QColor(0xFF2E4A62));
        backdrop.setPalette(palette);
        auto* box = new DialogueBox(
            dialogueBeat(BeatType::dialogue, "eris", c.text), [] {}, JsonValue(Json::object()), &backdrop, &clock);
        box->setGeometry(DialogueBox::placementIn(backdrop.size(), 1.0));
        clock.advance(300);
        const QImage before = test::renderWidget(backdrop);
        // The blink moves on: the marker shows another opacity.
        clock.advance(120);
        const QImage whole = test::renderWidget(backdrop);
        // Had the marker not changed, the comparison below would pass without proving anything, so
        // the test stops here. At about 33 ms a level, 120 ms move the pulse by several levels.
        ASSERT_NE(whole, before);

        const QRect marker = box->findChild<QWidget*>("dialogueContinueMarker")->geometry().translated(box->pos());
        // Starts from the old picture, so whatever the partial repaint leaves out keeps its old
        // pixels and would show as a difference from the whole repaint.
        QImage blink = before;
        // Read after the two whole renders, which may paint the text themselves, so that any
        // increase comes from the partial one.
        const int64_t textPaints = box->textPaintCount();
        // The region's top left corner is drawn at the given target point, so passing the marker's
        // own corner puts the pixels back where they came from.
        backdrop.render(&blink, marker.topLeft(), QRegion(marker),
                        QWidget::DrawChildren | QWidget::DrawWindowBackground);
        EXPECT_EQ(blink, whole);
        // The short line must not be painted again for a blink that does not touch it. The long
        // text must be, or its part under the marker would be lost.
        EXPECT_EQ(box->textPaintCount() > textPaints, c.textPainted);
    }
}

} // namespace
} // namespace zd
