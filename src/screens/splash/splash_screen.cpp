/*
 * Shows an animated start screen, holds input back until start-up has finished, and then leaves
 * for the main menu on the first key press or left click. Nine clocks on a shared ticker request a
 * repaint when their values change, and painting reads those values afresh, so the picture follows
 * from the clocks and a few flags. Start-up and exit are coroutines that sleep in m_waits until a
 * ticker frame or the destructor wakes them. Loading gives way to ready, and ready to exiting; a
 * failed start returns to loading once the error dialog is answered with retry.
 */
#include "screens/splash/splash_screen.h"

#include "config/app_mode_config.h"
#include "navigation/navigator.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "screens/splash/splash_paint.h"
#include "services/management_log_client.h"
#include "utils/easing.h"
#include "utils/error_text.h"
#include "utils/gaussian_blur.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace zd {

namespace {

using std::chrono::milliseconds;

constexpr int kReadyDelayMs = 1500;
// Equals the end of the UI fade, 0.6 of the 1000 ms exit clock, so the route changes just as the
// logo and texts reach zero opacity. The zoom and the vignette are still moving then, up to 800
// ms.
constexpr int kExitNavigationDelayMs = 600;
// The Material Icons glyph "stars": a star in a circle.
constexpr char16_t kStarsGlyph = 0xE8D0;
constexpr const char* kTitleFamily = "DejaVu Serif";

// The size is rounded to whole pixels and kept at 1 or more, since QFont rejects a pixel size of
// zero or less. Without a family the application's default font is used. Letter spacing is in
// pixels and does not follow the font size.
QFont textFont(double pixelSize, QFont::Weight weight, double letterSpacing, const char* family = nullptr) {
    QFont font = family != nullptr ? QFont(QString::fromLatin1(family)) : QFont();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

// Stands in when the constructor is given no random source, so the scene differs from run to run;
// passing a source lets a caller fix the layout.
class UnseededSource : public UniformSource {
public:
    double nextDouble() override { return m_random.nextDouble(); }
    int64_t nextInt(int64_t max) override { return m_random.nextInt(max); }

private:
    SeededRandom m_random = SeededRandom::unseeded();
};

} // namespace

// The order matters: initializeApp runs at once up to its first wait, so the clocks and the scene
// must exist before it is started.
SplashScreen::SplashScreen(QWidget* parent, std::unique_ptr<UniformSource> random, Ticker& ticker)
    : QWidget(parent), m_ticker(ticker) {
    setObjectName("SplashScreen");
    setFocusPolicy(Qt::StrongFocus);
    // The scene covers every pixel of the widget, even zoomed, since the zoom is never below 1; Qt
    // need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    initializeAnimations();
    if (!random) {
        random = std::make_unique<UnseededSource>();
    }
    m_scene = generateSpaceObjects(*random);
    detach(initializeApp(), "splash initialisation");
}

// The QPointers in the coroutines are cleared only by the base class destructor, so a coroutine
// resumed from here still sees its screen as alive. The false result is what makes it return
// without touching the members.
SplashScreen::~SplashScreen() {
    // Whatever still waits hears that the screen is gone.
    auto waits = std::move(m_waits);
    for (auto& wait : waits) {
        wait.done.complete(false);
    }
}

// The signals are connected before any clock starts. The fade-in and exit clocks are only created
// here: initializeApp starts the first and onInputDetected the second.
void SplashScreen::initializeAnimations() {
    auto clock = [this](int ms) { return new AnimationClock(milliseconds(ms), this, m_ticker); };
    m_starTwinkle = clock(3000);
    m_titleGlow = clock(2000);
    m_pressButton = clock(1200);
    m_fadeIn = clock(800);
    m_shootingStar = clock(8000);
    m_nebula = clock(6000);
    m_planet = clock(30000);
    m_orbit = clock(120000);
    m_exit = clock(1000);
    for (AnimationClock* c :
         {m_starTwinkle, m_titleGlow, m_pressButton, m_fadeIn, m_shootingStar, m_nebula, m_planet, m_orbit, m_exit}) {
        // Several clocks may change in one frame; Qt merges the update() calls into a single paint
        // event.
        connect(c, &AnimationClock::changed, this, [this] { update(); });
    }
    connect(m_starTwinkle, &AnimationClock::changed, this, [this] {
        const double value = m_starTwinkle->value();
        // The clock jumps back to the start of its range after each round, and a drop in its value
        // marks that. Going from 0.97 to 0.02 raises the count to 1, so sceneTimes moves on from
        // 0.97 to 1.02 and the twinkle never runs backwards.
        if (value < m_lastTwinkle) {
            ++m_twinkleCycles;
        }
        m_lastTwinkle = value;
    });
    m_starTwinkle->repeat();
    // With true the clock runs back down to 0 instead of jumping there, so the glow has no visible
    // seam.
    m_titleGlow->repeat(true);
    m_pressButton->repeat(true);
    m_shootingStar->repeat();
    m_nebula->repeat(true);
    m_planet->repeat();
    m_orbit->repeat();
    // The exit: the prompt fades over the first 300 ms, the rest of the UI over 600 ms, while
    // the scene zooms in and the vignette closes over 800 ms.
    m_exitButtonFade.emplace(*m_exit, 0.0, 0.3, 1.0, 0.0, &CubicEasing::easeOut);
    m_exitUiFade.emplace(*m_exit, 0.0, 0.6, 1.0, 0.0, &CubicEasing::easeInOut);
    m_exitPlanetZoom.emplace(*m_exit, 0.0, 0.8, 1.0, 1.08, &CubicEasing::easeInOut);
    m_exitVignetteTighten.emplace(*m_exit, 0.0, 0.8, 1.0, 0.7, &CubicEasing::easeIn);
}

// Suspends the caller until the first ticker frame at or after the due time, and gives true then,
// or false when the screen is destroyed first. Called at 2,000,000 µs with 1500 ms, it is due at
// 3,500,000 µs. Callers must check the result before they use the screen.
QCoro::Task<bool> SplashScreen::waitOnTicker(int ms) {
    Wait wait{m_ticker.nowUs() + static_cast<int64_t>(ms) * 1000, {}};
    // Copied before the wait is moved away: the coroutine awaits this copy while onFrame or the
    // destructor completes the one kept in the list.
    Completer<bool> done = wait.done;
    m_waits.push_back(std::move(wait));
    // One subscription serves all waits; onFrame drops it when the list runs empty, and the next
    // wait takes it out again.
    if (!m_waitFrames.active()) {
        m_waitFrames = m_ticker.subscribe([this](int64_t frameTimeUs) { onFrame(frameTimeUs); });
    }
    co_return co_await done;
}

void SplashScreen::onFrame(int64_t frameTimeUs) {
    // Due waits are taken out of the list before any is completed: completing one may resume a
    // coroutine that adds a wait or destroys the screen. The last loop therefore touches only this
    // local vector.
    std::vector<Completer<bool>> due;
    std::erase_if(m_waits, [&](Wait& wait) {
        if (wait.dueUs > frameTimeUs) {
            return false;
        }
        due.push_back(wait.done);
        return true;
    });
    // Cancelled before the waits are completed, so that a wait added by a resumed coroutine finds
    // no active subscription and makes its own, which then stays.
    if (m_waits.empty()) {
        m_waitFrames.cancel();
    }
    for (auto& done : due) {
        done.complete(true);
    }
}

// Holds the loading state for at least the ready delay, then runs the hook and opens the screen to
// input. An exception on the way leaves m_isLoading set and m_isReady clear, so input stays
// ignored while the error dialog is up.
QCoro::Task<void> SplashScreen::initializeApp() {
    QPointer<SplashScreen> self(this);
    try {
        managementLog("info", "Splash screen initializing");
        const bool elapsed = co_await waitOnTicker(kReadyDelayMs);
        // The screen may be gone after the wait, and members may be read only once both checks
        // pass.
        if (!self || !elapsed) {
            co_return;
        }
        if (initializationHook) {
            initializationHook();
        }
        managementLog("info", "Initialization complete, ready for input");
        m_isLoading = false;
        m_isReady = true;
        m_fadeIn->forward();
        // Takes the keyboard focus so that a key press arrives without a click on the screen
        // first.
        setFocus();
        update();
    } catch (...) {
        const std::string error = describeError(std::current_exception());
        logLine("[SplashScreen] ERROR: " + error);
        logLine("[SplashScreen] Stack trace: (not available)");
        managementLog("error", "Initialization failed: " + error);
        if (self) {
            // Started as a task of its own because C++ does not allow co_await inside a catch
            // handler.
            detach(showErrorDialog(error), "splash error dialog");
        }
    }
}

// Asks whether to try again and, if so, starts the whole initialisation over, delay and hook
// included. The message is taken by value so that it lives in the coroutine's frame across the
// wait. Without a navigator the error is only logged.
QCoro::Task<void> SplashScreen::showErrorDialog(std::string error) {
    QPointer<SplashScreen> self(this);
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    auto* content = new QWidget();
    content->setObjectName("SplashErrorDialog");
    content->setAutoFillBackground(true);
    content->setMinimumWidth(360);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    const QString unknown = QString::fromStdString(zd::tr("errors.unknown"));
    auto* title = new QLabel(unknown, content);
    title->setObjectName("SplashErrorTitle");
    title->setStyleSheet("font-size: 20px; font-weight: 600;");
    auto* text = new QLabel(unknown + ": " + QString::fromStdString(error), content);
    text->setObjectName("SplashErrorText");
    text->setWordWrap(true);
    auto* retry = new QPushButton(QString::fromStdString(zd::tr("common.retry")), content);
    retry->setObjectName("SplashErrorRetry");
    column->addWidget(title);
    column->addWidget(text);
    column->addWidget(retry, 0, Qt::AlignRight);
    // Guarded because the dialog may be destroyed before the click is handled. With the navigator
    // as context, the connection ends when the navigator does.
    QPointer<QWidget> dialog(content);
    connect(retry, &QPushButton::clicked, navigator,
            [navigator, dialog] { navigator->closeDialog(dialog, std::any(true)); });
    const std::any result = co_await navigator->showDialog(content, false);
    // Only the retry button closes the dialog with a value; an empty result means it went away
    // some other way, and nothing is restarted.
    if (!self || !result.has_value()) {
        co_return;
    }
    m_isLoading = true;
    m_isReady = false;
    update();
    detach(initializeApp(), "splash initialisation");
}

void SplashScreen::keyPressEvent(QKeyEvent* event) {
    // Only key-down counts; F11 and Alt+Enter belong to the full-screen handler.
    const bool altEnter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                          event->modifiers().testFlag(Qt::AltModifier);
    // A modifier alone is no key press of its own: Alt goes down first in every Alt+Enter.
    const int key = event->key();
    const bool modifierOnly = key == Qt::Key_Alt || key == Qt::Key_AltGr || key == Qt::Key_Shift ||
                              key == Qt::Key_Control || key == Qt::Key_Meta;
    // An ignored event travels on to the parent widgets, which is how the full-screen keys get
    // past this screen. Auto-repeat is left out so that a key held since before the screen was
    // ready does not start the exit.
    if (event->isAutoRepeat() || key == Qt::Key_F11 || altEnter || modifierOnly || !m_isReady || m_isExiting) {
        event->ignore();
        return;
    }
    onInputDetected();
    event->accept();
}

// Every button is consumed here, but only the left one starts the exit.
void SplashScreen::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) {
        onInputDetected();
    }
}

