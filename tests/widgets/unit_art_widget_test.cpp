/*
 * Checks how a board tile for a unit is decided and then painted. The first tests ask for the
 * decisions as plain values: variant, border, glows, star, stats text and mana share. The rendered
 * ones paint a tile onto a dark ground and sample pixels at offsets from its corner. makeUnit
 * turns a TileSpec into a unit for both kinds, so a test changes just the fields it is about. Team
 * colours, the picture cache and the asset root are shared by the whole process, so tests that
 * depend on them set or clear them first.
 */
#include "widgets/unit_art_widget.h"

#include "game/core/models/unit_on_board.h"
#include "game/core/team_colors.h"
#include "game/test_board.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "support/test_cards.h"
#include "widget_test_support.h"
#include "widgets/art_loader.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace zd {
namespace {

constexpr QRgb kAmber = 0xFFFFC107;
constexpr QRgb kBlue = 0xFF2196F3; // player 1 before any match assigns colours
constexpr QRgb kRed = 0xFFF44336;  // player 2 likewise

// A unit of player 1 with 7 hit points, attack 3 on its first basic-attack type and 2 of 4 mana.
struct TileSpec {
    std::string id = "lantern_warden";
    UnitCategory category = UnitCategory::unit;
    std::optional<Player> owner = Player::player1;
    // Zero or less leaves the type out of the attack map altogether, instead of storing a zero.
    int64_t firstAttack = 3;
    bool listsAttackTypes = true;
    bool startingUnit = false;
    int64_t maxMana = 4;
    int64_t mana = 2;
    // Left empty, makeUnit adds no CardArt to the card.
    std::string art;
};

std::shared_ptr<UnitOnBoard> makeUnit(const TileSpec& spec) {
    auto card = std::make_shared<CardModel>(*test::plainCard(spec.id));
    card->stats->hp = 7;
    card->stats->maximumMana = spec.maxMana;
    if (spec.startingUnit) {
        card->is_starting_unit = true;
    }
    if (!spec.art.empty()) {
        CardArt art;
        art.imagePath = spec.art;
        card->art = art;
    }
    auto unit = std::make_shared<UnitOnBoard>(card, spec.id, spec.owner, Position(0, 0),
                                              UnitOptions{}.withCategory(spec.category));
    unit->currentMana = spec.mana;
    // Whatever attack types the new unit already carries are dropped first, so the figures shown
    // depend on the spec alone.
    unit->basicAttackManifests.clear();
    unit->manifestAtk = StatMap{};
    if (spec.listsAttackTypes) {
        unit->basicAttackManifests = {"fire", "frost"};
        if (spec.firstAttack > 0) {
            unit->manifestAtk.insert_or_assign("fire", spec.firstAttack);
        }
        // Listed second with 9, so that a tile which took the highest attack or the last type
        // would show 9 and fail.
        unit->manifestAtk.insert_or_assign("frost", 9);
    }
    return unit;
}

// ---- the rules ----

TEST(UnitArt, VariantBorderGlowStarAndBarTable) {
    TeamColors::resetForTesting();
    // Each set below, except canAct and every, pairs the flag that should win with a weaker one,
    // so one row tests one step of the ranking. Chained together they give tribute selected,
    // tribute target, attack target, targeted, can act; acting is tied only to attack target, and
    // moving only to can act.
    UnitArtFlags acting;
    acting.isActing = true;
    acting.isAttackTarget = true;
    UnitArtFlags moving;
    moving.isMoving = true;
    moving.canAct = true;
    UnitArtFlags tributeSelected;
    tributeSelected.isTributeSelected = true;
    tributeSelected.isTributeTarget = true;
    UnitArtFlags tributeTarget;
    tributeTarget.isTributeTarget = true;
    tributeTarget.isAttackTarget = true;
    UnitArtFlags attackTarget;
    attackTarget.isAttackTarget = true;
    attackTarget.isTargeted = true;
    UnitArtFlags targeted;
    targeted.isTargeted = true;
    targeted.canAct = true;
    UnitArtFlags canAct;
    canAct.canAct = true;
    // Starts from acting, which already has the attack-target flag, and switches on the other
    // five, so all seven flags used here are set.
    UnitArtFlags every = acting;
    every.isMoving = every.isTargeted = every.isTributeTarget = every.isTributeSelected = every.canAct = true;

    struct Row {
        const char* what;
        TileSpec spec;
        UnitArtFlags flags;
        UnitArtVariant variant;
        QRgb border;
        double width;
        int glows;
        bool star;
        bool bar;
    };
    // Category and id are set apart because the castle is told by its id: castle_building gives
    // the castle variant for the unit, building and champion categories alike.
    const auto unit = [](UnitCategory category, std::string id = "lantern_warden") {
        TileSpec spec;
        spec.category = category;
        spec.id = std::move(id);
        return spec;
    };
    TileSpec starting = unit(UnitCategory::unit);
    starting.startingUnit = true;
    TileSpec noMana = unit(UnitCategory::unit);
    // A maximum of 0 keeps the unit variant but hides the bar, though the current mana is still 2.
    noMana.maxMana = 0;
    TileSpec buildingArt = unit(UnitCategory::building);
    buildingArt.art = "assets/card_art/somewhere.png";
    TileSpec enemy = unit(UnitCategory::unit);
    enemy.owner = Player::player2;

    const Row rows[] = {
        {"acting beats attack target", unit(UnitCategory::unit), acting, UnitArtVariant::unit, kAmber, 3, 3, false,
         true},
        {"moving beats can act", unit(UnitCategory::unit), moving, UnitArtVariant::unit, 0xFF18FFFF, 2, 1, false, true},
        {"tribute chosen beats candidate", unit(UnitCategory::unit), tributeSelected, UnitArtVariant::unit, 0xFFF44336,
         3, 3, false, true},
        {"tribute candidate beats attack target", unit(UnitCategory::unit), tributeTarget, UnitArtVariant::unit,
         0xFFFF5252, 2, 2, false, true},
        {"attack target beats spell target", unit(UnitCategory::unit), attackTarget, UnitArtVariant::unit, 0xFFFFEB3B,
         3, 3, false, true},
        {"spell target beats can act", unit(UnitCategory::unit), targeted, UnitArtVariant::unit, 0xFFE040FB, 3, 2,
         false, true},
        {"can act", unit(UnitCategory::unit), canAct, UnitArtVariant::unit, 0xFF69F0AE, 2, 1, false, true},
        {"no flag: owner colour", unit(UnitCategory::unit), {}, UnitArtVariant::unit, kBlue, 1, 0, false, true},
        {"no flag, other side", enemy, {}, UnitArtVariant::unit, kRed, 1, 0, false, true},
        {"champion gets the star", unit(UnitCategory::champion), {}, UnitArtVariant::unit, kBlue, 1, 0, true, true},
        {"starting unit gets the star", starting, {}, UnitArtVariant::unit, kBlue, 1, 0, true, true},
        {"no maximum mana, no bar", noMana, {}, UnitArtVariant::unit, kBlue, 1, 0, false, false},
        {"castle keeps its state", unit(UnitCategory::unit, "castle_building"), acting, UnitArtVariant::castle, kAmber,
         3, 3, false, false},
        {"castle whatever its category", unit(UnitCategory::building, "castle_building"), canAct,
         UnitArtVariant::castle, 0xFF69F0AE, 2, 1, false, false},
        {"champion castle has no star",
         unit(UnitCategory::champion, "castle_building"),
         {},
         UnitArtVariant::castle,
         kBlue,
         1,
         0,
         false,
         false},
        {"building ignores every flag", unit(UnitCategory::building), every, UnitArtVariant::building, 0xFF5C4A3D, 1.5,
         0, false, false},
        {"building with art", buildingArt, every, UnitArtVariant::buildingWithArt, 0xFF5C4A3D, 2, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto tile = makeUnit(row.spec);
        const UnitArt art(*tile, row.flags);
        EXPECT_EQ(art.variant(), row.variant);
        const UnitArtFrame frame = art.frame();
        EXPECT_EQ(frame.color.rgba(), row.border);
        EXPECT_DOUBLE_EQ(frame.width, row.width);
        EXPECT_EQ(static_cast<int>(frame.glows.size()), row.glows);
        EXPECT_EQ(art.showsLeaderStar(), row.star);
        EXPECT_EQ(art.showsManaBar(), row.bar);
    }
}

TEST(UnitArt, ActingGlowsAreAmberWhiteOrangeInDrawingOrder) {
    UnitArtFlags flags;
    flags.isActing = true;
    const UnitArtFrame frame = UnitArt::stateFrame(flags, Qt::black);
    // Stops the test on a wrong count, since the lines below index glows 0 to 2 directly.
    ASSERT_EQ(frame.glows.size(), 3u);
    // This is kAmber at 95 % opacity. The two glows after it have colour and alpha compared apart,
    // with 0.01 of slack for the alpha.
    EXPECT_EQ(frame.glows[0].color, QColor::fromRgbF(1.0f, 0xC1 / 255.0f, 0x07 / 255.0f, 0.95f));
    EXPECT_DOUBLE_EQ(frame.glows[0].spread, 6);
    EXPECT_DOUBLE_EQ(frame.glows[0].blurRadius, 16);
    EXPECT_EQ(frame.glows[1].color.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(frame.glows[1].color.alphaF(), 0.7, 0.01);
    EXPECT_DOUBLE_EQ(frame.glows[1].spread, 3);
    EXPECT_DOUBLE_EQ(frame.glows[1].blurRadius, 12);
    EXPECT_EQ(frame.glows[2].color.rgb(), QColor::fromRgba(0xFFFF9800).rgb());
    EXPECT_NEAR(frame.glows[2].color.alphaF(), 0.6, 0.01);
}

TEST(UnitArt, StatsTextUsesTheFirstTypesEffectiveAttack) {
    struct Row {
        const char* what;
        int64_t firstAttack;
        bool listsTypes;
        const char* text;
    };
    const Row rows[] = {
        {"attack 3", 3, true, "3/7"},
        {"first type has no attack (the second's 9 is not used)", 0, true, "7"},
        {"no types at all", 0, false, "7"},
        {"attack 1", 1, true, "1/7"},
    };
    // The attack and its slash go together: 3 gives 3/7, while no first attack leaves just the hit
    // points, 7.
    for (const Row& row : rows) {
        TileSpec spec;
        spec.firstAttack = row.firstAttack;
        spec.listsAttackTypes = row.listsTypes;
        const auto unit = makeUnit(spec);
        EXPECT_EQ(UnitArt(*unit).statsText().toStdString(), row.text) << row.what;
    }

    // The strip shows what the unit strikes with: a socket's +1 ATK counts from the moment it applies.
    TileSpec spec;
    const auto unit = makeUnit(spec);
    // 12 is above the card's 7, which shows that the text follows the unit's current hit points
    // and not its card.
    unit->currentHp = 12;
    EXPECT_EQ(UnitArt(*unit).statsText().toStdString(), "3/12");
    // Only the socket layer changes and the attack map still says 3, so 3 + 1 = 4 shows that the
    // text reads the effective attack.
    unit->layer(StatLayerId::socket).atk = 1;
    EXPECT_EQ(unit->getEffectiveManifestAtk("fire"), 4);
    EXPECT_EQ(UnitArt(*unit).statsText().toStdString(), "4/12");
}

TEST(UnitArt, ManaBarShareIsClampedAndHiddenWithoutMaximum) {
    struct Row {
        int64_t maxMana;
        int64_t mana;
        bool visible;
        double share;
    };
    // 2 of 4 is 0.5; 9 of 4 would be 2.25 and is cut to 1; -3 of 4 is raised to 0. A maximum of 0
    // or below hides the bar and gives a share of 0, even with 5 mana in hand.
    for (const Row& row : {Row{4, 2, true, 0.5}, Row{4, 9, true, 1.0}, Row{4, 0, true, 0.0}, Row{4, -3, true, 0.0},
                           Row{0, 5, false, 0.0}, Row{-1, 0, false, 0.0}}) {
        TileSpec spec;
        spec.maxMana = row.maxMana;
        spec.mana = row.mana;
        const auto unit = makeUnit(spec);
        const ManaBar bar(*unit);
        EXPECT_EQ(bar.visible(), row.visible) << row.maxMana << " " << row.mana;
        EXPECT_DOUBLE_EQ(bar.share(), row.share) << row.maxMana << " " << row.mana;
    }
    TileSpec spec;
    const auto unit = makeUnit(spec);
    // 5 is the bar's height and 12 its distance from the foot: 64 - 12 - 5 = 47 is the top edge.
    // One unit is left free at either side, so the width is 62.
    const QRectF track = ManaBar(*unit, 5, 12).trackRect(QRectF(0, 0, 64, 64));
    EXPECT_EQ(track, QRectF(1, 47, 62, 5));
}

TEST(UnitArt, NeutralUnitTakesItsKeptTeamsColourElseGrey) {
    auto state = test::openBoard(5);
    TeamColors::assign(*state);
    const QColor second = TeamColors::of(Player::player2);

    TileSpec spec;
    spec.owner = std::nullopt;
    const auto kept = makeUnit(spec);
    // The unit has no owner, yet it remembers a team; the colour is found through that id.
    kept->detachedTeamId = state->playerStateOrNull(Player::player2)->teamId;
    EXPECT_EQ(UnitArt(*kept).ownerColor(), second);
    EXPECT_EQ(UnitArt(*kept).frame().color, second);

    // No owner and no kept team: grey is the last resort.
    const auto lone = makeUnit(spec);
    EXPECT_EQ(UnitArt(*lone).ownerColor().rgba(), 0xFF9E9E9Eu);
    // The assigned colours would otherwise reach later tests in the same process. The checks above
    // are EXPECTs, which carry on after a failure, so this line is still reached.
    TeamColors::resetForTesting();
}

// ---- rendered ----

QImage renderTile(const UnitArt& art, int size, int margin) {
    // The margin on each side gives glows room to show: size 64 with margin 20 makes a 104 x 104
    // image with the tile at 20 to 83.
    QImage image(size + 2 * margin, size + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xFF202028));
    QPainter painter(&image);
    art.paint(painter, QRectF(margin, margin, size, size));
    painter.end();
    return image;
}

// Set below full white, so the softened edges of thin text and icons still count.
bool isWhitish(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }

void expectNear(QColor actual, QRgb expected, int tolerance, const char* what) {
    // Compares channel by channel and leaves alpha out; the tolerance absorbs tints and edge
    // smoothing.
    const QColor e = QColor::fromRgba(expected);
    EXPECT_NEAR(actual.red(), e.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), e.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), e.blue(), tolerance) << what;
}

