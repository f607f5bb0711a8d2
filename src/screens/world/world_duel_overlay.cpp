/*
 * Builds and paints the card that follows a world duel. The constructor and setInputs store the
 * inputs and leave the rest to buildCard, which makes a complete new card from them; placeCard
 * centres it, and the overlay itself paints the dimming and the shadow beneath it. Inputs that
 * show the same thing only swap the stored callback, so the card on screen stays as it is. The
 * label and button pointers kept in the members belong to the current card and are replaced with
 * it.
 */
#include "screens/world/world_duel_overlay.h"

#include "widgets/emoji_font.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/retired_widget.h"
#include "widgets/shadow_paint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zd {

namespace {

// Letter spacing is an absolute distance in pixels and is touched only when above 0, so a call
// without it keeps the font's own spacing.
QFont duelFont(int pixels, QFont::Weight weight = QFont::Normal, double letterSpacing = 0) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    if (letterSpacing > 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return font;
}

QColor duelWhite(double opacity) {
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// Plain text is forced because a QLabel otherwise guesses the format and would render markup in a
// loot label. The colour goes into the style sheet as #AARRGGBB: the shorter name() form would
// drop the alpha and turn the faded whites into full white.
QLabel* duelLabel(const QString& text, const QFont& font, QColor color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

// The card itself: its fill and accent border; the overlay paints the shadow around it.
class DuelCard : public QWidget {
public:
    DuelCard(QColor accent, QWidget* parent) : QWidget(parent), m_accent(accent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so the path moves in by half the border, 0.8 of 1.6
        // pixels. Without that the outer half of the line would fall outside the widget and be cut
        // off.
        const double half = WorldDuelResultOverlay::kBorderWidth / 2;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), WorldDuelResultOverlay::kRadius,
                             WorldDuelResultOverlay::kRadius);
        painter.fillPath(shape, QColor::fromRgba(WorldDuelResultOverlay::kCardFill));
        QColor border = m_accent;
        border.setAlphaF(0.7F);
        painter.setPen(QPen(border, WorldDuelResultOverlay::kBorderWidth));
        painter.drawPath(shape);
    }

private:
    QColor m_accent;
};

// The level-up badge: amber at 18 % inside an amber accent border, the text in bold amber accent.
QLabel* duelBadge(const QString& text, QWidget* parent) {
    auto* badge = new QLabel(text, parent);
    badge->setTextFormat(Qt::PlainText);
    badge->setFont(duelFont(13, QFont::Bold));
    const QColor amber = QColor::fromRgba(MaterialColors::amber.shade(500));
    const QColor accent = QColor::fromRgba(MaterialColors::amberAccent.shade(200));
    // Each arg() fills the lowest marker left, in all its places: the accent must come first, for
    // both text and border, then red, green and blue. The alpha of 46 out of 255 is the 18 %.
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 46); border: 1px solid %1;"
                                        " border-radius: 14px; padding: 6px 12px; }")
                             .arg(accent.name())
                             .arg(amber.red())
                             .arg(amber.green())
                             .arg(amber.blue()));
    return badge;
}

} // namespace

// ---- WorldDuelProgressBar

WorldDuelProgressBar::WorldDuelProgressBar(double progress, QWidget* parent)
    : QWidget(parent), m_progress(std::clamp(progress, 0.0, 1.0)) {
    // Only the height is fixed. The width is left to the level row, which gives the bar all the
    // room its two labels do not take.
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WorldDuelProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    // The radius is held to half the height: at 8 pixels high the 6 becomes 4, which makes the
    // ends half circles.
    const double radius = std::min(kRadius, track.height() / 2);
    painter.setBrush(duelWhite(0.12));
    painter.drawRoundedRect(track, radius, radius);
    if (m_progress <= 0) {
        return;
    }
    // The fill is a plain rectangle clipped to the track, so its left end follows the rounding
    // while its right end stays straight. At a progress of 0.25 on a track 200 wide it covers the
    // first 50 pixels.
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);
    painter.setClipPath(clip);
    painter.setBrush(QColor::fromRgba(MaterialColors::amberAccent.shade(200)));
    painter.drawRect(QRectF(track.left(), track.top(), track.width() * m_progress, track.height()));
}

// ---- WorldDuelResultOverlay

WorldDuelResultOverlay::WorldDuelResultOverlay(DuelResult result, int64_t level, int64_t exp, int64_t expToNext,
                                               std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent) {
    setObjectName("WorldDuelResultOverlay");
    setAttribute(Qt::WA_NoSystemBackground);
    m_inputs = {std::move(result), level, exp, expToNext, std::move(onContinue)};
    // The size is taken before the card is built, because placeCard centres the card in the
    // overlay's current size.
    if (parent != nullptr) {
        setGeometry(parent->rect());
    }
    buildCard();
}

