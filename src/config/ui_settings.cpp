/*
 * Holds the screen layout, full-screen and cursor choices in memory, reads them from the
 * preferences and writes them back. A percent or width setter clamps its input, drops a change too
 * small to count, marks the preset as custom and ends in notify(). The info, board and player
 * shares depend on one another: setShare() moves the difference between them, and
 * _normalizeHorizontal() then pulls their sum back towards 85. load() and setFullscreen() can
 * suspend, so after a wait they check that the object still exists before touching its members.
 */
#include "config/ui_settings.h"

#include "config/app_mode_config.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/preferences.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zd {

namespace {

// The pointer lives in a function-local static, so it is built on first use and can be emptied
// again by resetInstance(), which a plain static object could not offer.
std::unique_ptr<UISettings>& globalSettings() {
    static std::unique_ptr<UISettings> settings;
    return settings;
}

// Limits of the three shares that sit side by side, in percent. The lower limits add up to 56 and
// the upper ones to 130, so the target sum of 85 can be reached within them.
constexpr double kInfoMin = 8, kInfoMax = 25;
constexpr double kBoardMin = 40, kBoardMax = 80;
constexpr double kPlayerMin = 8, kPlayerMax = 25;
constexpr double kHorizontalTotal = 85;

struct PresetValues {
    double info, board, player, actionPanel, gameArea, handArea, boardSize;
};

// In each preset gameArea and handArea add up to 100, the rule that setGameAreaPercent() and
// setHandAreaPercent() keep too. The three horizontal shares need not add up to 85: boardFocus
// gives 10 + 70 + 10 = 90, which stays until a later share change runs _normalizeHorizontal().
PresetValues presetValues(UIPreset preset) {
    switch (preset) {
    case UIPreset::boardFocus:
        return {10, 70, 10, 160, 80, 20, 70};
    case UIPreset::cardFocus:
        return {18, 50, 12, 200, 65, 35, 50};
    case UIPreset::streamerMode:
        return {12, 50, 23, 200, 75, 25, 50};
    case UIPreset::competitive:
        return {8, 72, 8, 140, 78, 22, 72};
    case UIPreset::balanced:
    case UIPreset::custom:
        // custom has no numbers of its own, so it falls through to the balanced ones below;
        // applyPreset() returns before asking for it.
        break;
    }
    return {17.5, 50, 17.5, 200, 84, 16, 50};
}

// One decimal of the percent survives in the whole number: 17.5 becomes 175, while 17.54 also
// becomes 175.
int flexOf(double percent) { return static_cast<int>(std::lround(percent * 10)); }

// A key that exists with another type than expected stops the load, as a broken value would.
[[noreturn]] void wrongType(const std::string& key) {
    throw std::runtime_error("preference \"" + key + "\" holds a value of another type");
}

// Three outcomes: a stored number is returned, a missing key gives the fallback, and a key that is
// there but yields no double throws, which ends load().
double readDouble(const Preferences& prefs, const std::string& key, double fallback) {
    if (const auto value = prefs.getDouble(key)) {
        return *value;
    }
    if (prefs.containsKey(key)) {
        wrongType(key);
    }
    return fallback;
}

bool readBool(const Preferences& prefs, const std::string& key, bool fallback) {
    if (const auto value = prefs.getBool(key)) {
        return *value;
    }
    if (prefs.containsKey(key)) {
        wrongType(key);
    }
    return fallback;
}

int64_t readInt(const Preferences& prefs, const std::string& key, int64_t fallback) {
    if (const auto value = prefs.getInt(key)) {
        return *value;
    }
    if (prefs.containsKey(key)) {
        wrongType(key);
    }
    return fallback;
}

// Turns a refused write into an exception, so that save() can leave its list of writes at the
// first failure and name the key in the log.
void writeOrThrow(bool written, const std::string& key) {
    if (!written) {
        throw std::runtime_error("could not write preference \"" + key + "\"");
    }
}

} // namespace

UISettingsDefaults UISettingsDefaults::forCurrentMode() {
    // Demo, debug and release builds lay the screen out alike for now.
    return UISettingsDefaults{};
}

UISettings::UISettings() : m_defaults(UISettingsDefaults::forCurrentMode()) {}

UISettings& UISettings::instance() {
    auto& settings = globalSettings();
    if (!settings) {
        // The constructor is private, so std::make_unique could not call it; new is used from
        // inside the class instead.
        settings.reset(new UISettings());
    }
    return *settings;
}

// References handed out by instance() dangle after this call. A load() or setFullscreen() still
// waiting notices through its QPointer and stops.
void UISettings::resetInstance() { globalSettings().reset(); }

