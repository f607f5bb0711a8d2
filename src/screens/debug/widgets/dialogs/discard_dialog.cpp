/*
 * Shows a player whose hand is over the limit a dialog for choosing the cards to give up.
 * DiscardDialog::show puts a DiscardDialogState on the navigator and waits for its result. A tap
 * on a tile runs through _toggleSelection into _refresh, which matches texts, button and tiles to
 * the live hand. The confirm button moves the chosen cards from hand to discard pile, the back
 * button leaves both alone, and each ends in _close with a bool. That bool tells show that the
 * button's handler takes care of onComplete.
 */
#include "screens/debug/widgets/dialogs/discard_dialog.h"

#include "game/core/models/player_state.h"
#include "models/card_model.h"
#include "navigation/navigator.h"
#include "platform/number_format.h"
#include "utils/card_colors.h"
#include "vfx/overlay_paint.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <utility>

namespace zd {

namespace {

using overlay_paint::atOpacity;

// Keeps the alpha byte, so the literals passed in must carry it: 0xFF1A1A1D is opaque, while
// 0x001A1A1D would be invisible.
QColor rgb(QRgb value) { return QColor::fromRgba(value); }

// Writes a colour for a style sheet. Alpha goes out as a whole number from 0 to 255, so a half
// transparent white becomes roughly rgba(255, 255, 255, 128).
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

const QColor kPanel = rgb(0xFF1A1A1D);
const QColor kOrange = rgb(MaterialColors::orange.primary());
const QColor kRed = rgb(MaterialColors::red.primary());
const QColor kGreen = rgb(MaterialColors::green.primary());
const QColor kBlue = rgb(MaterialColors::blue.shade(600));

// "unit" or "spell" and its karma, as the tile's second line writes them.
QString typeLine(const CardModel& card) {
    return QString::fromStdString(card.type).toUpper() + QStringLiteral(" • ") +
           QString::fromStdString(card.karma).toUpper();
}

// The karma colour as ink on the dark tile: deep purple is lifted towards white to stay legible.
QColor readable(const QColor& karma) {
    // Lightness runs from 0 to 1. A colour at 0.3 is blended with white, one at exactly 0.5 is
    // returned unchanged.
    return karma.lightnessF() < 0.5 ? overlay_paint::blend(karma, Qt::white, 0.35) : karma;
}

// Units are asked for first, then the type "spell". A card that is neither still gets a glyph, the
// warning sign, so its tile has no gap.
char16_t kindGlyph(const CardModel& card) {
    if (card.isUnit()) {
        return MaterialIcons::person;
    }
    if (card.type == "spell") {
        return MaterialIcons::autoFixHigh;
    }
    return MaterialIcons::warning;
}

// One hand card: check box, cost, kind, name with type and karma, and the unit's stats.
class DiscardCardTile : public QWidget {
public:
    // The selected flag is the state at build time; later changes come in through setSelected,
    // which spares _refresh a rebuild of the whole list.
    DiscardCardTile(CardModelPtr card, bool selected, std::function<void()> onTap)
        : m_card(std::move(card)), m_selected(selected), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(58);
        setAttribute(Qt::WA_Hover);
        // The name is painted by hand and not held in a label, so assistive tools can read it just
        // through this property.
        setAccessibleName(QString::fromStdString(m_card->name));
    }

    // _refresh calls this on the whole list after a tap, and the comparison limits repainting to
    // the tiles whose mark really changed.
    void setSelected(bool selected) {
        if (selected != m_selected) {
            m_selected = selected;
            update();
        }
    }
    bool isSelected() const { return m_selected; }

protected:
    void enterEvent(QEnterEvent*) override {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        m_hovered = false;
        update();
    }
    // The choice changes on the press, not on the release. Other mouse buttons do nothing, and
    // neither does a tile built without a callback.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && m_onTap) {
            // The tap may rebuild the list; the tile stays until the next event-loop step.
            m_onTap();
        }
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const CardModel& card = *m_card;
        const QColor karma = rgb(karmaColor(card.karma));
        // One pixel of inset leaves room for the 2 pixel frame of a selected tile: the pen is
        // centred on the edge at 1, so it covers 0 to 2 and is not cut off.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);

