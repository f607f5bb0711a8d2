#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace zd {

enum class UIPreset { balanced, boardFocus, cardFocus, streamerMode, competitive, custom };

enum class CursorStyle { arrow, crosshair, dot, diamond };

// The layout defaults of one build mode.
struct UISettingsDefaults {
    double infoPanelPercent = 17.5;
    double boardPercent = 50;
    double playerPanelPercent = 17.5;
    double actionPanelWidth = 200;
    double gameAreaPercent = 84;
    double handAreaPercent = 16;
    bool lockAspectRatio = true;
    double boardWidthPercent = 50;
    double boardHeightPercent = 50;
    bool fullscreen = false;
    bool streamCursorEnabled = false;
    CursorStyle cursorStyle = CursorStyle::arrow;
    // With no display requested, the window opens over the primary display's work area.
    bool openOnWorkArea = true;

    // Every build mode shares one record today.
    static UISettingsDefaults forCurrentMode();
};

// The one store of layout, full-screen and cursor settings, kept in the preferences under
// "ui_" keys. Setters never save (only setFullscreen does); callers save when they want to.
// Every change emits changed().
class UISettings : public QObject {
    Q_OBJECT

public:
    static UISettings& instance();
    // Drops the instance, so the next instance() starts fresh (tests).
    static void resetInstance();

    // Switches the real window in or out of full screen; installed by the window layer.
    std::function<QCoro::Task<void>(bool on)> setWindowFullScreen;

    QCoro::Task<void> load();
    // Writes every layout and display preference; answers whether all of them were written.
    QCoro::Task<bool> save();
    void reset();
    void applyPreset(UIPreset preset);

    void setInfoPanelPercent(double value);
    void setBoardPercent(double value);
    void setPlayerPanelPercent(double value);
    void setActionPanelWidth(double value);
    void setGameAreaPercent(double value);
    void setHandAreaPercent(double value);
    void setBoardWidthPercent(double value);
    void setBoardHeightPercent(double value);
    void setLockAspectRatio(bool on);
    void setStreamCursorEnabled(bool on);
    void setCursorStyle(CursorStyle style);

    QCoro::Task<void> setFullscreen(bool on);
    QCoro::Task<void> toggleFullscreen();

    const UISettingsDefaults& defaults() const { return m_defaults; }
    double infoPanelPercent() const { return m_infoPanelPercent; }
    double boardPercent() const { return m_boardPercent; }
    double playerPanelPercent() const { return m_playerPanelPercent; }
    double actionPanelWidth() const { return m_actionPanelWidth; }
    double gameAreaPercent() const { return m_gameAreaPercent; }
    double handAreaPercent() const { return m_handAreaPercent; }
    bool lockAspectRatio() const { return m_lockAspectRatio; }
    double boardWidthPercent() const { return m_boardWidthPercent; }
    double boardHeightPercent() const { return m_boardHeightPercent; }
    UIPreset preset() const { return m_preset; }
    bool fullscreen() const { return m_fullscreen; }
    bool streamCursorEnabled() const { return m_streamCursorEnabled; }
    CursorStyle cursorStyle() const { return m_cursorStyle; }

    // Flex factors of the match screen's rows and columns: the percent times ten, rounded.
    int infoPanelFlex() const;
    int boardFlex() const;
    int playerPanelFlex() const;
    int gameAreaFlex() const;
    int handAreaFlex() const;

signals:
    void changed();

private:
    UISettings();

    void _normalizeHorizontal();
    void notify() { emit changed(); }

    UISettingsDefaults m_defaults;
    double m_infoPanelPercent = 17.5;
    double m_boardPercent = 50;
    double m_playerPanelPercent = 17.5;
    double m_actionPanelWidth = 200;
    double m_gameAreaPercent = 84;
    double m_handAreaPercent = 16;
    bool m_lockAspectRatio = true;
    double m_boardWidthPercent = 62;
    double m_boardHeightPercent = 62;
    UIPreset m_preset = UIPreset::balanced;
    bool m_fullscreen = false;
    bool m_streamCursorEnabled = false;
    CursorStyle m_cursorStyle = CursorStyle::arrow;
};

} // namespace zd
