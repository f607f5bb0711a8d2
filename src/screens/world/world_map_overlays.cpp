/*
 * Keeps a set of child widgets laid over the world view in step with the map state held by the
 * hub. Each changed() signal runs refresh(), which reads the current beat once, lets each part
 * show, hide or feed itself from the hub, then lays out the parts and cuts the widget's mask to
 * them. Input travels the other way: clicks on the barrier, picked choices, HUD buttons and
 * finished toasts call the hub or edit its fields and ask it to rebuild. A resize of the parent
 * repeats only the layout and the mask. The widgets keep no copy of the state that decides what is
 * shown, so the hub must outlive them.
 */
#include "screens/world/world_map_overlays.h"

#include "screens/story/widgets/choice_panel.h"
#include "screens/story/widgets/dialogue_box.h"
#include "screens/world/world_acquisition.h"
#include "screens/world/world_hud.h"
#include "screens/world/world_map_test_screen_state.h"
#include "widgets/retired_widget.h"

#include <nlohmann/json.hpp>

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

namespace zd {

namespace {

// The transparent layer under an open dialogue: it keeps every press from the world and the
// buttons, and reports a completed click.
class OverlaysClickBarrier : public QWidget {
public:
    OverlaysClickBarrier(std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), m_onClick(std::move(onClick)) {}

protected:
    // Accepts the press whatever the button, since an ignored one would travel on to the parent.
    // Only a left press arms the click.
    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A click needs both halves on the barrier: a left press, then a left release inside it.
        // Dragging off before letting go cancels it.
        const bool click =
            m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        // Disarmed before the callback runs, because advancing the beat can refresh the overlays
        // and hide this very widget.
        m_pressed = false;
        event->accept();
        if (click && m_onClick) {
            m_onClick();
        }
    }

private:
    std::function<void()> m_onClick;
    bool m_pressed = false;
};

// Also false for no beat at all, so a caller that wants a plain line must test for null as well.
bool overlaysIsChoice(const StoryBeatPtr& beat) { return beat && beat->type == BeatType::choice; }

} // namespace

// ---- WorldPrompt

WorldPrompt::WorldPrompt(QWidget* parent) : QWidget(parent) {}

void WorldPrompt::setLabel(const QString& label) {
    const QString text = QStringLiteral("Space / tap — ") + label;
    // Every refresh with something nearby sets the label again, so equal text returns before it
    // costs a new layout and repaint.
    if (text == m_text) {
        return;
    }
    m_text = text;
    updateGeometry();
    update();
}

QFont WorldPrompt::textFont() const {
    QFont face = font();
    face.setPixelSize(kTextPixelSize);
    face.setWeight(static_cast<QFont::Weight>(kTextWeight));
    return face;
}

// The 2 extra pixels of width leave room for the 1 px border on each side. Text 120 wide and 16
// high gives 120 + 28 + 2 = 150 by 16 + 14 = 30.
QSize WorldPrompt::sizeHint() const {
    const QFontMetrics metrics(textFont());
    return {metrics.horizontalAdvance(m_text) + 2 * kPadX + 2, metrics.height() + 2 * kPadY};
}

