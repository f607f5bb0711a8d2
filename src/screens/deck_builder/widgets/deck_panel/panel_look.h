#pragma once

// The pieces of look the deck panel's sections share: plain-text labels (card names come from
// card files and are shown as typed), Material icons by name, and the rounded boxes the sections
// are drawn in.

#include "widgets/kept_frame.h"

#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QRgb>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <string_view>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace zd {

QFont panelFont(int pixelSize, bool bold = false, bool italic = false);

// A plain-text label in that colour and font.
QLabel* panelLabel(const QString& text, QRgb color, const QFont& font, QWidget* parent = nullptr);

// A label showing one Material icon, by glyph or by its name in the font.
QLabel* panelIconLabel(char16_t glyph, int pixelSize, QRgb color, QWidget* parent = nullptr);
QLabel* panelIconLabel(std::string_view name, int pixelSize, QRgb color, QWidget* parent = nullptr);
// Shows another icon or colour in such a label.
void setPanelIcon(QLabel* label, char16_t glyph, int pixelSize, QRgb color);

// A small round icon button (the Preview, Clear and remove buttons) with its tooltip, which is
// also its accessible name.
QToolButton* panelIconButton(char16_t glyph, int pixelSize, QRgb color, const QString& tooltip,
                             QWidget* parent = nullptr);

// The glyph of an icon name of the rules (deck_panel_rules.h); help_outline for a name the icon
// table lacks.
char16_t panelGlyph(std::string_view name);

// Sets a label's text colour.
void setLabelColor(QLabel* label, QRgb color);

// A plain-text label that cuts its text with an ellipsis to the width it is given.
class PanelElidedLabel : public QWidget {
    Q_OBJECT
public:
    PanelElidedLabel(const QString& text, QRgb color, const QFont& font, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setColor(QRgb color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

// Buttons of the style's own look that keep their last frame: each paints what the style paints
// for its style option and copies the kept pixels back while that option, its style sheet, its
// font and the pixels under it stay the same. A change of style, palette, font or enabled state
// forgets the frame.
class KeptPushButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    KeptFrame m_kept;
    KeptFrame::FontKey m_fontKey;
};

class KeptToolButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    KeptFrame m_kept;
    KeptFrame::FontKey m_fontKey;
};

// A small rounded chip: its label in the colour, on a fill of the colour at fillOpacity with a
// thin border of the colour at borderOpacity.
class PanelChip : public QWidget {
    Q_OBJECT
public:
    PanelChip(const QString& label, QRgb color, double fillOpacity, double borderOpacity, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QColor m_color;
    double m_fillOpacity;
    double m_borderOpacity;
    KeptFrame m_kept;
    KeptFrame::FontKey m_fontKey;
};

// A box drawn behind its children: a rounded fill and a border, both changeable in place.
class PanelBox : public QWidget {
    Q_OBJECT
public:
    explicit PanelBox(QWidget* parent = nullptr);

    void setLook(QColor fill, QColor border, double borderWidth, double radius = 8.0);
    // A soft outer glow in the colour (transparent for none), drawn inside the box's margin.
    void setGlow(QColor glow);
    QColor borderColor() const { return m_border; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBox(QPainter& painter);

    QColor m_fill;
    QColor m_border;
    QColor m_glow = Qt::transparent;
    double m_borderWidth = 1.0;
    double m_radius = 8.0;
    // The whole box's frame where its fill lets what lies under it through; else its rim's four
    // sides (top, bottom, left, right).
    KeptFrame m_kept;
    std::array<KeptFrame, 4> m_rims;
};

// A box holding one row with a drop-down in it (the champion, castle and relic sections). Where
// the row leaves the drop-down less than kInlineDropdownWidth, the drop-down takes a line of its
// own below the row, so the box never asks for more width than its row without the drop-down.
class ChoiceRowBox : public PanelBox {
    Q_OBJECT
public:
    static constexpr int kInlineDropdownWidth = 150;

    ChoiceRowBox(QMargins margins, QWidget* parent = nullptr);

    // The row to fill, left to right.
    QHBoxLayout* row() const { return m_row; }
    // Adds the drop-down to the row at its current end, filling the free width.
    void addDropdown(QWidget* dropdown);
    // Whether the drop-down sits in the row (else on its own line below).
    bool dropdownInline() const { return m_inline; }
    // Places the drop-down again after a part of the row was shown or hidden.
    void fitDropdown();

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowWidthWithoutDropdown() const;

    QHBoxLayout* m_row = nullptr;
    QWidget* m_dropdown = nullptr;
    int m_dropdownIndex = 0;
    bool m_inline = true;
};

} // namespace zd
