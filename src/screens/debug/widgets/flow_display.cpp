/*
 * Draws one side's Flow and gold as a small panel. setInputs copies the numbers out of the
 * PlayerState and asks the face to repaint when one of them differs; the glow goes to the
 * surrounding PulsingGlowBox separately. The face's paint event builds a key from the copied
 * numbers and its own size, and hands KeptFrame a callback to paintFace. There layoutFor turns the
 * box and the maximum Flow into a mode and sizes, and the panel is drawn as one line of text, a
 * header row, or the header above centred rows of chips.
 */
#include "screens/debug/widgets/flow_display.h"

#include "game/core/models/player_state.h"
#include "game/core/team_colors.h"
#include "platform/number_format.h"
#include "screens/story/widgets/tutorial_highlight.h"
#include "widgets/kept_frame.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zd {

namespace {

QColor flowRgba(QRgb value) { return QColor::fromRgba(value); }

QColor flowOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QString number(int64_t value) { return QString::fromStdString(formatNumber(value)); }

// Flow above the cap (a start-of-match bonus, a gain) lasts until the next spend cuts it down, so
// it reads as what it is rather than as a fraction over one.
QString counterText(int64_t current, int64_t max) {
    // 12 of 10 reads "12 (max 10)"; the test is strict, so a full 10 of 10 still reads as a
    // fraction.
    if (current > max) {
        return number(current) + QStringLiteral(" (max ") + number(max) + QStringLiteral(")");
    }
    return number(current) + "/" + number(max);
}

// Finds the swatch that the team colour belongs to, so that other shades of it can be used. A
// colour found in no swatch falls back to grey.
const MaterialSwatch& swatchFor(Player player) {
    const MaterialSwatch* swatch = MaterialColors::swatchOf(TeamColors::of(player).rgba());
    return swatch != nullptr ? *swatch : MaterialColors::grey;
}

QFont pixelFont(const QFont& base, double px, bool bold) {
    QFont font = base;
    // QFont takes whole pixels and refuses sizes of 0 or less, so the size is rounded and held at
    // 1 or more.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    font.setBold(bold);
    return font;
}

constexpr double kChipSpacing = 2;
constexpr double kHeaderGap = 2;
constexpr double kCoinGap = 6;
constexpr double kWordGap = 3;
constexpr double kWordPx = 8;
constexpr double kSingleLinePx = 9;

// One piece of the header row: an icon or a text, and its colour.
struct HeaderPiece {
    // Set for an icon piece and empty for a text piece; paintFace tells the two apart by this
    // alone.
    std::optional<char16_t> glyph;
    QString text;
    QFont font;
    QColor color;
    double gapBefore = 0;
    // Icons bring their width along; for texts it starts at 0 and is measured in paintFace once
    // the pieces are gathered.
    double width = 0;
};

} // namespace

// ---- the chip ----

void FlowChip::paint(QPainter& painter, QPointF topLeft) const {
    const QRectF circle(topLeft, QSizeF(size, size));
    const double border = borderWidth();
    // A pen is centred on the outline, so the ellipse is inset by half the border to keep the
    // stroke inside the diameter: an 18 px chip with a 2 px border draws a 16 px ellipse.
    const QRectF inner = circle.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (filled) {
        BoxShadow shadow;
        shadow.color = flowOpacity(color, 0.5);
        shadow.blurRadius = 4;
        paintCircleShadow(painter, circle.center(), size / 2, shadow);
        painter.setBrush(color);
        painter.setPen(QPen(flowOpacity(color, 0.6), border));
        painter.drawEllipse(inner);
        if (showsBolt()) {
            MaterialIcons::paint(painter, MaterialIcons::bolt, circle, size / 2, Qt::white);
        }
    } else {
        painter.setBrush(flowRgba(MaterialColors::grey.shade(800)));
        painter.setPen(QPen(flowRgba(MaterialColors::grey.shade(600)), border));
        painter.drawEllipse(inner);
    }
    painter.restore();
}

// ---- the display ----

class FlowDisplay::Face : public QWidget {
public:
    Face(FlowDisplay& owner, QWidget* parent) : QWidget(parent), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The face shows the side's Flow and gold at this size, and nothing else.
        const std::uint64_t key =
            KeptFrame::Key()
                .add(static_cast<std::uint64_t>(m_owner.m_player))
                .add(static_cast<std::uint64_t>(m_owner.m_current))
                .add(static_cast<std::uint64_t>(m_owner.m_max))
                .add(static_cast<std::uint64_t>(m_owner.m_gold))
                .add(static_cast<std::uint64_t>(m_owner.m_hideGold))
                .add(*this)
                .value();
        // A further value that paintFace comes to read has to join the key as well, or a change to
        // it would leave the key the same.
        m_kept.paint(painter, rect(), key, [&] { m_owner.paintFace(painter, QRectF(rect())); });
    }

private:
    FlowDisplay& m_owner;
    KeptFrame m_kept;
};

