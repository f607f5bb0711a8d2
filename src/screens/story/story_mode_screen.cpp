/*
 * Lists the story episodes as cards and opens the player for the one chosen. loadSteps fills
 * m_episodes and m_state or sets m_error, and rebuild picks one of four views from these; the list
 * is built anew each time rather than updated. A card knows nothing of the screen: it reports
 * through its play and options callbacks, which lead to _playEpisode directly or by way of the
 * options sheet. After a visit to the player or the saves, _refreshProgress reads the state again
 * and rebuilds. The page may be destroyed during a wait, so coroutines test a life guard before
 * they touch members.
 */
#include "screens/story/story_mode_screen.h"

#include "config/app_mode_config.h"
#include "config/launch_config.h"
#include "game/story/story_console_text.h"
#include "game/story/story_variables.h"
#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/localization.h"
#include "platform/number_format.h"
#include "screens/story/save_slots_screen.h"
#include "screens/story/story_gameplay_screen.h"
#include "screens/story/story_page_visit.h"
#include "services/management_log_client.h"
#include "services/story_loader_service.h"
#include "services/story_progress_service.h"
#include "widgets/bottom_sheet.h"
#include "widgets/elided_text.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"
#include "widgets/retired_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <any>
#include <charconv>
#include <cmath>
#include <exception>
#include <map>

namespace zd {

namespace {

using namespace MaterialColors;

// Colours are written as alpha, red, green, blue. The leading FF matters, because they are read
// with QColor::fromRgba, which keeps the alpha: without it they would be fully transparent.
constexpr QRgb kEpisodeLockedGrey = 0xFF616161;
constexpr QRgb kEpisodeOrange = 0xFFF57C00;
constexpr QRgb kEpisodeBlue = 0xFF1976D2;
constexpr QRgb kEpisodeGreen = 0xFF388E3C;

// The answers of the options sheet.
const QString kEpisodePlayChoice = QStringLiteral("play");
// _showEpisodeOptions compares the answer with this one alone; another QString answer plays the
// episode from its beginning.
const QString kEpisodeSkipChoice = QStringLiteral("skip");

// Gives the "#aarrggbb" form that style sheets accept, so 0xFF388E3C becomes "#ff388e3c" and a
// see-through 0x28FFFFFF keeps its alpha. The detour over fromRgba is needed because the plain
// QColor constructor ignores the alpha of a QRgb.
QString episodeCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

QString episodeText(const std::string& key) { return QString::fromStdString(zd::tr(key)); }

QString episodeScreenTitle() { return episodeText(AppModeConfig::isDemo() ? "story.demo_title" : "story.title"); }

QLabel* episodeIconLabel(char16_t icon, int size, QRgb color, QWidget* parent) {
    auto* label = new QLabel(QString(QChar(icon)), parent);
    label->setFont(MaterialIcons::font(size));
    label->setAlignment(Qt::AlignCenter);
    // The box is 4 larger than the glyph's size, which leaves a margin of 2 on each side.
    label->setFixedSize(size + 4, size + 4);
    // The mouse passes through to the widget beneath, so a press on an icon counts as a press on
    // the card.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(episodeCss(color)));
    return label;
}

// The css must end with a semicolon, since the background rule is appended straight after it.
QLabel* episodeTextLabel(const QString& text, const QString& css, QWidget* parent, bool wrap = true) {
    auto* label = new QLabel(text, parent);
    // Titles and descriptions come from episode data. With the label's automatic format, text that
    // looks like markup would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(css + QStringLiteral(" background: transparent;"));
    return label;
}

// A rounded panel of one colour with a finer edge of another: the demo note and the footer.
class EpisodePanel : public QWidget {
public:
    EpisodePanel(QColor fill, QColor edge, QWidget* parent) : QWidget(parent), m_fill(fill), m_edge(edge) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A pen of width 1 paints half a pixel to each side of its path. With the path moved in by
        // 0.5, the edge of a panel 200 wide covers 0 to 1 and 199 to 200 instead of being half cut
        // off.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(shape, m_fill);
        painter.setPen(QPen(m_edge, 1.0));
        painter.drawPath(shape);
    }

private:
    QColor m_fill;
    QColor m_edge;
};

// The round status badge at a card's left.
class EpisodeBadge : public QWidget {
public:
    // Keeps its own copy of the mark, so the badge does not depend on the caller's value, and
    // shows the badge's colour and icon but not the play icon.
    EpisodeBadge(const EpisodeStatusMark& mark, QWidget* parent) : QWidget(parent), m_mark(mark) {
        setFixedSize(StoryEpisodeCard::kBadgeSize, StoryEpisodeCard::kBadgeSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(m_mark.badgeColor));
        painter.drawEllipse(QRectF(rect()));
        MaterialIcons::paint(painter, m_mark.badgeIcon, QRectF(rect()), 24, Qt::white);
    }

private:
    EpisodeStatusMark m_mark;
};

// A description cut to two lines with an ellipsis, as tall as the lines it shows.
class EpisodeBlurb : public QWidget {
public:
    static constexpr int kMaxLines = 2;