void WorldPrompt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so the half-pixel inset puts the border on whole pixels
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    // Capped at half the height so that the corners never overlap: at 30 px high the box is 29,
    // and the radius becomes 14.5 instead of 20, which makes the ends round.
    const double radius = std::min<double>(kRadius, box.height() / 2);
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, QColor(0, 0, 0, qRound(255 * 0.7)));
    painter.setPen(QPen(QColor::fromRgba(kAccent), 1));
    painter.drawPath(shape);
    painter.setFont(textFont());
    painter.setPen(QColor::fromRgba(kAccent));
    // Drawn as plain text: the label comes from a data file.
    painter.drawText(rect().adjusted(kPadX, 0, -kPadX, 0), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

// ---- WorldMapOverlays

WorldMapOverlays::WorldMapOverlays(WorldMapTestScreenState& hub, QWidget* parent, TimerSource* timers, Ticker* ticker)
    : QWidget(parent), m_hub(hub), m_timers(timers), m_ticker(ticker) {
    setObjectName("WorldMapOverlays");

    // Qt stacks later siblings above earlier ones, so the order of creation here is the order from
    // bottom to top. Moving a block changes what covers what.
    m_status = new WorldStatusBar(this);
    m_status->setObjectName("w_status");
    m_status->hide();

    m_prompt = new WorldPrompt(this);
    m_prompt->setObjectName("w_prompt");
    m_prompt->hide();

    m_barrier = new OverlaysClickBarrier(
        [this] {
            // The beat is read at the time of the click, so one barrier serves every beat in turn.
            // On a choice the click is swallowed without advancing, since the player has to pick.
            const StoryBeatPtr beat = m_hub._currentBeat();
            if (beat && !overlaysIsChoice(beat)) {
                m_hub._advanceBeat();
            }
        },
        this);
    m_barrier->setObjectName("w_dlg_barrier");
    m_barrier->hide();

    m_dialogue = new QWidget(this);
    m_dialogue->setObjectName("w_dlg_box");
    m_dialogue->hide();

    m_toasts = new QWidget(this);
    m_toasts->setObjectName("w_acq");
    // The column spans the full width of the layer, so it must not take presses itself.
    m_toasts->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_toasts->hide();

    m_hud = new WorldHudButtons(this);
    m_hud->setObjectName("w_hud");
    m_hud->setInputs({[this] {
                          m_hub._showInventory = true;
                          m_hub._rebuild();
                      },
                      [this] {
                          m_hub._showCards = true;
                          m_hub._rebuild();
                      },
                      [this] {
                          m_hub._showMenu = true;
                          m_hub._rebuild();
                      }});
    m_hud->hide();

    // Comes after the children are made, because a resize leads to layoutChildren(), which uses
    // them without null checks. Without a parent there is nothing to follow, and the size is left
    // to the owner.
    if (parent != nullptr) {
        m_followed = parent;
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // The signal reports only later changes, so the first state is fetched by hand.
    connect(&m_hub, &WorldMapTestScreenState::changed, this, &WorldMapOverlays::refresh);
    refresh();
}

WorldMapOverlays::~WorldMapOverlays() {
    // The QPointer turns null when the parent is destroyed, so the filter is removed only from a
    // widget that still exists.
    if (m_followed) {
        m_followed->removeEventFilter(this);
    }
}

void WorldMapOverlays::refresh() {
    const StoryBeatPtr beat = m_hub._currentBeat();
    refreshStatus(beat);
    refreshPrompt(beat);
    refreshDialogue(beat);
    refreshToasts();
    refreshHud(beat);
    // Last, because the layout depends on which parts were just shown and on the size hints of
    // their new contents.
    layoutChildren();
}

void WorldMapOverlays::refreshStatus(const StoryBeatPtr& beat) {
    const bool shown = m_hub._zone != nullptr && beat == nullptr;
    if (shown) {
        WorldStatusInputs inputs;
        inputs.planet = m_hub._zone->planet;
        inputs.timeOfDay = m_hub._timeOfDay();
        inputs.date = m_hub._dateDisplay();
        inputs.duelLevel = m_hub._duelProgress.level;
        inputs.money = m_hub._moneyDisplay();
        inputs.deckName = m_hub._activeDeck;
        inputs.hp = m_hub._vitals.hp;
        inputs.maxHp = m_hub._vitals.maxHp;
        inputs.mana = m_hub._vitals.mana;
        inputs.maxMana = m_hub._vitals.maxMana;
        m_status->setInputs(inputs);
    }
    m_status->setVisible(shown);
}

void WorldMapOverlays::refreshPrompt(const StoryBeatPtr& /*beat*/) {
    // Decided by the hub's list of beats itself, not by the beat passed in.
    const bool shown = m_hub._nearby != nullptr && m_hub._beats.empty();
    if (shown) {
        m_prompt->setLabel(QString::fromStdString(m_hub._nearby->promptLabel()));
    }
    m_prompt->setVisible(shown);
}

void WorldMapOverlays::refreshDialogue(const StoryBeatPtr& beat) {
    if (!beat) {
        m_barrier->hide();
        m_dialogue->hide();
        return;
    }
    const JsonValue variables(m_hub._world.vars.get());
    if (overlaysIsChoice(beat)) {
        // A choice beat without a list is shown as one with no options.
        const StoryChoiceList choices = beat->choices ? *beat->choices : StoryChoiceList{};
        auto onSelected = [this](int index) { m_hub._pickChoice(index); };
        if (m_panel == nullptr) {
            m_panel = new ChoicePanel(beat, choices, onSelected, m_hub._world.flags, variables, m_dialogue);
        } else {
            m_panel->setInputs(beat, choices, onSelected, m_hub._world.flags, variables);
        }
        m_panel->show();
        // Exactly one of the two stays unhidden in the slot. layoutChildren() relies on this to
        // tell which one sets the placement.
        if (m_box != nullptr) {
            m_box->hide();
        }
    } else {
        auto onComplete = [this] { m_hub._advanceBeat(); };
        if (m_box == nullptr) {
            m_box = new DialogueBox(beat, onComplete, variables, m_dialogue, m_timers, DialogueBox::kCharacterDelayMs,
                                    m_ticker);
        } else {
            m_box->setInputs(beat, onComplete, variables);
        }
        m_box->show();
        if (m_panel != nullptr) {
            m_panel->hide();
        }
    }
    m_barrier->show();
    m_dialogue->show();
}

void WorldMapOverlays::refreshToasts() {
    const std::vector<Acquisition>& gains = m_hub._acquisitions;
    // Matches the toasts to the hub's gains by id. With toasts 1 and 2 up and gains 2 and 3 held,
    // toast 1 is retired, 2 gets new inputs in place and 3 is made.
    std::set<int64_t> wanted;
    for (const Acquisition& gain : gains) {
        wanted.insert(gain.id);
    }
    for (auto it = m_toastById.begin(); it != m_toastById.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        // It may be the toast whose end is being reported right now.
        retireWidget(it->second);
        it = m_toastById.erase(it);
    }
    for (const Acquisition& gain : gains) {
        const int64_t id = gain.id;
        // Captures the id by value, not the gain: the vector it sits in may have changed long
        // before the toast ends.
        auto onDone = [this, id] {
            std::erase_if(m_hub._acquisitions, [id](const Acquisition& shown) { return shown.id == id; });
            m_hub._rebuild();
        };
        const auto found = m_toastById.find(id);
        if (found == m_toastById.end()) {
            auto* toast = new AcquisitionToast(gain, onDone, m_toasts, m_ticker);
            // A child added to a parent that is already visible stays hidden until shown
            // explicitly.
            toast->show();
            m_toastById.emplace(id, toast);
        } else {
            found->second->setInputs(gain, onDone);
        }
    }
    m_toasts->setVisible(!gains.empty());
}

void WorldMapOverlays::refreshHud(const StoryBeatPtr& beat) {
    const WorldMapTestScreenState& hub = m_hub;
    const bool overlayOpen = hub._showInventory || hub._showCards || hub._showAlchemy || hub._showMenu ||
                             hub._showSettings || hub._showConfidants || hub._previewCard != nullptr ||
                             hub._duelResult.has_value() || hub._shop.has_value();
    m_hud->setVisible(beat == nullptr && !overlayOpen);
}

void WorldMapOverlays::layoutChildren() {
    const QSize area = size();
    // isHidden() rather than isVisible(), here and below: it reports the child's own flag, while
    // isVisible() is false for every child until the layer itself is on screen.
    if (!m_status->isHidden()) {
        // Leaves at least 10 px on each side. With an area 400 wide and a hint of 500, the width
        // is 380 and x is 10. The height is then asked for that final width, not taken from the
        // hint.
        const int width = std::min(m_status->sizeHint().width(), std::max(0, area.width() - 2 * kStatusTop));
        m_status->setGeometry((area.width() - width) / 2, kStatusTop, width, m_status->heightForWidth(width));
    }
    if (!m_prompt->isHidden()) {
        const QSize hint = m_prompt->sizeHint();
        const int width = std::min(hint.width(), area.width());
        m_prompt->setGeometry((area.width() - width) / 2, area.height() - kPromptBottom - hint.height(), width,
                              hint.height());
    }
    if (!m_barrier->isHidden()) {
        m_barrier->setGeometry(rect());
        const double scale = storyUiScale(area);
        QRect placed;
        if (m_panel != nullptr && !m_panel->isHidden()) {
            m_panel->setUiScale(scale);
            placed = m_panel->placementIn(area, scale);
        } else if (m_box != nullptr) {
            m_box->setUiScale(scale);
            placed = DialogueBox::placementIn(area, scale);
        }
        m_dialogue->setGeometry(placed);
        // Both get the slot's full size at its origin, the hidden one included.
        for (QWidget* shown : {static_cast<QWidget*>(m_panel), static_cast<QWidget*>(m_box)}) {
            if (shown != nullptr) {
                shown->setGeometry(QRect(QPoint(0, 0), placed.size()));
            }
        }
    }
    layoutToasts();
    if (!m_hud->isHidden()) {
        const QSize hint = m_hud->sizeHint();
        m_hud->setGeometry(area.width() - kHudRight - hint.width(), area.height() - kHudBottom - hint.height(),
                           hint.width(), hint.height());
    }
    // The mask is built from the children's geometry, so it must follow every placement above.
    updateMask();
}

void WorldMapOverlays::layoutToasts() {
    if (m_toasts->isHidden()) {
        return;
    }
    // A toast's widget holds room for its shadow and slide around the panel: the panels stand
    // kToastTop from the top and kToastGap apart.
    const int room = AcquisitionToast::kMargin;
    const int across = width();
    int y = 0;
    int bottom = 0;
    for (const Acquisition& gain : m_hub._acquisitions) {
        const auto found = m_toastById.find(gain.id);
        if (found == m_toastById.end()) {
            continue;
        }
        const QSize hint = found->second->sizeHint();
        found->second->setGeometry((across - hint.width()) / 2, y, hint.width(), hint.height());
        bottom = y + hint.height();
        // The step overlaps the empty margins of neighbouring toasts. If the margin were 10 and a
        // hint 60 high, the next y would be 60 - 20 + 8 = 48: the first panel ends at 50 and the
        // second starts at 58, 8 px apart.
        y += hint.height() - 2 * room + kToastGap;
    }
    m_toasts->setGeometry(0, kToastTop - room, across, bottom);
}

void WorldMapOverlays::updateMask() {
    // The mask clips painting as well as presses, so it holds every visible part. The parts that
    // let the pointer through (the status bar, the toasts) hand a press to this layer, which
    // leaves it to the widget below; only the toasts themselves count of their full-width column.
    QRegion region;
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isHidden()) {
            continue;
        }
        if (child == m_toasts) {
            for (const auto& [id, toast] : m_toastById) {
                // A toast's geometry is relative to the column, so it is moved into the layer's
                // coordinates.
                region += toast->geometry().translated(m_toasts->pos());
            }
            continue;
        }
        region += child->geometry();
    }
    // An empty mask would mean no mask at all: with nothing shown, presses pass through whole.
    setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    // The second test is true when the parts cover the whole layer, as the barrier does during a
    // dialogue. A mask would then cut nothing.
    if (region.isEmpty() || (QRegion(rect()) - region).isEmpty()) {
        clearMask();
    } else {
        setMask(region);
    }
}

bool WorldMapOverlays::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_followed && event->type() == QEvent::Resize) {
        setGeometry(m_followed->rect());
    }
    // The resize is only observed: the base result lets the parent handle its own event as usual.
    return QWidget::eventFilter(watched, event);
}

void WorldMapOverlays::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

} // namespace zd
