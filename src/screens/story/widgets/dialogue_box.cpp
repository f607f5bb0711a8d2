#include "screens/story/widgets/dialogue_box.h"

#include "game/story/story_variables.h"
#include "navigation/navigator.h"
#include "platform/log.h"
#include "platform/timer_source.h"
#include "screens/story/widgets/character_sprite.h"
#include "widgets/animation_clock.h"
#include "widgets/material_icons.h"
#include "widgets/opacity_layer.h"
#include "widgets/ticker.h"

#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zd {

namespace {

constexpr QRgb kDialogueUnknownGrey = 0xFF616161;
constexpr QRgb kDialogueNarratorBorder = 0xFF757575;
constexpr double kDialogueSpeakerLightness = 0.35;
constexpr double kDialogueCornerRadius = 12;
constexpr int kDialogueMarkerSize = 28;

// The continue marker's pulse: this many opacities from faint to full and back. Each shows for
// 1/16 of a half-second sweep (about 31 ms), so the arrow repaints at most 32 times a second, on
// paced frames, instead of every display frame, in steps of 4 % opacity that the eye cannot tell
// from a smooth sweep.
constexpr int kDialogueMarkerLevels = 16;

// The continue marker: the down arrow, drawn at the opacity the box gives it. The arrow is laid
// out once per size and device pixel ratio and copied at each opacity.
class DialogueContinueMarker : public OpacityLayer {
public:
    explicit DialogueContinueMarker(QWidget* parent) : OpacityLayer(0, parent) {}

protected:
    void paintAt(QPainter& painter, double opacity) override {
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        if (m_arrow.size() != pixels || m_arrow.devicePixelRatio() != ratio) {
            m_arrow = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_arrow.setDevicePixelRatio(ratio);
            m_arrow.fill(Qt::transparent);
            QPainter arrow(&m_arrow);
            MaterialIcons::paint(arrow, MaterialIcons::keyboardArrowDown, rect(), std::min(width(), height()),
                                 QColor(Qt::white));
        }
        painter.setOpacity(opacity);
        painter.drawImage(QPointF(0, 0), m_arrow);
    }

private:
    QImage m_arrow;
};

// Leaves out the text's paint where the region asked for holds none of its lines: the continue
// marker's box touches the text's last row, and each blink would otherwise lay the whole line out
// again to draw nothing there. The lines' box is measured once per text, font and size, and
// grown by a line's height on every side for glyphs that reach past their advance.
class DialogueTextPaintFilter : public QObject {
public:
    explicit DialogueTextPaintFilter(QLabel* label) : QObject(label), m_label(label) {
        label->installEventFilter(this);
    }

    int64_t paints() const { return m_paints; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_label || event->type() != QEvent::Paint) {
            return false;
        }
        // A frame or a filled background would paint outside the lines.
        if (m_label->frameShape() == QFrame::NoFrame && !m_label->autoFillBackground() &&
            !static_cast<QPaintEvent*>(event)->region().intersects(linesBox())) {
            return true;
        }
        ++m_paints;
        return false;
    }

private:
    QRect linesBox() {
        const QRect area = m_label->contentsRect();
        int flags = static_cast<int>(QStyle::visualAlignment(m_label->layoutDirection(), m_label->alignment()));
        if (m_label->wordWrap()) {
            flags |= Qt::TextWordWrap;
        }
        const QString text = m_label->text();
        const QFont font = m_label->font();
        if (text != m_measuredText || font != m_measuredFont || area != m_measuredArea || flags != m_measuredFlags) {
            m_measuredText = text;
            m_measuredFont = font;
            m_measuredArea = area;
            m_measuredFlags = flags;
            if (text.isEmpty()) {
                m_linesBox = QRect();
            } else {
                const QFontMetrics metrics(font);
                const int reach = metrics.height();
                m_linesBox = metrics.boundingRect(area, flags, text).adjusted(-reach, -reach, reach, reach);
            }
        }
        return m_linesBox;
    }

    QLabel* m_label;
    QString m_measuredText;
    QFont m_measuredFont;
    QRect m_measuredArea;
    int m_measuredFlags = -1;
    QRect m_linesBox;
    int64_t m_paints = 0;
};

