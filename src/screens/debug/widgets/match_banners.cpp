/*
 * Draws the overlays of the match screen and ties them to the controller. installMatchBanners
 * gives each body layer a builder, which returns a widget or null, and for the layers that follow
 * notifications an updater, which passes fresh inputs to the existing widget. Small helpers read
 * the controller, game and UI state into plain inputs, and the rules functions turn many of these
 * into texts, tones and sizes. The widgets lay themselves out from those, paint with the shared
 * banner helpers, and send button clicks back through the callbacks given at construction. Widgets
 * with buttons keep their geometry in relayout, which has to run before painting whenever inputs
 * or size change.
 */
#include "screens/debug/widgets/match_banners.h"

#include "config/ui_settings.h"
#include "game/core/models/unit_on_board.h"
#include "game/day_night_cycle.h"
#include "game/engine/game_manager.h"
#include "game/engine/setup_executor.h"
#include "game/game_state.h"
#include "game/unified/unified_game_controller.h"
#include "platform/async.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/banner_painting.h"
#include "screens/debug/widgets/board_cell_model.h"
#include "screens/debug/widgets/card_draw_notification_overlay.h"
#include "screens/debug/widgets/game_board_widget.h"
#include "screens/debug/widgets/phase_announcement_overlay.h"
#include "screens/debug/widgets/popup_rules.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "widgets/animation_clock.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/ticker.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zd {

namespace {

// setAlphaF replaces whatever alpha the QRgb carried, so the result is opaque unless the caller
// passes an alpha.
QColor colorOf(QRgb rgb, double alpha = 1.0) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Returns a borrowed pointer, null when there is no manager or no game. A non-null result also
// proves that gameManager exists, which callers below rely on when they use it without another
// test.
GameState* gameOf(const UnifiedGameController& c) { return c.gameManager ? c.gameManager->gameState.get() : nullptr; }

// A raised, rounded push button in a colour, with an icon of the icon font; its label is its
// accessible name.
void styleButton(QPushButton& button, const QString& label, std::string_view icon, QRgb fill, QRgb hover,
                 double textSize, double iconSize, bool flat = false) {
    button.setText(label);
    button.setAccessibleName(label);
    button.setCursor(Qt::PointingHandCursor);
    // An icon name the font does not know falls back to the help glyph, so the button still has an
    // icon.
    const auto glyph = MaterialIcons::glyphNamed(icon).value_or(MaterialIcons::helpOutline);
    const int size = static_cast<int>(std::lround(iconSize));
    button.setIcon(MaterialIcons::icon(glyph, size, Qt::white, QColor(255, 255, 255, 110)));
    button.setIconSize(QSize(size, size));
    QFont font = bannerFont(textSize, true);
    button.setFont(font);
    const QString background = flat ? QStringLiteral("transparent") : QColor::fromRgba(fill).name();
    const QString hovered = flat ? QStringLiteral("rgba(255,255,255,40)") : QColor::fromRgba(hover).name();
    // Padding grows with the text down to a floor: text of 20 gives 9 px above and below and 18 px
    // at the sides, while text of 8 would give 3.6 and 7.2 and gets 4 and 8.
    const int padY = static_cast<int>(std::lround(std::max(4.0, textSize * 0.45)));
    const int padX = static_cast<int>(std::lround(std::max(8.0, textSize * 0.9)));
    // The two-argument arg fills %1 and %2 together, and each later arg fills the lowest number
    // left: %3 and %4 the padding, %5 the border, %6 the disabled background. The order of the
    // calls must therefore follow the numbers and not the places in the text.
    button.setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: %5; border-radius: 8px;"
                                        " padding: %3px %4px; }"
                                        "QPushButton:hover { background: %2; }"
                                        "QPushButton:disabled { color: rgba(255,255,255,110); background: %6; }")
                             .arg(background, hovered)
                             .arg(padY)
                             .arg(padX)
                             .arg(flat ? QStringLiteral("none") : QStringLiteral("1px solid rgba(255,255,255,60)"))
                             .arg(QColor::fromRgba(MaterialColors::grey.shade(700)).name()));
}

// A shadowed box for a flat banner fill (no glow).
void paintBannerBox(QPainter& painter, const QRectF& box, double radius, const BannerColors& colors) {
    paintGlowingBox(painter, box, radius, colorOf(colors.top, 0.96), colorOf(colors.bottom, 0.96),
                    colorOf(colors.border), colorOf(colors.border, 0.6), 18);
}

} // namespace

// ---- the centred banner ----

CenteredPhaseBanner::CenteredPhaseBanner(PhaseBannerText text, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)) {
    setObjectName("centeredPhaseBanner");
    // Taps reach the board below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt then leaves the area around the box unpainted, so the board shows through.
    setAttribute(Qt::WA_NoSystemBackground);
}

// The comparison spares a repaint when a notification brings the same text, which lets callers
// pass it on every change.
void CenteredPhaseBanner::setText(PhaseBannerText text) {
    if (text != m_text) {
        m_text = std::move(text);
        update();
    }
}

// Title and subtitle are measured wrapped to the inner width, so long texts make the box taller
// and never wider. At scale 1 the title size 20 gives a pad of 16 and an inner width of 260 − 32 =
// 228; the height is 32 + 36 + 6 + title + 4 + subtitle. The 1000 is only room to wrap in.
// paintEvent walks the same pad and gaps, so a change here must be made there too.
QSizeF CenteredPhaseBanner::boxSize() const {
    const CenteredBannerSizes sizes = centeredBannerSizes(bannerScale(width(), height()));
    const double pad = std::max(8.0, sizes.title * 0.8);
    const double inner = sizes.width - 2 * pad;
    const QFontMetricsF title(bannerFont(sizes.title, true));
    const QFontMetricsF subtitle(bannerFont(sizes.subtitle, false));
    const double titleHeight =
        title.boundingRect(QRectF(0, 0, inner, 1000), Qt::AlignCenter | Qt::TextWordWrap, qs(m_text.title)).height();
    const double subtitleHeight =
        subtitle.boundingRect(QRectF(0, 0, inner, 1000), Qt::AlignCenter | Qt::TextWordWrap, qs(m_text.subtitle))
            .height();
    return {sizes.width, 2 * pad + sizes.icon + 6 + titleHeight + 4 + subtitleHeight};
}

void CenteredPhaseBanner::setPlacement(Placement placement) {
    if (placement != m_placement) {
        m_placement = std::move(placement);
        update();
    }
}

// Without an area the box is centred in the widget. With one, it is centred across the area and
// sits 16 px inside its top or bottom edge: for an area from 100 to 700 and a box 120 high, top is
// 116 or 564. The final max keeps a box that is too tall for its area from starting above the
// widget.
QRectF CenteredPhaseBanner::boxRect() const {
    const QSizeF size = boxSize();
    if (!m_placement.area) {
        return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }
    constexpr double kEdgeGap = 16;
    const QRectF& area = *m_placement.area;
    const double top = m_placement.atTop ? area.top() + kEdgeGap : area.bottom() - kEdgeGap - size.height();
    return QRectF(QPointF(area.center().x() - size.width() / 2, std::max(0.0, top)), size);
}

void CenteredPhaseBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Sizes and box are worked out afresh on each paint from the current widget size, so this
    // widget keeps no layout that a resize could leave stale.
    const CenteredBannerSizes sizes = centeredBannerSizes(bannerScale(width(), height()));
    const QRectF box = boxRect();
    paintBannerBox(painter, box, 14, bannerColors(m_text.tone));
    const double pad = std::max(8.0, sizes.title * 0.8);
    double y = box.top() + pad;
    paintIcon(painter, m_text.icon, QRectF(box.center().x() - sizes.icon / 2, y, sizes.icon, sizes.icon), sizes.icon,
              Qt::white);
    y += sizes.icon + 6;
    const QRectF inner(box.left() + pad, y, box.width() - 2 * pad, box.bottom() - pad - y);
    const QFontMetricsF title(bannerFont(sizes.title, true));
    const QRectF titleBox = title.boundingRect(QRectF(inner.left(), y, inner.width(), 1000),
                                               Qt::AlignHCenter | Qt::TextWordWrap, qs(m_text.title));
    paintText(painter, QRectF(inner.left(), y, inner.width(), titleBox.height()), qs(m_text.title), sizes.title, true,
              Qt::white, Qt::AlignHCenter | Qt::TextWordWrap);
    // y moves on by the wrapped height just measured, so a title of two lines pushes the subtitle
    // down by the same amount that boxSize allowed for it.
    y += titleBox.height() + 4;
    paintText(painter, QRectF(inner.left(), y, inner.width(), box.bottom() - pad - y + 2), qs(m_text.subtitle),
              sizes.subtitle, false, QColor(255, 255, 255, 225), Qt::AlignHCenter | Qt::TextWordWrap);
}

// ---- the mulligan banner ----

MulliganBanner::MulliganBanner(Inputs inputs, std::function<void()> onKeep, std::function<void()> onMulligan,
                               QWidget* parent)
    : QWidget(parent), m_inputs(inputs) {
    setObjectName("mulliganBanner");
    setAttribute(Qt::WA_NoSystemBackground);
    // The 20 and 32 are starting sizes; relayout restyles the buttons once it knows the scale.
    // Both buttons are children of the banner, so Qt deletes them with it.
    m_keep = buildMulliganButton(qs(std::string(kKeepHandLabel)), "check_circle", MaterialColors::green.shade(600),
                                 MaterialColors::green.shade(500), 20, 32, this);
    m_keep->setObjectName("keepHand");
    m_mulligan = buildMulliganButton(qs(std::string(kMulliganLabel)), "refresh", MaterialColors::deepPurple.shade(400),
                                     MaterialColors::deepPurple.shade(300), 20, 32, this);
    m_mulligan->setObjectName("mulligan");
    // The callback is moved into the connection, which lives as long as the button and the banner.
    // The test matters because calling an empty std::function throws.
    connect(m_keep, &QPushButton::clicked, this, [onKeep = std::move(onKeep)] {
        if (onKeep) {
            onKeep();
        }
    });
    connect(m_mulligan, &QPushButton::clicked, this, [onMulligan = std::move(onMulligan)] {
        if (onMulligan) {
            onMulligan();
        }
    });
    // Must follow the creation of both buttons, since relayout uses them without a null test.
    relayout();
}

// relayout comes before update so that the coming paint finds the new m_state and m_box. update is
// needed as well, because a change of text alone may move no child widget.
void MulliganBanner::setInputs(Inputs inputs) {
    m_inputs = inputs;
    relayout();
    update();
}

void MulliganBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Works in a fixed order: derive the state, style the buttons, measure them, size the box around
// text and buttons, then place the buttons and cut the mask. Each step uses the result of the one
// before. paintEvent only reads m_state and m_box, so it shows whatever the last call left here.
void MulliganBanner::relayout() {
    m_state = mulliganBannerState(m_inputs.localFlow, m_inputs.localMulliganDone, m_inputs.networked, QSizeF(size()));
    const MulliganBannerState& s = m_state;
    // Restyled only when the window changes their size: a notification alone leaves them be.
    if (s.buttonTextSize != m_styledTextSize) {
        m_styledTextSize = s.buttonTextSize;
        styleButton(*m_keep, qs(std::string(kKeepHandLabel)), "check_circle", MaterialColors::green.shade(600),
                    MaterialColors::green.shade(500), s.buttonTextSize, s.buttonIconSize);
        styleButton(*m_mulligan, qs(std::string(kMulliganLabel)), "refresh", MaterialColors::deepPurple.shade(400),
                    MaterialColors::deepPurple.shade(300), s.buttonTextSize, s.buttonIconSize);
    }
    // Enabled and visible are separate: with no Flow the redraw button is still shown, greyed out,
    // until the local side has chosen.
    m_mulligan->setEnabled(s.canRedraw);
    m_keep->setVisible(s.showsButtons);
    m_mulligan->setVisible(s.showsMulliganButton);

    const double pad = scaledSize(28, s.scale, 12, 28);
    const double gap = s.compact ? 8 : 16;
    // Read after styling, because font, icon size and padding all change a button's size hint.
    const QSize keep = m_keep->sizeHint();
    const QSize redraw = m_mulligan->sizeHint();
    double buttonsWidth = 0;
    double buttonsHeight = 0;
    // With a keep button of 150 × 40 and a redraw button of 180 × 40, the row is 150 + 16 + 180 =
    // 346 wide and 40 high; stacked in a compact body it is 180 wide and 40 + 8 + 40 = 88 high.
    // While waiting both stay 0 and add nothing to the box.
    if (s.showsButtons) {
        if (s.showsMulliganButton) {
            buttonsWidth = s.compact ? std::max(keep.width(), redraw.width()) : keep.width() + gap + redraw.width();
            buttonsHeight =
                s.compact ? keep.height() + gap + redraw.height() : std::max(keep.height(), redraw.height());
        } else {
            buttonsWidth = keep.width();
            buttonsHeight = keep.height();
        }
    }
    const double titleWidth = textWidth(s.title, s.titleSize, true);
    const double subtitleWidth = textWidth(s.subtitle, s.subtitleSize, false);
    // Lines count as 1.3 times the title size and 1.4 times the subtitle size, the same factors
    // paintEvent uses to move down. At scale 1 that is 58 for icon and gap, 36.4, 4 and 22.4,
    // together 120.8, before the 18 px gap and the buttons.
    double contentHeight = (s.compact ? 0 : s.iconSize + 10) + s.titleSize * 1.3 + 4 + s.subtitleSize * 1.4;
    if (s.showsButtons) {
        contentHeight += 18 + buttonsHeight;
    }
    // The widest of title, subtitle and buttons sets the width, held to 90% of the widget; the
    // height is held to 80%.
    const double boxWidth = std::min(width() * 0.9, std::max({titleWidth, subtitleWidth, buttonsWidth}) + 2 * pad + 8);
    const double boxHeight = std::min(height() * 0.8, contentHeight + 2 * pad);
    m_box = QRectF((width() - boxWidth) / 2, (height() - boxHeight) / 2, boxWidth, boxHeight);

    if (s.showsButtons) {
        // The buttons are placed up from the bottom of the box, while paintEvent writes the text
        // down from its top.
        const double top = m_box.bottom() - pad - buttonsHeight;
        const double centre = m_box.center().x();
        if (!s.showsMulliganButton) {
            m_keep->setGeometry(QRect(QPoint(int(centre - keep.width() / 2.0), int(top)), keep));
        } else if (s.compact) {
            // Stacked buttons share the width of the wider one, so their edges line up.
            const int w = int(buttonsWidth);
            m_keep->setGeometry(QRect(int(centre - w / 2.0), int(top), w, keep.height()));
            m_mulligan->setGeometry(QRect(int(centre - w / 2.0), int(top + keep.height() + gap), w, redraw.height()));
        } else {
            const double left = centre - buttonsWidth / 2;
            // Side by side they share the height of the taller one and keep their own widths.
            const int h = std::max(keep.height(), redraw.height());
            m_keep->setGeometry(QRect(int(left), int(top), keep.width(), h));
            m_mulligan->setGeometry(QRect(int(left + keep.width() + gap), int(top), redraw.width(), h));
        }
    }
    // Only the box takes the pointer; the board around it stays in reach.
    setMask(QRegion(m_box.toAlignedRect().adjusted(-24, -24, 24, 24)));
}

void MulliganBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const MulliganBannerState& s = m_state;
    paintBannerBox(painter, m_box, 18, bannerColors(s.tone));
    // The same pad as in relayout. If the two differed, the text would no longer fit the space
    // that was measured for it.
    const double pad = scaledSize(28, s.scale, 12, 28);
    double y = m_box.top() + pad;
    if (!s.compact) {
        paintIcon(painter, s.icon, QRectF(m_box.center().x() - s.iconSize / 2, y, s.iconSize, s.iconSize), s.iconSize,
                  Qt::white);
        y += s.iconSize + 10;
    }
    paintText(painter, QRectF(m_box.left(), y, m_box.width(), s.titleSize * 1.3), qs(s.title), s.titleSize, true,
              Qt::white, Qt::AlignCenter, QColor(0, 0, 0, 120));
    y += s.titleSize * 1.3 + 4;
    paintText(painter, QRectF(m_box.left(), y, m_box.width(), s.subtitleSize * 1.4), qs(s.subtitle), s.subtitleSize,
              false, QColor(255, 255, 255, 225), Qt::AlignCenter);
}

// ---- the response window banner ----

namespace {
// These sizes are fixed: unlike the centred and mulligan banners, the response window does not
// scale its type with the window.
constexpr double kResponseTitleSize = 18;
constexpr double kResponseSubtitleSize = 13;
constexpr double kResponseButtonText = 14;
constexpr double kResponsePad = 18;
constexpr double kResponseGap = 10;
} // namespace

ResponseWindowBanner::ResponseWindowBanner(std::vector<Offer> offers, std::function<void()> onPass, QWidget* parent)
    : QWidget(parent) {
    setObjectName("responseWindowBanner");
    setAttribute(Qt::WA_NoSystemBackground);
    m_pass = new QPushButton(this);
    m_pass->setObjectName("responsePass");
    styleButton(*m_pass, QStringLiteral("PASS"), "skip_next", MaterialColors::blueGrey.shade(600),
                MaterialColors::blueGrey.shade(500), kResponseButtonText, 18);
    connect(m_pass, &QPushButton::clicked, this, [onPass = std::move(onPass)] {
        if (onPass) {
            onPass();
        }
    });
    // Comes after m_pass is made, because setOffers can run relayout, which measures that button.
    // With an empty list setOffers returns early, and the first resize event does the layout
    // instead.
    setOffers(std::move(offers));
}

QString ResponseWindowBanner::useLabel(const std::string& effectName) {
    return QStringLiteral("USE ") + qs(effectName);
}

// Offers arrive anew with each notification, so the names decide whether anything visible has
// changed. Rebuilding each time would replace a button between press and release, and that click
// would be lost.
void ResponseWindowBanner::setOffers(std::vector<Offer> offers) {
    std::vector<std::string> names;
    for (const Offer& offer : offers) {
        names.push_back(offer.name);
    }
    // Names are compared in order: "A", "B" given again keeps both buttons, while "B", "A"
    // rebuilds them. At construction both lists are empty, so an empty offer list also takes this
    // branch.
    if (names == m_names && m_useButtons.size() == offers.size()) {
        // The same offers: only the calls are taken over, the buttons stay.
        for (std::size_t i = 0; i < offers.size(); ++i) {
            // Removes the earlier click handler, which was connected with this banner as its
            // context. Without it each update would add one more handler, and a single click would
            // run them all, old calls included.
            m_useButtons[i]->disconnect(this);
            connect(m_useButtons[i], &QPushButton::clicked, this, [use = offers[i].use] {
                if (use) {
                    use();
                }
            });
        }
        return;
    }
    // deleteLater waits for the event loop, so a button whose own click led to this rebuild is not
    // destroyed while its signal is still being delivered. Hiding it first takes it out of sight
    // at once.
    for (QPushButton* old : m_useButtons) {
        old->hide();
        old->deleteLater();
    }
    m_useButtons.clear();
    m_names = std::move(names);
    for (const Offer& offer : offers) {
        auto* button = new QPushButton(this);
        styleButton(*button, useLabel(offer.name), "bolt", MaterialColors::amber.shade(800),
                    MaterialColors::amber.shade(700), kResponseButtonText, 18);
        // The call is copied into the handler, as the offers vector is gone once this method
        // returns.
        connect(button, &QPushButton::clicked, this, [use = offer.use] {
            if (use) {
                use();
            }
        });
        // Qt leaves a child added to an already visible parent hidden until it is shown.
        button->show();
        m_useButtons.push_back(button);
    }
    relayout();
    update();
}

void ResponseWindowBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Lays the offers and then PASS in one row, so PASS stands at the right end. The row, the title
// and the subtitle compete for the box width, and the tallest button sets the height for the whole
// row.
void ResponseWindowBanner::relayout() {
    std::vector<QPushButton*> buttons = m_useButtons;
    buttons.push_back(m_pass);
    double rowWidth = 0;
    double rowHeight = 0;
    for (QPushButton* button : buttons) {
        rowWidth += button->sizeHint().width();
        rowHeight = std::max<double>(rowHeight, button->sizeHint().height());
    }
    // The list holds at least m_pass, so size() − 1 cannot wrap round. Buttons of 100, 100 and 80
    // make 280 + 2 × 10 = 300.
    rowWidth += kResponseGap * static_cast<double>(buttons.size() - 1);
    // 18 × 1.3 + 4 + 13 × 1.4 = 45.6. With buttons 36 high the box is 45.6 + 14 + 36 + 36 = 131.6
    // high.
    const double textBlock = kResponseTitleSize * 1.3 + 4 + kResponseSubtitleSize * 1.4;
    const double contentWidth = std::max({rowWidth, textWidth("RESPONSE WINDOW", kResponseTitleSize, true),
                                          textWidth("Use an effect now, or pass", kResponseSubtitleSize, false)});
    const double boxWidth = std::min(width() * 0.9, contentWidth + 2 * kResponsePad);
    const double boxHeight = textBlock + 14 + rowHeight + 2 * kResponsePad;
    // Low on the screen, so the board's middle stays in sight.
    m_box = QRectF((width() - boxWidth) / 2, height() * 0.62 - boxHeight / 2, boxWidth, boxHeight);
    double x = m_box.center().x() - rowWidth / 2;
    const double top = m_box.bottom() - kResponsePad - rowHeight;
    for (QPushButton* button : buttons) {
        const QSize hint = button->sizeHint();
        button->setGeometry(QRect(int(x), int(top), hint.width(), int(rowHeight)));
        x += hint.width() + kResponseGap;
    }
    // Outside the mask the widget neither draws nor takes the pointer, so clicks beside the box go
    // to what lies below. It must be set again whenever m_box changes, as it does not follow by
    // itself.
    setMask(QRegion(m_box.toAlignedRect()));
}

void ResponseWindowBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintBannerBox(painter, m_box, 16, bannerColors(BannerTone::amber));
    // Steps down with the same line factors and the same gap of 4 as textBlock in relayout.
    double y = m_box.top() + kResponsePad;
    paintText(painter, QRectF(m_box.left(), y, m_box.width(), kResponseTitleSize * 1.3),
              QStringLiteral("RESPONSE WINDOW"), kResponseTitleSize, true, Qt::white, Qt::AlignCenter,
              QColor(0, 0, 0, 120));
    y += kResponseTitleSize * 1.3 + 4;
    paintText(painter, QRectF(m_box.left(), y, m_box.width(), kResponseSubtitleSize * 1.4),
              QStringLiteral("Use an effect now, or pass"), kResponseSubtitleSize, false, QColor(255, 255, 255, 225),
              Qt::AlignCenter);
}

// ---- the acting-unit chip ----

namespace {

constexpr double kChipPadX = 12;
constexpr double kChipPadY = 8;
constexpr double kChipIcon = 22;
constexpr double kChipSmall = 11;
constexpr double kChipName = 15;
constexpr double kChipTag = 11;

// The 14 is 7 px of space on each side of the text. Measuring and drawing both go through this
// function, so a tag is as wide as the room kept for it.
double tagWidth(const std::string& text) { return textWidth(text, kChipTag, true) + 14; }

} // namespace

BattlePhaseChip::BattlePhaseChip(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs)) {
    setObjectName("battlePhaseChip");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void BattlePhaseChip::setInputs(Inputs inputs) {
    m_inputs = std::move(inputs);
    update();
}

// Adds up the parts in the order paintEvent draws them. With a text column of 160, an owner tag of
// 60 and a speed tag of 50, the width is 24 + 22 + 10 + 160 + 12 + 60 = 288, plus 6 + 50 = 344.
// The column stops at 220, and a longer unit name is elided when drawn. The height is 16 + 14.3 +
// 19.5 = 49.8, rounded up to 50.
QSizeF BattlePhaseChip::chipSize() const {
    const BattleChipInfo& info = m_inputs.info;
    const double column =
        std::max(textWidth(info.progress, kChipSmall, false), textWidth(info.unitText, kChipName, true));
    double width = 2 * kChipPadX + kChipIcon + 10 + std::min(column, 220.0) + 12 + tagWidth(info.ownerText);
    if (info.speedText) {
        width += 6 + tagWidth(*info.speedText);
    }
    return {std::ceil(width), std::ceil(2 * kChipPadY + kChipSmall * 1.3 + kChipName * 1.3)};
}

// Worked out from the widget's current size on each call, so chip and forecast move along when the
// body or the panel width changes.
QRectF BattlePhaseChip::chipRect() const {
    const QSizeF chip = chipSize();
    const QPointF at = battleChipPosition(QSizeF(size()), chip, m_inputs.actionPanelWidth);
    return {at, chip};
}

void BattlePhaseChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const BattleChipInfo& info = m_inputs.info;
    const QRectF chip = chipRect();
    // Blue marks the human player's unit, red the other side's; this depends on ownership alone
    // and not on whether the unit is hidden.
    const MaterialSwatch& hue = info.own ? MaterialColors::blue : MaterialColors::red;
    paintBannerBox(painter, chip, 12, BannerColors{hue.shade(700), hue.shade(900), hue.shade(300)});
    double x = chip.left() + kChipPadX;
    paintIcon(painter, "bolt", QRectF(x, chip.center().y() - kChipIcon / 2, kChipIcon, kChipIcon), kChipIcon,
              QColor::fromRgba(MaterialColors::amber.shade(400)));
    x += kChipIcon + 10;
    // The same capped column as in chipSize. If the two differed, the tags would no longer end at
    // the chip's right padding.
    const double column = std::min(
        220.0, std::max(textWidth(info.progress, kChipSmall, false), textWidth(info.unitText, kChipName, true)));
    const double top = chip.top() + kChipPadY;
    paintText(painter, QRectF(x, top, column, kChipSmall * 1.3), qs(info.progress), kChipSmall, false,
              QColor(255, 255, 255, 200), Qt::AlignLeft | Qt::AlignVCenter);
    const QFontMetricsF nameMetrics(bannerFont(kChipName, true));
    paintText(painter, QRectF(x, top + kChipSmall * 1.3, column + 2, kChipName * 1.3),
              nameMetrics.elidedText(qs(info.unitText), Qt::ElideRight, column + 2), kChipName, true, Qt::white,
              Qt::AlignLeft | Qt::AlignVCenter);
    x += column + 12;
    // Draws one tag 20 px high, centred on the chip's height, and moves x past it. The 6 px added
    // is the gap that chipSize counts before the speed tag, so the owner tag has to be drawn
    // first.
    const auto tag = [&](const std::string& text, const QColor& fill, const QColor& ink) {
        const double w = tagWidth(text);
        const QRectF box(x, chip.center().y() - 10, w, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 6, 6);
        paintText(painter, box, qs(text), kChipTag, true, ink, Qt::AlignCenter);
        x += w + 6;
    };
    tag(info.ownerText, QColor(0, 0, 0, 110), QColor(255, 255, 255, 230));
    if (info.speedText) {
        tag(*info.speedText, QColor::fromRgba(MaterialColors::amber.shade(400)),
            QColor::fromRgba(MaterialColors::brown.shade(900)));
    }
    // The forecast is a separate box under the chip, so it comes and goes without changing the
    // chip's own size or place.
    if (info.forecast) {
        const QRectF box = forecastRect();
        paintBannerBox(painter, box, 8,
                       BannerColors{MaterialColors::grey.shade(900), MaterialColors::grey.shade(900),
                                    MaterialColors::amber.shade(400)});
        const QRectF inner = box.adjusted(kChipPadX, 0, -kChipPadX, 0);
        const QFontMetricsF metrics(bannerFont(kChipSmall + 1, true));
        paintText(painter, inner, metrics.elidedText(qs(*info.forecast), Qt::ElideRight, inner.width()), kChipSmall + 1,
                  true, QColor::fromRgba(MaterialColors::amber.shade(200)), Qt::AlignCenter);
    }
}

// Empty without a forecast. For a chip 340 wide ending at x = 900, a text of 400 needs 400 + 24 +
// 2 = 426, so the box runs from 474 to 900. A text of 1000 is held to 900 − 8 = 892 and starts at
// 8, and paintEvent elides it to fit. The box is never narrower than the chip.
QRectF BattlePhaseChip::forecastRect() const {
    if (!m_inputs.info.forecast) {
        return {};
    }
    const QRectF chip = chipRect();
    // As wide as its text, under the chip with the chip's right edge, so it stays off the action
    // panel as the chip does, and inside the layer.
    const double width =
        std::min(std::max(chip.width(), textWidth(*m_inputs.info.forecast, kChipSmall + 1, true) + 2 * kChipPadX + 2),
                 std::max(chip.width(), chip.right() - 8));
    const double left = std::max(8.0, chip.right() - width);
    return {left, chip.bottom() + 6, width, std::ceil(2 * 6 + (kChipSmall + 1) * 1.3)};
}