TEST(UnitArtRendered, UnitTileBorderManaStripAndPip) {
    TeamColors::resetForTesting();
    clearArtCache();
    TileSpec spec;
    spec.category = UnitCategory::champion;
    const auto unit = makeUnit(spec);
    constexpr int m = 20;
    const QImage plain = renderTile(UnitArt(*unit), 64, m);
    test::saveShot(plain, "unit_tile_plain");

    // The border of width 1 in the owner colour, mid left edge.
    expectNear(plain.pixelColor(m, m + 32), kBlue, 12, "owner border");
    // Nothing outside the tile without a glow.
    EXPECT_EQ(plain.pixelColor(m - 4, m + 32).rgb(), QColor(0xFF202028).rgb());
    // The mana fill at the bar's left end (1 pixel in from the border, 12 above the foot).
    const int barY = m + 64 - 1 - 12 - 3;
    expectNear(plain.pixelColor(m + 3, barY), 0xFF4FC3F7, 30, "mana fill");
    // The bar's right end is the dark track: the unit has half its mana.
    const QColor track = plain.pixelColor(m + 60, barY);
    EXPECT_LT(track.blue(), 120) << "track";
    // The strip along the bottom: dark, with white text in it.
    const QRect strip(m + 2, m + 64 - 10, 60, 8);
    EXPECT_GT(test::countPixels(plain, strip, isWhitish), 4);
    EXPECT_LT(plain.pixelColor(m + 4, m + 64 - 5).lightness(), 90) << "strip";
    // The champion's amber star left of the numbers.
    EXPECT_GT(
        test::countPixels(plain, strip, [](QColor c) { return c.red() > 200 && c.green() > 140 && c.blue() < 90; }), 2);
    // The pip at the top right: owner colour inside a white rim.
    expectNear(plain.pixelColor(m + 64 - 1 - 1 - 3, m + 1 + 1 + 3), kBlue, 40, "pip");
    // The art fallback: the owner colour at 70 % under the tint, mid tile.
    const QColor middle = plain.pixelColor(m + 20, m + 20);
    EXPECT_GT(middle.blue(), middle.red() + 60) << "owner colour fill";

    UnitArtFlags acting;
    acting.isActing = true;
    acting.isAttackTarget = true;
    const QImage lit = renderTile(UnitArt(*unit, acting), 64, m);
    test::saveShot(lit, "unit_tile_acting");
    // Acting draws the border 3 wide, so offset 1 lies inside it, clear of the softened edge.
    expectNear(lit.pixelColor(m + 1, m + 32), kAmber, 12, "amber border");
    // The glow reaches outside the tile.
    const QColor outside = lit.pixelColor(m - 4, m + 32);
    EXPECT_GT(outside.red(), 120) << "glow";
}

