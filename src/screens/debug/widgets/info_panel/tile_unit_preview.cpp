/*
 * Builds a clickable card for one unit: the constructor reads the unit once and fixes its texts
 * and colours, and a left-button release inside the card hands the same unit to the gameplay state
 * as the selection. Both halves compare the owner with the state's human player, but the colour is
 * settled at construction while the enemy flag is worked out at each tap. The shared pointer keeps
 * the unit alive; the state is held by reference and must outlive the widget.
 */
#include "screens/debug/widgets/info_panel/tile_unit_preview.h"

#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "screens/debug/widgets/info_panel/mini_stat.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <utility>

namespace zd {

namespace {

// A unit without an owner belongs to nobody, so the answer is false for either player.
bool ownedBy(const UnitOnBoard& unit, Player player) { return unit.owner && *unit.owner == player; }

InfoPanelBoxStyle previewStyle(QColor colour) {
    return InfoPanelBoxStyle{withOpacity(colour, 0.15), withOpacity(colour, 0.4), 1.5, 6.0};
}

// The value of the first entry in the map's own order; 0 for an empty map.
int64_t firstValue(const StatMap& map) { return map.empty() ? 0 : map.begin()->second; }

} // namespace

// The base is initialised before the members, so its style can still read the unit parameter.
// After std::move that parameter is null, which is why m_color reads m_unit instead; this relies
// on m_unit being declared before m_color.
TileUnitPreview::TileUnitPreview(UnitOnBoardPtr unit, DebugGameplayState& state, QWidget* parent)
    : InfoPanelBox(previewStyle(QColor::fromRgba(ownedBy(*unit, state.humanPlayer) ? kOwnColor : kOtherColor)),
                   QBoxLayout::LeftToRight, QMarginsF(10, 10, 10, 10), parent),
      m_unit(std::move(unit)), m_state(state),
      m_color(QColor::fromRgba(ownedBy(*m_unit, state.humanPlayer) ? kOwnColor : kOtherColor)) {
    setCursor(Qt::PointingHandCursor);
    QBoxLayout* row = content();
    auto* iconBox = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(m_color, 0.2), Qt::transparent, 0, 4},
                                     QBoxLayout::LeftToRight, QMarginsF(8, 8, 8, 8), this);
    iconBox->setFixedSize(40, 40);
    m_icon = new InfoPanelIcon(m_unit->category == UnitCategory::champion ? "star" : "person", 24, m_color, iconBox);
    iconBox->content()->addWidget(m_icon, 0, Qt::AlignCenter);
    row->addWidget(iconBox, 0, Qt::AlignVCenter);
    addGap(row, 10);

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    const CardModel& card = *m_unit->card;
    m_name = new InfoPanelLabel(QString::fromStdString(card.name), infoPanelFont(12, true), Qt::white, this, true);
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(new InfoPanelIcon(card.karma == "white" ? "wb_sunny" : "nightlight_round", 12,
                                         getKarmaColor(card.karma), this));
    column->addLayout(nameRow);
    addGap(column, 4);
    auto* stats = new QHBoxLayout;
    stats->setSpacing(8);
    m_hp = new MiniStat(QStringLiteral("HP"), QString::number(m_unit->currentHp), QColor::fromRgba(0xFFF44336), this);
    // One number stands for the whole map: entries of 3 and then 5 show 3, and an empty map shows
    // 0.
    m_atk = new MiniStat(QStringLiteral("ATK"), QString::number(firstValue(m_unit->effectiveManifestAtk())),
                         QColor::fromRgba(0xFFFF9800), this);
    m_def = new MiniStat(QStringLiteral("DEF"), QString::number(firstValue(m_unit->effectiveManifestDef())),
                         QColor::fromRgba(0xFF2196F3), this);
    stats->addWidget(m_hp);
    stats->addWidget(m_atk);
    stats->addWidget(m_def);
    stats->addStretch(1);
    column->addLayout(stats);
    row->addLayout(column, 1);
    row->addWidget(new InfoPanelIcon("chevron_right", 20, withOpacity(m_color, 0.6), this), 0, Qt::AlignVCenter);
}

// Asked afresh at each call, so a change of owner after construction alters the selection but not
// m_color.
bool TileUnitPreview::selectsAsEnemy() const { return !ownedBy(*m_unit, m_state.humanPlayer); }

void TileUnitPreview::tap() { m_state.selectUnit(m_unit, selectsAsEnemy()); }

void TileUnitPreview::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position test lets a user drag off the card to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        tap();
        return;
    }
    InfoPanelBox::mouseReleaseEvent(event);
}

} // namespace zd
