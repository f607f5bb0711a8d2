/*
 * Lets the user pick an optional relic for the draft and shows the pick's effects, flavour text
 * and chips. Clicks go out to the controller and change nothing here directly; the display follows
 * when refresh is called with the draft. refresh updates the candidates each time but calls
 * showChoice, which restyles the boxes and rebuilds the info part, only when the chosen relic
 * differs.
 */
#include "screens/deck_builder/widgets/deck_panel/relic_selection.h"

#include "screens/deck_builder/deck_builder_controller.h"
#include "screens/deck_builder/models/deck_draft.h"
#include "screens/deck_builder/models/deck_panel_rules.h"
#include "screens/deck_builder/widgets/deck_panel/choice_dropdown.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/retired_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zd {

namespace {

constexpr QRgb kRelicAmber = 0xFFFFC107;
constexpr QRgb kRelicSparkle = 0xFFFFD54F;
constexpr QRgb kRelicLabel = 0xFFFFE082;
constexpr QRgb kRelicEffectIcon = 0xFFFFCA28;
constexpr QRgb kRelicGreyFrame = 0xFF616161;
constexpr QRgb kRelicEmptyMark = 0xFF757575;
constexpr QRgb kRelicChosenMark = 0xFF4CAF50;

// A relic in the drop-down: a small sparkle, its name cut to the width, and its rarity chip.
QWidget* makeRelicDropdownRow(const CardModelPtr& card) {
    // Made without a parent, so whoever asks for the row has to place it or delete it.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("RelicDropdownItem"));
    row->setAccessibleName(QString::fromStdString(card->name));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(panelIconLabel(MaterialIcons::autoAwesome, 14, kRelicAmber, row));
    auto* name =
        new PanelElidedLabel(QString::fromStdString(card->name), MaterialColors::grey.shade(100), panelFont(13), row);
    // Ignoring the name's width hint keeps a long name from widening the row; the stretch then
    // gives it whatever the sparkle and chip leave.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(name, 1);
    if (PanelChip* chip = RelicSelection::buildRarityChip(card->rarity, row)) {
        layout->addWidget(chip);
    }
    return row;
}

} // namespace

