/*
 * Shows one player's side as a card whose rows depend on its size, with a pulse layer over them.
 * The player state is copied into a Side; setInputs compares the new values with the old and
 * rebuilds the rows on a difference, as resizeEvent does for a new size. A rebuild discards the
 * row widgets but carries the avatar and the relic indicator over, so both must leave the old
 * content before it is deleted. Pulse events arrive on their own path and touch the layer and its
 * clock, not the rows.
 */
#include "screens/debug/widgets/player_info_card.h"

#include "game/core/models/player_state.h"
#include "game/core/models/unit_on_board.h"
#include "game/core/team_colors.h"
#include "screens/debug/widgets/animated_relic_indicator.h"
#include "screens/debug/widgets/info_panel/info_panel_parts.h"
#include "widgets/material_colors.h"
#include "widgets/player_portrait_frame.h"
#include "widgets/shadow_paint.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace zd {

namespace {

using MaterialColors::grey;

constexpr QRgb kWhite = MaterialColors::white;
constexpr double kPortraitMin = 20;
constexpr double kPortraitAspect = 4.0 / 3.0;
constexpr double kRelicReserve = 14;
constexpr double kPulseBorder = 4;

// Replaces the alpha the colour had rather than scaling it. The clamp is needed because QColor
// refuses an alpha outside 0 to 1.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

// The chess glyphs of the hit-point badges come from a face that has them.
QFont glyphFont(double pixelSize) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return font;
}

QString num(int64_t value) { return QString::number(value); }

// A row of the given items with equal room before, between and after them.
void spreadEvenly(QBoxLayout* row, const std::vector<QWidget*>& items) {
    // Equal stretches stand at both ends and between items, so three items share the spare room in
    // four parts.
    row->addStretch(1);
    for (QWidget* item : items) {
        row->addWidget(item, 0, Qt::AlignVCenter);
        row->addStretch(1);
    }
}

// A hit-point badge: the unit's hit points on a colour that tells whether they are low; grey
// with "--" when the side has no such unit.
struct HpBadgeSpec {
    const char* objectName;
    const char* glyph;
    // The highest value that still counts as low.
    int64_t lowAt;
    QRgb normal;
    QRgb low;
};

// At 5 hit points the badge is red, at 6 green.
constexpr HpBadgeSpec kChampionBadge{"championBadge", "\u2654", 5, MaterialColors::green.shade(700),
                                     MaterialColors::red.shade(700)};
// At 10 hit points the badge is orange, at 11 blue.
constexpr HpBadgeSpec kCastleBadge{"castleBadge", "\u265C", 10, MaterialColors::blue.shade(700),
                                   MaterialColors::orange.shade(700)};

// The parent owns the returned box and the box owns its labels, so the caller deletes nothing. The
// object names let the parts be found from outside.
QWidget* buildHpBadge(const HpBadgeSpec& spec, const std::optional<PlayerInfoCard::HitPoints>& unit, bool tiny,
                      QWidget* parent) {
    // Grey stays when there is no unit; the dimmed ink and the "--" below follow from the same
    // test.
    QRgb fill = grey.shade(800);
    if (unit) {
        fill = unit->current <= spec.lowAt ? spec.low : spec.normal;
    }
    const double insetX = tiny ? 1 : 3;
    auto* box = new InfoPanelBox(InfoPanelBoxStyle{QColor::fromRgba(fill), Qt::transparent, 0, 3},
                                 QBoxLayout::LeftToRight, QMarginsF(insetX, 1, insetX, 1), parent);
    box->setObjectName(QString::fromLatin1(spec.objectName));
    const QColor ink = unit ? QColor::fromRgba(kWhite) : withOpacity(QColor::fromRgba(kWhite), 0.38);
    auto* glyph = new InfoPanelLabel(QString::fromUtf8(spec.glyph), glyphFont(tiny ? 7 : 9), ink, box);
    glyph->setObjectName(QStringLiteral("glyph"));
    box->content()->addWidget(glyph, 0, Qt::AlignVCenter);
    addGap(box->content(), 1);
    const QString value = unit ? num(unit->current) + QStringLiteral("/") + num(unit->max) : QStringLiteral("--");
    auto* text = new InfoPanelLabel(value, infoPanelFont(tiny ? 6 : 8, true), ink, box, true);
    text->setObjectName(QStringLiteral("value"));
    // The value takes the width that the glyph and the gap leave over.
    box->content()->addWidget(text, 1, Qt::AlignVCenter);
    return box;
}

