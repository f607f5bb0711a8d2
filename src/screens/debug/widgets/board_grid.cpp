/*
 * Paints the debug board's cells in a single widget and turns mouse input on them into hover and
 * tap calls. A build takes new inputs, has the cell model work out the looks, carries the per-cell
 * fades over, and compares looks and drawn unit values with those of the build before, so that
 * just the areas that differ go stale. The paint event then redraws the stale area in a kept
 * picture and copies that to the screen, or paints directly when the picture would be too large.
 * Looks, drawn values and cell states are parallel lists in row order, so they must be refreshed
 * together. Fades and the selection pulse run on one shared ticker and mark their own cells stale
 * between builds.
 */
#include "screens/debug/widgets/board_grid.h"

#include "screens/debug/debug_gameplay_state.h"
#include "widgets/art_loader.h"
#include "widgets/selected_glow.h"
#include "widgets/unit_art_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace zd {

namespace {

constexpr const char* kBushOverlay = "assets/tile_art/upgrade_bush/bush.png";
// Stands in for the bush art when that cannot be loaded. It carries its own alpha in the top byte
// (0x60, 96 of 255) and is filled after the painter's opacity is restored, so kBushOpacity does
// not thin it further.
constexpr QRgb kBushFallback = 0x6022552B;
constexpr double kBushOpacity = 0.55;
// An alpha up to this rounds to 0 of 255 (0.001 × 255 is about 0.26), so skipping the fill loses
// nothing that could be seen.
constexpr double kInvisibleAlpha = 0.001;
const QColor kNightColor(20, 10, 60);

QColor tinted(QRgb rgb, double opacity) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor black(double alpha) {
    QColor color(Qt::black);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The marks a cell's look puts on the art of the unit it shows.
UnitArtFlags unitArtFlags(const BoardCellLook& look) {
    // The build measures the glow with these flags and the painting draws with them, so both must
    // come from here. The moving flag is left at its default, as walking units are drawn by
    // another layer.
    UnitArtFlags flags;
    flags.canAct = look.canAct;
    flags.isTargeted = look.targeted;
    flags.isAttackTarget = look.tests.attackTarget;
    flags.isActing = look.acting;
    flags.isTributeTarget = look.tests.tributeCandidate;
    flags.isTributeSelected = look.tests.tributeChosen;
    return flags;
}

} // namespace

// Moves in a straight line from start to target: a fade from 0.85 to 0 stands at 0.425 after half
// of kFadeUs. The clamp holds the target once the time is up, even before the ticker callback has
// cleared the running flag.
double BoardGrid::Fade::valueAt(int64_t nowUs) const {
    if (!running) {
        return to;
    }
    const double t = std::clamp(double(nowUs - startUs) / double(kFadeUs), 0.0, 1.0);
    return from + (to - from) * t;
}

BoardGrid::BoardGrid(QWidget* parent, Ticker& ticker)
    : QWidget(parent), m_ticker(ticker), m_pulse(std::chrono::milliseconds(SelectedGlow::kPulseMs), this, ticker) {
    // Without tracking, Qt sends move events just while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // A pulse step changes nothing but the glow, so the selected cells that draw a unit are the
    // ones repainted, out to where the glow reaches beyond the box.
    connect(&m_pulse, &AnimationClock::changed, this, [this] {
        QRegion glowing;
        for (const BoardCellLook& look : m_looks) {
            if (look.tests.selection && look.drawsUnit && look.shownUnit) {
                glowing += reachOf(look.position).toAlignedRect();
            }
        }
        invalidate(glowing);
    });
}

BoardGrid::~BoardGrid() = default;

// With a colour the grid fills all its pixels, so Qt need not clear what lies beneath. Dropping
// the picture makes the next paint create it anew, in the pixel format that suits the new
// background.
void BoardGrid::setBackground(std::optional<QColor> color) {
    m_background = color;
    setAttribute(Qt::WA_OpaquePaintEvent, color.has_value());
    m_cache = QImage();
    update();
}

void BoardGrid::build(BoardGridInputs inputs) {
    // While the same units walk at the same tile size, the cells stay as they are.
    if (m_built && !inputs.walkingUnitIds.empty() && inputs.tileWidth == m_builtTileWidth &&
        inputs.tileHeight == m_builtTileHeight && inputs.walkingUnitIds == m_builtWalkingIds) {
        // The new inputs are dropped whole on this path, callbacks included; m_inputs, the looks
        // and the fades remain those of the last full build.
        m_reused = true;
        return;
    }
    m_reused = false;
    // Has to be read before the inputs are moved into m_inputs and before the built sizes are
    // overwritten further down.
    const bool sameSize = m_built && inputs.tileWidth == m_builtTileWidth && inputs.tileHeight == m_builtTileHeight;
    m_inputs = std::move(inputs);
    const int width = std::max(0, m_inputs.boardWidth);
    const int height = std::max(0, m_inputs.boardHeight);
    const std::string key = "grid_" + m_inputs.layoutKey + "_" + std::to_string(width) + "x" + std::to_string(height);
    bool sameGrid = sameSize;
    // A new layout or size discards the cell states. Without a previous visibility no cell counts
    // as changed, so the new board appears at its final fog and night values instead of fading in.
    if (key != m_gridKey || m_cells.size() != size_t(width) * height) {
        m_gridKey = key;
        m_cells.assign(size_t(width) * height, CellState{});
        sameGrid = false;
    }
    // The old looks and drawn values are moved aside for the comparison at the end of the build.
    const std::vector<BoardCellLook> previousLooks = std::move(m_looks);
    const std::vector<std::optional<UnitArt::DrawnValues>> previousDrawn = std::move(m_drawn);
    const double previousGlowReach = m_glowReach;

    BoardLookInputs lookInputs;
    lookInputs.gameplayState = m_inputs.gameplayState;
    lookInputs.actingUnit = m_inputs.actingUnit;
    lookInputs.hasPendingSummon = m_inputs.hasPendingSummon;
    lookInputs.hideSetupHighlights = m_inputs.hideSetupHighlights;
    lookInputs.walkingUnitIds = m_inputs.walkingUnitIds;
    // Without a gameplay state or game state this comes back empty: the grid keeps its size but
    // has no cells to paint.
    m_looks = BoardCellModel::build(lookInputs);
    // The looks follow the game state's board; the grid shows the cells it was asked for.
    std::vector<BoardCellLook> looks;
    looks.reserve(m_cells.size());
    for (auto& look : m_looks) {
        if (look.position.row < height && look.position.col < width) {
            looks.push_back(std::move(look));
        }
    }
    m_looks = std::move(looks);

    const UnitOnBoardPtr selected = m_inputs.gameplayState ? m_inputs.gameplayState->selectedUnit() : nullptr;
    // Each selection is reported once, a fresh selection of the same unit again: the controller
    // drops the popup's anchor when it selects and waits for the board to give it anew.
    const std::string selectedId =
        selected ? selected->instanceId + "#" + std::to_string(m_inputs.gameplayState->unitSelections) : std::string();
    // One time for the whole build, so that fades started together run in step.
    const int64_t now = m_ticker.nowUs();
    for (const BoardCellLook& look : m_looks) {
        const int index = indexOf(look.position);
        if (index >= 0) {
            updateCellState(size_t(index), look, selectedId, now);
        }
    }

    m_built = true;
    m_builtWalkingIds = m_inputs.walkingUnitIds;
    m_builtTileWidth = m_inputs.tileWidth;
    m_builtTileHeight = m_inputs.tileHeight;
    // The furthest glow of the units now drawn. reachOf widens the cells by it, so it must be
    // final before any area is invalidated below.
    m_glowReach = 0;
    // Runs parallel to m_looks; a cell that draws no unit keeps an empty entry.
    m_drawn.assign(m_looks.size(), std::nullopt);
    for (size_t i = 0; i < m_looks.size(); ++i) {
        const BoardCellLook& look = m_looks[i];
        if (look.drawsUnit && look.shownUnit) {
            const UnitArt art(*look.shownUnit, unitArtFlags(look));
            m_glowReach = std::max(m_glowReach, art.glowReach());
            m_drawn[i] = art.drawnValues();
            if (look.tests.selection) {
                m_glowReach = std::max(m_glowReach, static_cast<double>(SelectedGlow::glowMargin()));
            }
        }
    }
    // Comes before the invalidation, which clips to the widget's rectangle and would cut off cells
    // of a board that has just grown.
    resize(sizeHint());
    updateAnimations();
    // Only the cells that look otherwise are painted again; a glow that reaches further or less
    // far, or a new grid, repaints the whole.
    if (!sameGrid || m_glowReach != previousGlowReach || previousLooks.size() != m_looks.size()) {
        // The per-cell areas below use the new reach, so after a shrink they would miss the outer
        // pixels of the old glow. Old and new looks can also be matched by index just while the
        // grid is the same.
        invalidate(rect());
        return;
    }
    QRegion changed;
    for (size_t i = 0; i < m_looks.size(); ++i) {
        // Looks compare the unit by pointer, so a change inside the same unit, such as lost hit
        // points, shows up in the drawn values alone.
        if (!(m_looks[i] == previousLooks[i]) || m_drawn[i] != previousDrawn[i]) {
            changed += reachOf(m_looks[i].position).toAlignedRect();
        }
    }
    invalidate(changed);
}

// Starts a fade, lets one run on, or sets the value at once. If a cell is hidden again halfway
// through clearing, its fog stands at 0.425, and the new fade goes from there to 0.85 over the
// full duration, without a jump.
void BoardGrid::retarget(Fade& fade, double target, bool changed, int64_t nowUs) {
    if (changed) {
        // From the value shown now: 0.85 to 0 for a cell that comes into sight, 0 to 0.85 for one
        // that leaves it, and no flash for a remembered building whose cell stays clear.
        fade = Fade{fade.valueAt(nowUs), target, nowUs, true};
    } else if (!(fade.running && fade.to == target)) {
        // No change of sight: the value is taken at once, but a fade already heading there goes on.
        fade = Fade{target, target, nowUs, false};
    }
}

void BoardGrid::updateCellState(size_t index, const BoardCellLook& look, const std::string& selectedId, int64_t nowUs) {
    CellState& state = m_cells[index];
    // Must be worked out before previousVisible is overwritten. On a cell's first build there is
    // no earlier value, so the targets are taken at once.
    const bool changed = state.previousVisible.has_value() && *state.previousVisible != look.visible;
    state.previousVisible = look.visible;
    retarget(state.fog, look.fogTarget, changed, nowUs);
    if (look.hasNightTint) {
        retarget(state.night, look.nightTarget, changed, nowUs);
    } else {
        // Drops the old fade, so a tint that returns later does not go on from a value left over
        // from before.
        state.night = Fade{};
    }

    // The mark is kept per cell: if the selected unit shows up in another cell, that cell reports
    // it too, although the id is the same.
    if (look.tests.selection && !selectedId.empty()) {
        if (!state.reported || state.reportedFor != selectedId) {
            state.reported = true;
            state.reportedFor = selectedId;
            reportSelectedElement(look.position);
        }
    } else {
        state.reported = false;
        state.reportedFor.clear();
    }
}

void BoardGrid::reportSelectedElement(Position cell) {
    const std::string key = m_gridKey;
    // Waits until control is back in the event loop, when the build has finished and the grid has
    // its new size. Other builds may have run by then, so the grid key and the selection are
    // checked again. With the grid as context object, Qt drops the call if the grid is destroyed
    // first.
    QTimer::singleShot(0, this, [this, cell, key] {
        if (!isVisible() || key != m_gridKey || !m_inputs.onSelectedElementPositionChanged) {
            return;
        }
        const BoardCellLook* look = lookAt(cell);
        if (!look || !look->tests.selection) {
            return;
        }
        // Both corners are mapped: the grid may be shown scaled.
        const QRectF box = cellRect(cell);
        // A QRect made from two points includes both, so the far corner steps back by one: a box
        // from x 10 to 50 becomes 10 to 49, which is 40 wide.
        const QRect global(mapToGlobal(box.topLeft()).toPoint(),
                           mapToGlobal(box.bottomRight()).toPoint() - QPoint(1, 1));
        // A copy: the controller may rebuild the board from inside the call.
        const auto report = m_inputs.onSelectedElementPositionChanged;
        report(global);
    });
}

// Runs after each full build and keeps the clocks going just as long as something needs them: the
// pulse while a selected unit is drawn in a cell, the fade subscription while a fog or night fade
// runs.
void BoardGrid::updateAnimations() {
    const bool glowing = std::any_of(m_looks.begin(), m_looks.end(), [](const BoardCellLook& look) {
        return look.tests.selection && look.drawsUnit && look.shownUnit;
    });
    if (glowing && !m_pulse.isAnimating()) {
        m_pulse.repeat(true);
    } else if (!glowing && m_pulse.isAnimating()) {
        m_pulse.reset();
    }
    const bool fading = std::any_of(m_cells.begin(), m_cells.end(),
                                    [](const CellState& cell) { return cell.fog.running || cell.night.running; });
    if (fading && !m_fadeSubscription.active()) {
        m_fadeSubscription = m_ticker.subscribe([this](int64_t frameUs) {
            bool running = false;
            QRegion fading;
            for (size_t i = 0; i < m_cells.size(); ++i) {
                CellState& cell = m_cells[i];
                bool changing = false;
                for (Fade* fade : {&cell.fog, &cell.night}) {
                    // Read before the flag is cleared, so a cell whose fade ends in this frame is
                    // still repainted once at its final value.
                    changing = changing || fade->running;
                    if (fade->running && frameUs - fade->startUs >= kFadeUs) {
                        fade->running = false;
                    }
                    running = running || fade->running;
                }
                // There can be fewer looks than cell states, for instance when there is no game
                // state to build from.
                if (changing && i < m_looks.size()) {
                    fading += reachOf(m_looks[i].position).toAlignedRect();
                }
            }
            invalidate(fading);
            if (!running) {
                // The last fade to finish ends the subscription; the next build that starts a fade
                // subscribes again.
                m_fadeSubscription.cancel();
            }
        });
    } else if (!fading) {
        m_fadeSubscription.cancel();
    }
}

// Row by row, as the cell model orders its looks: on a board 9 wide, row 2 column 3 is 21.
// Positions off the board give -1, which callers must check before indexing.
int BoardGrid::indexOf(const Position& cell) const {
    const int width = m_inputs.boardWidth;
    const int height = m_inputs.boardHeight;
    if (cell.row < 0 || cell.col < 0 || cell.row >= height || cell.col >= width) {
        return -1;
    }
    return cell.row * width + cell.col;
}

// The pointer leads into m_looks and is good until the next full build replaces that list.
const BoardCellLook* BoardGrid::lookAt(const Position& cell) const {
    const int index = indexOf(cell);
    if (index < 0 || size_t(index) >= m_looks.size()) {
        return nullptr;
    }
    return &m_looks[size_t(index)];
}

// Neighbouring cells lie one pixel apart: with tiles 40 wide, column 2 starts at x 82.
QRectF BoardGrid::cellRect(const Position& cell) const {
    return QRectF(cell.col * (m_inputs.tileWidth + 1), cell.row * (m_inputs.tileHeight + 1), m_inputs.tileWidth,
                  m_inputs.tileHeight);
}

// The reverse of cellRect, where the gap belongs to no cell. With tiles 40 wide the stride is 41:
// x 80 is the end of column 1, while x 81 leaves a remainder of 40 and gives nothing.
std::optional<Position> BoardGrid::cellAt(const QPointF& point) const {
    const double strideX = m_inputs.tileWidth + 1;
    const double strideY = m_inputs.tileHeight + 1;
    // Rejects sizes of zero or less before the divisions below; a tile width of -1 would make the
    // stride zero.
    if (m_inputs.tileWidth <= 0 || m_inputs.tileHeight <= 0 || point.x() < 0 || point.y() < 0) {
        return std::nullopt;
    }
    const int col = static_cast<int>(std::floor(point.x() / strideX));
    const int row = static_cast<int>(std::floor(point.y() / strideY));
    if (col >= m_inputs.boardWidth || row >= m_inputs.boardHeight) {
        return std::nullopt;
    }
    if (point.x() - col * strideX >= m_inputs.tileWidth || point.y() - row * strideY >= m_inputs.tileHeight) {
        return std::nullopt;
    }
    return Position(row, col);
}

double BoardGrid::fogAlphaAt(const Position& cell) const {
    const int index = indexOf(cell);
    return index < 0 || size_t(index) >= m_cells.size() ? 0.0 : m_cells[size_t(index)].fog.valueAt(m_ticker.nowUs());
}

double BoardGrid::nightAlphaAt(const Position& cell) const {
    const int index = indexOf(cell);
    return index < 0 || size_t(index) >= m_cells.size() ? 0.0 : m_cells[size_t(index)].night.valueAt(m_ticker.nowUs());
}

// The last column and row have no gap after them: 9 columns of 40 make 360 + 8 = 368. Fractions
// round up so the last cell is not cut.
QSize BoardGrid::sizeHint() const {
    const int width = std::max(0, m_inputs.boardWidth);
    const int height = std::max(0, m_inputs.boardHeight);
    if (width == 0 || height == 0) {
        return QSize(0, 0);
    }
    return QSize(static_cast<int>(std::ceil(width * m_inputs.tileWidth + (width - 1))),
                 static_cast<int>(std::ceil(height * m_inputs.tileHeight + (height - 1))));
}

QRectF BoardGrid::reachOf(const Position& cell) const {
    // One more pixel for the antialiased edge.
    const double reach = std::ceil(m_glowReach) + 1;
    return cellRect(cell).adjusted(-reach, -reach, reach, reach);
}

// Collects the area in m_stale until the next paint and asks Qt for that paint. Changes to how
// cells look must come through here, as a bare update() would copy the kept picture with its old
// content.
void BoardGrid::invalidate(const QRegion& region) {
    const QRegion inside = region & rect();
    if (inside.isEmpty()) {
        return;
    }
    m_stale += inside;
    update(inside);
}

void BoardGrid::paintCells(QPainter& painter, const QRegion& region) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int64_t now = m_ticker.nowUs();
    for (size_t i = 0; i < m_looks.size(); ++i) {
        // The region has been wiped, so a neighbour whose glow reaches into it has to be painted
        // again as well, not just the cells lying in it.
        if (region.intersects(reachOf(m_looks[i].position).toAlignedRect())) {
            paintCell(painter, m_looks[i], i, now);
            ++m_paintedCells;
        }
    }
}

