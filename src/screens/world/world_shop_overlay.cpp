/*
 * Shows the shop as a dimmed layer with a panel of offers, each row carrying a picture, a name, a
 * price and a Buy button. The constructor builds the fixed parts, the header and the scroll area,
 * then passes its data to setInputs, which stores it and has rebuildRows replace the whole list. A
 * Buy press only hands a copy of the entry to the host's callback: money and offers here change
 * when the host calls setInputs again. Row colours and enabled buttons therefore reflect the money
 * last set.
 */
#include "screens/world/world_shop_overlay.h"

#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace zd {

namespace {

constexpr int kShopNameLines = 2;
// The icon font's shop front with an awning.
constexpr char16_t kShopStorefrontGlyph = 0xEA12;

QFont shopFont(int pixels, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont shopEmojiFont(int pixels) {
    QFont font(QStringLiteral("Noto Color Emoji"));
    // The second family is the fallback for characters the emoji font lacks.
    font.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixels);
    return font;
}

QLabel* shopPlainLabel(const QString& text, const QFont& font, QColor color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default; plain text shows a currency symbol or other text
    // literally, even if it looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // HexArgb keeps the alpha, which the half-transparent text of the empty list needs.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

QLabel* shopIconLabel(char16_t glyph, int size, QColor color, QWidget* parent) {
    auto* label = new QLabel(QString(QChar(glyph)), parent);
    label->setFont(MaterialIcons::font(size));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

// A row's frame: a dark rounded box with a border, the accent one for a card.
class ShopRowFrame : public QWidget {
public:
    ShopRowFrame(QColor border, double borderWidth, QWidget* parent)
        : QWidget(parent), m_border(border), m_borderWidth(borderWidth) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const double half = m_borderWidth / 2;
        // A pen is centred on its path, so the box is inset by half the border: a border of 2
        // moves each edge in by 1 and the stroke stays inside the widget instead of being clipped.
        shape.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 10, 10);
        painter.fillPath(shape, QColor(255, 255, 255, 10));
        painter.setPen(QPen(m_border, m_borderWidth));
        painter.drawPath(shape);
    }

private:
    QColor m_border;
    double m_borderWidth;
};

// The list's scroll area: as tall as its rows, so the panel grows with them until it is full.
class ShopScrollArea : public QScrollArea {
public:
    explicit ShopScrollArea(QWidget* parent) : QScrollArea(parent) {}
    // QScrollArea's own hint is capped by the font size, which would stop the panel growing with
    // its rows. Before the first rebuildRows there is no widget and the height is just the
    // frame's.
    QSize sizeHint() const override {
        const QSize inner = widget() ? widget()->sizeHint() : QSize(0, 0);
        return {inner.width(), inner.height() + 2 * frameWidth()};
    }
    // A zero minimum lets the layout squeeze the list below its rows' height, and from there on it
    // scrolls.
    QSize minimumSizeHint() const override { return {0, 0}; }
};

} // namespace

// --- The name ---

WorldShopName::WorldShopName(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
    setFont(shopFont(14, true));
    // The Fixed policy holds the height to sizeHint's two lines, while the width is whatever the
    // row has left.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The text is painted rather than held by a label, so assistive tools would otherwise find no
    // name.
    setAccessibleName(m_text);
}

// Breaks the name for the current width, so the result changes with each resize. The first line is
// cut where the layout ends it; the last one takes all the text that remains and elides it. A name
// needing three lines thus shows its first line whole and the second ending in an ellipsis.
QStringList WorldShopName::shownLines() const {
    QStringList lines;
    const int width = std::max(1, this->width());
    const QFontMetricsF metrics(font());
    QTextLayout layout(m_text, font());
    QTextOption option;
    // Breaks between words where possible, but inside a word that is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < kShopNameLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width decides where this line ends, so it must be set before textLength is read or
        // the next line is created.
        line.setLineWidth(width);
        if (i == kShopNameLines - 1) {
            // Measured from the line's start to the end of the whole name, not to the line's own
            // end; otherwise text beyond the second line would vanish without an ellipsis. A
            // remainder that fits is returned unchanged.
            lines << metrics.elidedText(m_text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
        } else {
            lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines;
}

// Asks for two lines even when the name needs one, so short and long names give rows of the same
// height.
QSize WorldShopName::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text), metrics.lineSpacing() * kShopNameLines};
}

