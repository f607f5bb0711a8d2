#pragma once

#include "game/core/models/game_enums.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <limits>
#include <vector>

class QPainter;

namespace zd {

class PlayerState;
class PulsingGlowBox;

// One point of Flow: a coloured circle when it is available, a grey one when spent.
class FlowChip {
public:
    bool filled = false;
    QColor color;
    // The diameter.
    double size = 12;

    // 2 px above 14, else 1 px.
    double borderWidth() const { return size > 14 ? 2.0 : 1.0; }
    // A filled chip of at least 14 px carries a white bolt.
    bool showsBolt() const { return filled && size >= 14; }
    void paint(QPainter& painter, QPointF topLeft) const;
};

// How the Flow display fits the box it is given.
struct FlowDisplayLayout {
    enum class Mode {
        // One ellipsised line of text.
        singleLine,
        // The header row alone.
        header,
        // The header row above the chips.
        full,
    };
    Mode mode = Mode::full;
    // Narrower than 150: smaller icons and counter, no "Flow" or "Gold" words.
    bool compact = false;
    double chipSize = 12;
    double iconSize = 11;
    double counterSize = 11;
};

// A side's Flow as a row of chips under a current/maximum counter, with the side's gold beside
// it; all in the side's colour. It fits whatever height it is given, down to a single line of
// text, and pulses gold while the tutorial highlights it. It reads the side when it is given it
// and keeps no reference to the match.
class FlowDisplay : public QWidget {
    Q_OBJECT
public:
    static constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    static constexpr QRgb kGold = 0xFFFFD700;

    FlowDisplay(const PlayerState& side, bool hideGold, bool glow, QWidget* parent = nullptr);

    // A rebuild with the side as it is now.
    void setInputs(const PlayerState& side, bool hideGold, bool glow);

    Player player() const { return m_player; }
    int64_t currentFlow() const { return m_current; }
    int64_t maxFlow() const { return m_max; }
    // The gold amount is shown: not hidden and above 0.
    bool showsGold() const { return !m_hideGold && m_gold > 0; }
    bool isGlowing() const;
    PulsingGlowBox* glowBox() const { return m_glowBox; }

    // The side's colour (its 400 shade) and the box's fill (its 900 shade at 40 %).
    QColor teamColor() const;
    QColor fillColor() const;

    // The layout for a box W x H (H may be kUnbounded).
    static FlowDisplayLayout layoutFor(double width, double height, int64_t maxFlow);
    FlowDisplayLayout layout() const { return layoutFor(width(), height(), m_max); }
    // The single line: "⚡", the counter (current "/" maximum, or current " (max " maximum ")" above
    // the maximum), and with gold shown two spaces, "🪙" and the gold.
    static QString singleLineText(int64_t current, int64_t max, int64_t gold, bool hideGold);
    // The words of the header row, left to right: the counter, "Flow" unless compact, and with
    // gold shown the gold amount and "Gold" unless compact.
    QStringList headerWords() const;
    // One chip per point of maximum Flow, the first current ones filled.
    std::vector<FlowChip> buildChips() const;

private:
    class Face;
    void paintFace(QPainter& painter, const QRectF& box) const;

    Player m_player = Player::player1;
    int64_t m_current = 0;
    int64_t m_max = 0;
    int64_t m_gold = 0;
    bool m_hideGold = false;
    Face* m_face = nullptr;
    PulsingGlowBox* m_glowBox = nullptr;
};

} // namespace zd
