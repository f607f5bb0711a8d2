/*
 * Shows one match as a vertical stack, foe half above and ally half below, and lets the viewer
 * page through the players of a half that has several. Each refresh reads the controller's current
 * match, derives a model from it and the column's height, makes the child widgets if they do not
 * exist yet, hands them new inputs and finally sets visibility and stretch. The derived model is
 * kept as a member, because the arranging step and the resize handler both work from it. Input
 * goes the other way through callbacks: they call the controller or write the viewed player there,
 * and the widgets catch up at the next refresh.
 */
#include "screens/debug/widgets/player_panel_column.h"

#include "game/ai_controller.h"
#include "game/core/models/player_state.h"
#include "game/core/team_colors.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/flow_display.h"
#include "screens/debug/widgets/player_info_card.h"
#include "screens/debug/widgets/scrap_pile_dialog.h"
#include "screens/debug/widgets/socket_zones.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace zd {

namespace {

// Used both for rendering the icon and as the button's icon size; keep the two equal so that the
// glyph is not scaled.
constexpr int kArrowGlyph = 36;

// The controller's slot lists become sets for the socket blocks, so order and duplicates are lost:
// {2, 0, 2} becomes {0, 2}.
std::set<int64_t> asSet(const std::vector<int64_t>& indices) { return {indices.begin(), indices.end()}; }

QString playerLabel(Player player) { return QStringLiteral("P%1").arg(static_cast<int>(player) + 1); }

// The built-in personality, shared by every card that stands it in for a computer side
// without one of its own.
const AIPersonalityPtr& sharedDefaultPersonality() {
    // Built at the first call and kept for the rest of the run, so repeated refreshes hand out the
    // same pointer instead of a new personality each time.
    static const AIPersonalityPtr personality =
        std::make_shared<const AIPersonality>(AIPersonality::defaultPersonality());
    return personality;
}

} // namespace

// ---- the switcher ----

PlayerSwitcher::PlayerSwitcher(QString label, QWidget* parent) : QWidget(parent), m_label(std::move(label)) {
    setObjectName(m_label + "Switcher");
    // 56 px of bar plus 3 px of gap makes 59. The row's bottom margin is the same 3 px, which
    // keeps the arrows and text inside the part paintEvent fills.
    setFixedHeight(kHeight + kMarginBelow);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, kMarginBelow);
    row->setSpacing(2);
    auto makeArrow = [this](char16_t glyph, const QString& name) {
        auto* arrow = new QPushButton(this);
        arrow->setAccessibleName(name);
        arrow->setToolTip(name);
        arrow->setIcon(MaterialIcons::icon(glyph, kArrowGlyph, Qt::white));
        arrow->setIconSize(QSize(kArrowGlyph, kArrowGlyph));
        arrow->setCursor(Qt::PointingHandCursor);
        arrow->setFocusPolicy(Qt::StrongFocus);
        // The white overlay grows from alpha 26 to 46 on hover and 72 while pressed, so the states
        // differ in brightness alone.
        arrow->setStyleSheet("QPushButton { background: rgba(255,255,255,26); border: none; border-radius: 8px;"
                             " padding: 10px 14px; }"
                             "QPushButton:hover { background: rgba(255,255,255,46); }"
                             "QPushButton:pressed { background: rgba(255,255,255,72); }");
        return arrow;
    };
    m_left = makeArrow(MaterialIcons::chevronLeft, "Previous " + m_label);
    m_right = makeArrow(MaterialIcons::chevronRight, "Next " + m_label);
    m_text = new QLabel(this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setStyleSheet("color: white;");
    // With the Ignored policy the text's own width does not count in the layout: the label takes
    // what the arrows leave, and fitText adapts the font to that. Otherwise a long text would
    // claim room for itself instead of shrinking.
    m_text->setMinimumWidth(1);
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_left);
    row->addWidget(m_text, 1);
    row->addWidget(m_right);
    connect(m_left, &QPushButton::clicked, this, [this] { step(-1); });
    connect(m_right, &QPushButton::clicked, this, [this] { step(+1); });
}

