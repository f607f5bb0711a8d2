/*
 * Runs the screen that follows the soul's destruction, as a notice or as a two-button menu,
 * settled once from the config. Showing the widget starts the main clock; its changes go through
 * onFrame into a small painter value, which paintEvent draws, with the menu laid over it in the
 * menu form. Mouse and keyboard input meet in _continue, _choose and select, and the first two
 * share the flag that lets a callback run once. buttonRects gives the layout to both drawing and
 * hit tests, so a button takes no click before the progress allows it to be drawn.
 */
#include "screens/soul/soul_game_over_overlay.h"

#include "platform/random.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zd {

namespace {

constexpr uint32_t kShardGold = 0xFFFFD966;
constexpr uint32_t kTrimGold = 0xFFE8C97A;
constexpr uint32_t kSelectedViolet = 0xFF6A4FA3;

// Replaces the colour's alpha instead of multiplying it. The clamp lets callers pass a ramp that
// overshoots: the backdrop's 4 * t is 2 at t = 0.5 and counts as 1.
QColor overTint(uint32_t argb, double opacity) {
    QColor color = QColor::fromRgba(argb);
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// Mixes the four channels separately, alpha included: t = 0 gives a, t = 1 gives b.
QColor blend(const QColor& a, const QColor& b, double t) {
    const auto mix = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    QColor out;
    out.setRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                mix(a.alphaF(), b.alphaF()));
    return out;
}

QFont overFont(int pixelSize, double spacing) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// A kite around c, widest a little above its centre. At s = 26 it is 65 high and 41.6 wide.
QPainterPath shard(QPointF c, double s) {
    QPainterPath path;
    path.moveTo(c.x(), c.y() - 1.25 * s);
    path.lineTo(c.x() + 0.8 * s, c.y() - 0.15 * s);
    path.lineTo(c.x(), c.y() + 1.25 * s);
    path.lineTo(c.x() - 0.8 * s, c.y() - 0.15 * s);
    path.closeSubpath();
    return path;
}

// One centred line whose top is at y.
void centredText(QPainter& painter, QSizeF size, double y, const QString& text, int pixelSize, double opacity) {
    const QFont font = overFont(pixelSize, pixelSize > 30 ? 8 : 2);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(overTint(0xFFFFFFFF, opacity));
    painter.drawText(QPointF(size.width() / 2 - metrics.horizontalAdvance(text) / 2, y + metrics.ascent()), text);
}

// Input is taken from here on, although the prompt starts to appear only after 0.7, so a quick key
// press can dismiss the notice before the prompt is seen.
constexpr double kAcceptsContinue = 0.55;
// Shared by the layout, the choice and the arrow keys, so the menu becomes visible and usable at
// the same moment.
constexpr double kMenuShown = 0.72;

} // namespace

void SoulGameOverOverlay::GameOverPainter::paint(QPainter& painter, QSizeF size) const {
    const double t = progress;
    // The shard sits 40 above the middle: its lower tip ends 7.5 above the middle, clear of the
    // title, whose top is 30 below it.
    const QPointF c(size.width() / 2, size.height() / 2 - 40);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The black is full at t = 0.25, just when the whole shard gives way to the fragments.
    painter.fillRect(QRectF(QPointF(0, 0), size), overTint(0xFF000000, 4 * t));
    if (t < 0.25) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(overTint(kShardGold, 0.18));
        painter.drawEllipse(c, 41.6, 41.6);
        painter.fillPath(shard(c, 26), QColor::fromRgba(kShardGold));
        if (t > 0.15) {
            const QPointF crack[] = {
                {c.x(), c.y() - 26}, {c.x() - 3.9, c.y() - 7.8}, {c.x() + 3.12, c.y() + 5.2}, {c.x(), c.y() + 26}};
            painter.setPen(QPen(Qt::black, 3));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolyline(crack, 4);
        }
    } else if (t < 0.75) {
        // k runs from 0 to 1 over the burst, t = 0.25 to 0.75, and the fragments fade as it grows.
        const double k = (t - 0.25) / 0.5;
        const double q = std::clamp(1 - k, 0.0, 1.0);
        // Made afresh every frame, so each fragment keeps its path.
        SeededRandom random(9);
        for (int i = 0; i < 8; ++i) {
            // Three draws per fragment, in this order; adding or reordering a draw changes the
            // paths of the whole burst. The scale lies between 4.68 and 8.84.
            const double theta = 2 * std::numbers::pi * random.nextDouble();
            const double distance = 40 + 90 * random.nextDouble();
            const double scale = 26 * (0.18 + 0.16 * random.nextDouble());
            const QPointF at =
                c + QPointF(std::cos(theta) * distance * k, std::sin(theta) * distance * k + 120 * k * k);
            painter.save();
            painter.translate(at);
            // The angle is kept in radians and QPainter wants degrees. Over the burst a fragment
            // turns by 6 radians, about 344 degrees.
            painter.rotate((theta + 6 * k) * 180 / std::numbers::pi);
            painter.fillPath(shard({0, 0}, scale), overTint(kShardGold, q));
            painter.restore();
        }
    }
    if (t > 0.45) {
        centredText(painter, size, size.height() / 2 + 30, QStringLiteral("GAME OVER"), 54,
                    std::clamp((t - 0.45) / 0.3, 0.0, 1.0));
        if (showPrompt && t > 0.7) {
            centredText(painter, size, size.height() / 2 + 110, QStringLiteral("press any key to continue"), 16,
                        std::clamp((t - 0.7) / 0.3, 0.0, 1.0));
        }
    }
    painter.restore();
}

