#pragma once

// The story's episode list: every episode as a card with its progress, a sheet of play options
// per episode, the way to the save slots and, in the demo build, only the demo episodes and an
// information footer. Opened from the main menu's "Story Demo" it plays on the demo save profile;
// opened from the story home it keeps the campaign it came from, so an episode played from here is
// saved where the player expects it. It also carries the developer auto-launch: launch values can
// load a save slot and set story flags and variables, once per program run.

#include "game/story/story_episode.h"
#include "game/story/story_state.h"
#include "platform/lifetime.h"
#include "screens/story/story_page_frame.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zd {

class FullscreenAwareMixin;
class ProgressSpinner;

using StoryEpisodePtr = std::shared_ptr<const StoryEpisode>;

// How an episode's status looks on its card: the round badge's colour and icon, and the icon of
// the play button (none for a locked episode, which shows a grey lock instead).
struct EpisodeStatusMark {
    QRgb badgeColor;
    char16_t badgeIcon;
    std::optional<char16_t> playIcon;
};

// One episode of the list: the status badge, the title and two lines of description, the line of
// completions, and on the right the options and play buttons or a lock. A click plays; a press
// held still for kLongPressMs, or a right click, opens the options. A locked card answers neither.
class StoryEpisodeCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLongPressMs = 600;
    static constexpr int kBadgeSize = 48;

    struct Actions {
        std::function<void()> play;
        std::function<void()> options;
    };

    StoryEpisodeCard(StoryEpisodePtr episode, const EpisodeProgress& progress, Actions actions,
                     QWidget* parent = nullptr);

    const StoryEpisode& episode() const { return *m_episode; }
    EpisodeStatus status() const { return m_status; }
    bool isLocked() const { return m_status == EpisodeStatus::locked; }
    // None when the card shows no such control.
    QPushButton* playButton() const { return m_play; }
    QPushButton* moreButton() const { return m_more; }
    QLabel* completedLabel() const { return m_completed; }
    // Where the badge's centre lies, in the card's own coordinates.
    QPoint badgeCentre() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cancelPress();

    StoryEpisodePtr m_episode;
    EpisodeStatus m_status;
    Actions m_actions;
    QWidget* m_badge = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_more = nullptr;
    QLabel* m_completed = nullptr;
    // The press under way: which button, where it began, and whether it became a long press.
    Qt::MouseButton m_pressed = Qt::NoButton;
    QPoint m_pressAt;
    bool m_longPressed = false;
    QTimer m_holdTimer;
};

// An entry of the options sheet: an icon, a title and a grey subtitle; a click closes the sheet.
class EpisodeOptionEntry : public QAbstractButton {
    Q_OBJECT

public:
    EpisodeOptionEntry(char16_t icon, QRgb iconColor, const QString& title, const QString& subtitle,
                       QWidget* parent = nullptr);
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_icon;
    QRgb m_iconColor;
    QString m_subtitle;
};

class StoryModeScreen : public StoryPageFrame {
    Q_OBJECT

public:
    static constexpr const char* kRouteName = "/story-mode";
    // The episode whose completed run may skip straight to its battle.
    static constexpr const char* kSkippableEpisode = "ep_01_awakening";
    static constexpr int kLockedMessageMs = 4000;
    // The list's column on a wide window.
    static constexpr int kMaxListWidth = 880;

    static constexpr QRgb kCardColor = 0xFF424242;
    static constexpr QRgb kCompletedLineColor = 0xFF66BB6A;
    static constexpr QRgb kErrorTextColor = 0xFFEF9A9A;

    // Which save profile the list plays on.
    enum class Profile {
        demo,       // switched to the demo profile: the main menu's "Story Demo"
        keepActive, // whichever profile is active: opened from the story home
    };

    explicit StoryModeScreen(Profile profile = Profile::demo, QWidget* parent = nullptr);
    ~StoryModeScreen() override;