// Who is who: on a Moon person's host the person's own unit wears blue and the Sun side's red,
// as the person's own panel card does.
TEST(UnitArtRendered, TheOwnSideIsBlueOnEveryHost) {
    auto state = test::openBoard(5);
    clearArtCache();
    TileSpec moon;
    moon.owner = Player::player2;
    TileSpec sun;
    constexpr int m = 20;
    // The second argument names the person on this host: player 2 turns blue and player 1 red, the
    // reverse of the colours before any match.
    TeamColors::assign(*state, Player::player2);
    // The unit is a temporary that lives until the end of the full expression, long enough for
    // renderTile to finish painting from it.
    const QImage own = renderTile(UnitArt(*makeUnit(moon)), 64, m);
    const QImage other = renderTile(UnitArt(*makeUnit(sun)), 64, m);
    test::saveShot(own, "unit_tile_moon_person_own");
    test::saveShot(other, "unit_tile_moon_person_opponent");
    expectNear(own.pixelColor(m, m + 32), kBlue, 12, "own border");
    expectNear(other.pixelColor(m, m + 32), 0xFFF44336, 12, "opponent border");
    TeamColors::resetForTesting();
}

TEST(UnitArtRendered, BuildingAndCastle) {
    TeamColors::resetForTesting();
    clearArtCache();
    constexpr int m = 10;
    UnitArtFlags every;
    every.isActing = every.isMoving = every.isTargeted = every.canAct = true;

    TileSpec block;
    block.category = UnitCategory::building;
    const auto building = makeUnit(block);
    const QImage plain = renderTile(UnitArt(*building, every), 48, m);
    test::saveShot(plain, "unit_tile_building");
    expectNear(plain.pixelColor(m + 4, m + 4), UnitArt::kStructureFill, 4, "structure fill");
    expectNear(plain.pixelColor(m, m + 24), UnitArt::kStructureFrame, 8, "structure frame");
    expectNear(plain.pixelColor(m + 24, m + 24), UnitArt::kStructureIcon, 8, "square icon");
    // No glow for any flag, no owner pip.
    EXPECT_EQ(plain.pixelColor(m - 3, m + 24).rgb(), QColor(0xFF202028).rgb());
    expectNear(plain.pixelColor(m + 48 - 5, m + 5), UnitArt::kStructureFill, 4, "no pip");

    TileSpec castleSpec;
    castleSpec.id = "castle_building";
    // The id outranks the category: this is still drawn as a castle, with glow and state border.
    castleSpec.category = UnitCategory::building;
    const auto castle = makeUnit(castleSpec);
    UnitArtFlags acting;
    acting.isActing = true;
    const QImage fort = renderTile(UnitArt(*castle, acting), 48, m);
    test::saveShot(fort, "unit_tile_castle");
    expectNear(fort.pixelColor(m + 1, m + 24), kAmber, 12, "castle keeps the state border");
    // Filled with the owner colour at 80 % over the dark ground.
    const QColor fill = fort.pixelColor(m + 6, m + 40);
    // kBlue's blue channel exceeds its red by 210; 80 % of that is 168, so asking for 80 allows
    // for what lies over and under the fill.
    EXPECT_GT(fill.blue(), fill.red() + 80);
    // The white castle icon and hit points in the middle.
    EXPECT_GT(test::countPixels(fort, QRect(m + 14, m + 10, 20, 28), isWhitish), 15);
    EXPECT_GT(fort.pixelColor(m - 4, m + 24).red(), 120) << "glow";
}

