#pragma once

// Runs a soul attack, or the soul game-over screen, as a full-window layer above whatever page is
// showing, and hands back what came of it. While one of its layers is up, overlayActive() is true:
// the world map reads it so that the keys steering the soul do not also walk its player.

#include "screens/soul/soul_game_over_overlay.h"
#include "soul_core/soul_attack_def.h"
#include "soul_core/soul_result.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>

class QWidget;

namespace zd {

class SoulAttackLauncher {
public:
    SoulAttackLauncher() = delete;

    // Plays the attack over the page stack that holds context and answers with its result, once
    // the layer has handed it on and gone. maxHp defaults to hp. A layer taken down before it
    // answers gives aborted with the counters so far; with no page stack above context nothing
    // goes up and the answer is aborted at once. Never fails.
    static QCoro::Task<SoulAttackResult> run(QWidget* context, SoulAttackDef def, int64_t hp,
                                             std::optional<int64_t> maxHp = std::nullopt, bool reviveOnDeath = false,
                                             bool allowAbort = false, int64_t seed = 0);
    // The game-over notice; completes once the player has dismissed it (or it went).
    static QCoro::Task<void> showGameOver(QWidget* context);
    // The game-over menu; completes with the choice, withdraw when the layer went without one.
    static QCoro::Task<SoulGameOverChoice> showGameOverMenu(QWidget* context);

    // True exactly while a layer of the launcher is up (one flag, not a count).
    static bool overlayActive();
};

} // namespace zd
