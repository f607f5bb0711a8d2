/*
 * Decides which inspector the info panel shows and swaps it when the choice changes. refresh()
 * copies the relevant state into an InfoPanelSelection, chooseContent() reduces that to one
 * InfoPanelContent by priority, and buildContent() makes the matching widget under the scale
 * holder. Content equal to what is shown keeps its widget, though unit and tile inspectors are
 * rebuilt in place to read the board again. Resizing feeds the panel's width and height into the
 * holder's scale.
 */
#include "screens/debug/widgets/info_panel/info_panel_widget.h"

#include "game/core/models/player_state.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/info_panel/enemy_unit_panel.h"
#include "screens/debug/widgets/info_panel/hand_card_panel.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/own_unit_panel.h"
#include "screens/debug/widgets/info_panel/tile_panel.h"
#include "screens/debug/widgets/info_panel/viewing_card_panel.h"

#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

#include <cmath>

namespace zd {

namespace {

// An opacity of 0.24 gives an alpha of 61 and 0.38 gives 97. There is no clamp, so the argument
// must lie between 0 and 1.
QColor whiteAt(double opacity) { return QColor(255, 255, 255, static_cast<int>(std::lround(255 * opacity))); }

} // namespace

// Gathers what the choice depends on in one value, so chooseContent() can decide without touching
// the live game state.
InfoPanelSelection InfoPanelSelection::of(const DebugGameplayState& state) {
    InfoPanelSelection selection;
    // There may be no game yet; the phase then keeps its default.
    if (const GameState* game = state.gameManager.gameState.get()) {
        selection.phase = game->phase;
        // The sub-phase is read during setup alone, and chooseContent() looks at it under the same
        // condition.
        if (game->phase == GamePhase::setup) {
            selection.setupSubPhase = state.gameManager.setupSubPhase();
        }
    }
    if (const PlayerState* side = state.humanPlayerState()) {
        selection.championCard = side->championCard;
        selection.castleCard = side->castleCard;
    }
    selection.selectedUnit = state.selectedUnit();
    selection.selectedUnitIsEnemy = state.selectedUnitIsEnemy;
    selection.selectedCard = state.selectedCard();
    // A summon being placed takes precedence. If the flag is set but the card is null, the
    // targeting cards are still searched.
    if (state.isPlacingSummon && state.summonPlacementCard) {
        selection.placingCard = state.summonPlacementCard;
    } else {
        // The first card that is set wins, in the order listed: with both a tile-targeting spell
        // and a swap card set, the spell is taken.
        for (const CardModelPtr& aimed :
             {state.spellTargetingCard, state.spellTileTargetingCard, state.swapTargetingCard,
              state.zerithSocketTargetingCard, state.dualZerithSocketTargetingCard}) {
            if (aimed) {
                selection.placingCard = aimed;
                break;
            }
        }
    }
    selection.viewingCard = state.viewingCard;
    selection.viewingSource = state.viewingCardSource;
    selection.selectedTile = state.selectedTilePosition;
    return selection;
}

// The order of the tests is the priority, and the first match returns. With a unit selected and a
// card being viewed, the unit is shown, and the card can appear only once no unit, hand card or
// placing card stands before it.
InfoPanelContent InfoPanelWidget::chooseContent(const InfoPanelSelection& selection) {
    using Kind = InfoPanelContent::Kind;
    InfoPanelContent content;
    // Setup prompts outrank any selection. When the sub-phase is another one or its card is
    // missing, the ordinary choice below applies.
    if (selection.phase == GamePhase::setup) {
        if (selection.setupSubPhase == SetupSubPhase::placeChampion && selection.championCard) {
            content.kind = Kind::viewingCard;
            content.card = selection.championCard;
            content.heading = "Place Your Champion";
            return content;
        }
        if (selection.setupSubPhase == SetupSubPhase::placeCastle && selection.castleCard) {
            content.kind = Kind::viewingCard;
            content.card = selection.castleCard;
            content.heading = "Place Your Castle";
            return content;
        }
    }
    if (selection.selectedUnit) {
        // The enemy flag is consulted only with a unit present, so a leftover flag alone has no
        // effect.
        content.kind = selection.selectedUnitIsEnemy ? Kind::enemyUnit : Kind::ownUnit;
        content.unit = selection.selectedUnit;
        return content;
    }
    if (selection.selectedCard) {
        content.kind = Kind::handCard;
        content.card = selection.selectedCard;
        return content;
    }
    // A card on its way to the board comes before whatever was looked at earlier.
    if (selection.placingCard) {
        content.kind = Kind::handCard;
        content.card = selection.placingCard;
        return content;
    }
    if (selection.viewingCard) {
        content.kind = Kind::viewingCard;
        content.card = selection.viewingCard;
        // The heading is where the card was opened from, in place of the fixed prompts used during
        // setup.
        content.heading = selection.viewingSource;
        return content;
    }
    if (selection.selectedTile) {
        content.kind = Kind::tile;
        content.tile = selection.selectedTile;
        return content;
    }
    // Nothing matched, so the content goes back with its default values.
    return content;
}

// ---- the placeholder ----

InfoPanelPlaceholder::InfoPanelPlaceholder(QWidget* parent) : InfoPanelSection(parent) {
    setObjectName("InfoPanelPlaceholder");
    rebuild();
}

void InfoPanelPlaceholder::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sizes().paddingPx(12), 0, sizes().paddingPx(12), 0);
    column->setSpacing(0);
    // Equal stretches here and at the end keep the icon and the two lines vertically centred.
    column->addStretch(1);
    auto* icon = new InfoPanelIcon("touch_app", sizes().icon(48), whiteAt(0.24), this);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(sizes().paddingPx(12));
    auto* first = new InfoPanelLabel("Select a unit or card", infoPanelFont(sizes().font(12)), whiteAt(0.38), this);
    first->setObjectName("placeholderTitle");
    first->setAlignment(Qt::AlignCenter);
    first->setWordWrap(true);
    column->addWidget(first);
    column->addSpacing(sizes().paddingPx(4));
    auto* second =
        new InfoPanelLabel("Right-click tile for info", infoPanelFont(sizes().font(10)), whiteAt(0.24), this);
    second->setObjectName("placeholderHint");
    second->setAlignment(Qt::AlignCenter);
    second->setWordWrap(true);
    column->addWidget(second);
    column->addStretch(1);
}

