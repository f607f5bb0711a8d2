#pragma once

#include <QWidget>

namespace zd {

// The info panel's four sizing rules for one scale s: fonts shrink least, icons a little more,
// insets more, and radii, border widths and box sides in full proportion. At s = 1 every size is
// its base value.
struct InfoPanelSizes {
    // A scale that is not a finite number lays out at the base sizes.
    explicit InfoPanelSizes(double scale = 1.0);

    double scale;

    double font(double x) const { return x * (0.85 + 0.15 * scale); }
    double icon(double x) const { return x * (0.7 + 0.3 * scale); }
    double padding(double x) const { return x * (0.3 + 0.7 * scale); }
    double size(double x) const { return x * scale; }

    // The same rounded to whole pixels, for layouts and pixel fonts (at least 0).
    int paddingPx(double x) const;
    int sizePx(double x) const;
};

// The holder of the info panel's scale: every section below it (through any depth of child
// widgets) reads its sizes from it, and a section with no holder above it uses the scale 1.0.
// The holder shows one child, the panel, filling it. When the scale changes, every section
// below lays itself out again.
class InfoPanelScaling : public QWidget {
    Q_OBJECT
public:
    explicit InfoPanelScaling(double scale = 1.0, QWidget* parent = nullptr);

    double scale() const { return m_scale; }
    // Stores the scale; when it differs from the old one (updateShouldNotify), every section
    // below rebuilds with the new sizes.
    void setScale(double scale);
    // Whether dependants must rebuild after a change from oldScale: the scales differ, and a
    // scale that is not a number always differs.
    bool updateShouldNotify(double oldScale) const;
    bool updateShouldNotify(const InfoPanelScaling& old) const { return updateShouldNotify(old.scale()); }

    // Puts the panel in the holder, filling it (a previous panel is deleted).
    void setPanel(QWidget* panel);
    QWidget* panel() const { return m_panel; }

    // The panel's scale for the room it is given: min(height / 900, width / 250), clamped to
    // 0.85..1.0. An unbounded side (infinity) does not limit it.
    static double scaleForSize(double width, double height);

    // The nearest holder among the widget's ancestors (the widget itself included), or null.
    static InfoPanelScaling* maybeOf(const QWidget* widget);
    // The scale of maybeOf(widget), or 1.0 without one.
    static double scaleOf(const QWidget* widget);

private:
    void relayoutSections();

    double m_scale;
    QWidget* m_panel = nullptr;
};

// The sizes for a widget at its place in the tree.
InfoPanelSizes infoPanelSizesOf(const QWidget* widget);
double scaledFont(const QWidget* widget, double x);
double scaledIcon(const QWidget* widget, double x);
double scaledPadding(const QWidget* widget, double x);
double scaledSize(const QWidget* widget, double x);

// A section of the info panel. It is created with its parent in place and builds its content
// from the scale found above it; rebuild() throws the content away and builds it again (the
// holder calls it when the scale changes). A subclass builds in build(), and its constructor
// ends with rebuild() once its inputs are stored.
class InfoPanelSection : public QWidget {
    Q_OBJECT
public:
    explicit InfoPanelSection(QWidget* parent);

    void rebuild();
    // The scale the content was last built at.
    double builtScale() const { return m_builtScale; }

protected:
    // Fills the section from scratch: its layout is new and empty, sizes() gives the scale's sizes.
    virtual void build() = 0;
    // Throws the content away before build(): the layout and every child widget. A section
    // that shows widgets it was given keeps them by overriding this.
    virtual void clearContent();
    const InfoPanelSizes& sizes() const { return m_sizes; }

private:
    InfoPanelSizes m_sizes;
    double m_builtScale = 1.0;
};

} // namespace zd
