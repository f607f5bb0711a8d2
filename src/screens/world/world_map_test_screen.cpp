/*
 * Puts the world map on screen and feeds it time and input. A hub object holds the world's state;
 * the page builds the view, buttons and panels around it, starts the loading and then passes each
 * ticker frame to the hub. It compares the scene before and after the tick to choose between a
 * whole repaint and one of small regions over a kept picture. The hub's change signal leads to
 * refresh, which sets texts and layout. Keys come through an application-wide handler, taps
 * through the view. The last part answers the hub's requests for messages, other pages, duels and
 * dialogs.
 */
#include "screens/world/world_map_test_screen.h"

#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "screens/debug/debug_gameplay_screen.h"
#include "screens/soul/soul_attack_launcher.h"
#include "screens/story/story_deck_builder_screen.h"
#include "screens/world/story_equipment_screen.h"
#include "screens/world/world_map_overlays.h"
#include "screens/world/world_map_test_screen_state.h"
#include "screens/world/world_modal_panels.h"
#include "widgets/app_bar_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zd {

namespace {

QColor mapScreenColor(WorldColor argb) { return QColor::fromRgba(argb); }

} // namespace

// ---- WorldMapCornerButton

WorldMapCornerButton::WorldMapCornerButton(char16_t icon, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_fill(QColor::fromRgba(WorldMapTestScreen::kDarkFill)) {
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was, so it is not taken from an open panel.
    setFocusPolicy(Qt::NoFocus);
}

// Refresh calls this again and again with the same text, so an unchanged label returns before any
// layout work.
void WorldMapCornerButton::setLabel(const QString& label) {
    if (label == text()) {
        return;
    }
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    adjustSize();
    update();
}

void WorldMapCornerButton::setFill(const QColor& fill) {
    if (fill == m_fill) {
        return;
    }
    m_fill = fill;
    update();
}

QFont WorldMapCornerButton::labelFont() const {
    QFont face = font();
    face.setPixelSize(kTextPixelSize);
    face.setWeight(QFont::DemiBold);
    return face;
}

// The width is padding, icon, a gap of 6, the text and padding again, with 2 pixels to spare.
// paintEvent places the text by the same gap and padding, so the two must change together or the
// label is cut.
QSize WorldMapCornerButton::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    const int height = std::max(kIconSize, metrics.height()) + 2 * kPadY;
    return {kPadX + kIconSize + 6 + metrics.horizontalAdvance(text()) + kPadX + 2, height};
}

void WorldMapCornerButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Capped at half the height, so a low button ends in half circles: a box 20 high gets a radius
    // of 10 at most.
    const double radius = std::min<double>(kRadius, box.height() / 2);
    QColor ground = m_fill;
    if (isDown()) {
        ground = ground.lighter(130);
    } else if (underMouse()) {
        ground = ground.lighter(115);
    }
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, ground);
    const QRectF icon(kPadX, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    MaterialIcons::paint(painter, m_icon, icon, kIconSize, Qt::white);
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(icon.right() + 6, 0, width() - icon.right() - 6 - kPadX, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

// ---- WorldMapHint

WorldMapHint::WorldMapHint(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

// Changes the size hint but not the size; the hint takes its new width when layoutView runs, which
// refresh calls right after this.
void WorldMapHint::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QFont WorldMapHint::textFont() const {
    QFont face = font();
    face.setPixelSize(kTextPixelSize);
    return face;
}

QSize WorldMapHint::sizeHint() const {
    const QFontMetrics metrics(textFont());
    return {metrics.horizontalAdvance(m_text) + 2 * kPadX + 2, metrics.height() + 2 * kPadY};
}

void WorldMapHint::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // The picture is made in device pixels to stay sharp: at a ratio of 1.5, a hint of 200 by 24
    // gets a picture of 300 by 36.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const QFont face = textFont();
    // The hint lies over the view, so repaints of the map beneath it can repaint it too. Its box
    // and text are therefore drawn once into a picture, and drawn anew when the size, ratio, text
    // or font is no longer the one the picture was made with.
    if (m_picture.size() != pixels || m_picture.devicePixelRatio() != ratio || m_pictureText != m_text ||
        m_pictureFont != face) {
        m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        m_pictureText = m_text;
        m_pictureFont = face;
        QPainter picture(&m_picture);
        picture.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = std::min<double>(kRadius, box.height() / 2);
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        picture.fillPath(shape, QColor(0, 0, 0, qRound(255 * 0.54)));
        picture.setFont(face);
        picture.setPen(QColor(255, 255, 255, qRound(255 * 0.7)));
        picture.drawText(rect().adjusted(kPadX, 0, -kPadX, 0), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_picture);
}

// ---- WorldMapView

WorldMapView::WorldMapView(WorldMapTestScreenState& hub, QWidget* parent) : QWidget(parent), m_hub(hub) {
    setObjectName("worldView");
    // The painter covers every pixel of the view.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events then arrive just while a button is held, which is enough for telling a drag from
    // a tap.
    setMouseTracking(false);
}

WorldMapView::~WorldMapView() = default;

// Gathers what the painter needs, largely as pointers into the hub, so the hub must outlive the
// view. Without a zone it returns early and the sky, ground and day fields keep their defaults. A
// cycle with its own palette overrides the zone's colours.
WorldMapPainter::Inputs WorldMapView::frameInputs() const {
    WorldMapPainter::Inputs in;
    in.zone = m_hub._zone;
    in.scene = &m_hub._scene;
    // The dust as it was last shown, not as it is now: a part repaint with the present positions
    // could cut a mote in two where its old box is not being repainted.
    in.dust = m_dustShown ? &m_shownDust : &m_hub._dust;
    in.npcs = &m_hub._npcs;
    in.showCollision = m_hub._showCollision;
    in.flags = &m_hub._world.flags;
    in.vars = m_hub.conditionVars();
    in.currentDay = m_hub.currentDay();
    if (!m_hub._zone) {
        return in;
    }
    const Zone& zone = *m_hub._zone;
    const int64_t cycle = m_hub._currentCycle();
    if (const std::optional<CycleDef> palette = zone.cycleFor(cycle)) {
        in.skyTop = mapScreenColor(palette->skyTop);
        in.skyBottom = mapScreenColor(palette->skyBottom);
        in.horizonColor = mapScreenColor(palette->horizon);
        in.groundColor = mapScreenColor(palette->ground);
        in.cycleName = palette->name;
    } else {
        in.skyTop = mapScreenColor(zone.skyTop);
        in.skyBottom = mapScreenColor(zone.skyBottom);
        in.horizonColor = mapScreenColor(zone.horizonColor);
        in.groundColor = mapScreenColor(zone.groundColor);
    }
    const WorldCalendar::CycleDay day = zone.calendar.dayAt(cycle);
    // Phase 0 gives 0 and the last phase gives 1: with 5 cycles in a day, phase 2 gives 2 / 4 =
    // 0.5. A day of one cycle would divide by zero and is taken as the middle.
    in.dayFraction =
        day.cyclesInDay <= 1 ? 0.5 : static_cast<double>(day.phase) / static_cast<double>(day.cyclesInDay - 1);
    return in;
}

// For changes that part repaints cannot cover, such as a step of the player or a new zone. It also
// withdraws a request to keep the scene, so while someone walks each frame is painted whole and no
// time goes into a picture that the next frame would throw away.
void WorldMapView::sceneChanged() {
    m_sceneKept = false;
    m_keepScene = false;
    m_sceneStale = QRegion();
    m_groundStale = QRegion();
    update();
}

// For a frame in which nothing but the clock moved on. It collects the regions that ripples,
// sprites and dust have changed, marks the kept pictures stale there and asks Qt for just those
// parts; the redrawing waits until paintEvent calls refreshKeptScene.
void WorldMapView::ambientMoved(double clockBefore, double clockAfter, bool pacedFrame) {
    if (!m_sceneKept) {
        // The first still frame is drawn whole and keeps its scene for the frames after it.
        m_keepScene = true;
        update();
        return;
    }
    const QRegion ripples = m_painter.groundClockChanges(clockBefore, clockAfter);
    // A paced frame shows the dust that would be a step on before the next paced frame: the motes'
    // steps then land in the repaint the sprites' and the dialogue's steps take, not in a frame
    // of their own, and the dust still never lags a step behind.
    const double reach = pacedFrame ? 2 * std::max(clockAfter - clockBefore, 0.0) * fastestMote() : 0.0;
    // If the clock went on by 0.02 and the fastest mote moves at 10, reach is 2 * 0.02 * 10 = 0.4,
    // and a mote counts as moved when it is 0.4 short of a full step.
    const bool dustStep = dustMovedAStep(reach);
    QRegion changed;
    if (pacedFrame || dustStep || !ripples.isEmpty()) {
        // Sprites are compared from the clock they were last drawn at, not from the previous
        // frame. Frames that skip this block leave m_spritesClock alone, so a sprite step that
        // fell into one of them is still found later.
        changed = m_painter.clockChanges(m_spritesClock, clockAfter) + ripples;
        m_spritesClock = clockAfter;
    }
    // This comes before the mote boxes join the region: dust is painted over the kept scene and
    // not into it, so its movement makes no part of the scene stale.
    m_sceneStale += changed;
    m_groundStale += ripples;
    if (dustStep) {
        // Needs both the places shown so far and the new ones, so it must run before m_shownDust
        // is overwritten.
        changed += moteSteps(m_shownDust, m_hub._dust);
        m_shownDust = m_hub._dust;
    }
    if (!changed.isEmpty()) {
        update(changed);
    }
}

// Tells whether some mote is a step or more away, along either axis, from where it was last shown.
// Since m_shownDust stays put between repaints, slow movement adds up over the frames until it
// counts. A new number of motes, a changed radius or no dust shown yet counts as a step too.
bool WorldMapView::dustMovedAStep(double reach) const {
    const std::vector<Dust>& dust = m_hub._dust;
    if (!m_dustShown || dust.size() != m_shownDust.size()) {
        return true;
    }
    // With a reach above kDustStep the limit falls below zero, and the first mote already counts
    // as moved.
    const double step = kDustStep - reach;
    for (size_t i = 0; i < dust.size(); ++i) {
        const QPointF moved = dust[i].position - m_shownDust[i].position;
        if (std::abs(moved.x()) >= step || std::abs(moved.y()) >= step || dust[i].radius != m_shownDust[i].radius) {
            return true;
        }
    }
    return false;
}

// Takes the larger speed along one axis instead of the length of the velocity, to match the test
// per axis in dustMovedAStep. Without dust it is 0.
double WorldMapView::fastestMote() const {
    double fastest = 0;
    for (const Dust& mote : m_hub._dust) {
        fastest = std::max({fastest, std::abs(mote.velocity.x()), std::abs(mote.velocity.y())});
    }
    return fastest;
}

namespace {

QRect worldViewMoteBox(const Dust& mote) {
    // A pixel more on each side for the smoothed rim.
    const double reach = mote.radius + 1;
    // Rounded outward to whole pixels: a mote at x 10.5 with radius 2 reaches from 7.5 to 13.5, so
    // its box spans 7 to 14.
    return QRectF(mote.position.x() - reach, mote.position.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

// The boxes united pair by pair: a region grown one box at a time costs the square of the boxes.
QRegion worldViewUnited(std::vector<QRegion> boxes) {
    // Each round halves the list: 5 boxes become 3, then 2, then 1. Slot i takes the pair at 2i
    // and 2i + 1, which never lies before i, so no pair is overwritten before it is read. An odd
    // last box has no partner and moves to the last slot that stays, slot 2 in the round with
    // five.
    while (boxes.size() > 1) {
        const size_t half = (boxes.size() + 1) / 2;
        for (size_t i = 0; i < boxes.size() / 2; ++i) {
            boxes[i] = boxes[2 * i] | boxes[2 * i + 1];
        }
        if (boxes.size() % 2 == 1) {
            boxes[half - 1] = std::move(boxes.back());
        }
        boxes.resize(half);
    }
    return boxes.empty() ? QRegion() : std::move(boxes.front());
}

} // namespace

// Motes are matched by their index. Where one list is longer, the missing side is an empty box, so
// a mote that came or went still gets its place repainted.
QRegion WorldMapView::moteSteps(const std::vector<Dust>& from, const std::vector<Dust>& to) {
    std::vector<QRegion> boxes;
    boxes.reserve(std::max(from.size(), to.size()));
    for (size_t i = 0; i < std::max(from.size(), to.size()); ++i) {
        const QRect before = i < from.size() ? worldViewMoteBox(from[i]) : QRect();
        const QRect after = i < to.size() ? worldViewMoteBox(to[i]) : QRect();
        // A mote that wrapped round the view left its box far from the new one: the two apart,
        // not a band across the view between them.
        if (before.adjusted(-1, -1, 1, 1).intersects(after)) {
            // Here the two boxes overlap or touch, so one rectangle around both wastes little and
            // keeps the region simple.
            boxes.emplace_back(before | after);
        } else {
            boxes.emplace_back(QRegion(before) + QRegion(after));
        }
    }
    return worldViewUnited(std::move(boxes));
}

namespace {

// Copies the parts of the region (in the view's pixels) from a picture of the view at the ratio,
// in bands of few rows: Qt hands a copy of 96 rows or more to its worker threads, and waking them
// costs more than a small part's copy.
void worldViewCopyInBands(QPainter& painter, const QImage& picture, const QRegion& region, qreal ratio) {
    constexpr int kCopyRows = 64;
    for (const QRect& part : region) {
        for (int top = part.top(); top <= part.bottom(); top += kCopyRows) {
            // QRect's bottom is the last row inside it, hence the + 1. A part 150 rows high is
            // copied in bands of 64, 64 and 22.
            const QRect band(part.left(), top, part.width(), std::min(kCopyRows, part.bottom() + 1 - top));
            // The target is in the view's coordinates and the source in the picture's own pixels:
            // at a ratio of 2, a band at (10, 64) is read from (20, 128).
            painter.drawImage(QRectF(band), picture,
                              QRectF(QPointF(band.topLeft()) * ratio, QSizeF(band.size()) * ratio));
        }
    }
}

} // namespace

// Takes one of three ways: black without a zone, a part of a still view copied from the kept
// scene, or the painter's full drawing. The last one also resets the sprite clock and the stale
// regions, and builds the kept pictures if ambientMoved asked for them.
void WorldMapView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (!m_hub._zone) {
        painter.fillRect(rect(), Qt::black);
        m_sceneKept = false;
        return;
    }
    const bool whole = (QRegion(rect()) - event->region()).isEmpty();
    // The shown dust is renewed just when the whole view is painted. In a part repaint the rest of
    // the view still shows the motes at their old places, and both must agree.
    if (whole) {
        m_shownDust = m_hub._dust;
        m_dustShown = true;
    }
    m_painter.setInputs(frameInputs());
    const QSizeF area(size());
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (area * ratio).toSize();
    // The size test turns away a scene kept before the view was resized or came to a screen with
    // another ratio.
    if (!whole && m_sceneKept && m_scene.size() == pixels) {
        // A part of a still view: the kept scene, brought up to date, under the dust and shades.
        // The scene covers the view with opaque pixels: it replaces what the part held, a copy
        // of rows instead of a blend of each pixel.
        refreshKeptScene(area, ratio);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        worldViewCopyInBands(painter, m_scene, event->region(), ratio);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_painter.paintAmbient(painter, area, &event->region());
        return;
    }
    m_painter.paint(painter, area);
    m_spritesClock = m_hub._scene.clock;
    m_sceneKept = false;
    m_sceneStale = QRegion();
    m_groundStale = QRegion();
    if (m_keepScene) {
        m_keepScene = false;
        // Two pictures are kept: the ground alone, and the ground with the figures on it. When a
        // figure moves, the ground it uncovers is copied from the first into the second instead of
        // being painted again.
        m_ground = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_ground.setDevicePixelRatio(ratio);
        {
            // The inner block ends this painter before the picture is copied below.
            QPainter ground(&m_ground);
            m_painter.paintSceneGround(ground, area);
        }
        m_scene = m_ground.copy();
        m_scene.setDevicePixelRatio(ratio);
        QPainter scene(&m_scene);
        m_painter.paintSceneFigures(scene, area);
        m_sceneKept = true;
    }
}

// Works in a fixed order: the stale ground is painted first, then copied into the scene, then the
// figures go on top. Ripple regions are added to both stale regions, so the early return on an
// empty m_sceneStale cannot leave stale ground behind.
void WorldMapView::refreshKeptScene(QSizeF area, qreal ratio) {
    if (m_sceneStale.isEmpty()) {
        return;
    }
    if (!m_groundStale.isEmpty()) {
        QPainter ground(&m_ground);
        // Without the clip the whole ground would be painted again for a few ripples.
        ground.setClipRegion(m_groundStale);
        m_painter.paintSceneGround(ground, area);
        m_groundStale = QRegion();
    }
    // The ground replaces what the stale parts held; the figures that reach into them are drawn
    // over it, under a clip to them, as the whole scene draws them.
    const QRegion stale = m_sceneStale & QRect(QPoint(0, 0), area.toSize());
    QPainter scene(&m_scene);
    scene.setCompositionMode(QPainter::CompositionMode_Source);
    worldViewCopyInBands(scene, m_ground, stale, ratio);
    scene.setCompositionMode(QPainter::CompositionMode_SourceOver);
    scene.setClipRegion(stale);
    m_painter.paintSceneFigures(scene, area);
    m_sceneStale = QRegion();
}

void WorldMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The hub gets the new size before the signal goes out, so whoever handles resized already
    // finds it there.
    m_hub._viewSize = QSizeF(size());
    emit resized(size());
}

// A tap is a left press and release with no drag between them. It acts on the release but at the
// point of the press, so a small slip of the hand does not shift the target. The events are
// accepted even when unused, which keeps them from going on to the page behind the view.
void WorldMapView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = true;
    m_dragged = false;
    m_pressAt = event->position();
}

void WorldMapView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // The distance is the sum of both axes: 6 across and 5 down count as 11. Once set, m_dragged
    // stays until the next press, so coming back to the starting point does not turn a drag into a
    // tap.
    if (m_pressed && (event->position() - m_pressAt).manhattanLength() > QApplication::startDragDistance()) {
        m_dragged = true;
    }
}

void WorldMapView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !m_pressed) {
        return;
    }
    m_pressed = false;
    m_lastReleaseAt = event->timestamp();
    // Measured again here, because a quick drag can end without a move event at its last point.
    if ((event->position() - m_pressAt).manhattanLength() > QApplication::startDragDistance()) {
        m_dragged = true;
    }
    if (!m_dragged) {
        m_hub._onTapWorld(m_pressAt);
    }
}

