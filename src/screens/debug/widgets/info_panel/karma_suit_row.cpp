/*
 * Lays out a card's karma and, when there is one, its suit as tinted cells in a shared dark box.
 * build() fills the karma cell first and returns early when there is no suit to show. Both cells
 * come from the cell() helper, which opens them with a stretch; build() adds the closing stretch
 * after the contents, and the two together centre them.
 */
#include "screens/debug/widgets/info_panel/karma_suit_row.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"

#include <QVBoxLayout>

#include <utility>

namespace zd {

namespace {

// Makes an empty tinted cell whose contents are to be centred. The caller has to add a second
// stretch after its widgets, or they end up pushed to the right.
InfoPanelBox* cell(const InfoPanelSizes& z, QColor color, QWidget* parent) {
    auto* box = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(color, 0.2), withOpacity(color, 0.5), 1.0, z.size(6)},
                                 QBoxLayout::LeftToRight,
                                 QMarginsF(z.padding(8), z.padding(4), z.padding(8), z.padding(4)), parent);
    // Equal shares of the row, whatever the texts ask for.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    box->content()->addStretch(1);
    return box;
}

} // namespace

KarmaSuitRow::KarmaSuitRow(std::string karma, std::optional<std::string> suitName,
                           std::optional<std::string> suitSymbol, QWidget* parent)
    : InfoPanelSection(parent), m_karma(std::move(karma)), m_suitName(std::move(suitName)),
      m_suitSymbolText(std::move(suitSymbol)) {
    rebuild();
}

void KarmaSuitRow::build() {
    const InfoPanelSizes& z = sizes();
    // Only the suit pointers are cleared, since the suit part may be skipped and its getters must
    // then return null. The karma pointers are assigned anew on each build.
    m_suitCell = nullptr;
    m_suitSymbol = nullptr;
    m_suitNameLabel = nullptr;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* row = new InfoPanelBox(
        InfoPanelBoxStyle{withOpacity(Qt::black, 0.26), withOpacity(Qt::white, 0.12), 1.0, z.size(8)},
        QBoxLayout::LeftToRight, QMarginsF(z.padding(8), z.padding(6), z.padding(8), z.padding(6)), this);
    outer->addWidget(row);

    const QColor karmaColour = getKarmaColor(m_karma);
    m_karmaCell = cell(z, karmaColour, row);
    m_karmaIcon =
        new InfoPanelIcon(m_karma == "white" ? "wb_sunny" : "nightlight_round", z.icon(14), karmaColour, m_karmaCell);
    m_karmaCell->content()->addWidget(m_karmaIcon, 0, Qt::AlignVCenter);
    addGap(m_karmaCell->content(), z.paddingPx(4));
    m_karmaLabel = new InfoPanelLabel(QString::fromStdString(m_karma).toUpper(),
                                      infoPanelFont(z.font(10), true, false, 0.5), karmaColour, m_karmaCell, true);
    m_karmaCell->content()->addWidget(m_karmaLabel, 0, Qt::AlignVCenter);
    m_karmaCell->content()->addStretch(1);
    // Both cells are added with stretch 1, which together with their ignored width hint splits the
    // row evenly. Without a suit the karma cell takes the whole row.
    row->content()->addWidget(m_karmaCell, 1);

    // This check also guards the dereferences of m_suitName below. An empty name counts as no
    // suit, and a symbol given without a name is not shown.
    if (!showsSuit()) {
        return;
    }
    const QColor suitColour = getSuitColor(*m_suitName);
    addGap(row->content(), z.paddingPx(8));
    m_suitCell = cell(z, suitColour, row);
    // The "?" replaces only an absent symbol; one that is present but empty gives an empty label.
    m_suitSymbol = new InfoPanelLabel(QString::fromStdString(m_suitSymbolText.value_or("?")), infoPanelFont(z.font(14)),
                                      suitColour, m_suitCell);
    m_suitCell->content()->addWidget(m_suitSymbol, 0, Qt::AlignVCenter);
    addGap(m_suitCell->content(), z.paddingPx(4));
    m_suitNameLabel = new InfoPanelLabel(QString::fromStdString(*m_suitName).toUpper(),
                                         infoPanelFont(z.font(10), true, false, 0.5), suitColour, m_suitCell, true);
    m_suitCell->content()->addWidget(m_suitNameLabel, 0, Qt::AlignVCenter);
    m_suitCell->content()->addStretch(1);
    row->content()->addWidget(m_suitCell, 1);
}

} // namespace zd