RelicSelection::RelicSelection(DeckBuilderController* controller, QWidget* parent)
    : PanelBox(parent), m_controller(controller) {
    setObjectName(QStringLiteral("RelicSelection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    // Must come before refresh, which uses the drop-down, remove button, status icon and header
    // made here.
    buildHeader();
    column->addWidget(m_header);
    // Starts in the hidden state without a draft, so the section takes no room until a draft with
    // relics arrives.
    refresh(nullptr);
}

void RelicSelection::buildHeader() {
    using namespace MaterialColors;
    m_header = new ChoiceRowBox(QMargins(8, 6, 6, 6), this);
    QHBoxLayout* row = m_header->row();
    row->addWidget(panelIconLabel(MaterialIcons::autoAwesome, 20, kRelicSparkle, m_header));
    row->addSpacing(8);
    row->addWidget(panelLabel(QStringLiteral("Relic:"), kRelicLabel, panelFont(13, true), m_header));
    row->addSpacing(10);
    m_dropdown = new ChoiceDropdown(QStringLiteral("Select relic (optional)..."), makeRelicDropdownRow, m_header);
    m_header->addDropdown(m_dropdown);
    row->addSpacing(4);
    m_remove = panelIconButton(MaterialIcons::close, 18, grey.shade(300), QStringLiteral("Remove relic"), m_header);
    row->addWidget(m_remove);
    row->addSpacing(6);
    m_status = panelIconLabel(MaterialIcons::radioButtonUnchecked, 20, kRelicEmptyMark, m_header);
    row->addWidget(m_status);

    // Passing this as the context ends the connection with the section, so the lambda cannot run
    // on a destroyed one.
    connect(m_dropdown, &ChoiceDropdown::chosen, this, [this](const std::string& cardId) {
        if (m_controller) {
            m_controller->selectRelic(cardId);
        }
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_controller) {
            // An empty optional stands for no relic, as against the card id passed when one is
            // chosen.
            m_controller->selectRelic(std::nullopt);
        }
    });
}

void RelicSelection::refresh(const DeckDraft* deck) {
    std::vector<CardModelPtr> relics = deck ? deck->availableRelics() : std::vector<CardModelPtr>{};
    // Without relics in the pool the section is an empty element of no size.
    setVisible(!relics.empty());
    if (relics.empty()) {
        setFixedHeight(0);
    } else {
        // setFixedHeight(0) pinned both the minimum and the maximum, so both have to be released
        // when relics come back.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // The list is moved away here, so the checks for emptiness have to stay above.
    m_dropdown->setCandidates(std::move(relics));
    CardModelPtr chosen = deck ? deck->selectedRelic() : nullptr;
    // Compares the pointers, not the cards' contents. m_shown forces the first pass, when the
    // chosen relic and m_chosen may both be null and the empty look has still to be set.
    if (chosen != m_chosen || !m_shown) {
        m_chosen = std::move(chosen);
        m_shown = true;
        showChoice();
    }
}

void RelicSelection::showChoice() {
    m_dropdown->setChosen(m_chosen);
    m_remove->setVisible(m_chosen != nullptr);
    // Showing or hiding the remove button changes the width the row needs, so this has to follow
    // it; no resize event need come to do it.
    m_header->fitDropdown();
    setPanelIcon(m_status, m_chosen ? MaterialIcons::checkCircle : MaterialIcons::radioButtonUnchecked, 20,
                 m_chosen ? kRelicChosenMark : kRelicEmptyMark);
    QColor amber = QColor::fromRgba(kRelicAmber);
    if (m_chosen) {
        QColor frame = amber;
        frame.setAlphaF(0.6);
        QColor glow = amber;
        glow.setAlphaF(0.25);
        setLook(QColor::fromRgba(MaterialColors::grey.shade(850)), frame, 2.0, 8);
        setGlow(glow);
        QColor tint = amber;
        tint.setAlphaF(0.08);
        // At 0.08 the header's fill lets the section's grey show through as a faint amber tint.
        // Its border width of 0 makes paintBox skip the border.
        m_header->setLook(tint, Qt::transparent, 0, 6);
    } else {
        setLook(QColor::fromRgba(MaterialColors::grey.shade(850)), QColor::fromRgba(kRelicGreyFrame), 1.0, 8);
        setGlow(Qt::transparent);
        m_header->setLook(Qt::transparent, Qt::transparent, 0, 6);
    }
    if (m_info) {
        retireWidget(m_info);
        // Cleared at once so that nothing reaches the retired widget later; it stays null when no
        // relic is chosen.
        m_info = nullptr;
    }
    if (m_chosen) {
        m_info = buildRelicInfo(*m_chosen);
        // The cast holds because the constructor installs a QVBoxLayout. The info lands below the
        // header, the only other widget in the column.
        static_cast<QVBoxLayout*>(layout())->addWidget(m_info);
        // A child created after its parent became visible starts hidden.
        m_info->show();
    }
}

// Builds the part anew for each choice: a divider, one line per described effect, then a bottom
// row of flavour text and chips. The texts are copied into labels, so the card is read only during
// this call.
QWidget* RelicSelection::buildRelicInfo(const CardModel& relic) {
    using namespace MaterialColors;
    auto* info = new QWidget(this);
    info->setObjectName(QStringLiteral("RelicInfo"));
    auto* column = new QVBoxLayout(info);
    column->setContentsMargins(10, 0, 10, 8);
    column->setSpacing(6);
    auto* divider = new QWidget(info);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 255, 30));
    divider->setPalette(palette);
    column->addWidget(divider);
    for (const CardEffect& effect : relic.effects) {
        // Such an effect gets no line, not even its icon; a relic with none described goes
        // straight from divider to bottom row.
        if (effect.description.empty()) {
            continue;
        }
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        // Top alignment keeps the icon beside the first line when the description wraps.
        line->addWidget(panelIconLabel(getEffectIcon(effect.effect), 16, kRelicEffectIcon, info), 0, Qt::AlignTop);
        QLabel* text = panelLabel(QString::fromStdString(effect.description), 0xFFFFFFFF, panelFont(12), info);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        column->addLayout(line);
    }
    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(6);
    if (relic.flavor_text && !relic.flavor_text->empty()) {
        QLabel* flavour =
            panelLabel(QStringLiteral("\"") + QString::fromStdString(*relic.flavor_text) + QStringLiteral("\""),
                       grey.primary(), panelFont(11, false, true), info);
        flavour->setObjectName(QStringLiteral("RelicFlavour"));
        flavour->setWordWrap(true);
        // At most two lines: the label is held to two line heights and cuts the rest.
        flavour->setMaximumHeight(QFontMetrics(flavour->font()).lineSpacing() * 2 + 2);
        bottom->addWidget(flavour, 1);
    } else {
        // Takes the flavour text's place as the stretching item, so the chips stay at the right
        // edge.
        bottom->addStretch(1);
    }
    // The rarity chip can be absent, while the karma chip is always added.
    if (PanelChip* rarity = buildRarityChip(relic.rarity, info)) {
        bottom->addWidget(rarity, 0, Qt::AlignBottom);
    }
    bottom->addWidget(buildKarmaChip(relic.karma, info), 0, Qt::AlignBottom);
    column->addLayout(bottom);
    return info;
}

// Returns null when the rules have no chip for the rarity, so callers must check before adding it
// to a layout.
PanelChip* RelicSelection::buildRarityChip(const std::string& rarity, QWidget* parent) {
    const std::optional<DeckChip> chip = rarityChip(rarity);
    if (!chip) {
        return nullptr;
    }
    return new PanelChip(QString::fromStdString(chip->label), chip->color, 0.15, 0.40, parent);
}

// Unlike the rarity rule, karmaChip answers with a plain value, so there is always a chip to
// return.
PanelChip* RelicSelection::buildKarmaChip(const std::string& karma, QWidget* parent) {
    const DeckChip chip = karmaChip(karma);
    return new PanelChip(QString::fromStdString(chip.label), chip.color, 0.12, 0.35, parent);
}

// Goes from effect to icon name by the panel's rules, then from name to glyph, where an unknown
// name ends as the help icon.
char16_t RelicSelection::getEffectIcon(const std::string& effect) { return panelGlyph(relicEffectIconName(effect)); }

} // namespace zd
