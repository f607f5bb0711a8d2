/*
 * Breaks text into a limited number of lines, measures them and turns them into glyph outlines.
 * elidedTextHeight runs elidedLines itself, so its height matches the lines a caller gets for the
 * same arguments, and centredTextPath stacks finished lines by that same font height.
 */
#include "widgets/elided_text.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace zd {

QStringList elidedLines(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || maxLines < 1) {
        return lines;
    }
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // With maxLines 3 this holds once two lines are stored. The text is taken from this line's
        // start to the end, and elidedText leaves it whole if it fits.
        if (lines.size() + 1 == maxLines) {
            // The last line allowed takes the rest of the text, cut to fit.
            const QString rest = text.mid(line.textStart()).trimmed();
            lines.push_back(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

double elidedTextHeight(const QString& text, const QFont& font, double width, int maxLines) {
    return QFontMetricsF(font).height() * static_cast<double>(elidedLines(text, font, width, maxLines).size());
}

QPainterPath centredTextPath(const QStringList& lines, const QFont& font, const QRectF& box) {
    const QFontMetricsF metrics(font);
    QPainterPath path;
    double top = box.top();
    for (const QString& line : lines) {
        const double lineWidth = metrics.horizontalAdvance(line);
        // addText expects the baseline, hence the ascent. A line wider than the box sticks out
        // equally on both sides.
        path.addText(QPointF(box.left() + (box.width() - lineWidth) / 2.0, top + metrics.ascent()), font, line);
        top += metrics.height();
    }
    return path;
}

} // namespace zd
