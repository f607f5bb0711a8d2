#pragma once

// A host that plays a story episode headless to its end through the real story controller: it
// answers every wait from a script (lines advanced at once, the scripted or first offered choice,
// the scripted answer), fights each battle scene as a match between two computer players with the
// story bridge attached, runs each soul attack beat in the soul simulation with a scripted mover,
// and writes every callback and answer to a transcript, one line each.
//
// Every answer of the host and every wait of the story and the match is a step of the one
// queue the engine's pauses run on (at time scale 0 each pause is a step), so two runs with the
// same seeds take the same steps in the same order, whatever the clock on the wall says.

#include "game/story/story_controller.h"
#include "game/story/story_episode.h"
#include "models/card_model.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zd {
class StoryGameBridge;
class UnifiedGameController;
} // namespace zd

namespace zd::test {

class StoryScriptHost : public QObject {
public:
    struct Script {
        // Answers by the question beat's result variable ("player_name" → "Ann").
        std::map<std::string, std::string> answers{{"player_name", "Ann"}};
        // Choices by the beat's id: the option's index in the beat's list.
        std::map<std::string, int64_t> choices;
        uint32_t matchSeed = 7;
        int64_t soulSeed = 11;
        // A story action at the first turn start of each battle: none, "win" or "lose".
        std::optional<std::string> forceBattle;
        // The story halts once it has left its first battle scene (a save between scenes).
        bool stopAfterBattle = false;
        int maxTurns = 80;
        double maxSoulSeconds = 300;
    };

    // How often a soul attack beat that may not fail runs again after a death.
    static constexpr int kSoulRetries = 3;

    StoryScriptHost(StoryController& story, std::vector<CardModelPtr> cardPool, Script script);
    ~StoryScriptHost() override;

    // Loads and plays the episode; true once onEpisodeComplete came, false on a guard or a stall.
    bool play(std::shared_ptr<const StoryEpisode> episode, std::chrono::milliseconds limit);

    const std::vector<std::string>& transcript() const { return m_transcript; }
    std::string lastLines(std::size_t count) const;
    bool episodeCompleted() const { return m_completed.has_value(); }
    std::optional<bool> episodeVictory() const { return m_completed; }
    // Why the run stopped early (a guard), or none.
    const std::optional<std::string>& failure() const { return m_failure; }
    int64_t turnsPlayed() const { return m_turns; }
    // Whether the run halted after its first battle scene, as the script asked.
    bool stoppedAfterBattle() const { return m_stoppedAfterBattle; }
    // The beat kinds the story showed or held on, seen as a screen sees them: at each
    // notification, each host callback and each redraw (one per step).
    const std::set<BeatType>& beatKindsSeen() const { return m_beatKinds; }
    int64_t soulHits() const { return m_soulHits; }

    // The options of a choice beat the player is offered: an option whose condition is "flag:x"
    // shows only with the flag set, "!flag:x" only without it.
    static std::vector<int64_t> offeredChoices(const StoryBeat& beat, const StoryState& state);

private:
    void note(std::string line);
    // Runs fn on a later step of the engine's queue, unless the host is gone by then.
    void later(std::function<void()> fn);
    void onChanged();
    // What a screen does at each frame: reads the story's current beat and shows a beat that
    // only holds (a camera focus, a commentary line, an emote bubble). One frame per step.
    void redraw();
    void seeBeat(const StoryBeatPtr& beat);
    void seeBeatOf(std::initializer_list<BeatType> kinds);
    bool finished() const { return m_completed.has_value() || m_failure.has_value() || m_stoppedAfterBattle; }
    // The person's part of a battle's set-up: the champion, then the castle, at the cells the
    // computer would take; with an action named, only that placement. False when the set-up
    // does not wait for the person (for it).
    bool placeForPerson(std::string_view action = {});
    QCoro::Task<void> fightBattle(StoryScene scene);
    QCoro::Task<void> runSoulAttack(StoryBeat beat);
    void endMatch();

    StoryController& m_story;
    std::vector<CardModelPtr> m_cardPool;
    Script m_script;
    std::vector<std::string> m_transcript;
    std::optional<bool> m_completed;
    std::optional<std::string> m_failure;
    std::unique_ptr<UnifiedGameController> m_match;
    std::unique_ptr<StoryGameBridge> m_bridge;
    bool m_answering = false;
    bool m_stoppedAfterBattle = false;
    std::set<BeatType> m_beatKinds;
    StoryBeatPtr m_lastBeat;
    std::set<std::string> m_triggered;
    // One battle at a time, as the story player holds it: the controller reports the battle
    // scene's completion again after each sequence of battle beats, which starts nothing new.
    bool m_inBattle = false;
    bool m_battleCompleting = false;
    uint64_t m_battleNumber = 0;
    std::shared_ptr<const StoryScene> m_battleSceneRef;
    // A battle scene reported while the previous battle still hands its result on.
    std::optional<StoryScene> m_pendingBattle;
    void leaveBattle();
    int64_t m_turns = 0;
    int64_t m_soulHits = 0;
    int64_t m_soulRuns = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zd::test
