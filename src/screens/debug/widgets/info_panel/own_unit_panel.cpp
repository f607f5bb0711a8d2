/*
 * Builds the panel for a selected unit: it creates a scrollable frame, works out the team colour
 * and the line naming the owner's relation to the human player, and passes both with the unit to
 * addUnitPanelContent.
 */
#include "screens/debug/widgets/info_panel/own_unit_panel.h"

#include "game/core/team_colors.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/info_panel/card_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_scrollable.h"
#include "screens/debug/widgets/info_panel/unit_panel_content.h"

#include <QVBoxLayout>

#include <utility>

namespace zd {

// The order of the checks matters: the owner may be dereferenced only after the neutral case has
// returned. An owner without a player state is still labelled, for example "Unknown (Enemy)".
QString ownerRelationLabel(const GameState& gameState, Player viewer, const UnitOnBoard& unit) {
    if (!unit.owner) {
        return QStringLiteral("Neutral Unit");
    }
    if (*unit.owner == viewer) {
        return QStringLiteral("Your Unit");
    }
    const PlayerState* owner = gameState.playerStateOrNull(unit.owner);
    const QString name = owner ? QString::fromStdString(owner->name) : QStringLiteral("Unknown");
    const QString relation = gameState.areAllied(unit.owner, viewer) ? QStringLiteral("Ally") : QStringLiteral("Enemy");
    return name + QStringLiteral(" (") + relation + QStringLiteral(")");
}

// The state is kept by reference and read again in build(), so it must outlive the panel.
OwnUnitPanel::OwnUnitPanel(UnitOnBoardPtr unit, DebugGameplayState& state, QWidget* parent)
    : InfoPanelSection(parent), m_unit(std::move(unit)), m_state(state) {
    rebuild();
}

std::vector<std::string> OwnUnitPanel::sectionNames() const { return cardPanelSectionNames(m_frame); }

void OwnUnitPanel::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new InfoPanelScrollable(this);
    outer->addWidget(m_frame);
    const GameState* game = m_state.gameManager.gameState.get();
    // The frame already exists here, so a missing unit, card or game leaves an empty panel with a
    // usable m_frame.
    if (!m_unit || !m_unit->card || !game) {
        return;
    }
    const QColor team = TeamColors::ofUnit(*m_unit);
    UnitPanelContent content;
    // Passed as a raw pointer; m_unit shares ownership and keeps the unit alive as long as the
    // panel.
    content.unit = m_unit.get();
    content.teamColor = team;
    content.subtitle = ownerRelationLabel(*game, m_state.humanPlayer, *m_unit);
    content.subtitleColor = team;
    addUnitPanelContent(m_frame, content);
}

} // namespace zd