// ---- the targeting strips ----

TargetingStrip::TargetingStrip(Inputs inputs, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)) {
    // The kind picks the object name once, here; setInputs does not change it.
    setObjectName(m_inputs.kind == TargetingKind::spell ? "spellTargetingStrip" : "battleAbilityStrip");
    setAttribute(Qt::WA_NoSystemBackground);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName("cancelTargeting");
    m_cancel->setFlat(true);
    connect(m_cancel, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel) {
            onCancel();
        }
    });
    // Needs m_cancel, which it styles and measures, so it runs last in the constructor.
    relayout();
}

void TargetingStrip::setInputs(Inputs inputs) {
    m_inputs = std::move(inputs);
    relayout();
    update();
}

void TargetingStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Derives the strip's layout from the width and the inputs, restyles the cancel button if needed,
// then sizes the strip around its tallest part and puts the button at the right end. countRect and
// textRect measure back from that button, so they give right answers only after this has run.
void TargetingStrip::relayout() {
    m_layout = targetingStripLayout(width(), m_inputs.actionPanelWidth);
    // Styling is repeated only when size or label changes, since notifications arrive far more
    // often than either does. A new button has no text, so the first call always styles it. The
    // label needs its own test because two widths can share a text size and differ in being
    // compact.
    if (m_layout.cancelSize != m_styledTextSize || m_cancel->text() != qs(m_layout.cancelLabel)) {
        m_styledTextSize = m_layout.cancelSize;
        // The two zero colours are not used: a flat button gets a transparent background and a
        // faint white one under the pointer.
        styleButton(*m_cancel, qs(m_layout.cancelLabel), "close", 0, 0, m_layout.cancelSize, m_layout.cancelSize + 4,
                    true);
    }
    const QSize button = m_cancel->sizeHint();
    const double pad = scaledSize(8, m_layout.scale, 4, 8);
    // At scale 1 with a button 30 high this is max(20, 19.6, 30) + 16 = 46. The button is part of
    // the comparison, so it fits inside the strip.
    const double height = std::max({m_layout.iconSize, m_layout.textSize * 1.4, double(button.height())}) + 2 * pad;
    m_strip = QRectF(0, 0, m_layout.width, std::ceil(height));
    m_cancel->setGeometry(QRect(int(m_strip.right() - pad - button.width()),
                                int(m_strip.center().y() - button.height() / 2.0), button.width(), button.height()));
    // The rest of the body stays in reach below the strip.
    setMask(QRegion(m_strip.toAlignedRect().adjusted(0, 0, 0, 4)));
}

// Placed one pad to the left of the cancel button and as wide as its text plus 16. Compact strips
// show no count and get an empty rectangle, so callers must check compact before using its
// position, as textRect does.
QRectF TargetingStrip::countRect() const {
    if (m_layout.compact) {
        return {};
    }
    const double pad = scaledSize(8, m_layout.scale, 4, 8);
    const double w = textWidth(validCountText(m_inputs.validCount), m_layout.countSize, true) + 16;
    const double h = m_layout.countSize * 1.3 + 6;
    return QRectF(m_cancel->geometry().left() - pad - w, m_strip.center().y() - h / 2, w, h);
}

// The room between the icon and whatever comes first on the right: the count, or the cancel button
// when compact. With an inset of 48, a pad of 8 and an icon of 20 the text starts at 48 + 8 + 20 +
// 8 = 84. A strip too narrow for any text gives a width of 0 and not a negative one.
QRectF TargetingStrip::textRect() const {
    const double pad = scaledSize(8, m_layout.scale, 4, 8);
    const double left = m_inputs.leadingInset + pad + m_layout.iconSize + pad;
    const double right = m_layout.compact ? m_cancel->geometry().left() - pad : countRect().left() - pad;
    return QRectF(left, 0, std::max(0.0, right - left), m_strip.height());
}

// The text as drawn, cut with an ellipsis to the width of textRect. It is measured in the same
// bold font and size that paintEvent uses; another font would make the cut fall in the wrong
// place.
QString TargetingStrip::shownText() const {
    const QString full = qs(targetingStripText(m_inputs.kind, m_inputs.name, m_layout.compact));
    return QFontMetricsF(bannerFont(m_layout.textSize, true)).elidedText(full, Qt::ElideRight, textRect().width());
}

void TargetingStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient fill(m_strip.topLeft(), m_strip.bottomLeft());
    fill.setColorAt(0, colorOf(MaterialColors::purple.shade(700), 0.95));
    fill.setColorAt(1, colorOf(MaterialColors::deepPurple.shade(900), 0.95));
    painter.fillRect(m_strip, fill);
    // The light line takes the last 2 px inside the strip, so it adds nothing to the height.
    painter.fillRect(QRectF(m_strip.left(), m_strip.bottom() - 2, m_strip.width(), 2),
                     QColor::fromRgba(MaterialColors::purple.shade(300)));
    const double pad = scaledSize(8, m_layout.scale, 4, 8);
    paintIcon(painter, targetingStripIcon(m_inputs.kind),
              QRectF(m_inputs.leadingInset + pad, m_strip.center().y() - m_layout.iconSize / 2, m_layout.iconSize,
                     m_layout.iconSize),
              m_layout.iconSize, Qt::white);
    paintText(painter, textRect(), shownText(), m_layout.textSize, true, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
    // The count is drawn only when wide, matching the space that textRect leaves for it.
    if (!m_layout.compact) {
        const QRectF chip = countRect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(MaterialColors::amber.shade(600)));
        painter.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        paintText(painter, chip, qs(validCountText(m_inputs.validCount)), m_layout.countSize, true,
                  QColor::fromRgba(MaterialColors::brown.shade(900)), Qt::AlignCenter);
    }
}

// ---- the shift overlay ----

namespace {

constexpr double kShiftTitle = 16;
constexpr double kShiftIcon = 80;
constexpr double kShiftPhase = 36;
constexpr double kShiftCycle = 18;
constexpr double kShiftPadX = 44;
constexpr double kShiftPadY = 28;

} // namespace

// Uses the shared ticker; the other constructor takes one, so that a caller can drive the entry
// with its own.
ZerithShiftOverlay::ZerithShiftOverlay(bool sun, int64_t turnNumber, QWidget* parent)
    : ZerithShiftOverlay(sun, turnNumber, Ticker::instance(), parent) {}

ZerithShiftOverlay::ZerithShiftOverlay(bool sun, int64_t turnNumber, Ticker& ticker, QWidget* parent)
    : QWidget(parent), m_content(zerithShiftContent(sun, turnNumber)),
      m_entry(std::make_unique<AnimationClock>(std::chrono::milliseconds(kZerithShiftEntryMs), nullptr, ticker)) {
    setObjectName("zerithShift");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Repaints both where the card was last drawn and where it will be now, so nothing of the
    // earlier frame stays behind. Limiting it to these areas spares a repaint of the whole body on
    // each step.
    connect(m_entry.get(), &AnimationClock::changed, this, [this] { update(m_paintedArea.united(_cardArea())); });
    // Started after the connection, so no change of the clock is missed.
    m_entry->forward();
}

// Defined here, where AnimationClock is a complete type, as deleting it through the unique_ptr
// requires.
ZerithShiftOverlay::~ZerithShiftOverlay() = default;