        // Ground and frame.
        QPainterPath shape;
        shape.addRoundedRect(box, 10, 10);
        // Selection goes before hover: a selected tile keeps its red tint under the pointer, and
        // the lighter hover ground appears on unselected tiles.
        if (m_selected) {
            QLinearGradient tint(box.topLeft(), box.topRight());
            tint.setColorAt(0, atOpacity(kRed, 0.30));
            tint.setColorAt(1, atOpacity(kRed, 0.14));
            painter.fillPath(shape, tint);
            painter.setPen(QPen(kRed, 2));
        } else {
            painter.fillPath(shape, m_hovered ? rgb(0xFF2C2C31) : rgb(0xFF242428));
            painter.setPen(QPen(atOpacity(karma, 0.5), 1));
        }
        painter.drawPath(shape);

        // x is the left edge of the next part and moves right as parts are drawn. It starts at 13,
        // so the check box covers 13 to 33, the cost 45 to 75 and the kind 85 to 109, and the text
        // begins at 119.
        double x = box.left() + 12;
        const double cy = box.center().y();

        // Check box.
        const QRectF check(x, cy - 10, 20, 20);
        if (m_selected) {
            QPainterPath square;
            square.addRoundedRect(check, 4, 4);
            painter.fillPath(square, kRed);
            MaterialIcons::paint(painter, MaterialIcons::check, check, 17, Qt::white);
        } else {
            painter.setPen(QPen(rgb(MaterialColors::grey.shade(400)), 1.6));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(check.adjusted(1, 1, -1, -1), 4, 4);
        }
        x = check.right() + 12;

        // Cost.
        const QRectF cost(x, cy - 15, 30, 30);
        // The gradient's centre sits 4 left of and 5 above the circle's centre, which makes the
        // orb look lit from the upper left.
        QRadialGradient orb(cost.center() - QPointF(4, 5), 20);
        orb.setColorAt(0, rgb(MaterialColors::blue.shade(400)));
        orb.setColorAt(1, rgb(MaterialColors::blue.shade(800)));
        painter.setPen(QPen(rgb(MaterialColors::blue.shade(200)), 1));
        painter.setBrush(orb);
        painter.drawEllipse(cost);
        // drawPath fills with the current brush as well as drawing the outline. Without this reset
        // the frame of the stats chip below would be filled with the blue orb gradient.
        painter.setBrush(Qt::NoBrush);
        QFont costFont = font();
        costFont.setPixelSize(14);
        costFont.setBold(true);
        painter.setFont(costFont);
        painter.setPen(Qt::white);
        painter.drawText(cost, Qt::AlignCenter, QString::fromStdString(formatNumber(card.cost)));
        x = cost.right() + 10;

        // Kind.
        const QRectF kind(x, cy - 12, 24, 24);
        MaterialIcons::paint(painter, kindGlyph(card), kind, 22, readable(karma));
        x = kind.right() + 10;

        // Stats chip, at the right edge.
        double right = box.right() - 12;
        if (card.stats) {
            const QString stats = DiscardDialogState::statsChipText(card);
            QFont chipFont = font();
            chipFont.setPixelSize(12);
            chipFont.setBold(true);
            // The chip is as wide as its text plus 8 pixels on either side, measured with the same
            // font that draws it.
            const double w = QFontMetricsF(chipFont).horizontalAdvance(stats) + 16;
            const QRectF chip(right - w, cy - 11, w, 22);
            QPainterPath chipShape;
            chipShape.addRoundedRect(chip, 11, 11);
            painter.fillPath(chipShape, rgb(0xFF141416));
            painter.setPen(QPen(atOpacity(Qt::white, 0.14), 1));
            painter.drawPath(chipShape);
            painter.setFont(chipFont);
            painter.setPen(rgb(MaterialColors::grey.shade(300)));
            painter.drawText(chip, Qt::AlignCenter, stats);
            right = chip.left() - 10;
        }