// An icon and a count; in red when it warns.
QWidget* buildStatBadge(const char* objectName, std::string_view icon, const QString& value, QWidget* parent,
                        bool isTiny = false, bool isWarning = false) {
    // Builds a bare row without a box of its own, so a warning shows through the red of icon and
    // number alone.
    auto* badge = new QWidget(parent);
    badge->setObjectName(QString::fromLatin1(objectName));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QColor red = QColor::fromRgba(MaterialColors::red.shade(300));
    auto* glyph =
        new InfoPanelIcon(icon, isTiny ? 7 : 10, isWarning ? red : withOpacity(QColor::fromRgba(kWhite), 0.7), badge);
    glyph->setObjectName(QStringLiteral("icon"));
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    addGap(row, 1);
    auto* text = new InfoPanelLabel(value, infoPanelFont(isTiny ? 7 : 9, true),
                                    isWarning ? red : QColor::fromRgba(kWhite), badge, true);
    text->setObjectName(QStringLiteral("value"));
    row->addWidget(text, 1, Qt::AlignVCenter);
    return badge;
}

// The scrap pile's size; a tap opens the pile.
class ScrapBadge : public InfoPanelBox {
public:
    // Without a callback the badge looks the same but keeps the normal cursor. The cursor is set
    // just here, so a callback that appears or disappears later needs a new badge.
    ScrapBadge(int64_t count, std::function<void()> onTap, QWidget* parent)
        : InfoPanelBox(InfoPanelBoxStyle{QColor::fromRgba(grey.shade(800)),
                                         QColor::fromRgba(MaterialColors::orange.shade(700)), 1, 3},
                       QBoxLayout::LeftToRight, QMarginsF(3, 1, 3, 1), parent),
          m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("scrapBadge"));
        if (m_onTap) {
            setCursor(Qt::PointingHandCursor);
        }
        auto* icon = new InfoPanelIcon("delete_outline", 10, QColor::fromRgba(MaterialColors::orange.shade(400)), this);
        icon->setObjectName(QStringLiteral("icon"));
        content()->addWidget(icon, 0, Qt::AlignVCenter);
        addGap(content(), 1);
        auto* text = new InfoPanelLabel(num(count), infoPanelFont(9, true), QColor::fromRgba(kWhite), this, true);
        text->setObjectName(QStringLiteral("value"));
        content()->addWidget(text, 1, Qt::AlignVCenter);
    }

protected:
    // Accepting the press makes this badge the receiver of the release; an ignored press would
    // pass on to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // The release counts only inside the badge, so dragging off before letting go cancels the
        // tap.
        if (m_onTap && rect().contains(event->position().toPoint())) {
            // A copy: the tap may rebuild the card around this badge.
            const auto onTap = m_onTap;
            onTap();
        }
    }

private:
    std::function<void()> m_onTap;
};