void WorldMapView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    // Qt reports the second press of a fast pair as a double click and sends no press event for
    // it, so it is treated as a press here and two quick taps both count. This holds just when the
    // view itself saw the first release shortly before: with an interval of 400 ms and a release
    // at 1000, an event at 1300 counts and one at 1500 does not. If the first click went
    // elsewhere, the second is dropped.
    const bool firstWasMine =
        m_lastReleaseAt && event->timestamp() >= *m_lastReleaseAt &&
        event->timestamp() - *m_lastReleaseAt <= static_cast<quint64>(QApplication::doubleClickInterval());
    if (firstWasMine) {
        mousePressEvent(event);
    }
}

// ---- WorldMapTestScreen

WorldMapTestScreen::WorldMapTestScreen(QWidget* parent) : WorldMapTestScreen(Options{}, parent) {}

// The order matters. The hub comes first because the view and panels take references to it; the
// widgets come before the change signal is connected, because refresh uses them; loading starts
// last, when all that reacts to it is in place.
WorldMapTestScreen::WorldMapTestScreen(Options options, QWidget* parent) : QWidget(parent) {
    setObjectName("WorldMapTestScreen");
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    m_hub = std::make_unique<WorldMapTestScreenState>(*this, options.timers ? *options.timers : TimerSource::real());
    m_hub->soulOverlayActive = [] { return SoulAttackLauncher::overlayActive(); };

    m_loading = new QWidget(this);
    m_loading->setObjectName("worldLoading");
    auto* loadingLayout = new QVBoxLayout(m_loading);
    m_spinner = new ProgressSpinner(36, 4.0, QColor(0xFF7E57C2), m_loading);
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_view = new WorldMapView(*m_hub, this);
    // Stays hidden behind the spinner until refresh finds a loaded zone.
    m_view->hide();
    connect(m_view, &WorldMapView::resized, this, [this] { layoutView(); });

    m_back = appBarButton(MaterialIcons::arrowBack, QStringLiteral("Back"), QStringLiteral("backButton"));
    // The controls are children of the view, so they hide with it while a zone is loading and are
    // deleted with it.
    m_back->setParent(m_view);
    m_back->setAccessibleName(QStringLiteral("Back"));
    m_back->setFocusPolicy(Qt::NoFocus);
    // The back arrow leaves the map; Escape does not (it opens the map's menu).
    connect(m_back, &QAbstractButton::clicked, this, [this] { NavExt::backOrFallback(this, "/main-menu"); });

    m_zoneButton = new WorldMapCornerButton(MaterialIcons::swapHoriz, m_view);
    m_zoneButton->setObjectName("zoneButton");
    m_zoneButton->hide();
    connect(m_zoneButton, &QAbstractButton::clicked, this,
            [this] { detach(m_hub->_cycleZone(+1), "[WorldMap] zone cycle"); });

    m_collisionButton = new WorldMapCornerButton(MaterialIcons::gridOn, m_view);
    m_collisionButton->setObjectName("collisionButton");
    m_collisionButton->setLabel(QStringLiteral("Collision"));
    connect(m_collisionButton, &QAbstractButton::clicked, this, [this] {
        m_hub->_showCollision = !m_hub->_showCollision;
        m_hub->_rebuild();
    });

    m_hint = new WorldMapHint(m_view);
    m_hint->setObjectName("worldHint");

    // Above everything else on the view; it passes presses beside its parts on to the view.
    m_overlays = new WorldMapOverlays(*m_hub, m_view, options.timers);
    m_overlays->raise();
    // The modal panels lie over the layer; the stack shows only while one of them does.
    m_modals = new WorldModalPanels(*m_hub, m_view);

    connect(m_hub.get(), &WorldMapTestScreenState::changed, this, &WorldMapTestScreen::refresh);

    m_keyHandle =
        HardwareKeyboard::instance().addHandler([this](const HardwareKeyEvent& event) { return _handleKey(event); });
    // Installed after the keyboard's filter, so it is asked first.
    qApp->installEventFilter(this);

    // Runs with the page fully wired and nothing loaded yet, so the caller can still prepare the
    // hub.
    if (options.beforeStart) {
        options.beforeStart(*m_hub);
    }
    refresh();
    // Neither of the two loads is waited for; the constructor returns while they run.
    detach(m_hub->_loadWorldState(), "[WorldMap] world state");
    detach(start(), "[WorldMap] start");
}