    // Painted by hand because a QLabel wraps text but cannot cut it after a number of lines. The
    // layout learns the height through heightForWidth: a short text takes one line, a long one
    // takes two.
    EpisodeBlurb(const QString& text, QColor color, QWidget* parent) : QWidget(parent), m_text(text), m_color(color) {
        QFont face = font();
        face.setPixelSize(14);
        setFont(face);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(text);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The width is held at 1 or more because a layout may ask before there is any room, and
        // the height is rounded up so that the last line does not lose a fraction of a pixel.
        return static_cast<int>(std::ceil(elidedTextHeight(m_text, font(), std::max(width, 1), kMaxLines)));
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    QSize minimumSizeHint() const override { return {80, QFontMetrics(font()).height()}; }
    // Uses the same text, font and line limit as heightForWidth, so the lines painted are the ones
    // the height was measured for.
    QStringList lines() const { return elidedLines(m_text, font(), std::max(width(), 1), kMaxLines); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(m_color);
        const QFontMetrics metrics(font());
        int top = 0;
        // The lines are already broken and shortened, so each is drawn by itself, one font height
        // below the last.
        for (const QString& line : lines()) {
            painter.drawText(QRect(0, top, width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            top += metrics.height();
        }
    }

private:
    QString m_text;
    QColor m_color;
};

// A round icon button of the cards.
QPushButton* episodeRoundButton(char16_t icon, const QString& name, int size, QRgb color, QRgb background, QRgb hover,
                                QWidget* parent) {
    auto* button = new QPushButton(QString(QChar(icon)), parent);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    // The glyph goes with the button: 28 in the play button of 48, and 24 in the options button of
    // 40.
    button->setFont(MaterialIcons::font(size == 48 ? 28 : 24));
    button->setFixedSize(size, size);
    // The order of the arg calls matters. The first call fills %1 and %2 together, and each later
    // one fills the lowest number left: %3 is the radius, %4 the hover colour. Half the size as
    // the radius makes a circle, such as 24 for a button of 48.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: %3px; }"
                                         "QPushButton:hover, QPushButton:focus { background: %4; }")
                              .arg(episodeCss(color), episodeCss(background))
                              .arg(size / 2)
                              .arg(episodeCss(hover)));
    return button;
}

// A launch slot number: a whole number and nothing else, blanks around it aside.
std::optional<int64_t> episodeLaunchSlot(const std::string& text) {
    // " 7 " and "+7" give 7. An empty or blank text, "7a", "7 8" and a number too large for 64
    // bits give none, and the caller then treats the slot as not found.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const auto last = text.find_last_not_of(" \t");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over first.
    if (*begin == '+') {
        ++begin;
    }
    int64_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // from_chars stops quietly at the first character it cannot use, so the whole text counts as a
    // number only when it stopped at the end.
    if (error != std::errc() || stop != end || begin == end) {
        return std::nullopt;
    }
    return value;
}

Json episodeNumberJson(const StoryNumber& number) {
    // Each alternative of the number goes into the JSON with its own type instead of all being
    // converted to one.
    return std::visit([](auto value) { return Json(value); }, number);
}

} // namespace

// ---- the card ----------------------------------------------------------------------------------

StoryEpisodeCard::StoryEpisodeCard(StoryEpisodePtr episode, const EpisodeProgress& progress, Actions actions,
                                   QWidget* parent)
    : QWidget(parent), m_episode(std::move(episode)), m_status(progress.status), m_actions(std::move(actions)) {
    // The card is built once for the progress it is given and has no way to take a new one; when
    // the progress changes, the screen replaces the card. Being locked decides much of the build:
    // focus, cursor, text colours and whether there are buttons at all.
    setObjectName(QStringLiteral("StoryEpisodeCard"));
    setAccessibleName(QString::fromStdString(m_episode->title));
    // Makes Qt repaint the card when the mouse enters or leaves, which paintEvent needs because it
    // reads underMouse().
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(isLocked() ? Qt::NoFocus : Qt::StrongFocus);
    setCursor(isLocked() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // One mark serves both the badge and the play button, and the two can differ: a completed
    // episode has a check on its badge and an arrow on its button.
    const EpisodeStatusMark mark = StoryModeScreen::statusMark(m_status);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 12, 14);
    row->setSpacing(16);
    m_badge = new EpisodeBadge(mark, this);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    auto* title = episodeTextLabel(QString::fromStdString(m_episode->title),
                                   QStringLiteral("color: %1; font-size: 18px; font-weight: 700;")
                                       .arg(isLocked() ? episodeCss(grey.shade(500)) : QStringLiteral("white")),
                                   this);
    title->setObjectName(QStringLiteral("EpisodeTitle"));
    column->addWidget(title);
    // Without a description no widget is added, so the column has no empty line or extra spacing
    // there.
    if (!m_episode->description.empty()) {
        auto* blurb =
            new EpisodeBlurb(QString::fromStdString(m_episode->description),
                             isLocked() ? QColor::fromRgba(grey.shade(600)) : QColor(255, 255, 255, 179), this);
        blurb->setObjectName(QStringLiteral("EpisodeDescription"));
        column->addWidget(blurb);
    }
    const QString completed = StoryModeScreen::completedLine(progress);
    // The line is empty unless the episode was completed and counted as played; then no label is
    // made.
    if (!completed.isEmpty()) {
        m_completed = episodeTextLabel(
            completed,
            QStringLiteral("color: %1; font-size: 12px;").arg(episodeCss(StoryModeScreen::kCompletedLineColor)), this);
        m_completed->setObjectName(QStringLiteral("EpisodeCompleted"));
        column->addWidget(m_completed);
    }
    row->addLayout(column, 1);

    if (isLocked()) {
        row->addWidget(episodeIconLabel(MaterialIcons::lock, 24, grey.shade(600), this), 0, Qt::AlignVCenter);
    } else {
        // Cards without this button still reach the options by a right click, a long press or the
        // Menu key.
        if (StoryModeScreen::canSkip(*m_episode, m_status)) {
            m_more = episodeRoundButton(MaterialIcons::moreVert, QStringLiteral("More options"), 40, grey.shade(400),
                                        0x00000000, 0x28FFFFFF, this);
            connect(m_more, &QPushButton::clicked, this, [this] {
                // An empty std::function throws when called, so each use of the two actions tests
                // it first.
                if (m_actions.options) {
                    m_actions.options();
                }
            });
            row->addWidget(m_more, 0, Qt::AlignVCenter);
        }
        // statusMark leaves the play icon out for locked episodes alone, and those do not come
        // here, so the arrow is a fallback.
        m_play = episodeRoundButton(mark.playIcon.value_or(MaterialIcons::playArrow),
                                    QStringLiteral("Play ") + QString::fromStdString(m_episode->title), 48, 0xFFFFFFFF,
                                    kEpisodeOrange, orange.shade(600), this);
        // episodeRoundButton used the full name for the tooltip and the accessible name. The
        // tooltip is shortened, while a screen reader still hears which episode the button plays.
        m_play->setToolTip(QStringLiteral("Play"));
        connect(m_play, &QPushButton::clicked, this, [this] {
            if (m_actions.play) {
                m_actions.play();
            }
        });
        row->addWidget(m_play, 0, Qt::AlignVCenter);
    }

    // A left press held for kLongPressMs opens the options. The timer runs once for each press,
    // and cancelPress stops it when the press ends or moves too far.
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        if (m_pressed != Qt::LeftButton) {
            return;
        }
        // Set before the options open, so that the release that follows finds it and does not play
        // the episode as well.
        m_longPressed = true;
        if (m_actions.options) {
            m_actions.options();
        }
    });
}

