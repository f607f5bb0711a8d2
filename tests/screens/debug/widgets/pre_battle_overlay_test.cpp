/*
 * Tests the intro overlay that sets two players face to face before a match. The timeline and
 * scale tests call its static functions with plain numbers and need no widget. The others build an
 * overlay from the fixture's inputs, move a hand-driven clock forward, and then read the overlay's
 * accessors, count completion calls or sample pixels of a rendered image. The overlay takes its
 * inputs at construction, so a test that varies them sets the fixture's fields first and builds a
 * new overlay each time.
 */
#include "screens/debug/widgets/pre_battle_overlay.h"

#include "game/core/models/player_state.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "support/saved_avatar.h"
#include "support/test_cards.h"
#include "widgets/widget_test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd {
namespace {

std::shared_ptr<AIPersonality> personality(const std::string& name) {
    auto p = std::make_shared<AIPersonality>();
    p->id = name;
    p->character.name = name;
    p->character.appearance.primaryColor = "#6A3FB5";
    p->character.appearance.accentColor = "#FFD040";
    return p;
}

CardModelPtr artCard(const std::string& name, const std::string& path, bool temp) {
    auto card = test::namedCard(name, "unit");
    card->art = CardArt{path, temp};
    return card;
}

// Owns both player states and the inputs that point into them, so an overlay made locally in a
// test body is gone before the states are. Side one is a fully equipped human, side two a computer
// player with fewer things to show.
class PreBattleOverlayTest : public test::ManualFrames {
protected:
    PreBattleOverlayTest()
        : one(artCard("Aurelion the Dawnwarden", "assets/card_art/major_arcana/hero_queen_hearts.jpg", true), {},
              Player::player1, "Kael"),
          two(test::namedCard("Nyx", "unit"), {}, Player::player2, "Vela") {
        // Deck and hand are counted together: 20 and 5 give the 25 cards a test expects for this
        // side.
        one.deck = test::namedCards(20, "d");
        one.hand = test::namedCards(5, "h");
        one.castleCard = artCard("Sunspire Keep", "assets/card_art/major_arcana/castle_king_hearts.jpg", true);
        one.relicCard = test::namedCard("Ember Crown", "relic");
        // No castle or relic is set here, which gives the tests a side whose two pointers must
        // come out null.
        two.deck = test::namedCards(18, "e");
        inputs.player1 = &one;
        inputs.player2 = &two;
        inputs.player1Name = "Kael";
        inputs.player2Name = "Vela the Moonlit";
        inputs.player1IsHuman = true;
        inputs.player2Personality = personality("Vela");
    }