// Keys are cut off first, so none reaches a page that is being taken apart. The pending save is
// cancelled before the last one, or its timer could ask for another. Setting the alive flag to
// false stops a start still waiting for its load, and the hub's signal is disconnected so that
// refresh cannot run on deleted widgets.
WorldMapTestScreen::~WorldMapTestScreen() {
    HardwareKeyboard::instance().removeHandler(m_keyHandle);
    qApp->removeEventFilter(this);
    m_hub->_saveRuntime.cancel();
    m_hub->_saveNow();
    m_frames.cancel();
    m_shown = false;
    *m_alive = false;
    disconnect(m_hub.get(), nullptr, this, nullptr);
    // The view and its layer read the state: they go before it does.
    delete m_view;
    // onFrame and layoutView test this pointer before they use it.
    m_view = nullptr;
    m_overlays = nullptr;
    m_modals = nullptr;
}

// Frames begin once a zone is there; if loading ends without one, the page keeps its spinner and
// nothing ticks. The alive flag is copied before the wait, since the page and its members may be
// gone after it.
QCoro::Task<void> WorldMapTestScreen::start() {
    const std::shared_ptr<bool> alive = m_alive;
    co_await m_hub->_load();
    if (!*alive || !m_hub->_zone) {
        co_return;
    }
    m_frames = Ticker::instance().subscribe([this](int64_t frameTimeUs) { onFrame(frameTimeUs); });
}