// Runs the exit once: the flag is set before anything else starts, so further keys or clicks
// during the animation return early and cannot push the main menu twice.
void SplashScreen::onInputDetected() {
    if (!m_isReady || m_isExiting) {
        return;
    }
    m_isExiting = true;
    managementLog("info", "Input detected, starting exit animation");
    m_exit->forward();
    update();
    detach(replaceAfterExitDelay(), "splash exit");
}

QCoro::Task<void> SplashScreen::replaceAfterExitDelay() {
    QPointer<SplashScreen> self(this);
    const bool elapsed = co_await waitOnTicker(kExitNavigationDelayMs);
    if (!self || !elapsed) {
        co_return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->pushReplacementNamed("/main-menu", {}, RouteTransition::cosmicFade);
    }
}

void SplashScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

// The same product that paintEvent and paintUiContent build up step by step on the painter; a
// change to the prompt's fading has to be made in both places.
double SplashScreen::promptOpacity() const {
    return m_isLoading ? 0.0 : m_fadeIn->value() * m_exitButtonFade->value() * m_exitUiFade->value();
}

// Follows the height alone: 600 pixels or more give 1, 450 give 0.75, and 300 or less give 0.5.
// The logo thus runs from 60 to 120 pixels and the title from 22 to 44.
double SplashScreen::layoutScale() const { return std::clamp(height() / 600.0, 0.5, 1.0); }
double SplashScreen::logoSize() const { return std::clamp(120.0 * layoutScale(), 40.0, 120.0); }
double SplashScreen::titleFontSize() const { return std::clamp(44.0 * layoutScale(), 18.0, 44.0); }