void PlayerSwitcher::setInputs(std::vector<Player> players, Player shown, std::function<void(Player)> onShow) {
    m_players = std::move(players);
    m_shown = shown;
    m_onShow = std::move(onShow);
    const QString text = this->text();
    m_text->setText(text);
    m_text->setAccessibleName(text);
    fitText();
}

// Runs after each change of text or width, since either can alter which size fits.
void PlayerSwitcher::fitText() {
    // 23 px bold, smaller where the arrows leave too little room.
    const QString text = m_text->text();
    QFont font = m_text->font();
    font.setBold(true);
    // Leaves 4 px of slack but never goes below 24: a label 100 px wide gives 96, one 20 px wide
    // gives 24.
    const int room = std::max(24, m_text->width() - 4);
    int px = 23;
    // Measures 23 px down to 12 px and stops at the first that fits. If none does, px leaves the
    // loop as 11, which is set below without being measured, so that is the smallest size used.
    for (; px > 11; --px) {
        font.setPixelSize(px);
        if (QFontMetricsF(font).horizontalAdvance(text) <= room) {
            break;
        }
    }
    font.setPixelSize(px);
    m_text->setFont(font);
}

void PlayerSwitcher::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Applies any pending geometry first, because fitText reads the label's width and would
    // otherwise fit the text to the old one.
    layout()->activate();
    fitText();
}

// The index counts from 0, hence the +1: the second of three foes reads "Foe 2/3".
QString PlayerSwitcher::text() const {
    const int i = PlayerPanelColumnModel::indexOf(m_players, m_shown);
    return QStringLiteral("%1 %2/%3").arg(m_label).arg(i + 1).arg(m_players.size());
}

// Leaves m_shown alone: the new player goes to the callback, and the count changes once setInputs
// is called with it. Nothing happens when the model offers no next player or no callback is set.
void PlayerSwitcher::step(int direction) {
    if (const auto next = PlayerPanelColumnModel::stepFrom(m_players, m_shown, direction); next && m_onShow) {
        m_onShow(*next);
    }
}

void PlayerSwitcher::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Stops at kHeight rather than the widget's full height, leaving the margin below unpainted as
    // the gap to the neighbour.
    shape.addRoundedRect(QRectF(0, 0, width(), kHeight), 8, 8);
    painter.fillPath(shape, QColor(0, 0, 0, 82));
}

// ---- the column ----

