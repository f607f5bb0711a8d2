#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QVariantAnimation;

namespace zd {

class ChoicePanel;
class DialogueBox;
class StoryController;
class Ticker;
class TimerSource;

// A small card of one character on stage: the character's icon, name and expression on a tint
// of its colour; lit with a border and a glow while the character speaks, dimmed otherwise.
// Its rectangle holds room for the glow around the card.
class CharacterPortrait : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 200;
    static constexpr int kCardHeight = 300;
    // The room around the card for its glow, at a scale of 1.
    static constexpr int kGlowRoom = 36;
    // The expression a character has when a beat names none; the card shows no line for it.
    static constexpr const char* kRestingExpression = "neutral";

    CharacterPortrait(QString characterId, QString expression, bool isSpeaking, QWidget* parent = nullptr);

    // A change of speaking turns the card's opacity over 200 ms.
    void setInputs(QString expression, bool isSpeaking);
    void setUiScale(double scale);
    // A card with a later one on its spot is hidden under it: it is not drawn, so the top card's
    // dimmed face does not show the one beneath through it.
    void setCovered(bool covered);
    bool isCovered() const { return m_covered; }
    // The widget's rectangle for a card whose own rectangle is card.
    QRect rectForCard(const QRect& card) const;
    // The card inside the widget.
    QRect cardRect() const;

    const QString& characterId() const { return m_id; }
    const QString& expression() const { return m_expression; }
    bool isSpeaking() const { return m_isSpeaking; }
    double cardOpacity() const { return m_opacity; }

    // The portraits' own icons and colours, apart from the character table the dialogue box
    // and the stage use (here Eris is blue and the Magician red). The id is compared in lower case.
    static char16_t characterIcon(const QString& characterId);
    static QColor characterColor(const QString& characterId);
    // The id with "_" as blanks, each word capitalised and the rest lower-cased.
    static QString formatName(const QString& characterId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_id;
    QString m_expression;
    bool m_isSpeaking;
    double m_opacity;
    double m_scale = 1.0;
    bool m_covered = false;
    QVariantAnimation* m_fade = nullptr;
};

// The layer that shows the story controller's current beat: portrait cards of the characters on
// stage, the speaker's lit, and at the bottom the dialogue box or, for a choice, the choice panel.
// It lives as long as its host's page, lies over the whole of its parent and follows the
// controller's notifications. While the story waits for no input it shows nothing and every
// press passes through it; when it shows, only its box or panel and its cards take the pointer.
// The dim veil (dimBackground) never takes the pointer.
class DialogueOverlay : public QWidget {
    Q_OBJECT
public:
    DialogueOverlay(StoryController& controller, bool dimBackground, QWidget* parent = nullptr,
                    TimerSource* timers = nullptr, Ticker* ticker = nullptr);
    ~DialogueOverlay() override;

    bool isShowingBeat() const { return m_box != nullptr || m_panel != nullptr; }
    DialogueBox* dialogueBox() const { return m_box; }
    ChoicePanel* choicePanel() const { return m_panel; }
    // In their stacking order, bottom first; hidden while no beat shows.
    const std::vector<CharacterPortrait*>& portraits() const { return m_portraits; }
    bool dimBackground() const { return m_dimBackground; }
    // Tells which characters a stage layer beneath already draws: the overlay shows no card of
    // them, so no one stands on screen twice. None: every character on stage gets its card.
    void setShownOnStage(std::function<bool(const std::string& characterId)> shownOnStage);
    // The veil behind the portraits and the box, or none when dimBackground is clear.
    QWidget* dimLayer() const { return m_dim.data(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void rebuildPortraits();
    void clearBeat();
    void layoutChildren();
    void updateMask();

    QPointer<StoryController> m_controller;
    bool m_dimBackground;
    TimerSource* m_timers;
    Ticker* m_ticker;
    QPointer<QWidget> m_dim;
    DialogueBox* m_box = nullptr;
    ChoicePanel* m_panel = nullptr;
    std::vector<CharacterPortrait*> m_portraits;
    // Where each portrait stands: 0 left, 1 centre, 2 right; beside m_portraits.
    std::vector<int> m_portraitSpots;
    double m_scale = 1.0;
    std::function<bool(const std::string&)> m_shownOnStage;
};

} // namespace zd