QRectF SplashScreen::promptSlot() const { return layout().slot; }
QRectF SplashScreen::logoBox() const { return layout().logoBox; }
QRectF SplashScreen::titleBox() const { return layout().titleBox; }

// Works out the rectangles afresh from the current size on each call, so nothing needs resetting
// on a resize. It hides QWidget::layout(), which has nothing to do with it.
SplashScreen::Layout SplashScreen::layout() const {
    Layout l;
    l.scale = layoutScale();
    l.logo = logoSize();
    l.titleFont = titleFontSize();
    const QFont title = textFont(l.titleFont, QFont::Bold, 10.0 * l.scale, kTitleFamily);
    const QFontMetricsF metrics(title);
    const QString text = QString::fromStdString(zd::tr("app.title")).toUpper();
    // A title wider than 95 % of the screen gets a box of that width, and paintTitle then shrinks
    // its font to match.
    const double titleWidth = std::min(metrics.horizontalAdvance(text), width() * 0.95);
    const double titleHeight = metrics.height();
    const double slotHeight = 80.0 * l.scale;
    // The column, centred and as small as its content.
    const double total = l.logo + 24.0 * l.scale + titleHeight + 64.0 * l.scale + slotHeight;
    // At scale 1 with a title 52 high, the total is 120 + 24 + 52 + 64 + 80 = 340, so a 600 pixel
    // screen starts the column at 130. If the content is taller than the screen, y is negative and
    // the overflow is shared between top and bottom.
    double y = (height() - total) / 2.0;
    const double cx = width() / 2.0;
    l.logoBox = QRectF(cx - l.logo / 2.0, y, l.logo, l.logo);
    y += l.logo + 24.0 * l.scale;
    l.titleBox = QRectF(cx - titleWidth / 2.0, y, titleWidth, titleHeight);
    y += titleHeight + 64.0 * l.scale;
    // The slot has the same height for the loading ring and for the prompt, so the logo and title
    // do not jump when one replaces the other.
    l.slot = QRectF(0, y, width(), slotHeight);
    return l;
}

