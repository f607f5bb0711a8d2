/*
 * Draws the outcome of a finished match over the board, either as a centred card or as a small
 * chip near the top right. Inputs arrive whole through the constructor or setInputs; rebuild then
 * makes the card or the chip as one child widget, and placePart gives it its place, again on each
 * resize. The look is fixed when that child is built, while the button handlers read the stored
 * inputs at the moment of the click. The static functions turn an outcome or a log into words,
 * colours and text and need no banner.
 */
#include "screens/debug/widgets/game_result_banner.h"

#include "navigation/navigator.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/shadow_paint.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>

namespace zd {

namespace {

// QRgb is laid out as alpha, red, green, blue. The leading FF matters because the colours are read
// with QColor::fromRgba, which keeps the alpha: with 00 there, the card would be fully
// transparent.
constexpr QRgb kGreen = 0xFF4CAF50;
constexpr QRgb kRed = 0xFFF44336;
constexpr QRgb kOrange = 0xFFFF9800;
constexpr QRgb kTeal700 = 0xFF00796B;

// Writes a colour the way a style sheet reads it, with alpha as a fraction to three decimals.
// White with alpha 190 becomes rgba(255,255,255,0.745), since 190 / 255 is about 0.745.
QString rgba(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

// Shows an icon as a character of the icon font, so its size is a font size and its colour comes
// from the style sheet like that of any text. The transparent background lets the card's gradient
// show through.
QLabel* iconLabel(char16_t glyph, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(QString(QChar(glyph)), parent);
    label->setFont(MaterialIcons::font(size));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Labels wrap by default, so a long winner name or reason grows downwards and makes the card's
// height depend on its width, which placePart allows for. Labels that share a row with others have
// wrapping turned off by the caller, or the row could squeeze them into several lines.
QLabel* textLabel(const QString& text, int pixelSize, bool bold, const QColor& color, QWidget* parent,
                  bool italic = false) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// The label doubles as the button's key: GameResultBanner::button compares it with the accessible
// name set here, so changing a label also changes how the button is found. A flat button is always
// white on transparent and makes no use of the colour passed in.
QPushButton* actionButton(const QString& text, char16_t glyph, const QColor& color, QWidget* parent,
                          bool flat = false) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(text);
    button->setAccessibleName(text);
    button->setIcon(MaterialIcons::icon(glyph, 18, Qt::white));
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(14);
    font.setBold(true);
    button->setFont(font);
    if (flat) {
        button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none;"
                                             " padding: 6px 12px; }"
                                             "QPushButton:hover { background: rgba(255,255,255,0.12);"
                                             " border-radius: 6px; }"));
    } else {
        // The three colours go in with one arg call, in the order normal, hover, pressed. The
        // factors are percentages: lighter(115) raises the brightness by 15 percent and
        // darker(115) divides it by 1.15.
        button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                             " border-radius: 8px; padding: 10px 20px; }"
                                             "QPushButton:hover { background: %2; }"
                                             "QPushButton:pressed { background: %3; }")
                                  .arg(rgba(color), rgba(color.lighter(115)), rgba(color.darker(115))));
    }
    return button;
}

// The rule is bound to the object name so that it colours only the box. Without the selector the
// labels and buttons inside would take on the dark background and round corners too.
QWidget* section(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName("section");
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#section { background: rgba(0,0,0,0.32); border-radius: 10px; }"));
    return box;
}

// The card of the full banner: a rounded box in the outcome colour.
class ResultCard : public QWidget {
public:
    ResultCard(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) {}
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline is 3 wide and is drawn half inside and half outside its path, so the box is
        // pulled in by 1.5 on each side. Without this the outer half would be cut off at the
        // widget's edge.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, m_color.darker(135));
        fill.setColorAt(1, m_color.darker(260));
        painter.setBrush(fill);
        painter.setPen(QPen(m_color.lighter(140), 3));
        painter.drawRoundedRect(box, 20, 20);
    }

private:
    QColor m_color;
};