void WorldDuelResultOverlay::setInputs(DuelResult result, int64_t level, int64_t exp, int64_t expToNext,
                                       std::function<void()> onContinue) {
    // Compared before the moves below, which leave result without its contents. The callback is
    // not part of the comparison, since two std::function objects cannot be compared.
    const bool same =
        result == m_inputs.result && level == m_inputs.level && exp == m_inputs.exp && expToNext == m_inputs.expToNext;
    // Stored even when nothing shown has changed, so a card that stays still calls the newest
    // callback.
    m_inputs = {std::move(result), level, exp, expToNext, std::move(onContinue)};
    if (!same) {
        buildCard();
    }
}

// The cast comes before the division, as whole numbers would give 0 for every unfinished level. 30
// of 120 gives 0.25, and 150 of 120 is held at 1.
double WorldDuelResultOverlay::barProgress(int64_t exp, int64_t expToNext) {
    if (expToNext <= 0) {
        return 0;
    }
    return std::clamp(static_cast<double>(exp) / static_cast<double>(expToNext), 0.0, 1.0);
}

QColor WorldDuelResultOverlay::accentFor(bool victory) {
    return QColor::fromRgba(victory ? MaterialColors::lightGreenAccent.shade(200)
                                    : MaterialColors::redAccent.shade(200));
}

// Replaces the card with one made from top to bottom out of m_inputs. The old card is retired
// first, then every pointer into it is cleared or assigned anew.
void WorldDuelResultOverlay::buildCard() {
    // A press on the old card's Continue may still be delivered.
    retireWidget(m_card);
    // These three are reset by hand because a new card may have no badge or spoils to assign; the
    // other pointers are set on every build.
    m_lootLines.clear();
    m_badge = nullptr;
    m_spoils = nullptr;

    const DuelResult& result = m_inputs.result;
    const QColor accent = accentFor(result.victory);
    auto* card = new DuelCard(accent, this);
    card->setObjectName("DuelResultCard");
    m_card = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kPadX, kPadTop, kPadX, kPadBottom);
    // The layout adds no gaps of its own. Each section brings its own spacing, so a missing badge
    // or spoils list leaves no hole.
    column->setSpacing(0);

    m_icon = new QLabel(
        QString(QChar(result.victory ? MaterialIcons::emojiEvents : MaterialIcons::sentimentVeryDissatisfied)), card);
    m_icon->setFont(MaterialIcons::font(44));
    m_icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(accent.name()));
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    m_title = duelLabel(result.victory ? QStringLiteral("VICTORY") : QStringLiteral("DEFEAT"),
                        duelFont(26, QFont::Bold, 2), accent, card);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addSpacing(14);

    m_expLine = duelLabel(QStringLiteral("+%1 EXP").arg(result.exp), duelFont(18, QFont::DemiBold), Qt::white, card);
    column->addWidget(m_expLine, 0, Qt::AlignHCenter);

    if (result.newLevel) {
        column->addSpacing(8);
        m_badge = duelBadge(QStringLiteral("⚔ Duel Level Up!  →  Lv %1").arg(*result.newLevel), card);
        column->addWidget(m_badge, 0, Qt::AlignHCenter);
    }

    if (!result.loot.empty()) {
        column->addSpacing(14);
        m_spoils = duelLabel(QStringLiteral("SPOILS"), duelFont(11, QFont::Normal, 1.5), duelWhite(0.54), card);
        column->addWidget(m_spoils, 0, Qt::AlignHCenter);
        column->addSpacing(6);
        for (const DuelLoot& loot : result.loot) {
            auto* line = new QWidget(card);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 2, 0, 2);
            row->setSpacing(8);
            LootLine shown;
            // One arm of the conditional is a temporary, so the result is a temporary string too;
            // the const reference keeps it alive to the end of this pass.
            const std::string& picture = loot.icon ? *loot.icon : std::string(kCardBackSymbol);
            shown.icon = new QLabel(QString::fromStdString(picture), line);
            shown.icon->setTextFormat(Qt::PlainText);
            QFont pictureFont = emojiFont(16);
            // The second family serves characters the emoji font does not have, as a currency
            // symbol may be.
            pictureFont.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("DejaVu Sans")});
            shown.icon->setFont(pictureFont);
            shown.icon->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
            row->addWidget(shown.icon);
            shown.label = duelLabel(QString::fromStdString(loot.label), duelFont(14), Qt::white, line);
            row->addWidget(shown.label);
            // For a count of 1 no label is made, and shown.count stays null.
            if (loot.count > 1) {
                shown.count = duelLabel(QStringLiteral("  ×%1").arg(loot.count), duelFont(13), duelWhite(0.54), line);
                row->addWidget(shown.count);
            }
            column->addWidget(line, 0, Qt::AlignHCenter);
            m_lootLines.push_back(shown);
        }
    }

    column->addSpacing(18);
    auto* levelRow = new QWidget(card);
    auto* levelLayout = new QHBoxLayout(levelRow);
    levelLayout->setContentsMargins(0, 0, 0, 0);
    levelLayout->setSpacing(10);
    m_levelLabel = duelLabel(QStringLiteral("Lv %1").arg(m_inputs.level), duelFont(12), duelWhite(0.7), levelRow);
    levelLayout->addWidget(m_levelLabel);
    // The bar holds the share within 0 to 1, while the text beside it prints the stored numbers
    // unchanged.
    m_bar = new WorldDuelProgressBar(barProgress(m_inputs.exp, m_inputs.expToNext), levelRow);
    levelLayout->addWidget(m_bar, 1, Qt::AlignVCenter);
    m_progressLabel = duelLabel(QStringLiteral("%1/%2").arg(m_inputs.exp).arg(m_inputs.expToNext), duelFont(11),
                                duelWhite(0.38), levelRow);
    levelLayout->addWidget(m_progressLabel);
    column->addWidget(levelRow);
    column->addSpacing(18);

    m_continue = new QPushButton(QStringLiteral("Continue"), card);
    m_continue->setObjectName("DuelContinueButton");
    m_continue->setAccessibleName(QStringLiteral("Continue"));
    m_continue->setFont(duelFont(15, QFont::DemiBold));
    m_continue->setCursor(Qt::PointingHandCursor);
    // Keys never press it: the card closes only by a click on Continue.
    m_continue->setFocusPolicy(Qt::NoFocus);
    m_continue->setMinimumHeight(42);
    // The text takes the card's fill colour, dark against the accent. lighter(112) makes the hover
    // colour 12 % brighter than the accent.
    m_continue->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                       " padding: 8px 16px; }"
                       "QPushButton:hover { background: %3; }")
            .arg(accent.name(), QColor::fromRgba(kCardFill).name(), accent.lighter(112).name()));
    // The callback is looked up in m_inputs at the click, not captured here, which is what lets
    // setInputs replace it without a new button.
    connect(m_continue, &QPushButton::clicked, this, [this] {
        if (m_inputs.onContinue) {
            m_inputs.onContinue();
        }
    });
    column->addWidget(m_continue);

    // A child made after its parent is on screen stays hidden until it is shown, as happens when
    // setInputs rebuilds the card.
    card->show();
    placeCard();
    // The overlay paints the shadow, so it must repaint when the card's size changes.
    update();
}

