#pragma once

#include "models/card_model.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

class QPainter;

namespace zd {

// The face of one card at any size: a frame in the card's karma colour, the art (or a
// placeholder with the type's icon), the cost or hero-rank badge with the suit, the type label
// and the name at the foot. Every measure scales with the width; short faces use smaller fonts.
// It is a paint routine over a box, so a strip of faces is painted in one pass; the widget below
// shows one face.
class GameCardPreview {
public:
    GameCardPreview(CardModelPtr card, double width, double height);

    std::optional<QColor> glowColor;
    double glowOpacity = 0.7;
    bool dimmed = false;
    std::optional<QColor> backgroundColor;

    // Paints the face with its top-left corner at topLeft; its shadow and glow reach beyond.
    void paint(QPainter& painter, QPointF topLeft = {}) const;

    double width() const { return m_width; }
    double height() const { return m_height; }
    double scale() const { return m_width / 160.0; }
    bool compact() const { return m_height < 200.0; }
    double borderWidth() const { return 2.5 * scale(); }
    double cornerRadius() const { return 10.0 * scale(); }
    double costFontSize() const { return compact() ? 13 : 17; }
    double suitFontSize() const { return compact() ? 12 : 14; }
    double typeFontSize() const { return compact() ? 7 : 10; }
    double nameFontSize() const { return compact() ? 9 : 11; }
    // How far the shadow and glow reach beyond the face on each side.
    double shadowReach() const;
    // The shaded band at the face's foot that holds the name, in the face's own coordinates.
    QRectF nameBarRect() const;

    // The frame's colour: "white" amber, "black" deep purple, "neutral" grey, any other blue.
    static QColor karmaFrameColor(std::string_view karma);
    static QColor getSuitColor(std::string_view suit);
    // The Material Icons name of the placeholder's icon.
    static std::string_view getCardTypeIcon(const CardModel& card);

    // "J", "Q" or "K" for a hero rank, else the cost.
    QString rankOrCost() const;
    // The card's suit word, else its stats'; nothing when neither has one.
    std::optional<std::string> suit() const;

private:
    void paintArtLayer(QPainter& painter, const QRectF& box) const;
    void buildCardArt(QPainter& painter, const QRectF& box) const;
    void buildArtPlaceholder(QPainter& painter, const QRectF& box) const;
    void paintTopBar(QPainter& painter, const QRectF& box) const;
    void paintNameBar(QPainter& painter, const QRectF& box) const;

    CardModelPtr m_card;
    double m_width;
    double m_height;
};

// One card face as a widget of the face's size (the shadow is drawn inside a margin around it).
class GameCardPreviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit GameCardPreviewWidget(GameCardPreview face, QWidget* parent = nullptr);
    const GameCardPreview& face() const { return m_face; }
    // The face's top-left inside the widget.
    QPointF faceOrigin() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GameCardPreview m_face;
    double m_margin;
};

} // namespace zd
