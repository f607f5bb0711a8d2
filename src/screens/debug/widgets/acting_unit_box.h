#pragma once

// Header only: the screens library is compiled in batches of its sources, and a source of its own
// would move every later source into another batch.

#include "widgets/material_colors.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zd {

// The acting unit of the person's battle turn in an action panel: its card name in a blue box
// and, unless the panel is short, what to do ("Select action from popup"). The name is painted
// as plain text, elided to the width.
class ActingUnitBox : public QWidget {
public:
    explicit ActingUnitBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    void setInputs(QString name, double sx, bool showHint) {
        m_name = std::move(name);
        m_sx = sx;
        m_showHint = showHint;
        update();
    }
    const QString& name() const { return m_name; }
    bool showsHint() const { return m_showHint; }

    double heightFor() const {
        double height = 2 * padding() + QFontMetricsF(nameFont()).height();
        if (m_showHint) {
            height += 2 + QFontMetricsF(hintFont()).height();
        }
        return std::ceil(height);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(shape, QColor::fromRgba(MaterialColors::blue.shade(900)));
        painter.setPen(QPen(QColor::fromRgba(MaterialColors::blue.shade(400)), 1));
        painter.drawPath(shape);
        const QRectF inner = QRectF(rect()).adjusted(padding(), padding(), -padding(), -padding());
        const QFontMetricsF nameMetrics(nameFont());
        painter.setFont(nameFont());
        painter.setPen(Qt::white);
        painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), nameMetrics.height()), Qt::AlignCenter,
                         nameMetrics.elidedText(m_name, Qt::ElideRight, inner.width()));
        if (m_showHint) {
            painter.setFont(hintFont());
            painter.setPen(QColor(255, 255, 255, 178));
            painter.drawText(QRectF(inner.left(), inner.top() + nameMetrics.height() + 2, inner.width(),
                                    QFontMetricsF(hintFont()).height()),
                             Qt::AlignCenter, QStringLiteral("Select action from popup"));
        }
    }

private:
    static QFont boxFont(double pixels, bool bold) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
        font.setBold(bold);
        return font;
    }
    double padding() const { return std::clamp(8 * m_sx, 4.0, 8.0); }
    QFont nameFont() const { return boxFont(std::clamp(14 * m_sx, 9.0, 14.0), true); }
    QFont hintFont() const { return boxFont(std::clamp(10 * m_sx, 7.0, 10.0), false); }

    QString m_name;
    double m_sx = 1;
    bool m_showHint = true;
};

} // namespace zd
