#pragma once

#include "game/hitsplat/socket_notification_controller.h"
#include "game/hitsplat/socket_notification_event.h"
#include "models/card_model.h"
#include "platform/broadcast_stream.h"
#include "widgets/animation_clock.h"
#include "widgets/shown_widgets.h"
#include "widgets/view_sight.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QPainter;

namespace zd {

// The strip at the top of a socket pop-up: "TRIGGERED!" on a gradient of the karma's accent.
class TriggeredBanner {
public:
    explicit TriggeredBanner(QColor accent) : m_accent(accent) {}
    double height() const;
    void paint(QPainter& painter, const QRectF& box) const;

private:
    QColor m_accent;
};

// A card's art as the background of its miniature. The art path comes from the card's data and
// is looked up inside the game's assets folder only; in debug builds a file of the same asset
// path in the developer's checkout (the card sync's folder) is shown in its place. A card
// without art, or art that cannot be found or read, gets the fallback: grey with a card-stack
// icon.
class CardArtBackground {
public:
    enum class Source { fallback, developerFile, asset };

    explicit CardArtBackground(const CardModelPtr& card);

    Source source() const { return m_source; }
    const QImage& image() const { return m_image; }
    void paint(QPainter& painter, const QRectF& box) const;
    static void paintFallback(QPainter& painter, const QRectF& box);

private:
    Source m_source = Source::fallback;
    QImage m_image;
};

// The miniature of the card that fired: its art (or the karma gradient without a card), a
// darkening shade, the card type's icon, the cost (only with a card) and the socket name.
class MiniCardPreview {
public:
    static constexpr double kHeight = 100;

    MiniCardPreview(const SocketNotificationEvent& event, QColor accent);

    // The icon of the card's type: a person for units, a wand for spells (and for no card), a
    // shield for items, a house for buildings, a question mark for any other type.
    static char16_t typeIconFor(const CardModelPtr& card);

    char16_t typeIcon() const { return typeIconFor(m_card); }
    bool showsCost() const { return m_card != nullptr; }
    const std::optional<CardArtBackground>& art() const { return m_art; }
    // The socket name as drawn in a box of that width: at most two lines.
    QStringList nameLines(double width) const;
    void paint(QPainter& painter, const QRectF& box) const;

private:
    CardModelPtr m_card;
    QString m_name;
    QColor m_accent;
    std::optional<CardArtBackground> m_art;
};

// The bar under the miniature with the effect's text, in the karma's bar colours.
class EffectDescriptionBar {
public:
    EffectDescriptionBar(QString text, const SocketNotificationStyle& style);
    double heightFor(double width) const;
    QStringList lines(double width) const;
    void paint(QPainter& painter, const QRectF& box) const;

private:
    QString m_text;
    SocketNotificationStyle m_style;
};

// One socket pop-up over the board: banner, miniature and (with an effect text) the description
// bar, in a frame with the karma's glow. It is placed above its cell, or below it when there is
// no room above, and kept on the window; it fades, slides up and grows in over 400 ms. Its
// picture is drawn once and then only moved, scaled and faded. It takes no pointer input.
class SocketNotificationPopup : public QWidget {
    Q_OBJECT
public:
    using CornerFunction = std::function<QPointF(const Position&)>;

    static constexpr double kWidth = 140;
    // The height the placement reserves, whatever the pop-up's own.
    static constexpr double kPlacementHeight = 180;
    static constexpr int kEntranceMs = 400;

    SocketNotificationPopup(SocketNotificationEvent event, CornerFunction cornerFor, double cellSize,
                            QWidget* parent = nullptr);

    // The rectangle (kWidth wide, kPlacementHeight high, or the pop-up's own height and 8 when that
    // is taller) for a pop-up over the cell whose top-left corner is at anchor, on a screen of the
    // given size: centred over the cell and above it, or 8 below the cell when above would leave
    // the screen; kept 4 from the left and right edges and within the screen's height.
    static QRectF placement(QPointF anchor, double cellSize, QSizeF screen, double height = 0);

    // Places the pop-up afresh: for a new cell mapping, or the window's new size.
    void setCellGeometry(CornerFunction cornerFor, double cellSize);
    void relayout();

    const SocketNotificationEvent& event() const { return m_event; }
    // Where it sits at rest, in the parent's coordinates: kWidth by its own height.
    QRectF restingRect() const;
    QSizeF contentSize() const { return m_contentSize; }
    const MiniCardPreview& preview() const { return m_preview; }
    const std::optional<EffectDescriptionBar>& descriptionBar() const { return m_bar; }

    double entranceProgress() const { return m_entrance.value(); }
    double entranceOpacity() const;
    // Pixels below its place (negative above, as the curve overshoots).
    double entranceSlide() const;
    double entranceScale() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildPicture();

    SocketNotificationEvent m_event;
    CornerFunction m_cornerFor;
    double m_cellSize;
    SocketNotificationStyle m_style;
    TriggeredBanner m_banner;
    MiniCardPreview m_preview;
    std::optional<EffectDescriptionBar> m_bar;
    QSizeF m_contentSize;
    QPointF m_restingTopLeft;
    AnimationClock m_entrance;
    QImage m_picture;
    double m_pictureMargin = 0;
};

// The board's layer of socket pop-ups. It shows the pop-ups that run when it is made and then
// follows the controller's streams: one pop-up per notification, in the order they came. It
// takes no pointer input.
class SocketNotificationOverlay : public QWidget {
    Q_OBJECT
public:
    using CornerFunction = SocketNotificationPopup::CornerFunction;

    // cornerFor: the top-left corner of a cell in the overlay's coordinates.
    SocketNotificationOverlay(const SocketNotificationController& controller, CornerFunction cornerFor, double cellSize,
                              QWidget* parent = nullptr);

    void setCellGeometry(CornerFunction cornerFor, double cellSize);
    // Pop-ups over a cell the view player cannot see are not shown: those shown now go, and so
    // do the ones that come later.
    void setSightTest(ViewSightTest sees);

    const SocketNotificationController::Notifications& shownNotifications() const { return m_shown.entries(); }
    SocketNotificationPopup* popupFor(const std::string& id) const { return m_shown.widgetFor(id); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onAdded(const SocketNotificationEvent& event);
    void onRemoved(const std::string& id);
    void rebuild();

    CornerFunction m_cornerFor;
    double m_cellSize;
    ViewSightTest m_sees;
    ShownWidgets<SocketNotificationEvent, SocketNotificationPopup> m_shown;
    BroadcastSubscription<SocketNotificationEvent> m_addedSubscription;
    BroadcastSubscription<std::string> m_removedSubscription;
};

} // namespace zd
