#pragma once

#include "game/hitsplat/hitsplat_controller.h"
#include "game/hitsplat/hitsplat_event.h"
#include "game/hitsplat/hitsplat_style.h"
#include "platform/broadcast_stream.h"
#include "platform/lifetime.h"
#include "widgets/animation_clock.h"
#include "widgets/shown_widgets.h"
#include "widgets/view_sight.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zd {

// One floating number: a small dark pill with the coloured text and, when the side that caused
// it can be told, a dot of that side's colour. Over its look's display time it pops up, holds,
// rises 40 pixels and fades; each number the unit shows lifts it 20 pixels more. Its label is
// drawn once and then only moved, scaled and faded.
class HitsplatWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSlideMs = 180;
    static constexpr double kStackStep = 20;

    HitsplatWidget(HitsplatEvent event, int stackOffset, QWidget* parent = nullptr);

    const HitsplatEvent& event() const { return m_event; }
    const HitsplatStyle& style() const { return m_style; }
    int stackOffset() const { return m_stackOffset; }
    void setStackOffset(int stackOffset);

    // Where the label's top-left corner sits at rest, in the parent's coordinates. With animate,
    // a change slides there over 180 ms (ease-out) from where the label is now.
    void setOrigin(QPointF origin, bool animate);
    QPointF origin() const;
    QPointF targetOrigin() const { return m_target; }
    QSizeF labelSize() const { return m_labelSize; }
    // Where a label of that size rests for an anchor: centred on it, so that a number stands over
    // its own cell on every cell size (the anchor lies 30 % down the cell).
    static QPointF restingOrigin(QPointF anchor, QSizeF label);
    // How far the unit's count lifts the label: nothing for a unit's only number, kStackStep more
    // for each further one, so the first rests on its cell and the later ones rise above it.
    double stackLift() const;

    // The progress of its clock, 0 .. 1, and the three curves at that progress.
    double progress() const { return m_clock.value(); }
    double currentScale() const { return scaleAt(progress()); }
    double currentRise() const { return riseAt(progress()); }
    double currentOpacity() const { return std::clamp(opacityAt(progress()), 0.0, 1.0); }

    // The curves over the clock's progress: the scale pops to 1.3, settles at 1 and shrinks to
    // 0.8; the rise (pixels, up is negative) waits, then climbs to -40; the opacity fades in,
    // holds and fades out.
    static double scaleAt(double t);
    static double riseAt(double t);
    static double opacityAt(double t);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildLabel();
    void placeAt(QPointF origin);

    HitsplatEvent m_event;
    HitsplatStyle m_style;
    int m_stackOffset;
    AnimationClock m_clock;
    AnimationClock m_slide;
    QPointF m_slideFrom;
    QPointF m_target;
    QSizeF m_labelSize;
    // The label with its glow, drawn at a finer resolution than the screen's so the pop's scale
    // stays sharp; m_labelMargin around the pill holds the glow and the text shadows.
    QImage m_label;
    double m_labelMargin = 0;
};

// The board's layer of floating numbers: it follows the controller's streams from the moment it
// is made (numbers announced before then are not shown) and keeps one number widget per shown
// event, in the order they came, each placed 30 pixels left of and 20 above its cell's anchor
// point and lifted by the count of numbers its unit shows. It takes no pointer input.
class HitsplatOverlay : public QWidget {
    Q_OBJECT
public:
    // The point of a cell at which its numbers are anchored, in the overlay's coordinates.
    using AnchorFunction = std::function<QPointF(const Position&)>;

    HitsplatOverlay(const HitsplatController& controller, AnchorFunction anchorFor, QWidget* parent = nullptr);

    // The anchor of a cell's numbers: its horizontal centre, 30 % down.
    static QPointF cellAnchor(const QRectF& cell);

    // A new mapping from cells to points (the board moved or was resized): every number slides
    // to its new place.
    void setAnchorFunction(AnchorFunction anchorFor);
    // Numbers announced from now on on a cell, or about a unit, the view player cannot see are
    // not shown.
    void setSightTest(ViewSightTest sees) { m_sees = std::move(sees); }

    const std::vector<std::pair<std::string, HitsplatEvent>>& shownEvents() const { return m_shown.entries(); }
    HitsplatWidget* widgetFor(const std::string& id) const { return m_shown.widgetFor(id); }

private:
    void onAdded(const HitsplatEvent& event);
    void onRemoved(const std::string& id);
    void rebuild();

    const HitsplatController& m_controller;
    LifeGuard m_controllerLife;
    AnchorFunction m_anchorFor;
    ViewSightTest m_sees;
    ShownWidgets<HitsplatEvent, HitsplatWidget> m_shown;
    BroadcastSubscription<HitsplatEvent> m_addedSubscription;
    BroadcastSubscription<std::string> m_removedSubscription;
};

} // namespace zd
