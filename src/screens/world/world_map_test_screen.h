#pragma once

// The page on which the player walks the world: it owns the map's state and answers its requests,
// runs one frame step per display frame, turns keys and taps into the map's operations, and shows
// the world view with the back arrow, the zone and collision buttons, the hint, the overlay layer
// and the modal panels over it. Until the first zone is loaded it is a black page with a spinner.

#include "platform/timer_source.h"
#include "screens/world/world_map_host.h"
#include "screens/world/world_map_painter.h"
#include "widgets/hardware_keyboard.h"
#include "widgets/ticker.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

class ProgressSpinner;
class WorldMapOverlays;
class WorldModalPanels;
class WorldMapTestScreenState;

// A rounded button of the map's corner: a Material icon and its label on a dark or tinted ground.
class WorldMapCornerButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 18;
    static constexpr int kPadX = 12;
    static constexpr int kPadY = 8;
    static constexpr int kRadius = 18;
    static constexpr int kTextPixelSize = 13;

    WorldMapCornerButton(char16_t icon, QWidget* parent = nullptr);
    // The label, which is also the accessible name.
    void setLabel(const QString& label);
    void setFill(const QColor& fill);
    QColor fill() const { return m_fill; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    char16_t m_icon;
    QColor m_fill;
};

// The rounded hint along the bottom: how to walk, and where the player is.
class WorldMapHint : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 20;
    static constexpr int kPadX = 14;
    static constexpr int kPadY = 6;
    static constexpr int kTextPixelSize = 12;

    explicit WorldMapHint(QWidget* parent = nullptr);
    // Plain text: the zone's name comes from its file.
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;
    QString m_text;
    // The hint as drawn, kept for the text, size, pixel ratio and font it was drawn for: the map
    // under it repaints often, and the hint over it is copied instead of laid out anew.
    QImage m_picture;
    QString m_pictureText;
    QFont m_pictureFont;
};

// The world painter's frame of the map's state, repainted on every frame; a press released where
// it began (no drag) is a tap on the map.
class WorldMapView : public QWidget {
    Q_OBJECT
public:
    WorldMapView(WorldMapTestScreenState& hub, QWidget* parent = nullptr);
    ~WorldMapView() override;
    WorldMapPainter& painter() { return m_painter; }
    // What the next frame is drawn from.
    WorldMapPainter::Inputs frameInputs() const;
    // Anything of the scene may have changed: the next frame draws the whole view.
    void sceneChanged();
    // Only the dust moved and the clock from one frame time to the next (seconds): the next frame
    // draws only what the clock changed in the scene, over the scene kept from an earlier frame,
    // and the dust where it is shown anew. The water's ripples are shown on the frame they fall
    // on; the sprites' next pictures wait for a paced frame (see Ticker::isPacedFrame) or a frame
    // that repaints the view for the ripples or the dust. The dust's steps are taken on paced
    // frames, a little early (before the next paced frame would see a mote a step on), and on the
    // frames between only when a mote is a whole step on all the same (a late frame).
    void ambientMoved(double clockBefore, double clockAfter, bool pacedFrame);
    // Whether a picture of the scene is kept for such frames.
    bool keepsScene() const { return m_sceneKept; }
    // The dust is shown anew once a mote has moved this many pixels from where it is shown (or
    // wrapped): the motes drift a pixel a step instead of a fraction of one every frame. A frame
    // that draws the whole view shows the dust where it is.
    static constexpr double kDustStep = 1.0;
    // What the motes' step from one place to the next covers: for each mote one box round both
    // places, which lie a pixel or so apart (a region of the two boxes would cut it in three), or
    // the two boxes apart where the mote wrapped round the view.
    static QRegion moteSteps(const std::vector<Dust>& from, const std::vector<Dust>& to);

signals:
    // Every layout: the view's new size.
    void resized(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The second press of a double click is a tap only when the first one was the map's too: a
    // click that closed a dialogue and the quick one after it are no walk order.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    WorldMapTestScreenState& m_hub;
    WorldMapPainter m_painter;
    // The scene under the dust as the last whole frame drew it, while only the dust and the
    // clock move; the stale parts are drawn anew before it is used.
    QImage m_scene;
    bool m_sceneKept = false;
    // The next whole frame keeps its scene.
    bool m_keepScene = false;
    QRegion m_sceneStale;
    // The clock the kept scene's sprites show, unless they were drawn anew since.
    double m_spritesClock = 0;
    // The kept scene's ground, under its figures, and its parts the clock changed (the water's
    // ripples). A stale part of the scene is its ground copied back with the figures over it.
    QImage m_ground;
    QRegion m_groundStale;
    // Brings the kept scene up to date: its stale parts drawn anew.
    void refreshKeptScene(QSizeF area, qreal ratio);
    // Whether any motes moved far enough since they were last shown: a step, less the reach.
    bool dustMovedAStep(double reach = 0) const;
    // The most pixels a second any mote drifts along either axis.
    double fastestMote() const;
    // The dust as the view shows it; the state's own until a whole frame is drawn.
    std::vector<Dust> m_shownDust;
    bool m_dustShown = false;
    QPointF m_pressAt;
    bool m_pressed = false;
    bool m_dragged = false;
    // When the view last had a left button released on it (the event's own time stamp), if ever.
    std::optional<quint64> m_lastReleaseAt;
};

class WorldMapTestScreen : public QWidget, public WorldMapHost {
    Q_OBJECT
public:
    static constexpr const char* kRouteName = "/world-map-test";
    static constexpr const char* kEquipmentRouteName = "/story-equipment";
    static constexpr const char* kDuelRouteName = "/debug-gameplay";
    // The corner controls stand this far in from the edges; the hint this far above the bottom.
    static constexpr int kEdge = 8;
    static constexpr int kButtonGap = 6;
    static constexpr int kHintBottom = 10;
    // The zone button's ground and the collision button's while the overlay is on.
    static constexpr QRgb kDarkFill = 0x8A000000;
    static constexpr QRgb kCollisionOnFill = 0xD9FF5252;