// ---- the frame ----

InfoPanelWidget::InfoPanelWidget(DebugGameplayState* state, QWidget* parent) : QWidget(parent) {
    setObjectName("InfoPanelWidget");
    // Qt then skips erasing the background, so paintEvent() has to cover the whole rectangle on
    // each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Every section lies on the panel's dark ground, scroll areas included.
    QPalette dark = palette();
    // Child widgets inherit these roles unless they set their own, as InfoPanelLabel does for its
    // text colour.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base}) {
        dark.setColor(role, QColor::fromRgba(kBackground));
    }
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) {
        dark.setColor(role, Qt::white);
    }
    setPalette(dark);
    m_scaling = new InfoPanelScaling(1.0, this);
    // A placeholder goes in first, as it needs no state, so refresh() has a panel and a content to
    // compare with.
    m_content.kind = InfoPanelContent::Kind::placeholder;
    m_scaling->setPanel(buildContent(m_content));
    refresh(state);
}

void InfoPanelWidget::refresh(DebugGameplayState* state) {
    // The state is stored before anything is built, because buildContent() hands m_state to the
    // inspectors.
    m_state = state;
    const InfoPanelContent next = state != nullptr ? chooseContent(InfoPanelSelection::of(*state)) : InfoPanelContent{};
    using Kind = InfoPanelContent::Kind;
    // These kinds show board data that can change while the same unit or cell stays selected, so
    // equal content is no reason to skip them.
    const bool live = next.kind == Kind::ownUnit || next.kind == Kind::enemyUnit || next.kind == Kind::tile;
    if (next == m_content && !live) {
        return;
    }
    if (next == m_content) {
        // The same unit or cell: the section reads the board again.
        if (auto* section = qobject_cast<InfoPanelSection*>(m_scaling->panel())) {
            section->rebuild();
        }
        return;
    }
    m_content = next;
    // The new panel is fully built before setPanel() retires the old one.
    m_scaling->setPanel(buildContent(m_content));
}

// Each widget is created with the holder as parent, so its sections find the right scale while
// they build.
QWidget* InfoPanelWidget::buildContent(const InfoPanelContent& content) {
    using Kind = InfoPanelContent::Kind;
    switch (content.kind) {
    case Kind::viewingCard:
        return new ViewingCardPanel(content.card, content.heading, m_state, m_scaling);
    case Kind::enemyUnit:
        // Dereferencing m_state holds here because unit and tile content comes only from
        // chooseContent(), which refresh() calls with a non-null state.
        return new EnemyUnitPanel(content.unit, *m_state, m_scaling);
    case Kind::ownUnit:
        return new OwnUnitPanel(content.unit, *m_state, m_scaling);
    case Kind::handCard:
        return new HandCardPanel(content.card, m_scaling);
    case Kind::tile:
        // chooseContent() picks the tile kind only when a tile is set, so the optional has a
        // value.
        return new TilePanel(*content.tile, *m_state, m_scaling);
    case Kind::placeholder:
        break;
    }
    return new InfoPanelPlaceholder(m_scaling);
}

QWidget* InfoPanelWidget::section() const { return m_scaling->panel(); }

double InfoPanelWidget::scale() const { return m_scaling->scale(); }

void InfoPanelWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kBackground));
}

void InfoPanelWidget::resizeEvent(QResizeEvent*) {
    // No layout manages the holder, so it is stretched over the panel by hand.
    m_scaling->setGeometry(rect());
    // A panel of 250 by 800 gets min(0.889, 1.0) = 0.889. A resize that leaves the clamped scale
    // unchanged, such as 300 by 900 to 400 by 1000, rebuilds no section.
    m_scaling->setScale(InfoPanelScaling::scaleForSize(width(), height()));
}

} // namespace zd