    // The status marks of the cards, one rule for badge and play button.
    static EpisodeStatusMark statusMark(EpisodeStatus status);
    static QRgb _getStatusColor(EpisodeStatus status) { return statusMark(status).badgeColor; }
    // "Completed 3 times" for a completed episode played at least once; empty otherwise.
    static QString completedLine(const EpisodeProgress& progress);
    // Whether the episode's options offer to skip to its battle.
    static bool canSkip(const StoryEpisode& episode, EpisodeStatus status);
    // The episodes a demo build lists: those marked as demo content, in their order.
    static std::vector<StoryEpisodePtr> demoEpisodes(const std::vector<StoryEpisodePtr>& episodes);

    // Whether the developer auto-launch has run in this program run; the reset is for tests.
    static bool devAutoLaunched() { return s_devAutoLaunched; }
    static void resetDevAutoLaunchForTesting() { s_devAutoLaunched = false; }

    Profile profile() const { return m_profile; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& error() const { return m_error; }
    const std::vector<StoryEpisodePtr>& episodes() const { return m_episodes; }
    const StoryState& state() const { return m_state; }
    const std::vector<StoryEpisodeCard*>& cards() const { return m_cards; }
    StoryEpisodeCard* cardOf(const std::string& episodeId) const;
    QPushButton* savesButton() const { return m_saves; }
    QPushButton* retryButton() const { return m_retry; }
    QWidget* loadingView() const { return m_loadingView; }
    QWidget* errorView() const { return m_errorView; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QWidget* emptyView() const { return m_emptyView; }
    QScrollArea* listView() const { return m_list; }
    // Parts of the list; none when not shown.
    QWidget* demoNote() const { return m_demoNote; }
    QWidget* offlinePanel() const { return m_offlinePanel; }
    QWidget* bannerPanel() const { return m_bannerPanel; }
    // Completes when the screen has stopped loading (the list, the empty view or the error shows)
    // and the developer auto-launch has run its course.
    QCoro::Task<void> loaded();

    // What the cards, the sheet and the buttons run.
    void _playEpisode(StoryEpisodePtr episode, bool skipDialogue = false);
    QCoro::Task<void> _showEpisodeOptions(StoryEpisodePtr episode);
    QCoro::Task<void> _refreshProgress();

private:
    QCoro::Task<void> _loadData();
    QCoro::Task<void> loadSteps();
    QCoro::Task<void> _maybeDevAutoLaunch();
    QCoro::Task<void> awaitPlayer(StoryEpisodePtr episode, bool skipDialogue);
    QCoro::Task<void> openSaves();
    void retry();
    // Shows the view the state calls for; the list is built anew when it shows.
    void rebuild();
    void rebuildList();
    QWidget* _buildHeader(QWidget* parent);
    QWidget* _buildEpisodeCard(const StoryEpisodePtr& episode, QWidget* parent);
    QWidget* _buildDemoFooter(QWidget* parent);
    QWidget* buildOptionsSheet(const StoryEpisode& episode, EpisodeStatus status);

    static inline bool s_devAutoLaunched = false;

    Profile m_profile;
    std::vector<StoryEpisodePtr> m_episodes;
    StoryState m_state = StoryState::initial();
    bool m_isLoading = true;
    // From the start of a load until its last step, the auto-launch included.
    bool m_loadRunning = false;
    std::optional<QString> m_error;

    QPushButton* m_saves = nullptr;
    QWidget* m_loadingView = nullptr;
    QWidget* m_errorView = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_emptyView = nullptr;
    QScrollArea* m_list = nullptr;
    QWidget* m_listContent = nullptr;
    std::vector<StoryEpisodeCard*> m_cards;
    QWidget* m_demoNote = nullptr;
    QWidget* m_offlinePanel = nullptr;
    QWidget* m_bannerPanel = nullptr;
    std::unique_ptr<FullscreenAwareMixin> m_fullscreen;
    Lifetime m_life;
};

} // namespace zd