void WorldMapTestScreen::onFrame(int64_t frameTimeUs) {
    // The frames count from the first one, which sees zero.
    if (m_startUs < 0) {
        m_startUs = frameTimeUs;
    }
    // These three are read before the tick to tell what it changed. An unmoved tick count needs no
    // repaint; a moved one with an equal look means that just the surroundings are animated, which
    // ambientMoved handles in parts; any other change repaints the whole view.
    const int64_t tickBefore = m_hub->_tick;
    const SceneLook lookBefore = sceneLook();
    const double clockBefore = m_hub->_scene.clock;
    // If the first frame came at 5,000,000 and this one at 5,016,000, the hub is given 16,000
    // microseconds.
    m_hub->_onTick(std::chrono::microseconds(frameTimeUs - m_startUs));
    if (m_hub->_tick != tickBefore && m_view != nullptr) {
        if (sceneLook() == lookBefore) {
            m_view->ambientMoved(clockBefore, m_hub->_scene.clock, Ticker::instance().isPacedFrame());
        } else {
            m_view->sceneChanged();
        }
    }
    // Comes after the comparison, so what this work changes is not seen by it. The next frame's
    // first look already includes such changes, so they have to reach the screen through the hub's
    // change signal.
    m_hub->_drainAfterFrame();
}