void BoardGrid::paintEvent(QPaintEvent* event) {
    // A larger picture than this is not kept (a large board under a deep zoom): the cells in
    // view are painted directly instead.
    static constexpr double kLargestCachePixels = 8.0 * 1024 * 1024;
    QPainter painter(this);
    const QTransform device = painter.deviceTransform();
    // The square root of the area factor gives the scale of a length: a picture doubled both ways
    // has determinant 4 and scale 2. The lower bound keeps the divisor above zero for the device
    // pixel ratio.
    const double scale = std::max(1e-3, std::sqrt(std::abs(device.determinant())));
    const QSize pixels(static_cast<int>(std::ceil(width() * scale)), static_cast<int>(std::ceil(height() * scale)));
    // A grid of 1500 × 1500 at scale 2 needs 9,000,000 pixels, more than the 8,388,608 allowed,
    // and is painted directly.
    if (double(pixels.width()) * pixels.height() > kLargestCachePixels || pixels.isEmpty()) {
        m_cache = QImage();
        m_cacheScale = 0;
        // There is no picture left to be stale. When one fits again, its size differs from the
        // empty image, and the whole of it is marked for painting.
        m_stale = QRegion();
        if (m_background) {
            for (const QRect& part : event->region()) {
                painter.fillRect(part, *m_background);
            }
        }
        paintCells(painter, event->region());
        return;
    }
    if (m_cache.size() != pixels || m_cacheScale != scale) {
        // An opaque picture is copied rather than blended onto the screen.
        m_cache = QImage(pixels, m_background ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        // Lets the cells be painted into the picture in the widget's own coordinates, whatever the
        // scale.
        m_cache.setDevicePixelRatio(scale);
        m_cacheScale = scale;
        m_stale = rect();
    }
    if (!m_stale.isEmpty()) {
        QPainter cache(&m_cache);
        // Cells are painted whole even when just a part is stale. Unclipped, their translucent
        // tints and fog would be laid a second time over pixels that are still good.
        cache.setClipRegion(m_stale);
        // Replaces the old pixels. Blending a transparent fill over them would leave the old
        // picture standing.
        cache.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& part : m_stale) {
            cache.fillRect(part, m_background.value_or(Qt::transparent));
        }
        cache.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintCells(cache, m_stale);
        m_stale = QRegion();
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QRect& part : event->region()) {
        // The source is counted in the picture's own pixels: at scale 2, a part at x 10 is read
        // from x 20.
        const QRectF source(part.x() * scale, part.y() * scale, part.width() * scale, part.height() * scale);
        painter.drawImage(QRectF(part), m_cache, source);
    }
}