void WorldShopName::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Qt::white);
    const QFontMetrics metrics(font());
    const QStringList lines = shownLines();
    // The lines sit in the middle of the room for two.
    int y = (height() - metrics.lineSpacing() * static_cast<int>(lines.size())) / 2;
    for (const QString& line : lines) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

// --- The overlay ---

WorldShopOverlay::WorldShopOverlay(QString title, std::vector<ShopOffer> offers, double money,
                                   std::string currencySymbol, int64_t decimals, BuyCallback onBuy,
                                   HudCallback onClose, QWidget* parent)
    // The dimmed layer takes presses but never closes the shop: the barrier's callback is none.
    : Modal(HudCallback{}, new QWidget(), kWidth, parent) {
    setObjectName("WorldShopOverlay");
    QWidget* content = child();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 14, 18, 18);
    column->setSpacing(10);
    // The title is empty until setInputs fills it. The lambda reads m_onClose when the cross is
    // pressed, so a callback replaced later by setInputs takes effect without a new connection.
    QWidget* header = _panelHeader(QString(), [this] {
        if (m_onClose) {
            m_onClose();
        }
    });
    header->setParent(content);
    auto* headerRow = static_cast<QHBoxLayout*>(header->layout());
    // Found by object name; setInputs writes to it without a null check, so the header's title
    // label must keep this name.
    m_titleLabel = header->findChild<QLabel*>("PanelHeaderTitle");
    headerRow->insertWidget(0, shopIconLabel(kShopStorefrontGlyph, 22, QColor(0xFFFFCA28), header));
    headerRow->insertSpacing(1, 8);
    // After the title's stretch, before the cross: the money on hand.
    const int beforeClose = headerRow->count() - 1;
    // beforeClose is the index of the last item, the cross, and each insert pushes it along. With
    // five items it is 4: the icon goes to 4, the amount to 5, the gap to 6, and the cross ends at
    // 7.
    headerRow->insertWidget(beforeClose, shopIconLabel(MaterialIcons::payments, 18, QColor(0xFF81C784), header));
    m_moneyLabel = shopPlainLabel(QString(), shopFont(15, true), Qt::white, header);
    m_moneyLabel->setObjectName("ShopMoney");
    headerRow->insertWidget(beforeClose + 1, m_moneyLabel);
    headerRow->insertSpacing(beforeClose + 2, 10);
    column->addWidget(header);
    auto* divider = new QFrame(content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 30); border: none;"));
    column->addWidget(divider);
    m_scroll = new ShopScrollArea(content);
    m_scroll->setObjectName("ShopList");
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width, so names wrap to the room there is and need no sideways
    // scrolling.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    // Comes after the labels and the scroll area are made, because setInputs writes to all of
    // them.
    setInputs(std::move(title), std::move(offers), money, std::move(currencySymbol), decimals, std::move(onBuy),
              std::move(onClose));
    resize(parent ? parent->size() : QSize(kWidth, kMaxHeight));
}

// Replaces all the data at once, for the first fill as for later ones. The fields are stored
// before anything is shown, since _money reads the symbol and decimals and the rows compare their
// prices with m_money.
void WorldShopOverlay::setInputs(QString title, std::vector<ShopOffer> offers, double money,
                                 std::string currencySymbol, int64_t decimals, BuyCallback onBuy,
                                 HudCallback onClose) {
    m_title = std::move(title);
    m_offers = std::move(offers);
    m_money = money;
    m_symbol = std::move(currencySymbol);
    m_decimals = decimals;
    m_onBuy = std::move(onBuy);
    m_onClose = std::move(onClose);
    m_titleLabel->setText(m_title);
    m_moneyLabel->setText(_money(m_money));
    rebuildRows();
}

QString WorldShopOverlay::_money(double amount) const {
    return QString::fromStdString(worldMoneyText(m_symbol, m_decimals, amount));
}

