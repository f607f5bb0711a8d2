#pragma once

// The person's saved avatar in a match host's test: a loadout whose red spiked hair is easy to
// find in a grab, saved in the test's data folder (the fixture's own) and read by the avatar
// service; and the check that a host's local player card shows it.

#include "platform/preferences.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "screens/avatar_builder/widgets/avatar/avatar_image_cache.h"
#include "screens/avatar_builder/widgets/avatar/avatar_renderer.h"
#include "screens/debug/widgets/player_info_card.h"
#include "screens/debug/widgets/player_panel_column.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "support/test_support.h"
#include "widgets/player_portrait_frame.h"
#include "widgets/widget_test_support.h"

#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zd::test {

class SavedAvatar {
public:
    // Needs a temporary data folder that lives longer (the fixture's).
    SavedAvatar() {
        AvatarService::resetInstance();
        AvatarImageCache::resetInstance();
        Preferences::instance().setString(
            AvatarService::kLoadoutKey,
            R"({"equipped": {"background": "bg_sunrise_ridge", "hair": "hair_ember_spikes"}})");
        runTask(AvatarService::instance().initialize());
        EXPECT_TRUE(AvatarService::instance().hasActiveAvatar());
    }
    ~SavedAvatar() {
        AvatarService::resetInstance();
        AvatarImageCache::resetInstance();
    }
    SavedAvatar(const SavedAvatar&) = delete;
    SavedAvatar& operator=(const SavedAvatar&) = delete;

    // The hair's red.
    static bool isEmber(QColor c) { return c.red() > 170 && c.green() < 110 && c.blue() < 80; }
};

// Until the window's match has settled into view: its pre-battle intro has run and the content's
// fade-in after it has reached full opacity, so a grab shows the panels unveiled.
inline bool waitForMatchInView(QWidget& window) {
    return spinUntil([&] {
        auto* body = window.findChild<UnifiedGameScreenBody*>();
        if (body == nullptr || !body->isVisible() || body->isShowingIntro()) {
            return false;
        }
        const std::optional<double> opacity = body->fadeInOpacity();
        return opacity && *opacity >= 1.0;
    });
}

// The local avatar of the host's player panel: on the card of the local side (the other card,
// when it is the foe's, shows none), loaded, and its hair's red inside the card's portrait frame
// of the window's picture, which is saved under shot.
inline void expectLocalAvatarOn(QWidget& window, bool onFoeCard, const std::string& shot) {
    PlayerPanelColumn* column = window.findChild<PlayerPanelColumn*>();
    ASSERT_NE(column, nullptr) << "no player panel";
    PlayerInfoCard* card = onFoeCard ? column->foeCard() : column->allyCard();
    ASSERT_NE(card, nullptr);
    QPointer<AvatarRenderer> avatar = card->findChild<AvatarRenderer*>("LocalAvatar");
    ASSERT_TRUE(avatar) << "the local card shows no avatar";
    ASSERT_TRUE(spinUntil([&] { return avatar && !avatar->isLoading(); }));
    const QImage image = renderWidget(window);
    saveShot(image, shot);
    ASSERT_NE(card->portraitFrame(), nullptr);
    const QRect frame =
        card->portraitFrame()->frameRect().toRect().translated(card->portraitFrame()->mapTo(&window, QPoint(0, 0)));
    EXPECT_GT(countPixels(image, frame, SavedAvatar::isEmber), 20) << "the hair inside the local card's frame";
}

} // namespace zd::test
