#pragma once

#include "models/card_art.h"
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"

#include <QColor>

#include <optional>
#include <string>

namespace zd {

class InfoPanelCardArtImage;

// The picture at the head of an inspector: a frame of aspect ratio 1.3 (width to height) in the
// accent colour, holding the card's art (clipped to the frame's rounded inside) or, without
// art, the fallback icon centred in the accent colour.
class InfoPanelPortrait final : public InfoPanelSection {
    Q_OBJECT
public:
    InfoPanelPortrait(QColor accent, std::string fallbackIcon, std::optional<CardArt> art, QWidget* parent);

    static constexpr double kAspectRatio = 1.3;

    // The art image when the portrait shows art.
    InfoPanelCardArtImage* artImage() const { return m_artImage; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void build() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeArt();

    QColor m_accent;
    std::string m_fallbackIcon;
    std::optional<CardArt> m_art;
    InfoPanelCardArtImage* m_artImage = nullptr;
};

} // namespace zd