// The texts from left to right as they stand on screen. paintVersionText puts together the same
// two itself, so they have to be kept in step.
std::vector<QString> SplashScreen::versionRow() {
    std::vector<QString> row;
    if (AppModeConfig::isDemo()) {
        row.push_back(QStringLiteral("DEMO"));
    }
    row.push_back(QString::fromLatin1(kVersion));
    return row;
}

// Paints back to front. The version text comes after the restore, so it fades with the UI but does
// not shrink with it.
void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintScene(painter);
    paintVignette(painter);
    painter.save();
    // The UI block shrinks a little and fades during the exit.
    const double shrink = 1.0 - 0.05 * m_exit->value();
    const QPointF centre = QRectF(rect()).center();
    // Moving the centre to the origin and back around the scale keeps the centre of the screen in
    // place; a bare scale would pull everything towards the top left corner.
    painter.translate(centre);
    painter.scale(shrink, shrink);
    painter.translate(-centre);
    painter.setOpacity(m_exitUiFade->value());
    paintUiContent(painter);
    painter.restore();
    paintVersionText(painter);
}

SplashSceneTimes SplashScreen::sceneTimes() const {
    // Filled by position, so the order must match the fields of SplashSceneTimes. Two finished
    // twinkle rounds and a clock at 0.25 give 2.25.
    return {m_nebula->value(), static_cast<double>(m_twinkleCycles) + m_starTwinkle->value(), m_shootingStar->value(),
            m_planet->value(), m_orbit->value()};
}

