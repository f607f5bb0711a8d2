#pragma once

// What the match screen's banners say and where they sit, worked out from plain inputs so that
// the widgets only draw: the centred phase banners (setup, remote acting, placement), the
// mulligan banner, the acting-unit chip of the battle phase, the two targeting strips and the
// day/night shift card.

#include "game/core/models/game_enums.h"
#include "game/core/models/position.h"

#include <QPointF>
#include <QRgb>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

class GameState;
class UnitOnBoard;
struct RemoteActingBanner;
enum class SetupSubPhase;
enum class SpectatorVisionMode;

// base × s within lo .. hi: how every size of these banners follows the window.
double scaledSize(double base, double s, double lo, double hi);

// min(clamp(width / 800, 0.5, 1), clamp(height / 900, 0.5, 1)).
double bannerScale(double width, double height);

// The hue a banner is drawn in: a dark fill of it, a light border.
enum class BannerTone { blueGrey, cyan, amber, green, purple };
// The fill (dark shades, top and bottom) and the border of a tone.
struct BannerColors {
    QRgb top;
    QRgb bottom;
    QRgb border;
};
BannerColors bannerColors(BannerTone tone);

// One centred banner: its hue, icon (a name of the icon font), title and subtitle.
struct PhaseBannerText {
    BannerTone tone = BannerTone::blueGrey;
    std::string_view icon;
    std::string title;
    std::string subtitle;
    bool operator==(const PhaseBannerText&) const = default;
};

// The setup banner for the phase and flags: none outside setup or while guidance is hidden;
// waiting for the peer, else the champion or the castle.
std::optional<PhaseBannerText> setupBannerFor(GamePhase phase, bool hideSetupGuidance, bool waitingForRemoteSetup,
                                              SetupSubPhase subPhase);
// The waiting banner over a remote unit's turn, from the controller's record.
PhaseBannerText remoteActingBannerFor(const RemoteActingBanner& record);
// "Place " + the card's name over where to put it.
PhaseBannerText placementBannerFor(const std::string& cardName);

// The centred banner's box width and type sizes at scale s.
struct CenteredBannerSizes {
    double width;
    double icon;
    double title;
    double subtitle;
};
CenteredBannerSizes centeredBannerSizes(double s);

// ---- the mulligan ----

struct MulliganBannerState {
    // The local side's choice is made and the peer's is awaited (networked matches only).
    bool waiting = false;
    bool canRedraw = false;
    // Below 500 px either way: no icon, the buttons stacked.
    bool compact = false;
    // The redraw button shows until the local side has chosen.
    bool showsMulliganButton = false;
    bool showsButtons = false;
    BannerTone tone = BannerTone::purple;
    std::string_view icon;
    std::string title;
    std::string subtitle;
    double scale = 1;
    double iconSize = 0;
    double titleSize = 0;
    double subtitleSize = 0;
    double buttonTextSize = 0;
    double buttonIconSize = 0;
};
// For the local side's Flow and choice, the match kind and the body's size.
MulliganBannerState mulliganBannerState(int64_t localFlow, bool localMulliganDone, bool networked, QSizeF body);

inline constexpr std::string_view kKeepHandLabel = "KEEP HAND";
inline constexpr std::string_view kMulliganLabel = "MULLIGAN (1⚡)";

// ---- the acting-unit chip ----

struct BattleChipInfo {
    bool own = false;
    bool hidden = false;
    // "BATTLE PHASE (" + index + 1 + "/" + order length + ")".
    std::string progress;
    std::string unitText;
    std::string ownerText;
    // "SPD " + the speed; none while hidden.
    std::optional<std::string> speedText;
    // While the person aims the acting unit's attack: what it would do to the lit target under
    // the pointer ("Attack with King of Clubs: deals 2 to Temple Guard, takes 1").
    std::optional<std::string> forecast;
};
// The viewer is the vision mode's player in a watched match (none for showAll), else the human
// player; a foe's unit is hidden from a viewer who cannot see its cell or from whom it is
// concealed.
BattleChipInfo battleChipInfo(const GameState& game, const UnitOnBoard& unit, Player humanPlayer, bool spectator,
                              SpectatorVisionMode visionMode, int64_t battleIndex, std::size_t battleOrderLength);

// The chip's top-left corner in a body of that size: 8 px from the top, its right edge clear of the
// action panel. It keeps that one corner whichever unit acts, so it never jumps over the info
// panel's text on the left as the turns go round.
QPointF battleChipPosition(QSizeF body, QSizeF chip, double actionPanelWidth);

// ---- the targeting strips ----

struct TargetingStripLayout {
    double scale = 1;
    // Below 600 px: the bare name, no count, "X" for cancel.
    bool compact = false;
    // From the body's left edge to the action panel.
    double width = 0;
    double iconSize = 0;
    double textSize = 0;
    double countSize = 0;
    double cancelSize = 0;
    std::string cancelLabel;
};
TargetingStripLayout targetingStripLayout(double bodyWidth, double actionPanelWidth);

enum class TargetingKind { spell, battleAbility };
// "TARGETING: " / "BATTLE ABILITY: " + the name when wide, the bare name when compact.
std::string targetingStripText(TargetingKind kind, const std::string& name, bool compact);
// The count + " valid".
std::string validCountText(std::size_t count);
std::string_view targetingStripIcon(TargetingKind kind);

// ---- the day/night shift ----

struct ZerithShiftContent {
    bool sun = true;
    std::string_view icon;
    std::string title;
    std::string phaseText;
    std::string cycleText;
    QRgb accent;
    QRgb cardTop;
    QRgb cardBottom;
};
ZerithShiftContent zerithShiftContent(bool sun, int64_t turnNumber);
inline constexpr int kZerithShiftEntryMs = 800;
// The card's opacity v and scale 0.5 + 0.5 v at progress t of its entry.
struct ShiftEntryFrame {
    double opacity;
    double scale;
};
ShiftEntryFrame zerithShiftEntry(double t);

} // namespace zd
