/*
 * Paints a titled bar split in proportion to three karma counts, above a legend of counts and
 * percentages. Data comes in through setDistribution, which updates the legend at once and stores
 * the counts that paintEvent later turns into segment widths. Index 0, 1 and 2 stand for white,
 * black and neutral in the name, colour, count and legend arrays alike, so their orders must
 * change together.
 */
#include "screens/deck_builder/widgets/deck_panel/karma_bar.h"

#include "screens/deck_builder/models/deck_panel_rules.h"
#include "screens/deck_builder/widgets/deck_panel/panel_look.h"
#include "widgets/material_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zd {

namespace {
constexpr int kKarmaTitleHeight = 20;
constexpr int kKarmaBarTop = kKarmaTitleHeight + 4;
} // namespace

KarmaLegendItem::KarmaLegendItem(QRgb color, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* swatch = new QWidget(this);
    swatch->setFixedSize(10, 10);
    // A plain child widget does not paint its palette's Window colour unless this is on.
    swatch->setAutoFillBackground(true);
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(color));
    swatch->setPalette(palette);
    row->addWidget(swatch);
    m_text = panelLabel(QString(), MaterialColors::grey.shade(300), panelFont(11), this);
    row->addWidget(m_text);
}

void KarmaLegendItem::setCount(int64_t count, int64_t total) {
    m_text->setText(QString::fromStdString(karmaLegendText(count, total)));
}

QString KarmaLegendItem::text() const { return m_text->text(); }

KarmaBar::KarmaBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KarmaBar"));
    auto* column = new QVBoxLayout(this);
    // Title and bar are painted, not laid out, so the top margin reserves their room: 24 + 16 + 6
    // = 46 px before the legend.
    column->setContentsMargins(0, kKarmaBarTop + kBarHeight + 6, 0, 0);
    auto* legend = new QHBoxLayout();
    legend->setSpacing(0);
    const QRgb colours[] = {kWhite, kBlack, kNeutral};
    for (int i = 0; i < 3; ++i) {
        m_legend[i] = new KarmaLegendItem(colours[i], this);
        legend->addStretch(1);
        legend->addWidget(m_legend[i]);
    }
    legend->addStretch(1);
    column->addLayout(legend);
}

void KarmaBar::setDistribution(const DeckCountMap& karma, int64_t total) {
    const char* names[] = {"white", "black", "neutral"};
    std::array<int64_t, 3> counts{};
    for (int i = 0; i < 3; ++i) {
        const int64_t* count = karma.find(names[i]);
        counts[i] = count ? *count : 0;
        // Set outside the change check below, since the total can move while these three counts
        // stay the same.
        m_legend[i]->setCount(counts[i], total);
    }
    if (counts != m_counts) {
        m_counts = counts;
        update();
    }
}

QRect KarmaBar::barRect() const { return {0, kKarmaBarTop, width(), kBarHeight}; }

void KarmaBar::paintEvent(QPaintEvent*) {
    using namespace MaterialColors;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(panelFont(12, true));
    painter.setPen(QColor::fromRgba(grey.shade(300)));
    painter.drawText(QRectF(0, 0, width(), kKarmaTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Karma Balance"));
    const QRectF bar(barRect());
    QPainterPath shape;
    shape.addRoundedRect(bar, 4, 4);
    painter.fillPath(shape, QColor::fromRgba(grey.shade(800)));
    const int64_t sum = m_counts[0] + m_counts[1] + m_counts[2];
    // With nothing to split, only the grey track shows, and the division below never meets a zero
    // sum.
    if (sum <= 0) {
        return;
    }
    // The segments are square rectangles; the clip gives the outer ones the bar's rounded ends.
    painter.setClipPath(shape);
    const QRgb colours[] = {kWhite, kBlack, kNeutral};
    double x = bar.left();
    for (int i = 0; i < 3; ++i) {
        if (m_counts[i] <= 0) {
            continue;
        }
        // Shares are of the three counts' sum, not of the legend's total, so the segments fill the
        // bar: 6, 3 and 1 on 300 px give 180, 90 and 30.
        const double w = bar.width() * static_cast<double>(m_counts[i]) / static_cast<double>(sum);
        painter.fillRect(QRectF(x, bar.top(), w, bar.height()), QColor::fromRgba(colours[i]));
        x += w;
    }
}

} // namespace zd