void SplashScreen::paintScene(QPainter& painter) {
    const QSize size = this->size();
    if (size.isEmpty()) {
        return;
    }
    if (m_frame.size() != size) {
        // The new image is not cleared, because the renderer lays opaque background or opaque
        // discs over all of it.
        m_frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    const SplashSceneTimes times = sceneTimes();
    {
        // The inner block ends this painter before m_frame is drawn from below.
        QPainter frame(&m_frame);
        frame.setRenderHint(QPainter::Antialiasing);
        m_renderer.paint(frame, size, m_scene, times);
    }
    painter.save();
    // The scene is rendered at its normal size and only the finished frame is enlarged, so the
    // zoom does not make the renderer repaint its layers. Until the exit begins the factor is
    // exactly 1 and the frame is copied without smoothing.
    const double zoom = m_exitPlanetZoom->value();
    if (zoom != 1.0) {
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(zoom, zoom);
        painter.translate(-centre);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    painter.drawImage(QPointF(0, 0), m_frame);
    painter.restore();
}

void SplashScreen::paintVignette(QPainter& painter) {
    // The vignette changes only with the size and during the exit: it is kept as an image.
    const double radius = m_exitVignetteTighten->value() * std::min(width(), height());
    if (m_vignette.size() != size() || m_vignetteRadius != radius) {
        m_vignette = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_vignette.fill(Qt::transparent);
        QPainter p(&m_vignette);
        // The lower limit keeps the gradient from having no radius. Past the last stop the colour
        // carries on, so corners beyond the radius stay at 0.85.
        QRadialGradient gradient(QRectF(rect()).center(), std::max(radius, 1.0));
        gradient.setStops({{0.0, QColor(Qt::transparent)},
                           {0.6, colorAt(kSplashBackground, 0.3)},
                           {1.0, colorAt(kSplashBackground, 0.85)}});
        p.fillRect(rect(), gradient);
        m_vignetteRadius = radius;
    }
    painter.drawImage(QPointF(0, 0), m_vignette);
}

void SplashScreen::paintUiContent(QPainter& painter) {
    const Layout l = layout();
    paintLogo(painter, l.logoBox, l.logo);
    paintTitle(painter, l.titleBox, l.scale);
    if (m_isLoading) {
        paintLoadingIndicator(painter, l.slot);
    } else {
        painter.save();
        // setOpacity replaces the current value, so the UI fade already set by paintEvent is
        // multiplied in by hand.
        painter.setOpacity(painter.opacity() * m_exitButtonFade->value() * m_fadeIn->value());
        paintPrompt(painter, l.slot);
        painter.restore();
    }
}

void SplashScreen::paintLogo(QPainter& painter, const QRectF& box, double size) {
    // As v goes from 0 to 1, a 120 pixel logo has its spread grow from 10 to 20, its blur from 50
    // to 80 and its glow's opacity from 0.3 to 0.6, while the star turns half way to white.
    const double v = m_titleGlow->value();
    const double unit = size / 120.0;
    const double spread = (10.0 * v + 10.0) * unit;
    const double blur = (30.0 * v + 50.0) * unit;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The badge's glow: the circle grown by the spread, through the shadow's blur.
    fillBlurredCircle(painter, box.center(), size / 2.0 + spread, sigmaForBlurRadius(blur),
                      colorAt(0xFF7E57C2, (0.5 * v + 0.5) * 0.6));
    QFont icon(QStringLiteral("Material Icons"));
    icon.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    painter.setFont(icon);
    painter.setPen(mixColors(0xFFB39DDB, kWhite, 0.5 * v));
    painter.drawText(box, Qt::AlignCenter, QString(QChar(kStarsGlyph)));
    painter.restore();
}

void SplashScreen::paintTitle(QPainter& painter, const QRectF& box, double scale) {
    const double v = m_titleGlow->value();
    // Runs from -0.5 to 1.5, so the highlight, 0.3 wide to either side, starts and ends wholly
    // outside the title. At v = 0.5 the stops lie at 0.2, 0.5 and 0.8.
    const double g = 2.0 * v - 0.5;
    const QString text = QString::fromStdString(zd::tr("app.title")).toUpper();
    QFont font = textFont(titleFontSize(), QFont::Bold, 10.0 * scale, kTitleFamily);
    // Shrunk to fit its slot.
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    // Rounded down so the font is not made larger than the ratio allows: 44 pixels with a natural
    // width of 1000 in a box of 760 gives 33.
    if (natural > box.width() && natural > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(std::floor(font.pixelSize() * box.width() / natural))));
    }
    QLinearGradient shimmer(box.topLeft(), box.topRight());
    auto stop = [](double at) { return std::clamp(at, 0.0, 1.0); };
    // Stops that meet at an end are kept apart by a hair, so all three stay in order.
    const double s0 = stop(g - 0.3);
    const double s1 = std::max(stop(g), std::min(s0 + 1e-6, 1.0));
    const double s2 = std::max(stop(g + 0.3), std::min(s1 + 1e-6, 1.0));
    shimmer.setStops({{s0, QColor::fromRgba(0xFFE1BEE7)}, {s1, QColor(Qt::white)}, {s2, QColor::fromRgba(0xFFE1BEE7)}});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(QPen(QBrush(shimmer), 1));
    // The rectangle is widened equally on both sides, so the text stays centred but is not clipped
    // if it comes out slightly wider than its box, as the letter spacing does not shrink with the
    // font.
    painter.drawText(box.adjusted(-box.width(), 0, box.width(), 0), Qt::AlignCenter, text);
    painter.restore();
}