ShiftEntryFrame ZerithShiftOverlay::frame() const { return zerithShiftEntry(m_entry->value()); }

// The card at full size, before the entry's scale is applied. The widest of the three texts plus
// 88 gives the width. The height is 56 + 22.4 + 10 + 80 + 10 + 45 + 6 + 25.2 = 254.6, rounded up
// to 255, the same steps that paintCard takes.
QSizeF ZerithShiftOverlay::cardSize() const {
    const double width =
        std::max({textWidth(m_content.title, kShiftTitle, true), textWidth(m_content.phaseText, kShiftPhase, true),
                  textWidth(m_content.cycleText, kShiftCycle, false, true)});
    return {std::ceil(width + 2 * kShiftPadX), std::ceil(2 * kShiftPadY + kShiftTitle * 1.4 + 10 + kShiftIcon + 10 +
                                                         kShiftPhase * 1.25 + 6 + kShiftCycle * 1.4)};
}

// Where the card stands at this moment, without its glow. A card of 400 × 255 halfway through its
// entry has scale 0.75 and measures 300 × 191.25, centred in the widget.
QRectF ZerithShiftOverlay::cardRect() const {
    const QSizeF card = cardSize() * frame().scale;
    return QRectF(QPointF((width() - card.width()) / 2, (height() - card.height()) / 2), card);
}

// Draws the card at full size with its corner at the origin, knowing nothing of the widget's size
// or the entry's progress. That lets paintEvent render it once into an image and scale and fade
// the image afterwards.
void ZerithShiftOverlay::paintCard(QPainter& painter) const {
    const QSizeF size = cardSize();
    const QRectF box(QPointF(0, 0), size);
    const QColor accent = QColor::fromRgba(m_content.accent);
    paintGlowingBox(painter, box, 22, QColor::fromRgba(m_content.cardTop), QColor::fromRgba(m_content.cardBottom),
                    accent, accent, 32);
    const QColor shade(0, 0, 0, 130);
    double y = kShiftPadY;
    paintText(painter, QRectF(0, y, size.width(), kShiftTitle * 1.4), qs(m_content.title), kShiftTitle, true,
              QColor(255, 255, 255, 235), Qt::AlignCenter, shade);
    y += kShiftTitle * 1.4 + 10;
    paintIcon(painter, m_content.icon, QRectF(size.width() / 2 - kShiftIcon / 2, y, kShiftIcon, kShiftIcon), kShiftIcon,
              Qt::white);
    y += kShiftIcon + 10;
    paintText(painter, QRectF(0, y, size.width(), kShiftPhase * 1.25), qs(m_content.phaseText), kShiftPhase, true,
              Qt::white, Qt::AlignCenter, shade);
    y += kShiftPhase * 1.25 + 6;
    paintText(painter, QRectF(0, y, size.width(), kShiftCycle * 1.4), qs(m_content.cycleText), kShiftCycle, false,
              QColor(255, 255, 255, 225), Qt::AlignCenter, std::nullopt, true);
}

// The pixels the card touches now, glow included, or nothing while it is fully transparent. The 32
// must agree with the glow given to paintGlowingBox in paintCard and with the margin in
// paintEvent; a smaller value here would leave the rim of the glow out of the repaint.
QRect ZerithShiftOverlay::_cardArea() const {
    const ShiftEntryFrame now = frame();
    if (now.opacity <= 0) {
        return {};
    }
    return bannerImageBounds(bannerImageSize(cardSize(), glowMargin(32), devicePixelRatioF()),
                             QPointF(width() / 2.0, height() / 2.0), now.scale);
}

void ZerithShiftOverlay::paintEvent(QPaintEvent*) {
    // Recorded before the early return, so an invisible frame stores an empty area and the next
    // clock step starts from what was really drawn.
    m_paintedArea = _cardArea();
    const ShiftEntryFrame now = frame();
    if (now.opacity <= 0) {
        return;
    }
    // Rendered at the first visible frame and then reused. The content is fixed at construction,
    // so text, icon and glow need not be drawn again for each step of the entry.
    if (m_image.isNull()) {
        m_image = renderBannerImage(cardSize(), glowMargin(32), devicePixelRatioF(),
                                    [this](QPainter& painter) { paintCard(painter); });
    }
    QPainter painter(this);
    drawBannerImage(painter, m_image, QPointF(width() / 2.0, height() / 2.0), now.scale, now.opacity);
}

// ---- the body's layers ----

namespace {

using Layer = UnifiedGameScreenBody::LayerFill;

std::optional<PhaseBannerText> setupBannerOf(const UnifiedGameScreenBody& body) {
    const UnifiedGameController& c = body.controller();
    const GameState* game = gameOf(c);
    if (!game) {
        return std::nullopt;
    }
    const SetupExecutor* setup = c.gameManager->setupExecutor();
    // A missing setup executor counts as not waiting, so the local placement prompt is shown.
    return setupBannerFor(game->phase, body.options().hideSetupGuidance, setup && setup->isWaitingForRemoteSetup(),
                          c.gameManager->setupSubPhase());
}

// Without a game the Flow and the choice keep their defaults, and only the match kind is filled
// in. The side is the controller's local player, so each peer sees its own Flow and its own
// choice.
MulliganBanner::Inputs mulliganInputsOf(const UnifiedGameController& c) {
    MulliganBanner::Inputs inputs;
    inputs.networked = c.config.isNetworked();
    if (const GameState* game = gameOf(c)) {
        const PlayerState& side = c.localPlayer() == Player::player1 ? game->player1 : game->player2;
        inputs.localFlow = side.currentFlow;
        inputs.localMulliganDone = side.hasUsedMulligan;
    }
    return inputs;
}

// Gives nothing unless there is a game, a UI state and a unit waiting to act. The builder then
// makes no chip, and the updater leaves an existing one as it is.
std::optional<BattlePhaseChip::Inputs> chipInputsOf(const UnifiedGameController& c, double bodyWidth) {
    const GameState* game = gameOf(c);
    const DebugGameplayState* ui = c.state.get();
    if (!game || !ui || !c.waitingBattleUnit) {
        return std::nullopt;
    }
    BattlePhaseChip::Inputs inputs;
    inputs.info = battleChipInfo(*game, *c.waitingBattleUnit, ui->humanPlayer, ui->isSpectatorMode, ui->visionMode,
                                 c.gameManager->currentBattleIndex(), c.gameManager->battleOrder().size());
    // Aiming the acting unit's attack: the lit target under the pointer gets its forecast before
    // the tap that attacks.
    const UnitOnBoardPtr& acting = c.waitingBattleUnit;
    // Besides attacks being shown and a cell being under the pointer, the selected unit must be
    // the acting one; with another unit selected, the forecast would not describe the attack about
    // to be made.
    if (ui->showAttacks && ui->hoveredPosition && ui->selectedUnit() == acting) {
        const UnitOnBoardPtr* hovered = game->unitsByCell.get(*ui->hoveredPosition);
        // Two tests, because the lookup may find no entry for the cell, or an entry that holds no
        // unit.
        if (hovered && *hovered) {
            const std::vector<UnitOnBoardPtr> lit = BoardCellModel::litAttackTargets(*ui, acting);
            // Only a unit in the list of lit targets gets a forecast; pointing at any other unit
            // leaves the line out.
            if (std::find(lit.begin(), lit.end(), *hovered) != lit.end()) {
                inputs.info.forecast = attackForecastLine(*acting, **hovered, ui->selectedAttackType);
            }
        }
    }
    const UISettings& settings = UISettings::instance();
    // The panel's effective width in this body, by the same rule actionPanelWidthOf uses for the
    // strips, so chip and strips agree on where the panel begins.
    inputs.actionPanelWidth = UnifiedGameScreenBody::effectiveActionPanelWidth(bodyWidth, settings.actionPanelWidth());
    return inputs;
}

double actionPanelWidthOf(const QWidget& body) {
    return UnifiedGameScreenBody::effectiveActionPanelWidth(body.width(), UISettings::instance().actionPanelWidth());
}

// The layout settings button sits at 8 px from the top-left corner, above the strips.
double settingsButtonInset(const UnifiedGameScreenBody& body) {
    // Gives the strip's icon and text a start to the right of that button: 8 + its width + 4. If
    // the layer is shown but has no widget yet, 36 stands in for the width, which makes 48. If it
    // is not shown, the strip starts at the left edge.
    const std::vector<BodyLayer> shown = body.shownLayers();
    if (std::find(shown.begin(), shown.end(), BodyLayer::settingsButton) == shown.end()) {
        return 0;
    }
    const QWidget* button = body.layerWidget(BodyLayer::settingsButton);
    return 8 + (button ? button->sizeHint().width() : 36) + 4;
}

TargetingStrip::Inputs spellStripOf(const UnifiedGameScreenBody& body) {
    const DebugGameplayState* ui = body.controller().state.get();
    TargetingStrip::Inputs inputs{TargetingKind::spell, {}, 0, actionPanelWidthOf(body), settingsButtonInset(body)};
    // Without a card being aimed the name stays empty and the count 0, so the strip can still be
    // built and laid out.
    if (ui && ui->spellTargetingCard) {
        inputs.name = ui->spellTargetingCard->name;
        inputs.validCount = ui->validSpellTargets.size();
    }
    return inputs;
}

TargetingStrip::Inputs abilityStripOf(const UnifiedGameScreenBody& body) {
    const DebugGameplayState* ui = body.controller().state.get();
    TargetingStrip::Inputs inputs{
        TargetingKind::battleAbility, {}, 0, actionPanelWidthOf(body), settingsButtonInset(body)};
    if (ui && ui->battleAbilityUnit) {
        // The strip shows the name of the unit's card, or nothing for a unit without one.
        inputs.name = ui->battleAbilityUnit->card ? ui->battleAbilityUnit->card->name : std::string();
        // A heal or debuff aims at units, a line or a token at cells: the count is of the set lit.
        inputs.validCount = ui->isBattleAbilityUnitTargeting ? ui->validBattleAbilityTargets.size()
                                                             : ui->validBattleAbilityPositions.size();
    }
    return inputs;
}

} // namespace

