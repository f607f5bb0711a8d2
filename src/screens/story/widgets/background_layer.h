#pragma once

#include "screens/story/widgets/stage_switcher.h"

#include <QImage>
#include <QRgb>
#include <QWidget>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// How a new background replaces the one before.
enum class BackgroundTransition {
    none,           // at once
    fade,           // the old one fades out while the new one fades in
    slideFromRight, // the new one slides in from one full width to the right
    slideFromLeft,  // the same from the left
    easedFade,      // a fade eased in and out over its course as well
};

// The two colours of a place's gradient, top to bottom.
struct BackgroundGradient {
    QRgb top = 0;
    QRgb bottom = 0;
    bool operator==(const BackgroundGradient&) const = default;
};

// The back-most layer of a story scene: the place's picture, cover-scaled over a two-colour
// gradient chosen by the place, with a dark vignette over it. A new place cross-fades in over the
// old one. Every background is drawn once per size into a kept image (and the vignette too), so a
// frame of a change only copies images.
class BackgroundLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{500};

    explicit BackgroundLayer(std::optional<std::string> backgroundId = std::nullopt,
                             BackgroundTransition transition = BackgroundTransition::fade,
                             std::chrono::milliseconds duration = kDefaultDuration, bool showVignette = true,
                             QWidget* parent = nullptr, Ticker& ticker = Ticker::instance());

    // New inputs from the host. An id that differs by value from the one on show starts a change;
    // the same id again changes nothing.
    void setBackgroundId(const std::optional<std::string>& backgroundId);
    void setTransition(BackgroundTransition transition);
    void setDuration(std::chrono::milliseconds duration);
    void setShowVignette(bool showVignette);

    const std::optional<std::string>& backgroundId() const { return m_backgroundId; }
    BackgroundTransition transition() const { return m_transition; }
    bool showsVignette() const { return m_showVignette; }
    bool isChanging() const { return m_switcher.isAnimating(); }

    // One background on show, bottom to top: its place (none: plain black), its opacity and how far
    // it is moved sideways, in pixels.
    struct Shown {
        std::optional<std::string> backgroundId;
        double opacity = 1.0;
        double offsetX = 0.0;
        bool outgoing = false;
    };
    std::vector<Shown> shownBackgrounds() const;

    // The gradient of a place; ids are compared exactly, and an id outside the table gets dark grey
    // to black.
    static BackgroundGradient gradientColors(const std::string& backgroundId);
    // Where a place's picture lies among the assets.
    static std::string picturePath(const std::string& backgroundId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The background of a place (gradient and picture) at the layer's size in device pixels.
    const QImage& backgroundImage(const std::string& backgroundId);
    const QImage& vignetteImage();
    QSize devicePixels() const;

    std::optional<std::string> m_backgroundId;
    BackgroundTransition m_transition;
    bool m_showVignette;
    StageSwitcher<int> m_switcher;
    std::map<std::string, QImage> m_backgrounds;
    QImage m_vignette;
};

} // namespace zd
