#pragma once

// The versus screen that opens a match: player 1 (Sun) on the left, player 2 (Moon) on the right,
// a "VS" badge between them, over black. One fixed animation slides the sides in, holds them and
// slides them out; its end is reported once through onComplete. It takes no pointer input.

#include "game/ai/ai_personality.h"
#include "models/card_model.h"
#include "utils/once_callback.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace zd {

class AnimationClock;
class AvatarRenderer;
struct PreBattleIntroInputs;

class PreBattleOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 6375;
    // The picture shown for a card without art.
    static constexpr const char* kPlaceholderArt = "assets/placeholder.png";

    // The values of the timeline at one moment.
    struct Frame {
        double fade = 0;
        double leftSlide = 0;
        double rightSlide = 0;
        double vsScale = 0;
    };

    // What one side shows, taken from its state when the overlay is made.
    struct Side {
        QString name;
        CardModelPtr champion;
        CardModelPtr castle;
        CardModelPtr relic;
        int cardCount = 0;
        AIPersonalityPtr personality;
        bool isHuman = false;
        // The person at this program plays it: the portrait is the saved avatar, when there is one.
        bool isLocal = false;
    };

    PreBattleOverlay(const PreBattleIntroInputs& inputs, std::function<void()> onComplete, QWidget* parent = nullptr);
    // Completes first when the intro had not ended yet.
    ~PreBattleOverlay() override;

    const Side& side(int index) const { return m_sides[static_cast<std::size_t>(index)]; }
    double progress() const;
    Frame frame() const { return frameAt(progress()); }
    bool isCompleted() const { return m_completion.fired(); }
    // The side's panel box now (index 0 left, 1 right), in the overlay's coordinates.
    QRectF panelRect(int index) const;
    // Whether the side shows a character portrait (else the human portrait).
    bool showsCharacterPortrait(int index) const;
    // Whether the side's human portrait is the person's saved avatar, drawn once it has loaded.
    bool showsAvatar(int index) const;

    static Frame frameAt(double progress);
    // The layout's scale for a screen of that size: from 1920 × 1080, never below 0.4.
    static double layoutScale(QSizeF screen);
    // "Deck: " + the cards in the deck and the hand + " cards".
    static QString deckText(int cardCount);
    static QColor mainColor(int index);
    static QColor secondColor(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Metrics;
    struct Pictures {
        QPixmap portrait;
        QPixmap avatar;
        QImage champion;
        QImage castle;
    };

    Metrics metrics() const;
    double panelHeight(const Metrics& m, const Side& side) const;
    void preparePictures();
    void paintPanel(QPainter& painter, const Metrics& m, int index, const QRectF& box) const;
    void paintCardDisplay(QPainter& painter, const Metrics& m, int index, const CardModelPtr& card,
                          const QImage& picture, const QString& label, QPointF topLeft) const;
    // Centred on the painter's origin, at the badge's resting size.
    void paintDivider(QPainter& painter, const Metrics& m) const;
    void paintCachedParts();
    void complete();

    std::array<Side, 2> m_sides;
    // The local person's avatar, loading or loaded; never shown as a widget, only painted.
    std::array<QPointer<AvatarRenderer>, 2> m_avatars;
    std::array<Pictures, 2> m_pictures;
    QSize m_picturesFor;
    std::array<QPixmap, 2> m_panels;
    QPixmap m_divider;
    double m_panelMargin = 0;
    double m_dividerHalf = 0;
    QSize m_partsFor;
    std::unique_ptr<AnimationClock> m_clock;
    OnceCallback m_completion;
};

} // namespace zd