FlowDisplay::FlowDisplay(const PlayerState& side, bool hideGold, bool glow, QWidget* parent) : QWidget(parent) {
    setObjectName("FlowDisplay");
    m_face = new Face(*this, nullptr);
    m_glowBox = new PulsingGlowBox(m_face, glow, flowRgba(kGold), 6, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_glowBox);
    // The height hint is ignored, so the parent decides the height and layoutFor adapts the
    // content to it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    // Must come last: setInputs uses both the glow box and the face.
    setInputs(side, hideGold, glow);
}

void FlowDisplay::setInputs(const PlayerState& side, bool hideGold, bool glow) {
    // Compared before the members below are overwritten. The glow is left out because the face
    // does not draw it.
    const bool same = side.player == m_player && side.currentFlow == m_current && side.maxFlow == m_max &&
                      side.gold == m_gold && hideGold == m_hideGold;
    m_player = side.player;
    m_current = side.currentFlow;
    m_max = side.maxFlow;
    m_gold = side.gold;
    m_hideGold = hideGold;
    m_glowBox->setOn(glow);
    if (!same) {
        m_face->update();
    }
}

bool FlowDisplay::isGlowing() const { return m_glowBox->isOn(); }

QColor FlowDisplay::teamColor() const { return flowRgba(swatchFor(m_player).shade(400)); }

QColor FlowDisplay::fillColor() const { return flowOpacity(flowRgba(swatchFor(m_player).shade(900)), 0.4); }

FlowDisplayLayout FlowDisplay::layoutFor(double width, double height, int64_t maxFlow) {
    FlowDisplayLayout layout;
    layout.compact = width < 150;
    // Divides the width among one chip more than the maximum, then clamps to 12..18. Width 200
    // with maximum 10 gives 184 / 11 = 16.7; width 100 gives 7.6, raised to 12, and the chips then
    // wrap. A negative maximum counts as 0, which keeps the divisor at 1 or more.
    layout.chipSize = std::clamp((width - 16) / static_cast<double>(std::max<int64_t>(0, maxFlow) + 1), 12.0, 18.0);
    layout.iconSize = layout.compact ? 10 : 11;
    layout.counterSize = layout.compact ? 10 : 11;
    if (std::isinf(height)) {
        layout.mode = FlowDisplayLayout::Mode::full;
        return layout;
    }
    // Takes off the full mode's vertical padding and the two 1 px edge lines. When not compact, a
    // height of 40 leaves 30 and gets the header alone; the chips appear from 44, which leaves 34.
    // When compact they appear from 42.
    const double usable = height - (layout.compact ? 6 : 8) - 2;
    layout.mode = usable < 18   ? FlowDisplayLayout::Mode::singleLine
                  : usable < 34 ? FlowDisplayLayout::Mode::header
                                : FlowDisplayLayout::Mode::full;
    return layout;
}

QString FlowDisplay::singleLineText(int64_t current, int64_t max, int64_t gold, bool hideGold) {
    QString text = QStringLiteral("⚡") + counterText(current, max);
    if (!hideGold && gold >= 1) {
        text += QStringLiteral("  🪙") + number(gold);
    }
    return text;
}

// Built separately from the pieces in paintFace, so a change to the header's words or their
// conditions has to be made in both places.
QStringList FlowDisplay::headerWords() const {
    const bool compact = layout().compact;
    QStringList words{counterText(m_current, m_max)};
    if (!compact) {
        words << "Flow";
    }
    if (showsGold()) {
        words << number(m_gold);
        if (!compact) {
            words << "Gold";
        }
    }
    return words;
}

std::vector<FlowChip> FlowDisplay::buildChips() const {
    std::vector<FlowChip> chips;
    const double size = layout().chipSize;
    // With Flow above the maximum, the loop still stops at the maximum: 12 of 10 gives ten filled
    // chips, and the surplus shows in the counter alone.
    for (int64_t i = 0; i < m_max; ++i) {
        chips.push_back(FlowChip{i < m_current, teamColor(), size});
    }
    return chips;
}