// Brings the widgets in line with the hub after a change. It ends by dropping the kept scene, so
// each call with a loaded zone costs a whole repaint.
void WorldMapTestScreen::refresh() {
    const bool loaded = m_hub->_zone != nullptr;
    m_loading->setVisible(!loaded);
    m_view->setVisible(loaded);
    if (loaded) {
        const size_t zones = m_hub->_zoneIds.size();
        const bool cycling = zones >= 2;
        m_zoneButton->setVisible(cycling);
        if (cycling) {
            const auto count = static_cast<int64_t>(zones);
            // Wraps an index of either sign into the list: with 4 zones, -1 becomes (-1 + 4) % 4 =
            // 3 and is shown as Zone 4/4.
            const int64_t index = ((m_hub->_zoneIndex % count) + count) % count;
            m_zoneButton->setLabel(QStringLiteral("Zone %1/%2").arg(index + 1).arg(count));
        }
        m_collisionButton->setFill(QColor::fromRgba(m_hub->_showCollision ? kCollisionOnFill : kDarkFill));
        QString hint = QStringLiteral("Tap to move · WASD/Arrows · ");
        if (cycling) {
            hint += QStringLiteral("[ ] swap zone · ");
        }
        m_hint->setText(hint + QString::fromStdString(m_hub->_zone->name));
        // After the texts, because the positions are worked out from their size hints.
        layoutView();
        m_view->sceneChanged();
    }
}

// The paths are compared with both ends given, so different lengths count as different and neither
// is read past its end. For pathTarget, presence is compared first, so the points are read just
// when both exist.
bool WorldMapTestScreen::SceneLook::operator==(const SceneLook& other) const {
    return zone == other.zone && viewSize == other.viewSize && samePoint(position, other.position) &&
           samePoint(facing, other.facing) &&
           std::equal(path.begin(), path.end(), other.path.begin(), other.path.end(), samePoint) &&
           pathTarget.has_value() == other.pathTarget.has_value() &&
           (!pathTarget || samePoint(*pathTarget, *other.pathTarget)) && showCollision == other.showCollision &&
           flags == other.flags && cycle == other.cycle && day == other.day && people == other.people;
}

// Collects what a paint takes from the hub apart from the clock and the dust, which ambientMoved
// follows. A new thing that changes the picture during a tick must be added here, or the view
// would go on showing the kept scene. The zone and people are held as bare addresses, for
// comparing and not for use.
WorldMapTestScreen::SceneLook WorldMapTestScreen::sceneLook() const {
    const WorldMapTestScreenState& hub = *m_hub;
    SceneLook look;
    look.zone = hub._zone.get();
    look.viewSize = hub._viewSize;
    look.position = hub._scene.position;
    look.facing = hub._scene.facing;
    look.path = hub._scene.path;
    look.pathTarget = hub._scene.pathTarget;
    look.showCollision = hub._showCollision;
    look.flags = hub._world.flags.size();
    look.cycle = hub._currentCycle();
    look.day = hub.currentDay();
    look.people.reserve(hub._npcs.size());
    for (const std::shared_ptr<Npc>& npc : hub._npcs) {
        look.people.push_back({npc.get(), npc->pos, npc->facing, npc->emote});
    }
    return look;
}

