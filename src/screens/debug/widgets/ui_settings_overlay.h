#pragma once

// The in-match layout editor: a small sliders button in the match screen's top-left corner, and
// the side panel it opens over the right edge of the screen. The panel edits the UISettings store
// directly (the match screen follows every change at once); the preferences are written when the
// player presses Save, or when the panel closes after any change it saw.
//
// For tests and tools the controls carry object names: "chip:" + a preset's label, "slider:" and
// "value:" + a slider's label, "lockSwitch", "closeButton", "resetButton", "saveButton", and the
// panel itself "layoutPanel".

#include <QAbstractButton>
#include <QCoroTask>
#include <QMetaObject>
#include <QRgb>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace zd {

class ToggleSwitch;
class UISettings;
enum class UIPreset;

class UISettingsButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit UISettingsButton(std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

class UISettingsOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 380;
    static constexpr int kPanelInset = 16;
    static constexpr int kSnackBarMs = 2000;

    explicit UISettingsOverlay(std::function<void()> onClose, QWidget* parent = nullptr);
    // Writes the settings, without waiting, when a change was seen and not saved.
    ~UISettingsOverlay() override;

    bool hasChanges() const { return m_hasChanges; }
    QWidget* panel() const { return m_panel; }

    // The footer's two actions.
    QCoro::Task<void> save();
    void reset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct SliderRow {
        QWidget* row;
        QSlider* slider;
        QLabel* value;
        QString suffix;
        std::function<double()> read;
    };

    void _onSettingsChanged();
    void _refresh();
    QWidget* _buildHeader();
    QWidget* _buildFooter();
    QVBoxLayout* _buildSection(QVBoxLayout* into, char16_t icon, const QString& title);
    void _buildPresetsSection(QVBoxLayout* into);
    void _buildHorizontalLayoutSection(QVBoxLayout* into);
    void _buildVerticalLayoutSection(QVBoxLayout* into);
    void _buildAdvancedSection(QVBoxLayout* into);
    QPushButton* _buildPresetChip(UIPreset preset, const QString& label);
    QWidget* _buildCompactSlider(QRgb color, const QString& label, std::function<void(double)> onChanged, double max,
                                 double min, std::function<double()> read, bool isHighlighted = false,
                                 const QString& suffix = "%");
    void _showSnackBar(const QString& text, QRgb background);

    std::function<void()> m_onClose;
    UISettings& m_settings;
    bool m_hasChanges = false;
    QMetaObject::Connection m_connection;
    QWidget* m_panel = nullptr;
    std::map<UIPreset, QPushButton*> m_chips;
    std::vector<SliderRow> m_sliders;
    ToggleSwitch* m_lockSwitch = nullptr;
    QWidget* m_boardSizeRows = nullptr;
};

} // namespace zd
