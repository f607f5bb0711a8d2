/*
 * Plays one soul attack from the first show of the layer until its result is handed on. Showing it
 * builds the simulation, the painters, the key handler, the music and the frame ticker; each tick
 * then moves the fade-in, the simulation or the pause after the result. Key events arrive between
 * ticks and gather in a held set and press flags, which the next simulated frame reads. Painting
 * runs apart from this and only reads the simulation. A run ends through onDone or, in the
 * destructor, through onTakenDown; m_finished keeps both from being called.
 */
#include "screens/soul/soul_attack_overlay.h"

#include "audio/music_controller.h"
#include "audio/sound_manager.h"
#include "platform/async.h"
#include "platform/log.h"
#include "widgets/art_loader.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace zd {

namespace {

// These names become parts of an asset path: without dots and slashes they cannot lead out of
// their folder. Empty is refused by hand, since all_of is true for an empty range.
bool plainBossName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// The keyboard's two Enter keys act alike.
int overlayKey(int key) { return key == Qt::Key_Enter ? Qt::Key_Return : key; }

} // namespace

std::optional<std::string> SoulAttackOverlay::soundKeyFor(const SoulSimEvent& event) {
    switch (event.type) {
    case SoulSimEventType::hit:
    case SoulSimEventType::noteMissed:
        return "hit";
    case SoulSimEventType::graze:
        return "graze";
    case SoulSimEventType::heal:
        // A heal event that carries no amount counts as 0 and stays silent.
        if (event.amount.value_or(0) > 0) {
            return "heal";
        }
        return std::nullopt;
    case SoulSimEventType::revive:
        return "heal";
    case SoulSimEventType::playerShot:
        return "shot";
    case SoulSimEventType::targetDestroyed:
        return "targetDown";
    case SoulSimEventType::noteHit:
        return "noteHit";
    case SoulSimEventType::laserFire:
        return "laser";
    // The silent events are listed by name and there is no default label, so a compiler that
    // checks switches can point at a type added later.
    case SoulSimEventType::phaseStart:
    case SoulSimEventType::dialogueLine:
        break;
    }
    return std::nullopt;
}

namespace {

constexpr double kOverlayFadeSec = 0.6;
// resultPauseProgress() in the header divides by its own 0.6. With a longer pause here and no
// change there, the progress would reach 1 too early; with a shorter one it would not get there.
constexpr double kOverlayResultPauseSec = 0.6;

} // namespace

std::optional<std::string> SoulBossOnStage::picturePath(const std::string& characterId, const std::string& expression) {
    if (!plainBossName(characterId) || !plainBossName(expression)) {
        return std::nullopt;
    }
    return "assets/story/characters/" + characterId + "/" + expression + ".svg";
}

// A square centred over the arena that reaches 6 pixels below its top edge. In a window 800 high
// with scale 0.3 the side is 240; an arena top at 400 puts the box from 166 to 406.
QRectF SoulBossOnStage::box(QSizeF window) const {
    const double side = window.height() * boss.scale;
    return {arena.center().x() - side / 2, arena.top() + 6 - side, side, side};
}

// The picture is there before the fade-in ends: the factor 1.4 reaches its cap at a fade-in of
// about 0.71, and from then on the opacity stays at 0.92. At 0.5 it is 0.92 * 0.7 = 0.644.
double SoulBossOnStage::opacity() const { return 0.92 * std::min(1.0, 1.4 * std::clamp(fadeIn, 0.0, 1.0)); }

void SoulBossOnStage::paint(QPainter& painter, QSizeF window, const QImage& picture) const {
    if (picture.isNull()) {
        return;
    }
    const QRectF square = box(window);
    // Measured in logical pixels, so an image made for a device pixel ratio of 2 takes up half its
    // pixel width.
    const QSizeF drawn = picture.deviceIndependentSize();
    // Contained in the square at its bottom centre.
    const QPointF corner(square.center().x() - drawn.width() / 2, square.bottom() - drawn.height());
    // The attack is drawn with the same painter afterwards, so the opacity must not outlive this
    // call.
    painter.save();
    painter.setOpacity(opacity());
    painter.drawImage(QRectF(corner, drawn), picture);
    painter.restore();
}

