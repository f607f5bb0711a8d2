#pragma once

// The building blocks the info panel's sections are made of: a painted rounded box that lays
// out its content inside its insets, a text label in a pixel font (optionally cut with an
// ellipsis), and an icon of the Material Icons font at a size.

#include <QBoxLayout>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMarginsF>
#include <QString>
#include <QWidget>

class QPainter;

#include <string>
#include <string_view>

namespace zd {

// A font of the panel's text face at a pixel size (rounded to whole pixels, at least 1).
QFont infoPanelFont(double pixelSize, bool bold = false, bool italic = false, double letterSpacing = 0.0);

// How a box is painted; the border lies inside the box, the content inside the border and the
// insets.
struct InfoPanelBoxStyle {
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    double borderWidth = 0.0;
    double radius = 0.0;
};

// Paints a box in the style: the fill over the whole rounded box, the border inside its edge.
void paintInfoPanelBox(QPainter& painter, const QRectF& box, const InfoPanelBoxStyle& style);

// A rounded box painted in its style, holding a row or a column of content.
class InfoPanelBox : public QWidget {
    Q_OBJECT
public:
    InfoPanelBox(const InfoPanelBoxStyle& style, QBoxLayout::Direction direction, const QMarginsF& insets,
                 QWidget* parent);

    const InfoPanelBoxStyle& style() const { return m_style; }
    QBoxLayout* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InfoPanelBoxStyle m_style;
    QBoxLayout* m_content;
};

// A line of text in a colour. With elide set it asks for its whole width but can shrink down to
// an ellipsis, cutting the text with one where it is too long.
class InfoPanelLabel : public QLabel {
    Q_OBJECT
public:
    InfoPanelLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool elide = false);

    QColor color() const { return m_color; }
    bool elides() const { return m_elide; }
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_elide;
};

// One icon of the font by its name, centred in a square of its pixel size.
class InfoPanelIcon : public QWidget {
    Q_OBJECT
public:
    InfoPanelIcon(std::string_view name, double pixelSize, const QColor& color, QWidget* parent);

    const std::string& name() const { return m_name; }
    double pixelSize() const { return m_pixelSize; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_name;
    double m_pixelSize;
    QColor m_color;
};

// A fixed gap of that many pixels in a row or a column.
void addGap(QBoxLayout* layout, int pixels);

} // namespace zd
