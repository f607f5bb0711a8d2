#pragma once

#include "game/ai/ai_personality.h"
#include "game/core/models/game_enums.h"
#include "models/card_model.h"
#include "platform/broadcast_stream.h"
#include "vfx/player_portrait_vfx_controller.h"
#include "widgets/animation_clock.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zd {

class AnimatedRelicIndicator;
class PlayerPortraitFrame;
class PlayerState;

// What the card shows of one side besides the side itself; new on every rebuild of the panel.
struct PlayerInfoCardInputs {
    // The side is the local human's opponent: the red portrait frame instead of the blue one.
    bool isOpponent = false;
    // A tap on the scrap-pile badge; none: the tap does nothing.
    std::function<void()> onScrapTap;
    // The computer opponent whose character portrait is shown; usually none for a human side.
    AIPersonalityPtr aiPersonality;
    // The turn marker and the highlighted frame.
    bool isCurrentTurn = false;
    // "P" and the side's number counted from 1.
    QString playerLabel;
    // The relic activation at the start of the match is being shown.
    bool isRelicActivating = false;
    // The local human's rendered avatar, shown in the frame instead of a character portrait. The
    // card owns it from then on and moves it into each new frame; a rebuild with another avatar,
    // or with none, deletes it.
    QWidget* localAvatar = nullptr;
};

// The card of one side in the player panel: the portrait, the hit points of its champion and
// castle, the sizes of its deck, hand and scrap pile, its relic and the pulses the portrait
// controller sends for this side. Everything it shows of the side is read when it is given
// the side; it keeps no reference to the match and changes nothing in it. It is long lived:
// the panel hands it a new side and inputs on every rebuild, while its pulse subscription and
// clock last as long as the card.
class PlayerInfoCard : public QWidget {
    Q_OBJECT
public:
    // The rows the card shows at its height.
    enum class Band { nameOnly, nameAndStats, portrait };

    // One unit's hit points, read at build time.
    struct HitPoints {
        int64_t current = 0;
        int64_t max = 0;
        bool operator==(const HitPoints&) const = default;
    };

    // What the card shows of the side.
    struct Side {
        Player player = Player::player1;
        std::string name;
        std::optional<HitPoints> champion;
        std::optional<HitPoints> castle;
        int64_t deckSize = 0;
        int64_t handSize = 0;
        int64_t scrapSize = 0;
        CardModelPtr relicCard;

        static Side of(const PlayerState& state);
        bool operator==(const Side&) const = default;
    };

    PlayerInfoCard(const PlayerState& playerState, PlayerInfoCardInputs inputs, QWidget* parent = nullptr);
    ~PlayerInfoCard() override;

    // A rebuild: the side is read again and the rows laid out afresh; a pulse in progress and
    // the relic's activation carry on. Most notifications of a match change nothing the card
    // shows: then its widgets stay as they are.
    void setInputs(const PlayerState& playerState, PlayerInfoCardInputs inputs);

    const Side& side() const { return m_side; }
    const PlayerInfoCardInputs& inputs() const { return m_inputs; }
    // The 900 shade of the side's colour: the card's fill.
    QColor fillColor() const;
    Band band() const;

    // The pieces shown now; null when not shown.
    QWidget* nameLabel() const { return m_nameLabel; }
    QWidget* statsBar() const { return m_statsBar; }
    PlayerPortraitFrame* portraitFrame() const { return m_portraitFrame; }
    AnimatedRelicIndicator* relicIndicator() const { return m_relic; }
    // Over everything, letting taps through.
    QWidget* pulseLayer() const { return m_pulseLayer; }

    // The pulse's clock and what it shows.
    double pulseValue() const { return m_pulseAnim ? m_pulseAnim->value() : 0.0; }
    QColor pulseColor() const { return m_pulseColor; }
    const std::optional<std::string>& pulseCaption() const { return m_pulseCaption; }
    // The border's opacity at the pulse's value now (the glow's is 0.6 times it, capped at 1);
    // none while the layer is empty.
    std::optional<double> pulseOpacity() const { return pulseOpacityAt(pulseValue()); }

    // The layout's rules, for a card W × H.
    static Band bandFor(double height);
    static double insetFor(double height);
    static double portraitSizeFor(double width, double height, bool hasRelic);
    // Nothing at 0 and 1 (the layer is empty); else rising to 1 at 0.25 and falling back to 0.
    static std::optional<double> pulseOpacityAt(double value);

    static constexpr int kHandLimit = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class PulseLayer;

    void rebuild();
    // Whether the widgets built for the current side and inputs show the same as these would.
    bool showsTheSame(const Side& side, const PlayerInfoCardInputs& inputs) const;
    void clearContent();
    QWidget* buildPortraitArea(QWidget* parent, double portraitSize);
    void onPulse(const PlayerPulseEvent& event);

    Side m_side;
    PlayerInfoCardInputs m_inputs;
    QSize m_builtSize;

    QWidget* m_content = nullptr;
    QWidget* m_nameLabel = nullptr;
    QWidget* m_statsBar = nullptr;
    PlayerPortraitFrame* m_portraitFrame = nullptr;
    AnimatedRelicIndicator* m_relic = nullptr;
    // The avatar last handed to a frame; taken back before that frame goes.
    QPointer<QWidget> m_avatar;
    QWidget* m_pulseLayer = nullptr;

    // The pulse. The subscription is declared last, so it ends before the clock goes.
    std::unique_ptr<AnimationClock> m_pulseAnim;
    QColor m_pulseColor = Qt::transparent;
    std::optional<std::string> m_pulseCaption;
    BroadcastSubscription<PlayerPulseEvent> m_pulseSubscription;
};

} // namespace zd
