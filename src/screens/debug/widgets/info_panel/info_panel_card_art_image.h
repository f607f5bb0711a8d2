#pragma once

#include "models/card_art.h"

#include <QColor>
#include <QWidget>

#include <string>

namespace zd {

class TempArtOverlay;

// A card's art filling its box: the packaged image at the art's path covers the whole box
// (cropped, not stretched); where it cannot be loaded, the fallback icon stands centred in the
// accent colour instead, and nothing is reported. Temporary art also carries the "TEMP" ribbon.
// The content can be clipped to a rounded rectangle (the portrait's frame).
class InfoPanelCardArtImage : public QWidget {
    Q_OBJECT
public:
    InfoPanelCardArtImage(CardArt art, QColor accent, std::string fallbackIcon, double iconSize, QWidget* parent);

    const CardArt& art() const { return m_art; }
    double iconSize() const { return m_iconSize; }
    void setClipRadius(double radius);
    // The ribbon over temporary art; null over other art.
    TempArtOverlay* ribbon() const { return m_ribbon; }

    QSize sizeHint() const override { return QSize(128, 98); }

private:
    class Picture;

    CardArt m_art;
    QColor m_accent;
    std::string m_fallbackIcon;
    double m_iconSize;
    Picture* m_picture = nullptr;
    TempArtOverlay* m_ribbon = nullptr;
};

} // namespace zd