PlayerPanelColumn::PlayerPanelColumn(UnifiedGameController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    // No children yet: the cards and Flow displays need a player state to be constructed, so they
    // wait for the first refresh that finds a match.
    setObjectName("PlayerPanelColumn");
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// Returns the avatar already kept, building one only when there is none. The QPointer turns null
// by itself when the owning card deletes the widget, so the next call builds again; a builder that
// returns null is likewise asked again at the next refresh. When no avatar is wanted the pointer
// is just forgotten here, and deleting the widget is left to the card.
QWidget* PlayerPanelColumn::avatarFor(const AvatarBuilder& build, bool wanted, QPointer<QWidget>& kept) {
    if (!wanted || !build) {
        kept = nullptr;
        return nullptr;
    }
    if (!kept) {
        kept = build();
    }
    return kept;
}

void PlayerPanelColumn::ensureChildren(const PlayerState& foe, const PlayerState& ally) {
    // The foe card stands for the whole set, as all children are made together. Later calls return
    // here, and the widgets live on with new inputs.
    if (m_foeCard) {
        return;
    }
    // Takes the widget's size hint out of the vertical layout, so that the stretch factors set in
    // arrange decide the heights and changing content does not shift the halves.
    auto ignoredHeight = [](QWidget* widget) {
        widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        return widget;
    };
    m_foeSwitcher = new PlayerSwitcher("Foe", this);
    m_foeCard = new PlayerInfoCard(foe, {}, this);
    m_foeFlow = new FlowDisplay(foe, true, false, this);
    m_topSockets = new SocketZones({}, this);
    m_spacer = new QWidget(this);
    m_spacer->setObjectName("socketSpacer");
    m_blank = ignoredHeight(new QWidget(this));
    m_blank->setObjectName("noFoeSpace");
    m_bottomSockets = new SocketZones({}, this);
    m_allyFlow = new FlowDisplay(ally, false, false, this);
    m_allyCard = new PlayerInfoCard(ally, {}, this);
    m_allySwitcher = new PlayerSwitcher("Ally", this);
    // The order of this list is the order on screen from top to bottom. The switchers and the
    // spacer are left out of the ignored policy because they have fixed heights.
    for (QWidget* child :
         std::initializer_list<QWidget*>{m_foeSwitcher, m_foeCard, m_foeFlow, m_topSockets, m_spacer, m_blank,
                                         m_bottomSockets, m_allyFlow, m_allyCard, m_allySwitcher}) {
        if (child != m_foeSwitcher && child != m_allySwitcher && child != m_spacer) {
            ignoredHeight(child);
        }
        m_layout->addWidget(child);
    }
}

void PlayerPanelColumn::refresh(bool highlightFlow) {
    // Stored before the early return, so that a refresh started by resizeEvent repeats the latest
    // flag.
    m_highlightFlow = highlightFlow;
    UnifiedGameController& c = m_controller;
    GameState* game = c.gameManager ? c.gameManager->gameState.get() : nullptr;
    DebugGameplayState* ui = c.state.get();
    if (game == nullptr || ui == nullptr) {
        return;
    }

    PlayerPanelColumnInputs inputs;
    inputs.enemyView = c.viewedEnemyPlayer.value();
    inputs.allyView = c.viewedAllyPlayer.value();
    inputs.isSpectator = ui->isSpectatorMode;
    inputs.visionMode = ui->visionMode;
    inputs.humanPlayer = ui->humanPlayer;
    inputs.height = height();
    m_model = PlayerPanelColumnModel::derive(*game, inputs);
    const PlayerPanelColumnModel& m = m_model;

    // Falls back to side 2, and below to side 1, when the match lacks the shown player. The
    // references are therefore valid even without a foe, which ensureChildren relies on to
    // construct the hidden foe widgets.
    PlayerState& foe = game->playerStateOrNull(m.shownFoe) ? *game->playerStateOrNull(m.shownFoe) : game->player2;
    PlayerState& ally = game->playerStateOrNull(m.shownAlly) ? *game->playerStateOrNull(m.shownAlly) : game->player1;
    ensureChildren(foe, ally);

    // The player cards.
    auto personalityOf = [&c](Player player, const AIPersonalityPtr& configured) -> AIPersonalityPtr {
        // A computer side uses its controller's stored personality, or the shared default if it
        // has none. The configured one, which may be null, counts just for sides without an AI
        // controller.
        if (AIController* ai = c.aiFor(player)) {
            return ai->storedPersonality() ? ai->storedPersonality() : sharedDefaultPersonality();
        }
        return configured;
    };
    auto cardInputs = [&](Player player, bool opposed, const AIPersonalityPtr& configured, QWidget* avatar) {
        PlayerInfoCardInputs card;
        card.isOpponent = opposed;
        // Captures the side's id, not its state, and looks it up at the tap, so the dialog shows
        // the scrap pile of the match as it is then. If the side is no longer found, the tap does
        // nothing.
        card.onScrapTap = [this, player] {
            GameState* now = m_controller.gameManager->gameState.get();
            if (const PlayerState* side = now ? now->playerStateOrNull(player) : nullptr) {
                ScrapPileDialog::show(this, *side);
            }
        };
        card.aiPersonality = personalityOf(player, configured);
        card.isCurrentTurn = game->currentPlayer == player;
        card.playerLabel = playerLabel(player);
        card.isRelicActivating = c.relicActivationActive;
        card.localAvatar = avatar;
        return card;
    };
    if (m.hasFoe()) {
        m_foeCard->setInputs(foe, cardInputs(foe.player, m.foeOpposed, c.config.player2Personality,
                                             m.foeOpposed ? avatarFor(buildPeerAvatar, true, m_foeAvatar)
                                                          : avatarFor(buildLocalAvatar, true, m_foeAvatar)));
    }
    // On a side not opposed to the viewer, the local avatar is wanted just for player 1; for
    // another ally avatarFor returns null and the card drops the avatar it had.
    m_allyCard->setInputs(
        ally, cardInputs(ally.player, m.allyOpposed, c.config.player1Personality,
                         m.allyOpposed ? avatarFor(buildPeerAvatar, true, m_allyAvatar)
                                       : avatarFor(buildLocalAvatar, ally.player == Player::player1, m_allyAvatar)));

    // The Flow displays.
    if (m.showFlow) {
        if (m.hasFoe()) {
            m_foeFlow->setInputs(foe, m.foeOpposed, highlightFlow && !m.foeOpposed);
        }
        m_allyFlow->setInputs(ally, m.allyOpposed, highlightFlow && !m.allyOpposed);
    } else {
        // Hidden displays still get the current sides, but with the highlight off, so they are not
        // told to pulse while out of sight.
        m_foeFlow->setInputs(foe, m.foeOpposed, false);
        m_allyFlow->setInputs(ally, m.allyOpposed, false);
    }

    // The socket blocks: side 2 on top whatever foe is shown, side 1 at the bottom, each in its
    // side's colours (the person's own block in the cool palette wherever it stands).
    auto socketInputs = [&](PlayerState& owner, bool readOnly) {
        const bool foePalette = !TeamColors::isOwnTeam(owner.player);
        const Player o = owner.player;
        SocketZonesInputs s;
        s.side = &owner;
        s.readOnly = readOnly;
        s.foePalette = foePalette;
        // The callbacks run after refresh has returned, so they capture this pointer and the
        // owner's id by value.
        UnifiedGameController* controller = &c;
        // A read-only block gets no callbacks for filling, toggling or casting. The card tap and
        // the targeting below are set either way, so an opponent's sockets can still be inspected
        // and chosen as targets.
        if (!readOnly) {
            s.onEmptySlotTap = [controller](int64_t slot) { controller->onSocketSlotTap(slot); };
            s.onToggleEnabled = [controller](int64_t slot) { controller->onToggleSocketEnabled(slot); };
            s.offersEnableToggle = !c.config.isNetworked();
            s.onCast = [controller](int64_t slot, const QRect& rect) {
                // Stored before the selection call, so the rectangle of the tapped slot is already
                // in place for whatever the selection sets off.
                controller->selectionPopupRect = QRectF(rect);
                controller->onSelectSocketForCast(slot);
            };
        }
        s.onSocketedCardTap = [controller](const CardModelPtr& card, const std::string& ownerName) {
            controller->onSocketCardTap(card, ownerName);
        };
        s.phase = game->phase;
        s.sidesTurn = game->currentPlayer == o;
        // A pending targeting card switches the mode on. The target list is narrowed to this
        // block's owner, and the owner is sent back with the tapped slot, because the slot number
        // alone does not tell the two blocks apart.
        s.socketTargetMode = ui->zerithSocketTargetingCard != nullptr;
        if (s.socketTargetMode) {
            s.validTargetSlots = asSet(slotsOwnedBy(ui->validZerithSocketTargets, o));
            s.onSocketTarget = [controller, o](int64_t slot) { controller->confirmZerithSocketTarget(o, slot); };
        }
        s.dualSocketMode = ui->dualZerithSocketTargetingCard != nullptr;
        if (s.dualSocketMode) {
            s.validDualSlots = asSet(slotsOwnedBy(ui->validDualSocketTargets, o));
            s.chosenDualSlots = asSet(slotsOwnedBy(ui->selectedDualSockets, o));
            s.onDualSocket = [controller, o](int64_t slot) { controller->handleDualZerithSocketSelection(o, slot); };
        }
        return s;
    };
    // Hidden blocks keep their old inputs; the refresh that shows them again also feeds them.
    if (m.showSockets) {
        if (m.hasFoe()) {
            m_topSockets->setInputs(socketInputs(game->player2, m.foeOpposed));
        }
        m_bottomSockets->setInputs(socketInputs(game->player1, m.allyOpposed));
    }

    // The switchers.
    if (m.showFoeSwitcher()) {
        // The arrow changes the controller's viewed player, not this column; notifying the
        // listeners is what makes the change known, and the next refresh reads the value back.
        m_foeSwitcher->setInputs(m.foes, m.shownFoe, [controller = &c](Player player) {
            controller->viewedEnemyPlayer.setValue(player);
            controller->notifyListeners();
        });
    }
    if (m.showAllySwitcher()) {
        m_allySwitcher->setInputs(m.allies, m.shownAlly, [controller = &c](Player player) {
            controller->viewedAllyPlayer.setValue(player);
            controller->notifyListeners();
        });
    }
    // Comes last, so that widgets becoming visible already hold their new inputs.
    arrange();
}

void PlayerPanelColumn::arrange() {
    const PlayerPanelColumnModel& m = m_model;
    auto place = [this](QWidget* widget, bool shown, int stretch) {
        widget->setVisible(shown);
        // A box layout gives hidden widgets no room, so an old stretch factor on one does no harm
        // and is set again when it is shown. With everything visible, a socket block's stretch of
        // 2 gives it twice the share of a Flow display.
        if (shown && stretch > 0) {
            m_layout->setStretchFactor(widget, stretch);
        }
    };
    const bool foe = m.hasFoe();
    place(m_foeSwitcher, foe && m.showFoeSwitcher(), 0);
    place(m_foeCard, foe, m.cardFlex);
    place(m_foeFlow, foe && m.showFlow, 1);
    place(m_topSockets, foe && m.showSockets, 2);
    m_spacer->setFixedHeight(m.spacerHeight);
    place(m_spacer, foe && m.showSockets, 0);
    // Fills the foe half's place when there is no foe, which keeps the ally half at the bottom.
    place(m_blank, !foe, m.blankFlex());
    place(m_bottomSockets, m.showSockets, 2);
    place(m_allyFlow, m.showFlow, 1);
    place(m_allyCard, true, m.cardFlex);
    place(m_allySwitcher, m.showAllySwitcher(), 0);
}

void PlayerPanelColumn::resizeEvent(QResizeEvent*) {
    // The parts shown follow the height.
    const PlayerPanelColumnModel before = m_model;
    // Refreshes when the new height crosses a threshold; otherwise the layout merely stretches
    // what is there. These tests must agree with PlayerPanelColumnModel::derive: if, say, it chose
    // a spacer other than 4 or 1 px, every resize would trigger a full refresh.
    if (m_foeCard && (before.showFlow != (height() >= PlayerPanelColumnModel::kFlowMinHeight) ||
                      before.showSockets != (height() >= PlayerPanelColumnModel::kSocketsMinHeight) ||
                      before.spacerHeight != (height() >= PlayerPanelColumnModel::kWideSpacerMinHeight ? 4 : 1))) {
        refresh(m_highlightFlow);
    } else if (!m_foeCard) {
        // Without children no refresh has found a match yet, so each resize tries again.
        refresh(m_highlightFlow);
    }
}

} // namespace zd
