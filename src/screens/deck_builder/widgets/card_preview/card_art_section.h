#pragma once

#include "models/card_model.h"

#include <QWidget>

#include <string_view>

class QPainter;

namespace zd::card_preview {

// The card's picture in a frame 200 high, scaled to fit without cropping; without art, or when
// the picture cannot be read, a box with the type's icon and "No portrait". A "TEMP ART" tag and
// the artist lie over the picture or the box alike.
class CardArtSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameHeight = 200;
    static constexpr int kFallbackHeight = 120;

    explicit CardArtSection(CardModelPtr card, QWidget* parent = nullptr);

    // person, auto_fix_high, electric_bolt (a "zerith_socket" only), inventory_2 (items and
    // equipment), else help_outline.
    static std::string_view getTypeIcon(const std::string& type);
    // Whether the picture could be painted at the last paint (false: the fallback shows).
    bool showsPicture() const { return m_showsPicture; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildFallback(QPainter& painter, const QRectF& box) const;

    CardModelPtr m_card;
    bool m_showsPicture = false;
};

} // namespace zd::card_preview