// The minimised banner: a pill with the outcome's icon, its label and a chevron to open it again.
class ResultChip : public QAbstractButton {
public:
    ResultChip(const QString& label, char16_t glyph, const QColor& color, QWidget* parent)
        : QAbstractButton(parent), m_glyph(glyph), m_color(color) {
        setText(label);
        setAccessibleName(label);
        setObjectName("resultChip");
        setCursor(Qt::PointingHandCursor);
        QFont bold = font();
        bold.setPixelSize(14);
        bold.setBold(true);
        setFont(bold);
    }
    // Adds up the same run that paintEvent draws: 14 margin, 20 icon and 8 gap put the text at 42,
    // then come a gap of 6, the chevron's 20 and a margin of 12. A label 70 wide gives 42 + 70 +
    // 38 = 150. A change to one of these numbers has to be made in both methods.
    QSize sizeHint() const override {
        const double text = QFontMetricsF(font()).horizontalAdvance(text_());
        return QSize(static_cast<int>(std::ceil(14 + 20 + 8 + text + 6 + 20 + 12)), 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(m_color.lighter(140), 1.5));
        painter.setBrush(underMouse() ? m_color.lighter(110) : m_color);
        // A corner radius of half the height turns the short ends into full half circles.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        MaterialIcons::paint(painter, m_glyph, QRectF(14, (height() - 20) / 2.0, 20, 20), 20, Qt::white);
        painter.setFont(font());
        painter.setPen(Qt::white);
        const double textWidth = QFontMetricsF(font()).horizontalAdvance(text_());
        // The text starts at 42, where the icon and its gap end. The 2 extra units leave slack for
        // rounding, so that the last letter is not cut off.
        painter.drawText(QRectF(42, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text_());
        MaterialIcons::paint(painter, MaterialIcons::expandMore,
                             QRectF(42 + textWidth + 6, (height() - 20) / 2.0, 20, 20), 20, Qt::white);
    }

private:
    // Gives the button's text under a second name, because the local variable called text in
    // sizeHint hides the text() method there.
    QString text_() const { return text(); }
    char16_t m_glyph;
    QColor m_color;
};

// What the banner shows, without its callbacks: a change here is a rebuild.
bool sameShown(const GameResultBannerInputs& a, const GameResultBannerInputs& b) {
    // Callbacks cannot be compared, so only the presence of onRestart and onBack counts, as it
    // decides whether their buttons exist. The minimise and cancel callbacks are left out because
    // their buttons do not depend on them. The logs count only as present or absent: their lines
    // are read when they are copied, so a growing log does not rebuild the card.
    return a.resultType == b.resultType && a.winnerName == b.winnerName && a.reason == b.reason &&
           a.turnCount == b.turnCount && a.isMinimized == b.isMinimized &&
           static_cast<bool>(a.onRestart) == static_cast<bool>(b.onRestart) &&
           static_cast<bool>(a.onBack) == static_cast<bool>(b.onBack) && a.countdownSeconds == b.countdownSeconds &&
           a.isSpectator == b.isSpectator && a.battleLogs.has_value() == b.battleLogs.has_value() &&
           a.eloInfo == b.eloInfo;
}

} // namespace

// The part is built at once, before the banner has its final size. The resize event that follows
// from the parent's layout puts it in its proper place.
GameResultBanner::GameResultBanner(GameResultBannerInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)) {
    setObjectName("gameResultBanner");
    rebuild();
}

void GameResultBanner::setInputs(GameResultBannerInputs inputs) {
    // The comparison has to come before the move, which overwrites the old inputs. The new ones
    // are stored even when nothing visible changed, so that later clicks reach the new callbacks
    // and the new log lines.
    const bool same = sameShown(m_inputs, inputs);
    m_inputs = std::move(inputs);
    if (!same) {
        rebuild();
    }
}

bool GameResultBanner::isCountdownRunning() const {
    // A count of 0 or less is treated like no countdown at all: the card then shows the hint in
    // place of the countdown box, and the chip carries no seconds.
    return m_inputs.countdownSeconds.has_value() && *m_inputs.countdownSeconds >= 1;
}

