// The saved avatar in the match's player card, drawn from the shipped catalogue.

#include "game/core/models/player_state.h"
#include "platform/preferences.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "screens/avatar_builder/widgets/avatar/avatar_renderer.h"
#include "screens/debug/widgets/player_info_card.h"
#include "support/test_cards.h"
#include "support/test_support.h"
#include "widgets/player_portrait_frame.h"
#include "widgets/widget_test_support.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

// The constructor body runs after data is built, so the service and the picture cache are reset
// with the temporary folder already in place. The destructor body resets them again before data is
// removed, so neither singleton carries state from this test into the next.
class AvatarPlayerCardTest : public test::ManualFrames {
protected:
    AvatarPlayerCardTest() {
        AvatarService::resetInstance();
        AvatarImageCache::resetInstance();
    }
    ~AvatarPlayerCardTest() override {
        AvatarService::resetInstance();
        AvatarImageCache::resetInstance();
    }

    test::TempDataFolder data;
};

TEST_F(AvatarPlayerCardTest, TheSavedAvatarShowsItsHairInsideTheFrame) {
    // The loadout is stored before initialize(), which is where the service picks it up; the
    // ASSERT below stops the test if it did not.
    Preferences::instance().setString(
        "avatar_loadout", R"({"equipped": {"background": "bg_sunrise_ridge", "hair": "hair_ember_spikes"}})");
    test::runTask(AvatarService::instance().initialize());
    ASSERT_TRUE(AvatarService::instance().hasActiveAvatar());
    PlayerState alice(test::plainCard("champion"), test::namedCards(5, "deck_"), Player::player1, "Alice");
    QPointer<AvatarRenderer> avatar = makeLocalAvatarRenderer();
    ASSERT_TRUE(avatar);
    PlayerInfoCardInputs in;
    in.localAvatar = avatar;
    PlayerInfoCard card(alice, in);
    card.resize(300, 200);
    card.show();
    // The card takes the renderer as an input, so the QPointer is tested first: if the renderer
    // were destroyed during the wait, the lambda returns false instead of reading a dead object.
    ASSERT_TRUE(test::spinUntil([&] { return avatar && !avatar->isLoading(); }));
    const QImage image = test::renderWidget(card);
    test::saveShot(image, "player_card_avatar");
    ASSERT_NE(card.portraitFrame(), nullptr);
    // frameRect() is in the frame widget's own coordinates; adding pos() shifts it to its
    // parent's, to line up with the card's image.
    const QRect frame = card.portraitFrame()->frameRect().toRect().translated(card.portraitFrame()->pos());
    const int ember = test::countPixels(image, frame, [](QColor c) {
        return c.red() > 170 && c.green() < 110 && c.blue() < 80; // the spikes' red
    });
    EXPECT_GT(ember, 20) << "the hair inside the frame";

    AvatarService::resetInstance();
    test::TempDataFolder empty;
    test::runTask(AvatarService::instance().initialize());
    EXPECT_EQ(makeLocalAvatarRenderer(), nullptr) << "without an avatar, the card keeps its figure";
}

} // namespace
} // namespace zd