// Made without a parent, so whoever receives it has to take it over.
QWidget* buildCenteredPhaseBanner(const PhaseBannerText& text) { return new CenteredPhaseBanner(text); }

QPushButton* buildMulliganButton(const QString& label, std::string_view icon, QRgb fill, QRgb hover, double textSize,
                                 double iconSize, QWidget* parent) {
    auto* button = new QPushButton(parent);
    styleButton(*button, label, icon, fill, hover, textSize, iconSize);
    return button;
}

QWidget* buildMulliganBanner(UnifiedGameController& controller) {
    UnifiedGameController* c = &controller;
    // The handlers keep a bare pointer to the controller, which must therefore outlive the banner.
    // The inputs are those of this moment; later ones come through setInputs.
    return new MulliganBanner(
        mulliganInputsOf(controller), [c] { c->endMulliganPhase(); }, [c] { c->doMulligan(); });
}

namespace {

// One offer per effect, in the controller's order, which is also the order of the buttons. Each
// call captures its own copy of the effect pointer, because the loop's reference is gone by the
// time of a click.
std::vector<ResponseWindowBanner::Offer> responseOffersOf(UnifiedGameController& controller) {
    std::vector<ResponseWindowBanner::Offer> offers;
    UnifiedGameController* c = &controller;
    for (const ActivatableEffectPtr& effect : controller.offeredResponseEffects()) {
        offers.push_back({effect->name, [c, effect] { c->activateResponseEffect(effect); }});
    }
    return offers;
}

} // namespace

QWidget* buildResponseWindowBanner(UnifiedGameController& controller) {
    UnifiedGameController* c = &controller;
    return new ResponseWindowBanner(responseOffersOf(controller), [c] { c->passResponseWindow(); });
}

QWidget* buildBattlePhaseBanner(UnifiedGameScreenBody& body) {
    const auto inputs = chipInputsOf(body.controller(), body.width());
    // Null means no chip for now; this is the case whenever no unit is waiting to act.
    return inputs ? new BattlePhaseChip(*inputs) : nullptr;
}

QWidget* buildSpellTargetingBanner(UnifiedGameScreenBody& body) {
    UnifiedGameController* c = &body.controller();
    return new TargetingStrip(spellStripOf(body), [c] {
        // The UI state is looked up at the click and not when the strip is built, so a state that
        // has gone or been replaced since is handled. Cancelling changes only that state;
        // notifyListeners is what makes the screen take the change in.
        if (c->state) {
            c->state->cancelSpellTargeting();
            c->notifyListeners();
        }
    });
}

QWidget* buildBattleAbilityTargetingBanner(UnifiedGameScreenBody& body) {
    UnifiedGameController* c = &body.controller();
    return new TargetingStrip(abilityStripOf(body), [c] {
        if (c->state) {
            // The same order as for spells: cancel first, then notify, so listeners already see
            // the targeting ended.
            c->state->cancelBattleAbilityTargeting();
            c->notifyListeners();
        }
    });
}

QWidget* buildZerithShiftOverlay(UnifiedGameScreenBody& body) {
    const UnifiedGameController& c = body.controller();
    // Tests whether a shift is being shown at all, not which half it brings. The value inside is
    // the sun flag, so a moon phase, where it is false, still gets its overlay.
    if (!c.showingZerithShift) {
        return nullptr;
    }
    const GameState* game = gameOf(c);
    // Without a game the cycle text is worked out for turn 1.
    return new ZerithShiftOverlay(*c.showingZerithShift, game ? game->turnNumber : 1);
}

QWidget* buildPhaseAnnouncementOverlay(UnifiedGameScreenBody& body) {
    UnifiedGameController* c = &body.controller();
    if (!c->announcingPhase) {
        return nullptr;
    }
    const GameState* game = gameOf(*c);
    const GamePhase phase = *c->announcingPhase;
    // The name, the side and the half of the cycle go only with the main phase.
    const bool main = phase == GamePhase::mainPhase;
    std::optional<Player> player;
    std::optional<bool> sun;
    // Both stay empty for other phases and when there is no game, so the overlay gets side and
    // cycle half together or not at all.
    if (main && game) {
        player = game->currentPlayer;
        sun = isSunPhase(game->turnNumber);
    }
    // The overlay ends the announcement it was made for and no other: removed late, after the
    // controller's own time-out, it must not cut short the next banner (nor end a day/night shift
    // shown beside it, which the controller's completion command would also end).
    std::optional<Completer<void>> mine = c->phaseAnnouncementCompleter;
    return new PhaseAnnouncementOverlay(phase, main ? c->announcingPlayerName : std::nullopt, player, sun,
                                        [mine]() mutable {
                                            if (mine && !mine->isCompleted()) {
                                                mine->complete();
                                            }
                                        });
}

