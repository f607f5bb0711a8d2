/*
 * Puts the beat a StoryController is waiting on over a scene: portrait cards, a dialogue box or a
 * choice panel, and a dark veil behind them if asked for. The controller's change signal runs
 * rebuild, which either clears the display or matches the widgets to the beat, then lays them out
 * and cuts the overlay's mask to their rectangles. Taps and choices go back to the controller
 * through callbacks, and the next change signal closes the loop. Widgets are kept while the beat
 * object or character id is the same, so typing and fades survive a rebuild. Portraits and their
 * spots lie in two parallel lists that must be filled together, before the layout reads them.
 */
#include "screens/story/widgets/dialogue_overlay.h"

#include "game/story/story_controller.h"
#include "screens/story/widgets/choice_panel.h"
#include "screens/story/widgets/dialogue_box.h"
#include "widgets/material_icons.h"
#include "widgets/retired_widget.h"
#include "widgets/shadow_paint.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVariantAnimation>

#include <algorithm>
#include <array>

namespace zd {

namespace {

constexpr double kPortraitDimmed = 0.7;
constexpr int kPortraitFadeMs = 200;
constexpr int kPortraitEdge = 20;
// The gap under the cards at a scale of 1. The dialogue box with its tag and margin takes 124 + 32
// + 16 = 172 pixels from the bottom, so a card ends 28 pixels above it. A taller box needs a
// larger lift.
constexpr int kPortraitLift = 200;
constexpr double kPortraitCornerRadius = 16;

// The veil behind the portraits and the box: black at 30 %, never in the pointer's way.
class DialogueDimLayer : public QWidget {
public:
    explicit DialogueDimLayer(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("dialogueDimLayer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.3)));
    }
};

// One character's look under up to two ids. The ids must be written in lower case, because the
// lookup lower-cases only the id it is given; an unused second slot is null and skipped.
struct PortraitLook {
    const char* ids[2];
    char16_t icon;
    QRgb color;
};

// Built on the first call and kept for the program's life, so pointers into it stay valid. The
// array's size has to grow with a new row; a size larger than the rows would leave entries whose
// null ids match nothing.
const std::array<PortraitLook, 7>& portraitLooks() {
    static const std::array<PortraitLook, 7> looks{{
        {{"empress", "the_empress"}, MaterialIcons::localFlorist, 0xFF9C27B0},
        {{"eris", nullptr}, MaterialIcons::autoAwesome, 0xFF2196F3},
        {{"fool", "the_fool"}, MaterialIcons::sentimentVerySatisfied, 0xFFFFC107},
        {{"magician", "the_magician"}, MaterialIcons::autoFixHigh, 0xFFF44336},
        // The academy's scout on Hearthmoor's green, in the slate blue of his figure on the map.
        {{"brannoc", nullptr}, MaterialIcons::shield, 0xFF6A7A9A},
        // The keeper of the Whisperwood, in a lighter shade of the moss green he wears on the map.
        {{"warden", nullptr}, MaterialIcons::park, 0xFF6E9A62},
        // The card player of the docks, in a brighter brass than his coat on the map.
        {{"sharper", nullptr}, MaterialIcons::casino, 0xFFC09A5A},
    }};
    return looks;
}

// Null means the character has no row, and callers supply their own fallback. Case is ignored:
// "The_Fool" becomes "the_fool" and matches the second id of its row.
const PortraitLook* portraitLookOf(const QString& characterId) {
    const QString key = characterId.toLower();
    for (const PortraitLook& look : portraitLooks()) {
        for (const char* id : look.ids) {
            if (id != nullptr && key == QLatin1String(id)) {
                return &look;
            }
        }
    }
    return nullptr;
}

} // namespace

// The opacity starts at its final value, so a new card appears at once at 1.0 or 0.7. Only a later
// change of speaker, through setInputs, fades.
CharacterPortrait::CharacterPortrait(QString characterId, QString expression, bool isSpeaking, QWidget* parent)
    : QWidget(parent), m_id(std::move(characterId)), m_expression(std::move(expression)), m_isSpeaking(isSpeaking),
      m_opacity(isSpeaking ? 1.0 : kPortraitDimmed) {
    setObjectName(QStringLiteral("CharacterPortrait"));
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kPortraitFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
}

void CharacterPortrait::setInputs(QString expression, bool isSpeaking) {
    if (expression != m_expression) {
        m_expression = std::move(expression);
        update();
    }
    // Each rebuild that keeps the card comes through here, whatever changed in the story. Without
    // this return a fade under way would start over each time.
    if (isSpeaking == m_isSpeaking) {
        return;
    }
    m_isSpeaking = isSpeaking;
    m_fade->stop();
    // Starts from the opacity now on screen, not from the other end, so a change of speaker in
    // mid-fade does not jump: a card caught at 0.85 on its way up goes from 0.85 back down to 0.7.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(isSpeaking ? 1.0 : kPortraitDimmed);
    m_fade->start();
    update();
}

void CharacterPortrait::setUiScale(double scale) {
    m_scale = std::max(0.1, scale);
    update();
}

void CharacterPortrait::setCovered(bool covered) {
    if (covered != m_covered) {
        m_covered = covered;
        update();
    }
}

// The widget's rectangle for a card: the card grown on all sides by room for the glow, which would
// otherwise be clipped at the widget's edge. cardRect undoes this with the same rounding, so both
// must see the same scale. With a room of 10, a card 100 wide gets a widget 120 wide, and cardRect
// finds the 100 again.
QRect CharacterPortrait::rectForCard(const QRect& card) const {
    const int room = qRound(kGlowRoom * m_scale);
    return card.adjusted(-room, -room, room, room);
}

QRect CharacterPortrait::cardRect() const {
    const int room = qRound(kGlowRoom * m_scale);
    return rect().adjusted(room, room, -room, -room);
}

char16_t CharacterPortrait::characterIcon(const QString& characterId) {
    const PortraitLook* look = portraitLookOf(characterId);
    return look != nullptr ? look->icon : MaterialIcons::person;
}

QColor CharacterPortrait::characterColor(const QString& characterId) {
    const PortraitLook* look = portraitLookOf(characterId);
    return QColor::fromRgba(look != nullptr ? look->color : 0xFF9E9E9E);
}

// Empty parts are dropped, so doubled or leading underscores leave no stray blanks: "the__EMPRESS"
// gives "The Empress". An empty id gives an empty name.
QString CharacterPortrait::formatName(const QString& characterId) {
    QString spaced = characterId;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    QStringList words;
    for (const QString& word : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        words << word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

void CharacterPortrait::paintEvent(QPaintEvent*) {
    // A card hidden behind another at the same spot paints nothing, else its glow and edges would
    // show around or through the card above. The widget itself stays, ready to be uncovered.
    if (m_covered) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QColor color = characterColor(m_id);
    const QRectF card = cardRect();
    const double radius = kPortraitCornerRadius * m_scale;

    if (m_isSpeaking) {
        QColor glow = color;
        glow.setAlphaF(0.5);
        paintBoxShadow(painter, card, radius, BoxShadow{glow, QPointF(0, 0), 20 * m_scale, 5 * m_scale});
    }
    // The card's own dark ground under the tint, so the glow does not show through it.
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    painter.fillPath(shape, QColor(0xFF101018));
    QColor tint = color;
    tint.setAlphaF(0.3);
    painter.fillPath(shape, tint);
    if (m_isSpeaking) {
        // A pen is centred on its path, so the rectangle is drawn in by half the width. At a scale
        // of 1 the 3-pixel border moves in by 1.5 and lies wholly inside the card.
        const double border = 3 * m_scale;
        painter.setPen(QPen(color, border));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
    }

    // Icon, name and expression, one under the other in the middle of the card.
    const double icon = 80 * m_scale;
    QFont name = font();
    name.setPixelSize(std::max(1, qRound(16 * m_scale)));
    name.setBold(true);
    QFont expression = font();
    expression.setPixelSize(std::max(1, qRound(12 * m_scale)));
    expression.setItalic(true);
    const double gap = 8 * m_scale;
    const double nameHeight = QFontMetricsF(name).height();
    const double expressionHeight = QFontMetricsF(expression).height();
    // The resting face says nothing worth a line under the name.
    const bool showsExpression = !m_expression.isEmpty() && m_expression != QLatin1String(kRestingExpression);
    // The block's full height is needed first to centre it. At a scale of 1, with a name 20 high
    // and an expression 15 high, it is 80 + 8 + 20 + 4 + 15 = 127 and starts 63.5 above the card's
    // centre; without an expression it is 108 and starts 54 above.
    const double total = icon + gap + nameHeight + (showsExpression ? gap / 2 + expressionHeight : 0.0);
    double y = card.center().y() - total / 2;
    MaterialIcons::paint(painter, characterIcon(m_id), QRectF(card.center().x() - icon / 2, y, icon, icon), icon,
                         color);
    y += icon + gap;
    const QRectF textBox(card.left() + gap, y, card.width() - 2 * gap, nameHeight);
    painter.setFont(name);
    painter.setPen(color);
    painter.drawText(textBox, Qt::AlignCenter,
                     QFontMetrics(name).elidedText(formatName(m_id), Qt::ElideRight, qRound(textBox.width())));
    if (!showsExpression) {
        return;
    }
    y += nameHeight + gap / 2;
    QColor faded = color;
    faded.setAlphaF(0.7);
    painter.setFont(expression);
    painter.setPen(faded);
    painter.drawText(QRectF(textBox.left(), y, textBox.width(), expressionHeight), Qt::AlignCenter,
                     QFontMetrics(expression).elidedText(m_expression, Qt::ElideRight, qRound(textBox.width())));
}

DialogueOverlay::DialogueOverlay(StoryController& controller, bool dimBackground, QWidget* parent, TimerSource* timers,
                                 Ticker* ticker)
    : QWidget(parent), m_controller(&controller), m_dimBackground(dimBackground), m_timers(timers), m_ticker(ticker) {
    setObjectName(QStringLiteral("DialogueOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    if (m_dimBackground) {
        // A sibling under the overlay, so that the overlay can leave the pointer to what lies
        // beneath everywhere but on its box and cards while the veil still covers the area.
        m_dim = new DialogueDimLayer(parent != nullptr ? parent : this);
        m_dim->hide();
    }
    if (parent != nullptr) {
        setGeometry(parent->rect());
        // The overlay is not in a layout, so it watches its parent's resize events to keep
        // covering it.
        parent->installEventFilter(this);
    }
    connect(&controller, &StoryController::changed, this, &DialogueOverlay::rebuild);
    // The signal tells only of later changes; a beat already waiting is picked up here.
    rebuild();
}

DialogueOverlay::~DialogueOverlay() {
    // A veil that is the parent's child does not go with the overlay and would stay on the scene,
    // so it is deleted by hand. One that is the overlay's own child is left to Qt's ownership.
    if (m_dim != nullptr && m_dim->parent() != this) {
        delete m_dim;
    }
}

bool DialogueOverlay::event(QEvent* event) {
    if (event->type() == QEvent::ZOrderChange && m_dim != nullptr && m_dim->parentWidget() == parentWidget()) {
        // Raising or lowering the overlay moves it alone among its siblings. The veil is put back
        // directly beneath it, or it could end up above the overlay or under other widgets.
        m_dim->stackUnder(this);
    }
    return QWidget::event(event);
}

bool DialogueOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    // The event is only observed: the base filter lets it through, so the parent still handles its
    // own resize.
    return QWidget::eventFilter(watched, event);
}

void DialogueOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

// Ends in a state rebuild can start from again. The box and panel pointers are set to null because
// the layout and the mask use them as the sign that one is shown.
void DialogueOverlay::clearBeat() {
    retireWidget(m_box);
    m_box = nullptr;
    retireWidget(m_panel);
    m_panel = nullptr;
    // The cards wait hidden for the next beat: a story clears its wait between two lines, and a
    // card kept across that gap fades when the speaker changes instead of starting over.
    for (CharacterPortrait* portrait : m_portraits) {
        portrait->hide();
    }
    if (m_dim != nullptr) {
        m_dim->hide();
    }
    // Nothing shown: every press passes through.
    clearMask();
    // Without a mask the whole overlay would catch presses, so this attribute has to go with
    // clearMask. rebuild switches it off when a beat is shown.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

// Runs on each change signal, not just when the beat changes, so it must be harmless to repeat. A
// choice beat without choices falls to the dialogue box, which keeps a way to go on.
void DialogueOverlay::rebuild() {
    StoryController* controller = m_controller.data();
    const StoryBeatPtr beat = controller != nullptr ? controller->currentBeat() : nullptr;
    if (controller == nullptr || !controller->isWaitingForInput || beat == nullptr) {
        clearBeat();
        return;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (m_dim != nullptr) {
        m_dim->show();
        if (m_dim->parentWidget() == parentWidget()) {
            m_dim->stackUnder(this);
        }
    }
    rebuildPortraits();

    const StoryState& state = controller->storyState;
    if (beat->type == BeatType::choice && beat->choices) {
        retireWidget(m_box);
        m_box = nullptr;
        auto onSelected = [this](int index) {
            if (m_controller) {
                m_controller->selectChoice(index);
            }
        };
        // The same beat object is meant, not equal content. A panel for that object only takes new
        // flags, variables and callback; another object gets a new panel, even with the same
        // choices.
        if (m_panel != nullptr && m_panel->beat() == beat) {
            m_panel->setInputs(beat, *beat->choices, onSelected, state.flags, state.variables);
        } else {
            retireWidget(m_panel);
            m_panel = new ChoicePanel(beat, *beat->choices, onSelected, state.flags, state.variables, this);
            m_panel->show();
        }
    } else {
        retireWidget(m_panel);
        m_panel = nullptr;
        auto onComplete = [this] {
            // The controller may be gone by the time the player taps, so the callback looks again
            // instead of keeping the pointer rebuild read.
            if (m_controller) {
                m_controller->advanceDialogue();
            }
        };
        if (m_box != nullptr && m_box->beat() == beat) {
            m_box->setInputs(beat, onComplete, state.variables);
        } else {
            // A new beat gets a new box, so every beat types once.
            retireWidget(m_box);
            m_box = new DialogueBox(beat, onComplete, state.variables, this, m_timers, DialogueBox::kCharacterDelayMs,
                                    m_ticker);
            m_box->show();
        }
    }
    // New widgets have no scale or place yet and the card list may have changed, so this comes
    // after all of them are settled.
    layoutChildren();
}

// Characters for which the function answers true get no card, so they are not shown twice. It is
// asked only during a rebuild, hence the one here. An empty function leaves no character out.
void DialogueOverlay::setShownOnStage(std::function<bool(const std::string& characterId)> shownOnStage) {
    m_shownOnStage = std::move(shownOnStage);
    rebuild();
}

// Needs a live controller, which rebuild has checked. It lists the cards wanted, matches them to
// those already there by id, then retires what is left over.
void DialogueOverlay::rebuildPortraits() {
    const StoryController* controller = m_controller.data();
    const std::optional<StoryPlaybackState>& playback = controller->playbackState;
    std::optional<std::string> speaker;
    // An index outside the queue leaves the speaker unset, and then all cards are dimmed.
    if (playback && playback->beatIndex >= 0 &&
        static_cast<std::size_t>(playback->beatIndex) < playback->beatQueue.size()) {
        const StoryBeatPtr& current = playback->beatQueue[static_cast<std::size_t>(playback->beatIndex)];
        if (current != nullptr) {
            speaker = current->speaker;
        }
    }

    struct Wanted {
        QString id;
        QString expression;
        bool speaking;
        int spot;
    };
    std::vector<Wanted> wanted;
    static const std::array<const char*, 3> kSpots = {"left", "center", "right"};
    // Going spot by spot puts cards of one spot next to each other, which the covering test below
    // relies on. With a on the left, b in the centre and c on the left, the order is a, c, b. A
    // character at any other position gets no card.
    for (int spot = 0; spot < static_cast<int>(kSpots.size()); ++spot) {
        if (!playback) {
            break;
        }
        for (const auto& [id, character] : playback->visibleCharacters) {
            if (m_shownOnStage && m_shownOnStage(id)) {
                continue;
            }
            if (character.position == kSpots[static_cast<std::size_t>(spot)]) {
                wanted.push_back({QString::fromStdString(id), QString::fromStdString(character.expression),
                                  speaker.has_value() && *speaker == id, spot});
            }
        }
    }

    // Keep the cards of characters still on stage (so a change of speaker fades), drop the others,
    // and stack them in the order wanted: the later of one spot above the earlier.
    std::vector<CharacterPortrait*> kept;
    for (const Wanted& want : wanted) {
        CharacterPortrait* portrait = nullptr;
        for (CharacterPortrait*& old : m_portraits) {
            if (old != nullptr && old->characterId() == want.id) {
                portrait = old;
                // A card taken over is struck from the old list, so the loop that retires the
                // remainder does not touch it.
                old = nullptr;
                break;
            }
        }
        if (portrait == nullptr) {
            portrait = new CharacterPortrait(want.id, want.expression, want.speaking, this);
            portrait->show();
        } else {
            portrait->setInputs(want.expression, want.speaking);
            portrait->show();
        }
        kept.push_back(portrait);
    }
    for (CharacterPortrait* old : m_portraits) {
        retireWidget(old);
    }
    m_portraits = std::move(kept);
    m_portraitSpots.clear();
    for (const Wanted& want : wanted) {
        m_portraitSpots.push_back(want.spot);
    }
    for (std::size_t i = 0; i < m_portraits.size(); ++i) {
        m_portraits[i]->raise();
        // Only the last card of a run at one spot is painted. Spots 0, 0, 2 give covered, shown,
        // shown.
        const bool covered = i + 1 < m_portraits.size() && m_portraitSpots[i + 1] == m_portraitSpots[i];
        m_portraits[i]->setCovered(covered);
    }
}

// Places everything from the overlay's size, so it can run again at any time. An area of 1920 ×
// 1080 has a scale of 1.5: the side cards stand 30 pixels from the edge and end 300 above the
// bottom.
void DialogueOverlay::layoutChildren() {
    m_scale = storyUiScale(size());
    if (m_dim != nullptr) {
        // A sibling veil is placed in the parent's coordinates, a child veil in the overlay's own,
        // where the origin is 0, 0.
        m_dim->setGeometry(m_dim->parentWidget() == parentWidget() ? geometry() : rect());
    }
    const int cardWidth = qRound(CharacterPortrait::kCardWidth * m_scale);
    const int cardHeight = qRound(CharacterPortrait::kCardHeight * m_scale);
    const int edge = qRound(kPortraitEdge * m_scale);
    const int bottom = height() - qRound(kPortraitLift * m_scale);
    for (std::size_t i = 0; i < m_portraits.size(); ++i) {
        CharacterPortrait* portrait = m_portraits[i];
        int left = edge;
        if (m_portraitSpots[i] == 1) {
            left = (width() - cardWidth) / 2;
        } else if (m_portraitSpots[i] == 2) {
            left = width() - edge - cardWidth;
        }
        // The scale goes first: rectForCard works out the glow's room from it.
        portrait->setUiScale(m_scale);
        portrait->setGeometry(portrait->rectForCard(QRect(left, bottom - cardHeight, cardWidth, cardHeight)));
    }
    if (m_box != nullptr) {
        m_box->setUiScale(m_scale);
        m_box->setGeometry(DialogueBox::placementIn(size(), m_scale));
        // rebuildPortraits has just raised the cards, so the box must be raised after them to stay
        // on top where they meet.
        m_box->raise();
    }
    if (m_panel != nullptr) {
        m_panel->setUiScale(m_scale);
        m_panel->setGeometry(m_panel->placementIn(size(), m_scale));
        m_panel->raise();
    }
    // Last, because the mask is made from the geometries set above.
    updateMask();
}

// The mask limits both painting and the pointer: outside these rectangles, presses reach the
// widgets beneath. It is made of whole widget rectangles, so a card's glow margin belongs to it;
// leaving that out would cut the glow off.
void DialogueOverlay::updateMask() {
    if (!isShowingBeat()) {
        return;
    }
    if (m_dim != nullptr && m_dim->parentWidget() == this) {
        // Without a parent to lie in, the veil is the overlay's own child and takes the whole area.
        clearMask();
        return;
    }
    QRegion region;
    for (CharacterPortrait* portrait : m_portraits) {
        region += portrait->geometry();
    }
    if (m_box != nullptr) {
        region += m_box->geometry();
    }
    if (m_panel != nullptr) {
        region += m_panel->geometry();
    }
    setMask(region);
}

} // namespace zd
