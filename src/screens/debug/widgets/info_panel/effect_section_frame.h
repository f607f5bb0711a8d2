#pragma once

// What the buff, debuff, aura and shield sections share: their colours and the tinted box with
// a title row (icon, upper-case title, count at the right) over a wrapping run of chips. These
// sections keep fixed sizes; they do not follow the panel's scale.

#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <string_view>
#include <vector>

namespace zd {

class InfoPanelLabel;

// The colours of one kind of section and its chips.
struct EffectSectionPalette {
    QRgb base;  // box fill at 10 %, border at 30 %
    QRgb title; // title and icons
    QRgb count; // the count; the value of a shield
    QRgb name;  // a chip's name
    QRgb badge; // the stack badge's text
    QRgb label; // the duration label
};

inline constexpr EffectSectionPalette kBuffPalette{0xFF4CAF50, 0xFF81C784, 0xFFA5D6A7,
                                                   0xFFA5D6A7, 0xFFC8E6C9, 0xFF81C784};
inline constexpr EffectSectionPalette kDebuffPalette{0xFFF44336, 0xFFE57373, 0xFFEF9A9A,
                                                     0xFFEF9A9A, 0xFFFFCDD2, 0xFFE57373};
inline constexpr EffectSectionPalette kAuraPalette{0xFF9C27B0, 0xFFBA68C8, 0xFFCE93D8,
                                                   0xFFBA68C8, 0xFFBA68C8, 0xFFBA68C8};
inline constexpr EffectSectionPalette kShieldPalette{0xFF00BCD4, 0xFF4DD0E1, 0xFF80DEEA,
                                                     0xFF80DEEA, 0xFF80DEEA, 0xFF80DEEA};
// The shield filter mark and the damage-over-time mark.
inline constexpr QRgb kShieldFilterColor = 0xFF26C6DA;
inline constexpr QRgb kDotMarkColor = 0xFFFFB74D;

// Lays the section out: nothing at all (no height) when chips is empty, else the box with its
// title row and the chips, which must have been made with the section as their parent. The
// title and count labels are handed back.
void layOutEffectSection(QWidget* section, const EffectSectionPalette& palette, std::string_view icon,
                         const QString& title, const std::vector<QWidget*>& chips, InfoPanelLabel** titleLabel,
                         InfoPanelLabel** countLabel);

// Makes one chip of a section, with the section as its parent.
using EffectChipMaker = std::function<QWidget*(QWidget* section)>;

// A maker for each entry, in order: each makes Chip(entry, extra..., section).
template <typename Chip, typename Entry, typename... Extra>
std::vector<EffectChipMaker> effectChipMakers(std::vector<Entry> entries, Extra... extra) {
    std::vector<EffectChipMaker> makers;
    makers.reserve(entries.size());
    for (Entry& entry : entries) {
        makers.push_back([entry = std::move(entry), extra...](QWidget* section) -> QWidget* {
            return new Chip(entry, extra..., section);
        });
    }
    return makers;
}

// One status section of a unit: its chips, made afresh on every build with the section as their
// parent, laid out under the kind's icon, title and count (layOutEffectSection). An empty list
// takes no room. The buff, debuff, shield and aura effect sections are each this with their own
// chips and look.
class EffectChipSection : public InfoPanelSection {
    Q_OBJECT
public:
    bool showsNothing() const { return m_chips.empty(); }
    // The chips in order.
    const std::vector<QWidget*>& chips() const { return m_chips; }
    InfoPanelLabel* titleLabel() const { return m_title; }
    InfoPanelLabel* countLabel() const { return m_count; }

protected:
    EffectChipSection(const EffectSectionPalette& palette, std::string_view icon, QString title,
                      std::vector<EffectChipMaker> makers, QWidget* parent);
    void build() override;

private:
    const EffectSectionPalette& m_palette;
    std::string_view m_icon;
    QString m_titleText;
    std::vector<EffectChipMaker> m_makers;
    std::vector<QWidget*> m_chips;
    InfoPanelLabel* m_title = nullptr;
    InfoPanelLabel* m_count = nullptr;
};

} // namespace zd