// The width picks the contents. Below 60 the champion's badge stands above the deck and hand
// counts; from 60 they form one line with a divider and the scrap pile; from 180 the castle joins
// them. A bar 120 wide thus shows the champion and three counts, but no castle.
QWidget* buildCompactStatsBar(const PlayerInfoCard::Side& side, double width, const std::function<void()>& onScrapTap,
                              QWidget* parent) {
    const bool tiny = width < 60;
    const InfoPanelBoxStyle style{withOpacity(Qt::black, 0.38), Qt::transparent, 0, 3};
    if (tiny) {
        auto* bar = new InfoPanelBox(style, QBoxLayout::TopToBottom, QMarginsF(1, 1, 1, 1), parent);
        bar->setObjectName(QStringLiteral("statsBar"));
        bar->content()->addWidget(buildHpBadge(kChampionBadge, side.champion, true, bar), 0, Qt::AlignHCenter);
        addGap(bar->content(), 1);
        auto* row = new QHBoxLayout();
        row->setSpacing(0);
        // The tiny hand badge has no room for the limit and shows the count alone; red still tells
        // that it is exceeded.
        spreadEvenly(row, {buildStatBadge("deckBadge", "style", num(side.deckSize), bar, true),
                           buildStatBadge("handBadge", "back_hand", num(side.handSize), bar, true,
                                          side.handSize > PlayerInfoCard::kHandLimit)});
        // The row was made without a parent; the bar's layout takes it over here, while the badges
        // already belong to the bar.
        bar->content()->addLayout(row);
        return bar;
    }
    auto* bar = new InfoPanelBox(style, QBoxLayout::LeftToRight, QMarginsF(2, 2, 2, 2), parent);
    bar->setObjectName(QStringLiteral("statsBar"));
    std::vector<QWidget*> items{buildHpBadge(kChampionBadge, side.champion, false, bar)};
    if (width >= 180) {
        items.push_back(buildHpBadge(kCastleBadge, side.castle, false, bar));
    }
    auto* divider = new InfoPanelBox(InfoPanelBoxStyle{withOpacity(QColor::fromRgba(kWhite), 0.24)},
                                     QBoxLayout::LeftToRight, QMarginsF(), bar);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFixedSize(1, 16);
    items.push_back(divider);
    items.push_back(buildStatBadge("deckBadge", "style", num(side.deckSize), bar));
    // A hand of exactly the limit does not warn; one card more does.
    items.push_back(buildStatBadge("handBadge", "back_hand",
                                   num(side.handSize) + QStringLiteral("/") + num(PlayerInfoCard::kHandLimit), bar,
                                   false, side.handSize > PlayerInfoCard::kHandLimit));
    items.push_back(new ScrapBadge(side.scrapSize, onScrapTap, bar));
    spreadEvenly(bar->content(), items);
    return bar;
}

// Centres the portrait frame, which is larger than its box by the room of its glow.
class PortraitArea : public QWidget {
public:
    explicit PortraitArea(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("portraitArea"));
        // With its size hint ignored, the area takes the room the layout has left and never pushes
        // the rows below it out of the card.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    // The frame must already have its size, because place centres it by its present width and
    // height.
    void setFrame(QWidget* frame) {
        m_frame = frame;
        place();
    }

protected:
    // The layout sizes the area after setFrame has run, so the frame is centred again then.
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        if (m_frame) {
            // The offset goes negative for a larger frame: one 80 wide in an area of 60 starts at
            // -10 and overhangs equally on both sides.
            m_frame->move((width() - m_frame->width()) / 2, (height() - m_frame->height()) / 2);
        }
    }
    QWidget* m_frame = nullptr;
};

} // namespace