// The card is kCardWidth wide unless the overlay is too narrow for it and both margins: an overlay
// 1280 wide gives 360 at x = 460, one 380 wide gives 332 at x = 24.
QRect WorldDuelResultOverlay::cardRect() const {
    const int width = std::max(0, std::min(kCardWidth, this->width() - 2 * kMargin));
    int height = 0;
    if (m_card && m_card->layout() != nullptr) {
        const QLayout* layout = m_card->layout();
        height = layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height();
    }
    // A card with many loot lines is held to the overlay's height less both margins, and never
    // below 0.
    height = std::min(height, std::max(0, this->height() - 2 * kMargin));
    return {(this->width() - width) / 2, (this->height() - height) / 2, width, height};
}

void WorldDuelResultOverlay::placeCard() {
    if (m_card) {
        m_card->setGeometry(cardRect());
    }
}

// A parent paints before its children, so the card covers the middle of the shadow and only the
// rim around it shows.
void WorldDuelResultOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor dim(Qt::black);
    dim.setAlphaF(static_cast<float>(kDimOpacity));
    painter.fillRect(rect(), dim);
    if (m_card) {
        paintBoxShadow(painter, QRectF(m_card->geometry()), kRadius,
                       BoxShadow{QColor(0, 0, 0, 255), QPointF(0, 0), 30, 0});
    }
}

void WorldDuelResultOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard();
}

// The layer takes every press so nothing beneath acts, and closes on none of them.
void WorldDuelResultOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
// An accepted mouse event ends here; an ignored one would go on to the parent widget.
void WorldDuelResultOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

} // namespace zd
