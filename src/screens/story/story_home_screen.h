#pragma once

// The way into the story campaign: Continue, New Game and Load Game over the campaign's progress.
// Every read of the progress selects the campaign's save profile first, so coming back from a
// page that switched to the demo profile puts the campaign back.

#include "game/story/story_state.h"
#include "platform/lifetime.h"
#include "screens/story/story_page_frame.h"

#include <QAbstractButton>
#include <QCoroTask>

namespace zd {

class ProgressSpinner;

// One of the home's three entries: a card on translucent black with an icon in light orange, a
// title and a grey subtitle. A disabled one is drawn at half opacity and takes no click.
class StoryMenuButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 80;

    StoryMenuButton(char16_t icon, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override { return {460, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t m_icon;
    QString m_subtitle;
};

class StoryHomeScreen : public StoryPageFrame {
    Q_OBJECT

public:
    static constexpr const char* kRouteName = "/story-home";
    static constexpr int kColumnWidth = 460;

    explicit StoryHomeScreen(QWidget* parent = nullptr);
    ~StoryHomeScreen() override;

    // Progress worth continuing: a position, or an episode not locked and played at least once.
    static bool hasProgress(const StoryState& state);

    bool isLoading() const { return m_isLoading; }
    const StoryState& state() const { return m_state; }
    StoryMenuButton* continueButton() const { return m_continue; }
    StoryMenuButton* newGameButton() const { return m_newGame; }
    StoryMenuButton* loadGameButton() const { return m_loadGame; }
    // Completes when the first read of the progress is shown.
    QCoro::Task<void> refreshed();

private:
    QCoro::Task<void> _refresh();
    QCoro::Task<void> _continue();
    QCoro::Task<void> _newGame();
    QCoro::Task<void> _loadGame();
    void rebuild();

    StoryState m_state = StoryState::initial();
    bool m_isLoading = true;
    ProgressSpinner* m_spinner = nullptr;
    QWidget* m_column = nullptr;
    StoryMenuButton* m_continue = nullptr;
    StoryMenuButton* m_newGame = nullptr;
    StoryMenuButton* m_loadGame = nullptr;
    Lifetime m_life;
};

} // namespace zd
