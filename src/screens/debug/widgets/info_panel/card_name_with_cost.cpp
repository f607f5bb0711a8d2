#include "screens/debug/widgets/info_panel/card_name_with_cost.h"

#include "screens/debug/widgets/info_panel/info_panel_parts.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

namespace zd {

namespace {

// The filled disc the cost sits on.
class CostDisc final : public QWidget {
public:
    explicit CostDisc(QWidget* parent) : QWidget(parent) {
        setFixedSize(2 * CardNameWithCost::kDiscRadius, 2 * CardNameWithCost::kDiscRadius);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(CardNameWithCost::kDiscColor));
        painter.drawEllipse(QRectF(rect()));
    }
};

// The name: asks for its width on one line and wraps only when the row cannot give it that.
class NameLabel final : public InfoPanelLabel {
public:
    NameLabel(const QString& text, QWidget* parent) : InfoPanelLabel(text, infoPanelFont(16, true), Qt::white, parent) {
        setAlignment(Qt::AlignCenter);
        // Also marks the size policy as height-for-width, so the row grows with the lines.
        setWordWrap(true);
    }
    QSize sizeHint() const override {
        const int oneLine = QFontMetrics(font()).horizontalAdvance(text()) + 2;
        return QSize(oneLine, heightForWidth(oneLine));
    }
};

} // namespace

CardNameWithCost::CardNameWithCost(const CardModel& card, QWidget* parent)
    : InfoPanelSection(parent), m_costText(QString::number(card.cost)), m_nameText(QString::fromStdString(card.name)) {
    rebuild();
}

void CardNameWithCost::build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    m_disc = new CostDisc(this);
    auto* discLayout = new QHBoxLayout(m_disc);
    discLayout->setContentsMargins(0, 0, 0, 0);
    m_cost = new InfoPanelLabel(m_costText, infoPanelFont(14, true), Qt::white, m_disc);
    m_cost->setAlignment(Qt::AlignCenter);
    discLayout->addWidget(m_cost);
    row->addWidget(m_disc, 0, Qt::AlignVCenter);
    addGap(row, 8);
    m_name = new NameLabel(m_nameText, this);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

} // namespace zd