        // Name and, under it, type and karma.
        QFont nameFont = font();
        nameFont.setPixelSize(15);
        nameFont.setWeight(QFont::DemiBold);
        // A very wide chip could push the right edge past x; the lower bound of 0 then gives the
        // text an empty width instead of a negative one.
        const double textWidth = std::max(0.0, right - x);
        painter.setFont(nameFont);
        painter.setPen(Qt::white);
        const QString name =
            QFontMetricsF(nameFont).elidedText(QString::fromStdString(card.name), Qt::ElideRight, textWidth);
        painter.drawText(QRectF(x, cy - 19, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, name);
        QFont typeFont = font();
        typeFont.setPixelSize(11);
        typeFont.setWeight(QFont::DemiBold);
        // The spacing has to be set before the font is measured below, because it widens the line
        // and so decides where the text is cut.
        typeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        painter.setFont(typeFont);
        painter.setPen(readable(karma));
        painter.drawText(QRectF(x, cy + 2, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(typeFont).elidedText(typeLine(card), Qt::ElideRight, textWidth));
    }

private:
    // Shared ownership: a replaced tile can live on for a moment after its card has left the hand,
    // and its card stays valid until then.
    CardModelPtr m_card;
    bool m_selected;
    bool m_hovered = false;
    std::function<void()> m_onTap;
};

QString outlinedStyle() {
    return QStringLiteral("QPushButton { color: white; background: transparent; border: 1px solid %1;"
                          " border-radius: 10px; padding: 0 12px; font-size: 14px; font-weight: 600; }"
                          "QPushButton:hover { background: %2; border-color: %3; }")
        .arg(css(atOpacity(Qt::white, 0.35)), css(atOpacity(Qt::white, 0.06)), css(atOpacity(Qt::white, 0.6)));
}

// The disabled state keeps a transparent bottom border of the same 2 pixels, so the label does not
// jump when the button becomes enabled.
QString filledStyle() {
    return QStringLiteral("QPushButton { color: white; background: %1; border: none; border-bottom: 2px solid %2;"
                          " border-radius: 10px; padding: 0 12px; font-size: 14px; font-weight: 700; }"
                          "QPushButton:hover { background: %3; }"
                          "QPushButton:disabled { color: %4; background: %5; border-bottom: 2px solid transparent; }")
        .arg(css(rgb(MaterialColors::red.shade(700))), css(rgb(MaterialColors::red.shade(900))),
             css(rgb(MaterialColors::red.shade(600))), css(rgb(MaterialColors::grey.shade(500))),
             css(rgb(MaterialColors::grey.shade(800))));
}

} // namespace

// The player state is kept as a plain pointer while the dialog is open, so it must outlive the
// dialog. onComplete is copied into the dialog and not moved, since it is needed again here after
// the wait.
QCoro::Task<void> DiscardDialog::show(QWidget* context, PlayerState& playerState, std::function<void(bool)> onComplete,
                                      std::function<void(const std::vector<std::string>&)> onDiscarded) {
    Navigator* navigator = Navigator::of(context);
    if (navigator == nullptr) {
        if (onComplete) {
            onComplete(false);
        }
        co_return;
    }
    DiscardDialog dialog{&playerState, onComplete, std::move(onDiscarded)};
    auto* state = new DiscardDialogState(std::move(dialog));
    const std::any result = co_await navigator->showDialog(state, false);
    // The pointer form of any_cast gives null when the result holds no bool, so this tests whether
    // an answer exists, not whether it was true. A false from the back button is an answer too,
    // and calling onComplete here for it would report it twice.
    if (!std::any_cast<bool>(&result) && onComplete) {
        // Closed by something other than its two buttons: the hand stays as it is.
        onComplete(false);
    }
}