const std::set<int>& SoulAttackOverlay::moveKeys() {
    static const std::set<int> keys{Qt::Key_Left,  Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
                                    Qt::Key_A,     Qt::Key_D,     Qt::Key_W,  Qt::Key_S,
                                    Qt::Key_Space, Qt::Key_Z,     Qt::Key_J,  Qt::Key_Return};
    return keys;
}

SoulAttackOverlay::SoulAttackOverlay(Config config, QWidget* parent) : QWidget(parent), m_config(std::move(config)) {
    // The grabbed window beneath is painted first, so every frame repaints this layer alone.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keys come through the HardwareKeyboard handler, so the layer needs no focus to be steered.
    setFocusPolicy(Qt::NoFocus);
    // Qt sends a child no event when its parent changes size, so the parent's resizes are watched
    // through a filter.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

// Reports a run that did not get as far as onDone. If the layer was never shown there is no
// simulation, and the result carries the starting hp. Otherwise abort() must leave a result to
// read. The outcome is set to aborted in both cases, even when the run had its result and was only
// waiting out the pause.
SoulAttackOverlay::~SoulAttackOverlay() {
    if (!m_finished && m_config.onTakenDown) {
        SoulAttackResult result;
        result.hp = m_config.hp;
        if (_sim) {
            _sim->abort();
            result = *_sim->result;
        }
        result.outcome = SoulOutcome::aborted;
        const auto onTakenDown = std::move(m_config.onTakenDown);
        onTakenDown(result);
    }
    stopMusic();
    m_ticker.cancel();
    // The handler captures this, so it has to be gone before the object is.
    if (m_keyHandle) {
        HardwareKeyboard::instance().removeHandler(*m_keyHandle);
    }
}

bool SoulAttackOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void SoulAttackOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_beneathStale = true;
    // Showing the layer again grabs a new picture of what lies beneath, but does not start the run
    // over.
    if (!m_started) {
        start();
    }
}

void SoulAttackOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_beneathStale = true;
}

void SoulAttackOverlay::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A key let go while the window is not active never reports its key-up here.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        // Left in the set, the key would go on steering, and its next press would not count as new
        // because insert() would still find it.
        m_held.clear();
    }
}

// The order matters: the painters are built on the simulation, and the ticker comes last so that
// its first frame finds everything in place.
void SoulAttackOverlay::start() {
    m_started = true;
    _sim = std::make_unique<SoulSim>(
        m_config.def, m_config.maxHp, [this](const SoulSimEvent& event) { onSimEvent(event); }, m_config.reviveOnDeath,
        m_config.seed, m_config.hp);
    m_stagePainter = std::make_unique<SoulStagePainter>(*_sim, [this] { return m_fadeIn; });
    m_attackPainter = std::make_unique<SoulAttackPainter>(
        *_sim, [this] { return m_fadeIn; }, [this] { return resultPauseProgress(); }, m_config.maxHp,
        m_config.reviveOnDeath);
    m_keyHandle =
        HardwareKeyboard::instance().addHandler([this](const HardwareKeyEvent& key) { return handleKey(key); });
    if (m_config.def.music) {
        // Noted so that stopMusic() leaves other music playing when the attack brought none of its
        // own.
        m_musicStarted = true;
        if (m_config.sounds.setMusicContext) {
            m_config.sounds.setMusicContext(*m_config.def.music);
        } else {
            detach(SoundManager::instance().setMusicContext(*m_config.def.music), "SoulAttackOverlay music");
        }
    }
    m_ticker = Ticker::instance().subscribe([this](int64_t frameTimeUs) { frameStep(frameTimeUs); });
}

