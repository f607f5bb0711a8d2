/*
 * Decides what the viewer may know of another side's unit and builds the inspector from that. A
 * view is first worked out from the game state: the visibility state picks the unit to read, the
 * subtitle and the shade. The panel then fills its scroll frame from the view and lays the shade
 * over it unless the unit is visible. The view is worked out again on each build that has a unit,
 * a card and a game.
 */
#include "screens/debug/widgets/info_panel/enemy_unit_panel.h"

#include "game/core/team_colors.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/info_panel/card_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_scrollable.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "screens/debug/widgets/info_panel/unit_panel_content.h"
#include "widgets/material_icons.h"

#include <QGridLayout>
#include <QPainter>

#include <utility>

namespace zd {

namespace {

constexpr QRgb kLastKnownOrange = 0xFFFF9800;

// The shade laid over a fogged or unknown unit: a rounded box of the shade colour with the
// state's icon in the middle. Pointer input passes through to the content below.
class EnemyShade final : public QWidget {
public:
    EnemyShade(QColor colour, std::string icon, QWidget* parent)
        : QWidget(parent), m_colour(colour), m_icon(std::move(icon)) {
        // The shade covers the whole frame, so without this it would take the wheel and click
        // events meant for the scrolling content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("shade"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintInfoPanelBox(painter, QRectF(rect()),
                          InfoPanelBoxStyle{m_colour, Qt::transparent, 0, scaledSize(this, 8)});
        const double icon = scaledIcon(this, 32);
        // QRect::center() works in whole pixels: at a width of 101 it gives 50, while the true
        // middle is 50.5, hence the added half pixel. An icon of 32 then starts at 34.5.
        const QRectF box(rect().center().x() - icon / 2 + 0.5, rect().center().y() - icon / 2 + 0.5, icon, icon);
        MaterialIcons::paintNamed(painter, m_icon, box, icon, withOpacity(Qt::white, 0.38));
    }

private:
    QColor m_colour;
    std::string m_icon;
};

} // namespace

// The unit is dereferenced at once and must not be null; build() checks that before it calls.
EnemyUnitView EnemyUnitView::of(const GameState& gameState, Player viewer, const UnitOnBoardPtr& unit) {
    EnemyUnitView view;
    view.state = gameState.getUnitVisibilityState(*unit, viewer);
    view.displayed = unit;
    const PlayerState* owner = gameState.playerStateOrNull(unit->owner);
    const QString name = unit->owner && owner ? QString::fromStdString(owner->name) : QStringLiteral("Enemy");
    if (view.state == "visible") {
        view.subtitle = name + QStringLiteral(" (Visible)");
        view.subtitleColor = TeamColors::ofUnit(*unit);
        view.shade = Qt::transparent;
        return view;
    }
    view.subtitleColor = QColor::fromRgba(kLastKnownOrange);
    view.italic = true;
    if (view.state == "fogged") {
        if (UnitOnBoardPtr snapshot = gameState.getLastKnownUnitState(unit->instanceId)) {
            view.displayed = std::move(snapshot);
        }
        view.subtitle = name + QStringLiteral(" (Last Known)");
        view.shade = withOpacity(Qt::black, 0.3);
        view.shadeIcon = "visibility_off";
        return view;
    }
    view.subtitle = name + QStringLiteral(" (Unknown)");
    view.shade = withOpacity(Qt::black, 0.5);
    view.shadeIcon = "help_outline";
    return view;
}

EnemyUnitPanel::EnemyUnitPanel(UnitOnBoardPtr unit, DebugGameplayState& state, QWidget* parent)
    : InfoPanelSection(parent), m_unit(std::move(unit)), m_state(state) {
    // Comes after the unit and the state are stored, since the build reads both.
    rebuild();
}

std::vector<std::string> EnemyUnitPanel::sectionNames() const { return cardPanelSectionNames(m_frame); }

void EnemyUnitPanel::build() {
    // Neither the early return nor the visible case makes a shade, so a pointer from an earlier
    // build would otherwise remain.
    m_shade = nullptr;
    auto* stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_frame = new InfoPanelScrollable(this);
    stack->addWidget(m_frame, 0, 0);
    const GameState* game = m_state.gameManager.gameState.get();
    // The frame is already in place here, so without a unit, a card or a game the panel is empty
    // but frame() is still not null.
    if (!m_unit || !m_unit->card || !game) {
        return;
    }
    m_view = EnemyUnitView::of(*game, m_state.humanPlayer, m_unit);
    const bool visible = m_view.state == "visible";
    UnitPanelContent content;
    // A plain pointer: the shared pointer kept in m_view is what holds a snapshot alive while the
    // content is built from it.
    content.unit = m_view.displayed.get();
    content.teamColor = TeamColors::ofUnit(*m_unit);
    content.subtitle = m_view.subtitle;
    content.subtitleColor = m_view.subtitleColor;
    content.subtitleItalic = m_view.italic;
    content.showLevelAndItems = false;
    // Together with showEffects this tells the three states apart: visible gives false and true,
    // fogged false and false, unknown true and false.
    content.cardValuesOnly = m_view.state == "unknown";
    content.showEffects = visible;
    addUnitPanelContent(m_frame, content);
    if (!visible) {
        m_shade = new EnemyShade(m_view.shade, m_view.shadeIcon, this);
        // Sharing the frame's cell gives the shade the same rectangle, and being created after the
        // frame puts it on top.
        stack->addWidget(m_shade, 0, 0);
    }
}

} // namespace zd
