/*
 * Builds the inspector of one board cell from the current game state, limited to what the local
 * player may know. TilePanel::build works from top to bottom: picture, title, upgrade, details
 * box, then the unit. Two static rules decide on secrecy, TileUnitSighting::of for the unit and
 * trapLines for the traps, and build shows what they return without further checks. Texts go into
 * m_texts as they are created, so the record follows the order on screen.
 */
#include "screens/debug/widgets/info_panel/tile_panel.h"

#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/game_colors.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "screens/debug/widgets/info_panel/info_panel_scrollable.h"
#include "screens/debug/widgets/info_panel/info_panel_utils.h"
#include "screens/debug/widgets/info_panel/tile_unit_preview.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace zd {

namespace {

constexpr QRgb kLastKnownOrange = 0xFFFF9800;

// The row comes first: row 3 and column 5 read "(3, 5)".
QString coordinates(const Position& position) {
    return QStringLiteral("(") + QString::number(position.row) + QStringLiteral(", ") + QString::number(position.col) +
           QStringLiteral(")");
}

QString terrainName(TileType type) { return QString::fromLatin1(toString(type).data()).toUpper(); }

// The tile's picture: a box of its colour, 1.5 times as wide as high, with its icon and the
// coordinates in the middle.
class TilePicture final : public QWidget {
public:
    TilePicture(const Tile* tile, const Position& position, QWidget* parent)
        : QWidget(parent), m_colour(QColor::fromRgba(GameColors::getTileColor(tile))),
          m_icon(GameColors::getTileIcon(tile)), m_coordinates(coordinates(position)) {
        setObjectName(QStringLiteral("tile_picture"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    static constexpr double kAspectRatio = 1.5;

    bool hasHeightForWidth() const override { return true; }
    // Adding 0.5 rounds to the nearest pixel: a width of 100 gives 67, and the hinted width of 234
    // gives 156.
    int heightForWidth(int width) const override { return static_cast<int>(width / kAspectRatio + 0.5); }
    QSize sizeHint() const override { return QSize(234, heightForWidth(234)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintInfoPanelBox(painter, QRectF(rect()), InfoPanelBoxStyle{m_colour, withOpacity(Qt::white, 0.24), 2.0, 8.0});
        const QFont font = infoPanelFont(14, true);
        const int textHeight = QFontMetrics(font).height();
        // Icon (48), gap (8) and one line of text are centred as one block. At a height of 156
        // with text 20 high, the block is 76 and starts at 40; the text then starts at top + 56,
        // just past icon and gap.
        const double blockHeight = 48 + 8 + textHeight;
        const double top = (height() - blockHeight) / 2.0;
        MaterialIcons::paintNamed(painter, m_icon, QRectF((width() - 48) / 2.0, top, 48, 48), 48,
                                  withOpacity(Qt::white, 0.7));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, top + 56, width(), textHeight), Qt::AlignCenter, m_coordinates);
    }

private:
    QColor m_colour;
    std::string m_icon;
    QString m_coordinates;
};

} // namespace

TileUnitSighting TileUnitSighting::of(const GameState& gameState, const Position& position, Player viewer) {
    const UnitOnBoardPtr* covering = gameState.unitsByCell.get(position);
    // The stored pointer is checked as well as the entry, since the steps below dereference the
    // unit.
    if (!covering || !*covering) {
        return {};
    }
    const UnitOnBoardPtr& unit = *covering;
    // The viewer's own unit is returned before the visibility tests, so these cannot hide it. A
    // unit without an owner fails this check and goes through them like another side's.
    if (unit->owner && *unit->owner == viewer) {
        return {unit, false};
    }
    // On a visible cell a stealthy or invisible unit stays hidden, as it does on the board.
    if (gameState.isVisibleTo(position, viewer) && !gameState.isUnitConcealed(*unit, viewer)) {
        return {unit, false};
    }
    // Reached when the cell is out of sight or the unit on it is concealed. Only the remembered
    // snapshot may be returned from here, not the covering unit, or the panel would give away what
    // the board hides.
    if (gameState.isBuildingFogged(position, viewer)) {
        if (UnitOnBoardPtr snapshot = gameState.getLastKnownBuilding(position)) {
            return {snapshot, true};
        }
    }
    return {};
}

QString TilePanel::titleFor(const Tile* tile) {
    if (!tile) {
        return QStringLiteral("UNKNOWN");
    }
    if (tile->upgrade) {
        return QString::fromStdString(tile->upgrade->displayName()).toUpper() + QStringLiteral(" (") +
               terrainName(tile->type) + QStringLiteral(")");
    }
    return terrainName(tile->type);
}

QStringList TilePanel::trapLines(const GameState& gameState, const Tile* tile, Player viewer) {
    QStringList lines;
    if (!tile) {
        return lines;
    }
    for (const TileTrap& trap : tile->traps) {
        // Another side's face-down trap stays secret until it is revealed.
        const bool known = trap.owner == viewer || gameState.areAllied(trap.owner, viewer) || trap.isRevealed;
        // Skipped without a placeholder, so the panel does not even hint that a trap is there.
        if (!known) {
            continue;
        }
        lines << QStringLiteral("Trap: ") + QString::fromStdString(trap.cardName) + QStringLiteral(" (") +
                     QString::fromLatin1(toString(trap.owner).data()) + QStringLiteral(")");
    }
    return lines;
}

TilePanel::TilePanel(Position position, DebugGameplayState& state, QWidget* parent)
    : InfoPanelSection(parent), m_position(position), m_state(state) {
    rebuild();
}

void TilePanel::build() {
    // Cleared before the check for a game state, so that without one the accessors give no texts,
    // no preview and an empty sighting instead of those of an earlier build. The frame is created
    // either way and then stays empty.
    m_texts.clear();
    m_preview = nullptr;
    m_picture = nullptr;
    m_sighting = {};
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new InfoPanelScrollable(this);
    outer->addWidget(m_frame);
    const GameState* game = m_state.gameManager.gameState.get();
    if (!game) {
        return;
    }
    const Player viewer = m_state.humanPlayer;
    const Tile* tile = game->getTile(m_position);
    QWidget* column = m_frame->column();

    // Heights are plain pixels here, not passed through the panel's scaling.
    const auto gap = [&](int pixels) {
        auto* spacer = new QWidget(column);
        spacer->setFixedHeight(pixels);
        m_frame->addSection(spacer);
    };
    // Records the text while creating the label, so labels must be created in the order they
    // appear on screen. The caller still has to put the returned label into a layout.
    const auto line = [&](QWidget* parent, const QString& text, const QFont& font, QColor colour, bool centred) {
        auto* label = new InfoPanelLabel(text, font, colour, parent);
        label->setWordWrap(true);
        if (centred) {
            label->setAlignment(Qt::AlignHCenter);
        }
        m_texts << text;
        return label;
    };

    m_picture = new TilePicture(tile, m_position, column);
    m_frame->addSection(m_picture);
    // The picture paints its coordinates itself rather than through a label, so they are recorded
    // by hand.
    m_texts << coordinates(m_position);
    gap(8);
    m_frame->addSection(line(column, titleFor(tile), infoPanelFont(16, true), Qt::white, true));
    if (tile && tile->upgrade) {
        const TileUpgrade& upgrade = *tile->upgrade;
        gap(4);
        m_frame->addSection(line(column,
                                 QStringLiteral("HP: ") + QString::number(upgrade.hp) + QStringLiteral("/") +
                                     QString::number(upgrade.maxHp),
                                 infoPanelFont(12), QColor::fromRgba(MaterialColors::amber.shade(300)), true));
        if (upgrade.owner) {
            const QString owner =
                *upgrade.owner == Player::player1 ? QStringLiteral("Player 1") : QStringLiteral("Player 2");
            m_frame->addSection(
                line(column, QStringLiteral("Owner: ") + owner, infoPanelFont(11), withOpacity(Qt::white, 0.6), true));
        }
    }

    gap(8);
    auto* details = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(Qt::black, 0.38), Qt::transparent, 0, 6},
                                     QBoxLayout::TopToBottom, QMarginsF(12, 12, 12, 12), column);
    details->setObjectName(QStringLiteral("details"));
    QBoxLayout* detailColumn = details->content();
    detailColumn->addWidget(
        line(details, QStringLiteral("Position: ") + coordinates(m_position), infoPanelFont(11), Qt::white, false));
    addGap(detailColumn, 4);
    // "None" covers both a missing tile and a tile without effects.
    QString effects = QStringLiteral("None");
    if (tile && !tile->effects.empty()) {
        QStringList names;
        for (const std::string& effect : tile->effects) {
            names << QString::fromStdString(effect);
        }
        effects = names.join(QStringLiteral(", "));
    }
    detailColumn->addWidget(line(details, QStringLiteral("Effects: ") + effects, infoPanelFont(11), Qt::white, false));
    const QStringList traps = trapLines(*game, tile, viewer);
    // The gap depends on the traps too, so a cell with no known trap ends the box right after its
    // effects.
    if (!traps.isEmpty()) {
        addGap(detailColumn, 4);
        for (const QString& trap : traps) {
            detailColumn->addWidget(
                line(details, trap, infoPanelFont(11), QColor::fromRgba(MaterialColors::red.shade(300)), false));
        }
    }
    m_frame->addSection(details);