// The config is moved into its member first and _isMenu is read from that member, so m_config must
// stay declared before _isMenu. The prompt flag is set here as well, so a paint before the first
// clock change already has the right form.
SoulGameOverOverlay::SoulGameOverOverlay(Config config, QWidget* parent)
    : QWidget(parent), m_config(std::move(config)), _isMenu(static_cast<bool>(m_config.onChoice)),
      _anim(std::chrono::milliseconds(2600), this), m_selectionFade(std::chrono::milliseconds(120), this) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    m_painter.showPrompt = !_isMenu;
    connect(&_anim, &AnimationClock::changed, this, &SoulGameOverOverlay::onFrame);
    connect(&m_selectionFade, &AnimationClock::changed, this, [this] { update(); });
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

// The handler captures this, so it must be gone before the object is. The base destructor can no
// longer reach this class's hideEvent, hence the removal here.
SoulGameOverOverlay::~SoulGameOverOverlay() {
    if (m_keyHandle) {
        HardwareKeyboard::instance().removeHandler(*m_keyHandle);
    }
}

// Only watches the parent's resize; the event is passed on to the base class, so the parent still
// handles it.
bool SoulGameOverOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void SoulGameOverOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt can send a show event again without a matching hide, so a handler that is already
    // registered is kept instead of added twice.
    if (!m_keyHandle) {
        m_keyHandle =
            HardwareKeyboard::instance().addHandler([this](const HardwareKeyEvent& key) { return _handleKey(key); });
    }
    // A finished run is not replayed when the widget is shown again, and a running one is not
    // started a second time.
    if (_anim.value() < 1 && !_anim.isAnimating()) {
        _anim.forward();
    }
}

void SoulGameOverOverlay::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_keyHandle) {
        HardwareKeyboard::instance().removeHandler(*m_keyHandle);
        m_keyHandle.reset();
    }
}

void SoulGameOverOverlay::onFrame() {
    GameOverPainter next{_anim.value(), !_isMenu};
    if (next.shouldRepaint(m_painter)) {
        m_painter = next;
        update();
    }
}

std::optional<std::array<QRectF, 2>> SoulGameOverOverlay::buttonRects() const {
    if (!_isMenu || progress() < kMenuShown) {
        return std::nullopt;
    }
    const QFont font = overFont(18, 2);
    const QFontMetricsF metrics(font);
    const QString labels[] = {m_config.retryLabel, m_config.withdrawLabel};
    std::array<QSizeF, 2> sizes;
    for (int i = 0; i < 2; ++i) {
        // The 52 and 24 are twice the 26 and 12 by which paintMenu insets the label; change them
        // together.
        sizes[i] = QSizeF(metrics.horizontalAdvance(labels[i]) + 52, metrics.height() + 24);
    }
    const double rowWidth = sizes[0].width() + 28 + sizes[1].width();
    const double rowHeight = std::max(sizes[0].height(), sizes[1].height());
    const double left = (width() - rowWidth) / 2;
    // Aligned at 0.55 between centred (0) and against the bottom edge (1).
    const double top = (height() - rowHeight) / 2 * 1.55;
    return std::array<QRectF, 2>{QRectF(QPointF(left, top), sizes[0]),
                                 QRectF(QPointF(left + sizes[0].width() + 28, top), sizes[1])};
}

void SoulGameOverOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_painter.paint(painter, size());
    if (_isMenu) {
        paintMenu(painter);
    }
}

void SoulGameOverOverlay::paintMenu(QPainter& painter) const {
    const auto rects = buttonRects();
    if (!rects) {
        return;
    }
    const double rowOpacity = std::clamp((progress() - kMenuShown) / 0.28, 0.0, 1.0);
    // An idle clock counts as a finished fade, so the first button looks fully selected before any
    // selection change has taken place.
    const double fade = m_selectionFade.isAnimating() ? m_selectionFade.value() : 1.0;
    const QFont font = overFont(18, 2);
    const QString labels[] = {m_config.retryLabel, m_config.withdrawLabel};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(rowOpacity);
    for (int i = 0; i < 2; ++i) {
        // How selected the button looks: it eases in over the selection's fade.
        double look = 0;
        if (i == _selected) {
            look = fade;
        } else if (i == m_previousSelected && _selected != m_previousSelected) {
            look = 1 - fade;
        }
        const QRectF box = (*rects)[static_cast<std::size_t>(i)];
        const QColor ground = blend(overTint(0xFF000000, 0.5), overTint(kSelectedViolet, 0.45), look);
        const QColor border = blend(overTint(kTrimGold, 0.35), QColor::fromRgba(kTrimGold), look);
        const QColor text = blend(overTint(0xFFFFFFFF, 0.7), QColor::fromRgba(kTrimGold), look);
        const double borderWidth = 1 + look;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground);
        painter.drawRect(box);
        painter.setPen(QPen(border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        // Drawn inward by half the pen's width, so the border thickens from 1 to 2 without growing
        // past the box used for hit tests.
        painter.drawRect(box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2));
        painter.setFont(font);
        painter.setPen(text);
        const QFontMetricsF metrics(font);
        painter.drawText(QPointF(box.left() + 26, box.top() + 12 + metrics.ascent()), labels[i]);
    }
    painter.restore();
}

std::optional<int> SoulGameOverOverlay::buttonAt(QPointF point) const {
    if (const auto rects = buttonRects()) {
        for (int i = 0; i < 2; ++i) {
            if ((*rects)[static_cast<std::size_t>(i)].contains(point)) {
                return i;
            }
        }
    }
    return std::nullopt;
}

void SoulGameOverOverlay::mousePressEvent(QMouseEvent* event) {
    if (!_isMenu) {
        _continue();
        return;
    }
    if (const auto index = buttonAt(event->position())) {
        _choose(*index);
    }
}

void SoulGameOverOverlay::mouseMoveEvent(QMouseEvent* event) {
    const auto index = _isMenu ? buttonAt(event->position()) : std::nullopt;
    setCursor(index ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Without this test each movement within a button would restart the fade.
    if (index && *index != _selected) {
        select(*index);
    }
}

// Acts on key-down events alone, and returns true for each event whether or not the key means
// anything here.
bool SoulGameOverOverlay::_handleKey(const HardwareKeyEvent& event) {
    if (event.kind != HardwareKeyEvent::Kind::down) {
        return true;
    }
    if (!_isMenu) {
        _continue();
        return true;
    }
    switch (event.key) {
    case Qt::Key_Up:
    case Qt::Key_W:
    case Qt::Key_Left:
    case Qt::Key_A:
        _move(-1);
        break;
    case Qt::Key_Down:
    case Qt::Key_S:
    case Qt::Key_Right:
    case Qt::Key_D:
        _move(1);
        break;
    // Both Enter keys act alike; Qt names the keypad one Key_Enter.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        _choose(_selected);
        break;
    default:
        break;
    }
    return true;
}

// Input that comes too early is dropped, not kept for later. The flag is set before the callback,
// so a call made from within it returns at once, and no member is touched after the callback.
void SoulGameOverOverlay::_continue() {
    if (_done || progress() < kAcceptsContinue) {
        return;
    }
    _done = true;
    if (m_config.onContinue) {
        m_config.onContinue();
    }
}

void SoulGameOverOverlay::_choose(int index) {
    if (_done || progress() < kMenuShown) {
        return;
    }
    _done = true;
    if (m_config.onChoice) {
        // Index 0 is the retry button, matching the order of the labels in buttonRects and
        // paintMenu.
        m_config.onChoice(index == 0 ? SoulGameOverChoice::retry : SoulGameOverChoice::withdraw);
    }
}

void SoulGameOverOverlay::_move(int step) {
    if (progress() < kMenuShown) {
        return;
    }
    // C++ keeps the sign of a remainder, so 2 is added before the second one: from 0 a step of -1
    // gives -1, then 1. With two buttons both directions switch to the other one.
    select(((_selected + step) % 2 + 2) % 2);
}

// Remembers the old button so paintMenu can fade it out while the new one fades in; the clock is
// reset first so that the fade starts from its beginning.
void SoulGameOverOverlay::select(int index) {
    m_previousSelected = _selected;
    _selected = index;
    m_selectionFade.reset();
    m_selectionFade.forward();
    update();
}

} // namespace zd
