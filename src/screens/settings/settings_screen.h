#pragma once

#include "config/ui_settings.h"
#include "widgets/fullscreen_aware_mixin.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace zd {

class ToggleSwitch;

// The settings page: audio volumes and mute (kept by the sound manager), full screen, the stream
// cursor and its style (kept by UISettings), the entry to the layout settings, and tiles of
// things still to come. It has no save button: each control is stored at once by the service
// that owns its value.
//
// Each tile is a widget named "tile:" followed by its title, holding labels named "title",
// "subtitle" and, where it has one, "trailing" (its value text); sections are named "section:"
// followed by their header.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // The page's copies of the UISettings values it shows.
    bool fullscreenCopy() const { return m_fullscreen; }
    bool streamCursorCopy() const { return m_streamCursor; }
    CursorStyle cursorStyleCopy() const { return m_cursorStyle; }

    // Switches full screen through UISettings, then shows and logs the state the store holds.
    QCoro::Task<void> toggleFullscreen(bool value);

    // The label of a cursor style, as listed and shown.
    static QString cursorStyleLabel(CursorStyle style);
    // A volume as shown beside its slider: the value times 100, rounded, and "%".
    static QString percentText(double volume);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Tile;

    void updateSettingsState();
    void refresh();
    QWidget* buildSection(QVBoxLayout* into, char16_t icon, const QString& title, QRgb color = 0);
    Tile makeTile(QWidget* section, char16_t icon, const QString& title, const QString& subtitle,
                  std::function<void()> onTap = {});
    QSlider* makeAudioSlider(QWidget* section, char16_t icon, const QString& title, QLabel** valueLabel,
                             std::function<void(double)> onChanged);

    bool m_fullscreen = false;
    bool m_streamCursor = false;
    CursorStyle m_cursorStyle = CursorStyle::arrow;
    QMetaObject::Connection m_settingsConnection;

    QSlider* m_master = nullptr;
    QSlider* m_music = nullptr;
    QSlider* m_sfx = nullptr;
    QLabel* m_masterValue = nullptr;
    QLabel* m_musicValue = nullptr;
    QLabel* m_sfxValue = nullptr;
    QLabel* m_muteIcon = nullptr;
    QLabel* m_muteSubtitle = nullptr;
    ToggleSwitch* m_muteSwitch = nullptr;
    QLabel* m_fullscreenIcon = nullptr;
    QLabel* m_fullscreenSubtitle = nullptr;
    ToggleSwitch* m_fullscreenSwitch = nullptr;
    QWidget* m_streamTile = nullptr;
    QLabel* m_streamSubtitle = nullptr;
    ToggleSwitch* m_streamSwitch = nullptr;
    QWidget* m_styleTile = nullptr;
    QLabel* m_styleSubtitle = nullptr;
    QComboBox* m_styleBox = nullptr;
    bool m_refreshing = false;

    // Last, so it stops listening before the widgets above go.
    std::unique_ptr<FullscreenAwareMixin> m_fullscreenAware;
};

} // namespace zd