    PlayerState one;
    PlayerState two;
    PreBattleIntroInputs inputs;
};

TEST(PreBattleOverlayTimeline, FollowsItsSegments) {
    struct Row {
        // Progress is a fraction of the whole run, from 0 at its start to 1 at its end.
        double progress;
        PreBattleOverlay::Frame expected;
    };
    // Within the hold every value rests; at both ends the sides are outside and faded.
    const std::vector<Row> rows{
        {0.0, {0, -100, 100, 0}}, {0.3, {1, 0, 0, 1.0}},    {0.5, {1, 0, 0, 1.0}},
        {0.7, {1, 0, 0, 1.0}},    {1.0, {0, -100, 100, 0}},
    };
    for (const Row& row : rows) {
        const PreBattleOverlay::Frame f = PreBattleOverlay::frameAt(row.progress);
        EXPECT_NEAR(f.fade, row.expected.fade, 1e-9) << row.progress;
        EXPECT_NEAR(f.leftSlide, row.expected.leftSlide, 1e-9) << row.progress;
        EXPECT_NEAR(f.rightSlide, row.expected.rightSlide, 1e-9) << row.progress;
        EXPECT_NEAR(f.vsScale, row.expected.vsScale, 1e-9) << row.progress;
    }
    // The badge pops past its size once, then settles; the fade only rises while coming in.
    double peak = 0;
    double lastFade = 0;
    // Steps through progress 0 to 0.2 in thousandths, which is the entrance only. The rows above
    // already show everything at rest by 0.3.
    for (int i = 0; i <= 200; ++i) {
        const PreBattleOverlay::Frame f = PreBattleOverlay::frameAt(i / 1000.0);
        peak = std::max(peak, f.vsScale);
        // The tiny slack lets equal neighbouring values differ by rounding without failing the
        // check for a falling fade.
        EXPECT_GE(f.fade, lastFade - 1e-12);
        lastFade = f.fade;
    }
    // The tolerance is wide because sampling in steps can miss the exact top of the curve.
    EXPECT_NEAR(peak, 1.2, 0.01);
}

// The rows agree with the smaller of width / 1920 and height / 1080, held between 0.4 and 1. For
// example, 1280 x 720 gives 2/3 on both axes, while 320 x 200 would give about 0.17 and is raised
// to 0.4.
TEST(PreBattleOverlayScale, FromFullHdNeverBelowAFloor) {
    const std::vector<std::pair<QSizeF, double>> rows{
        {{1920, 1080}, 1.0},    {{2560, 1440}, 1.0}, {{960, 1080}, 0.5}, {{1920, 540}, 0.5},
        {{1280, 720}, 2.0 / 3}, {{320, 200}, 0.4},   {{0, 0}, 0.4},
    };
    for (const auto& [size, scale] : rows) {
        EXPECT_NEAR(PreBattleOverlay::layoutScale(size), scale, 1e-9) << size.width() << " x " << size.height();
    }
}

TEST_F(PreBattleOverlayTest, TakesWhatEachSideShowsWhenMade) {
    PreBattleOverlay overlay(inputs, {});
    EXPECT_EQ(overlay.side(0).cardCount, 25);
    EXPECT_EQ(PreBattleOverlay::deckText(overlay.side(0).cardCount), "Deck: 25 cards");
    EXPECT_EQ(overlay.side(1).castle, nullptr);
    EXPECT_EQ(overlay.side(1).relic, nullptr);
    EXPECT_FALSE(overlay.showsCharacterPortrait(0)); // a person
    EXPECT_TRUE(overlay.showsCharacterPortrait(1));
    // A computer side without a personality gets the human portrait.
    inputs.player2Personality = nullptr;
    PreBattleOverlay plain(inputs, {});
    EXPECT_FALSE(plain.showsCharacterPortrait(1));
    // The overlay keeps its own copy: the state may change under it.
    one.hand.clear();
    EXPECT_EQ(overlay.side(0).cardCount, 25);
}

TEST_F(PreBattleOverlayTest, CompletesExactlyOnce) {
    struct Case {
        std::string name;
        // Time to run before the first count. The 20 ms added to the full duration carry the clock
        // safely past the end.
        int64_t runMs;
        bool removeAfter;
        bool throws;
        // Calls seen before any removal. It is 0 only for the overlay removed halfway, whose
        // destruction must then make the one call.
        int expectedBeforeRemoval;
    };
    const std::vector<Case> cases{
        {"runs to its end", PreBattleOverlay::kDurationMs + 20, false, false, 1},
        {"removed halfway", PreBattleOverlay::kDurationMs / 2, true, false, 0},
        {"removed after its end", PreBattleOverlay::kDurationMs + 20, true, false, 1},
        {"a throwing callback", PreBattleOverlay::kDurationMs + 20, true, true, 1},
    };
    for (const Case& c : cases) {
        int calls = 0;
        auto overlay = std::make_unique<PreBattleOverlay>(inputs, [&] {
            // Counted before the throw, so the throwing case still registers its call. The
            // exception must not escape from the clock's advance, or the test fails there.
            ++calls;
            if (c.throws) {
                throw std::runtime_error("listener failed");
            }
        });
        overlay->resize(640, 360);
        clock.advance(c.runMs);
        EXPECT_EQ(calls, c.expectedBeforeRemoval) << c.name;
        if (c.removeAfter) {
            overlay.reset();
        }
        // Gives a late second call the chance to show up before the final count.
        clock.advance(100);
        EXPECT_EQ(calls, 1) << c.name;
    }
}

TEST_F(PreBattleOverlayTest, RendersTheSidesFaceToFace) {
    QWidget host;
    host.resize(1280, 720);
    // The host owns the overlay as its parent and deletes it, so no test frees it by hand.
    auto* overlay = new PreBattleOverlay(inputs, {}, &host);
    overlay->setGeometry(host.rect());
    host.show();
    clock.advance(3000);
    QCoreApplication::processEvents();
    // Stops the test here if the overlay is not fully faded in, since the colour checks below
    // would then mean nothing.
    ASSERT_NEAR(overlay->frame().fade, 1.0, 1e-9);
    const QImage image = test::renderWidget(host);
    test::saveShot(image, "pre_battle_overlay_3s");

    for (const QPoint corner : {QPoint(2, 2), QPoint(1277, 2), QPoint(2, 717), QPoint(1277, 717)}) {
        EXPECT_EQ(image.pixelColor(corner), QColor(Qt::black)) << corner.x() << "," << corner.y();
    }
    const QColor centre = image.pixelColor(640, 360 - 40);
    EXPECT_GT(centre.red(), 150);
    EXPECT_LT(centre.green(), 90);
    EXPECT_LT(centre.blue(), 90);

    // Reads the pixel at half the height of a panel. Callers pass an x one pixel inside the
    // panel's outer edge, where its frame is drawn.
    const auto frameColour = [&](const QRectF& box, double x) {
        return image.pixelColor(static_cast<int>(x), static_cast<int>(box.center().y()));
    };
    const QRectF left = overlay->panelRect(0);
    const QRectF right = overlay->panelRect(1);
    // Each panel stays in its own half of the 1280 pixel width, split at 640, and more than 8
    // pixels away from the window's side.
    EXPECT_LT(left.right(), 640);
    EXPECT_GT(left.left(), 8);
    EXPECT_LT(right.right(), 1272);
    EXPECT_GT(right.left(), 640);
    const QColor amber = frameColour(left, left.left() + 1);
    EXPECT_GT(amber.red(), 200);
    EXPECT_GT(amber.green(), 140);
    EXPECT_LT(amber.blue(), 90);
    const QColor blue = frameColour(right, right.right() - 1);
    EXPECT_GT(blue.blue(), 200);
    EXPECT_LT(blue.red(), 110);
}

// The computer's side shows its painted portrait, and the champion its painted art: far more
// colours in the panel's upper part than the portrait's colour fallback gives.
TEST_F(PreBattleOverlayTest, ShowsTheOpponentsPortraitAndTheChampionsArt) {
    // Renders the computer's side with the given portrait path and returns how many distinct
    // colours the upper two fifths of its panel hold. Each call makes its own host and overlay, so
    // the two results do not influence each other.
    const auto coloursInPanel = [this](const std::string& portraitPath, const std::string& name) {
        auto character = personality("Veyra");
        character->character.appearance.portraitPath = portraitPath;
        inputs.player2Personality = character;
        QWidget host;
        host.resize(1280, 720);
        auto* overlay = new PreBattleOverlay(inputs, {}, &host);
        overlay->setGeometry(host.rect());
        host.show();
        clock.advance(3000);
        QCoreApplication::processEvents();
        const QImage image = test::renderWidget(host);
        test::saveShot(image, name);
        const QRect top = overlay->panelRect(1).toAlignedRect().adjusted(0, 0, 0, 0);
        std::set<QRgb> colours;
        for (int y = top.top(); y < top.top() + top.height() * 2 / 5; ++y) {
            for (int x = top.left(); x <= top.right(); ++x) {
                colours.insert(image.pixel(x, y));
            }
        }
        return colours.size();
    };
    const std::size_t fallback = coloursInPanel("", "pre_battle_overlay_no_portrait");
    const std::size_t painted = coloursInPanel("portraits/arcana_13_death.png", "pre_battle_overlay_portrait");
    EXPECT_GT(painted, 1000u);
    // The comparison with the fallback matters as well as the fixed minimum: text, frame and
    // gradients bring colours of their own to both images.
    EXPECT_GT(painted, fallback * 3);
}

// The side of the person at this program shows their saved avatar in its portrait square; a
// person on the other program keeps the person figure, and so does everyone without an avatar.
TEST_F(PreBattleOverlayTest, TheLocalPersonsSideShowsTheirSavedAvatar) {
    test::TempDataFolder data;
    // Returns whether either side shows an avatar, and how many ember pixels lie in the upper part
    // of the first side's panel. Asking both sides also catches an avatar that appears on the
    // wrong one.
    const auto emberInPortrait = [this](const std::string& name) {
        QWidget host;
        host.resize(1280, 720);
        auto* overlay = new PreBattleOverlay(inputs, {}, &host);
        overlay->setGeometry(host.rect());
        host.show();
        // The avatar may arrive after construction, so this waits for it before rendering. Where
        // none is expected the wait is skipped, as its condition would not come true.
        if (AvatarService::instance().hasActiveAvatar() && inputs.player1IsLocal) {
            test::spinUntil([&] { return overlay->showsAvatar(0); }, std::chrono::seconds(5));
        }
        clock.advance(3000);
        QCoreApplication::processEvents();
        const QImage image = test::renderWidget(host);
        test::saveShot(image, name);
        const QRect panel = overlay->panelRect(0).toAlignedRect();
        const QRect portrait(panel.left(), panel.top(), panel.width(), panel.height() * 2 / 5);
        return std::make_pair(overlay->showsAvatar(0) || overlay->showsAvatar(1),
                              test::countPixels(image, portrait, test::SavedAvatar::isEmber));
    };
    inputs.player1IsLocal = true;
    inputs.player2IsHuman = true;
    const auto without = emberInPortrait("pre_battle_overlay_no_avatar");
    EXPECT_FALSE(without.first);
    {
        // Made only after the first render, so that one serves as the baseline. The block keeps it
        // alive for both renders inside.
        const test::SavedAvatar avatar;
        const auto with = emberInPortrait("pre_battle_overlay_local_avatar");
        EXPECT_TRUE(with.first);
        // Measured against the baseline because the panel may hold some ember pixels without any
        // avatar.
        EXPECT_GT(with.second, without.second + 200) << "the avatar's hair and sky in the portrait";
        // The avatar is still saved at this point. Only the local flag changes, so the flag alone
        // must keep it off the screen.
        inputs.player1IsLocal = false;
        EXPECT_FALSE(emberInPortrait("pre_battle_overlay_remote_person").first)
            << "the peer's person is not this program's";
    }
}

// At 640 x 400 the plain ratio would be 1/3, below the 0.4 floor, so the layout is larger than the
// window's share of full HD. That is where panels could run past the top or bottom edge.
TEST_F(PreBattleOverlayTest, RendersASmallWindowWithoutCuttingPanels) {
    QWidget host;
    host.resize(640, 400);
    inputs.player2 = nullptr; // a side without a champion still shows its display
    auto* overlay = new PreBattleOverlay(inputs, {}, &host);
    overlay->setGeometry(host.rect());
    host.show();
    clock.advance(3000);
    QCoreApplication::processEvents();
    const QImage image = test::renderWidget(host);
    test::saveShot(image, "pre_battle_overlay_small");
    for (int index = 0; index < 2; ++index) {
        const QRectF box = overlay->panelRect(index);
        EXPECT_GE(box.top(), 0);
        EXPECT_LE(box.bottom(), 400);
    }
}

} // namespace
} // namespace zd