void WorldShopOverlay::rebuildRows() {
    // Remembered because a new list would otherwise start at the top, losing the player's place
    // after each purchase.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // These lists point at widgets of the old rows, which are about to go.
    m_rows.clear();
    m_buyButtons.clear();
    m_prices.clear();
    m_list = new QWidget();
    m_list->setObjectName("ShopRows");
    m_list->setAttribute(Qt::WA_TranslucentBackground);
    m_list->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kRowGap);
    if (m_offers.empty()) {
        QLabel* empty = shopPlainLabel(QString::fromLatin1(kEmptyText), shopFont(14), QColor(255, 255, 255, 150), m_list);
        empty->setObjectName("ShopEmpty");
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(48);
        rows->addWidget(empty);
    }
    for (const ShopOffer& offer : m_offers) {
        QWidget* row = _row(offer, m_list);
        rows->addWidget(row);
        m_rows.push_back(row);
    }
    // Takes up spare height, so a few rows stay at the top instead of spreading out.
    rows->addStretch(1);
    // The old list may hold the Buy button whose press led here: it goes once the press is over.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(m_list);
    // The scroll area's hint has changed with its rows. Invalidating and activating the layout
    // applies that now rather than at the next event, so place() works with the new sizes.
    m_scroll->updateGeometry();
    child()->updateGeometry();
    if (QLayout* layout = child()->layout()) {
        layout->invalidate();
        layout->activate();
    }
    place();
    // Restored last, once the new rows have set the scroll range; a value beyond a now shorter
    // list is clamped to its end.
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget* WorldShopOverlay::_row(const ShopOffer& offer, QWidget* parent) {
    // Decided by the card itself, not by the kind of entry: a card entry whose card the pool lacks
    // gets a plain row with the question mark.
    const bool isCard = offer.card != nullptr;
    auto* row = new ShopRowFrame(isCard ? QColor(kCardAccent) : QColor(255, 255, 255, 36), isCard ? 2 : 1, parent);
    row->setObjectName(isCard ? "ShopCardRow" : "ShopRow");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 10, 8);
    line->setSpacing(10);
    const QString icon = isCard ? QStringLiteral("\U0001F0A0")
                                : QString::fromStdString(offer.icon.value_or("\u2754"));
    QLabel* picture = shopPlainLabel(icon, shopEmojiFont(kIconSize), Qt::white, row);
    picture->setObjectName("ShopIcon");
    picture->setAlignment(Qt::AlignCenter);
    picture->setFixedWidth(kIconSize + 12);
    line->addWidget(picture);
    const QString name = QString::fromStdString(offer.name);
    auto* nameLabel = new WorldShopName(name, row);
    nameLabel->setObjectName("ShopName");
    line->addWidget(nameLabel, 1);
    const auto price = static_cast<double>(offer.entry.price);
    // Having exactly the price is enough: 12.5 in hand buys at 12 but not at 13.
    const bool affordable = m_money >= price;
    QLabel* priceLabel =
        shopPlainLabel(_money(price), shopFont(14, true), QColor(affordable ? kAffordable : kTooDear), row);
    priceLabel->setObjectName("ShopPrice");
    line->addWidget(priceLabel);
    auto* buy = new QPushButton(QStringLiteral("Buy"), row);
    buy->setObjectName("ShopBuy");
    // Names the ware as well, since the visible text is the same on each button.
    buy->setAccessibleName(QStringLiteral("Buy ") + name);
    buy->setCursor(Qt::PointingHandCursor);
    // A disabled button emits no clicked signal, so onBuy is not reached for a row that is too
    // dear.
    buy->setEnabled(affordable);
    buy->setFont(shopFont(13, true));
    buy->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: #2E7D32; border: none; border-radius: 6px; padding: 6px 14px; }"
        "QPushButton:hover { background: #388E3C; }"
        "QPushButton:disabled { color: rgba(255, 255, 255, 90); background: rgba(255, 255, 255, 20); }"));
    // offer refers into m_offers, which setInputs replaces, so the lambda must not capture the
    // reference.
    const ShopEntry entry = offer.entry;
    connect(buy, &QPushButton::clicked, this, [this, entry] {
        if (m_onBuy) {
            // The host may rebuild this overlay while it buys: the entry is a copy.
            const BuyCallback onBuy = m_onBuy;
            // The callback is called through a local copy because setInputs may assign m_onBuy
            // while it is still running. The captured entry lasts as long as the button's
            // connection, which deleteLater keeps until control is back in the event loop.
            onBuy(entry);
        }
    });
    line->addWidget(buy);
    m_buyButtons.push_back(buy);
    m_prices.push_back(priceLabel);
    return row;
}

void WorldShopOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Turns the opacity into an alpha of 0 to 255, rounded: 0.5 would give 128. Child widgets
    // paint after their parent, so the dimming and the shadow lie beneath the panel.
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * kDimOpacity))));
    paintBoxShadow(painter, panelRect(), kRadius, BoxShadow{QColor(0, 0, 0, 140), QPointF(0, 8), 28, 0});
}

} // namespace zd