class UnitArtWithArt : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(assets.isValid());
        QDir().mkpath(assets.path() + "/assets/card_art");
        QImage art(40, 40, QImage::Format_ARGB32);
        art.fill(QColor(0, 220, 90));
        ASSERT_TRUE(art.save(assets.path() + "/assets/card_art/hut.png"));
        // The cache is cleared once the root points at the temporary folder, so that a picture
        // found under another root isn't used for the same path.
        AssetBundle::setInstanceRoot(assets.path().toStdString());
        clearArtCache();
        TeamColors::resetForTesting();
    }
    void TearDown() override {
        // The root is global to the process and the folder is deleted with the fixture, so it has
        // to point back before the next test.
        AssetBundle::setInstanceRoot(executableFolder());
        clearArtCache();
    }
    QTemporaryDir assets;
};

TEST_F(UnitArtWithArt, ArtCoversTheUnitAndSitsInsideTheStructureFrame) {
    constexpr int m = 10;
    TileSpec spec;
    spec.art = "assets/card_art/hut.png";
    const auto unit = makeUnit(spec);
    const QImage tile = renderTile(UnitArt(*unit), 64, m);
    test::saveShot(tile, "unit_tile_with_art");
    const QColor art = tile.pixelColor(m + 20, m + 14);
    EXPECT_GT(art.green(), 150) << "art under the tint";
    EXPECT_LT(art.red(), 60);

    TileSpec missing = spec;
    missing.art = "assets/card_art/not_there.png";
    const QImage fallback = renderTile(UnitArt(*makeUnit(missing)), 64, m);
    const QColor fill = fallback.pixelColor(m + 20, m + 14);
    EXPECT_GT(fill.blue(), fill.green() + 40) << "owner colour for art that does not load";

    spec.category = UnitCategory::building;
    const auto building = makeUnit(spec);
    const QImage hut = renderTile(UnitArt(*building), 50, m);
    test::saveShot(hut, "unit_tile_building_art");
    // The art fills the middle 80 %; the structure fill shows around it.
    EXPECT_GT(hut.pixelColor(m + 25, m + 20).green(), 150);
    // (under the subtle owner tint, blue at 5 % to 25 %)
    expectNear(hut.pixelColor(m + 3, m + 20), UnitArt::kStructureFill, 30, "fill around the art");
    // The smaller pip (5) at the top right, in the owner colour.
    const QColor pip = hut.pixelColor(m + 50 - 2 - 1 - 3, m + 2 + 1 + 2);
    EXPECT_GT(pip.blue(), pip.red() + 40) << "pip";
    // The hit-point strip with white text, no mana bar.
    EXPECT_GT(test::countPixels(hut, QRect(m + 2, m + 50 - 10, 46, 8), isWhitish), 3);
}

TEST(UnitArtWidgetRendered, TheWidgetPaintsTheTileInsideItsMargin) {
    TeamColors::resetForTesting();
    TileSpec spec;
    UnitArtWidget widget(makeUnit(spec));
    widget.resize(84, 84);
    widget.setGlowMargin(10);
    EXPECT_EQ(widget.tileRect(), QRectF(10, 10, 64, 64));
    const QImage image = test::renderWidget(widget, false);
    test::saveShot(image, "unit_art_widget");
    // No flag is set, so no glow is painted and the margin stays fully transparent.
    EXPECT_EQ(qAlpha(image.pixel(5, 40)), 0);
    expectNear(image.pixelColor(10, 40), kBlue, 12, "border at the tile's edge");
}

} // namespace
} // namespace zd