// Returns whether anything was drawn, which the bush overlay uses to choose its fallback. Images
// are kept by path and device pixel size, so a box 40 wide at scale 1.5 uses a picture 60 wide.
bool BoardGrid::paintTileArt(QPainter& painter, const std::string& assetPath, const QRectF& box) const {
    if (box.isEmpty()) {
        return false;
    }
    // Scaled to the device's pixels, so the art stays sharp under a scaled painter.
    const double scale = std::sqrt(std::abs(painter.deviceTransform().determinant()));
    const std::pair<int, int> pixels(std::max(1, static_cast<int>(std::lround(box.width() * scale))),
                                     std::max(1, static_cast<int>(std::lround(box.height() * scale))));
    auto key = std::make_pair(assetPath, pixels);
    auto found = m_tileArt.find(key);
    if (found == m_tileArt.end()) {
        // Every zoom of the camera has sizes of its own: the older ones go once there are many.
        static constexpr size_t kMostKept = 256;
        if (m_tileArt.size() >= kMostKept) {
            m_tileArt.clear();
        }
        const QImage image =
            scaledArt(assetPath, QSize(pixels.first, pixels.second), ArtFit::cover, ArtSource::assetsOnly);
        // A failed load is kept too, as a null image, so missing art is not looked up again at
        // each paint.
        found = m_tileArt.emplace(std::move(key), image).first;
    }
    if (found->second.isNull()) {
        return false;
    }
    // Cover art has exactly the box's size in device pixels.
    painter.drawImage(box, found->second);
    return true;
}

