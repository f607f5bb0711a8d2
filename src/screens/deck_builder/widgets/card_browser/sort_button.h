#pragma once

#include "widgets/kept_frame.h"

#include <QAbstractButton>
#include <QPointF>

class QVariantAnimation;

namespace zd {

// One sort key of the filter bar. Selected, it is dark blue with a light border, a white bold
// label and an arrow for the direction; otherwise grey with a grey label and no arrow. A tap
// spreads an ink ripple from the press point.
class SortButton : public QAbstractButton {
    Q_OBJECT
public:
    SortButton(const QString& label, QWidget* parent = nullptr);

    // What the button shows; it repaints only when something changed.
    void setLook(bool selected, bool ascending);
    bool isSelected() const { return m_selected; }
    bool isAscending() const { return m_ascending; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void paintButton(QPainter& painter);

    bool m_selected = false;
    bool m_ascending = true;
    QVariantAnimation* m_ripple;
    QPointF m_rippleCentre;
    KeptFrame m_kept;
};

} // namespace zd
