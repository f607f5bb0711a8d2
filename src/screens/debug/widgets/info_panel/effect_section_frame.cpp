/*
 * Builds the chips of a status section and lays them out in a tinted box under a title row. Each
 * build runs the stored makers with the section as parent, then passes the new chips to the layout
 * function, which hands the two labels back through its out parameters. The chip list also decides
 * whether there is a box at all.
 */
#include "screens/debug/widgets/info_panel/effect_section_frame.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

namespace zd {

void layOutEffectSection(QWidget* section, const EffectSectionPalette& palette, std::string_view icon,
                         const QString& title, const std::vector<QWidget*>& chips, InfoPanelLabel** titleLabel,
                         InfoPanelLabel** countLabel) {
    auto* outer = new QVBoxLayout(section);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    *titleLabel = nullptr;
    *countLabel = nullptr;
    if (chips.empty()) {
        // The section stays in its parent's layout but is capped at zero height. Both labels are
        // null in this case, so callers must check them before use.
        section->setMaximumHeight(0);
        return;
    }
    const QColor base = QColor::fromRgba(palette.base);
    auto* box = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(base, 0.1), withOpacity(base, 0.3), 1.0, 6.0},
                                 QBoxLayout::TopToBottom, QMarginsF(8, 8, 8, 8), section);
    outer->addWidget(box);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    const QColor titleColor = QColor::fromRgba(palette.title);
    titleRow->addWidget(new InfoPanelIcon(icon, 14, titleColor, box));
    addGap(titleRow, 4);
    *titleLabel = new InfoPanelLabel(title, infoPanelFont(10, true, false, 1.0), titleColor, box);
    titleRow->addWidget(*titleLabel);
    titleRow->addStretch(1);
    *countLabel = new InfoPanelLabel(QString::number(chips.size()), infoPanelFont(10, true),
                                     QColor::fromRgba(palette.count), box);
    titleRow->addWidget(*countLabel);
    box->content()->addLayout(titleRow);
    addGap(box->content(), 6);

    auto* run = new QWidget(box);
    auto* flow = new FlowLayout(run, 4, 4);
    for (QWidget* chip : chips) {
        chip->setParent(run);
        flow->addWidget(chip);
    }
    box->content()->addWidget(run);
}

EffectChipSection::EffectChipSection(const EffectSectionPalette& palette, std::string_view icon, QString title,
                                     std::vector<EffectChipMaker> makers, QWidget* parent)
    : InfoPanelSection(parent), m_palette(palette), m_icon(icon), m_titleText(std::move(title)),
      m_makers(std::move(makers)) {
    // Must come last: the build reads the palette, the title and the makers set above.
    rebuild();
}

void EffectChipSection::build() {
    // Drops the pointers of the previous build before the makers run again. Otherwise a second
    // build with three makers would lay out six chips and show a count of 6.
    m_chips.clear();
    for (const EffectChipMaker& make : m_makers) {
        m_chips.push_back(make(this));
    }
    layOutEffectSection(this, m_palette, m_icon, m_titleText, m_chips, &m_title, &m_count);
}

} // namespace zd