void WorldMapTestScreen::layoutView() {
    if (m_view == nullptr) {
        return;
    }
    const int width = m_view->width();
    const int height = m_view->height();
    m_back->adjustSize();
    m_back->move(kEdge, kEdge);
    int top = kEdge;
    // Asks whether the button would show if the view did. isVisible would be false while the page
    // itself is not shown yet, and the collision button would then be put in the zone button's
    // place.
    if (m_zoneButton->isVisibleTo(m_view)) {
        const QSize size = m_zoneButton->sizeHint();
        m_zoneButton->setGeometry(width - kEdge - size.width(), top, size.width(), size.height());
        top += size.height();
    }
    // Added with or without a zone button: alone, the collision button sits at kEdge + kButtonGap
    // from the top.
    top += kButtonGap;
    const QSize collision = m_collisionButton->sizeHint();
    m_collisionButton->setGeometry(width - kEdge - collision.width(), top, collision.width(), collision.height());
    const QSize hint = m_hint->sizeHint();
    m_hint->setGeometry((width - hint.width()) / 2, height - kHintBottom - hint.height(), hint.width(), hint.height());
}

void WorldMapTestScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_loading->setGeometry(rect());
    // A new size makes the view send resized, which leads on to layoutView; the controls are not
    // placed here.
    m_view->setGeometry(rect());
}

void WorldMapTestScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A page pushed over the map hides it: a key held now would never see its release here.
    clearHeldKeys();
}

bool WorldMapTestScreen::event(QEvent* event) {
    // A key let go while the window is not active never reports its release here. A page inside
    // a window is told by WindowDeactivate, a page that is a window itself by ActivationChange.
    if (event->type() == QEvent::WindowDeactivate || (event->type() == QEvent::ActivationChange && !isActiveWindow())) {
        clearHeldKeys();
    }
    return QWidget::event(event);
}

void WorldMapTestScreen::clearHeldKeys() {
    if (m_hub) {
        m_hub->_heldKeys.clear();
    }
}

// The page has the keys when it is visible, in the active window and on top of its navigator.
// Without a navigator nothing can be pushed over it, so the first two are enough.
bool WorldMapTestScreen::ownsKeys() const {
    if (!isVisible() || !isActiveWindow()) {
        return false;
    }
    const Navigator* navigator = Navigator::of(const_cast<WorldMapTestScreen*>(this));
    return navigator == nullptr || navigator->currentPage() == this;
}

bool WorldMapTestScreen::eventFilter(QObject* watched, QEvent* event) {
    // The map claims Escape before any shortcut of the window sees it: the key goes to the map's
    // own handling, or on to the open panel that has the focus.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        m_shown && ownsKeys()) {
        // An accepted ShortcutOverride tells Qt to deliver the key as an ordinary press instead of
        // running a shortcut. Returning true ends the event here, so no widget can take the
        // acceptance back.
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Returns true when the map has used the key. What may lie over the map is checked first: another
// page or window, a soul attack, an open panel, a dialogue. Each of these empties the held keys,
// because a release may go unnoticed meanwhile and the player would walk on by himself afterwards.
bool WorldMapTestScreen::_handleKey(const HardwareKeyEvent& event) {
    if (!m_shown || !m_hub) {
        return false;
    }
    WorldMapTestScreenState& hub = *m_hub;
    // A page over the map, or another window, has the keys.
    if (!ownsKeys()) {
        hub._heldKeys.clear();
        return false;
    }
    if (hub._soulOverlayShown()) {
        hub._heldKeys.clear();
        return false;
    }
    const bool overlayOpen = hub._showInventory || hub._showCards || hub._showAlchemy || hub._showMenu ||
                             hub._showSettings || hub._showConfidants || hub._previewCard || hub._duelResult ||
                             hub._shop;
    if (overlayOpen) {
        hub._heldKeys.clear();
        // Escape closes the inventory and the menu; with neither open it goes on to the open panel,
        // which closes itself on it or not at all.
        if (event.kind == HardwareKeyEvent::Kind::down && event.key == Qt::Key_Escape &&
            (hub._showInventory || hub._showMenu)) {
            hub._showInventory = false;
            hub._showMenu = false;
            hub._rebuild();
            return true;
        }
        return false;
    }
    if (!hub._beats.empty()) {
        // The dialogue box takes its own keys.
        hub._heldKeys.clear();
        return false;
    }
    if (event.kind != HardwareKeyEvent::Kind::down) {
        // Releases and repeats count for move keys alone, so holding Space down interacts once and
        // not over and over.
        if (!WorldMapTestScreenState::_isMoveKey(event.key)) {
            return false;
        }
        // A repeat means the key is still down, whatever release came before it.
        if (event.kind == HardwareKeyEvent::Kind::up) {
            hub._heldKeys.erase(event.key);
        } else {
            // This also lets walking resume when a panel closes while the key is still down, since
            // the panel had emptied the set.
            hub._heldKeys.insert(event.key);
        }
        return true;
    }
    switch (event.key) {
    case Qt::Key_Space:
        hub._tryInteract();
        return true;
    case Qt::Key_I:
        hub._showInventory = true;
        hub._rebuild();
        return true;
    case Qt::Key_M:
    case Qt::Key_Escape:
        hub._showMenu = true;
        hub._rebuild();
        return true;
    case Qt::Key_BracketRight:
        detach(hub._cycleZone(+1), "[WorldMap] zone cycle");
        return true;
    case Qt::Key_BracketLeft:
        detach(hub._cycleZone(-1), "[WorldMap] zone cycle");
        return true;
    default:
        break;
    }
    if (WorldMapTestScreenState::_isMoveKey(event.key)) {
        // The key is just noted as held; no step is taken here.
        hub._heldKeys.insert(event.key);
        return true;
    }
    return false;
}

// ---- WorldMapHost

void WorldMapTestScreen::showMessage(const std::string& text, int ms) {
    // Without a navigator there is nowhere to show the message, and it is dropped.
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->showSnackBar(QString::fromStdString(text), ms);
    }
}

