/*
 * Turns a list of card effects into a column of bordered boxes under a title. The constructor
 * stores the list and starts the build, which asks the static helper for each effect's heading and
 * adds a label only for the parts the effect has. Fonts and paddings come from the panel's scale.
 */
#include "screens/debug/widgets/info_panel/effects_section.h"

#include "models/key_words.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "widgets/material_colors.h"

#include <QVBoxLayout>

#include <utility>

namespace zd {

EffectsSection::EffectsSection(std::vector<CardEffect> effects, QWidget* parent)
    : InfoPanelSection(parent), m_effects(std::move(effects)) {
    rebuild();
}

std::optional<QString> EffectsSection::effectHeading(const CardEffect& effect) {
    // Returns no value rather than an empty string, so that build() can leave the label out.
    if (effect.trigger.empty() && effect.effect.empty()) {
        return std::nullopt;
    }
    // In words: "On turn start: Flow gain", never the keys of the card data.
    QString heading = QString::fromStdString(keyWords(effect.trigger));
    // A trigger without an action key gives just its own words, with no colon after them.
    if (!effect.effect.empty()) {
        heading += QStringLiteral(": ") + QString::fromStdString(keyWords(effect.effect));
    }
    return heading;
}

void EffectsSection::build() {
    const InfoPanelSizes& z = sizes();
    // These pointers belong to the last build; if they stayed, effectBoxes() would list more boxes
    // than there are effects.
    m_boxes.clear();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new InfoPanelLabel(QStringLiteral("Effects:"), infoPanelFont(z.font(10)), withOpacity(Qt::white, 0.6), this));
    addGap(column, z.paddingPx(4));

    const double inset = z.padding(8);
    const QColor heading = QColor::fromRgba(MaterialColors::cyan.shade(300));
    for (const CardEffect& effect : m_effects) {
        auto* box = new InfoPanelBox(
            InfoPanelBoxStyle{withOpacity(Qt::black, 0.26),
                              withOpacity(QColor::fromRgba(MaterialColors::cyan.primary()), 0.3), 1.0, z.size(4)},
            QBoxLayout::TopToBottom, QMarginsF(inset, inset, inset, inset), this);
        if (const auto line = effectHeading(effect)) {
            auto* label = new InfoPanelLabel(*line, infoPanelFont(z.font(10), true), heading, box);
            label->setWordWrap(true);
            box->content()->addWidget(label);
        }
        if (!effect.description.empty()) {
            auto* label = new InfoPanelLabel(QString::fromStdString(effect.description), infoPanelFont(z.font(9)),
                                             withOpacity(Qt::white, 0.7), box);
            // Without wrapping, a long description would ask for its full width on one line.
            label->setWordWrap(true);
            box->content()->addWidget(label);
        }
        column->addWidget(box);
        // The gap follows each box, the last one included, so the section ends with that much
        // space below it.
        addGap(column, z.paddingPx(4));
        m_boxes.push_back(box);
    }
}

} // namespace zd