// The id with "_" as blanks, each word capitalised and the rest of it lower-cased.
QString dialogueCapitalisedWords(const QString& id) {
    QString spaced = id;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    QStringList words;
    for (const QString& word : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        words << word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

QString dialogueSpeakerOf(const StoryBeat* beat) {
    return beat != nullptr && beat->speaker ? QString::fromStdString(*beat->speaker) : QString();
}

} // namespace

double storyUiScale(QSize area) {
    if (area.isEmpty()) {
        return 1.0;
    }
    return std::max(0.6, std::min(area.width() / 1280.0, area.height() / 720.0));
}

DialogueBox::DialogueBox(StoryBeatPtr beat, std::function<void()> onComplete, JsonValue variables, QWidget* parent,
                         TimerSource* timers, int characterDelayMs, Ticker* ticker)
    : QWidget(parent), m_beat(std::move(beat)), m_onComplete(std::move(onComplete)), m_variables(std::move(variables)),
      m_timers(timers != nullptr ? *timers : TimerSource::real()), m_characterDelayMs(std::max(1, characterDelayMs)) {
    setObjectName(QStringLiteral("DialogueBox"));
    setFocusPolicy(Qt::StrongFocus);
    // A message never hides the line being read.
    Navigator::keepSnackBarClear(this);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    m_tag = new QLabel(this);
    m_tag->setObjectName(QStringLiteral("dialogueSpeakerTag"));
    m_tag->setTextFormat(Qt::PlainText);
    m_tag->setAlignment(Qt::AlignCenter);
    m_tag->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("dialogueText"));
    // Story text is shown as written, never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_textPaints = new DialogueTextPaintFilter(m_text);

    m_marker = new DialogueContinueMarker(this);
    m_marker->setObjectName(QStringLiteral("dialogueContinueMarker"));

    Ticker& frames = ticker != nullptr ? *ticker : Ticker::instance();
    m_blink = new AnimationClock(std::chrono::milliseconds(500), this, frames);
    // The pulse takes its next step on a paced frame, in the repaint the scene behind the box
    // takes its own clock's changes in.
    connect(m_blink, &AnimationClock::changed, this, [this, ticker = &frames] {
        if (ticker->isPacedFrame()) {
            static_cast<DialogueContinueMarker*>(m_marker)->setOpacity(markerOpacity());
        }
    });
    m_blink->repeat(true);

    applyLook();
    startTypewriter();
}

DialogueBox::~DialogueBox() = default;

void DialogueBox::setInputs(StoryBeatPtr beat, std::function<void()> onComplete, JsonValue variables) {
    m_onComplete = std::move(onComplete);
    m_variables = std::move(variables);
    if (beat.get() == m_beat.get()) {
        return;
    }
    m_beat = std::move(beat);
    applyLook();
    startTypewriter();
    m_focusAfterPaint = true;
    update();
}

void DialogueBox::setUiScale(double scale) {
    scale = std::max(0.1, scale);
    if (scale == m_scale) {
        return;
    }
    m_scale = scale;
    applyLook();
    layoutChildren();
    update();
}

QRect DialogueBox::placementIn(QSize area, double scale) {
    const int margin = qRound(kMargin * scale);
    const int height = qRound((kTagHeight + kBoxHeight) * scale);
    return QRect(margin, area.height() - margin - height, std::max(0, area.width() - 2 * margin), height);
}

QString DialogueBox::displayedText() const { return m_text->text(); }

int64_t DialogueBox::textPaintCount() const {
    return static_cast<const DialogueTextPaintFilter*>(m_textPaints)->paints();
}

bool DialogueBox::hasTag() const {
    return m_beat != nullptr && m_beat->type != BeatType::narrator && !dialogueSpeakerOf(m_beat.get()).isEmpty();
}

QString DialogueBox::tagText() const {
    return hasTag() ? formatSpeakerName(dialogueSpeakerOf(m_beat.get())) : QString();
}

QColor DialogueBox::tagColor() const { return speakerColor(dialogueSpeakerOf(m_beat.get())); }

QColor DialogueBox::borderColor() const {
    if (m_beat != nullptr && m_beat->type == BeatType::narrator) {
        return QColor::fromRgba(kDialogueNarratorBorder);
    }
    return speakerColor(dialogueSpeakerOf(m_beat.get()));
}

bool DialogueBox::isTextItalic() const { return m_beat != nullptr && m_beat->type == BeatType::narrator; }

double DialogueBox::markerOpacity() const {
    if (m_isTyping) {
        return 0;
    }
    // Pulses between a faint and a full arrow, in even steps.
    const double level =
        std::min(std::floor(m_blink->value() * kDialogueMarkerLevels), double{kDialogueMarkerLevels - 1});
    return 0.35 + 0.65 * level / (kDialogueMarkerLevels - 1);
}

QRect DialogueBox::boxRect() const {
    const int tag = qRound(kTagHeight * m_scale);
    return QRect(0, tag, width(), std::max(0, height() - tag));
}

QString DialogueBox::formatSpeakerName(const QString& speaker) {
    const QString name = CharacterMetadata::getMetadata(speaker).displayName;
    return name.isEmpty() ? dialogueCapitalisedWords(speaker) : name;
}

QColor DialogueBox::speakerColor(const QString& speaker) {
    const QColor color = CharacterMetadata::getMetadata(speaker).color;
    if (color.rgba() == 0xFFFFFFFF) {
        return QColor::fromRgba(kDialogueUnknownGrey);
    }
    const QColor hsl = color.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), kDialogueSpeakerLightness, hsl.alphaF()).toRgb();
}

QString DialogueBox::fullText() const {
    if (m_beat == nullptr || !m_beat->text) {
        return {};
    }
    QString text = QString::fromStdString(substituteVars(*m_beat->text, m_variables.get()));
    if (text.size() > kMaxShownCharacters) {
        logLine("[DialogueBox] Warning: a dialogue line of " + std::to_string(text.size()) +
                " characters is shown cut to " + std::to_string(kMaxShownCharacters));
        qsizetype cut = kMaxShownCharacters;
        if (text.at(cut - 1).isHighSurrogate()) {
            --cut; // never half of a character
        }
        text.truncate(cut);
        text += QChar(0x2026);
    }
    return text;
}

void DialogueBox::showText(const QString& text) { m_text->setText(text); }

void DialogueBox::startTypewriter() {
    if (m_typingTimer) {
        m_typingTimer->stop();
    }
    m_count = 0;
    showText(QString());
    m_fullText = fullText();
    if (!m_fullText.isEmpty() && m_beat->textEffect && *m_beat->textEffect == "typewriter") {
        m_isTyping = true;
        if (!m_typingTimer) {
            m_typingTimer = m_timers.makeTimer(true, [this] { onTypingTick(); });
        }
        m_typingTimer->start(m_characterDelayMs);
    } else {
        m_isTyping = false;
        m_count = m_fullText.size();
        showText(m_fullText);
    }
    static_cast<DialogueContinueMarker*>(m_marker)->setOpacity(markerOpacity());
}

void DialogueBox::onTypingTick() {
    if (m_count < m_fullText.size()) {
        // One more character: a surrogate pair counts as one, so a glyph outside the basic
        // plane never shows half of itself.
        const bool pair = m_fullText.at(m_count).isHighSurrogate() && m_count + 1 < m_fullText.size() &&
                          m_fullText.at(m_count + 1).isLowSurrogate();
        m_count += pair ? 2 : 1;
        showText(m_fullText.left(m_count));
        return;
    }
    m_typingTimer->stop();
    m_isTyping = false;
    static_cast<DialogueContinueMarker*>(m_marker)->setOpacity(markerOpacity());
}

void DialogueBox::handleTap() {
    if (m_isTyping) {
        if (m_typingTimer) {
            m_typingTimer->stop();
        }
        m_fullText = fullText();
        m_count = m_fullText.size();
        showText(m_fullText);
        m_isTyping = false;
        static_cast<DialogueContinueMarker*>(m_marker)->setOpacity(markerOpacity());
        return;
    }
    if (m_onComplete) {
        // A copy: the host may replace this box, and so its callback, from inside the call.
        const std::function<void()> onComplete = m_onComplete;
        onComplete();
    }
}

void DialogueBox::applyLook() {
    QFont text = font();
    text.setPixelSize(std::max(1, qRound(kTextPixelSize * m_scale)));
    text.setItalic(isTextItalic());
    m_text->setFont(text);
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, Qt::white);
    m_text->setPalette(textPalette);

    QFont tag = font();
    tag.setPixelSize(std::max(1, qRound(16 * m_scale)));
    tag.setBold(true);
    m_tag->setFont(tag);
    QPalette tagPalette = m_tag->palette();
    tagPalette.setColor(QPalette::WindowText, Qt::white);
    m_tag->setPalette(tagPalette);
    m_tag->setText(tagText());
    m_tag->setVisible(hasTag());
    layoutChildren();
}

void DialogueBox::layoutChildren() {
    const QRect box = boxRect();
    const int padX = qRound(24 * m_scale);
    const int padY = qRound(16 * m_scale);
    const int marker = qRound(kDialogueMarkerSize * m_scale);
    m_text->setGeometry(box.adjusted(padX, padY, -padX, -(padY / 2 + marker)));
    m_marker->setGeometry(box.right() - padX / 2 - marker, box.bottom() - padY / 2 - marker, marker, marker);
    const int tagWidth = m_tag->sizeHint().width() + qRound(32 * m_scale);
    m_tag->setGeometry(0, 0, std::min(width(), tagWidth), box.top());
}

void DialogueBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void DialogueBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(boxRect()).adjusted(1, 1, -1, -1);
    const double radius = kDialogueCornerRadius * m_scale;
    const bool tag = hasTag();

    // The box, its top-left corner square where the tag joins it.
    const ShapeKey outlineKey{box, radius, tag};
    if (!(outlineKey == m_outlineKey)) {
        m_outlineKey = outlineKey;
        QPainterPath outline;
        outline.addRoundedRect(box, radius, radius);
        if (tag) {
            QPainterPath corner;
            corner.addRect(QRectF(box.topLeft(), QSizeF(radius * 2, radius * 2)));
            outline = outline.united(corner).simplified();
        }
        m_outline = outline;
        // Three pixels inside the outline: the 2 px border and its smoothed rim stay outside.
        const double inset = 3.0;
        m_clearOfBorder = QPainterPath();
        m_clearOfBorder.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                                       std::max(0.0, radius - inset));
    }
    // The marker's blink repaints a box well inside the border, where the box is one flat colour:
    // such a region is filled as it is, and the outline is filled and stroked only where the
    // region reaches the border.
    const QColor ground(0, 0, 0, qRound(255 * 0.85));
    const QRegion& region = event->region();
    if (std::all_of(region.begin(), region.end(),
                    [this](const QRect& part) { return m_clearOfBorder.contains(QRectF(part)); })) {
        for (const QRect& part : region) {
            painter.fillRect(part, ground);
        }
    } else {
        painter.fillPath(m_outline, ground);
        painter.setPen(QPen(borderColor(), 2));
        painter.drawPath(m_outline);
    }

    if (tag && region.intersects(m_tag->geometry())) {
        const QRectF tagRect = QRectF(m_tag->geometry()).adjusted(1, 1, -1, 0);
        const ShapeKey tagKey{tagRect, radius, true};
        if (!(tagKey == m_tagShapeKey)) {
            m_tagShapeKey = tagKey;
            QPainterPath tagShape;
            tagShape.addRoundedRect(tagRect.adjusted(0, 0, 0, radius), radius, radius);
            QPainterPath below;
            below.addRect(QRectF(tagRect.left(), tagRect.bottom(), tagRect.width(), radius + 2));
            m_tagShape = tagShape.subtracted(below);
        }
        painter.fillPath(m_tagShape, tagColor());
    }

    if (m_focusAfterPaint) {
        m_focusAfterPaint = false;
        askFocusSoon();
    }
}

void DialogueBox::askFocusSoon() {
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !hasFocus()) {
            setFocus(Qt::OtherFocusReason);
        }
    });
}

void DialogueBox::mousePressEvent(QMouseEvent* event) {
    event->accept();
    handleTap();
}

void DialogueBox::keyPressEvent(QKeyEvent* event) {
    if (event->isAutoRepeat() || (event->key() != Qt::Key_Space && event->key() != Qt::Key_Return)) {
        event->ignore();
        return;
    }
    event->accept();
    handleTap();
}

} // namespace zd