// The pulse over the whole card: a glowing border in the pulse's colour and its caption, both
// rising to full strength in the first quarter of the pulse and fading over the rest.
class PlayerInfoCard::PulseLayer : public QWidget {
public:
    explicit PulseLayer(PlayerInfoCard* card) : QWidget(card), m_card(card) {
        setObjectName(QStringLiteral("pulseLayer"));
        // The layer covers the whole card, so without this it would swallow the taps meant for the
        // scrap badge.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // No opacity means no pulse is running, and the layer stays fully transparent.
        const std::optional<double> opacity = m_card->pulseOpacity();
        if (!opacity) {
            return;
        }
        const double a = *opacity;
        const QColor color = m_card->pulseColor();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF box(rect());
        // The glow spreads 2 px beyond the border and blurs inwards from it; it stays a glow of
        // the border rather than a wash over the portrait and the counts.
        const double spread = 2;
        QPainterPath ring;
        // With odd-even filling the inner rectangle cuts a hole, leaving a frame 4 + 2 = 6 wide.
        // In a card of 100 by 80 the hole is 88 by 68.
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRect(box);
        ring.addRect(
            box.adjusted(kPulseBorder + spread, kPulseBorder + spread, -kPulseBorder - spread, -kPulseBorder - spread));
        paintPathShadow(painter, ring, BoxShadow{withOpacity(color, 0.6 * a), {}, 16, 0});
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(color, a), kPulseBorder, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // A pen straddles its line, so an inset of half its width puts the 4 px border wholly
        // inside the card.
        const double half = kPulseBorder / 2;
        painter.drawRect(box.adjusted(half, half, -half, -half));
        if (const auto& caption = m_card->pulseCaption()) {
            paintCaption(painter, box, QString::fromStdString(*caption), color, a);
        }
    }

private:
    // Draws the caption box in the middle of the area. The painter's opacity fades box, outline,
    // shadow and letters together, so their colours are given at full pulse strength; save and
    // restore keep that opacity from leaking out.
    static void paintCaption(QPainter& painter, const QRectF& area, const QString& caption, const QColor& color,
                             double opacity) {
        QFont font;
        font.setPixelSize(14);
        font.setBold(true);
        const QFontMetricsF metrics(font);
        const double border = 1.5;
        // Text 60 wide gives a box of 60 + 20 + 3 = 83: padding of 10 and a border of 1.5 on each
        // side.
        const QSizeF size(metrics.horizontalAdvance(caption) + 2 * 10 + 2 * border,
                          metrics.height() + 2 * 4 + 2 * border);
        const QRectF box(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                         size.height());
        painter.save();
        painter.setOpacity(opacity);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        painter.fillPath(shape, withOpacity(Qt::black, 0.55));
        painter.setPen(QPen(color, border));
        // Inset by half the pen, the outline stays within the filled shape, and its radius shrinks
        // to 5.25 to follow the same curve.
        painter.drawRoundedRect(box.adjusted(border / 2, border / 2, -border / 2, -border / 2), 6 - border / 2,
                                6 - border / 2);
        QPainterPath glyphs;
        // addText places the baseline, not the top, so the ascent is added. As a path, the letters
        // give the shadow and the fill the same outline.
        glyphs.addText(QPointF(box.left() + border + 10, box.top() + border + 4 + metrics.ascent()), font, caption);
        paintPathShadow(painter, glyphs, BoxShadow{Qt::black, {}, 4, 0});
        painter.setPen(Qt::NoPen);
        painter.fillPath(glyphs, color);
        painter.restore();
    }

    PlayerInfoCard* m_card;
};

// Takes just the values the card shows, so a later state can be compared with them. A missing
// champion or castle leaves its hit points empty, which the badge shows as "--".
PlayerInfoCard::Side PlayerInfoCard::Side::of(const PlayerState& state) {
    Side side;
    side.player = state.player;
    side.name = state.name;
    if (state.championUnit) {
        side.champion = HitPoints{state.championUnit->currentHp, state.championUnit->maxHp()};
    }
    if (state.castleUnit) {
        side.castle = HitPoints{state.castleUnit->currentHp, state.castleUnit->maxHp()};
    }
    side.deckSize = static_cast<int64_t>(state.deck.size());
    side.handSize = static_cast<int64_t>(state.hand.size());
    side.scrapSize = static_cast<int64_t>(state.discardPile.size());
    side.relicCard = state.relicCard;
    return side;
}

