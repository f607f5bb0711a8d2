#pragma once

#include "platform/async.h"
#include "utils/gaussian_blur.h"
#include "widgets/animation_clock.h"
#include "widgets/ticker.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QRgb>
#include <QTransform>
#include <QWidget>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QPainter;

namespace zd {

class CompactMenuButton;
class MenuEntryButton;
class MuteToggleButton;
class ReturnToStarsButton;

// The hub of the program: the glowing emblem over the game's title, a column of entries that
// open the other screens, the developer section of debug builds, the version line, two mute
// toggles and "Return to Stars", which plays an exit and hands back to the splash screen. Every
// size follows a scale taken from the height, so the menu fits any window.
class MainMenuScreen : public QWidget {
    Q_OBJECT
public:
    // One entry of the menu's column: its texts, where it leads (none: the gameplay demo launch),
    // its accent, its icon and the animation slot (1 .. 6) it rises with.
    struct Entry {
        std::string titleKey;
        std::string subtitleKey;
        std::optional<std::string> route;
        QRgb accent;
        char16_t icon;
        int slot;
    };
    // The entries of a demo build, or of every other build.
    static std::vector<Entry> entries(bool demo);

    // The developer section's small buttons: label, route, accent and icon.
    struct DevEntry {
        const char* label;
        const char* route;
        QRgb accent;
        char16_t icon;
    };
    static std::vector<DevEntry> devEntries();

    // Paints concentric blurred discs as fillBlurredRings does, through a layer kept between
    // paints in the image format the blur's own fast path paints into: straight onto the window
    // they take Qt's radial gradient path, many times slower. Under a turn or a shear they are
    // painted straight.
    static void fillGlowRings(QPainter& painter, QImage& layer, QPointF centre, std::span<const BlurredRing> rings);

    // ticker: the frames and the time that every animation and wait of the menu counts on.
    explicit MainMenuScreen(QWidget* parent = nullptr, Ticker& ticker = Ticker::instance());
    ~MainMenuScreen() override;

    // s: the available height over 800, within 0.5 .. 1.
    double layoutScale() const;
    bool isExiting() const { return m_isExiting; }
    bool showsBadge() const;
    bool showsDevSection() const { return !m_devButtons.empty(); }
    QString footerText() const;

    // The controls, top to bottom (tests and the keyboard order).
    const std::vector<MenuEntryButton*>& entryButtons() const { return m_entryButtons; }
    MenuEntryButton* debugGameplayButton() const { return m_debugGameplay; }
    const std::vector<CompactMenuButton*>& devButtons() const { return m_devButtons; }
    ReturnToStarsButton* returnButton() const { return m_returnButton; }
    MuteToggleButton* sfxToggle() const { return m_sfxToggle; }
    MuteToggleButton* musicToggle() const { return m_musicToggle; }

    // Where the header's parts and the DEV heading were placed (tests).
    QRectF emblemBox() const { return m_layout.emblem; }
    QRectF titleBox() const { return m_layout.title; }
    QRectF badgeBox() const { return m_layout.badge; }
    QRectF footerBox() const { return m_layout.footer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Everything placed by the last layout, in the screen's coordinates.
    struct Layout {
        double s = 1.0;
        QRectF content;
        // The header block: its top centre and zoom; the emblem, title and badge in screen terms.
        QPointF headerOrigin;
        double headerZoom = 1.0;
        double emblemSize = 64.0;
        QRectF emblem;
        QRectF title;
        QRectF badge;
        double titleFont = 32.0;
        double badgeFont = 14.0;
        // The DEV section: its top left and zoom, and its heading in design terms.
        QPointF devOrigin;
        double devZoom = 1.0;
        double devHeadingHeight = 0.0;
        QRectF footer;
    };

    void buildControls();
    void initializeAnimations();
    void initializeExitAnimations();
    void rebuild();
    void layoutHeader(Layout& l, const QRectF& share) const;
    void layoutEntries(const Layout& l, const QRectF& share);
    void layoutDevSection(Layout& l, const QRectF& share);
    void layoutCorners(const Layout& l);

    double headerOpacity() const;
    double entryListOpacity() const;
    double devGroupOpacity() const;

    void navigateTo(const std::string& route, const QString& label);
    QCoro::Task<void> launchMatch(bool demo);
    void navigateToSplash();
    void toggleMute(bool music);

    // The background's top colour now, and at a value of the slow background pulse.
    QColor backgroundTop() const;
    static QColor backgroundTopAt(double pulse);
    // The ambient pulse as drawn: in kAmbientSteps steps each way.
    double shownAmbient() const;
    // What the ambient pulse changes: the emblem with its glows and the corners with theirs.
    QRegion ambientRegion() const;
    void onAmbientFrame();

    // whole: the repaint covers the whole screen.
    void paintBackground(QPainter& painter, bool whole);
    void paintHeader(QPainter& painter);
    void paintDevHeading(QPainter& painter);
    void paintFooter(QPainter& painter);
    void paintCornerGlows(QPainter& painter);

    static constexpr double kAmbientSteps = 48.0;

    Ticker& m_ticker;
    bool m_isExiting = false;
    // What the last frame drew, so that a pulse step that looks the same repaints nothing: the
    // ambient step, and the background's top colour as the last whole repaint drew it (none yet).
    double m_paintedAmbient = -1.0;
    QColor m_paintedBackgroundTop;
    Layout m_layout;
    // The layer the glows are painted through, kept between paints.
    QImage m_glowLayer;
    // The pill's blurred glow at each step of the pulse, for the pill, opacity and transform
    // they were made with.
    std::map<int, BlurredPicture> m_pillGlows;
    QRectF m_pillGlowsPill;
    double m_pillGlowsOpacity = -1.0;
    QTransform m_pillGlowsTransform;

    AnimationClock* m_entryController;
    AnimationClock* m_ambientController;
    AnimationClock* m_backgroundController;
    AnimationClock* m_exitController;
    // Waits out the time between the tap on "Return to Stars" and the hand-over to the splash.
    AnimationClock* m_exitDelay;
    Ticker::Subscription m_firstFrame;

    std::optional<IntervalAnimation> m_logoFade;
    std::optional<IntervalAnimation> m_logoScale;
    std::optional<IntervalAnimation> m_titleFade;
    std::optional<IntervalAnimation> m_titleSlide;
    std::vector<IntervalAnimation> m_buttonEntries; // slots 1 .. 6
    std::optional<IntervalAnimation> m_debugSectionEntry;
    std::optional<IntervalAnimation> m_exitDebugFade;
    std::optional<IntervalAnimation> m_exitButtonsFade;
    std::optional<IntervalAnimation> m_exitUIFade;

    std::vector<Entry> m_entries;
    std::vector<MenuEntryButton*> m_entryButtons;
    MenuEntryButton* m_debugGameplay = nullptr;
    std::vector<CompactMenuButton*> m_devButtons;
    ReturnToStarsButton* m_returnButton = nullptr;
    MuteToggleButton* m_sfxToggle = nullptr;
    MuteToggleButton* m_musicToggle = nullptr;
};

} // namespace zd
