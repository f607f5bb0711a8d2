#pragma once

// A stand-in for the screen that shows the world map: shown until the test says otherwise, and
// writes down every request the map's state makes of it. A page it is asked to show stays open
// until the test closes it.

#include "platform/async.h"
#include "screens/world/world_map_host.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zd::test {

class RecordingWorldMapHost : public WorldMapHost {
public:
    struct PageRequest {
        // "equipment" or "story_deck_builder".
        std::string page;
        WorldState* world = nullptr;
        CardModelPtr champion;
        std::vector<CardModelPtr> pool;
        std::set<std::string> ownedIds;
        std::map<std::string, int64_t> ownedCopies;
    };

    bool shown = true;
    // Each floating message with its duration, in the order asked.
    std::vector<std::pair<std::string, int>> messages;
    // Each page asked for, in order.
    std::vector<PageRequest> pages;

    bool isShown() const override { return shown; }
    void showMessage(const std::string& text, int ms) override { messages.emplace_back(text, ms); }
    QCoro::Task<void> showEquipment(WorldState& world, CardModelPtr champion) override {
        pages.push_back({"equipment", &world, std::move(champion), {}, {}});
        return waitForClose();
    }
    QCoro::Task<void> showStoryDeckBuilder(std::vector<CardModelPtr> pool, std::set<std::string> ownedIds,
                                           std::map<std::string, int64_t> ownedCopies) override {
        pages.push_back(
            {"story_deck_builder", nullptr, nullptr, std::move(pool), std::move(ownedIds), std::move(ownedCopies)});
        return waitForClose();
    }
    struct ConfirmRequest {
        std::string title;
        std::string text;
        std::string cancelLabel;
        std::string confirmLabel;
    };
    // Each confirmation asked for, in order, and the answer every one gets; none keeps each
    // confirmation open until answerConfirm.
    std::vector<ConfirmRequest> confirms;
    std::optional<bool> confirmAnswer = true;
    QCoro::Task<bool> confirm(std::string title, std::string text, std::string cancelLabel,
                              std::string confirmLabel) override {
        confirms.push_back({std::move(title), std::move(text), std::move(cancelLabel), std::move(confirmLabel)});
        if (confirmAnswer) {
            co_return *confirmAnswer;
        }
        m_confirm = Completer<bool>();
        co_return co_await m_confirm.future();
    }
    struct SoulAttackRequest {
        SoulAttackDef def;
        int64_t hp = 0;
        int64_t maxHp = 0;
    };
    // Each soul attack asked for, in order, and the result every one gets; none keeps each
    // attack running until finishSoulAttack.
    std::vector<SoulAttackRequest> soulAttacks;
    std::optional<SoulAttackResult> soulAnswer = SoulAttackResult{};
    QCoro::Task<SoulAttackResult> runSoulAttack(SoulAttackDef def, int64_t hp, int64_t maxHp) override {
        soulAttacks.push_back({std::move(def), hp, maxHp});
        if (soulAnswer) {
            co_return *soulAnswer;
        }
        m_soulAttack = Completer<SoulAttackResult>();
        co_return co_await m_soulAttack.future();
    }
    void finishSoulAttack(SoulAttackResult result) { m_soulAttack.complete(result); }
    struct DuelRequest {
        GameModeConfig config;
        BattleBeatList battleBeats;
        std::optional<PostBattleBeats> postBattleBeats;
    };
    // Each duel page asked for, in order; each takes the next of duelAnswers (none when they run
    // out: the page was left without an outcome). With holdDuel each stays until finishDuel.
    std::vector<DuelRequest> duels;
    std::deque<std::optional<DuelOutcome>> duelAnswers;
    bool holdDuel = false;
    QCoro::Task<std::optional<DuelOutcome>> runDuel(GameModeConfig config, BattleBeatList battleBeats,
                                                    std::optional<PostBattleBeats> postBattleBeats) override {
        duels.push_back({std::move(config), std::move(battleBeats), std::move(postBattleBeats)});
        if (holdDuel) {
            m_duel = Completer<std::optional<DuelOutcome>>();
            co_return co_await m_duel.future();
        }
        std::optional<DuelOutcome> answer;
        if (!duelAnswers.empty()) {
            answer = duelAnswers.front();
            duelAnswers.pop_front();
        }
        co_return answer;
    }
    void finishDuel(std::optional<DuelOutcome> outcome) { m_duel.complete(outcome); }
    // How many game-over notices were shown; with holdGameOver each stays until dismissGameOver.
    int gameOvers = 0;
    bool holdGameOver = false;
    QCoro::Task<void> showGameOver() override {
        ++gameOvers;
        if (holdGameOver) {
            m_gameOver = Completer<void>();
            co_await m_gameOver.future();
        }
    }
    void dismissGameOver() { m_gameOver.complete(); }
    // Answers the confirmation asked for last.
    void answerConfirm(bool yes) { m_confirm.complete(yes); }
    // Ends the page shown last.
    void closePage() { m_open.complete(); }

private:
    QCoro::Task<void> waitForClose() {
        m_open = Completer<void>();
        return m_open.future();
    }
    Completer<void> m_open;
    Completer<bool> m_confirm;
    Completer<SoulAttackResult> m_soulAttack;
    Completer<void> m_gameOver;
    Completer<std::optional<DuelOutcome>> m_duel;
};

} // namespace zd::test