// The badge is a direct child of the card, so the point is in the card's own coordinates.
QPoint StoryEpisodeCard::badgeCentre() const { return m_badge->geometry().center(); }

void StoryEpisodeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.save();
    // Dims the card's fill alone. The child widgets paint themselves, so a locked card's texts and
    // icon get their greys in the constructor. The save and restore keep the opacity away from
    // what is drawn next.
    painter.setOpacity(isLocked() ? 0.5 : 1.0);
    painter.fillPath(card, QColor::fromRgba(StoryModeScreen::kCardColor));
    painter.restore();
    if (!isLocked() && (underMouse() || m_pressed == Qt::LeftButton)) {
        // A white veil over the fill, stronger while the left button is down (22 of 255) than
        // under the mouse (12). A right press adds nothing of its own.
        painter.fillPath(card, QColor(255, 255, 255, m_pressed == Qt::LeftButton ? 22 : 12));
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(kStoryLightOrange), 2.0));
        // The pen is 2 wide, so moving in by 1 keeps the whole ring inside the card, and the
        // radius shrinks from 12 to 11 with it.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 11, 11);
    }
}

// Puts all press state back to idle. Callers that still need the button or the long press flag
// must copy them first, as mouseReleaseEvent does.
void StoryEpisodeCard::cancelPress() {
    m_holdTimer.stop();
    m_pressed = Qt::NoButton;
    m_longPressed = false;
    update();
}

