/*
 * Drives socket pop-ups through a controller, an overlay on a 5 × 5 board and a manual clock, and
 * checks their placement, contents, entrance and removal. A test shows a notification on the
 * controller, drains the posted steps so that the overlay catches up, and finds the pop-up by its
 * key in shownNotifications(). Checks of painted pop-ups first advance the clock 400 ms, the
 * length of the entrance. A second fixture checks which folder card art is read from; it changes
 * process-wide settings and puts them back after each test.
 */
#include "widgets/socket_notification_overlay.h"

#include "config/app_mode_config.h"
#include "platform/asset_bundle.h"
#include "platform/files.h"
#include "platform/preferences.h"
#include "support/posted_steps.h"
#include "widget_test_support.h"
#include "widgets/material_icons.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace zd {
namespace {

// Builds a card whose id is also its name. Without art the card's art stays unset, while an empty
// string still gives it an art entry with an empty path, so tests can tell the two cases apart.
CardModelPtr card(const std::string& name, const std::string& type, const std::string& karma, int64_t cost = 3,
                  std::optional<std::string> art = std::nullopt) {
    auto made = std::make_shared<CardModel>();
    made->id = name;
    made->name = name;
    made->type = type;
    made->karma = karma;
    made->cost = cost;
    if (art) {
        CardArt shown;
        shown.imagePath = *art;
        made->art = shown;
    }
    return made;
}

class SocketOverlayTest : public test::ManualFrames {
protected:
    SocketOverlayTest() : board(5, 5, 64) {}

    // Kept out of the constructor so that a test can start notifications before the overlay
    // exists.
    SocketNotificationOverlay& makeOverlay() {
        overlay = std::make_unique<SocketNotificationOverlay>(
            controller, [this](const Position& at) { return board.cellRect(at).topLeft(); }, 64, &board);
        // The overlay covers the board exactly, so the cell corners the callback returns in board
        // coordinates are the overlay's coordinates too.
        overlay->setGeometry(board.rect());
        board.show();
        return *overlay;
    }