// Values go straight into the members as they are read. When a key throws, the members before it
// hold the loaded values, the ones after it keep what they had, and changed() is not emitted.
QCoro::Task<void> UISettings::load() {
    // A QPointer turns null when its QObject is destroyed, which can happen while the coroutine is
    // suspended below.
    QPointer<UISettings> self(this);
    try {
        m_defaults = UISettingsDefaults::forCurrentMode();
        const auto& d = m_defaults;
        auto& prefs = Preferences::instance();
        m_infoPanelPercent = readDouble(prefs, "ui_info_panel_percent", d.infoPanelPercent);
        m_boardPercent = readDouble(prefs, "ui_board_percent", d.boardPercent);
        m_playerPanelPercent = readDouble(prefs, "ui_player_panel_percent", d.playerPanelPercent);
        m_actionPanelWidth = readDouble(prefs, "ui_action_panel_width", d.actionPanelWidth);
        m_gameAreaPercent = readDouble(prefs, "ui_game_area_percent", d.gameAreaPercent);
        m_handAreaPercent = readDouble(prefs, "ui_hand_area_percent", d.handAreaPercent);
        m_lockAspectRatio = readBool(prefs, "ui_lock_aspect_ratio", d.lockAspectRatio);
        m_boardWidthPercent = readDouble(prefs, "ui_board_width_percent", d.boardWidthPercent);
        m_boardHeightPercent = readDouble(prefs, "ui_board_height_percent", d.boardHeightPercent);
        // Clamped before the cast, so a stored number outside the enum still gives a valid preset:
        // 9 becomes 5 (custom) and -1 becomes 0 (balanced). The upper bound has to follow the last
        // enumerator; the cursor style below works alike with 3 (diamond).
        m_preset = static_cast<UIPreset>(std::clamp<int64_t>(readInt(prefs, "ui_preset", 0), 0, 5));
        m_streamCursorEnabled = readBool(prefs, "ui_stream_cursor_enabled", false);
        m_cursorStyle = static_cast<CursorStyle>(std::clamp<int64_t>(readInt(prefs, "ui_cursor_style", 0), 0, 3));
        m_fullscreen = readBool(prefs, "ui_fullscreen", false);
        // The hook is empty until the window layer installs it, and calling an empty std::function
        // throws. A stored value of false leaves the window as it is.
        if (m_fullscreen && setWindowFullScreen) {
            co_await setWindowFullScreen(true);
            if (!self) {
                co_return;
            }
        }
        if (AppModeConfig::isDemo()) {
            // Demo builds always show the plain cursor; the stored choice is kept until a save.
            m_streamCursorEnabled = false;
            m_cursorStyle = CursorStyle::arrow;
        }
        // One signal after the whole load, so listeners see the finished set of values, the demo
        // override included.
        notify();
    } catch (const std::exception& e) {
        logLine(std::string("[UISettings] Failed to load: ") + e.what());
    }
}

// Writes run in order and stop at the first that fails; keys written before it keep their new
// values. There is no wait inside, so the values all come from one moment.
QCoro::Task<bool> UISettings::save() {
    try {
        auto& prefs = Preferences::instance();
        const auto writeDouble = [&](const std::string& key, double value) {
            writeOrThrow(prefs.setDouble(key, value), key);
        };
        const auto writeBool = [&](const std::string& key, bool value) {
            writeOrThrow(prefs.setBool(key, value), key);
        };
        const auto writeInt = [&](const std::string& key, int64_t value) {
            writeOrThrow(prefs.setInt(key, value), key);
        };
        writeDouble("ui_info_panel_percent", m_infoPanelPercent);
        writeDouble("ui_board_percent", m_boardPercent);
        writeDouble("ui_player_panel_percent", m_playerPanelPercent);
        writeDouble("ui_action_panel_width", m_actionPanelWidth);
        writeDouble("ui_game_area_percent", m_gameAreaPercent);
        writeDouble("ui_hand_area_percent", m_handAreaPercent);
        writeBool("ui_lock_aspect_ratio", m_lockAspectRatio);
        writeDouble("ui_board_width_percent", m_boardWidthPercent);
        writeDouble("ui_board_height_percent", m_boardHeightPercent);
        // Enums are stored by position, so reordering the enumerators would change the meaning of
        // preferences already saved.
        writeInt("ui_preset", static_cast<int64_t>(m_preset));
        writeBool("ui_fullscreen", m_fullscreen);
        writeBool("ui_stream_cursor_enabled", m_streamCursorEnabled);
        writeInt("ui_cursor_style", static_cast<int64_t>(m_cursorStyle));
    } catch (const std::exception& e) {
        logLine(std::string("[UISettings] Failed to save: ") + e.what());
        co_return false;
    }
    co_return true;
}