PlayerInfoCard::PlayerInfoCard(const PlayerState& playerState, PlayerInfoCardInputs inputs, QWidget* parent)
    : QWidget(parent), m_side(Side::of(playerState)), m_inputs(std::move(inputs)) {
    // The layer must exist before the subscription and the first rebuild, since onPulse repaints
    // it and rebuild places and raises it.
    m_pulseLayer = new PulseLayer(this);
    // This clock is not started here; onPulse puts a new one in its place for each pulse.
    m_pulseAnim = std::make_unique<AnimationClock>(std::chrono::milliseconds(900));
    m_pulseSubscription = PlayerPortraitVfxController::instance().events().listen(
        [this](const PlayerPulseEvent& event) { onPulse(event); });
    rebuild();
}

PlayerInfoCard::~PlayerInfoCard() {
    // The listener holds a plain pointer to this card, so it is cancelled before anything it uses
    // goes away.
    m_pulseSubscription.cancel();
    m_pulseAnim.reset();
}

void PlayerInfoCard::setInputs(const PlayerState& playerState, PlayerInfoCardInputs inputs) {
    Side side = Side::of(playerState);
    // Compared before the moves below, which would make old and new alike.
    const bool same = showsTheSame(side, inputs);
    m_side = std::move(side);
    // Kept even when nothing is rebuilt: the scrap badge calls the newest tap callback.
    m_inputs = std::move(inputs);
    if (same) {
        return;
    }
    rebuild();
    update();
}

// True when a rebuild would give the same rows. The tap callback is compared by presence alone,
// because std::function has no equality and presence is what decides the badge's cursor. An input
// that newly affects the rows must be added here, or the card would keep showing the old value.
bool PlayerInfoCard::showsTheSame(const Side& side, const PlayerInfoCardInputs& inputs) const {
    return m_content != nullptr && size() == m_builtSize && side == m_side &&
           inputs.isOpponent == m_inputs.isOpponent &&
           static_cast<bool>(inputs.onScrapTap) == static_cast<bool>(m_inputs.onScrapTap) &&
           inputs.aiPersonality == m_inputs.aiPersonality && inputs.isCurrentTurn == m_inputs.isCurrentTurn &&
           inputs.playerLabel == m_inputs.playerLabel && inputs.isRelicActivating == m_inputs.isRelicActivating &&
           inputs.localAvatar == m_inputs.localAvatar;
}

// Looks up the colour family of the side's colour and takes its darkest listed use here, shade
// 900; a colour outside the known families falls back to grey.
QColor PlayerInfoCard::fillColor() const {
    const QColor side = TeamColors::of(m_side.player);
    const MaterialSwatch* swatch = MaterialColors::swatchOf(side.rgba());
    return QColor::fromRgba((swatch != nullptr ? *swatch : grey).shade(900));
}

// A height of 39 shows the name alone, 40 to 69 name and stats, and 70 or more the portrait with
// the stats.
PlayerInfoCard::Band PlayerInfoCard::bandFor(double height) {
    if (height < 40) {
        return Band::nameOnly;
    }
    return height < 70 ? Band::nameAndStats : Band::portrait;
}

PlayerInfoCard::Band PlayerInfoCard::band() const { return bandFor(height()); }

double PlayerInfoCard::insetFor(double height) { return height >= 100 ? 4 : 2; }

// The smaller of what height and width allow, but at least 20. With a relic, 200 by 120 leaves 120
// - 32 - 14 - 8 - 2 = 64 by height and 0.75 * 192 = 144 by width, so 64. At a width of 60 the
// width decides: 0.75 * 52 = 39. The factor 0.75 undoes the 4:3 aspect, and the last 2 is the gap
// that rebuild puts above the stats bar.
double PlayerInfoCard::portraitSizeFor(double width, double height, bool hasRelic) {
    const double m = insetFor(height);
    const double barReserve = height >= 120 ? 32 : 24;
    const double relicReserve = hasRelic ? kRelicReserve : 0;
    const double byHeight = std::max(kPortraitMin, height - barReserve - relicReserve - 2 * m - 2);
    return std::min(byHeight, std::max(kPortraitMin, 0.75 * (width - 2 * m)));
}