// Finds which edge of the board the card should take. The default placement, with no area, centres
// the card in the body; it is returned when the board is missing or hidden. Otherwise the board's
// rectangle is given in the body's coordinates, which boxRect reads as its own, so the layer has
// to share the body's origin.
CenteredPhaseBanner::Placement remoteActingBannerPlacement(UnifiedGameScreenBody& body) {
    CenteredPhaseBanner::Placement placement;
    auto* board = qobject_cast<GameBoardWidget*>(body.panel(BodyPanel::gameBoard));
    if (!board || !board->isVisible()) {
        return placement;
    }
    const QRectF area(QPointF(board->mapTo(&body, QPoint(0, 0))), QSizeF(board->size()));
    placement.area = area;
    const auto& record = body.controller().remoteActingBanner;
    if (record && record->cell) {
        const QRectF cell = board->cellRectOnWidget(*record->cell);
        // Cell and board are compared in the same coordinates, those of the body. For a board from
        // y = 100 to 700 the middle is 400: a unit at 250 sends the card to the bottom, while one
        // at 400 or lower on the screen sends it to the top.
        const double unitY = board->mapTo(&body, cell.center().toPoint()).y();
        // A unit in the board's upper half keeps the card at the bottom edge, else at the top.
        placement.atTop = unitY >= area.center().y();
    }
    return placement;
}

// Registers what each layer shows. A fill has two parts: the first builds the widget, or returns
// null for nothing to show, and the second brings an existing widget up to date. The updaters cast
// to the type their own builder creates, so the two must be changed together. They keep a bare
// pointer to the body and must not be called after it is gone.
void installMatchBanners(UnifiedGameScreenBody& body) {
    UnifiedGameScreenBody* host = &body;
    // The card-draw banner lives in the board's own stack, over its cells.
    if (auto* board = qobject_cast<GameBoardWidget*>(body.panel(BodyPanel::gameBoard))) {
        installCardDrawNotifications(*board, &body.controller());
    }
    using TextOf = std::function<std::optional<PhaseBannerText>(const UnifiedGameScreenBody&)>;
    // Makes a fill for a banner that differs from others only in where its text comes from.
    // Builder and updater ask the same textOf; when it has nothing to say, the updater leaves the
    // old text, as taking the layer away is not its task.
    const auto centred = [host](TextOf textOf) {
        return Layer{[textOf](UnifiedGameScreenBody& b) -> QWidget* {
                         const std::optional<PhaseBannerText> text = textOf(b);
                         return text ? buildCenteredPhaseBanner(*text) : nullptr;
                     },
                     [host, textOf](QWidget* layer) {
                         if (const std::optional<PhaseBannerText> text = textOf(*host)) {
                             static_cast<CenteredPhaseBanner*>(layer)->setText(*text);
                         }
                     }};
    };
    body.setLayerFill(BodyLayer::setupBanner, centred(setupBannerOf));
    // The other side's acting unit: its card stands at the board's edge away from the unit, so
    // the unit, its way and its target stay in view (at the top when the unit is not seen).
    const auto remoteText = [](const UnifiedGameScreenBody& b) -> std::optional<PhaseBannerText> {
        const auto& record = b.controller().remoteActingBanner;
        return record ? std::optional(remoteActingBannerFor(*record)) : std::nullopt;
    };
    // Used both after building and on each update, so the card changes edge when the acting unit
    // crosses the board's middle.
    const auto remotePlace = [host](CenteredPhaseBanner& banner) {
        banner.setPlacement(remoteActingBannerPlacement(*host));
    };
    body.setLayerFill(BodyLayer::remoteActingBanner,
                      Layer{[remoteText, remotePlace](UnifiedGameScreenBody& b) -> QWidget* {
                                const std::optional<PhaseBannerText> text = remoteText(b);
                                if (!text) {
                                    return nullptr;
                                }
                                auto* banner = new CenteredPhaseBanner(*text);
                                // Placed before it is handed over, so its first paint is already
                                // at the right edge and it does not jump there from the centre.
                                remotePlace(*banner);
                                return banner;
                            },
                            [host, remoteText, remotePlace](QWidget* layer) {
                                if (const std::optional<PhaseBannerText> text = remoteText(*host)) {
                                    auto* banner = static_cast<CenteredPhaseBanner*>(layer);
                                    banner->setText(*text);
                                    remotePlace(*banner);
                                }
                            }});
    body.setLayerFill(BodyLayer::placementBanner,
                      centred([](const UnifiedGameScreenBody& b) -> std::optional<PhaseBannerText> {
                          const CardModelPtr& card = b.controller().pendingSummonCard;
                          return card ? std::optional(placementBannerFor(card->name)) : std::nullopt;
                      }));
    // A choice by the local side or a change of Flow reaches the banner through setInputs, which
    // can switch it from purple with buttons to the grey waiting form without a new widget.
    body.setLayerFill(BodyLayer::mulliganBanner,
                      Layer{[](UnifiedGameScreenBody& b) { return buildMulliganBanner(b.controller()); },
                            [host](QWidget* layer) {
                                static_cast<MulliganBanner*>(layer)->setInputs(mulliganInputsOf(host->controller()));
                            }});
    body.setLayerFill(BodyLayer::responseWindow,
                      Layer{[](UnifiedGameScreenBody& b) { return buildResponseWindowBanner(b.controller()); },
                            [host](QWidget* layer) {
                                // The offers carry new calls each time even when their names are
                                // unchanged, which is the case setOffers handles by rewiring the
                                // buttons it has.
                                static_cast<ResponseWindowBanner*>(layer)->setOffers(
                                    responseOffersOf(host->controller()));
                            }});
    body.setLayerFill(BodyLayer::actingUnitChip,
                      Layer{buildBattlePhaseBanner, [host](QWidget* layer) {
                                // Runs on each update, so the forecast appears and goes as the
                                // pointer moves between targets, provided those moves notify. If
                                // no unit is waiting any more, the chip keeps its last content.
                                if (const auto inputs = chipInputsOf(host->controller(), host->width())) {
                                    static_cast<BattlePhaseChip*>(layer)->setInputs(*inputs);
                                }
                            }});
    // The inputs are rebuilt in full on each update, so name, valid count, panel width and the
    // inset for the settings button stay in step with one another.
    body.setLayerFill(BodyLayer::spellTargetingStrip,
                      Layer{buildSpellTargetingBanner, [host](QWidget* layer) {
                                static_cast<TargetingStrip*>(layer)->setInputs(spellStripOf(*host));
                            }});
    body.setLayerFill(BodyLayer::battleAbilityStrip,
                      Layer{buildBattleAbilityTargetingBanner, [host](QWidget* layer) {
                                static_cast<TargetingStrip*>(layer)->setInputs(abilityStripOf(*host));
                            }});
    // The shift and the announcement run their own clocks: a notification leaves them be, and a
    // new announcement comes as a new layer (the body keys it by phase and name).
    body.setLayerFill(BodyLayer::zerithShift, Layer{buildZerithShiftOverlay, {}});
    // The empty second part means there is no updater, so an update has nothing to pass to this
    // layer.
    body.setLayerFill(BodyLayer::phaseAnnouncement, Layer{buildPhaseAnnouncementOverlay, {}});
}

} // namespace zd
