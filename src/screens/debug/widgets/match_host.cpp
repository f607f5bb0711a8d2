/*
 * Assembles the page a match is shown on and serves a host through its changes: swapping pages,
 * telling of a refusal, asking before a match is left and taking the match down. buildMatchPage
 * makes the body first, because the side panels, banners and overlays are all installed on it. The
 * leave question runs as a detached coroutine sharing a flag with its MatchLeaveQuestion, so an
 * answer may arrive after that object is destroyed. Teardown goes from the page to the controller.
 */
#include "screens/debug/widgets/match_host.h"

#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/async.h"
#include "screens/avatar_builder/widgets/avatar/avatar_renderer.h"
#include "screens/debug/widgets/dialogs/leave_match_dialog.h"
#include "screens/debug/widgets/match_banners.h"
#include "screens/debug/widgets/match_overlays.h"
#include "screens/debug/widgets/side_panels.h"
#include "screens/debug/widgets/unified_game_screen_body.h"

namespace zd {

namespace {

// The arguments are held by value because the coroutine outlives the call that started it. asking
// points into the MatchLeaveQuestion, so after the wait it may be written only if alive still
// reads true.
QCoro::Task<void> askToLeave(QPointer<QWidget> host, QString text, std::shared_ptr<bool> alive, bool* asking,
                             std::function<void()> action) {
    const bool leave = co_await LeaveMatchDialog::ask(host.data(), std::move(text));
    if (!*alive) {
        co_return;
    }
    *asking = false;
    if (leave) {
        action();
    }
}

} // namespace

UnifiedGameScreenBody* buildMatchPage(UnifiedGameController& controller, MatchPageChoices choices, QWidget* parent) {
    UnifiedGameScreenBody::Options options;
    if (choices.actionPanel) {
        options.actionPanelBuilder = [build = std::move(choices.actionPanel)](UnifiedGameScreenBody& body) {
            MatchActionPanel panel = build(body);
            if (panel.widget != nullptr && panel.refresh) {
                // The panel widget is the connection's context, so refresh is no longer called
                // once that widget is destroyed.
                QObject::connect(&body, &UnifiedGameScreenBody::refreshed, panel.widget, std::move(panel.refresh));
            }
            return panel.widget;
        };
    }
    options.onRestart = std::move(choices.onRestart);
    options.onBack = std::move(choices.onBack);
    options.hideResultBanner = choices.hideResultBanner;
    auto* body = new UnifiedGameScreenBody(controller, std::move(options), parent);
    body->setObjectName(QStringLiteral("UnifiedGameScreenBody"));
    const SidePanels panels = installSidePanels(*body);
    if (choices.peerAvatar && panels.playerPanel != nullptr) {
        panels.playerPanel->buildPeerAvatar = [loadout = *choices.peerAvatar] {
            return makePeerAvatarRenderer(loadout);
        };
    }
    installMatchBanners(*body);
    installMatchOverlays(*body);
    return body;
}

void showMatchSnack(QWidget* host, const std::string& text, int milliseconds, QColor color) {
    if (Navigator* navigator = Navigator::of(host)) {
        navigator->showSnackBar(QString::fromStdString(text), milliseconds, color);
    }
}

// next must not be null, nor be the page already in content, which is scheduled for deletion here.
void showHostPage(QWidget& host, QPointer<QWidget>& content, QWidget* next) {
    if (content) {
        QWidget* old = content;
        content = nullptr;
        old->hide();
        old->deleteLater();
    }
    content = next;
    if (next->parentWidget() != &host) {
        next->setParent(&host);
    }
    next->setGeometry(host.rect());
    next->show();
}

void releaseMatchController(std::unique_ptr<UnifiedGameController>& controller, QObject& host,
                            QPointer<QWidget> matchPage) {
    if (!controller) {
        return;
    }
    if (matchPage) {
        delete matchPage.data();
    }
    // Releasing empties the host's pointer before dispose runs, so a nested call finds no
    // controller and returns at the top.
    UnifiedGameController* released = controller.release();
    released->onStateChanged = nullptr;
    released->onShowMessage = nullptr;
    QObject::disconnect(released, nullptr, &host, nullptr);
    released->dispose();
    released->deleteLater();
}

MatchLeaveQuestion::~MatchLeaveQuestion() { *m_alive = false; }

void MatchLeaveQuestion::leaveThen(QWidget* host, bool matchInProgress, std::function<void()> action, QString text) {
    if (!matchInProgress) {
        action();
        return;
    }
    if (m_asking) {
        return;
    }
    // Raised before the coroutine starts, since askToLeave lowers it; a call made in between
    // returns above and its action is dropped.
    m_asking = true;
    if (text.isEmpty()) {
        text = QString::fromLatin1(LeaveMatchDialog::kDefaultText);
    }
    detach(askToLeave(host, std::move(text), m_alive, &m_asking, std::move(action)), "leave match question");
}

} // namespace zd
