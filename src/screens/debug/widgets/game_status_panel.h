#pragma once

#include "game/core/models/game_enums.h"
#include "widgets/kept_frame.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

namespace zd {

class GameState;
class ZerithPhaseIndicator;

// Which mode line the status panel shows; each host chooses its own.
enum class GameStatusMode { playerVsAi, multiplayer, aiVsAi, storyMode };

// The status block at the top of every match host's action panel: the turn and cycle line, the
// Sun or Moon strip, the phase chip and one mode line. It keeps nothing of its own between
// builds: the host hands it the match on every controller notification and every text comes
// from those inputs. The widget itself lives as long as its panel, so the strip's flash can
// follow the change of half.
class GameStatusPanel : public QWidget {
    Q_OBJECT
public:
    // Sizes at a scale: each its base × scale, held between its minimum and its base.
    struct Sizes {
        double turnText, cycleText, badgeText, icon, gapAfterTurn, gapAfterChip, separatorInset, chipInsetX, modeInsetX,
            insetY;
    };
    static Sizes sizesFor(double scale);

    // The phase chip: its text, its icon (none for the plain phases) and its colours.
    struct PhaseChip {
        QString text;
        std::optional<char16_t> icon;
        QColor background;
        QColor border;
        QColor ink;
    };
    static PhaseChip buildPhaseChip(GamePhase phase);
    // "standbyPhase" → "STANDBY PHASE": a blank before each capital, trimmed, upper-cased.
    static std::string formatPhase(GamePhase phase);

    enum class ModeLineKind { turnOwner, spectating, storyBadge };
    struct ModeLine {
        ModeLineKind kind = ModeLineKind::turnOwner;
        QString text;
        // Text and icon; for the turn-owner line also its background (15 %) and border (30 %).
        QColor ink;
        std::optional<char16_t> icon;
    };
    static ModeLine buildModeStatus(const GameState& game, GameStatusMode mode, std::optional<Player> localPlayer);
    // The line of whose turn it is: humanLabel (or "YOUR TURN") on the local player's turn, else
    // the other side's text.
    static ModeLine buildTurnOwner(bool isMyTurn, QColor color, const QString& otherText,
                                   const std::optional<QString>& humanLabel = std::nullopt);

    explicit GameStatusPanel(QWidget* parent = nullptr);

    void setInputs(const GameState* game, GameStatusMode mode, std::optional<Player> localPlayer, double scale,
                   bool compact);

    // What the panel shows now (empty texts before a match is given).
    QString turnText() const;
    // "CYCLE n", or nothing when compact.
    QString cycleText() const;
    std::optional<PhaseChip> currentChip() const;
    // None once the match is over and the line would say whose turn it is: the phase chip's
    // "GAME OVER" stands alone.
    std::optional<ModeLine> currentModeLine() const;
    double scale() const { return m_scale; }
    bool isCompact() const { return m_compact; }
    const ZerithPhaseIndicator& indicator() const { return *m_indicator; }

    // The panel's height at a scale (as tall as its content).
    static int heightFor(double scale, bool compact);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(60, heightFor(m_scale, m_compact)); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintPanel(QPainter& painter) const;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeIndicator();

    const GameState* m_game = nullptr;
    GameStatusMode m_mode = GameStatusMode::playerVsAi;
    std::optional<Player> m_localPlayer;
    double m_scale = 1.0;
    bool m_compact = false;
    ZerithPhaseIndicator* m_indicator;
    KeptFrame m_kept;
};

} // namespace zd
