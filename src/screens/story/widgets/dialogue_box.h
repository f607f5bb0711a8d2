#pragma once

#include "game/story/story_beat.h"
#include "models/json_value.h"

#include <QColor>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace zd {

class AnimationClock;
class Ticker;
class Timer;
class TimerSource;

// How much the story's text widgets grow with the area they stand in: 1 at 1280 × 720, the
// smaller of the two ratios beyond it (never below 0.6, so a small window keeps readable text).
double storyUiScale(QSize area);

// The box at the bottom of the screen that shows one story beat's text, with the speaker's name
// on a coloured tag above it. It types the text out letter by letter when the beat asks for it
// and asks its host for the next beat when the player taps it or presses Space or Return. It
// knows nothing of who drives it: it is given a beat, the variables its text may name and a
// callback.
class DialogueBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCharacterDelayMs = 30;
    // The most characters (UTF-16 code units) a line shows; a longer line is cut there with "…",
    // so each typing step costs at most this much however long the line is.
    static constexpr qsizetype kMaxShownCharacters = 2000;
    // The tag and box at a scale of 1; everything grows with setUiScale.
    static constexpr int kTagHeight = 32;
    static constexpr int kBoxHeight = 124;
    static constexpr int kMargin = 16;
    static constexpr int kTextPixelSize = 18;

    DialogueBox(StoryBeatPtr beat, std::function<void()> onComplete, JsonValue variables, QWidget* parent = nullptr,
                TimerSource* timers = nullptr, int characterDelayMs = kCharacterDelayMs, Ticker* ticker = nullptr);
    ~DialogueBox() override;

    // The host's rebuild: another beat object starts the box over with it; the same object again
    // keeps the typing where it is. The callback and the variables given last are used from now on.
    void setInputs(StoryBeatPtr beat, std::function<void()> onComplete, JsonValue variables);
    void setUiScale(double scale);
    // Where the box stands in an area of that size at that scale: its full width less the
    // margins, at the bottom.
    static QRect placementIn(QSize area, double scale);

    const StoryBeatPtr& beat() const { return m_beat; }
    QString displayedText() const;
    // How often the text has been painted: the continue marker's blink leaves it alone.
    int64_t textPaintCount() const;
    bool isTyping() const { return m_isTyping; }
    int lettersShown() const { return static_cast<int>(m_count); }
    bool hasTag() const;
    QString tagText() const;
    QColor tagColor() const;
    QColor borderColor() const;
    bool isTextItalic() const;
    // The continue marker's opacity now: 0 while typing, pulsing in even steps from faint to full
    // once the text is complete.
    double markerOpacity() const;
    // The box below the tag, in the widget's coordinates.
    QRect boxRect() const;

    // Advancing: finishes the text while it types, else asks for the next beat.
    void handleTap();

    // The speaker's name on the tag: the character table's name, else the id with "_" as blanks
    // and every word capitalised (the rest lower-cased).
    static QString formatSpeakerName(const QString& speaker);
    // The tag's and border's colour: the table's colour darkened to lightness 0.35, or grey
    // 0xFF616161 for a character outside the table.
    static QColor speakerColor(const QString& speaker);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void startTypewriter();
    void onTypingTick();
    QString fullText() const;
    void showText(const QString& text);
    void applyLook();
    void layoutChildren();
    void askFocusSoon();

    StoryBeatPtr m_beat;
    std::function<void()> m_onComplete;
    JsonValue m_variables;
    TimerSource& m_timers;
    int m_characterDelayMs;

    QString m_fullText;
    qsizetype m_count = 0;
    bool m_isTyping = false;
    std::unique_ptr<Timer> m_typingTimer;
    double m_scale = 1.0;
    // Focus is asked for after the first paint, and after the first paint following a change
    // of beat.
    bool m_focusAfterPaint = true;
    // The box's outline and the tag's shape, made anew only when what they are made of changes:
    // the marker's blink repaints under it many times a second.
    struct ShapeKey {
        QRectF rect;
        double radius = -1;
        bool tag = false;
        bool operator==(const ShapeKey&) const = default;
    };
    ShapeKey m_outlineKey;
    QPainterPath m_outline;
    QPainterPath m_clearOfBorder; // where the border's stroke paints nothing
    ShapeKey m_tagShapeKey;
    QPainterPath m_tagShape;

    QLabel* m_text = nullptr;
    QObject* m_textPaints = nullptr; // leaves out the text's paint where it draws nothing
    QLabel* m_tag = nullptr;
    QWidget* m_marker = nullptr;
    AnimationClock* m_blink = nullptr;
};

} // namespace zd