DiscardDialogState::DiscardDialogState(DiscardDialog dialog, QWidget* parent)
    : QWidget(parent), m_widget(std::move(dialog)) {
    setObjectName("DiscardDialog");
    setFixedSize(kWidth, kHeight);
    // The ground is painted in paintEvent, so the style sheet machinery is not asked to draw one.
    setAttribute(Qt::WA_StyledBackground, false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(0);

    // Header: the warning and the title, and under the title what is asked.
    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    auto* icon = new QLabel(QString(QChar(MaterialIcons::warning)), this);
    icon->setObjectName("DiscardWarningIcon");
    icon->setFont(MaterialIcons::font(38));
    icon->setFixedSize(44, 44);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(css(kOrange)));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Hand Limit Exceeded"), this);
    title->setObjectName("DiscardTitle");
    title->setStyleSheet(QStringLiteral("color: white; font-size: 21px; font-weight: 700;"));
    m_headerLine = new QLabel(this);
    m_headerLine->setObjectName("DiscardHeaderLine");
    m_headerLine->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(css(kOrange)));
    titles->addWidget(title);
    titles->addWidget(m_headerLine);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addSpacing(16);

    // Counter.
    m_counter = new QLabel(this);
    m_counter->setObjectName("DiscardCounter");
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setFixedHeight(40);
    column->addWidget(m_counter);
    column->addSpacing(14);

    // Divider and hint.
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(atOpacity(Qt::white, 0.12))));
    column->addWidget(divider);
    column->addSpacing(10);
    auto* hint = new QLabel(QStringLiteral("Click cards to select for discard:"), this);
    hint->setObjectName("DiscardHint");
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(css(rgb(MaterialColors::grey.shade(400)))));
    column->addWidget(hint);
    column->addSpacing(8);

    // The hand.
    m_list = new QScrollArea(this);
    m_list->setObjectName("DiscardList");
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; }"
                       "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 0 2px 2px; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 30px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(css(atOpacity(Qt::white, 0.25))));
    auto* tiles = new QWidget();
    tiles->setObjectName("DiscardTiles");
    tiles->setAttribute(Qt::WA_TranslucentBackground);
    tiles->setStyleSheet(QStringLiteral("#DiscardTiles { background: transparent; }"));
    // The layout is installed before setWidget below; QScrollArea requires this order, as a layout
    // added later would leave the content unseen.
    m_tiles = new QVBoxLayout(tiles);
    m_tiles->setContentsMargins(0, 0, 6, 0);
    m_tiles->setSpacing(8);
    // This stretch stays last, because _refresh inserts the tiles before it. It takes up the spare
    // height, so a short hand sits at the top and is not spread out.
    m_tiles->addStretch(1);
    m_list->setWidget(tiles);
    // With the viewport's own fill off, the panel's gradient shows through between the tiles.
    m_list->viewport()->setAutoFillBackground(false);
    column->addWidget(m_list, 1);
    column->addSpacing(16);

    // Buttons of equal width.
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    m_back = new QPushButton(MaterialIcons::icon(MaterialIcons::arrowBack, 18, Qt::white),
                             QStringLiteral("Back to Game"), this);
    m_back->setObjectName("DiscardBack");
    m_back->setAccessibleName(QStringLiteral("Back to Game"));
    m_back->setIconSize(QSize(18, 18));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setFixedHeight(46);
    m_back->setStyleSheet(outlinedStyle());
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName("DiscardConfirm");
    m_confirm->setIcon(
        MaterialIcons::icon(MaterialIcons::deleteBin, 18, Qt::white, rgb(MaterialColors::grey.shade(500))));
    m_confirm->setIconSize(QSize(18, 18));
    m_confirm->setCursor(Qt::PointingHandCursor);
    m_confirm->setFixedHeight(46);
    m_confirm->setStyleSheet(filledStyle());
    // Equal stretch factors share the row: 450 less the two margins of 22 and the gap of 12 leaves
    // 394, or 197 for each button.
    buttons->addWidget(m_back, 1);
    buttons->addWidget(m_confirm, 1);
    column->addLayout(buttons);

    connect(m_back, &QPushButton::clicked, this, [this] { _backToGame(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The button's enabled state dates from the last _refresh, while this check reads the hand
        // as it is now. If the hand changed in between, the click does nothing.
        if (isChoiceComplete()) {
            _confirmDiscard();
        }
    });
    // Must come last: it writes to the labels, the confirm button and the tile layout, which all
    // have to exist by now.
    _refresh();
}

DiscardDialogState::~DiscardDialogState() = default;

// Worked out anew on each call, so it follows changes to the hand while the dialog is open.
// Without a player it is 0.
int DiscardDialogState::requiredCount() const {
    return m_widget.playerState == nullptr ? 0 : static_cast<int>(m_widget.playerState->cardsToDiscard());
}

bool DiscardDialogState::isChoiceComplete() const {
    return static_cast<int>(_selectedIndices.size()) == requiredCount();
}

QString DiscardDialogState::statsChipText(const CardModel& card) {
    if (!card.stats) {
        return QString();
    }
    const CardStats& stats = *card.stats;
    // A plain value wins as soon as it is present, even if it is 0 or lower than the values per
    // type. Without one, the largest per type counts: 2 and 5 give 5. An empty map gives 0.
    const auto strongest = [](std::optional<int64_t> plain, const OrderedStringMap<int64_t>& perType) {
        if (plain) {
            return *plain;
        }
        int64_t best = 0;
        for (const auto& [type, value] : perType) {
            best = std::max(best, value);
        }
        return best;
    };
    return QString::fromStdString(formatNumber(strongest(stats.atk, stats.manifestAtk()))) + "/" +
           QString::fromStdString(formatNumber(strongest(stats.def, stats.manifestDef()))) + "/" +
           QString::fromStdString(formatNumber(stats.hp));
}