    struct Options {
        // The save timer's source; the real one when none.
        TimerSource* timers = nullptr;
        // Runs on the map's state before anything starts (tests put their hooks in here).
        std::function<void(WorldMapTestScreenState&)> beforeStart;
    };

    explicit WorldMapTestScreen(QWidget* parent = nullptr);
    explicit WorldMapTestScreen(Options options, QWidget* parent = nullptr);
    ~WorldMapTestScreen() override;

    WorldMapTestScreenState& hub() { return *m_hub; }
    WorldMapView* worldView() const { return m_view; }
    WorldMapOverlays* overlays() const { return m_overlays; }
    WorldModalPanels* modalPanels() const { return m_modals; }
    QAbstractButton* backButton() const { return m_back; }
    WorldMapCornerButton* zoneButton() const { return m_zoneButton; }
    WorldMapCornerButton* collisionButton() const { return m_collisionButton; }
    WorldMapHint* hint() const { return m_hint; }
    QWidget* loadingPage() const { return m_loading; }
    // Whether the frame step runs (from the first zone on).
    bool isTicking() const { return m_frames.active(); }

    // The map's keys, in the map's order of checks; true when the key was used here.
    bool _handleKey(const HardwareKeyEvent& event);

    // ---- WorldMapHost
    bool isShown() const override { return m_shown; }
    void showMessage(const std::string& text, int ms) override;
    QCoro::Task<void> showEquipment(WorldState& world, CardModelPtr champion) override;
    QCoro::Task<void> showStoryDeckBuilder(std::vector<CardModelPtr> pool, std::set<std::string> ownedIds,
                                           std::map<std::string, int64_t> ownedCopies) override;
    QCoro::Task<SoulAttackResult> runSoulAttack(SoulAttackDef def, int64_t hp, int64_t maxHp) override;
    QCoro::Task<std::optional<DuelOutcome>> runDuel(GameModeConfig config, BattleBeatList battleBeats,
                                                    std::optional<PostBattleBeats> postBattleBeats) override;
    QCoro::Task<void> showGameOver() override;
    // The confirmation dialog in the navigator's dialog layer; cancels when there is no navigator.
    QCoro::Task<bool> confirm(std::string title, std::string text, std::string cancelLabel,
                              std::string confirmLabel) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> start();
    void onFrame(int64_t frameTimeUs);
    // What a frame step can change of the scene under the dust; two equal looks draw the same
    // scene. Positions compare exactly.
    struct SceneLook {
        struct Person {
            const Npc* npc = nullptr;
            QPointF pos;
            QPointF facing;
            std::optional<std::string> emote;
            bool operator==(const Person& other) const {
                return npc == other.npc && samePoint(pos, other.pos) && samePoint(facing, other.facing) &&
                       emote == other.emote;
            }
        };
        const Zone* zone = nullptr;
        QSizeF viewSize;
        QPointF position;
        QPointF facing;
        std::vector<QPointF> path;
        std::optional<QPointF> pathTarget;
        bool showCollision = false;
        size_t flags = 0;
        int64_t cycle = 0;
        int64_t day = 0;
        std::vector<Person> people;
        static bool samePoint(QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); }
        bool operator==(const SceneLook& other) const;
    };
    SceneLook sceneLook() const;
    // Shows what the state holds now; on every changed().
    void refresh();
    void layoutView();
    // Whether the keys are the map's: it is the navigator's top page, shown in the active window.
    bool ownsKeys() const;
    void clearHeldKeys();

    std::unique_ptr<WorldMapTestScreenState> m_hub;
    bool m_shown = true;
    QWidget* m_loading = nullptr;
    ProgressSpinner* m_spinner = nullptr;
    WorldMapView* m_view = nullptr;
    QAbstractButton* m_back = nullptr;
    WorldMapCornerButton* m_zoneButton = nullptr;
    WorldMapCornerButton* m_collisionButton = nullptr;
    WorldMapHint* m_hint = nullptr;
    WorldMapOverlays* m_overlays = nullptr;
    WorldModalPanels* m_modals = nullptr;
    HardwareKeyboard::Handle m_keyHandle = 0;
    Ticker::Subscription m_frames;
    int64_t m_startUs = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd
