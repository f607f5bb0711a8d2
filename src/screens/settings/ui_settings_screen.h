#pragma once

#include "config/ui_settings.h"
#include "widgets/fullscreen_aware_mixin.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace zd {

class ToggleSwitch;

// The live preview of the match screen's layout: the Info, Board, Players, Hand and Actions
// panels placed from the UISettings values, each tinted its colour.
class LayoutPreview : public QWidget {
public:
    struct Panel {
        QString label; // "Info", "Board", "Players", "Hand", "Actions"
        QString text;  // as painted, with its line break
        QRgb color;    // the full colour; the fill is this colour at 60 %
        QRectF rect;   // in the preview's coordinates
    };

    explicit LayoutPreview(QWidget* parent = nullptr);

    // The panels for the preview's current size and the store's current values.
    std::vector<Panel> panels() const;
    // The same for a given size of the preview box.
    static std::vector<Panel> panelsFor(const QSizeF& size, const UISettings& settings);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The editor of the match screen's layout, pushed from the settings page: presets, sliders of
// the horizontal and vertical split, the board's aspect lock, and a live preview. Every change
// goes to the UISettings store at once; the preferences are written on save, and when the page
// closes after an unsaved change.
//
// Sliders are named "slider:" followed by their label, with a value badge named "value:" and
// the label; preset chips are named "chip:" followed by their label.
class UISettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit UISettingsScreen(QWidget* parent = nullptr);
    ~UISettingsScreen() override;

    bool hasUnsavedChanges() const { return m_unsavedChanges; }
    LayoutPreview* preview() const { return m_preview; }

    // The app bar's two actions.
    void resetToDefault();
    QCoro::Task<void> saveSettings();

    // A slider's value as its badge shows it: no decimals for "px", else one.
    static QString valueText(double value, const QString& unit);
    // A preview label's number: no decimals, a half rounding up.
    static QString roundedText(double value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct SliderRow {
        QWidget* row;
        QSlider* slider;
        QLabel* value;
        QString unit;
        double min;
        double max;
        std::function<double()> read;
    };

    void onSettingsChanged();
    void refresh();
    QVBoxLayout* buildSection(QVBoxLayout* into, char16_t icon, const QString& title, const QString& subtitle = {});
    void addSlider(QVBoxLayout* into, const QString& label, QRgb color, double min, double max, const QString& unit,
                   std::function<double()> read, std::function<void(double)> onChanged, bool highlighted = false);
    void showSnack(const QString& text, QRgb color);

    UISettings& m_settings;
    bool m_unsavedChanges = false;
    QMetaObject::Connection m_connection;

    LayoutPreview* m_preview = nullptr;
    std::map<UIPreset, QPushButton*> m_chips;
    QLabel* m_presetDescription = nullptr;
    std::vector<SliderRow> m_sliders;
    ToggleSwitch* m_lockSwitch = nullptr;
    QLabel* m_lockSubtitle = nullptr;
    QWidget* m_boardSizeRows = nullptr;

    // Last, so it stops listening before the widgets above go.
    std::unique_ptr<FullscreenAwareMixin> m_fullscreenAware;
};

} // namespace zd