// Just the count 1 drops the plural: 1 gives "Select 1 card to discard", 2 gives "Select 2 cards
// to discard".
QString DiscardDialogState::headerLine() const {
    const int n = requiredCount();
    return QStringLiteral("Select %1 card%2 to discard").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

QString DiscardDialogState::counterText() const {
    return QStringLiteral("Selected: %1 / %2").arg(_selectedIndices.size()).arg(requiredCount());
}

// With 3 required and 1 chosen this reads "Select 2 More". The "&" is a single one here; _refresh
// doubles it for the button's label, while the accessible name takes it as it is.
QString DiscardDialogState::confirmText() const {
    if (isChoiceComplete()) {
        return QStringLiteral("Discard & End Phase");
    }
    return QStringLiteral("Select %1 More").arg(requiredCount() - static_cast<int>(_selectedIndices.size()));
}

QWidget* DiscardDialogState::tileAt(int handIndex) const {
    if (handIndex < 0 || handIndex >= static_cast<int>(m_tileWidgets.size())) {
        return nullptr;
    }
    return m_tileWidgets[static_cast<std::size_t>(handIndex)];
}

QSize DiscardDialogState::sizeHint() const { return {kWidth, kHeight}; }

QSize DiscardDialogState::minimumSizeHint() const { return {kWidth, kHeight}; }

// Holds the choice in tapping order. With 2 required, taps on 0, 3 and 4 give {0}, then {0, 3},
// then {3, 4}, as the oldest drops out; a second tap on 3 leaves {4}. requiredCount is the number
// the tile was built with.
void DiscardDialogState::_toggleSelection(int index, int requiredCount) {
    const auto found = std::find(_selectedIndices.begin(), _selectedIndices.end(), index);
    if (found != _selectedIndices.end()) {
        _selectedIndices.erase(found);
    } else if (requiredCount == 1) {
        // The single choice moves to the tapped card.
        _selectedIndices.assign(1, index);
    } else if (static_cast<int>(_selectedIndices.size()) < requiredCount) {
        _selectedIndices.push_back(index);
    } else {
        // The earliest choice makes way for the new one.
        _selectedIndices.erase(_selectedIndices.begin());
        _selectedIndices.push_back(index);
    }
    _refresh();
}

// Changes the hand first and reports afterwards, so the callbacks find the cards already in the
// discard pile. After the dialog has closed, or without a player, it does nothing.
void DiscardDialogState::_confirmDiscard() {
    if (m_closed || m_widget.playerState == nullptr) {
        return;
    }
    PlayerState& player = *m_widget.playerState;
    // Sorting works on a copy, which leaves the tapping order in _selectedIndices as it was.
    std::vector<int> positions = _selectedIndices;
    // Highest position first, so the positions still to be removed stay valid.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    std::vector<std::string> ids;
    // The ids are collected before anything is removed, while the positions still match the hand.
    // Positions outside the hand are skipped here and in the removal below, so both loops cover
    // the same cards.
    for (const int position : positions) {
        if (position >= 0 && position < static_cast<int>(player.hand.size())) {
            ids.push_back(player.hand[static_cast<std::size_t>(position)]->id);
        }
    }
    // Take a hand of A, B, C, D with 1 and 3 chosen: D goes first, then B, and both positions are
    // right. In rising order, removing B would move D to position 2, and position 3 would no
    // longer exist.
    for (const int position : positions) {
        if (position < 0 || position >= static_cast<int>(player.hand.size())) {
            continue;
        }
        const auto at = player.hand.begin() + position;
        // This copy of the pointer keeps the card alive between its removal from the hand and its
        // entry in the pile.
        CardModelPtr card = *at;
        player.hand.erase(at);
        player.discardPile.push_back(std::move(card));
    }
    // The callbacks may close the match and with it this dialog: keep what is needed locally.
    const auto onDiscarded = m_widget.onDiscarded;
    const auto onComplete = m_widget.onComplete;
    if (onDiscarded) {
        onDiscarded(ids);
    }
    _close(true);
    if (onComplete) {
        onComplete(true);
    }
}

void DiscardDialogState::_backToGame() {
    if (m_closed) {
        return;
    }
    // Copied before closing, so that the call below does not depend on the dialog's own members
    // any more.
    const auto onComplete = m_widget.onComplete;
    _close(false);
    if (onComplete) {
        onComplete(false);
    }
}

// m_closed is set before the navigator is called, so a tap or click arriving while the dialog
// closes finds it set and is dropped. The result must be a bool, the type show looks for. With no
// navigator the widget is just hidden.
void DiscardDialogState::_close(bool discarded) {
    m_closed = true;
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->closeDialog(this, std::any(discarded));
    } else {
        hide();
    }
}