// Both ends of the clock count as idle. Between them 0.125 gives 0.5, 0.25 gives 1 and 0.625 gives
// 0.5 again.
std::optional<double> PlayerInfoCard::pulseOpacityAt(double value) {
    if (value <= 0.0 || value >= 1.0) {
        return std::nullopt;
    }
    const double a = value < 0.25 ? value / 0.25 : 1.0 - (value - 0.25) / 0.75;
    return std::clamp(a, 0.0, 1.0);
}

void PlayerInfoCard::onPulse(const PlayerPulseEvent& event) {
    // Each card hears the pulses of both players and drops those that are not its own.
    if (event.player != m_side.player) {
        return;
    }
    m_pulseColor = event.color;
    m_pulseCaption = event.caption;
    // A new pulse replaces the one in progress, with its own length.
    m_pulseAnim = std::make_unique<AnimationClock>(std::chrono::milliseconds(std::max<int64_t>(0, event.durationMs)));
    // Connected anew for each pulse, since the former connection went with the former clock. The
    // overload without arguments is the one that repaints the whole layer.
    connect(m_pulseAnim.get(), &AnimationClock::changed, m_pulseLayer, qOverload<>(&QWidget::update));
    m_pulseAnim->forward();
    m_pulseLayer->update();
}

// Detaches the rows and forgets the pointers into them. Whatever must survive is moved to the card
// first, because deleting the content deletes its children as well.
void PlayerInfoCard::clearContent() {
    // The avatar and the relic badge outlive the rows they sit in.
    if (m_avatar) {
        m_avatar->hide();
        m_avatar->setParent(this);
    }
    if (m_relic) {
        m_relic->setParent(this);
    }
    if (m_content) {
        // Later: a tap on the scrap badge may be what rebuilt the card.
        m_content->hide();
        m_content->deleteLater();
    }
    // The widgets still exist until the event loop deletes them, but they no longer belong to the
    // card's present rows.
    m_content = nullptr;
    m_nameLabel = nullptr;
    m_statsBar = nullptr;
    m_portraitFrame = nullptr;
}

