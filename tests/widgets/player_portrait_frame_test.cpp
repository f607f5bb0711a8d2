/*
 * Checks the portrait frame in two ways: the first tests read colours, sizes and the chosen
 * content from its getters, the rendered ones draw it into an image and look at single pixels or
 * count pixels in small areas. A shared helper builds the inputs for a 160 × 120 frame, another an
 * AI character to go in it. The rendered tests place their sample points from frameRect(), as the
 * widget is larger than the frame to leave room for the glow.
 */
#include "widgets/player_portrait_frame.h"

#include "widget_test_support.h"
#include "widgets/ai_character_portrait.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zd {
namespace {

// The colours stay raw text here, so a test can hand the frame strings that do not parse, such as
// "zzz" or an empty one.
std::shared_ptr<AIPersonality> framePersonality(const std::string& primary, const std::string& accent) {
    auto p = std::make_shared<AIPersonality>();
    p->character.name = "Vela";
    p->character.title = "Keeper of the Tides";
    p->character.appearance.primaryColor = primary;
    p->character.appearance.accentColor = accent;
    return p;
}

// The width follows from height and ratio: 120 × 4/3 = 160. Without a personality the side counts
// as a human one and shows sideName; with one, the character's name takes its place.
PlayerPortraitFrameInputs side(bool red, bool active, AIPersonalityPtr who = nullptr) {
    PlayerPortraitFrameInputs in;
    in.personality = std::move(who);
    in.sideName = "Player One";
    in.isRedSide = red;
    in.height = 120;
    in.aspectRatio = 4.0 / 3.0;
    in.isActiveTurn = active;
    in.label = red ? "P2" : "P1";
    return in;
}

// Compares red, green and blue each on its own and leaves alpha out. The tolerance takes up what
// blending and antialiasing do to a drawn colour.
bool nearFrameColour(QColor actual, QRgb expected, int tolerance) {
    const QColor e = QColor::fromRgba(expected);
    return std::abs(actual.red() - e.red()) <= tolerance && std::abs(actual.green() - e.green()) <= tolerance &&
           std::abs(actual.blue() - e.blue()) <= tolerance;
}

TEST(PlayerPortraitFrame, ColoursBySideAndPersonality) {
    struct Row {
        const char* what;
        bool red;
        std::shared_ptr<AIPersonality> who;
        QRgb primary;
        QRgb accent;
        QRgb tag;
    };
    // Primary and accent fall back to the side's shades one by one when their text is bad or
    // empty, while the tag follows the side alone. Eight digits are read alpha first: "#80123456"
    // becomes 0x80123456.
    const Row rows[] = {
        {"human, red", true, nullptr, 0xFFEF5350, 0xFFEF9A9A, 0xFFC62828},
        {"human, blue", false, nullptr, 0xFF42A5F5, 0xFF90CAF9, 0xFF1565C0},
        {"personality colours, tag stays the side's", true, framePersonality("#123456", "#ABCDEF"), 0xFF123456,
         0xFFABCDEF, 0xFFC62828},
        {"bad primary, empty accent", false, framePersonality("zzz", ""), 0xFF42A5F5, 0xFF90CAF9, 0xFF1565C0},
        {"eight digits keep their alpha", false, framePersonality("#80123456", "#40ABCDEF"), 0x80123456, 0x40ABCDEF,
         0xFF1565C0},
    };
    // The comparison takes in the alpha byte, so a colour that lost its transparency on the way
    // would fail the last row.
    for (const Row& row : rows) {
        const PlayerPortraitFrame frame(side(row.red, false, row.who));
        EXPECT_EQ(frame.primaryColor().rgba(), row.primary) << row.what;
        EXPECT_EQ(frame.accentColor().rgba(), row.accent) << row.what;
        EXPECT_EQ(frame.tagColor().rgba(), row.tag) << row.what;
    }
    EXPECT_FALSE(PlayerPortraitFrame::parseColor("").has_value());
    EXPECT_FALSE(PlayerPortraitFrame::parseColor("#GG0000").has_value());

    // The character portrait reads the same bad text as grey, where the frame falls back to the side.
    const PlayerPortraitFrame frame(side(false, false, framePersonality("zzz", "")));
    // Colour text that does not parse costs the frame only the colours: the character is still
    // shown.
    ASSERT_NE(frame.characterPortrait(), nullptr);
    EXPECT_EQ(AICharacterPortrait::parseColor("zzz").rgba(), 0xFF9E9E9Eu);
}

TEST(PlayerPortraitFrame, BorderNameAndPortraitChoice) {
    const PlayerPortraitFrame resting(side(true, false));
    EXPECT_DOUBLE_EQ(resting.borderWidth(), 2);
    // rgb() sets alpha aside, so the hue is compared here and the 60 % opacity on its own below,
    // with room for rounding to the colour's stored steps.
    EXPECT_EQ(resting.borderColor().rgb(), QColor::fromRgba(0xFFEF5350).rgb());
    EXPECT_NEAR(resting.borderColor().alphaF(), 0.6, 0.01);
    const PlayerPortraitFrame active(side(true, true));
    EXPECT_DOUBLE_EQ(active.borderWidth(), 3);
    EXPECT_EQ(active.borderColor().rgba(), 0xFFEF9A9Au);
    EXPECT_EQ(active.frameRect().size(), QSizeF(160, 120));
    EXPECT_EQ(active.size(), resting.size()) << "the glow's room does not change with the turn";

    EXPECT_EQ(resting.displayName(), QStringLiteral("Player One"));
    EXPECT_EQ(resting.characterPortrait(), nullptr);
    const PlayerPortraitFrame computer(side(true, false, framePersonality("#123456", "#ABCDEF")));
    EXPECT_EQ(computer.displayName(), QStringLiteral("Vela"));
    ASSERT_NE(computer.characterPortrait(), nullptr);
    EXPECT_DOUBLE_EQ(computer.characterPortrait()->portraitSize(), 96);

    // Made without a parent; the frame takes it into its own widget tree, as the last check shows,
    // and so deletes it with itself. The test must not delete it too.
    auto* avatar = new QWidget;
    PlayerPortraitFrameInputs withAvatar = side(false, false, framePersonality("#123456", "#ABCDEF"));
    withAvatar.avatar = avatar;
    const PlayerPortraitFrame dressed(withAvatar);
    EXPECT_EQ(dressed.characterPortrait(), nullptr) << "the avatar wins over the character";
    EXPECT_TRUE(dressed.isAncestorOf(avatar));
}

// Renders over a mid-grey ground so both the dark frame and its glow show.
QImage renderFrame(PlayerPortraitFrame& frame) {
    QImage image(frame.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xFF303030));
    // DrawChildren without DrawWindowBackground keeps the widget from filling its own background,
    // so the grey ground stays visible around the frame.
    frame.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(PlayerPortraitFrameRendered, TagTurnPillAndPlaceholder) {
    PlayerPortraitFrame resting(side(true, false));
    const QImage off = renderFrame(resting);
    test::saveShot(off, "portrait_frame_resting");
    PlayerPortraitFrame active(side(true, true));
    const QImage on = renderFrame(active);
    test::saveShot(on, "portrait_frame_active");

    // One box serves both images, which works only while the resting and the active frame have the
    // same size and place.
    const QRectF box = active.frameRect();
    const int left = static_cast<int>(box.left());
    const int top = static_cast<int>(box.top());
    const int right = static_cast<int>(box.right());
    // The tag's box near the top left, in red 800, on either turn.
    EXPECT_TRUE(nearFrameColour(off.pixelColor(left + 2 + 6 + 2, top + 2 + 6 + 2), 0xFFC62828, 6));
    // The sample point moves in with the border, 2 wide at rest and 3 on the active turn: 2 + 6 +
    // 2 = 10 pixels from the corner before, 3 + 6 + 2 = 11 now.
    EXPECT_TRUE(nearFrameColour(on.pixelColor(left + 3 + 6 + 2, top + 3 + 6 + 2), 0xFFC62828, 6));
    // The green pill at the top right only on the active turn.
    const auto green = [](QColor c) { return c.green() > 150 && c.red() < 110 && c.blue() < 110; };
    const QRect pillArea(right - 60, top + 4, 56, 20);
    EXPECT_GT(test::countPixels(on, pillArea, green), 40);
    EXPECT_EQ(test::countPixels(off, pillArea, green), 0);
    // The frame: primary at 60 % (over black), and on the active turn the accent, glowing outside.
    const int mid = static_cast<int>(box.center().y());
    const QColor restingBorder = off.pixelColor(left, mid);
    // 0xEF is 239, and 60 % of it over black is about 143; the check takes 132 to 155.
    EXPECT_NEAR(restingBorder.red(), 0xEF * 0.6, 12);
    // One pixel in from the left is the middle of the 3 pixel border, clear of its blended edges.
    EXPECT_TRUE(nearFrameColour(on.pixelColor(left + 1, mid), 0xFFEF9A9A, 10));
    // Four pixels left of the frame lies the ground, so only a glow can make it brighter than in
    // the resting image.
    EXPECT_GT(on.pixelColor(left - 4, mid).red(), off.pixelColor(left - 4, mid).red() + 15) << "accent glow";
    // The faint person figure: red 400 at 15 % over the dark wash, in the middle.
    const QRect figure(static_cast<int>(box.center().x()) - 15, top + 40, 30, 30);
    // Red 400 has 156 more red than green, and 15 % of that is about 23: above the bar of 12,
    // which neutral greys stay under.
    EXPECT_GT(test::countPixels(on, figure, [](QColor c) { return c.red() > c.green() + 12; }), 50);
    // The name at the bottom left, white; without showName neither name nor title, the shade stays.
    const auto white = [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
    const QRect nameArea(left + 6, top + 95, 60, 20);
    EXPECT_GT(test::countPixels(on, nameArea, white), 10);
    // Differs from the active frame above in showName alone, so the same area can be searched for
    // white again.
    PlayerPortraitFrameInputs nameless = side(true, true);
    nameless.showName = false;
    PlayerPortraitFrame quiet(nameless);
    const QImage hidden = renderFrame(quiet);
    EXPECT_EQ(test::countPixels(hidden, nameArea, white), 0);
    // The ground's lightness is 48, so a value under 20 means the shade is painted there. The
    // point lies 5 pixels above the bottom edge, inside the 3 pixel border.
    EXPECT_LT(hidden.pixelColor(static_cast<int>(box.center().x()), top + 115).lightness(), 20) << "bottom shade";
}

TEST(PlayerPortraitFrameRendered, ComputerSideShowsItsCharacter) {
    // White as the accent lets the initial be counted by brightness, and the green primary would
    // show in the tag if the tag took its colour from the personality.
    PlayerPortraitFrameInputs in = side(false, true, framePersonality("#20C060", "#FFFFFF"));
    in.label = "P2";
    PlayerPortraitFrame frame(in);
    const QImage image = renderFrame(frame);
    test::saveShot(image, "portrait_frame_computer");
    // The search area covers rows 30 to 79 of the frame's 120, so the white name near the bottom
    // cannot add to the count.
    const QRectF box = frame.frameRect();
    // The initial of the colour fallback in the accent (white), in the middle of the frame.
    const QRect middle(static_cast<int>(box.center().x()) - 25, static_cast<int>(box.center().y()) - 30, 50, 50);
    EXPECT_GT(
        test::countPixels(image, middle, [](QColor c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; }),
        40);
    // The tag keeps blue 800 with a green personality.
    EXPECT_TRUE(nearFrameColour(image.pixelColor(static_cast<int>(box.left()) + 11, static_cast<int>(box.top()) + 11),
                                0xFF1565C0, 6));
}

} // namespace
} // namespace zd
