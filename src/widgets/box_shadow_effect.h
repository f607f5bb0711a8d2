#pragma once

#include "widgets/shadow_paint.h"

#include <QGraphicsEffect>

#include <optional>

namespace zd {

// A box shadow cast around a widget, beyond its own rectangle: the widget keeps its size (and
// its hit area) while the shadow spills over whatever lies beneath it. Without a shadow set the
// widget draws as it would without the effect.
class BoxShadowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit BoxShadowEffect(double cornerRadius, QObject* parent = nullptr);

    void setShadow(std::optional<BoxShadow> shadow);
    const std::optional<BoxShadow>& shadow() const { return m_shadow; }

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    double m_cornerRadius;
    std::optional<BoxShadow> m_shadow;
};

} // namespace zd