void BoardGrid::paintHighlight(QPainter& painter, const QRectF& box, const CellTint& tint) {
    painter.fillRect(box, tinted(tint.color, tint.opacity));
    // A tint alone vanishes over art of its own hue (the move green over grass): a light inner
    // edge in the tint's colour with a dark line inside it stands out on light and dark art alike.
    const double edge = std::clamp(box.width() / 24, 1.5, 3.0);
    QColor light = QColor::fromRgba(tint.color).lighter(160);
    light.setAlpha(240);
    // Moved in by half the pen width, so the stroke stays within the cell and does not spill into
    // the gap.
    const QRectF outer = box.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(light, edge, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(outer);
    painter.setPen(QPen(QColor(0, 0, 0, 150), edge / 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // At an edge of 2 the light line covers 0 to 2 from the border. The dark one is centred at 2.7
    // and 1.33 wide, so it covers about 2.03 to 3.37 and sits right against it.
    painter.drawRect(outer.adjusted(edge * 0.85, edge * 0.85, -edge * 0.85, -edge * 0.85));
    painter.restore();
}

// The order of the layers carries meaning: fog and night lie over terrain, art and highlight but
// under the unit, so a remembered building stays readable in the fog. Bush, dimming and the acting
// border come after the unit and cover it.
void BoardGrid::paintCell(QPainter& painter, const BoardCellLook& look, size_t index, int64_t nowUs) const {
    const QRectF box = cellRect(look.position);
    painter.fillRect(box, tinted(look.terrain.color, look.terrain.opacity));
    // Art that cannot be loaded draws nothing and leaves the terrain colour.
    if (look.baseArtPath) {
        paintTileArt(painter, *look.baseArtPath, box);
    }
    if (look.upgradeArtPath) {
        paintTileArt(painter, *look.upgradeArtPath, box);
    }
    if (look.highlight) {
        paintHighlight(painter, box, *look.highlight);
    }
    // The running fade decides what is painted; the look's target serves just when the cell has no
    // state.
    const CellState* state = index < m_cells.size() ? &m_cells[index] : nullptr;
    const double fog = state ? state->fog.valueAt(nowUs) : look.fogTarget;
    if (fog > kInvisibleAlpha) {
        painter.fillRect(box, black(fog));
    }
    if (look.hasNightTint) {
        const double night = state ? state->night.valueAt(nowUs) : look.nightTarget;
        if (night > kInvisibleAlpha) {
            QColor tint = kNightColor;
            tint.setAlphaF(static_cast<float>(night));
            painter.fillRect(box, tint);
        }
    }
    if (look.drawsUnit && look.shownUnit) {
        const UnitArtFlags flags = unitArtFlags(look);
        painter.save();
        // Covers the selection glow as well as the unit, so a faded unit has an equally faded
        // glow.
        painter.setOpacity(look.unitOpacity);
        if (look.tests.selection) {
            SelectedGlow::paintGlow(painter, box, SelectedGlow::pulseAt(m_pulse.value()));
        }
        paintUnitTile(painter, UnitArt(*look.shownUnit, flags),
                      m_drawn.size() > index && m_drawn[index] ? &*m_drawn[index] : nullptr, flags, box);
        painter.restore();
    }
    if (look.shownUnit && look.inBush) {
        painter.save();
        painter.setOpacity(kBushOpacity);
        const bool drawn = paintTileArt(painter, kBushOverlay, box);
        painter.restore();
        if (!drawn) {
            painter.fillRect(box, QColor::fromRgba(kBushFallback));
        }
    }
    if (look.rememberedBuilding && !look.visible) {
        painter.fillRect(box, black(BoardCellModel::kRememberedDim));
    }
    if (look.acting) {
        painter.save();
        painter.setPen(QPen(QColor::fromRgba(BoardCellModel::kActingBorder), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box.adjusted(1, 1, -1, -1));
        painter.restore();
    }
}

// Keeps finished unit pictures and copies them, as painting the art anew for each fog or pulse
// frame costs more. Without drawn values, or under a rotated, mirrored or unevenly scaled painter,
// the art is painted directly.
void BoardGrid::paintUnitTile(QPainter& painter, const UnitArt& art, const UnitArt::DrawnValues* drawn,
                              const UnitArtFlags& flags, const QRectF& box) const {
    const QTransform device = painter.deviceTransform();
    const double scale = device.m11();
    const bool plain = drawn != nullptr && device.type() <= QTransform::TxScale && scale > 0 &&
                       std::abs(device.m22() - scale) < 1e-9 && !box.isEmpty();
    if (!plain) {
        art.paint(painter, box);
        return;
    }
    // The picture starts on a whole device pixel; the tile lies in it at the box's own fraction
    // of a pixel (to an eighth), so the picture is copied pixel for pixel.
    const QRectF deviceBox = device.mapRect(box);
    // Room around the tile for the glow in device pixels, with two spare for antialiased edges.
    const int margin = static_cast<int>(std::ceil(art.glowReach() * scale)) + 2;
    const QPointF corner(std::floor(deviceBox.left()), std::floor(deviceBox.top()));
    // Rounding to eighths limits how many pictures the different offsets can ask for: a tile at
    // device x 82.3 has its corner at 82 and a fraction of 0.25.
    const QPointF fraction(std::round((deviceBox.left() - corner.x()) * 8) / 8,
                           std::round((deviceBox.top() - corner.y()) * 8) / 8);
    // Sizes become whole 64ths (40.0 gives 2560), so tiny floating-point differences do not lead
    // to a second picture.
    const auto keyed = [](double value) { return std::to_string(std::llround(value * 64.0)); };
    // Whatever changes the picture has to be part of this key: a new drawn value or flag left out
    // would bring up an outdated picture. The unit's id is absent, so units that look alike share
    // one. Opacity is not needed, as it applies when the picture is copied.
    const std::string key =
        std::to_string(static_cast<int>(drawn->variant)) + '|' + std::to_string(drawn->owner) + '|' +
        (drawn->leader ? "L" : "-") + '|' + drawn->stats.toStdString() + '|' + std::to_string(drawn->hp) + '|' +
        std::to_string(drawn->mana) + '/' + std::to_string(drawn->maxMana) + '|' + drawn->artPath + '|' +
        (flags.canAct ? "a" : "-") + (flags.isMoving ? "m" : "-") + (flags.isTargeted ? "t" : "-") +
        (flags.isAttackTarget ? "k" : "-") + (flags.isActing ? "c" : "-") + (flags.isTributeTarget ? "r" : "-") +
        (flags.isTributeSelected ? "s" : "-") + '|' + keyed(box.width()) + 'x' + keyed(box.height()) + '@' +
        keyed(scale) + '+' + keyed(fraction.x()) + ',' + keyed(fraction.y());
    auto found = m_unitTiles.find(key);
    if (found == m_unitTiles.end()) {
        // A handful of pictures per unit; a zoom of the camera starts them afresh.
        static constexpr size_t kMostKept = 512;
        if (m_unitTiles.size() >= kMostKept) {
            m_unitTiles.clear();
        }
        const QSize pixels(static_cast<int>(std::ceil(fraction.x() + deviceBox.width())) + 2 * margin,
                           static_cast<int>(std::ceil(fraction.y() + deviceBox.height())) + 2 * margin);
        QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter tile(&picture);
        // A new painter starts with default hints, so those of the target are handed on.
        tile.setRenderHints(painter.renderHints());
        tile.translate(margin + fraction.x(), margin + fraction.y());
        tile.scale(scale, scale);
        art.paint(tile, QRectF(QPointF(0, 0), box.size()));
        // The painter has to let go of the picture before it is moved into the map.
        tile.end();
        found = m_unitTiles.emplace(key, std::move(picture)).first;
    }
    const QImage& picture = found->second;
    // Takes the whole device pixel back to the painter's coordinates. With the size divided by the
    // scale, one picture pixel lands on one device pixel.
    const QPointF at = device.inverted().map(corner - QPointF(margin, margin));
    painter.drawImage(QRectF(at, QSizeF(picture.width() / scale, picture.height() / scale)), picture);
}

// The gameplay state hears of a hover when the cell changes, not at each mouse move.
void BoardGrid::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<Position> cell = cellAt(event->position());
    // The gaps between cells keep the hovered cell as it is.
    if (!cell || cell == m_hovered) {
        return;
    }
    m_hovered = cell;
    if (m_inputs.gameplayState) {
        m_inputs.gameplayState->setHoveredPosition(cell);
    }
}

void BoardGrid::leaveEvent(QEvent*) {
    if (!m_hovered) {
        return;
    }
    m_hovered.reset();
    if (m_inputs.gameplayState) {
        m_inputs.gameplayState->setHoveredPosition(std::nullopt);
    }
}

void BoardGrid::mousePressEvent(QMouseEvent* event) {
    // A press in a gap or off the board stores no cell, so the release that follows cannot become
    // a tap.
    m_pressedCell = cellAt(event->position());
    m_pressedButton = event->button();
}

void BoardGrid::mouseReleaseEvent(QMouseEvent* event) {
    const std::optional<Position> cell = cellAt(event->position());
    // The press is used up whatever the outcome, so a later release cannot be paired with it. A
    // tap needs press and release in the same cell with the same button.
    const std::optional<Position> pressed = std::exchange(m_pressedCell, std::nullopt);
    const Qt::MouseButton button = std::exchange(m_pressedButton, Qt::NoButton);
    if (!cell || cell != pressed || button != event->button()) {
        return;
    }
    // Copies: a tap may rebuild the board, or replace this grid, before it returns.
    if (button == Qt::LeftButton && m_inputs.onCellTap) {
        const BoardCellLook* look = lookAt(*cell);
        // Taken from the look rather than the game state, so the tap hands on what the cell shows,
        // and null where it shows no unit.
        const UnitOnBoardPtr shown = look ? look->shownUnit : nullptr;
        const auto tap = m_inputs.onCellTap;
        tap(*cell, shown);
    } else if (button == Qt::RightButton && m_inputs.onCellSecondaryTap) {
        const auto tap = m_inputs.onCellSecondaryTap;
        tap(*cell);
    }
}

} // namespace zd
