/*
 * Turns match state and window measurements into finished banner content: texts, tones, icon
 * names, sizes and positions. The functions keep no state of their own, so a caller may ask again
 * whenever its inputs change and compare or repaint from the result. Sizes start from a scale,
 * bannerScale for the centred boxes or the width alone for the targeting strips, and go through
 * scaledSize, which holds each one within its own limits. Text about a unit is chosen only after
 * it is settled whether the viewer may see it.
 */
#include "screens/debug/widgets/match_banner_rules.h"

#include "game/core/models/unit_on_board.h"
#include "game/day_night_cycle.h"
#include "game/engine/setup_executor.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"
#include "screens/debug/debug_gameplay_state.h"
#include "widgets/material_colors.h"

#include <algorithm>

namespace zd {

// Needs lo ≤ hi, as std::clamp does. The lower limit can win over the scale: a title of 20 at s =
// 0.5 would be 10, but with lo = 11 it stays at 11.
double scaledSize(double base, double s, double lo, double hi) { return std::clamp(base * s, lo, hi); }

// The tighter side decides. A 1000 × 600 window gives 1 for the width and 600 / 900 ≈ 0.667 for
// the height, so the scale is 0.667; no window takes it below 0.5 or above 1.
double bannerScale(double width, double height) {
    return std::min(std::clamp(width / 800.0, 0.5, 1.0), std::clamp(height / 900.0, 0.5, 1.0));
}

BannerColors bannerColors(BannerTone tone) {
    const auto of = [](const MaterialSwatch& hue) {
        return BannerColors{hue.shade(800), hue.shade(900), hue.shade(300)};
    };
    switch (tone) {
    case BannerTone::blueGrey:
        return of(MaterialColors::blueGrey);
    case BannerTone::cyan:
        return of(MaterialColors::cyan);
    case BannerTone::amber:
        // Amber's dark shades are bright; a brown-amber keeps the white text legible.
        return BannerColors{MaterialColors::amber.shade(900), MaterialColors::brown.shade(800),
                            MaterialColors::amber.shade(300)};
    case BannerTone::green:
        return of(MaterialColors::green);
    case BannerTone::purple:
        return BannerColors{MaterialColors::purple.shade(800), MaterialColors::deepPurple.shade(900),
                            MaterialColors::purple.shade(300)};
    }
    // Reached only by a value outside the enumerators; each named tone has returned above.
    return of(MaterialColors::blueGrey);
}

// The tests run in order of precedence: phase and guidance first, then the wait for the peer,
// which hides the local prompt whichever sub-phase is current. Any sub-phase other than
// placeChampion asks for the castle.
std::optional<PhaseBannerText> setupBannerFor(GamePhase phase, bool hideSetupGuidance, bool waitingForRemoteSetup,
                                              SetupSubPhase subPhase) {
    if (phase != GamePhase::setup || hideSetupGuidance) {
        return std::nullopt;
    }
    if (waitingForRemoteSetup) {
        return PhaseBannerText{BannerTone::blueGrey, "hourglass_empty", "Waiting for Opponent",
                               "Opponent is placing their units..."};
    }
    if (subPhase == SetupSubPhase::placeChampion) {
        return PhaseBannerText{BannerTone::cyan, "star", "Place Your CHAMPION",
                               "Click a tile in your base (any hero unit)"};
    }
    return PhaseBannerText{BannerTone::amber, "castle", "Place Your CASTLE", "Click a tile in your back row"};
}

PhaseBannerText remoteActingBannerFor(const RemoteActingBanner& record) {
    return PhaseBannerText{BannerTone::blueGrey, "hourglass_empty", record.title, record.subtitle};
}

PhaseBannerText placementBannerFor(const std::string& cardName) {
    return PhaseBannerText{BannerTone::green, "place", "Place " + cardName, "Click a tile in your deployment zone"};
}

// At s = 0.5 the plain products are 130, 18, 10 and 7, and the lower limits turn them into 140,
// 18, 11 and 8. Box and text therefore stop shrinking at slightly different scales.
CenteredBannerSizes centeredBannerSizes(double s) {
    return {scaledSize(260, s, 140, 260), scaledSize(36, s, 18, 36), scaledSize(20, s, 11, 20),
            scaledSize(14, s, 8, 14)};
}

MulliganBannerState mulliganBannerState(int64_t localFlow, bool localMulliganDone, bool networked, QSizeF body) {
    MulliganBannerState state;
    state.canRedraw = localFlow > 0;
    // Without a network there is nobody to wait for: once the local choice is made, the purple
    // banner stays up with only the keep button, since showsButtons holds and showsMulliganButton
    // does not.
    state.waiting = localMulliganDone && networked;
    state.compact = body.height() < 500 || body.width() < 500;
    state.showsButtons = !state.waiting;
    state.showsMulliganButton = state.showsButtons && !localMulliganDone;
    state.tone = state.waiting ? BannerTone::blueGrey : BannerTone::purple;
    state.icon = state.waiting ? "hourglass_empty" : "style";
    state.title = state.waiting ? "Waiting for Opponent" : "Mulligan Phase";
    state.subtitle = state.waiting ? "Opponent is reviewing their hand..." : "Review hand • 1⚡ to redraw";
    const double s = bannerScale(body.width(), body.height());
    state.scale = s;
    state.iconSize = scaledSize(48, s, 20, 48);
    state.titleSize = scaledSize(28, s, 14, 28);
    state.subtitleSize = scaledSize(16, s, 10, 16);
    state.buttonTextSize = scaledSize(20, s, 12, 20);
    state.buttonIconSize = scaledSize(32, s, 16, 32);
    // Applied after the normal limits, so a compact button can go below them. In a 400 × 900 body
    // s is 0.5, the text size 12 becomes 10.2, and the icon size 16 becomes 12, raised to 14.
    if (state.compact) {
        state.buttonTextSize = std::max(10.0, state.buttonTextSize * 0.85);
        state.buttonIconSize = std::max(14.0, state.buttonIconSize * 0.75);
    }
    return state;
}

BattleChipInfo battleChipInfo(const GameState& game, const UnitOnBoard& unit, Player humanPlayer, bool spectator,
                              SpectatorVisionMode visionMode, int64_t battleIndex, std::size_t battleOrderLength) {
    BattleChipInfo info;
    info.own = unit.owner == humanPlayer;
    // Starts as the human player and is replaced only for a spectator. An empty viewer means
    // nobody's sight limits the chip, so nothing is hidden.
    std::optional<Player> viewer = humanPlayer;
    if (spectator) {
        switch (visionMode) {
        case SpectatorVisionMode::showAll:
            viewer.reset();
            break;
        case SpectatorVisionMode::player1Vision:
            viewer = Player::player1;
            break;
        case SpectatorVisionMode::player2Vision:
            viewer = Player::player2;
            break;
        }
    }
    // The has_value test must come before *viewer is read. Either reason is enough to hide a foe's
    // unit: its cell is out of sight, or the unit itself is concealed.
    info.hidden = !info.own && viewer.has_value() &&
                  (!game.isVisibleTo(unit.position, *viewer) || game.isUnitConcealed(unit, viewer));
    // battleIndex counts from 0: index 2 in an order of 5 reads "(3/5)".
    info.progress = "BATTLE PHASE (" + std::to_string(battleIndex + 1) + "/" + std::to_string(battleOrderLength) + ")";
    const std::string cardName = unit.card ? unit.card->name : std::string();
    info.unitText = info.hidden ? "Enemy Unit" : cardName;
    if (info.own) {
        info.ownerText = humanPlayer == Player::player1 ? game.player1.name : game.player2.name;
    } else if (info.hidden) {
        info.ownerText = "Enemy";
    } else {
        info.ownerText = unit.owner == Player::player1 ? game.player1.name : game.player2.name;
    }
    // Speed is left unset for a hidden unit, so the chip neither draws its tag nor reserves width
    // for it.
    if (!info.hidden) {
        // The speed the unit has now, with its items, buffs and auras, as its panel shows it.
        info.speedText = "SPD " + std::to_string(unit.effectiveSpeedWithItems());
    }
    return info;
}

// With a body 1200 wide, a panel of 300 and a chip of 260, x is 1200 − 308 − 260 = 632, which
// leaves 8 px between chip and panel.
QPointF battleChipPosition(QSizeF body, QSizeF chip, double actionPanelWidth) {
    return {body.width() - (actionPanelWidth + 8) - chip.width(), 8};
}

TargetingStripLayout targetingStripLayout(double bodyWidth, double actionPanelWidth) {
    TargetingStripLayout layout;
    // Only the width counts here, as the strip spans the body and its height follows from its
    // content. At 600 px the scale is 0.75 and the strip is not yet compact, because that test is
    // strict.
    const double s = std::clamp(bodyWidth / 800.0, 0.5, 1.0);
    layout.scale = s;
    layout.compact = bodyWidth < 600;
    // A panel wider than the body would give a negative width; the strip then gets 0.
    layout.width = std::max(0.0, bodyWidth - actionPanelWidth);
    layout.iconSize = scaledSize(20, s, 12, 20);
    layout.textSize = scaledSize(14, s, 9, 14);
    layout.countSize = scaledSize(11, s, 8, 11);
    layout.cancelSize = scaledSize(12, s, 8, 12);
    layout.cancelLabel = layout.compact ? "X" : "CANCEL";
    return layout;
}

std::string targetingStripText(TargetingKind kind, const std::string& name, bool compact) {
    if (compact) {
        return name;
    }
    return (kind == TargetingKind::spell ? "TARGETING: " : "BATTLE ABILITY: ") + name;
}

std::string validCountText(std::size_t count) { return std::to_string(count) + " valid"; }

std::string_view targetingStripIcon(TargetingKind kind) {
    return kind == TargetingKind::spell ? "gps_fixed" : "auto_awesome";
}

ZerithShiftContent zerithShiftContent(bool sun, int64_t turnNumber) {
    ZerithShiftContent content;
    content.sun = sun;
    content.icon = sun ? "wb_sunny" : "nightlight_round";
    content.title = "✦ ZERITH SHIFT ✦";
    content.phaseText = sun ? "SUN PHASE" : "MOON PHASE";
    content.cycleText = "Cycle " + std::to_string(cycleNumber(turnNumber)) + " begins";
    content.accent = sun ? MaterialColors::amber.shade(300) : MaterialColors::indigo.shade(300);
    content.cardTop = sun ? MaterialColors::amber.shade(700) : MaterialColors::indigo.shade(700);
    content.cardBottom = sun ? MaterialColors::amber.shade(900) : MaterialColors::indigo.shade(900);
    return content;
}

// The clamp keeps both values in range if t runs past either end. At t = 0.5 the card is half
// opaque at scale 0.75; it starts at half size, not from a point.
ShiftEntryFrame zerithShiftEntry(double t) {
    const double v = std::clamp(t, 0.0, 1.0);
    return {v, 0.5 + 0.5 * v};
}

} // namespace zd