// Brings back the layout only; full screen, stream cursor and cursor style keep their values.
void UISettings::reset() { applyPreset(UIPreset::balanced); }

void UISettings::applyPreset(UIPreset preset) {
    // custom means "changed by hand" and has no values to apply, so nothing changes and no signal
    // goes out.
    if (preset == UIPreset::custom) {
        return;
    }
    const auto values = presetValues(preset);
    m_infoPanelPercent = values.info;
    m_boardPercent = values.board;
    m_playerPanelPercent = values.player;
    m_actionPanelWidth = values.actionPanel;
    m_gameAreaPercent = values.gameArea;
    m_handAreaPercent = values.handArea;
    m_boardWidthPercent = values.boardSize;
    m_boardHeightPercent = values.boardSize;
    // Presets give the board one size for both width and height, which is the state a locked ratio
    // stands for.
    m_lockAspectRatio = true;
    m_preset = preset;
    notify();
}

// Scales the three shares by one factor and then clamps them, so a share at its limit can leave
// the sum off 85. Example: 12, 68.25 and 9.75 add up to 90, and the factor 85 / 90 gives about
// 11.33, 64.46 and 9.21.
void UISettings::_normalizeHorizontal() {
    const double total = m_infoPanelPercent + m_boardPercent + m_playerPanelPercent;
    // A sum from 84 to 86 is left alone, so small rounding or clamping differences do not shift
    // the panels.
    if (std::abs(total - kHorizontalTotal) <= 1) {
        return;
    }
    const double factor = kHorizontalTotal / total;
    m_infoPanelPercent = std::clamp(m_infoPanelPercent * factor, kInfoMin, kInfoMax);
    m_boardPercent = std::clamp(m_boardPercent * factor, kBoardMin, kBoardMax);
    m_playerPanelPercent = std::clamp(m_playerPanelPercent * factor, kPlayerMin, kPlayerMax);
}

namespace {

struct Share {
    double* value;
    double min;
    double max;
};

// Sets one horizontal share and takes the difference from the other two in proportion to
// their size. Returns false when the change is too small to count.
bool setShare(Share set, Share a, Share b, double requested) {
    // Example: info goes from 17.5 to 20 with board 50 and player 17.5. The difference is 2.5 and
    // the other two add up to 67.5, so board gives up about 1.85 and player about 0.65, and the
    // sum stays 85.
    const double v = std::clamp(requested, set.min, set.max);
    const double d = v - *set.value;
    if (std::abs(d) < 0.1) {
        return false;
    }
    const double aBefore = *a.value;
    const double bBefore = *b.value;
    const double s = aBefore + bBefore;
    // Guards the divisions below against a zero sum.
    if (s > 0) {
        *a.value = std::clamp(aBefore - aBefore / s * d, a.min, a.max);
        *b.value = std::clamp(bBefore - bBefore / s * d, b.min, b.max);
    }
    *set.value = v;
    return true;
}

} // namespace

void UISettings::setInfoPanelPercent(double value) {
    if (!setShare({&m_infoPanelPercent, kInfoMin, kInfoMax}, {&m_boardPercent, kBoardMin, kBoardMax},
                  {&m_playerPanelPercent, kPlayerMin, kPlayerMax}, value)) {
        return;
    }
    // setShare() keeps the sum unless a limit cuts one of the other shares short; this step makes
    // up for that.
    _normalizeHorizontal();
    m_preset = UIPreset::custom;
    notify();
}

void UISettings::setBoardPercent(double value) {
    if (!setShare({&m_boardPercent, kBoardMin, kBoardMax}, {&m_infoPanelPercent, kInfoMin, kInfoMax},
                  {&m_playerPanelPercent, kPlayerMin, kPlayerMax}, value)) {
        return;
    }
    // With the ratio locked, the board's width and height both follow its share.
    if (m_lockAspectRatio) {
        m_boardWidthPercent = m_boardPercent;
        m_boardHeightPercent = m_boardPercent;
    }
    _normalizeHorizontal();
    m_preset = UIPreset::custom;
    notify();
}

void UISettings::setPlayerPanelPercent(double value) {
    if (!setShare({&m_playerPanelPercent, kPlayerMin, kPlayerMax}, {&m_boardPercent, kBoardMin, kBoardMax},
                  {&m_infoPanelPercent, kInfoMin, kInfoMax}, value)) {
        return;
    }
    _normalizeHorizontal();
    m_preset = UIPreset::custom;
    notify();
}

void UISettings::setActionPanelWidth(double value) {
    const double v = std::clamp(value, 120.0, 300.0);
    // Moves of less than one unit are dropped, without a signal and without turning the preset
    // into custom.
    if (std::abs(v - m_actionPanelWidth) < 1) {
        return;
    }
    m_actionPanelWidth = v;
    m_preset = UIPreset::custom;
    notify();
}