// Only a victory uses the winner's name: "Ada" gives "Ada WINS!", and no name gives "VICTORY!". An
// empty name still counts as a name, because only the optional is tested.
QString GameResultBanner::title(GameResultType type, const std::optional<std::string>& winnerName) {
    switch (type) {
    case GameResultType::victory:
        return winnerName ? QString::fromStdString(*winnerName) + QStringLiteral(" WINS!") : QStringLiteral("VICTORY!");
    case GameResultType::defeat:
        return QStringLiteral("DEFEAT");
    case GameResultType::scenarioComplete:
        return QStringLiteral("SCENARIO COMPLETE");
    case GameResultType::draw:
        return QStringLiteral("DRAW");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // checks enum switches can warn when a new outcome is left out.
    return {};
}

// Shorter than the card's title and without the winner's name, which keeps the chip narrow. With 7
// seconds left a draw reads "DRAW · 7s"; with 0 it is just "DRAW".
QString GameResultBanner::chipLabel(GameResultType type, std::optional<int> countdownSeconds) {
    QString label;
    switch (type) {
    case GameResultType::victory:
        label = QStringLiteral("VICTORY");
        break;
    case GameResultType::defeat:
        label = QStringLiteral("DEFEAT");
        break;
    case GameResultType::scenarioComplete:
        label = QStringLiteral("COMPLETE");
        break;
    case GameResultType::draw:
        label = QStringLiteral("DRAW");
        break;
    }
    if (countdownSeconds && *countdownSeconds >= 1) {
        label += QStringLiteral(" \u00B7 %1s").arg(*countdownSeconds);
    }
    return label;
}

// One colour per outcome serves the card, the chip and the glow behind the card, so they always
// match.
QColor GameResultBanner::color(GameResultType type) {
    switch (type) {
    case GameResultType::victory:
    case GameResultType::scenarioComplete:
        return QColor::fromRgba(kGreen);
    case GameResultType::defeat:
        return QColor::fromRgba(kRed);
    case GameResultType::draw:
        return QColor::fromRgba(kOrange);
    }
    return QColor::fromRgba(kGreen);
}

char16_t GameResultBanner::icon(GameResultType type) {
    switch (type) {
    case GameResultType::victory:
        return MaterialIcons::emojiEvents;
    case GameResultType::defeat:
        return MaterialIcons::sentimentVeryDissatisfied;
    case GameResultType::scenarioComplete:
        return MaterialIcons::checkCircle;
    case GameResultType::draw:
        return MaterialIcons::handshake;
    }
    return MaterialIcons::emojiEvents;
}

// Zero counts as a gain, so 0 gives "+0", 12 gives "+12" and -7 gives "-7". The card's arrow and
// colour use the same test of zero or more, which keeps them in step with the sign.
QString GameResultBanner::signedChange(int64_t change) {
    return change >= 0 ? QStringLiteral("+%1").arg(change) : QString::number(change);
}

// The microseconds are the three digits after the milliseconds, not the whole fraction, so they
// have to lie between 0 and 999. They are padded with zeros: .123 with 45 becomes .123045, where
// unpadded digits would read as .12345.
QString GameResultBanner::logTimestamp(const QDateTime& localTime, int microseconds) {
    QString text = localTime.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (microseconds > 0) {
        text += QStringLiteral("%1").arg(microseconds, 3, 10, QLatin1Char('0'));
    }
    return text;
}

// Builds the text from its arguments alone, without reading the clock or the banner, so equal
// arguments give equal text. An unknown winner or reason leaves out its whole line. The closing
// line counts only the battle lines: 3 of them end in "(3 lines)", whatever the header adds.
QString GameResultBanner::battleLogText(const std::vector<std::string>& lines,
                                        const std::optional<std::string>& winnerName,
                                        const std::optional<std::string>& reason, int64_t turnCount,
                                        const QString& timestamp) {
    QString text = QStringLiteral("=== ZERITH DROMEN \u2014 AI vs AI Battle Log ===\n");
    if (winnerName) {
        text += QStringLiteral("Winner: ") + QString::fromStdString(*winnerName) + '\n';
    }
    if (reason) {
        text += QStringLiteral("Reason: ") + QString::fromStdString(*reason) + '\n';
    }
    text += QStringLiteral("Total Turns: %1\n").arg(turnCount);
    text += QStringLiteral("Generated: ") + timestamp + '\n';
    text += QString(50, QLatin1Char('=')) + '\n';
    text += '\n';
    for (const std::string& line : lines) {
        text += QString::fromStdString(line) + '\n';
    }
    text += '\n';
    text += QStringLiteral("=== END OF LOG (%1 lines) ===\n").arg(lines.size());
    return text;
}

void GameResultBanner::copyBattleLogs() {
    // Missing and empty logs are treated alike. The early return leaves the clipboard as it was,
    // so the player keeps what was on it.
    if (!m_inputs.battleLogs || m_inputs.battleLogs->empty()) {
        message(QStringLiteral("No battle logs to copy."), kEmptyLogMessageMs,
                QColor::fromRgba(MaterialColors::grey.shade(800)));
        return;
    }
    // The clock is read once and then split, so both parts belong to the same instant. A count
    // ending in 123045 gives milliseconds ending in 123 and a rest of 45 microseconds; with two
    // readings the rest could belong to another millisecond.
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    const int64_t us = now.time_since_epoch().count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(us / 1000);
    const QString text = battleLogText(*m_inputs.battleLogs, m_inputs.winnerName, m_inputs.reason, m_inputs.turnCount,
                                       logTimestamp(local, static_cast<int>(us % 1000)));
    QGuiApplication::clipboard()->setText(text);
    message(QStringLiteral("Copied %1 log lines to clipboard!").arg(m_inputs.battleLogs->size()), kCopiedMessageMs,
            QColor::fromRgba(kTeal700));
}

void GameResultBanner::message(const QString& text, int durationMs, const QColor& background) {
    // A handler set in showMessage takes the place of the snack bar. With neither a handler nor a
    // navigator around the banner, the message is dropped without an error.
    if (showMessage) {
        showMessage(text, durationMs, background);
    } else if (Navigator* navigator = Navigator::of(this)) {
        navigator->showSnackBar(text, durationMs, background);
    }
}

QPushButton* GameResultBanner::button(const QString& label) const {
    // The search covers the current part only. A replaced part stays a child of the banner until
    // the event loop deletes it, and a search from the banner itself could return one of its dying
    // buttons.
    if (!m_part) {
        return nullptr;
    }
    for (QPushButton* button : m_part->findChildren<QPushButton*>()) {
        if (button->accessibleName() == label) {
            return button;
        }
    }
    return nullptr;
}

void GameResultBanner::rebuild() {
    if (m_part) {
        // A rebuild can start inside a click on one of the old part's own buttons, whose signal is
        // then still being delivered. Deleting at once would destroy that button under its caller,
        // so deletion waits for the event loop, and hiding takes the part off the screen until
        // then.
        m_part->hide();
        m_part->deleteLater();
    }
    m_part = m_inputs.isMinimized ? buildMinimizedBanner() : buildFullBanner();
    // A child created after its parent is already visible stays hidden until it is shown. Placing
    // comes after the build because it needs the new part's size hint, and update repaints the
    // backdrop, which differs between the two forms.
    m_part->show();
    placePart();
    update();
}

QWidget* GameResultBanner::buildMinimizedBanner() {
    const GameResultType type = m_inputs.resultType;
    auto* chip = new ResultChip(chipLabel(type, m_inputs.countdownSeconds), icon(type), color(type), this);
    connect(chip, &QAbstractButton::clicked, this, [this] {
        // The callback is looked up at the click, not captured when the chip is built, so one
        // replaced by setInputs without a rebuild is the one that runs. An unset callback makes
        // the click do nothing.
        if (m_inputs.onToggleMinimize) {
            m_inputs.onToggleMinimize();
        }
    });
    return chip;
}

QWidget* GameResultBanner::buildFullBanner() {
    const GameResultType type = m_inputs.resultType;
    const QColor white = Qt::white;
    auto* card = new ResultCard(color(type), this);
    card->setObjectName("resultCard");
    auto* column = new QVBoxLayout(card);
    // The right margin is only 14 so that the minimise button sits close to the corner. The body
    // below adds 22 of its own, and 14 + 22 = 36 equals the left margin, which keeps its contents
    // centred in the card.
    column->setContentsMargins(36, 14, 14, 28);
    column->setSpacing(8);

    auto* top = new QHBoxLayout();
    top->addStretch();
    auto* minimize = new QToolButton(card);
    minimize->setObjectName("minimize");
    minimize->setToolTip(QStringLiteral("Minimize to inspect game state"));
    minimize->setAccessibleName(QStringLiteral("Minimize to inspect game state"));
    minimize->setIcon(MaterialIcons::icon(MaterialIcons::remove, 20, white));
    minimize->setIconSize(QSize(20, 20));
    minimize->setCursor(Qt::PointingHandCursor);
    minimize->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,0.25); border: none;"
                                           " border-radius: 14px; padding: 4px; }"
                                           "QToolButton:hover { background: rgba(0,0,0,0.45); }"));
    connect(minimize, &QToolButton::clicked, this, [this] {
        if (m_inputs.onToggleMinimize) {
            m_inputs.onToggleMinimize();
        }
    });
    top->addWidget(minimize);
    column->addLayout(top);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(0, 0, 22, 0);
    body->setSpacing(8);
    column->addLayout(body);
    body->addWidget(iconLabel(icon(type), 72, white, card));
    auto* titleLabel = textLabel(title(type, m_inputs.winnerName), 36, true, white, card);
    titleLabel->setObjectName("title");
    body->addWidget(titleLabel);
    if (m_inputs.reason) {
        auto* reason = textLabel(QString::fromStdString(*m_inputs.reason), 17, false, QColor(255, 255, 255, 225), card);
        reason->setObjectName("reason");
        body->addWidget(reason);
    }
    // Only exactly 1 takes the singular: 1 gives "Completed in 1 turn", while 0 and 12 give
    // "turns".
    auto* turns = textLabel(
        (m_inputs.turnCount == 1 ? QStringLiteral("Completed in %1 turn") : QStringLiteral("Completed in %1 turns"))
            .arg(m_inputs.turnCount),
        14, false, QColor(255, 255, 255, 190), card);
    turns->setObjectName("turns");
    body->addWidget(turns);

    if (m_inputs.eloInfo) {
        // One test picks both the arrow and the colour that the arrow and the change share. An
        // unchanged rating counts as rising.
        const bool rising = m_inputs.eloInfo->eloChange >= 0;
        const QColor trend =
            QColor::fromRgba(rising ? MaterialColors::green.shade(300) : MaterialColors::red.shade(300));
        auto* box = section(card);
        box->setObjectName("section");
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(8);
        row->addStretch();
        auto* trendIcon = iconLabel(rising ? MaterialIcons::trendingUp : MaterialIcons::trendingDown, 24, trend, box);
        trendIcon->setObjectName("eloTrend");
        row->addWidget(trendIcon);
        auto* elo = textLabel(QStringLiteral("ELO: %1").arg(m_inputs.eloInfo->newElo), 18, true, white, box);
        elo->setObjectName("elo");
        elo->setWordWrap(false);
        row->addWidget(elo);
        auto* change =
            textLabel(QStringLiteral("(%1)").arg(signedChange(m_inputs.eloInfo->eloChange)), 18, true, trend, box);
        change->setObjectName("eloChange");
        change->setWordWrap(false);
        row->addWidget(change);
        row->addStretch();
        body->addSpacing(4);
        body->addWidget(box);
    }

    body->addSpacing(6);
    // The countdown box and the hint take the same place, so exactly one of them is built. Each
    // new second is a change in what is shown, so setInputs builds the card again and the bar
    // needs no timer here.
    if (isCountdownRunning()) {
        auto* box = section(card);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(16, 10, 16, 8);
        inner->setSpacing(8);
        auto* row = new QHBoxLayout();
        row->addStretch();
        row->addWidget(iconLabel(MaterialIcons::replay, 20, white, box));
        auto* countdown =
            textLabel(QStringLiteral("New game in %1s...").arg(*m_inputs.countdownSeconds), 16, true, white, box);
        countdown->setObjectName("countdown");
        countdown->setWordWrap(false);
        row->addWidget(countdown);
        row->addStretch();
        inner->addLayout(row);
        auto* bar = new QProgressBar(box);
        bar->setObjectName("countdownBar");
        bar->setRange(0, 1000);
        // The bar runs from 0 to 1000 for the full kCountdownFrom seconds: 7 of 10 seconds give 7
        // * 1000 / 10 = 700. Multiplying first keeps the integer division from losing the
        // fraction. A start above 10 is held at a full bar, so 12 gives 1000 and not 1200.
        bar->setValue(std::clamp(*m_inputs.countdownSeconds * 1000 / kCountdownFrom, 0, 1000));
        bar->setTextVisible(false);
        bar->setFixedSize(200, 8);
        bar->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,0.2); border: none;"
                                          " border-radius: 4px; }"
                                          "QProgressBar::chunk { background: %1; border-radius: 4px; }")
                               .arg(rgba(QColor::fromRgba(MaterialColors::amber.primary()))));
        inner->addWidget(bar, 0, Qt::AlignHCenter);
        auto* cancel = actionButton(QStringLiteral("CANCEL"), MaterialIcons::cancel, white, box, true);
        connect(cancel, &QPushButton::clicked, this, [this] {
            if (m_inputs.onCancelCountdown) {
                m_inputs.onCancelCountdown();
            }
        });
        inner->addWidget(cancel, 0, Qt::AlignHCenter);
        body->addWidget(box);
    } else {
        auto* hint = textLabel(QStringLiteral("Click minimize to inspect the game state"), 12, false,
                               QColor(255, 255, 255, 170), card, true);
        hint->setObjectName("hint");
        body->addWidget(hint);
    }

    body->addSpacing(10);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(14);
    buttons->addStretch();
    // RESTART and BACK exist only when the host supplied their callbacks. sameShown compares the
    // same condition, so a callback that appears or goes away later causes a rebuild.
    if (m_inputs.onRestart) {
        auto* restart = actionButton(QStringLiteral("RESTART"), MaterialIcons::refresh,
                                     QColor::fromRgba(MaterialColors::blue.primary()), card);
        connect(restart, &QPushButton::clicked, this, [this] {
            if (m_inputs.onRestart) {
                m_inputs.onRestart();
            }
        });
        buttons->addWidget(restart);
    }
    if (m_inputs.onBack) {
        auto* back = actionButton(QStringLiteral("BACK"), MaterialIcons::arrowBack,
                                  QColor::fromRgba(MaterialColors::grey.shade(600)), card);
        connect(back, &QPushButton::clicked, this, [this] {
            if (m_inputs.onBack) {
                m_inputs.onBack();
            }
        });
        buttons->addWidget(back);
    }
    buttons->addStretch();
    body->addLayout(buttons);
    // Present but empty logs still get the button; a click then only shows the message that there
    // is nothing to copy.
    if (m_inputs.isSpectator && m_inputs.battleLogs) {
        auto* copy = actionButton(QStringLiteral("COPY BATTLE LOGS"), MaterialIcons::contentCopy,
                                  QColor::fromRgba(MaterialColors::teal.primary()), card);
        connect(copy, &QPushButton::clicked, this, [this] { copyBattleLogs(); });
        body->addSpacing(4);
        body->addWidget(copy, 0, Qt::AlignHCenter);
    }
    return card;
}