    SocketNotificationController controller{clock};
    test::GridBoard board;
    // Declared last, so it is destroyed first: the overlay goes while the board that is its parent
    // and the controller it was given are still alive.
    std::unique_ptr<SocketNotificationOverlay> overlay;
};

// The anchor is the cell's top-left corner and 64 the cell's size. The pop-up is centred across
// the cell and ends at the cell's top; if that would start above the screen it goes 8 below the
// cell instead. Then it is kept 4 from the side edges and within the screen's height.
TEST(SocketNotificationPopup, PlacementAboveTheCellBelowWhenNoRoomAndInsideTheScreen) {
    struct Case {
        const char* name;
        QPointF anchor;
        QSizeF screen;
        QRectF placed;
    };
    const QSizeF wide(800, 600);
    // For the first case, left is 300 + 32 - 70 = 262 and top is 300 - 180 = 120. Near the right
    // edge, 760 + 32 - 70 = 722 is cut to 800 - 140 - 4 = 656. On the short screen the place
    // below, 100 + 64 + 8 = 172, is pulled up to 200 - 180 = 20. Where the pop-up cannot fit at
    // all, the left margin of 4 and the top at 0 win.
    const std::vector<Case> cases{
        {"centred above a middle cell", {300, 300}, wide, {262, 120, 140, 180}},
        {"a top-row cell: 8 below the cell", {200, 8}, wide, {162, 80, 140, 180}},
        {"just room above", {200, 180}, wide, {162, 0, 140, 180}},
        {"near the right edge", {760, 300}, wide, {656, 120, 140, 180}},
        {"near the left edge", {0, 300}, wide, {4, 120, 140, 180}},
        {"below would leave a short screen", {300, 100}, {800, 200}, {262, 20, 140, 180}},
        {"a screen narrower than the pop-up", {50, 300}, {100, 600}, {4, 120, 140, 180}},
        {"a screen lower than the pop-up", {300, 50}, {800, 100}, {262, 0, 140, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SocketNotificationPopup::placement(c.anchor, 64, c.screen), c.placed);
    }
}

TEST(SocketNotificationPopup, ATallerPopUpIsPlacedByItsOwnHeight) {
    // Above the cell by its whole height and 8, below it when that leaves no room, and kept on a short screen.
    EXPECT_EQ(SocketNotificationPopup::placement({300, 300}, 64, {800, 600}, 240), QRectF(262, 52, 140, 248));
    // 200 - 248 is above the screen, so the top becomes 200 + 64 + 8 = 272.
    EXPECT_EQ(SocketNotificationPopup::placement({300, 200}, 64, {800, 600}, 240), QRectF(262, 272, 140, 248));
    // From 272 the pop-up would end at 520, past the screen's 400, so its top moves up to 400 -
    // 248 = 152.
    EXPECT_EQ(SocketNotificationPopup::placement({300, 200}, 64, {800, 400}, 240), QRectF(262, 152, 140, 248));
    // 120 + 8 = 128 is less than the reserved 180, so the place is the one a call without a height
    // gives.
    EXPECT_EQ(SocketNotificationPopup::placement({300, 300}, 64, {800, 600}, 120), QRectF(262, 120, 140, 180))
        << "a short pop-up keeps the reserved height";
}

TEST(MiniCardPreview, TheTypeIconByTheCardsType) {
    struct Case {
        const char* type;
        char16_t icon;
    };
    // A type with no icon of its own, the empty one included, gets the question mark; a missing
    // card is a different case, checked after the loop.
    for (const Case& c : {Case{"unit", MaterialIcons::person}, Case{"spell", MaterialIcons::autoFixHigh},
                          Case{"item", MaterialIcons::shield}, Case{"building", MaterialIcons::home},
                          Case{"equipment", MaterialIcons::helpOutline},
                          Case{"zerith_socket", MaterialIcons::helpOutline}, Case{"", MaterialIcons::helpOutline}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(MiniCardPreview::typeIconFor(card("c", c.type, "white")), c.icon);
    }
    EXPECT_EQ(MiniCardPreview::typeIconFor(nullptr), MaterialIcons::autoFixHigh) << "no card counts as a spell";
    // The icon font has every glyph the pop-ups draw.
    const QRawFont font = QRawFont::fromFont(MaterialIcons::font(24));
    ASSERT_TRUE(font.isValid());
    // A glyph the font lacks would not fail on its own when painted, so each one is asked for
    // here.
    for (const char16_t glyph :
         {MaterialIcons::person, MaterialIcons::autoFixHigh, MaterialIcons::shield, MaterialIcons::home,
          MaterialIcons::helpOutline, MaterialIcons::bolt, MaterialIcons::style}) {
        EXPECT_TRUE(font.supportsCharacter(QChar(glyph))) << std::hex << static_cast<int>(glyph);
    }
}

// Three notifications at three cells, one for each shape of content: no card and no text, a card
// with a text, and a name too long for its space.
TEST_F(SocketOverlayTest, WhatAPopUpHoldsFollowsItsCardAndText) {
    makeOverlay();
    controller.showNotification(nullptr, "Lonely Ward", std::nullopt, "neutral", {2, 2});
    controller.showNotification(card("Spare Parts", "equipment", "black"), "Spare Parts", "Mends a unit.", "black",
                                {2, 3});
    controller.showNotification(card("Ward", "unit", "white"),
                                "A socket whose name is far too long to fit on two short lines of the card", "Text",
                                "white", {3, 3});
    // The overlay takes up new notifications in a posted step, so before this call it would not
    // show them yet.
    test::drainPostedSteps();
    const auto& shown = overlay->shownNotifications();
    ASSERT_EQ(shown.size(), 3u);

    const SocketNotificationPopup* bare = overlay->popupFor(shown[0].first);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->preview().typeIcon(), MaterialIcons::autoFixHigh);
    EXPECT_FALSE(bare->preview().showsCost());
    EXPECT_FALSE(bare->descriptionBar().has_value());
    // The karma "neutral" and the unknown "other" must end in the same style, which shows that a
    // karma without its own colours falls back to a shared one.
    EXPECT_EQ(bare->event().style(), SocketNotificationStyle::forKarma("other")) << "slate colours";
    // The pop-ups lie over the board, so both they and the overlay must let mouse events through
    // to the cells beneath.
    EXPECT_TRUE(bare->testAttribute(Qt::WA_TransparentForMouseEvents));

    const SocketNotificationPopup* equipment = overlay->popupFor(shown[1].first);
    EXPECT_EQ(equipment->preview().typeIcon(), MaterialIcons::helpOutline);
    EXPECT_TRUE(equipment->preview().showsCost());
    ASSERT_TRUE(equipment->descriptionBar().has_value());
    EXPECT_GT(equipment->contentSize().height(), bare->contentSize().height());
    EXPECT_EQ(equipment->preview().art()->source(), CardArtBackground::Source::fallback) << "a card without art";

    // At a width of 124 the name is cut to two lines, and the second ends in an ellipsis to show
    // that text was dropped.
    const QStringList name = overlay->popupFor(shown[2].first)->preview().nameLines(124);
    ASSERT_EQ(name.size(), 2);
    EXPECT_TRUE(name[1].endsWith(QChar(0x2026))) << name[1].toStdString();
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(SocketOverlayTest, ALongEffectTextShowsWholeAndThePopUpGrowsForIt) {
    makeOverlay();
    const std::string longText =
        "When an enemy attacks a unit of yours, the attack is cancelled and the attacker takes "
        "2 damage; then this trap returns to its owner's hand.";
    controller.showNotification(card("Parry Sigil", "zerith_socket", "white"), "Parry Sigil", "Blocks.", "white",
                                {2, 2});
    controller.showNotification(card("Parry Sigil", "zerith_socket", "white"), "Parry Sigil", longText, "white",
                                {3, 3});
    test::drainPostedSteps();
    const auto& shown = overlay->shownNotifications();
    ASSERT_EQ(shown.size(), 2u);
    const SocketNotificationPopup* shortOne = overlay->popupFor(shown[0].first);
    const SocketNotificationPopup* longOne = overlay->popupFor(shown[1].first);
    ASSERT_TRUE(longOne->descriptionBar().has_value());
    const QStringList lines = longOne->descriptionBar()->lines(SocketNotificationPopup::kWidth);
    EXPECT_GT(lines.size(), 2);
    // Joining the lines with single spaces gives back the whole text only if the breaks fall at
    // spaces and no word is cut or lost.
    EXPECT_EQ(lines.join(' ').toStdString(), longText) << "every word, no ellipsis";
    EXPECT_GT(longOne->contentSize().height(), shortOne->contentSize().height());
    // The resting place must take its size from the content; a fixed size would cut off the longer
    // text.
    EXPECT_EQ(longOne->restingRect().size(), longOne->contentSize());
    clock.advance(400);
    test::saveShot(test::renderWidget(board), "socket_popup_long_effect_text");
}

// A and B start before the overlay exists, so it has to pick them up from the controller while it
// is being made. C makes three, the most shown at once, and D then removes A, the oldest, which
// leaves B at the front.
TEST_F(SocketOverlayTest, ALayerMadeWhileTwoRunShowsBothAtOnceAndAFourthPushesOutTheFirst) {
    controller.showNotification(nullptr, "A", std::nullopt, "white", {1, 1});
    controller.showNotification(nullptr, "B", std::nullopt, "black", {1, 3});
    makeOverlay();
    ASSERT_EQ(overlay->shownNotifications().size(), 2u) << "without waiting for an event";
    EXPECT_EQ(overlay->findChildren<SocketNotificationPopup*>().size(), 2u);

    controller.showNotification(nullptr, "C", std::nullopt, "white", {3, 1});
    controller.showNotification(nullptr, "D", std::nullopt, "white", {3, 3});
    test::drainPostedSteps();
    ASSERT_EQ(overlay->shownNotifications().size(), 3u);
    EXPECT_EQ(overlay->shownNotifications().front().second.socketName, "B");
    // Counts the child widgets as well as the list, so a pop-up left behind after its notification
    // was pushed out would be found.
    EXPECT_EQ(overlay->findChildren<SocketNotificationPopup*>().size(), 3u);

    clock.advance(1600);
    EXPECT_TRUE(overlay->shownNotifications().empty());
    EXPECT_TRUE(overlay->findChildren<SocketNotificationPopup*>().empty());
}

// The pop-up starts clear, at 0.6 of its size and half its own height away from its resting place,
// and all three values must end exactly at rest.
TEST_F(SocketOverlayTest, TheEntranceFadesSlidesAndGrowsOver400Ms) {
    makeOverlay();
    controller.showNotification(nullptr, "A", "Deals 2.", "white", {2, 2});
    test::drainPostedSteps();
    SocketNotificationPopup* popup = overlay->popupFor(overlay->shownNotifications().front().first);
    EXPECT_DOUBLE_EQ(popup->entranceOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(popup->entranceScale(), 0.6);
    EXPECT_DOUBLE_EQ(popup->entranceSlide(), popup->contentSize().height() / 2.0);
    clock.advance(200);
    // 200 ms is half of the entrance. An even pace would give exactly 0.5 opacity and a quarter of
    // the height left to slide, so these strict bounds need a curve that is quicker at the start.
    EXPECT_GT(popup->entranceOpacity(), 0.5);
    EXPECT_LT(popup->entranceSlide(), popup->contentSize().height() / 4.0);
    clock.advance(200);
    EXPECT_DOUBLE_EQ(popup->entranceOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(popup->entranceScale(), 1.0);
    EXPECT_DOUBLE_EQ(popup->entranceSlide(), 0.0);
    // At rest over the cell: centred across it, 180 above its top-left corner or 8 below it.
    const QRectF cell = board.cellRect({2, 2});
    const QRectF placed = SocketNotificationPopup::placement(cell.topLeft(), 64, QSizeF(board.size()));
    // Only the corners are compared, since placement gives an area at least 180 high while
    // restingRect has the size of the content.
    EXPECT_EQ(popup->restingRect().topLeft(), placed.topLeft());
}

TEST_F(SocketOverlayTest, AWhitePopUpForAShippedCardHasAGoldBannerOverItsPaintedArt) {
    const auto text = AssetBundle::instance().loadString("assets/cards/minor_arcana/socket_white_056.json");
    ASSERT_TRUE(text.has_value());
    const CardModelPtr ward = std::make_shared<const CardModel>(CardModel::fromJsonText(*text, "socket_white_056"));
    makeOverlay();
    // effects.front() needs the shipped card to have at least one effect. Position is row first,
    // then column, so {4, 0} is the bottom-left cell.
    controller.showNotification(ward, ward->name, ward->effects.front().description, ward->karma, {4, 0});
    controller.showNotification(card("Night Pact", "spell", "black", 4), "Night Pact", "Drains 2 from each foe.",
                                "black", {0, 4});
    test::drainPostedSteps();
    clock.advance(400);
    const QImage image = test::renderWidget(board);
    test::saveShot(image, "floats_socket_popups");

    const SocketNotificationPopup* white = overlay->popupFor(overlay->shownNotifications().front().first);
    const QRectF rest = white->restingRect();
    EXPECT_LT(rest.bottom(), board.cellRect({4, 0}).top()) << "above its bottom-row cell";
    EXPECT_EQ(rest.left(), 4) << "kept off the left edge";
    // The banner: gold.
    const QColor banner = image.pixelColor((rest.topLeft() + QPointF(20, 6)).toPoint());
    EXPECT_GT(banner.red(), 200);
    EXPECT_GT(banner.green(), 150);
    EXPECT_LT(banner.blue(), 90);
    // Under it the card's painted art, not the plain grey of the fallback.
    const double bannerHeight = TriggeredBanner(QColor(0xFFFFD700)).height();
    const QPoint artAt = (rest.topLeft() + QPointF(32, bannerHeight + 34)).toPoint();
    // Samples a 9 × 9 square, 81 pixels. A flat fill would give a single colour, so more than ten
    // means a real picture was drawn.
    std::set<QRgb> colours;
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            colours.insert(image.pixel(artAt + QPoint(dx, dy)));
        }
    }
    EXPECT_GT(colours.size(), 10u);

    // The black one, over the top-right cell, sits below it, pushed in from the right edge, with a
    // violet frame.
    const SocketNotificationPopup* black = overlay->popupFor(overlay->shownNotifications().back().first);
    // The top row has no room for 180 above it, so the pop-up starts under the 64 high cell with a
    // gap of 8.
    EXPECT_EQ(black->restingRect().top(), board.cellRect({0, 4}).top() + 64 + 8);
    // 144 is the pop-up's width of 140 and the margin of 4.
    EXPECT_EQ(black->restingRect().left(), board.width() - 144);
    const QColor violet = image.pixelColor((black->restingRect().topLeft() + QPointF(30, 6)).toPoint());
    EXPECT_GT(violet.blue(), 180);
    EXPECT_LT(violet.green(), 60);
}

// A folder of assets and a developer checkout, with one picture in each.
class CardArtTest : public ::testing::Test {
protected:
    // The same file name is red in the assets and blue in the checkout, so a painted pixel tells
    // which copy was read. The green picture exists only in the checkout, and the yellow one lies
    // outside both folders, where no path may reach it.
    void SetUp() override {
        writePicture(assets.path() + "/assets/card_art/knight.png", Qt::red);
        writePicture(checkout.path() + "/assets/card_art/knight.png", Qt::blue);
        writePicture(checkout.path() + "/assets/card_art/only_here.png", Qt::green);
        writePicture(outside.path() + "/secret.png", Qt::yellow);
        QFile broken(assets.path() + "/assets/card_art/broken.png");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        AssetBundle::setInstanceRoot(assets.path().toStdString());
        Preferences::instance().setString("dev_card_sync_root", checkout.path().toStdString());
    }
    // The asset root, the preference and the app mode belong to the whole process, so they are
    // reset here; otherwise later tests would look in temporary folders that are gone.
    void TearDown() override {
        Preferences::instance().remove("dev_card_sync_root");
        AssetBundle::setInstanceRoot(executableFolder());
        AppModeConfig::initialize("debug");
    }
    // Makes the folder first, because saving an image does not create one. The picture is 20 × 10,
    // twice as wide as high, so that the tests can tell filling a box from fitting inside it.
    static void writePicture(const QString& file, QColor color) {
        QDir().mkpath(QFileInfo(file).path());
        QImage image(20, 10, QImage::Format_ARGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(file));
    }

    QTemporaryDir assets;
    QTemporaryDir checkout;
    QTemporaryDir outside;
};

TEST_F(CardArtTest, TheArtComesFromTheAssetsOrInDebugBuildsTheDevelopersCheckoutAndNeverFromElsewhere) {
    using Source = CardArtBackground::Source;
    struct Case {
        const char* name;
        const char* mode;
        std::optional<std::string> path;
        Source source;
        QRgb colour = 0;
    };
    const std::string escape =
        "assets/../../" + QDir(assets.path()).relativeFilePath(outside.path()).toStdString() + "/secret.png";
    // For knight.png, which both folders hold, debug mode takes the checkout's copy and release
    // mode the asset. Paths that are missing, unreadable or outside the folders end in the
    // fallback and not in an error.
    const std::vector<Case> cases{
        {"no art", "debug", std::nullopt, Source::fallback},
        {"an empty path", "debug", "", Source::fallback},
        {"the developer's copy in debug", "debug", "assets/card_art/knight.png", Source::developerFile, 0xFF0000FF},
        {"only the developer has it", "debug", "assets/card_art/only_here.png", Source::developerFile, 0xFF00FF00},
        {"the assets in release", "release", "assets/card_art/knight.png", Source::asset, 0xFFFF0000},
        {"the developer's only copy is not used in release", "release", "assets/card_art/only_here.png",
         Source::fallback},
        {"a missing file", "debug", "assets/card_art/missing.png", Source::fallback},
        {"a file that is no picture", "release", "assets/card_art/broken.png", Source::fallback},
        {"a path out of the folder", "debug", escape, Source::fallback},
        {"an absolute path", "debug", (outside.path() + "/secret.png").toStdString(), Source::fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the art is built, since the mode decides whether the checkout may be used.
        AppModeConfig::initialize(c.mode);
        const CardArtBackground art(card("Knight", "unit", "white", 2, c.path));
        EXPECT_EQ(art.source(), c.source);
        QImage box(40, 40, QImage::Format_ARGB32_Premultiplied);
        box.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter painter(&box);
            art.paint(painter, QRectF(0, 0, 40, 40));
        }
        if (c.source == Source::fallback) {
            EXPECT_EQ(box.pixel(2, 2), 0xFF424242u);
        } else {
            EXPECT_EQ(box.pixel(20, 20), c.colour);
        }
        if (c.source == Source::asset) {
            // Filling the 40 × 40 box takes a scale of 4, 80 × 40 with the sides cut off. Fitting
            // inside it would give 40 × 20 and leave this corner clear.
            EXPECT_EQ(box.pixel(1, 1), c.colour) << "the asset covers the whole box";
        }
        if (c.source == Source::developerFile) {
            // At its own size of 20 × 10, a picture that covers (20, 20) cannot start above y =
            // 11, so a painted corner would mean it was enlarged.
            EXPECT_EQ(qAlpha(box.pixel(1, 1)), 0) << "the developer's file keeps its own size";
        }
    }
}

} // namespace
} // namespace zd
