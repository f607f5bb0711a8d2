/*
 * Puts the soul attack and game-over layers on top of a page stack and turns their callbacks into
 * results a caller can await. Each call finds the navigator, wires the layer's callbacks to a
 * Completer, inserts the layer and waits. An answer may come from the player or from the layer
 * being destroyed; the first completes the call and later ones are ignored. A flag shared by all
 * calls is raised on insertion and lowered before the caller resumes.
 */
#include "screens/soul/soul_attack_launcher.h"

#include "navigation/navigator.h"
#include "platform/async.h"
#include "platform/log.h"
#include "screens/soul/soul_attack_overlay.h"

#include <QPointer>

#include <memory>

namespace zd {

namespace {

// One flag for the whole program, not a count, so it presumes one layer at a time.
bool& launcherOverlayFlag() {
    static bool active = false;
    return active;
}

// The page stack a layer goes up on, or nothing (printed) when context has none above it.
Navigator* launcherHost(QWidget* context) {
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        logLine("[SoulAttackLauncher] No page stack above the caller");
    }
    return navigator;
}

void launcherInsert(Navigator& navigator, QWidget* layer) {
    // Raised first, so code that runs during the insertion already sees a layer as active.
    launcherOverlayFlag() = true;
    navigator.insertOverlay(layer);
}

// Takes the layer down from its own callback (it is deleted on a later step), then clears the flag.
void launcherRemove(const QPointer<Navigator>& navigator, const QPointer<QWidget>& layer) {
    // Either pointer is null once its object is gone; then there is nothing to take down and only
    // the flag is lowered.
    if (navigator && layer) {
        navigator->removeOverlay(layer);
    }
    launcherOverlayFlag() = false;
}

// A game-over layer destroyed before it answered (the window closed) completes its caller at once.
void launcherWatchGameOver(QWidget* layer, Completer<SoulGameOverChoice> done) {
    // Also fires when an answered layer is finally deleted. The check then leaves the flag alone,
    // as it may by now belong to the next layer.
    QObject::connect(layer, &QObject::destroyed, [done]() mutable {
        if (!done.isCompleted()) {
            launcherOverlayFlag() = false;
            done.complete(SoulGameOverChoice::withdraw);
        }
    });
}

} // namespace

bool SoulAttackLauncher::overlayActive() { return launcherOverlayFlag(); }

QCoro::Task<SoulAttackResult> SoulAttackLauncher::run(QWidget* context, SoulAttackDef def, int64_t hp,
                                                      std::optional<int64_t> maxHp, bool reviveOnDeath, bool allowAbort,
                                                      int64_t seed) {
    Navigator* host = launcherHost(context);
    if (!host) {
        // Without a page stack the attack counts as aborted and the hit points come back
        // unchanged.
        SoulAttackResult nothing;
        nothing.outcome = SoulOutcome::aborted;
        nothing.hp = hp;
        co_return nothing;
    }
    Completer<SoulAttackResult> done;
    const QPointer<Navigator> navigator(host);
    // The callbacks are made before the overlay exists, so they share this holder, which is filled
    // in once it does.
    auto layer = std::make_shared<QPointer<QWidget>>();

    SoulAttackOverlay::Config config;
    config.def = std::move(def);
    config.hp = hp;
    // Without a maximum the current value serves as one: 12 hit points become 12 of 12.
    config.maxHp = maxHp.value_or(hp);
    config.seed = seed;
    config.reviveOnDeath = reviveOnDeath;
    config.allowAbort = allowAbort;
    config.onDone = [done, navigator, layer](const SoulAttackResult& result) mutable {
        if (done.isCompleted()) {
            return;
        }
        // The layer goes and the flag drops before the caller resumes, so it can open another
        // layer at once.
        launcherRemove(navigator, *layer);
        done.complete(result);
    };
    // From the layer's destructor: it is going already, so only the flag and the caller are left.
    config.onTakenDown = [done](const SoulAttackResult& result) mutable {
        if (done.isCompleted()) {
            return;
        }
        launcherOverlayFlag() = false;
        done.complete(result);
    };
    auto* overlay = new SoulAttackOverlay(std::move(config), host);
    *layer = overlay;
    launcherInsert(*host, overlay);
    co_return co_await done;
}

// Offers a single way on, so there is no choice to return. The context is used only before the
// wait and may go while the layer is up.
QCoro::Task<void> SoulAttackLauncher::showGameOver(QWidget* context) {
    Navigator* host = launcherHost(context);
    if (!host) {
        co_return;
    }
    Completer<void> done;
    const QPointer<Navigator> navigator(host);
    auto layer = std::make_shared<QPointer<QWidget>>();
    SoulGameOverOverlay::Config config;
    config.onContinue = [done, navigator, layer]() mutable {
        if (done.isCompleted()) {
            return;
        }
        launcherRemove(navigator, *layer);
        done.complete();
    };
    config.retryLabel = QStringLiteral("TRY AGAIN");
    config.withdrawLabel = QStringLiteral("YIELD");
    auto* overlay = new SoulGameOverOverlay(std::move(config), host);
    *layer = overlay;
    // Completes the wait if the layer is destroyed unanswered; launcherWatchGameOver can't serve
    // here because it needs a choice to deliver.
    QObject::connect(overlay, &QObject::destroyed, [done]() mutable {
        if (!done.isCompleted()) {
            launcherOverlayFlag() = false;
            done.complete();
        }
    });
    launcherInsert(*host, overlay);
    co_await done;
}

QCoro::Task<SoulGameOverChoice> SoulAttackLauncher::showGameOverMenu(QWidget* context) {
    Navigator* host = launcherHost(context);
    if (!host) {
        // The same answer as for a layer destroyed before the player chose.
        co_return SoulGameOverChoice::withdraw;
    }
    Completer<SoulGameOverChoice> done;
    const QPointer<Navigator> navigator(host);
    auto layer = std::make_shared<QPointer<QWidget>>();
    SoulGameOverOverlay::Config config;
    config.onChoice = [done, navigator, layer](SoulGameOverChoice choice) mutable {
        if (done.isCompleted()) {
            return;
        }
        launcherRemove(navigator, *layer);
        done.complete(choice);
    };
    config.retryLabel = QStringLiteral("TRY AGAIN");
    config.withdrawLabel = QStringLiteral("YIELD");
    auto* overlay = new SoulGameOverOverlay(std::move(config), host);
    *layer = overlay;
    // Watched before insertion, so the caller is released however early the layer goes.
    launcherWatchGameOver(overlay, done);
    launcherInsert(*host, overlay);
    co_return co_await done;
}

} // namespace zd
