#pragma once

#include "game/ai/ai_personality.h"
#include "widgets/kept_frame.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <string_view>

namespace zd {

class AICharacterPortrait;

// What the player panel shows of one side.
struct PlayerPortraitFrameInputs {
    // The computer opponent of this side; none for a human.
    AIPersonalityPtr personality;
    // The name shown when there is no personality.
    QString sideName;
    // The red colour set instead of the blue one.
    bool isRedSide = false;
    // Every inner size is a share of the height.
    double height = 120;
    // Width over height.
    double aspectRatio = 4.0 / 3.0;
    bool showName = true;
    // The "TURN" marker and the bright frame.
    bool isActiveTurn = false;
    // The tag at the top left ("P1").
    QString label;
    // A ready-made avatar view shown instead of any portrait; the frame takes it as its child.
    QWidget* avatar = nullptr;
};

// The framed portrait of a player: the side's colours, its avatar (or a faint person figure for a
// human without one, or the opponent's character portrait), the name and title, a "TURN" pill
// while it is the side's turn and a short tag. The frame's glow is drawn inside a margin around
// the box (frameRect()). It reacts to no taps.
class PlayerPortraitFrame : public QWidget {
    Q_OBJECT
public:
    explicit PlayerPortraitFrame(PlayerPortraitFrameInputs inputs, QWidget* parent = nullptr);

    const PlayerPortraitFrameInputs& inputs() const { return m_inputs; }
    // The frame's box inside the widget.
    QRectF frameRect() const;
    QColor primaryColor() const { return m_primary; }
    QColor accentColor() const { return m_accent; }
    QColor tagColor() const;
    // The frame's border: accent at width 3 on the active turn, else primary at 60 % at width 2.
    QColor borderColor() const;
    double borderWidth() const { return m_inputs.isActiveTurn ? 3 : 2; }
    // The name shown: the character's with a personality, else the side's.
    QString displayName() const;
    // The portrait of the personality, when one is shown.
    AICharacterPortrait* characterPortrait() const { return m_characterPortrait; }

    // A colour text of the personality; none when empty or not hexadecimal.
    static std::optional<QColor> parseColor(std::string_view text);

    static constexpr QRgb kTurnGreen = 0xFF4CAF50;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Inner;
    class Overlay;

    void paintFrame(QPainter& painter) const;
    QWidget* buildHumanPlaceholder();
    QWidget* buildAIPortrait();
    void placeChildren();
    double margin() const;

    PlayerPortraitFrameInputs m_inputs;
    QColor m_primary;
    QColor m_accent;
    Inner* m_inner = nullptr;
    QPointer<QWidget> m_portrait;
    QWidget* m_overlay = nullptr;
    AICharacterPortrait* m_characterPortrait = nullptr;
    KeptFrame m_kept;
};

} // namespace zd