void SoulAttackOverlay::frameStep(int64_t frameTimeUs) {
    if (m_finished) {
        return;
    }
    // The first frame has no predecessor and counts as zero seconds.
    const double dt = m_previousFrameUs ? static_cast<double>(frameTimeUs - *m_previousFrameUs) / 1'000'000.0 : 0.0;
    m_previousFrameUs = frameTimeUs;
    if (m_fadeIn < 1) {
        // The frame that completes the fade-in still does not run the simulation.
        m_fadeIn = std::min(1.0, m_fadeIn + dt / kOverlayFadeSec);
    } else if (!_sim->result) {
        m_lastInput = readInput();
        _sim->tick(*m_lastInput, dt);
    }
    // A result set by the tick just above counts this frame towards the pause already. At 0.016 s
    // a frame the pause ends on the 38th frame. An abort during the fade-in lets both run side by
    // side.
    if (_sim->result) {
        m_resultTimer += dt;
        if (m_resultTimer >= kOverlayResultPauseSec) {
            // Set before the callback, because a layer deleted inside onDone would otherwise
            // report a second time from its destructor.
            m_finished = true;
            m_ticker.cancel();
            stopMusic();
            // The owner may take the layer down in answer: nothing of it is touched after.
            const auto onDone = m_config.onDone;
            const SoulAttackResult result = *_sim->result;
            if (onDone) {
                onDone(result);
            }
            return;
        }
    }
    ++m_frames;
    update();
}

SoulInput SoulAttackOverlay::readInput() {
    const auto held = [this](int key) { return m_held.count(key) != 0; };
    // Opposite keys held together cancel out to 0.
    const auto axis = [](bool negative, bool positive) { return negative == positive ? 0.0 : (negative ? -1.0 : 1.0); };
    SoulInput input;
    input.move = {axis(held(Qt::Key_Left) || held(Qt::Key_A), held(Qt::Key_Right) || held(Qt::Key_D)),
                  axis(held(Qt::Key_Up) || held(Qt::Key_W), held(Qt::Key_Down) || held(Qt::Key_S))};
    input.actionHeld = held(Qt::Key_Space) || held(Qt::Key_Z) || held(Qt::Key_J) || held(Qt::Key_Return);
    // The press flags are read and cleared in one go. A tap that begins and ends between two
    // frames therefore still reaches one tick, and no press is seen by two.
    input.jumpPressed = std::exchange(m_jumpPressed, false);
    input.actionPressed = std::exchange(m_actionPressed, false);
    input.downPressed = std::exchange(m_downPressed, false);
    input.leftPressed = std::exchange(m_leftPressed, false);
    input.rightPressed = std::exchange(m_rightPressed, false);
    return input;
}

// Returns true for a key the attack claims. Escape is claimed only as a press and only with
// allowAbort; it gives the simulation its result, and frameStep() then goes through the usual
// pause to onDone.
bool SoulAttackOverlay::handleKey(const HardwareKeyEvent& event) {
    const int key = overlayKey(event.key);
    if (m_config.allowAbort && key == Qt::Key_Escape && event.kind == HardwareKeyEvent::Kind::down) {
        if (_sim) {
            _sim->abort();
        }
        return true;
    }
    if (moveKeys().count(key) == 0) {
        return false;
    }
    switch (event.kind) {
    case HardwareKeyEvent::Kind::down:
        // Only a key that was not yet held raises its flags. One key may raise several: Space is
        // both jump and action.
        if (m_held.insert(key).second) {
            m_jumpPressed |= key == Qt::Key_Space || key == Qt::Key_W || key == Qt::Key_Up;
            m_downPressed |= key == Qt::Key_S || key == Qt::Key_Down;
            m_leftPressed |= key == Qt::Key_A || key == Qt::Key_Left;
            m_rightPressed |= key == Qt::Key_D || key == Qt::Key_Right;
            m_actionPressed |= key == Qt::Key_Space || key == Qt::Key_Z || key == Qt::Key_J || key == Qt::Key_Return;
        }
        break;
    case HardwareKeyEvent::Kind::up:
        m_held.erase(key);
        break;
    // Auto-repeat is claimed but changes nothing, so holding a key is one press.
    case HardwareKeyEvent::Kind::repeat:
        break;
    }
    return true;
}

