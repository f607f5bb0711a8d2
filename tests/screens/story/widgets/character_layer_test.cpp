/*
 * Checks how the stage turns a cast and a speaker id into character cards: their look and name,
 * their place and stacking, their opacity and the picture drawn on them. Two free helpers build
 * the cast; the fixture puts a 1280 by 720 layer on a hand-driven clock, so a fade moves when a
 * test advances the time. A test usually hands a cast to setCharacters, advances the clock past
 * the fade where the speaker changed, then reads the sprites or renders the layer to an image.
 * Sprites are kept between calls for ids that stay, so pointers and draw counts carry over from
 * one step to the next.
 */
#include "screens/story/widgets/character_sprite.h"

#include "screens/story/widgets/stage_test_assets.h"
#include "support/manual_clock.h"
#include "widgets/ticker.h"

#include <QPainter>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace zd {
namespace {

using StageCast = std::vector<std::pair<std::string, CharacterDisplayConfig>>;

// Leaves speaking, scale and offset at their defaults; a test that wants other values sets them on
// the result.
CharacterDisplayConfig onStage(std::string id, CharacterPosition position, std::string expression = "neutral") {
    CharacterDisplayConfig config;
    config.characterId = std::move(id);
    config.expression = std::move(expression);
    config.position = position;
    return config;
}

// Keys each config by its own id and keeps the order given. That order matters: it decides who
// stands in front when two characters share a place.
StageCast castOf(std::initializer_list<CharacterDisplayConfig> configs) {
    StageCast cast;
    for (const auto& config : configs) {
        cast.emplace_back(config.characterId, config);
    }
    return cast;
}

class CharacterLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The ticker is shared by the whole process, so the clock has to be put in place before a
        // test starts a fade.
        Ticker::instance().useTimeSource(clock, [this] { return clock.now(); });
        Ticker::instance().setFrameIntervalMs(10);
        layer.resize(1280, 720);
        layer.show();
    }
    // The time source captures this fixture, so it is replaced while the fixture's clock still
    // exists.
    void TearDown() override { Ticker::instance().useRealTime(); }

    QImage render() {
        QImage image(layer.size(), QImage::Format_RGB32);
        // The dark fill shows through a translucent card, which is what makes a quiet one darker.
        // A channel of 224 at opacity 0.6 over this 48 gives 0.6 * 224 + 0.4 * 48, about 154.
        image.fill(QColor(0x30, 0x30, 0x30));
        QPainter painter(&image);
        layer.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // A point of a sprite's card in layer coordinates.
    QPoint cardSpot(const std::string& id, QPointF inCard) const {
        // The id must be on stage in exactly this spelling, as the result is used without a null
        // check. Adding the card rectangle's corner keeps the spot right even where the card does
        // not start at the sprite's own corner.
        const CharacterSprite* sprite = layer.sprite(id);
        return (QPointF(sprite->pos()) + sprite->cardRect().topLeft() + inCard).toPoint();
    }

    test::ManualClock clock;
    test::StageAssets assets;
    // Declared last and so destroyed first, while the clock and the assets are still there.
    CharacterLayer layer;
};

TEST(StageCharacters, TheStageTableByIdInLowerCaseAndNamesFromTheMetadata) {
    struct Row {
        const char* id;
        const char* key;
        const char* icon;
        QRgb color;
        const char* name;
    };
    const Row rows[] = {
        {"empress", "empress", "local_florist", 0xFF9C27B0, "The Empress III"},
        {"the_empress", "empress", "local_florist", 0xFF9C27B0, "The Empress"},
        {"fool", "fool", "sentiment_very_satisfied", 0xFFFFC107, "Zephyr 0 - The Fool"},
        {"THE_FOOL", "fool", "sentiment_very_satisfied", 0xFFFFC107, "THE FOOL"},
        {"the_magician", "magician", "auto_fix_high", 0xFF2196F3, "The Magician"},
        {"Magician", "magician", "auto_fix_high", 0xFF2196F3, "Cipher I - The Magician"},
        {"Eris", "eris", "auto_awesome", 0xFFE91E63, "Eris The Discord"},
        {"the_eris", "the_eris", "person", 0xFF9E9E9E, "The Eris"},
        {"old_man", "old_man", "person", 0xFF9E9E9E, "Old Man"},
        {"Guard", "guard", "person", 0xFF9E9E9E, "Guard"},
        // The narrator has no display name: the id formatted, the rest of each word unchanged.
        {"narrator", "narrator", "person", 0xFF9E9E9E, "Narrator"},
        {"player", "player", "person", 0xFF9E9E9E, "You"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The look ignores case and knows some ids with a leading "the_", but not all: "the_eris"
        // gets the generic grey person, not the look of "eris".
        const StageCharacterLook look = stageCharacterLook(row.id);
        EXPECT_EQ(look.key, row.key);
        EXPECT_EQ(look.icon, row.icon);
        EXPECT_EQ(look.color, row.color);
        // The name comes from the id as given, not from the look's key. "THE_FOOL" has the key
        // "fool" and yet is called "THE FOOL", its underscore turned into a space, while "fool"
        // gets its full metadata name.
        EXPECT_EQ(stageCharacterName(row.id), row.name);
    }
    // The folder is the look's key, so "the_empress" shares the pictures of "empress" and "Guard"
    // reads from a lower-case folder.
    EXPECT_EQ(stageCharacterPicturePath("the_empress", "serene"), "assets/story/characters/empress/serene.svg");
    EXPECT_EQ(stageCharacterPicturePath("Guard", "neutral"), "assets/story/characters/guard/neutral.svg");
}

TEST_F(CharacterLayerTest, TheLayerMakesFreshConfigsAndTheSpeakerIsMatchedExactly) {
    CharacterDisplayConfig eris = onStage("eris", CharacterPosition::left, "smirk");
    // What the input says about speaking, size and shift is not used.
    eris.isSpeaking = false;
    eris.scale = 2.0;
    eris.offset = QPointF(40, 40);
    CharacterDisplayConfig fool = onStage("fool", CharacterPosition::right);
    // Claims to speak although the speaker passed below is eris, so the flag must come out false.
    fool.isSpeaking = true;
    layer.setCharacters(castOf({eris, fool}), std::string("eris"));
    ASSERT_EQ(layer.sprites().size(), 2u);
    const CharacterDisplayConfig& shown = layer.sprite("eris")->config();
    EXPECT_EQ(shown.characterId, "eris");
    EXPECT_EQ(shown.expression, "smirk");
    EXPECT_EQ(shown.position, CharacterPosition::left);
    EXPECT_TRUE(shown.isSpeaking);
    EXPECT_DOUBLE_EQ(shown.scale, 1.0);
    EXPECT_EQ(shown.offset, QPointF());
    EXPECT_FALSE(layer.sprite("fool")->config().isSpeaking);

    // "Eris" is not the speaker "eris"; no speaker leaves everyone quiet.
    layer.setCharacters(castOf({eris, fool}), std::string("Eris"));
    EXPECT_FALSE(layer.sprite("eris")->config().isSpeaking);
    layer.setCharacters(castOf({eris, fool}), std::nullopt);
    EXPECT_FALSE(layer.sprite("eris")->config().isSpeaking);

    // No characters: nothing on stage.
    layer.setCharacters({}, std::nullopt);
    EXPECT_TRUE(layer.sprites().empty());
}

TEST_F(CharacterLayerTest, FivePlacesAlongTheBottomAndLaterOnesInFront) {
    // Cards are 300 by 500 and stand on the bottom edge: 720 - 500 = 220. The centre is (1280 -
    // 300) / 2 = 490, the right one keeps 50 from the edge, 1280 - 50 - 300 = 930, and the far
    // right one none, 980.
    const QSizeF size(1280, 720);
    EXPECT_EQ(CharacterLayer::cardRectAt(CharacterPosition::farLeft, size), QRectF(0, 220, 300, 500));
    EXPECT_EQ(CharacterLayer::cardRectAt(CharacterPosition::left, size), QRectF(50, 220, 300, 500));
    EXPECT_EQ(CharacterLayer::cardRectAt(CharacterPosition::center, size), QRectF(490, 220, 300, 500));
    EXPECT_EQ(CharacterLayer::cardRectAt(CharacterPosition::right, size), QRectF(930, 220, 300, 500));
    EXPECT_EQ(CharacterLayer::cardRectAt(CharacterPosition::farRight, size), QRectF(980, 220, 300, 500));

    // Given out of order, two of them at the left.
    layer.setCharacters(
        castOf({onStage("guard", CharacterPosition::farRight), onStage("eris", CharacterPosition::left),
                onStage("fool", CharacterPosition::left), onStage("empress", CharacterPosition::farLeft)}),
        std::nullopt);
    const auto sprites = layer.sprites();
    ASSERT_EQ(sprites.size(), 4u);
    // Back to front: the places in their order, and at one place the host's order.
    EXPECT_EQ(sprites[0]->config().characterId, "empress");
    EXPECT_EQ(sprites[1]->config().characterId, "eris");
    EXPECT_EQ(sprites[2]->config().characterId, "fool");
    EXPECT_EQ(sprites[3]->config().characterId, "guard");
    // Qt paints siblings in child order, so a later index means in front. This checks the real
    // stacking, not just the list that sprites() returns.
    const QObjectList& children = layer.children();
    EXPECT_LT(children.indexOf(layer.sprite("eris")), children.indexOf(layer.sprite("fool")));
    EXPECT_LT(children.indexOf(layer.sprite("empress")), children.indexOf(layer.sprite("eris")));
    // The two at the left stand on the same spot, on the bottom.
    EXPECT_EQ(cardSpot("eris", {}), QPoint(50, 220));
    EXPECT_EQ(cardSpot("fool", {}), QPoint(50, 220));
    EXPECT_EQ(cardSpot("guard", {}), QPoint(980, 220));

    // A resize moves them with the edges.
    layer.resize(1600, 900);
    // 1600 - 300 = 1300 and 900 - 500 = 400: the card keeps its size and follows the right and
    // bottom edges.
    EXPECT_EQ(cardSpot("guard", {}), QPoint(1300, 400));
}

TEST_F(CharacterLayerTest, OnlyTheOpacityMovesAndItCrossesOverWithinAFifthOfASecond) {
    const StageCast cast =
        castOf({onStage("eris", CharacterPosition::left), onStage("fool", CharacterPosition::right)});
    layer.setCharacters(cast, std::string("eris"));
    CharacterSprite* eris = layer.sprite("eris");
    CharacterSprite* fool = layer.sprite("fool");
    // They appear at once at their opacity.
    EXPECT_DOUBLE_EQ(eris->cardOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(fool->cardOpacity(), 0.6);
    EXPECT_FALSE(eris->isFading());

    layer.setCharacters(cast, std::string("fool"));
    // The same sprites, now fading.
    EXPECT_EQ(layer.sprite("eris"), eris);
    EXPECT_EQ(layer.sprite("fool"), fool);
    // Half of the 200 ms fade: both cards meet at 0.8, midway between 0.6 and 1.0.
    clock.advance(100);
    EXPECT_NEAR(eris->cardOpacity(), 0.8, 0.05);
    EXPECT_NEAR(fool->cardOpacity(), 0.8, 0.05);
    // 210 ms in all, just past the end, so the final values can be compared exactly.
    clock.advance(110);
    EXPECT_DOUBLE_EQ(eris->cardOpacity(), 0.6);
    EXPECT_DOUBLE_EQ(fool->cardOpacity(), 1.0);
    EXPECT_FALSE(fool->isFading());

    // One who leaves goes at once; one who comes stands there at once.
    QPointer<CharacterSprite> leaving = eris;
    layer.setCharacters(
        castOf({onStage("fool", CharacterPosition::right), onStage("guard", CharacterPosition::center)}),
        std::string("fool"));
    EXPECT_EQ(layer.sprite("eris"), nullptr);
    // Accepts a sprite deleted at once as well as one hidden and deleted later. The guarded
    // pointer is needed because the plain one may dangle from here on.
    EXPECT_TRUE(leaving.isNull() || leaving->isHidden());
    ASSERT_NE(layer.sprite("guard"), nullptr);
    EXPECT_DOUBLE_EQ(layer.sprite("guard")->cardOpacity(), 0.6);
    EXPECT_EQ(cardSpot("guard", {}), QPoint(490, 220));
}

TEST_F(CharacterLayerTest, TheCardIsDrawnAgainOnlyWhenTheExpressionChanges) {
    layer.setCharacters(castOf({onStage("eris", CharacterPosition::center)}), std::string("eris"));
    render();
    CharacterSprite* eris = layer.sprite("eris");
    EXPECT_EQ(eris->cardDraws(), 1);
    layer.setCharacters(castOf({onStage("eris", CharacterPosition::center)}), std::nullopt);
    // Lets the fade to the quiet opacity run out, so the unchanged count covers a card whose
    // opacity has really moved.
    clock.advance(250);
    render();
    EXPECT_EQ(eris->cardDraws(), 1);
    layer.setCharacters(castOf({onStage("eris", CharacterPosition::center, "angry")}), std::nullopt);
    EXPECT_EQ(eris->config().expression, "angry");
    render();
    EXPECT_EQ(eris->cardDraws(), 2);
}

TEST_F(CharacterLayerTest, TheCardShowsTheAuthoredPictureForTheExpressionThenNeutralThenTheIcon) {
    assets.writeSvg("assets/story/characters/empress/serene.svg", 0xFFE0C0FF, 300, 500);
    assets.writeSvg("assets/story/characters/eris/neutral.svg", 0xFFFFC0E0, 300, 500);
    // Replaces the whole cast on each call, so the answer is about this one character.
    const auto pictureOf = [this](const std::string& id, const std::string& expression) {
        layer.setCharacters(castOf({onStage(id, CharacterPosition::center, expression)}), std::string(id));
        return layer.sprite(id)->showsPicture();
    };
    EXPECT_TRUE(pictureOf("the_empress", "serene"));
    // Empress has neither "stern" nor "neutral" here, so the icon is left.
    EXPECT_FALSE(pictureOf("the_empress", "stern"));
    // There is no "smirk", so the neutral picture steps in; the capital in the id does not matter
    // for the folder.
    EXPECT_TRUE(pictureOf("Eris", "smirk"));
    EXPECT_FALSE(pictureOf("fool", "neutral"));
    // An expression that climbs out of the assets folder reads nothing.
    assets.writeSvg("secret.svg", 0xFFFF0000, 300, 500);
    // Four steps up from the fool's folder lead to the folder that holds assets, just where the
    // picture above was written.
    EXPECT_FALSE(pictureOf("fool", "../../../../secret"));

    // She is made the speaker so that the card is opaque; at 0.6 the dark fill would pull the
    // colour far from the expected one.
    layer.setCharacters(castOf({onStage("the_empress", CharacterPosition::center, "serene")}),
                        std::string("the_empress"));
    const QImage image = render();
    test::saveStagePng(image, "characters_picture.png");
    // The picture fills the card, under its name band.
    EXPECT_TRUE(test::stageNear(image.pixelColor(cardSpot("the_empress", {150, 60})), 0xFFE0C0FF, 12));
}

TEST_F(CharacterLayerTest, RendersFiveCharactersWithTheSpeakerBrighterThanTheOthers) {
    // Five grey cards of the same kind, so only speaking sets one apart.
    const StageCast grey =
        castOf({onStage("guard_a", CharacterPosition::farLeft), onStage("guard_b", CharacterPosition::left),
                onStage("guard_c", CharacterPosition::center), onStage("guard_d", CharacterPosition::right),
                onStage("guard_e", CharacterPosition::farRight)});
    layer.setCharacters(grey, std::string("guard_c"));
    const QImage guards = render();
    test::saveStagePng(guards, "characters_grey.png");
    // Near the lower right corner of a 300 by 500 card.
    const QPointF spot(270, 470);
    const int speaker = test::stageBrightness(guards.pixelColor(cardSpot("guard_c", spot)));
    // Only cards that nothing covers at this spot are compared. The far left card's spot, x = 270,
    // lies under guard_b, which spans 50 to 350, and guard_d's, x = 1200, lies under guard_e,
    // which starts at 980.
    for (const char* other : {"guard_b", "guard_e"}) {
        EXPECT_GT(speaker, test::stageBrightness(guards.pixelColor(cardSpot(other, spot))) + 6) << other;
    }

    // The cast of the story, Eris speaking.
    const StageCast cast = castOf(
        {onStage("the_fool", CharacterPosition::farLeft), onStage("the_empress", CharacterPosition::left, "serene"),
         onStage("Eris", CharacterPosition::center, "smirk"), onStage("magician", CharacterPosition::right),
         onStage("old_man", CharacterPosition::farRight)});
    layer.setCharacters(cast, std::string("Eris"));
    clock.advance(250);
    const QImage speaking = render();
    test::saveStagePng(speaking, "characters_eris_speaking.png");
    layer.setCharacters(cast, std::string("magician"));
    // Both sprites are kept from the previous cast and now fade, so the picture has to wait until
    // the 200 ms are over.
    clock.advance(250);
    const QImage quiet = render();
    test::saveStagePng(quiet, "characters_magician_speaking.png");
    // The same spot of Eris's card: brighter while she speaks; the magician's the other way round.
    const QPoint eris = cardSpot("Eris", {150, 60});
    EXPECT_GT(test::stageBrightness(speaking.pixelColor(eris)), test::stageBrightness(quiet.pixelColor(eris)) + 6);
    // Close to the left edge because old_man stands in front from x = 980: the magician's card
    // starts at 930, so 950 is still uncovered, while the 150 used for Eris would land on the
    // other card.
    const QPoint magician = cardSpot("magician", {20, 60});
    EXPECT_GT(test::stageBrightness(quiet.pixelColor(magician)),
              test::stageBrightness(speaking.pixelColor(magician)) + 6);
    // Eris's card is pink: more red than green there.
    const QColor pink = speaking.pixelColor(eris);
    EXPECT_GT(pink.red(), pink.green() + 10);
}

} // namespace
} // namespace zd
