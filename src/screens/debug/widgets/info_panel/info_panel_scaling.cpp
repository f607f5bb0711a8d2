/*
 * Carries one scale down the widget tree and rebuilds the sections that depend on it. A section
 * walks up its parents to the nearest InfoPanelScaling, stores the sizes for that scale, clears
 * its content and calls build(). A changed scale makes the holder run the same rebuild on the
 * sections it governs. Sections must therefore have their parent before they build, or they get
 * the scale 1.0.
 */
#include "screens/debug/widgets/info_panel/info_panel_scaling.h"
#include "widgets/retired_widget.h"

#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zd {

InfoPanelSizes::InfoPanelSizes(double scale) : scale(std::isfinite(scale) ? scale : 1.0) {}

int InfoPanelSizes::paddingPx(double x) const { return std::max(0, static_cast<int>(std::lround(padding(x)))); }

// Rounding comes after scaling: a border of 2 at 0.85 is 1.7 and becomes 2 whole pixels.
int InfoPanelSizes::sizePx(double x) const { return std::max(0, static_cast<int>(std::lround(size(x)))); }

InfoPanelScaling::InfoPanelScaling(double scale, QWidget* parent) : QWidget(parent), m_scale(scale) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void InfoPanelScaling::setScale(double scale) {
    const double old = m_scale;
    m_scale = scale;
    if (updateShouldNotify(old)) {
        relayoutSections();
    }
}

bool InfoPanelScaling::updateShouldNotify(double oldScale) const {
    if (std::isnan(m_scale) || std::isnan(oldScale)) {
        return true;
    }
    return m_scale != oldScale;
}

void InfoPanelScaling::setPanel(QWidget* panel) {
    // Setting the same panel again must stop here, or the panel would be retired and then put back
    // in the layout.
    if (m_panel == panel) {
        return;
    }
    retireWidget(m_panel);
    m_panel = panel;
    if (m_panel) {
        layout()->addWidget(m_panel);
    }
}

double InfoPanelScaling::scaleForSize(double width, double height) {
    // The tighter side decides: 225 by 900 gives min(1.0, 0.9) = 0.9, and 200 by 900 gives 0.8,
    // which is raised to 0.85.
    const double fit = std::min(height / 900.0, width / 250.0);
    if (std::isnan(fit)) {
        return 1.0;
    }
    return std::clamp(fit, 0.85, 1.0);
}

InfoPanelScaling* InfoPanelScaling::maybeOf(const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (auto* holder = qobject_cast<InfoPanelScaling*>(const_cast<QWidget*>(at))) {
            return holder;
        }
    }
    return nullptr;
}

double InfoPanelScaling::scaleOf(const QWidget* widget) {
    const InfoPanelScaling* holder = maybeOf(widget);
    return holder ? holder->scale() : 1.0;
}

void InfoPanelScaling::relayoutSections() {
    // Outer sections first (the search runs depth first, parents before their children). A
    // section that an outer one built anew is not in the list and already has the new sizes;
    // one that an outer rebuild deleted is skipped.
    std::vector<QPointer<InfoPanelSection>> sections;
    for (InfoPanelSection* section : findChildren<InfoPanelSection*>()) {
        sections.emplace_back(section);
    }
    for (const QPointer<InfoPanelSection>& section : sections) {
        // findChildren() also reaches sections under a nested holder; those take their scale from
        // that holder and are left alone.
        if (section && InfoPanelScaling::maybeOf(section) == this) {
            section->rebuild();
        }
    }
}

InfoPanelSizes infoPanelSizesOf(const QWidget* widget) { return InfoPanelSizes(InfoPanelScaling::scaleOf(widget)); }

double scaledFont(const QWidget* widget, double x) { return infoPanelSizesOf(widget).font(x); }

double scaledIcon(const QWidget* widget, double x) { return infoPanelSizesOf(widget).icon(x); }

double scaledPadding(const QWidget* widget, double x) { return infoPanelSizesOf(widget).padding(x); }

double scaledSize(const QWidget* widget, double x) { return infoPanelSizesOf(widget).size(x); }

InfoPanelSection::InfoPanelSection(QWidget* parent) : QWidget(parent) {}

void InfoPanelSection::rebuild() {
    // Sizes are refreshed before build() reads them through sizes(), and the old content goes
    // first so that build() can install a new layout.
    m_sizes = infoPanelSizesOf(this);
    // This keeps the holder's raw value, while m_sizes replaces a scale that is not finite with
    // 1.0.
    m_builtScale = InfoPanelScaling::scaleOf(this);
    clearContent();
    build();
    // The parent layout has to ask for the size again, as the new content may need a different
    // height.
    updateGeometry();
    update();
}

void InfoPanelSection::clearContent() {
    // Qt refuses a second layout on a widget that still has one. Deleting the layout leaves the
    // widgets it arranged alive, so they are retired separately below.
    delete layout();
    // Direct children are enough, since deeper widgets belong to them.
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        retireWidget(child);
    }
}

} // namespace zd
