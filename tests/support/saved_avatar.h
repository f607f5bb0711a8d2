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

// The card's portrait frame in the window's coordinates; empty while the card shows no portrait.
inline QRect portraitFrameInWindow(QWidget& window, PlayerInfoCard& card) {
    const PlayerPortraitFrame* frame = card.portraitFrame();
    if (frame == nullptr) {
        return {};
    }
    return frame->frameRect().toRect().translated(frame->mapTo(&window, QPoint(0, 0)));
}

// Whether nothing lies over the card's portrait in the window: each point of a grid across the
// frame reaches the card. What a running match puts over its panels for a while takes the
// pointer where it lies (a gambit's dialog, a played card's announcement with its dimmed
// backdrop, the result banner), so a grab taken while one stands there shows the portrait
// hidden or darkened, not as the card draws it.
inline bool portraitUncovered(QWidget& window, PlayerInfoCard& card) {
    const QRect frame = portraitFrameInWindow(window, card);
    if (frame.isEmpty()) {
        return false;
    }
    for (int row = 1; row <= 3; ++row) {
        for (int col = 1; col <= 3; ++col) {
            const QPoint point(frame.left() + frame.width() * col / 4, frame.top() + frame.height() * row / 4);
            QWidget* hit = window.childAt(point);
            if (hit != &card && !card.isAncestorOf(hit)) {
                return false;
            }
        }
    }
    return true;
}

// The local avatar of the host's player panel: on the card of the local side (the other card,
// when it is the foe's, shows none), loaded, and its hair's red inside the card's portrait frame
// of the window's picture, which is saved under shot. The picture is taken in the event-loop
// step in which the avatar is loaded and nothing lies over the portrait (a match that plays on
// by itself announces its cards and gambits over the panels now and then); the check's state
// and the picture are one frame.
inline void expectLocalAvatarOn(QWidget& window, bool onFoeCard, const std::string& shot) {
    PlayerPanelColumn* column = window.findChild<PlayerPanelColumn*>();
    ASSERT_NE(column, nullptr) << "no player panel";
    QPointer<PlayerInfoCard> card = onFoeCard ? column->foeCard() : column->allyCard();
    ASSERT_NE(card, nullptr);
    QPointer<AvatarRenderer> avatar = card->findChild<AvatarRenderer*>("LocalAvatar");
    ASSERT_TRUE(avatar) << "the local card shows no avatar";
    ASSERT_TRUE(spinUntil([&] { return card && avatar && !avatar->isLoading() && portraitUncovered(window, *card); }))
        << (avatar && !avatar->isLoading() ? "something stayed over the local card's portrait"
                                           : "the local avatar never finished loading");
    const QImage image = renderWidget(window);
    saveShot(image, shot);
    const QRect frame = portraitFrameInWindow(window, *card);
    ASSERT_FALSE(frame.isEmpty());
    EXPECT_GT(countPixels(image, frame, SavedAvatar::isEmber), 20) << "the hair inside the local card's frame";
}

} // namespace zd::test
