#pragma once

#include <QWidget>

class QPainter;

namespace zd {

// A layer painted at the opacity it is given that lets the pointer through to what lies beneath:
// nothing is painted at 0 or below, and a new opacity repaints it.
class OpacityLayer : public QWidget {
public:
    OpacityLayer(double opacity, QWidget* parent);

    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }

protected:
    // Paints the layer's content at the opacity (above 0).
    virtual void paintAt(QPainter& painter, double opacity) = 0;
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity;
};

} // namespace zd