    m_sighting = TileUnitSighting::of(*game, m_position, viewer);
    if (m_sighting.unit) {
        gap(12);
        auto* heading = new QWidget(column);
        auto* headingRow = new QHBoxLayout(heading);
        headingRow->setContentsMargins(0, 0, 0, 0);
        headingRow->setSpacing(0);
        // The first label ends in a space only here, where the orange mark follows it on the same
        // row.
        if (m_sighting.lastKnown) {
            headingRow->addWidget(
                line(heading, QStringLiteral("Unit on Tile: "), infoPanelFont(11), withOpacity(Qt::white, 0.6), false));
            headingRow->addWidget(line(heading, QStringLiteral("(Last Known)"), infoPanelFont(11),
                                       QColor::fromRgba(kLastKnownOrange), false));
        } else {
            headingRow->addWidget(
                line(heading, QStringLiteral("Unit on Tile:"), infoPanelFont(11), withOpacity(Qt::white, 0.6), false));
        }
        // The stretch takes the spare width, which keeps the heading's labels together at the
        // left.
        headingRow->addStretch(1);
        m_frame->addSection(heading);
        gap(4);
        // For a remembered building this passes on the snapshot, so the preview starts from the
        // same limited knowledge as the heading.
        m_preview = new TileUnitPreview(m_sighting.unit, m_state, column);
        m_frame->addSection(m_preview);
    }
}

} // namespace zd
