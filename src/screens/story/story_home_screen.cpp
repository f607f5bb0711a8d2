/*
 * Shows the entry page of the story campaign and sends its three entries on to other pages. The
 * constructor builds a spinner and a column of entries, then starts _refresh, which reads the
 * progress into m_state; rebuild turns that state into the visible parts. A click starts a
 * detached coroutine that waits for the opened page to finish and then reads the progress again,
 * so the Continue entry follows what happened there. The screen can be destroyed during such a
 * wait, so members are touched afterwards only behind a life guard.
 */
#include "screens/story/story_home_screen.h"

#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "screens/story/new_game_screen.h"
#include "screens/story/save_slots_screen.h"
#include "screens/story/story_gameplay_screen.h"
#include "screens/story/story_mode_screen.h"
#include "screens/story/story_page_visit.h"
#include "services/story_progress_service.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <any>

namespace zd {

StoryMenuButton::StoryMenuButton(char16_t icon, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_subtitle(subtitle) {
    // The title is kept as the button's own text, and paintEvent reads it back with text(); the
    // subtitle has no such place in QAbstractButton and lives in m_subtitle.
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
}

void StoryMenuButton::setSubtitle(const QString& subtitle) {
    m_subtitle = subtitle;
    update();
}

void StoryMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity is set before the first fill, so it dims card, icon and text alike.
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const bool lit = isEnabled() && (underMouse() || hasFocus() || isDown());
    // The black gets denser when lit: 255 * 0.54 rounds to an alpha of 138, 255 * 0.66 to 168. A
    // disabled entry stays at 138 even under the mouse.
    painter.fillPath(card, QColor(0, 0, 0, qRound(255 * (lit ? 0.66 : 0.54))));
    // The entry: padded 20 across and 8 down, the icon in front of the two lines.
    const QRect inside = rect().adjusted(20, 8, -20, -8);
    painter.setFont(MaterialIcons::font(32));
    painter.setPen(QColor::fromRgba(kStoryLightOrange));
    const QRect iconBox(inside.left(), inside.top(), 40, inside.height());
    painter.drawText(iconBox, Qt::AlignCenter, QString(QChar(m_icon)));
    // The text starts past the icon's 40 and a gap of 16, so 76 from the left edge with the
    // padding of 20.
    const QRect textBox = inside.adjusted(40 + 16, 0, 0, 0);
    QFont titleFont = font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    QFont subtitleFont = font();
    subtitleFont.setPixelSize(14);
    paintStoryEntryLines(painter, textBox, titleFont, text(), subtitleFont, m_subtitle);
}

StoryHomeScreen::StoryHomeScreen(QWidget* parent) : StoryPageFrame(QStringLiteral("Story Mode"), {}, parent) {
    setObjectName(QStringLiteral("StoryHomeScreen"));
    connect(backButton(), &QPushButton::clicked, this, [this] { NavExt::backOrFallback(this, "/main-menu"); });

    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(24, 24, 24, 24);
    m_spinner = new ProgressSpinner(40, 4.0, QColor::fromRgba(kStoryLightOrange), body());
    outer->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_column = new QWidget(body());
    m_column->setMaximumWidth(kColumnWidth);
    m_column->setMinimumWidth(std::min(kColumnWidth, 320));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_continue = new StoryMenuButton(MaterialIcons::playArrow, QStringLiteral("Continue"), QString(), m_column);
    m_newGame = new StoryMenuButton(MaterialIcons::autoStories, QStringLiteral("New Game"),
                                    QStringLiteral("Begin a new story"), m_column);
    m_loadGame = new StoryMenuButton(MaterialIcons::folderOpen, QStringLiteral("Load Game"),
                                     QStringLiteral("Load a saved game"), m_column);
    for (StoryMenuButton* button : {m_continue, m_newGame, m_loadGame}) {
        column->addWidget(button);
    }
    outer->addWidget(m_column, 0, Qt::AlignCenter);
    connect(m_continue, &QAbstractButton::clicked, this, [this] { detach(_continue(), "StoryHomeScreen continue"); });
    connect(m_newGame, &QAbstractButton::clicked, this, [this] { detach(_newGame(), "StoryHomeScreen new game"); });
    connect(m_loadGame, &QAbstractButton::clicked, this, [this] { detach(_loadGame(), "StoryHomeScreen load game"); });
    // Draws the loading state first: m_isLoading is still true, so the spinner shows and the
    // entries stay hidden until _refresh has a state.
    rebuild();
    detach(_refresh(), "StoryHomeScreen refresh");
}

StoryHomeScreen::~StoryHomeScreen() { m_life.end(); }

bool StoryHomeScreen::hasProgress(const StoryState& state) {
    if (state.currentPosition) {
        return true;
    }
    for (const auto& [id, record] : state.episodeProgress.entries()) {
        if (record.status != EpisodeStatus::locked && record.playCount > 0) {
            return true;
        }
    }
    return false;
}

// Yields until m_isLoading falls, or until the screen goes. The flag is never raised again, so
// later refreshes are not waited for.
QCoro::Task<void> StoryHomeScreen::refreshed() {
    const LifeGuard alive = m_life.guard();
    while (alive && m_isLoading) {
        co_await yieldNow();
    }
}

QCoro::Task<void> StoryHomeScreen::_refresh() {
    const LifeGuard alive = m_life.guard();
    StoryProgressService& progress = StoryProgressService::instance();
    // The profile must be selected before getState, which would otherwise read whichever profile
    // another page left active.
    co_await progress.useProfile(StorySaveProfile::storyMode);
    if (!alive) {
        co_return;
    }
    StoryState state = co_await progress.getState();
    if (!alive) {
        co_return;
    }
    m_state = std::move(state);
    m_isLoading = false;
    rebuild();
}

QCoro::Task<void> StoryHomeScreen::_continue() {
    const LifeGuard alive = m_life.guard();
    Navigator* navigator = Navigator::of(this);
    // Checked here as well as through the disabled button, because _loadGame calls this without a
    // click.
    if (navigator == nullptr || !hasProgress(m_state)) {
        co_return;
    }
    if (!m_state.currentPosition) {
        // The episode list, on the campaign's profile: an episode played from there is saved with
        // the campaign it belongs to.
        co_await navigator->pushForResult(new StoryModeScreen(StoryModeScreen::Profile::keepActive),
                                          StoryModeScreen::kRouteName);
    } else {
        co_await navigator->pushForResult(new StoryGameplayScreen(m_state.currentPosition->episodeId, false),
                                          StoryGameplayScreen::kRouteName);
    }
    if (!alive) {
        co_return;
    }
    // The visited page may have moved the position or switched the profile.
    co_await _refresh();
}

QCoro::Task<void> StoryHomeScreen::_newGame() {
    QCoro::Task<std::optional<std::any>> visit = visitStoryPage(
        this, m_life.guard(), [] { return new NewGameScreen(); }, NewGameScreen::kRouteName);
    if (co_await std::move(visit)) {
        co_await _refresh();
    }
}

QCoro::Task<void> StoryHomeScreen::_loadGame() {
    const LifeGuard alive = m_life.guard();
    QCoro::Task<std::optional<std::any>> visit = visitStoryPage(
        this, alive, [] { return new SaveSlotsScreen(); }, SaveSlotsScreen::kRouteName);
    const std::optional<std::any> result = co_await std::move(visit);
    if (!result) {
        co_return;
    }
    // The refresh has to come before _continue, which picks its page from m_state and would
    // otherwise follow the position from before the load.
    co_await _refresh();
    if (!alive) {
        co_return;
    }
    // The pointer form of any_cast gives null instead of throwing when the page returned no bool.
    const bool* loaded = std::any_cast<bool>(&*result);
    // The user may have opened another page during the refresh; continuing then would push the
    // episode over it.
    if (loaded != nullptr && *loaded && Navigator::of(this) != nullptr && Navigator::of(this)->currentPage() == this) {
        co_await _continue();
    }
}

void StoryHomeScreen::rebuild() {
    m_spinner->setVisible(m_isLoading);
    m_column->setVisible(!m_isLoading);
    const bool progress = hasProgress(m_state);
    QString subtitle = QStringLiteral("No saved progress yet");
    if (progress) {
        subtitle = QStringLiteral("Resume: ") + (m_state.currentPosition
                                                     ? QString::fromStdString(m_state.currentPosition->episodeId)
                                                     : QStringLiteral("choose an episode"));
    }
    m_continue->setSubtitle(subtitle);
    m_continue->setEnabled(progress);
    // The constructor gave the entry a pointing hand, which has to change with the enabled state.
    m_continue->setCursor(progress ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

} // namespace zd
