#pragma once

// Starts a fresh campaign: warns when the campaign already holds progress and asks before
// replacing it, resets the story progress and hands over to the story player on the first
// episode, replacing this page so that going back never returns here.

#include "game/story/story_state.h"
#include "platform/lifetime.h"
#include "screens/story/story_page_frame.h"

#include <QCoroTask>

class QPushButton;

namespace zd {

class ProgressSpinner;

class NewGameScreen : public StoryPageFrame {
    Q_OBJECT

public:
    static constexpr const char* kRouteName = "/new-game";
    static constexpr const char* kFirstEpisode = "ep_01_awakening";
    static constexpr int kColumnWidth = 520;

    explicit NewGameScreen(QWidget* parent = nullptr);
    ~NewGameScreen() override;

    // Progress a new game would replace: a position, or any episode played at least once.
    static bool progressExists(const StoryState& state);

    bool isLoading() const { return m_isLoading; }
    bool hasProgress() const { return m_progressExists; }
    QWidget* warningCard() const { return m_warning; }
    QPushButton* beginButton() const { return m_begin; }
    // Completes once the check has been shown.
    QCoro::Task<void> checked();

private:
    QCoro::Task<void> _check();
    QCoro::Task<void> _begin();
    void rebuild();

    bool m_progressExists = false;
    bool m_isLoading = true;
    bool m_beginning = false;
    ProgressSpinner* m_spinner = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_warning = nullptr;
    QPushButton* m_begin = nullptr;
    Lifetime m_life;
};

} // namespace zd
