#pragma once

// The look the settings pages and the match's layout overlay share: colours as style-sheet text,
// the grey app bar, the list's scroll area, the page's backdrop, and one slider row.

#include <QRgb>
#include <QString>

#include <functional>
#include <initializer_list>

class QLabel;
class QObject;
class QVBoxLayout;
class QScrollArea;
class QSlider;
class QWidget;

namespace zd {

// A colour as CSS rgba() text.
QString settingsRgba(QRgb rgb);
QRgb settingsWithOpacity(QRgb rgb, double opacity);

// The 56-px grey app bar: the back button, the title (named "AppBarTitle") in white, then the
// actions; rightMargin is the bar's own right margin.
QWidget* settingsAppBar(QWidget* back, const QString& title, int rightMargin,
                        std::initializer_list<QWidget*> actions = {});

// The transparent scroll area of a settings list, its vertical bar barWidth pixels wide.
QScrollArea* settingsScrollArea(int barWidth);

// The page's backdrop: grey 900 fading to black from top to bottom.
void paintSettingsBackdrop(QWidget* page);

// A section of the layout settings, named "section:" + title, added to into: its column, with no
// margins or spacing, for the header and then the box.
QVBoxLayout* settingsSection(QVBoxLayout* into, const QString& title);
// The tinted box under a section's header, added to the section's column: its rows' column,
// padding on every side and spacing between the rows.
QVBoxLayout* settingsSectionBox(QVBoxLayout* section, int padding, int spacing);

// Slider positions are hundredths of the value.
inline constexpr double kSettingsSliderScale = 100;

// How a slider row is drawn: the swatch's side, the gaps after the swatch and before the value, the
// space between the header and the slider, the name's style sheet and the value badge's font size.
struct SettingsSliderLook {
    int swatch;
    int nameGap;
    int valueGap;
    int spacing;
    QString nameCss;
    QString valueSize;
};

// One slider row (named "row:" + label): a swatch in the colour, the name, the value in a badge
// tinted with the colour ("value:" + label), and under them the slider from min to max
// ("slider:" + label), which reports each move to onChanged in the context's life. The caller
// styles the slider.
struct SettingsSliderRow {
    QWidget* row;
    QSlider* slider;
    QLabel* value;
};
SettingsSliderRow settingsSliderRow(const QString& label, QRgb color, double min, double max,
                                    const SettingsSliderLook& look, QObject* context,
                                    std::function<void(double)> onChanged);

} // namespace zd