// Ends when the page is left, or at once if there is no navigator, so its end does not prove that
// the page was shown.
QCoro::Task<void> WorldMapTestScreen::showEquipment(WorldState& world, CardModelPtr champion) {
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    co_await navigator->pushForResult(new StoryEquipmentScreen(world, std::move(champion)), kEquipmentRouteName);
}

// The lists come by value because a coroutine keeps its own parameters until it ends, while
// references could outlive what the caller passed.
QCoro::Task<void> WorldMapTestScreen::showStoryDeckBuilder(std::vector<CardModelPtr> pool,
                                                           std::set<std::string> ownedIds,
                                                           std::map<std::string, int64_t> ownedCopies) {
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    co_await StoryDeckBuilderScreen::pushPage(*navigator, std::move(pool), std::move(ownedIds), std::move(ownedCopies));
}

QCoro::Task<SoulAttackResult> WorldMapTestScreen::runSoulAttack(SoulAttackDef def, int64_t hp, int64_t maxHp) {
    // The attack cannot be given up from the map, and a death is final: the game over follows.
    co_return co_await SoulAttackLauncher::run(this, std::move(def), hp, maxHp, /*reviveOnDeath=*/false,
                                               /*allowAbort=*/false, /*seed=*/0);
}

// Plays a duel on its own page and waits for its outcome. An empty result covers both a missing
// navigator and a page left before the end, so the caller must treat it as a duel that was not
// decided.
QCoro::Task<std::optional<DuelOutcome>> WorldMapTestScreen::runDuel(GameModeConfig config, BattleBeatList battleBeats,
                                                                    std::optional<PostBattleBeats> postBattleBeats) {
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator) {
        co_return std::nullopt;
    }
    DebugGameplayScreen::Options options;
    options.config = std::move(config);
    options.popOnGameOver = true;
    options.battleBeats = std::move(battleBeats);
    options.postBattleBeats = std::move(postBattleBeats);
    const std::any result =
        co_await navigator->pushForResult(new DebugGameplayScreen(std::move(options)), kDuelRouteName);
    // Any other way off the page (the back arrow, the menu) hands back no outcome.
    if (const auto* outcome = std::any_cast<DuelOutcome>(&result)) {
        // The pointer form of any_cast gives null, not an exception, when the result is empty or
        // of another type.
        co_return *outcome;
    }
    co_return std::nullopt;
}

QCoro::Task<void> WorldMapTestScreen::showGameOver() { co_await SoulAttackLauncher::showGameOver(this); }

QCoro::Task<bool> WorldMapTestScreen::confirm(std::string title, std::string text, std::string cancelLabel,
                                              std::string confirmLabel) {
    // Plain text: card names come from data files.
    ConfirmDialog::Spec spec;
    spec.title = QString::fromStdString(title);
    spec.text = QString::fromStdString(text);
    spec.buttons = {{QString::fromStdString(cancelLabel), "cancel", ConfirmDialog::Button::Style::text, 0},
                    {QString::fromStdString(confirmLabel), "confirm", ConfirmDialog::Button::Style::filled,
                     MaterialColors::purple.shade(600)}};
    // The cancel button's place in the list above; reordering the buttons means changing this as
    // well.
    spec.cancelIndex = 0;
    const std::string answer = co_await ConfirmDialog::ask(this, std::move(spec));
    // Compares the button's id and not its label, so labels can change freely. An answer other
    // than this id counts as no.
    co_return answer == "confirm";
}

} // namespace zd
