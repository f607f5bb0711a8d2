#pragma once

#include "platform/async.h"
#include "screens/splash/space_scene.h"
#include "screens/splash/splash_scene_painter.h"
#include "widgets/animation_clock.h"
#include "widgets/ticker.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zd {

// The title screen: an animated space scene, the glowing logo and the game's title, and,
// once ready after 1.5 s, a pulsing prompt. The first key press or click after that plays a
// one-second exit and, 600 ms into it, replaces the screen by the main menu through the
// cosmic fade. F11 and Alt+Enter belong to the full-screen handler and never leave it.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    // random: the scene's one random source (unseeded when absent); ticker: the frames and the
    // time that every clock and wait of the screen counts on.
    explicit SplashScreen(QWidget* parent = nullptr, std::unique_ptr<UniformSource> random = nullptr,
                          Ticker& ticker = Ticker::instance());
    ~SplashScreen() override;

    bool isLoading() const { return m_isLoading; }
    bool isReady() const { return m_isReady; }
    bool isExiting() const { return m_isExiting; }
    const SpaceScene& scene() const { return m_scene; }
    // The prompt's opacity now (0 while the loading indicator shows).
    double promptOpacity() const;
    // The clocks the scene is painted from now. The twinkle counts on past each 3 s cycle (whole
    // cycles so far plus the clock's value), so what moves at other than a whole number of turns
    // a cycle runs on smoothly instead of jumping back each time the clock starts again.
    SplashSceneTimes sceneTimes() const;

    // Called inside the initialisation, after the wait: whatever it throws is the initialisation's
    // failure (tests).
    std::function<void()> initializationHook;

    // The UI block's layout at the current height.
    double layoutScale() const;
    double logoSize() const;
    double titleFontSize() const;
    // The version row's parts, left to right: "DEMO" (demo builds only), then the version.
    static std::vector<QString> versionRow();
    static constexpr const char* kVersion = "v0.1.59-alpha";

    // Where the prompt or the loading indicator sits, and the logo and title boxes (tests).
    QRectF promptSlot() const;
    QRectF logoBox() const;
    QRectF titleBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Layout {
        double scale = 1;
        double logo = 120;
        double titleFont = 44;
        QRectF logoBox;
        QRectF titleBox;
        QRectF slot;
    };
    Layout layout() const;

    void initializeAnimations();
    QCoro::Task<void> initializeApp();
    QCoro::Task<void> showErrorDialog(std::string error);
    // True once ms of ticker time have passed, false when the screen went first.
    QCoro::Task<bool> waitOnTicker(int ms);
    void onFrame(int64_t frameTimeUs);
    void onInputDetected();
    QCoro::Task<void> replaceAfterExitDelay();

    void paintScene(QPainter& painter);
    void paintVignette(QPainter& painter);
    void paintUiContent(QPainter& painter);
    void paintLogo(QPainter& painter, const QRectF& box, double size);
    void paintTitle(QPainter& painter, const QRectF& box, double scale);
    void paintPrompt(QPainter& painter, const QRectF& slot);
    void paintLoadingIndicator(QPainter& painter, const QRectF& slot);
    void paintVersionText(QPainter& painter);

    Ticker& m_ticker;
    bool m_isLoading = true;
    bool m_isReady = false;
    bool m_isExiting = false;

    AnimationClock* m_starTwinkle;
    AnimationClock* m_titleGlow;
    AnimationClock* m_pressButton;
    AnimationClock* m_fadeIn;
    AnimationClock* m_shootingStar;
    AnimationClock* m_nebula;
    AnimationClock* m_planet;
    AnimationClock* m_orbit;
    AnimationClock* m_exit;
    // Whole cycles the twinkle clock has run, and its value when last heard.
    int64_t m_twinkleCycles = 0;
    double m_lastTwinkle = 0;
    std::optional<IntervalAnimation> m_exitButtonFade;
    std::optional<IntervalAnimation> m_exitUiFade;
    std::optional<IntervalAnimation> m_exitPlanetZoom;
    std::optional<IntervalAnimation> m_exitVignetteTighten;

    SpaceScene m_scene;
    SplashSceneRenderer m_renderer;
    QImage m_frame;
    QImage m_vignette;
    double m_vignetteRadius = -1;

    // The screen's waits on the ticker's time; they end with the screen.
    struct Wait {
        int64_t dueUs;
        Completer<bool> done;
    };
    std::vector<Wait> m_waits;
    Ticker::Subscription m_waitFrames;
};

} // namespace zd
