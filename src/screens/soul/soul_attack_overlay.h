#pragma once

// The full-window layer that plays one soul attack: it owns the run's simulation, ticks it once per
// displayed frame with that frame's keys, plays the attack's music and sounds, draws the stage, the
// boss and the attack, and a short pause after the run has its result hands it to its owner.

#include "screens/soul/soul_attack_painter.h"
#include "screens/soul/soul_stage_painter.h"
#include "soul_core/soul_attack_def.h"
#include "soul_core/soul_input.h"
#include "soul_core/soul_result.h"
#include "soul_core/soul_sim.h"
#include "widgets/hardware_keyboard.h"
#include "widgets/ticker.h"

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace zd {

// The boss's picture standing on the arena's top edge; it holds no state of its own.
struct SoulBossOnStage {
    const SoulBossSpec& boss;
    std::string expression;
    QRectF arena;
    double fadeIn = 0;

    // The asset path of the picture, or none when the character or the expression is not a plain
    // name (letters, digits, "_" and "-").
    static std::optional<std::string> picturePath(const std::string& characterId, const std::string& expression);
    // The square the picture is fitted into for a window of that size.
    QRectF box(QSizeF window) const;
    double opacity() const;
    // Draws the picture (contained in the box, at its bottom centre), or nothing while the image
    // is not there.
    void paint(QPainter& painter, QSizeF window, const QImage& picture) const;
};

class SoulAttackOverlay : public QWidget {
    Q_OBJECT
public:
    // Where the sounds go: an empty one plays through the sound manager (a spot, the music context)
    // or stops the music controller's music at once. Tests record them instead.
    struct Sounds {
        std::function<void(const std::string&)> playSpot;
        std::function<void(const std::string&)> setMusicContext;
        std::function<void()> stopMusic;
    };

    struct Config {
        SoulAttackDef def;
        int64_t hp = 0;
        int64_t maxHp = 0;
        int64_t seed = 0;
        bool reviveOnDeath = false;
        bool allowAbort = false;
        std::function<void(const SoulAttackResult&)> onDone;
        // Called from the destructor when the layer goes before onDone (the window closed, the
        // page stack went): the run ended as aborted, with its counters so far.
        std::function<void(const SoulAttackResult&)> onTakenDown;
        Sounds sounds;
    };

    // The twelve keys the attack claims; Qt's keypad Enter counts as Enter.
    static const std::set<int>& moveKeys();

    // The sound key of a simulation event, looked up in the definition's sound table; none for the
    // events that make no sound (a heal that healed nothing among them).
    static std::optional<std::string> soundKeyFor(const SoulSimEvent& event);

    // Fills the parent and follows its size; starts when first shown.
    SoulAttackOverlay(Config config, QWidget* parent);
    ~SoulAttackOverlay() override;

    // The live state (tests, the launcher).
    const SoulSim* sim() const { return _sim.get(); }
    int64_t frameCounter() const { return m_frames; }
    double fadeInProgress() const { return m_fadeIn; }
    double resultPauseProgress() const { return std::min(1.0, m_resultTimer / 0.6); }
    bool finished() const { return m_finished; }
    const std::set<int>& heldKeys() const { return m_held; }
    // The input of the last simulated frame.
    const std::optional<SoulInput>& lastInput() const { return m_lastInput; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void frameStep(int64_t frameTimeUs);
    SoulInput readInput();
    bool handleKey(const HardwareKeyEvent& event);
    void onSimEvent(const SoulSimEvent& event);
    void stopMusic();
    void grabBeneath();
    const QImage& bossPicture(const SoulBossOnStage& boss, QSizeF window);

    Config m_config;
    std::unique_ptr<SoulSim> _sim;
    std::unique_ptr<SoulStagePainter> m_stagePainter;
    std::unique_ptr<SoulAttackPainter> m_attackPainter;
    Ticker::Subscription m_ticker;
    std::optional<HardwareKeyboard::Handle> m_keyHandle;
    std::optional<int64_t> m_previousFrameUs;
    int64_t m_frames = 0;
    std::set<int> m_held;
    std::optional<SoulInput> m_lastInput;
    bool m_jumpPressed = false;
    bool m_actionPressed = false;
    bool m_downPressed = false;
    bool m_leftPressed = false;
    bool m_rightPressed = false;
    double m_fadeIn = 0;
    double m_resultTimer = 0;
    bool m_started = false;
    bool m_finished = false;
    bool m_musicStarted = false;
    bool m_musicStopped = false;
    // The window beneath, grabbed once when shown and again after a resize.
    QPixmap m_beneath;
    bool m_beneathStale = true;
    // The boss picture for the current path and size.
    std::string m_bossKey;
    QImage m_bossImage;
    std::set<std::string> m_ignoredBossNames;
};

} // namespace zd
