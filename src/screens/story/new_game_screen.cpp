/*
 * Builds the page that begins a new story and runs its two coroutines. The constructor shows a
 * spinner and starts _check, which reads the stored state once and lets rebuild swap the spinner
 * for the content. A press of the begin button runs _begin, which trusts the flag _check stored to
 * decide whether to ask first, then resets the progress and replaces the page. Both coroutines
 * test a LifeGuard after their waits, because the page may be destroyed while they are suspended.
 */
#include "screens/story/new_game_screen.h"

#include "navigation/nav_ext.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "screens/story/story_gameplay_screen.h"
#include "services/story_progress_service.h"
#include "widgets/confirm_dialog.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zd {

namespace {

// HexArgb writes the alpha first, the order Qt style sheets read: 0xffff9800 becomes "#ffff9800".
// fromRgba is needed to keep the alpha, which the plain QColor(QRgb) constructor drops.
QString newGameCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

// The css must be bare declarations ending in a semicolon, because the background declaration is
// appended to it as text.
QLabel* newGameText(const QString& text, const QString& css, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(css + QStringLiteral(" background: transparent;"));
    return label;
}

} // namespace

NewGameScreen::NewGameScreen(QWidget* parent) : StoryPageFrame(QStringLiteral("New Game"), {}, parent) {
    using namespace MaterialColors;
    setObjectName(QStringLiteral("NewGameScreen"));
    connect(backButton(), &QPushButton::clicked, this, [this] { NavExt::backOrFallback(this, "/story-home"); });

    auto* outer = new QVBoxLayout(body());
    outer->setContentsMargins(0, 0, 0, 0);
    m_spinner = new ProgressSpinner(40, 4.0, QColor::fromRgba(kStoryLightOrange), body());
    outer->addWidget(m_spinner, 0, Qt::AlignCenter);

    auto* scroll = new QScrollArea(body());
    scroll->setObjectName(QStringLiteral("NewGameScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The selectors reach the scroll area, its viewport and the page inside it; an opaque one
    // among them would hide the frame's background.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_content = scroll;
    auto* page = new QWidget();
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 32, 24, 32);
    auto* columnWidget = new QWidget(page);
    // Caps the text column on wide windows: of 1000 pixels, 952 remain between the margins and the
    // column takes 520. On narrower windows it shrinks and the labels wrap.
    columnWidget->setMaximumWidth(kColumnWidth);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Pairs with the stretch at the column's end, so that spare height is split evenly and the
    // content sits in the middle.
    column->addStretch(1);
    auto* icon = new QLabel(QString(QChar(MaterialIcons::autoStories)), columnWidget);
    icon->setFont(MaterialIcons::font(96));
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(newGameCss(kStoryLightOrange)));
    column->addWidget(icon);
    column->addWidget(newGameText(QStringLiteral("Begin Your Journey"),
                                  QStringLiteral("color: white; font-size: 28px; font-weight: 700;"), columnWidget));
    column->addWidget(newGameText(
        QStringLiteral("Step onto the platform at the Zerith Academy and take up the number 0. The choices you make "
                       "and the bonds you form will be your own."),
        QStringLiteral("color: %1; font-size: 16px;").arg(newGameCss(grey.shade(300))), columnWidget));

    m_warning = new QWidget(columnWidget);
    m_warning->setObjectName(QStringLiteral("NewGameWarning"));
    m_warning->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the fill and the rounded corners on the card itself; bare declarations
    // would be inherited by the icon and the text inside it.
    m_warning->setStyleSheet(
        QStringLiteral("#NewGameWarning { background: %1; border-radius: 12px; }").arg(newGameCss(red.shade(900))));
    auto* warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(16, 12, 16, 12);
    warningRow->setSpacing(12);
    auto* warningIcon = new QLabel(QString(QChar(MaterialIcons::warning)), m_warning);
    warningIcon->setFont(MaterialIcons::font(24));
    warningIcon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(newGameCss(amber.shade(300))));
    warningRow->addWidget(warningIcon);
    auto* warningText = new QLabel(QStringLiteral("Starting a new game replaces your current autosave."), m_warning);
    warningText->setWordWrap(true);
    warningText->setStyleSheet(QStringLiteral("color: white; font-size: 14px; background: transparent;"));
    warningRow->addWidget(warningText, 1);
    column->addWidget(m_warning);

    m_begin = new QPushButton(QStringLiteral("Begin Story"), columnWidget);
    m_begin->setObjectName(QStringLiteral("NewGameBegin"));
    m_begin->setAccessibleName(QStringLiteral("Begin Story"));
    m_begin->setCursor(Qt::PointingHandCursor);
    m_begin->setFixedHeight(52);
    m_begin->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 26px;"
                       " font-size: 17px; font-weight: 700; }"
                       "QPushButton:hover, QPushButton:focus { background: %2; }")
            .arg(newGameCss(kStoryDarkOrange), newGameCss(orange.shade(700))));
    auto* beginRow = new QHBoxLayout(m_begin);
    beginRow->setContentsMargins(20, 0, 20, 0);
    auto* playIcon = new QLabel(QString(QChar(MaterialIcons::playArrow)), m_begin);
    playIcon->setFont(MaterialIcons::font(26));
    // Lets a click on the icon fall through to the button beneath it.
    playIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    playIcon->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    beginRow->addWidget(playIcon);
    beginRow->addStretch(1);
    column->addWidget(m_begin);
    column->addWidget(newGameText(QStringLiteral("Future setup (difficulty, name, …) will live here."),
                                  QStringLiteral("color: %1; font-size: 12px;").arg(newGameCss(grey.shade(500))),
                                  columnWidget));
    column->addStretch(1);
    centre->addWidget(columnWidget);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    connect(m_begin, &QPushButton::clicked, this, [this] { detach(_begin(), "NewGameScreen begin"); });
    // Runs before the check so that the page opens with the spinner and the content hidden. The
    // begin button therefore can't be pressed until m_progressExists is known.
    rebuild();
    detach(_check(), "NewGameScreen check");
}