void StoryEpisodeCard::mousePressEvent(QMouseEvent* event) {
    // A locked card swallows the press, so it goes no further to the widgets behind it.
    if (isLocked()) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        // A second button pressed during a press replaces the first. After left and then right,
        // the release of the left button no longer matches m_pressed and does nothing.
        cancelPress();
        m_pressed = event->button();
        m_pressAt = event->position().toPoint();
        if (event->button() == Qt::LeftButton) {
            // The right button opens the options on release, so it needs no hold timer.
            m_holdTimer.start(kLongPressMs);
        }
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void StoryEpisodeCard::mouseMoveEvent(QMouseEvent* event) {
    // The distance is the sum of both axes: with a drag distance of 10, a move of 6 across and 4
    // down already cancels. After a long press the state stays, so the release is still recognised
    // and swallowed.
    if (m_pressed != Qt::NoButton && !m_longPressed &&
        (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        // A press that moves is neither a click nor a long press.
        cancelPress();
    }
    QWidget::mouseMoveEvent(event);
}

void StoryEpisodeCard::mouseReleaseEvent(QMouseEvent* event) {
    // Copied before cancelPress clears them. The state is reset before the action runs, so nothing
    // of this press is left while a page or a sheet opens.
    const Qt::MouseButton pressed = m_pressed;
    const bool longPressed = m_longPressed;
    if (pressed == Qt::NoButton || event->button() != pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    cancelPress();
    event->accept();
    // The release of a long press has already had its effect, and a release outside the card takes
    // the click back.
    if (longPressed || !rect().contains(event->position().toPoint())) {
        return;
    }
    const std::function<void()>& action = pressed == Qt::LeftButton ? m_actions.play : m_actions.options;
    if (action) {
        action();
    }
}

void StoryEpisodeCard::keyPressEvent(QKeyEvent* event) {
    // Repeats of a held key are passed on, so holding Enter starts the episode once.
    if (isLocked() || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_actions.play) {
            m_actions.play();
        }
        // Returning without the base class leaves the event accepted; QWidget's handler would
        // ignore it and hand it to the parent.
        return;
    case Qt::Key_Menu:
        if (m_actions.options) {
            m_actions.options();
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// ---- the options sheet's entries ------------------------------------------------------------------

EpisodeOptionEntry::EpisodeOptionEntry(char16_t icon, QRgb iconColor, const QString& title, const QString& subtitle,
                                       QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_iconColor(iconColor), m_subtitle(subtitle) {
    // The title is the button's text, which paintEvent reads back. The subtitle is merely painted,
    // so it is also set as the accessible description; otherwise a screen reader would miss it.
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(64);
}

QSize EpisodeOptionEntry::sizeHint() const { return {480, 64}; }

void EpisodeOptionEntry::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An idle entry has no background of its own and lets the sheet show through. Hover and focus
    // share one veil of 18 of 255, and a press raises it to 30.
    if (underMouse() || hasFocus() || isDown()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, QColor(255, 255, 255, isDown() ? 30 : 18));
    }
    const QRect inside = rect().adjusted(16, 8, -16, -8);
    MaterialIcons::paint(painter, m_icon, QRectF(inside.left(), inside.top(), 40, inside.height()), 24,
                         QColor::fromRgba(m_iconColor));
    // The text starts at 72 from the left edge: 16 of padding, 40 for the icon and a gap of 16.
    const QRect textBox = inside.adjusted(40 + 16, 0, 0, 0);
    QFont titleFont = font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::Medium);
    QFont subtitleFont = font();
    subtitleFont.setPixelSize(13);
    paintStoryEntryLines(painter, textBox, titleFont, text(), subtitleFont, m_subtitle);
}

// ---- the screen -----------------------------------------------------------------------------------

StoryModeScreen::StoryModeScreen(Profile profile, QWidget* parent)
    : StoryPageFrame(episodeScreenTitle(), {}, parent), m_profile(profile) {
    // Builds the loading, error, empty and list views into one layout, each with the same stretch,
    // and leaves it to rebuild to show one of them. The list's content is not made here, because
    // it depends on the episodes.
    setObjectName(QStringLiteral("StoryModeScreen"));
    connect(backButton(), &QPushButton::clicked, this, [this] { NavExt::backOrFallback(this, "/main-menu"); });
    m_saves = addBarAction(MaterialIcons::save, QStringLiteral("Story saves"));
    m_saves->setObjectName(QStringLiteral("StorySavesAction"));
    connect(m_saves, &QPushButton::clicked, this, [this] { detach(openSaves(), "StoryModeScreen saves"); });

    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_loadingView = new QWidget(body());
    {
        auto* column = new QVBoxLayout(m_loadingView);
        column->setAlignment(Qt::AlignCenter);
        column->setSpacing(16);
        column->addWidget(new ProgressSpinner(40, 4.0, QColor::fromRgba(kEpisodeOrange), m_loadingView), 0,
                          Qt::AlignHCenter);
        auto* label = episodeTextLabel(QStringLiteral("Loading episodes..."),
                                       QStringLiteral("color: %1; font-size: 16px;").arg(episodeCss(grey.shade(300))),
                                       m_loadingView, false);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
    outer->addWidget(m_loadingView, 1);

    m_errorView = new QWidget(body());
    m_errorView->setObjectName(QStringLiteral("StoryModeError"));
    {
        auto* column = new QVBoxLayout(m_errorView);
        column->setAlignment(Qt::AlignCenter);
        column->setContentsMargins(32, 32, 32, 32);
        column->setSpacing(16);
        column->addWidget(episodeIconLabel(MaterialIcons::error, 64, red.shade(300), m_errorView), 0, Qt::AlignHCenter);
        m_errorLabel = episodeTextLabel(
            QString(), QStringLiteral("color: %1; font-size: 16px;").arg(episodeCss(kErrorTextColor)), m_errorView);
        m_errorLabel->setAlignment(Qt::AlignCenter);
        m_errorLabel->setMaximumWidth(kMaxListWidth);
        column->addWidget(m_errorLabel, 0, Qt::AlignHCenter);
        m_retry = new QPushButton(QStringLiteral("Retry"), m_errorView);
        m_retry->setAccessibleName(QStringLiteral("Retry"));
        m_retry->setCursor(Qt::PointingHandCursor);
        m_retry->setFixedHeight(40);
        m_retry->setStyleSheet(
            QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 20px;"
                           " padding: 0 28px; font-size: 15px; font-weight: 700; }"
                           "QPushButton:hover, QPushButton:focus { background: %2; }")
                .arg(episodeCss(kEpisodeOrange), episodeCss(orange.shade(600))));
        // Retrying reuses the same page: it goes back to the loading view and runs the load from
        // its start.
        connect(m_retry, &QPushButton::clicked, this, [this] { retry(); });
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
    }
    outer->addWidget(m_errorView, 1);

    m_emptyView = new QWidget(body());
    m_emptyView->setObjectName(QStringLiteral("StoryModeEmpty"));
    {
        auto* column = new QVBoxLayout(m_emptyView);
        column->setAlignment(Qt::AlignCenter);
        column->setSpacing(12);
        column->addWidget(episodeIconLabel(MaterialIcons::book, 64, kStoryLightOrange, m_emptyView), 0,
                          Qt::AlignHCenter);
        auto* title =
            episodeTextLabel(QStringLiteral("No Episodes Available"),
                             QStringLiteral("color: white; font-size: 24px; font-weight: 700;"), m_emptyView, false);
        column->addWidget(title, 0, Qt::AlignHCenter);
        auto* hint = episodeTextLabel(QStringLiteral("Story episodes are coming soon!"),
                                      QStringLiteral("color: %1; font-size: 16px;").arg(episodeCss(grey.shade(400))),
                                      m_emptyView, false);
        column->addWidget(hint, 0, Qt::AlignHCenter);
    }
    outer->addWidget(m_emptyView, 1);

    m_list = new QScrollArea(body());
    m_list->setObjectName(QStringLiteral("StoryModeList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selector reaches the viewport and the content widget in it, so the page's background
    // shows between the cards.
    m_list->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(m_list, 1);

    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this);
    // Everything rebuild touches must exist before the load starts, because a coroutine runs at
    // once up to its first wait and may get as far as a rebuild within this constructor.
    rebuild();
    detach(_loadData(), "StoryModeScreen load");
}

// Ends the life before the members and child widgets go, so a coroutine that resumes later finds
// its guard false and leaves them alone.
StoryModeScreen::~StoryModeScreen() { m_life.end(); }

// The colour and icon of the badge, followed by the icon of the play button. A locked episode has
// none for the latter, since its card shows a lock in place of the button.
EpisodeStatusMark StoryModeScreen::statusMark(EpisodeStatus status) {
    switch (status) {
    case EpisodeStatus::locked:
        return {kEpisodeLockedGrey, MaterialIcons::lock, std::nullopt};
    case EpisodeStatus::unlocked:
        return {kEpisodeOrange, MaterialIcons::playArrow, MaterialIcons::playArrow};
    case EpisodeStatus::inProgress:
        return {kEpisodeBlue, MaterialIcons::playCircle, MaterialIcons::playCircle};
    case EpisodeStatus::completed:
        return {kEpisodeGreen, MaterialIcons::check, MaterialIcons::playArrow};
    }
    // Reached only by a value outside the enum, which is then drawn like an unlocked episode.
    return {kEpisodeOrange, MaterialIcons::playArrow, MaterialIcons::playArrow};
}

QString StoryModeScreen::completedLine(const EpisodeProgress& progress) {
    // A completed episode with a play count of 0 gets no line, so "Completed 0 time" cannot
    // appear. A count of 1 reads "Completed 1 time" and 3 reads "Completed 3 times".
    if (progress.status != EpisodeStatus::completed || progress.playCount <= 0) {
        return {};
    }
    return QStringLiteral("Completed %1 time%2").arg(progress.playCount).arg(progress.playCount >= 2 ? "s" : "");
}

bool StoryModeScreen::canSkip(const StoryEpisode& episode, EpisodeStatus status) {
    // The card's options button and the sheet's skip entry both ask here, so they agree on which
    // episode can be skipped.
    return status == EpisodeStatus::completed && episode.id == kSkippableEpisode;
}

// Keeps the order of the listing and drops null entries along with the episodes not marked for the
// demo.
std::vector<StoryEpisodePtr> StoryModeScreen::demoEpisodes(const std::vector<StoryEpisodePtr>& episodes) {
    std::vector<StoryEpisodePtr> kept;
    for (const StoryEpisodePtr& episode : episodes) {
        if (episode && episode->isDemoContent) {
            kept.push_back(episode);
        }
    }
    return kept;
}

// Null when no card shows the episode, which is also the case while the list is not on screen. The
// card is valid until the next rebuild, which replaces all of them, so it must not be kept.
StoryEpisodeCard* StoryModeScreen::cardOf(const std::string& episodeId) const {
    for (StoryEpisodeCard* card : m_cards) {
        if (card->episode().id == episodeId) {
            return card;
        }
    }
    return nullptr;
}

QCoro::Task<void> StoryModeScreen::loaded() {
    const LifeGuard alive = m_life.guard();
    // Two flags are needed: m_isLoading falls as soon as the list shows, while m_loadRunning stays
    // up until the auto-launch that follows has finished too.
    while (alive && (m_isLoading || m_loadRunning)) {
        co_await yieldNow();
    }
}

// Wraps loadSteps so that the running flag falls in one place, whichever of its early returns was
// taken.
QCoro::Task<void> StoryModeScreen::_loadData() {
    const LifeGuard alive = m_life.guard();
    m_loadRunning = true;
    co_await loadSteps();
    if (alive) {
        m_loadRunning = false;
    }
}

QCoro::Task<void> StoryModeScreen::loadSteps() {
    const LifeGuard alive = m_life.guard();
    StoryProgressService& progress = StoryProgressService::instance();
    // Holds the message of an exception until after the try block, where the page turns to the
    // error view. Being empty there means the load went through.
    std::optional<std::string> failure;
    try {
        // The demo switches profiles before anything is read, so the state below is the demo's.
        // Otherwise the active profile stays, which the campaign's home relies on when it opens
        // this page with keepActive.
        if (m_profile == Profile::demo) {
            co_await progress.useProfile(StorySaveProfile::demo);
            if (!alive) {
                co_return;
            }
        }
        // Both at once; neither touches the page.
        auto listing = StoryLoaderService::instance().getAllEpisodes();
        auto reading = progress.getState();
        const std::shared_ptr<const StoryLoaderService::EpisodeList> all = co_await std::move(listing);
        StoryState state = co_await std::move(reading);
        // Tested once both reads are done, before the first member is written.
        if (!alive) {
            co_return;
        }
        // A null listing counts as no episodes and ends in the empty view, not in the error view.
        // The list is copied because the shared one is const and the demo filter needs its own.
        std::vector<StoryEpisodePtr> episodes = all ? *all : std::vector<StoryEpisodePtr>{};
        if (AppModeConfig::isDemo()) {
            episodes = demoEpisodes(episodes);
            managementLog("info", "Demo mode: filtered to " + std::to_string(episodes.size()) + " demo episodes");
        }
        m_episodes = std::move(episodes);
        m_state = std::move(state);
        m_isLoading = false;
        // The list is shown before the auto-launch, which may wait for a save slot and the
        // variables; its result is drawn by a second rebuild.
        rebuild();
        managementLog("info", "Loaded " + std::to_string(m_episodes.size()) + " story episodes");
        co_await _maybeDevAutoLaunch();
    } catch (const std::exception& error) {
        // An exception from the auto-launch ends here as well, and the error view then takes the
        // place of the list already shown.
        failure = error.what();
    }
    // Without a page there is nowhere to show the failure, so it is dropped without a log line.
    if (!failure || !alive) {
        co_return;
    }
    m_isLoading = false;
    m_error = QStringLiteral("Failed to load episodes: ") + QString::fromStdString(*failure);
    rebuild();
    managementLog("error", "Failed to load story episodes: " + *failure);
}

// Applies the save slot, flags and variables given at launch to the progress, in that order, so
// flags and variables lie on top of the slot's state. Without any of the three it leaves the
// progress alone.
QCoro::Task<void> StoryModeScreen::_maybeDevAutoLaunch() {
    const LifeGuard alive = m_life.guard();
    if (s_devAutoLaunched) {
        co_return;
    }
    const std::string slotText = LaunchConfig::storySaveSlot();
    const std::vector<std::string> flags = LaunchConfig::parseFlags();
    const std::map<std::string, LaunchNumber> vars = LaunchConfig::parseVars();
    if (slotText.empty() && flags.empty() && vars.empty()) {
        co_return;
    }
    // Set before the first wait, so a second page opened meanwhile cannot launch again. The early
    // return above leaves it unset, since nothing was launched there.
    s_devAutoLaunched = true;
    // None stands for an empty text as well as for one that is no number; slotText tells the two
    // apart below.
    const std::optional<int64_t> slot = episodeLaunchSlot(slotText);
    Json varsShown = Json::object();
    for (const auto& [name, value] : vars) {
        varsShown[name] = episodeNumberJson(value);
    }
    // The log shows "null" when no slot was given, the parsed number for a good one, and a bad
    // text just as it was typed.
    const std::string slotShown = slotText.empty() ? "null" : slot ? formatNumber(*slot) : slotText;
    managementLog("info", "[StoryDev] auto-launch episode=null save=null slot=" + slotShown +
                              " flags=" + storyConsoleText(flags) + " vars=" + storyConsoleText(varsShown));

    // The launch works on the process-wide progress only, so it runs to its end even when the page
    // goes meanwhile; only showing the result needs the page.
    StoryProgressService& progress = StoryProgressService::instance();
    std::optional<StoryState> state;
    if (!slotText.empty() && !slot) {
        managementLog("warning", "[StoryDev] slot " + slotText + " not found: not a number");
    } else if (slot) {
        std::optional<std::string> failure;
        try {
            // A slot that cannot be loaded costs a warning and no more: state stays empty, and the
            // launch goes on with the current progress.
            state = co_await progress.loadSaveSlot(*slot);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (failure) {
            managementLog("warning", "[StoryDev] slot " + slotShown + " not found: " + *failure);
        }
    }
    // Covers all three ways to get here without a state: no slot given, a text that is no number,
    // and a slot that failed to load.
    if (!state) {
        state = co_await progress.getState();
    }
    if (!flags.empty() || !vars.empty()) {
        StoryVariablesCatalog& catalog = StoryVariablesCatalog::instance();
        // The catalog is loaded before the loop because clamp takes each value's limits from it.
        co_await catalog.ensureLoaded();
        for (const std::string& flag : flags) {
            // withFlag and withVariable return a changed state, so each result has to be assigned
            // back for the next step to build on it.
            state = state->withFlag(flag);
        }
        for (const auto& [name, value] : vars) {
            state = state->withVariable(name, episodeNumberJson(catalog.clamp(name, value)));
        }
    }
    // Hands the state to the service before the page is tested, so the launch counts even when the
    // page has gone. The move into m_state must stay after this call, which still reads the state.
    co_await progress.replaceState(*state);
    if (!alive) {
        co_return;
    }
    m_state = std::move(*state);
    rebuild();
}

// Reads the progress alone and keeps the episodes, which do not change while the page is open. The
// rebuild makes new cards, as a card cannot take a new status.
QCoro::Task<void> StoryModeScreen::_refreshProgress() {
    const LifeGuard alive = m_life.guard();
    StoryState state = co_await StoryProgressService::instance().getState();
    if (!alive) {
        co_return;
    }
    m_state = std::move(state);
    rebuild();
}

// The common way into the player for a card's click, its play button, its keys and the options
// sheet. It does nothing for a null episode, a page that is ending or a page without a navigator.
void StoryModeScreen::_playEpisode(StoryEpisodePtr episode, bool skipDialogue) {
    if (!episode || !m_life.isAlive()) {
        return;
    }
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        return;
    }
    // Asks the current state and not the card, because the options sheet may have been open for a
    // while since the card was built.
    if (m_state.getEpisodeProgress(episode->id).status == EpisodeStatus::locked) {
        navigator->showSnackBar(QStringLiteral("This episode is locked"), kLockedMessageMs);
        return;
    }
    detach(awaitPlayer(std::move(episode), skipDialogue), "StoryModeScreen play");
}

QCoro::Task<void> StoryModeScreen::awaitPlayer(StoryEpisodePtr episode, bool skipDialogue) {
    // The id is copied into the lambda that creates the player, so creating it does not depend on
    // the episode object.
    const std::string episodeId = episode->id;
    QCoro::Task<std::optional<std::any>> visit = visitStoryPage(
        this, m_life.guard(), [episodeId, skipDialogue] { return new StoryGameplayScreen(episodeId, skipDialogue); },
        StoryGameplayScreen::kRouteName);
    // The progress is read again only when the visit gives a result; an empty one leaves the page
    // as it is.
    if (co_await std::move(visit)) {
        co_await _refreshProgress();
    }
}

QCoro::Task<void> StoryModeScreen::openSaves() {
    QCoro::Task<std::optional<std::any>> visit = visitStoryPage(
        this, m_life.guard(), [] { return new SaveSlotsScreen(); }, SaveSlotsScreen::kRouteName);
    if (co_await std::move(visit)) {
        co_await _refreshProgress();
    }
}

QCoro::Task<void> StoryModeScreen::_showEpisodeOptions(StoryEpisodePtr episode) {
    const LifeGuard alive = m_life.guard();
    if (!episode) {
        co_return;
    }
    const EpisodeStatus status = m_state.getEpisodeProgress(episode->id).status;
    // A locked episode has no options. The card blocks its own input when locked, but the state
    // may have changed since it was built.
    if (status == EpisodeStatus::locked) {
        co_return;
    }
    // The coroutine waits here for as long as the sheet is open, so the page may have gone by the
    // time the answer comes.
    const std::any answer =
        co_await BottomSheet::show(this, buildOptionsSheet(*episode, status), QColor::fromRgba(grey.shade(850)));
    if (!alive) {
        co_return;
    }
    // A sheet closed without a choice leaves no QString in the answer; the pointer form of
    // any_cast then gives null, and nothing is played.
    const auto* choice = std::any_cast<QString>(&answer);
    if (choice == nullptr) {
        co_return;
    }
    // Goes through _playEpisode rather than straight to the player, so the lock is checked again
    // with the state as it is now.
    _playEpisode(std::move(episode), *choice == kEpisodeSkipChoice);
}

// The sheet is made without a parent and handed to BottomSheet::show. It answers by closing itself
// with the text of the choice.
QWidget* StoryModeScreen::buildOptionsSheet(const StoryEpisode& episode, EpisodeStatus status) {
    const bool completed = status == EpisodeStatus::completed;
    auto* sheet = new QWidget();
    sheet->setObjectName(QStringLiteral("EpisodeOptionsSheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(6);
    auto* title = episodeTextLabel(QString::fromStdString(episode.title),
                                   QStringLiteral("color: white; font-size: 20px; font-weight: 700;"), sheet);
    title->setObjectName(QStringLiteral("EpisodeOptionsTitle"));
    column->addWidget(title);
    if (!episode.description.empty()) {
        auto* description =
            episodeTextLabel(QString::fromStdString(episode.description),
                             QStringLiteral("color: %1; font-size: 14px;").arg(episodeCss(grey.shade(400))), sheet);
        column->addWidget(description);
    }
    column->addSpacing(10);
    auto addEntry = [&](char16_t icon, QRgb color, const QString& name, const QString& subtitle,
                        const QString& choice) {
        auto* entry = new EpisodeOptionEntry(icon, color, name, subtitle, sheet);
        // The handler runs long after this function has returned, so it holds its own copies of
        // entry and choice, unlike addEntry, which borrows the locals by reference. The answer is
        // stored as a QString, the type _showEpisodeOptions asks for.
        connect(entry, &QAbstractButton::clicked, entry,
                [entry, choice] { BottomSheet::close(entry, std::any(choice)); });
        column->addWidget(entry);
    };
    // Replaying and starting give the same answer; the subtitle alone tells a completed episode
    // from one not yet finished.
    addEntry(MaterialIcons::playArrow, kEpisodeOrange, QStringLiteral("Play Episode"),
             completed ? QStringLiteral("Replay from the beginning") : QStringLiteral("Start the story"),
             kEpisodePlayChoice);
    if (canSkip(episode, status)) {
        addEntry(MaterialIcons::skipNext, blue.shade(400), QStringLiteral("Skip to Battle"),
                 QStringLiteral("Skip dialogue and jump to the battle"), kEpisodeSkipChoice);
    }
    return sheet;
}

void StoryModeScreen::retry() {
    m_isLoading = true;
    // loadSteps sets the error but never clears it. Left in place, it would hide the list even
    // after a load that went well.
    m_error.reset();
    rebuild();
    detach(_loadData(), "StoryModeScreen retry");
}

void StoryModeScreen::rebuild() {
    // The four conditions exclude each other, so one view shows at a time: loading wins over an
    // error, an error over the episodes, and without an error the list shows if it has entries and
    // the empty view if not.
    const bool failed = !m_isLoading && m_error.has_value();
    const bool listed = !m_isLoading && !failed && !m_episodes.empty();
    m_loadingView->setVisible(m_isLoading);
    m_errorView->setVisible(failed);
    m_emptyView->setVisible(!m_isLoading && !failed && m_episodes.empty());
    m_list->setVisible(listed);
    m_errorLabel->setText(m_error.value_or(QString()));
    if (listed) {
        rebuildList();
    } else if (m_listContent != nullptr) {
        // The cards and panels belong to the content about to go, so the pointers to them are
        // cleared first, and cardOf cannot return a card that is no longer shown.
        m_cards.clear();
        m_demoNote = m_offlinePanel = m_bannerPanel = nullptr;
        retireWidget(m_list->takeWidget());
        m_listContent = nullptr;
    }
}

void StoryModeScreen::rebuildList() {
    // Read before the content is taken out, since the scroll bar loses its range with it. Coming
    // back from an episode then leaves the list where it was.
    const int scrolled = m_list->verticalScrollBar()->value();
    m_cards.clear();
    m_demoNote = m_offlinePanel = m_bannerPanel = nullptr;
    // takeWidget gives the ownership back. Were the old content left in place, setWidget below
    // would delete it on the spot.
    if (QWidget* old = m_list->takeWidget()) {
        retireWidget(old);
    }
    m_listContent = new QWidget();
    m_listContent->setObjectName(QStringLiteral("StoryModeListContent"));
    auto* centre = new QHBoxLayout(m_listContent);
    centre->setContentsMargins(16, 16, 16, 16);
    auto* columnWidget = new QWidget(m_listContent);
    // The column fills a narrow page and stops growing at kMaxListWidth; the stretches on both
    // sides are there to take up the rest of a wide one.
    columnWidget->setMaximumWidth(kMaxListWidth);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(_buildHeader(columnWidget));
    column->addSpacing(8);
    for (const StoryEpisodePtr& episode : m_episodes) {
        column->addWidget(_buildEpisodeCard(episode, columnWidget));
    }
    if (AppModeConfig::isDemo()) {
        // The layout adds its own spacing of 8 between two widgets, so 24 - 8 = 16 more makes the
        // gap above the footer 24.
        column->addSpacing(24 - column->spacing());
        column->addWidget(_buildDemoFooter(columnWidget));
    }
    // Takes the spare height, so a few cards stay at the top with their normal spacing instead of
    // spreading over the page.
    column->addStretch(1);
    centre->addStretch(0);
    centre->addWidget(columnWidget, 1);
    centre->addStretch(0);
    // The scroll position goes back after this, because it needs the new content's scroll bar
    // range to hold.
    m_list->setWidget(m_listContent);
    m_list->verticalScrollBar()->setValue(scrolled);
}

QWidget* StoryModeScreen::_buildHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("StoryModeHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    column->addWidget(episodeIconLabel(MaterialIcons::autoStories, 56, kStoryLightOrange, header), 0, Qt::AlignHCenter);
    auto* title = episodeTextLabel(episodeScreenTitle(),
                                   QStringLiteral("color: white; font-size: 28px; font-weight: 700;"), header);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* description =
        episodeTextLabel(episodeText(AppModeConfig::isDemo() ? "story.demo_description" : "story.description"),
                         QStringLiteral("color: rgba(255, 255, 255, 200); font-size: 16px;"), header);
    description->setAlignment(Qt::AlignCenter);
    column->addWidget(description);
    // Outside the demo there is no note, and m_demoNote stays null as rebuildList left it.
    if (AppModeConfig::isDemo()) {
        auto* note = new EpisodePanel(QColor(0x4A, 0x14, 0x8C, 150), QColor::fromRgba(purple.shade(300)), header);
        note->setObjectName(QStringLiteral("StoryModeDemoNote"));
        auto* row = new QHBoxLayout(note);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(10);
        row->addWidget(episodeIconLabel(MaterialIcons::info, 20, purple.shade(100), note), 0, Qt::AlignVCenter);
        row->addWidget(
            episodeTextLabel(
                episodeText("story.demo_coming_soon"),
                QStringLiteral("color: %1; font-size: 14px; font-style: italic;").arg(episodeCss(purple.shade(100))),
                note),
            1);
        column->addSpacing(4);
        column->addWidget(note);
        m_demoNote = note;
    }
    return header;
}

QWidget* StoryModeScreen::_buildEpisodeCard(const StoryEpisodePtr& episode, QWidget* parent) {
    StoryEpisodeCard::Actions actions;
    // The card's callbacks hold the screen weakly and test it on each call, so a card that
    // outlives the screen does nothing. The episode is held by shared pointer and stays valid when
    // m_episodes is replaced.
    const QPointer<StoryModeScreen> self(this);
    actions.play = [self, episode] {
        if (self) {
            self->_playEpisode(episode);
        }
    };
    actions.options = [self, episode] {
        if (self) {
            // The callback returns nothing and cannot wait for the sheet, so the coroutine is
            // detached under a name.
            detach(self->_showEpisodeOptions(episode), "StoryModeScreen options");
        }
    };
    auto* card = new StoryEpisodeCard(episode, m_state.getEpisodeProgress(episode->id), std::move(actions), parent);
    // The cards are kept in the order they are built, which is the order of m_episodes.
    m_cards.push_back(card);
    return card;
}

// Builds two panels from the same parts: panel makes a box with its heading and message, and item
// adds one row below them. Both lambdas serve this call alone; the widgets they make belong to the
// footer.
QWidget* StoryModeScreen::_buildDemoFooter(QWidget* parent) {
    auto* footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("StoryModeDemoFooter"));
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // One panel: a heading row of icons and a bold title, the message, then the items.
    auto panel = [&](QRgb fill, QRgb edge, std::vector<char16_t> headingIcons, QRgb headingColor, const char* titleKey,
                     const char* messageKey) {
        auto* box = new EpisodePanel(QColor::fromRgba(fill), QColor::fromRgba(edge), footer);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(20, 18, 20, 18);
        inside->setSpacing(8);
        auto* heading = new QHBoxLayout();
        heading->setSpacing(8);
        // The offline panel passes two icons and the banner one. They keep their size, while the
        // title after them takes the remaining width.
        for (char16_t icon : headingIcons) {
            heading->addWidget(episodeIconLabel(icon, 24, headingColor, box), 0, Qt::AlignVCenter);
        }
        heading->addWidget(episodeTextLabel(episodeText(titleKey),
                                            QStringLiteral("color: white; font-size: 18px; font-weight: 700;"), box),
                           1);
        inside->addLayout(heading);
        inside->addWidget(episodeTextLabel(episodeText(messageKey),
                                           QStringLiteral("color: rgba(255, 255, 255, 200); font-size: 14px;"), box));
        inside->addSpacing(4);
        // The layout is returned along with the box, so the caller can append the items under the
        // message.
        return std::pair{box, inside};
    };
    auto item = [](QWidget* box, QVBoxLayout* inside, char16_t icon, QRgb color, const QString& text) {
        auto* row = new QHBoxLayout();
        row->setSpacing(10);
        row->addWidget(episodeIconLabel(icon, 18, color, box), 0, Qt::AlignVCenter);
        // Icon and text share one colour, and the text takes the stretch, so a long entry wraps
        // beside its icon.
        row->addWidget(
            episodeTextLabel(text, QStringLiteral("color: %1; font-size: 14px;").arg(episodeCss(color)), box), 1);
        inside->addLayout(row);
    };

    // The online benefits: small green icons and green text.
    auto [offline, offlineItems] =
        panel(blue.shade(900), blue.shade(400), {MaterialIcons::wifiOff, MaterialIcons::wifi}, lightBlue.shade(200),
              "story.demo_offline_title", "story.demo_offline_message");
    offline->setObjectName(QStringLiteral("StoryModeOfflinePanel"));
    const QRgb benefit = green.shade(300);
    item(offline, offlineItems, MaterialIcons::cardGiftcard, benefit, QStringLiteral("Earn bonus cards and rewards"));
    item(offline, offlineItems, MaterialIcons::sync, benefit, QStringLiteral("Sync progress across devices"));
    item(offline, offlineItems, MaterialIcons::leaderboard, benefit, QStringLiteral("Compete on global leaderboards"));
    column->addWidget(offline);

    // The full game's features: small orange icons and orange text.
    auto [banner, bannerItems] = panel(purple.shade(900), purple.shade(300), {MaterialIcons::stars}, amber.shade(300),
                                       "story.demo_banner_title", "story.demo_banner_message");
    banner->setObjectName(QStringLiteral("StoryModeBannerPanel"));
    const QRgb feature = orange.shade(300);
    item(banner, bannerItems, MaterialIcons::people, feature, QStringLiteral("21 Major Arcana opponents to battle"));
    item(banner, bannerItems, MaterialIcons::map, feature, QStringLiteral("Epic campaign across the cosmos"));
    item(banner, bannerItems, MaterialIcons::autoAwesome, feature,
         QStringLiteral("Unlock powerful cards and abilities"));
    item(banner, bannerItems, MaterialIcons::park, feature, QStringLiteral("Branching storylines and choices"));
    column->addWidget(banner);

    // Kept for lookups from outside the build. They point into the list's content, so rebuild and
    // rebuildList clear them before that content is retired.
    m_offlinePanel = offline;
    m_bannerPanel = banner;
    return footer;
}

} // namespace zd