// Game and hand area split 100 between them, so 70 leaves 30 for the hand. The limits mirror those
// of setHandAreaPercent(): 60 pairs with 40 and 85 with 15.
void UISettings::setGameAreaPercent(double value) {
    const double v = std::clamp(value, 60.0, 85.0);
    if (std::abs(v - m_gameAreaPercent) < 0.1) {
        return;
    }
    m_gameAreaPercent = v;
    m_handAreaPercent = 100 - v;
    m_preset = UIPreset::custom;
    notify();
}

void UISettings::setHandAreaPercent(double value) {
    const double v = std::clamp(value, 15.0, 40.0);
    if (std::abs(v - m_handAreaPercent) < 0.1) {
        return;
    }
    m_handAreaPercent = v;
    m_gameAreaPercent = 100 - v;
    m_preset = UIPreset::custom;
    notify();
}

void UISettings::setBoardWidthPercent(double value) {
    // While the ratio is locked the size comes from setBoardPercent() or from the lock itself, so
    // direct edits are ignored.
    if (m_lockAspectRatio) {
        return;
    }
    const double v = std::clamp(value, kBoardMin, kBoardMax);
    if (std::abs(v - m_boardWidthPercent) < 0.1) {
        return;
    }
    m_boardWidthPercent = v;
    // The width also becomes the board's horizontal share, without setShare(). From 17.5, 50 and
    // 17.5 a width of 60 makes the sum 95, and scaling by 85 / 95 leaves about 15.7, 53.7 and
    // 15.7.
    m_boardPercent = v;
    _normalizeHorizontal();
    m_preset = UIPreset::custom;
    notify();
}

void UISettings::setBoardHeightPercent(double value) {
    if (m_lockAspectRatio) {
        return;
    }
    const double v = std::clamp(value, kBoardMin, kBoardMax);
    if (std::abs(v - m_boardHeightPercent) < 0.1) {
        return;
    }
    // Height takes no part in the horizontal sum, so nothing is rescaled here.
    m_boardHeightPercent = v;
    m_preset = UIPreset::custom;
    notify();
}

void UISettings::setLockAspectRatio(bool on) {
    if (on == m_lockAspectRatio) {
        return;
    }
    m_lockAspectRatio = on;
    // Turning the lock on snaps width and height to the board's share; turning it off keeps the
    // current sizes as the starting point for separate edits.
    if (on) {
        m_boardWidthPercent = m_boardPercent;
        m_boardHeightPercent = m_boardPercent;
    }
    m_preset = UIPreset::custom;
    notify();
}

// Cursor choices are no part of a preset, so unlike the layout setters this one and
// setCursorStyle() leave m_preset alone.
void UISettings::setStreamCursorEnabled(bool on) {
    if (on == m_streamCursorEnabled) {
        return;
    }
    m_streamCursorEnabled = on;
    notify();
}

void UISettings::setCursorStyle(CursorStyle style) {
    if (style == m_cursorStyle) {
        return;
    }
    m_cursorStyle = style;
    notify();
}

// The order is window, member, save, pause, signal. After each wait the object may be gone, so
// self is checked before any member is used again.
QCoro::Task<void> UISettings::setFullscreen(bool on) {
    if (on == m_fullscreen) {
        co_return;
    }
    QPointer<UISettings> self(this);
    try {
        if (setWindowFullScreen) {
            co_await setWindowFullScreen(on);
            if (!self) {
                co_return;
            }
        }
        // Set after the window has switched: if the hook throws, the member still holds the old
        // state.
        m_fullscreen = on;
        // A failed save is logged by save() itself and does not undo the switch.
        co_await save();
        if (!self) {
            co_return;
        }
        // Listeners rebuild once the window has settled into its new size.
        co_await pause(200);
        if (!self) {
            co_return;
        }
        notify();
    } catch (const std::exception& e) {
        logLine(std::string("[UISettings] Failed to toggle fullscreen: ") + e.what());
        // C++ exceptions carry no stack; the line is kept so the log reads as on other failures.
        logLine("[UISettings] Stack trace: (not available)");
    }
}

QCoro::Task<void> UISettings::toggleFullscreen() { co_await setFullscreen(!m_fullscreen); }

int UISettings::infoPanelFlex() const { return flexOf(m_infoPanelPercent); }
int UISettings::boardFlex() const { return flexOf(m_boardPercent); }
int UISettings::playerPanelFlex() const { return flexOf(m_playerPanelPercent); }
int UISettings::gameAreaFlex() const { return flexOf(m_gameAreaPercent); }
int UISettings::handAreaFlex() const { return flexOf(m_handAreaPercent); }

} // namespace zd