// Makes the guards held by suspended coroutines read as ended, so that they return instead of
// touching the destroyed page.
NewGameScreen::~NewGameScreen() { m_life.end(); }

bool NewGameScreen::progressExists(const StoryState& state) {
    if (state.currentPosition) {
        return true;
    }
    // A record alone is not progress: with no position and only records whose playCount is 0 the
    // answer is false.
    for (const auto& [id, record] : state.episodeProgress.entries()) {
        if (record.playCount > 0) {
            return true;
        }
    }
    return false;
}

QCoro::Task<void> NewGameScreen::checked() {
    const LifeGuard alive = m_life.guard();
    // The guard is tested first, so m_isLoading is not read once the page is gone; the wait then
    // simply ends.
    while (alive && m_isLoading) {
        co_await yieldNow();
    }
}

QCoro::Task<void> NewGameScreen::_check() {
    const LifeGuard alive = m_life.guard();
    StoryProgressService& progress = StoryProgressService::instance();
    // The profile has to be chosen before getState, which takes no profile of its own.
    co_await progress.useProfile(StorySaveProfile::storyMode);
    if (!alive) {
        co_return;
    }
    const StoryState state = co_await progress.getState();
    if (!alive) {
        co_return;
    }
    // Both flags are set before rebuild, so the content appears with the warning already decided.
    m_progressExists = progressExists(state);
    m_isLoading = false;
    rebuild();
}

QCoro::Task<void> NewGameScreen::_begin() {
    const LifeGuard alive = m_life.guard();
    // A second press while the dialog is open or the reset is running ends here.
    if (m_beginning) {
        co_return;
    }
    m_beginning = true;
    if (m_progressExists) {
        ConfirmDialog::Spec spec;
        spec.title = QStringLiteral("Start a new game?");
        spec.text = QStringLiteral("This resets your current autosave. If you want to keep it, cancel and save it to "
                                   "a slot first (Load Game → New save).");
        spec.buttons = {{QStringLiteral("Cancel"), "cancel"},
                        {QStringLiteral("Start new"), "start", ConfirmDialog::Button::Style::filled, kStoryDarkOrange}};
        const std::string answer = co_await ConfirmDialog::ask(this, std::move(spec));
        if (!alive) {
            co_return;
        }
        // Only the "start" key goes on; any other answer counts as a cancel.
        if (answer != "start") {
            // Frees the button for another try. After a confirmed start the flag stays set, since
            // the page is about to be replaced.
            m_beginning = false;
            co_return;
        }
    }
    StoryProgressService& progress = StoryProgressService::instance();
    // Chosen again because the service is shared and the reset below names no profile.
    co_await progress.useProfile(StorySaveProfile::storyMode);
    if (!alive) {
        co_return;
    }
    // Awaited before the story screen is created, so that the episode opens on cleared progress.
    co_await progress.resetAllProgress();
    if (!alive) {
        co_return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->pushReplacement(new StoryGameplayScreen(kFirstEpisode, false), StoryGameplayScreen::kRouteName);
    }
}

// Only switches visibility, so it can be called at any time once the widgets exist. The warning
// lies inside the content and stays unseen while loading.
void NewGameScreen::rebuild() {
    m_spinner->setVisible(m_isLoading);
    m_content->setVisible(!m_isLoading);
    m_warning->setVisible(m_progressExists);
}

} // namespace zd
