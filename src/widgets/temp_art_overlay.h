#pragma once

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace zd {

// The look of the "TEMP" ribbon laid over placeholder art.
struct TempRibbonStyle {
    double opacity = 0.08;
    QColor textColor = Qt::white;
    QColor tint = QColor::fromRgba(0xFFE53935);
    // The ribbon's font size as a share of the art's shorter side.
    double ribbonSize = 0.15;
};

// The ribbon's font size over art of the given size: ribbonSize × the shorter side.
double tempRibbonFontSize(QSizeF art, const TempRibbonStyle& style = {});
// Paints the tilted ribbon centred over art of the given size (painter at the art's top-left).
void paintTempRibbon(QPainter& painter, QSizeF art, const TempRibbonStyle& style = {});

// Shows its child unchanged, and over placeholder art (isTemp) a tilted "TEMP" ribbon of the
// child's size. It takes no pointer input of its own: the child gets it all.
class TempArtOverlay : public QWidget {
    Q_OBJECT
public:
    TempArtOverlay(QWidget* child, bool isTemp, TempRibbonStyle style = {}, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    bool isTemp() const { return m_isTemp; }
    void setTemp(bool isTemp);
    const TempRibbonStyle& ribbonStyle() const { return m_style; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Ribbon;

    QPointer<QWidget> m_child;
    bool m_isTemp;
    TempRibbonStyle m_style;
    QWidget* m_ribbon = nullptr;
};

} // namespace zd
