#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRgb>
#include <QSizeF>

#include <functional>

class QPainter;
class QRectF;

namespace zd {

// Qt's raster engine hands a blend of 96 spans or more to its worker threads and waits for them:
// a gradient or a picture that reaches that many rows, or a smoothed shape of a few dozen rows
// (its rims take several spans a row). For the small parts a pulse step of the menu repaints,
// waking them costs far more than the blend. paintMenuInBands paints the same pixels band by
// band instead: it runs draw once for each band of at most `rows` rows of each part of what is
// being repainted within box (in the painter's coordinates), under a clip to that band.
constexpr int kMenuBandRows = 64;
// Rows for a smoothed shape, whose curved rims take a span for each pixel of another coverage.
constexpr int kMenuShapeBandRows = 16;
void paintMenuInBands(QPainter& painter, const QRectF& box, int rows, const std::function<void()>& draw);

// The colours of a menu button: by default all from one accent (filled at 20 %, bordered at
// 50 %, icon and title in the accent, the subtitle at 70 % and the chevron at 50 %).
struct MenuButtonColors {
    QColor fill;
    QColor border;
    QColor icon;
    QColor title;
    QColor subtitle;
    QColor chevron;

    static MenuButtonColors forAccent(QRgb accent);
};

// What the main menu's buttons share: they are painted at a design size (the size they were laid
// out at before the section around them was scaled down) and at an opacity, and Return or Enter
// presses them like Space.
class MenuButtonBase : public QAbstractButton {
    Q_OBJECT
public:
    explicit MenuButtonBase(QWidget* parent = nullptr);

    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    // The size the button is drawn at; the widget's own size is this times the section's zoom.
    QSizeF designSize() const { return m_designSize; }
    void setDesignGeometry(const QRectF& widgetRect, QSizeF designSize);

protected:
    // The painter's zoom from the design size to the widget's size.
    double zoom() const;
    void keyPressEvent(QKeyEvent* event) override;
    bool highlighted() const { return underMouse() || hasFocus(); }

private:
    double m_opacity = 1.0;
    QSizeF m_designSize;
};

// A full-width entry of the menu: its icon, its title with (at larger scales) a subtitle beneath,
// and a forward chevron, on a tinted rounded panel.
class MenuEntryButton : public MenuButtonBase {
    Q_OBJECT
public:
    MenuEntryButton(char16_t icon, QString title, QString subtitle, MenuButtonColors colors, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    const MenuButtonColors& colors() const { return m_colors; }
    char16_t icon() const { return m_icon; }
    // The layout scale, and whether the subtitle shows at it.
    void setScale(double s, bool showSubtitle);
    double scale() const { return m_scale; }
    bool showsSubtitle() const { return m_showSubtitle; }
    // The height the button wants at its scale.
    double naturalHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_icon;
    QString m_title;
    QString m_subtitle;
    MenuButtonColors m_colors;
    double m_scale = 1.0;
    bool m_showSubtitle = true;
};

// A small developer button: its icon above its label.
class CompactMenuButton : public MenuButtonBase {
    Q_OBJECT
public:
    CompactMenuButton(char16_t icon, QString label, QRgb accent, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QRgb accent() const { return m_accent; }
    void setScale(double s);
    double naturalHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_icon;
    QString m_label;
    QRgb m_accent;
    double m_scale = 1.0;
};

// "Return to Stars": a softly glowing pill with a crescent moon; it pulses with the ambient value a
// (its glow is painted by the screen beneath it).
class ReturnToStarsButton : public MenuButtonBase {
    Q_OBJECT
public:
    explicit ReturnToStarsButton(QWidget* parent = nullptr);

    static QString text() { return QStringLiteral("Return to Stars"); }
    void setAmbient(double a);
    QSize sizeHint() const override;
    static constexpr double kRadius = 20.0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_ambient = 0.0;
};

// A round mute toggle: a speaker or a note, crossed out while muted, purple and pulsing while not.
class MuteToggleButton : public MenuButtonBase {
    Q_OBJECT
public:
    enum class Kind { soundEffects, music };
    explicit MuteToggleButton(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    bool isMutedShown() const { return m_muted; }
    char16_t glyph() const;
    void setState(bool muted, double ambient);
    static constexpr int kDiameter = 40;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    bool m_muted = false;
    double m_ambient = 0.0;
};

} // namespace zd
