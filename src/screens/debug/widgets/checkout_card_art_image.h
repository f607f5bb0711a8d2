#pragma once

#include "models/card_art.h"

#include <QRectF>
#include <QWidget>

#include <string>

class QPainter;

namespace zd {

// A card's art covering its box for the match screen's panels (the socket slots, the scrap
// pile). In debug builds a developer's copy of the art in the checkout folder (the preference
// "dev_card_sync_root") comes first, so new art shows before it is packaged; otherwise the
// packaged image. Either is scaled to cover the box and cropped to it; the art's path is looked up
// inside its assets folder only. Art that cannot be found or read shows nothing.
class CheckoutCardArtImage : public QWidget {
    Q_OBJECT
public:
    // What a paint showed.
    enum class Shown { nothing, asset, developer };

    CheckoutCardArtImage(CardArt art, QWidget* parent = nullptr);

    const CardArt& art() const { return m_art; }
    // Clips the art to a rounded rectangle of that corner radius (0: square corners).
    void setClipRadius(double radius);
    // What the last paint showed.
    Shown shown() const { return m_shown; }

    // Paints the art over box, clipped to box; returns what it showed (nothing paints nothing).
    static Shown paint(QPainter& painter, const CardArt& art, const QRectF& box);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CardArt m_art;
    double m_clipRadius = 0;
    Shown m_shown = Shown::nothing;
};

} // namespace zd