// Builds the rows anew for the present size, side and inputs. The order matters: the old content
// is released first, then the avatar is exchanged, then the new rows are laid out, and last the
// pulse layer goes back on top.
void PlayerInfoCard::rebuild() {
    clearContent();
    if (m_avatar && m_avatar != m_inputs.localAvatar) {
        // Replaced by another avatar, or no longer shown: the card owned it.
        m_avatar->deleteLater();
    }
    m_avatar = m_inputs.localAvatar;
    // A new avatar becomes the card's child, hidden until buildPortraitArea shows it; in the lower
    // bands it simply stays hidden.
    if (m_avatar && m_avatar->parent() != this) {
        m_avatar->hide();
        m_avatar->setParent(this);
    }
    // Remembered so that resizeEvent and showsTheSame can tell whether the rows still fit the
    // card.
    m_builtSize = size();
    const double w = width();
    const double h = height();
    const int m = static_cast<int>(insetFor(h));
    const Band rows = bandFor(h);
    const bool hasRelic = m_side.relicCard != nullptr;
    // The badge asks the card for its callback at tap time, so a card that keeps its widgets
    // across new inputs still calls the newest one.
    std::function<void()> scrapTap;
    // This test decides whether the badge can be tapped at all; the one inside the lambda runs at
    // tap time, when the inputs may have been replaced.
    if (m_inputs.onScrapTap) {
        scrapTap = [this] {
            if (m_inputs.onScrapTap) {
                // A copy, because the callback may call setInputs and so overwrite the stored one
                // while it is running.
                const auto onTap = m_inputs.onScrapTap;
                onTap();
            }
        };
    }

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    // The card has no layout of its own, so content and pulse layer are sized by hand in each
    // rebuild.
    m_content->setGeometry(rect());
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(m, m, m, m);
    column->setSpacing(0);

    const auto addName = [&] {
        auto* name = new InfoPanelLabel(QString::fromStdString(m_side.name), infoPanelFont(9, true),
                                        QColor::fromRgba(kWhite), m_content, true);
        name->setObjectName(QStringLiteral("nameLabel"));
        name->setAlignment(Qt::AlignCenter);
        column->addWidget(name);
        m_nameLabel = name;
    };

    switch (rows) {
    case Band::nameOnly:
        // Equal stretches above and below keep the rows vertically centred.
        column->addStretch(1);
        addName();
        column->addStretch(1);
        break;
    case Band::nameAndStats:
        column->addStretch(1);
        addName();
        addGap(column, 2);
        m_statsBar = buildCompactStatsBar(m_side, w, scrapTap, m_content);
        column->addWidget(m_statsBar);
        column->addStretch(1);
        break;
    case Band::portrait: {
        // The area holds the only stretch in this column, so it gets the height that the stats bar
        // and the relic leave.
        column->addWidget(buildPortraitArea(m_content, portraitSizeFor(w, h, hasRelic)), 1);
        addGap(column, 2);
        m_statsBar = buildCompactStatsBar(m_side, w, scrapTap, m_content);
        column->addWidget(m_statsBar);
        if (hasRelic) {
            // An indicator from an earlier build is given the new inputs and reused; one is
            // created only when none exists.
            if (m_relic) {
                m_relic->setInputs(m_side.relicCard, m_inputs.isRelicActivating);
            } else {
                m_relic = new AnimatedRelicIndicator(m_side.relicCard, m_inputs.isRelicActivating, m_content);
                m_relic->setObjectName(QStringLiteral("relicIndicator"));
            }
            column->addWidget(m_relic);
            // Changing a widget's parent hides it, so a reused indicator has to be shown again.
            m_relic->show();
        }
        break;
    }
    }
    // A lower band has no relic row, and a side may have lost its relic. The indicator sits
    // directly under the card then and would stay behind unused.
    if (m_relic && (rows != Band::portrait || !hasRelic)) {
        delete m_relic;
        m_relic = nullptr;
    }
    m_content->show();
    m_pulseLayer->setGeometry(rect());
    // New content is stacked above its older siblings, so without this it would cover the pulse.
    m_pulseLayer->raise();
}

QWidget* PlayerInfoCard::buildPortraitArea(QWidget* parent, double portraitSize) {
    auto* area = new PortraitArea(parent);
    PlayerPortraitFrameInputs frame;
    frame.personality = m_inputs.aiPersonality;
    frame.sideName = QString::fromStdString(m_side.name);
    frame.isRedSide = m_inputs.isOpponent;
    frame.height = portraitSize;
    frame.aspectRatio = kPortraitAspect;
    // A height of 100 still leaves the name out of the frame; 101 shows it.
    frame.showName = height() > 100;
    frame.isActiveTurn = m_inputs.isCurrentTurn;
    frame.label = m_inputs.playerLabel;
    frame.avatar = m_inputs.localAvatar;
    m_portraitFrame = new PlayerPortraitFrame(std::move(frame), area);
    m_portraitFrame->setObjectName(QStringLiteral("portraitFrame"));
    if (m_avatar) {
        // clearContent or rebuild hid the avatar, so it is shown once the frame has received it.
        m_avatar->show();
    }
    area->setFrame(m_portraitFrame);
    return area;
}

void PlayerInfoCard::resizeEvent(QResizeEvent*) {
    // Rows, portrait size and stats bar all depend on the size, so a real change rebuilds; an
    // event for the size already built is ignored.
    if (size() != m_builtSize) {
        rebuild();
    }
}

void PlayerInfoCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Just the background: the child widgets paint the rows and the pulse over it.
    painter.fillRect(rect(), fillColor());
}

} // namespace zd