void SoulAttackOverlay::onSimEvent(const SoulSimEvent& event) {
    const std::optional<std::string> key = soundKeyFor(event);
    if (!key) {
        return;
    }
    const auto found = m_config.def.sfx.find(*key);
    if (found == m_config.def.sfx.end() || found->second.empty()) {
        return;
    }
    if (m_config.sounds.playSpot) {
        m_config.sounds.playSpot(found->second);
        return;
    }
    // Started, never awaited here: the simulation is in the middle of its step.
    detach(SoundManager::instance().playSpot(found->second), "SoulAttackOverlay sound");
}

// Called at the end of the run and again by the destructor; the second call does nothing.
void SoulAttackOverlay::stopMusic() {
    if (!m_musicStarted || m_musicStopped) {
        return;
    }
    m_musicStopped = true;
    if (m_config.sounds.stopMusic) {
        m_config.sounds.stopMusic();
    } else {
        detach(MusicController::instance().stop(0), "SoulAttackOverlay music");
    }
}

void SoulAttackOverlay::grabBeneath() {
    m_beneathStale = false;
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: 800 by 600 at a ratio of 1.5 gives 1200 by 900. At least one pixel
    // is kept, since a null pixmap cannot be painted on.
    m_beneath = QPixmap((QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1)));
    m_beneath.setDevicePixelRatio(ratio);
    m_beneath.fill(Qt::black);
    QWidget* below = parentWidget();
    if (!below) {
        return;
    }
    QPainter painter(&m_beneath);
    // Drawn without its children, because this layer is one of them and would be asked to paint
    // inside its own paint event.
    below->render(&painter, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    // The siblings beneath this layer, in their stacking order; those above it are left out.
    for (QObject* child : below->children()) {
        if (child == this) {
            break;
        }
        auto* sibling = qobject_cast<QWidget*>(child);
        if (sibling && sibling->isVisible() && !sibling->isWindow()) {
            sibling->render(&painter, sibling->pos() - pos(), QRegion(),
                            QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }
}

// Keeps one scaled picture and makes a new one only when the path, the size or the pixel ratio
// changes. The width alone stands for the size, as the box is square. The key is stored along with
// whatever was loaded, so a picture that came back null is not tried again every frame.
const QImage& SoulAttackOverlay::bossPicture(const SoulBossOnStage& boss, QSizeF window) {
    static const QImage none;
    const auto path = SoulBossOnStage::picturePath(boss.boss.characterId, boss.expression);
    if (!path) {
        const std::string shown = plainBossName(boss.boss.characterId) ? boss.expression : boss.boss.characterId;
        // Painting asks again every frame; the set limits the log to one line per name.
        if (m_ignoredBossNames.insert(shown).second) {
            logLine("[SoulAttackOverlay] Ignoring boss picture \"" + shown + "\"");
        }
        return none;
    }
    const qreal ratio = devicePixelRatioF();
    const QSizeF square = boss.box(window).size() * ratio;
    const QSize pixels(std::max(1, static_cast<int>(std::lround(square.width()))),
                       std::max(1, static_cast<int>(std::lround(square.height()))));
    const std::string key = *path + "|" + std::to_string(pixels.width()) + "|" + std::to_string(ratio);
    if (key != m_bossKey) {
        m_bossKey = key;
        m_bossImage = scaledSvgArt(*path, pixels);
        m_bossImage.setDevicePixelRatio(ratio);
    }
    return m_bossImage;
}

void SoulAttackOverlay::paintEvent(QPaintEvent*) {
    if (m_beneathStale) {
        grabBeneath();
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_beneath);
    if (!_sim) {
        return;
    }
    const QSizeF window = size();
    // Back to front: stage, boss, attack, so bullets pass in front of the boss.
    m_stagePainter->paint(painter, window);
    if (const std::optional<SoulBossSpec>& spec = m_config.def.boss) {
        // The current phase may bring its own expression; without one the boss's general
        // expression stands.
        const SoulBossOnStage boss{*spec, _sim->currentPhase().bossExpression.value_or(spec->expression),
                                   SoulStagePainter::stageRect(*_sim, window, m_fadeIn), m_fadeIn};
        boss.paint(painter, window, bossPicture(boss, window));
    }
    m_attackPainter->paint(painter, window);
}

} // namespace zd