// Pulses between full size at 0.7 opacity and 2 % larger at full opacity. The fades come from the
// opacity the caller has set.
void SplashScreen::paintPrompt(QPainter& painter, const QRectF& slot) {
    const double v = m_pressButton->value();
    const QString text = QString::fromStdString(zd::tr("splash.press_any_button"));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = slot.center();
    const double grow = 1.0 + 0.02 * v;
    painter.translate(centre);
    painter.scale(grow, grow);
    painter.translate(-centre);
    painter.setFont(textFont(18, QFont::DemiBold, 3));
    painter.setPen(colorAt(kWhite, 0.3 * v + 0.7));
    painter.drawText(slot, Qt::AlignCenter, text);
    painter.restore();
}

void SplashScreen::paintLoadingIndicator(QPainter& painter, const QRectF& slot) {
    const QString text = QString::fromStdString(zd::tr("splash.loading"));
    const QFont font = textFont(14, QFont::Normal, 2);
    const QFontMetricsF metrics(font);
    const double height = 28.0 + 8.0 + metrics.height();
    const double top = slot.center().y() - height / 2.0;
    // A 26 pixel circle set in by 1 on each side: half the 2 pixel pen falls outside it, which
    // fills the 28 pixels reserved above.
    const QRectF ring(slot.center().x() - 14.0 + 1.0, top + 1.0, 26.0, 26.0);
    // An indeterminate ring: an arc that turns and breathes with the twinkle clock.
    const double t = sceneTimes().twinkle * 3.0 / 1.333;
    const double turn = std::fmod(t, 1.0);
    const double sweep = 40.0 + 230.0 * (0.5 - 0.5 * std::cos(kTwoPi * turn));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgba(0xFF9575CD), 2.0);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    // Qt counts in sixteenths of a degree, anticlockwise from three o'clock, so 90 is the top and
    // the minus signs make the arc run clockwise. It turns one and a half times per period while
    // its length swings from 40 to 270 degrees and back.
    painter.drawArc(ring, static_cast<int>((90.0 - 360.0 * t * 1.5) * 16.0), static_cast<int>(-sweep * 16.0));
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(0xFFB39DDB));
    painter.drawText(QRectF(slot.left(), top + 36.0, slot.width(), metrics.height()), Qt::AlignCenter, text);
    painter.restore();
}

void SplashScreen::paintVersionText(QPainter& painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_exitUiFade->value());
    const QFont versionFont = textFont(12, QFont::Normal, 0);
    const QFont badgeFont = textFont(11, QFont::Bold, 2);
    const QFontMetricsF versionMetrics(versionFont);
    const QFontMetricsF badgeMetrics(badgeFont);
    const QString version = QString::fromLatin1(kVersion);
    const double right = width() - 16.0;
    const double bottom = height() - 16.0;
    const double versionWidth = versionMetrics.horizontalAdvance(version);
    const QString demo = QStringLiteral("DEMO");
    const double badgeWidth = badgeMetrics.horizontalAdvance(demo) + 20.0;
    const double badgeHeight = badgeMetrics.height() + 6.0;
    // The badge counts towards the row height even when it is not shown, so the version text sits
    // at the same height in both modes.
    const double rowHeight = std::max(badgeHeight, versionMetrics.height());
    const double rowTop = bottom - rowHeight;
    painter.setFont(versionFont);
    painter.setPen(QColor::fromRgba(0xFF616161));
    painter.drawText(QRectF(right - versionWidth, rowTop, versionWidth, rowHeight), Qt::AlignCenter, version);
    if (AppModeConfig::isDemo()) {
        const QRectF badge(right - versionWidth - 8.0 - badgeWidth, rowTop + (rowHeight - badgeHeight) / 2.0,
                           badgeWidth, badgeHeight);
        painter.setPen(QPen(colorAt(0xFF9575CD, 0.5), 1.0));
        painter.setBrush(colorAt(0xFF512DA8, 0.7));
        // Set in by half the width of the pen, so that the outline stays within the badge's
        // rectangle.
        painter.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.setFont(badgeFont);
        painter.setPen(QColor::fromRgba(0xFFB39DDB));
        painter.drawText(badge, Qt::AlignCenter, demo);
    }
    painter.restore();
}

} // namespace zd
