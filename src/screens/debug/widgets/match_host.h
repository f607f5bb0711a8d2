#pragma once

// What every match host shares: the match page built from the host's few choices, the question
// before a running match is left, the snack bar that tells the person of a refusal, and the
// swap of the host's pages (loading, error, match, …).
//
// A host (the debug match, the story battle, the networked match, the scenario, the computer
// against computer match, the online bot test) owns its controller and its own action panel; the
// page around them is made here, so every host shows the same body, side panels (both avatars),
// banners and overlays.

#include "models/json_value.h"
#include "widgets/material_colors.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace zd {

class UnifiedGameController;
class UnifiedGameScreenBody;

// The host's own action panel: the widget, and how it follows the match after every rebuild of
// the body (nothing when it follows the match by itself).
struct MatchActionPanel {
    QWidget* widget = nullptr;
    std::function<void()> refresh;
};

// What a host chooses for its match page.
struct MatchPageChoices {
    // Builds the host's action panel once, when the body is made.
    std::function<MatchActionPanel(UnifiedGameScreenBody& body)> actionPanel;
    // The result banner's restart and back (none: the banner offers no such button).
    std::function<void()> onRestart;
    std::function<void()> onBack;
    // The host decides itself what follows the match (the story): no result banner.
    bool hideResultBanner = false;
    // A networked match's peer avatar, when its start carried one: the other side's card shows it.
    OptionalJson peerAvatar;
};

// The match page: the body around the controller (named "UnifiedGameScreenBody"), the info panel
// and the player panel column with the local avatar (and the peer's, when given), the banners and
// the overlays. The controller must outlive the page.
UnifiedGameScreenBody* buildMatchPage(UnifiedGameController& controller, MatchPageChoices choices, QWidget* parent);

// The snack bar of the host's navigator, when it has one: a refusal or a failure told in red.
void showMatchSnack(QWidget* host, const std::string& text, int milliseconds = 4000,
                    QColor color = QColor::fromRgba(MaterialColors::red.primary()));

// Shows next in place of the host's current page: the old one is hidden and deleted on a later
// step (the press that changed the page may come from a button on it); next fills the host.
void showHostPage(QWidget& host, QPointer<QWidget>& content, QWidget* next);

// Ends a host's match: the match page, which refers to the controller, goes first; then the
// controller's hooks to the host are cut, it is disposed, and it is freed on a later step (its
// own hook may be running now).
void releaseMatchController(std::unique_ptr<UnifiedGameController>& controller, QObject& host,
                            QPointer<QWidget> matchPage);

// The way out of a match: at once when no match is in progress, else after "Leave" in the
// question (one at a time; the other answer keeps the match). An answer that comes after the
// host is gone does nothing.
class MatchLeaveQuestion {
public:
    MatchLeaveQuestion() = default;
    ~MatchLeaveQuestion();
    MatchLeaveQuestion(const MatchLeaveQuestion&) = delete;
    MatchLeaveQuestion& operator=(const MatchLeaveQuestion&) = delete;

    // Asks over the host with the text given (the dialog's own text when empty).
    void leaveThen(QWidget* host, bool matchInProgress, std::function<void()> action, QString text = {});
    bool isAsking() const { return m_asking; }

private:
    bool m_asking = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd
