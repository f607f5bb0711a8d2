#pragma once

// The layer over the world view: the status bar, the prompt for the thing the player faces, the
// dialogue (its click barrier and its box or choice panel), the gain toasts and the HUD buttons,
// bottom to top, each a child named by its key ("w_status", "w_prompt", "w_dlg_barrier",
// "w_dlg_box", "w_acq", "w_hud"). It lives as long as the map screen and follows the map's state
// on every changed(): children are shown, hidden and given new inputs, never made again, so a
// hovered button keeps its hover and a typing line keeps typing. The layer is only as large as its
// visible parts: a press beside them reaches the widget below, and one on a part that lets the
// pointer through (the status bar, a toast) goes on to the layer's parent, the world view.

#include "game/story/story_beat.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>

namespace zd {

class AcquisitionToast;
class ChoicePanel;
class DialogueBox;
class Ticker;
class TimerSource;
class WorldHudButtons;
class WorldMapTestScreenState;
class WorldStatusBar;

// The rounded hint naming what Space or a tap on it would do.
class WorldPrompt : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 20;
    static constexpr int kPadX = 14;
    static constexpr int kPadY = 7;
    static constexpr int kTextPixelSize = 13;
    static constexpr int kTextWeight = 600;
    // The amber accent of the text and border.
    static constexpr QRgb kAccent = 0xFFFFD740;

    explicit WorldPrompt(QWidget* parent = nullptr);
    // "Space / tap — " and the label, as plain text.
    void setLabel(const QString& label);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;
    QString m_text;
};

class WorldMapOverlays : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStatusTop = 10;
    static constexpr int kPromptBottom = 44;
    static constexpr int kToastTop = 56;
    static constexpr int kToastGap = 8;
    static constexpr int kHudRight = 16;
    static constexpr int kHudBottom = 52;

    // hub must outlive the layer. It covers its parent and follows its size. timers and ticker
    // drive the dialogue's typing and the toasts (the real ones when none).
    WorldMapOverlays(WorldMapTestScreenState& hub, QWidget* parent = nullptr, TimerSource* timers = nullptr,
                     Ticker* ticker = nullptr);
    ~WorldMapOverlays() override;

    // Shows what the hub holds now; called on every changed().
    void refresh();

    WorldStatusBar* statusBar() const { return m_status; }
    WorldPrompt* prompt() const { return m_prompt; }
    QWidget* dialogueBarrier() const { return m_barrier; }
    QWidget* dialogueSlot() const { return m_dialogue; }
    // Made on the first beat of their kind; none before.
    DialogueBox* dialogueBox() const { return m_box; }
    ChoicePanel* choicePanel() const { return m_panel; }
    QWidget* toastColumn() const { return m_toasts; }
    // The toasts shown, keyed by their acquisition's id.
    const std::map<int64_t, AcquisitionToast*>& toasts() const { return m_toastById; }
    WorldHudButtons* hudButtons() const { return m_hud; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshStatus(const StoryBeatPtr& beat);
    void refreshPrompt(const StoryBeatPtr& beat);
    void refreshDialogue(const StoryBeatPtr& beat);
    void refreshToasts();
    void refreshHud(const StoryBeatPtr& beat);
    void layoutChildren();
    void layoutToasts();
    // Presses reach only the visible children that take the pointer.
    void updateMask();

    WorldMapTestScreenState& m_hub;
    TimerSource* m_timers;
    Ticker* m_ticker;
    WorldStatusBar* m_status = nullptr;
    WorldPrompt* m_prompt = nullptr;
    QWidget* m_barrier = nullptr;
    QWidget* m_dialogue = nullptr;
    DialogueBox* m_box = nullptr;
    ChoicePanel* m_panel = nullptr;
    QWidget* m_toasts = nullptr;
    std::map<int64_t, AcquisitionToast*> m_toastById;
    WorldHudButtons* m_hud = nullptr;
    QPointer<QWidget> m_followed;
};

} // namespace zd