// Paints the ground and edge lines, then either the single line or the header with optional chips.
// The header is gathered as pieces first, because its total width must be known before the row can
// be centred.
void FlowDisplay::paintFace(QPainter& painter, const QRectF& box) const {
    const FlowDisplayLayout layout = layoutFor(box.width(), box.height(), m_max);
    const QColor team = teamColor();
    const QColor gold = flowRgba(kGold);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The panel's dark ground first: the glow around the box must not show through its fill.
    painter.fillRect(box, flowRgba(MaterialColors::grey.shade(900)));
    painter.fillRect(box, fillColor());
    const QColor edge = flowOpacity(team, 0.3);
    painter.fillRect(QRectF(box.left(), box.top(), box.width(), 1), edge);
    painter.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1), edge);

    if (layout.mode == FlowDisplayLayout::Mode::singleLine) {
        const QRectF line = box.adjusted(4, 1, -4, -1);
        const QFont font = pixelFont(painter.font(), kSingleLinePx, true);
        painter.setFont(font);
        painter.setPen(team);
        const QString text = QFontMetricsF(font).elidedText(singleLineText(m_current, m_max, m_gold, m_hideGold),
                                                            Qt::ElideRight, line.width());
        painter.drawText(line, Qt::AlignCenter, text);
        return;
    }

    // The header row's pieces.
    std::vector<HeaderPiece> pieces;
    const QFont iconFont = MaterialIcons::font(layout.iconSize);
    pieces.push_back({MaterialIcons::bolt, {}, iconFont, team, 0, layout.iconSize});
    pieces.push_back(
        {std::nullopt, counterText(m_current, m_max), pixelFont(painter.font(), layout.counterSize, true), team, 1, 0});
    if (!layout.compact) {
        pieces.push_back(
            {std::nullopt, "Flow", pixelFont(painter.font(), kWordPx, false), flowOpacity(team, 0.7), kWordGap, 0});
    }
    if (showsGold()) {
        pieces.push_back({MaterialIcons::monetizationOn, {}, iconFont, gold, kCoinGap, layout.iconSize});
        pieces.push_back(
            {std::nullopt, number(m_gold), pixelFont(painter.font(), layout.counterSize, true), gold, 1, 0});
        if (!layout.compact) {
            pieces.push_back(
                {std::nullopt, "Gold", pixelFont(painter.font(), kWordPx, false), flowOpacity(gold, 0.7), kWordGap, 0});
        }
    }
    double rowWidth = 0;
    double rowHeight = layout.iconSize;
    for (HeaderPiece& piece : pieces) {
        // Only texts need measuring. The tallest font or the icon sets the row height, which also
        // decides where the chips start.
        if (!piece.glyph) {
            const QFontMetricsF metrics(piece.font);
            piece.width = metrics.horizontalAdvance(piece.text);
            rowHeight = std::max(rowHeight, metrics.height());
        }
        rowWidth += piece.gapBefore + piece.width;
    }

    const double hPad = layout.mode == FlowDisplayLayout::Mode::header ? 6 : 4;
    const double vPad =
        layout.mode == FlowDisplayLayout::Mode::header ? (layout.compact ? 2 : 3) : (layout.compact ? 3 : 4);
    const QRectF inner = box.adjusted(hPad, vPad + 1, -hPad, -vPad - 1);
    painter.save();
    // Content that is too wide or too tall is cut at the padding instead of running over the edge
    // lines; the save and restore pair ends the clip.
    painter.setClipRect(inner);

    double chipsHeight = 0;
    int perRow = 1;
    int rows = 0;
    if (layout.mode == FlowDisplayLayout::Mode::full && m_max > 0) {
        // The chip size leaves room for max + 1 chips; the small margin keeps a row that fits
        // exactly from wrapping over a rounding error.
        perRow =
            std::max(1, static_cast<int>((inner.width() + kChipSpacing + 1e-6) / (layout.chipSize + kChipSpacing)));
        // Rounds up to whole rows. A box 100 wide has 92 inside; with 12 px chips, 94 / 14 gives 6
        // per row, so 10 chips need 15 / 6 = 2 rows and a chipsHeight of 2 + 24 + 2 = 28.
        rows = static_cast<int>((m_max + perRow - 1) / perRow);
        chipsHeight = kHeaderGap + rows * layout.chipSize + (rows - 1) * kChipSpacing;
    }
    // The header alone is centred in the box; above the chips, the pair is centred while it fits
    // and clipped at the bottom when it does not.
    const double contentHeight = rowHeight + chipsHeight;
    const double top = inner.top() + std::max(0.0, (inner.height() - contentHeight) / 2);

    // A row wider than the space starts at the left edge, so the clip cuts its right end and the
    // Flow counter stays readable longest.
    double x = inner.left() + std::max(0.0, (inner.width() - rowWidth) / 2);
    for (const HeaderPiece& piece : pieces) {
        x += piece.gapBefore;
        const QRectF cell(x, top, piece.width, rowHeight);
        if (piece.glyph) {
            MaterialIcons::paint(painter, *piece.glyph, cell, layout.iconSize, piece.color);
        } else {
            painter.setFont(piece.font);
            painter.setPen(piece.color);
            painter.drawText(cell, Qt::AlignVCenter | Qt::AlignLeft, piece.text);
        }
        x += piece.width;
    }

    if (rows > 0) {
        const std::vector<FlowChip> chips = buildChips();
        double y = top + rowHeight + kHeaderGap;
        for (int row = 0; row < rows; ++row) {
            const int first = row * perRow;
            // The last row may be shorter and is centred by its own width: of 10 chips at 6 per
            // row, the second row holds 4 and is 4 * 12 + 3 * 2 = 54 px wide.
            const int count = std::min<int>(perRow, static_cast<int>(chips.size()) - first);
            const double width = count * layout.chipSize + (count - 1) * kChipSpacing;
            double cx = inner.left() + (inner.width() - width) / 2;
            for (int i = 0; i < count; ++i) {
                FlowChip chip = chips[static_cast<std::size_t>(first + i)];
                // buildChips sizes chips from the whole widget, while this layout comes from the
                // face's box. The rows were counted with this size, so it replaces the chip's own.
                chip.size = layout.chipSize;
                chip.paint(painter, QPointF(cx, y));
                cx += layout.chipSize + kChipSpacing;
            }
            y += layout.chipSize + kChipSpacing;
        }
    }
    painter.restore();
}

} // namespace zd
