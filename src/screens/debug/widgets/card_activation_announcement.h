#pragma once

// The card that pops up in the middle of the match screen while a card is played: what kind of
// play it is, who plays it, the card and, for a summon whose cell the viewer sees, that cell. It
// dims the screen and takes pointer input while it is there; its animation's end is reported
// once through onComplete.

#include "game/card_activation.h"
#include "utils/once_callback.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zd {

class AnimationClock;

class CardActivationAnnouncement : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxCardWidth = 350;
    static constexpr double kPreviewWidth = 163;
    static constexpr double kPreviewHeight = 219;
    static constexpr QRgb kCardFill = 0xFF1A1A2E;
    static constexpr QRgb kNameColor = 0xFFBDBDBD;
    static constexpr QRgb kSummonGreen = 0xFF4CAF50;
    static constexpr double kBackdropOpacity = 0.54;
    // The face-down card shown in place of a card the viewer may not see.
    static constexpr const char* kCardBackArt = "assets/card_back.png";

    struct Frame {
        double scale = 0.5;
        double opacity = 0;
        // Vertical offset as a share of the overlay's height.
        double slide = 0.3;
    };

    // faceDown: the viewer may learn that a card is played, not which one.
    CardActivationAnnouncement(CardActivationDisplayInfo displayInfo, QString playerName,
                               std::chrono::milliseconds duration, std::function<void()> onComplete,
                               bool faceDown = false, QWidget* parent = nullptr);
    // Completes first when the animation had not ended yet.
    ~CardActivationAnnouncement() override;

    const CardActivationDisplayInfo& displayInfo() const { return m_info; }
    const QString& playerName() const { return m_playerName; }
    std::chrono::milliseconds duration() const;
    bool isFaceDown() const { return m_faceDown; }
    double progress() const;
    Frame frame() const { return frameAt(progress()); }
    bool isCompleted() const { return m_completion.fired(); }
    // "Row r, Col c" for a summon whose target the viewer sees; nothing otherwise.
    std::optional<QString> targetChipText() const;
    // The card's box at rest (scale 1, no slide), centred in the overlay.
    QRectF restingCardRect() const;

    static Frame frameAt(double progress);
    static QString typeLabel(CardActivationType type);
    static QColor typeColor(CardActivationType type);
    static char16_t typeIcon(CardActivationType type);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The overlay holds the pointer: nothing beneath it is touched while it shows.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QSizeF cardSize() const;
    void paintCard(QPainter& painter, const QRectF& box) const;
    void paintCardBack(QPainter& painter, const QRectF& box) const;

    CardActivationDisplayInfo m_info;
    QString m_playerName;
    bool m_faceDown;
    std::unique_ptr<AnimationClock> m_clock;
    OnceCallback m_completion;
};

} // namespace zd