// The position is fixed into the tile's callback, so a tile is right just for the hand it was
// built for; _refresh replaces the tiles when the hand changes. The tile has no parent yet and
// gets one when _refresh inserts it into the layout.
QWidget* DiscardDialogState::_buildCardTile(const std::shared_ptr<const CardModel>& card, int index, bool isSelected,
                                            int requiredCount) {
    // The guarded pointer turns null when the dialog is destroyed, so a late tap finds nothing to
    // call.
    QPointer<DiscardDialogState> self(this);
    auto* tile = new DiscardCardTile(card, isSelected, [self, index, requiredCount] {
        if (self && !self->m_closed) {
            self->_toggleSelection(index, requiredCount);
        }
    });
    tile->setObjectName(QStringLiteral("DiscardTile_%1").arg(index));
    return tile;
}

// Called at the end of the constructor and after each toggle. The texts and the button are set
// every time; the tiles are rebuilt or just marked, depending on the hand.
void DiscardDialogState::_refresh() {
    const int n = requiredCount();
    const int chosen = static_cast<int>(_selectedIndices.size());
    m_headerLine->setText(headerLine());
    // Green stands for exactly the required number, red for any other count. Text, ground and
    // border of the counter all derive from this one colour.
    const QColor state = chosen == n ? kGreen : kRed;
    m_counter->setText(counterText());
    m_counter->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3;"
                       " border-radius: 10px; font-size: 16px; font-weight: 700; }")
            .arg(css(state.lighter(135)), css(atOpacity(state, 0.16)), css(atOpacity(state, 0.7))));
    // "&" would mark a shortcut letter on a button; doubled it is drawn as itself.
    m_confirm->setText(QString(confirmText()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_confirm->setAccessibleName(confirmText());
    m_confirm->setEnabled(isChoiceComplete());

    // The tiles follow the live hand: built anew when its cards changed, else only marked. The
    // required count follows the hand's size, so a tile built for this hand taps with the right one.
    std::vector<std::shared_ptr<const CardModel>> hand;
    if (m_widget.playerState != nullptr) {
        hand.assign(m_widget.playerState->hand.begin(), m_widget.playerState->hand.end());
    }
    const auto isChosen = [this](int index) {
        return std::find(_selectedIndices.begin(), _selectedIndices.end(), index) != _selectedIndices.end();
    };
    // The vectors compare pointers, not card contents: another card or another order forces a
    // rebuild, while a changed value inside the same card does not.
    if (hand != m_shownCards || m_tileWidgets.size() != hand.size()) {
        // The tap that led here may still be running inside one of these tiles, so deletion waits
        // for the event loop. Hiding takes them out of view and out of the layout's space at once.
        for (QWidget* old : m_tileWidgets) {
            old->hide();
            old->deleteLater();
        }
        m_tileWidgets.clear();
        for (int i = 0; i < static_cast<int>(hand.size()); ++i) {
            QWidget* tile = _buildCardTile(hand[static_cast<std::size_t>(i)], i, isChosen(i), n);
            // Inserting at i puts the new tiles in hand order ahead of the hidden old ones and the
            // closing stretch.
            m_tiles->insertWidget(i, tile);
            m_tileWidgets.push_back(tile);
        }
        m_shownCards = std::move(hand);
    } else {
        for (int i = 0; i < static_cast<int>(m_tileWidgets.size()); ++i) {
            // The cast holds because m_tileWidgets is filled solely with what _buildCardTile
            // returns. Another kind of widget in that list would break it.
            static_cast<DiscardCardTile*>(m_tileWidgets[static_cast<std::size_t>(i)])->setSelected(isChosen(i));
        }
    }
}

void DiscardDialogState::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts the 1 pixel rim on whole pixels, so it stays sharp along the
    // straight edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 18, 18);
    QLinearGradient ground(box.topLeft(), box.bottomLeft());
    ground.setColorAt(0, rgb(0xFF222226));
    ground.setColorAt(1, kPanel);
    painter.fillPath(shape, ground);
    // A faint warm glow behind the warning, and a thin orange rim.
    QRadialGradient glow(QPointF(box.left() + 44, box.top() + 42), 150);
    glow.setColorAt(0, atOpacity(kOrange, 0.16));
    glow.setColorAt(1, atOpacity(kOrange, 0.0));
    // The clip keeps the glow inside the rounded corners. It is lifted again before the rim is
    // drawn, since it would cut off the outer half of that line.
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(box, glow);
    painter.restore();
    painter.setPen(QPen(atOpacity(kOrange, 0.45), 1));
    painter.drawPath(shape);
}

} // namespace zd
