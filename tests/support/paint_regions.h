#pragma once

// Records the regions of the paint events a widget receives (install it as the widget's event
// filter): what a step of an animation made the widget repaint.

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>

#include <vector>

namespace zd::test {

class PaintRegions : public QObject {
public:
    std::vector<QRegion> regions;

    // Everything painted since the last clear.
    QRegion painted() const {
        QRegion all;
        for (const QRegion& region : regions) {
            all += region;
        }
        return all;
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }
};

} // namespace zd::test