void GameResultBanner::placePart() {
    if (!m_part) {
        return;
    }
    if (m_inputs.isMinimized) {
        const QSize chip = m_part->sizeHint();
        // The chip hangs from the right edge: with a banner 1000 wide and a chip 150 wide, x is
        // 1000 - 208 - 150 = 642. Its size is the size hint alone, so a longer label grows to the
        // left.
        m_part->setGeometry(QRect(QPoint(width() - kChipRightInset - chip.width(), kChipTop), chip));
        // Only the chip takes the pointer; the final board stays playable to inspect around it.
        setMask(QRegion(m_part->geometry()));
        return;
    }
    // The mask left by the chip has to go first, or the card and the backdrop would be clipped to
    // the chip's small area and clicks elsewhere would pass through.
    clearMask();
    const QSize hint = m_part->sizeHint();
    // The card is at least 440 wide, but the window has the last word and keeps 16 free on each
    // side. At a width of 1000 a hint of 380 gives 440, placed at x = 280; at a width of 400 the
    // limit is 368, placed at x = 16. The inner max keeps the limit from going negative in a tiny
    // window.
    const int cardWidth = std::min(std::max(hint.width(), 440), std::max(0, width() - 32));
    // Wrapped text can need more height at the chosen width than the size hint says, so the larger
    // of the two counts. This is why the width has to be settled first.
    const int cardHeight =
        std::min(std::max(hint.height(), m_part->heightForWidth(cardWidth)), std::max(0, height() - 32));
    m_part->setGeometry(QRect((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight));
}

void GameResultBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePart();
}

void GameResultBanner::paintEvent(QPaintEvent*) {
    // While minimised there is no backdrop, so the board stays fully visible around the chip.
    if (m_inputs.isMinimized || !m_part) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The dimming and the glow are painted by the banner itself, so they lie beneath the card,
    // which is a child and is painted afterwards.
    painter.fillRect(rect(), QColor(0, 0, 0, 150));
    QColor glow = color(m_inputs.resultType);
    glow.setAlphaF(0.5);
    paintBoxShadow(painter, QRectF(m_part->geometry()), 20, BoxShadow{glow, {}, 48, 4});
}

// The full banner holds the pointer: the board beneath takes none while it shows.
void GameResultBanner::mousePressEvent(QMouseEvent* event) { event->accept(); }
// A plain QWidget ignores mouse events, which sends them on to its parent; accepting the release
// ends it here, like the press before it.
void GameResultBanner::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
// A wheel turn that the card's labels leave unused climbs to the banner and stops here, so it
// cannot scroll or zoom what lies around it.
void GameResultBanner::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace zd
