#pragma once

// A story controller whose timed waits are held until the test lets them end, and a host that
// records every callback of the controller, with its arguments, in the order they came.

#include "game/story/story_controller.h"
#include "game/story/story_episode.h"
#include "platform/async.h"
#include "platform/number_format.h"
#include "support/posted_steps.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::test {

class HeldStoryController : public StoryController {
public:
    struct HeldWait {
        int64_t ms = 0;
        Completer<void> end;
    };

    std::vector<HeldWait> waits;
    // Without holding, every wait ends on the next step.
    bool holdWaits = true;
    int64_t clockMs = 0;

    HeldStoryController() {
        setMonotonicClock([this]() { return clockMs; });
    }

    std::vector<int64_t> waitLengths() const {
        std::vector<int64_t> lengths;
        for (const auto& wait : waits) {
            lengths.push_back(wait.ms);
        }
        return lengths;
    }

    // Ends the wait (a copy of its completer: the controller may be gone).
    void endWait(std::size_t index) {
        Completer<void> end = waits.at(index).end;
        end.complete();
    }

protected:
    QCoro::Task<void> storyWait(int64_t ms) override {
        Completer<void> end;
        waits.push_back({ms, end});
        if (!holdWaits) {
            end.complete();
        }
        co_await end;
    }
};

// Ends a held wait after the controller is gone: the wait's completer is kept apart.
inline void endHeldWait(Completer<void> end) { end.complete(); }

inline std::string storyHostFlag(bool value) { return value ? "true" : "false"; }
inline std::string storyHostText(const std::optional<std::string>& text) { return text ? *text : "null"; }

// Records each callback as one line: "character(guide, happy, left, true)".
class StoryTestHost {
public:
    std::vector<std::string> calls;
    int notifications = 0;
    int stateChanges = 0;
    // Thrown from onAction when set (an error of a host callback).
    std::optional<std::string> actionError;
    // Answered at once when onQuestion or onSoulAttack is called (on a later step).
    std::optional<std::string> questionAnswer;
    std::optional<std::string> soulOutcome;

    void install(StoryController& controller) {
        QObject::connect(&controller, &StoryController::changed, [this]() { ++notifications; });
        controller.onCharacterChanged = [this](const std::string& id, const std::string& expression,
                                               const std::string& position, bool visible) {
            calls.push_back("character(" + id + ", " + expression + ", " + position + ", " + storyHostFlag(visible) +
                            ")");
        };
        controller.onBackgroundChanged = [this](const std::string& background) {
            calls.push_back("background(" + background + ")");
        };
        controller.onHighlight = [this](const std::string& target, const std::optional<std::string>& filter,
                                        bool show) {
            calls.push_back("highlight(" + target + ", " + storyHostText(filter) + ", " + storyHostFlag(show) + ")");
        };
        controller.onIllustration = [this](const std::string& path, const std::optional<std::string>& caption,
                                           const std::string& position, double scale, const std::string& transition,
                                           bool show) {
            calls.push_back("illustration(" + path + ", " + storyHostText(caption) + ", " + position + ", " +
                            formatNumber(scale) + ", " + transition + ", " + storyHostFlag(show) + ")");
        };
        controller.onAction = [this](const std::string& action, const OptionalJson& params) -> QCoro::Task<void> {
            calls.push_back("action(" + action + ", " + (params ? params->dump() : std::string("null")) + ")");
            if (actionError) {
                throw std::runtime_error(*actionError);
            }
            co_return;
        };
        controller.onGamePause = [this](bool paused) { calls.push_back("pause(" + storyHostFlag(paused) + ")"); };
        controller.onSceneComplete = [this](const StoryScene& scene) {
            calls.push_back("sceneComplete(" + scene.id + ")");
        };
        controller.onEpisodeComplete = [this](const StoryEpisode& episode, bool victory) {
            calls.push_back("episodeComplete(" + episode.id + ", " + storyHostFlag(victory) + ")");
        };
        controller.onStateChanged = [this]() { ++stateChanges; };
        controller.onQuestion = [this, &controller](const StoryBeat& beat) {
            calls.push_back("question(" + storyHostText(beat.questionVariable) + ")");
            if (questionAnswer) {
                const std::string answer = *questionAnswer;
                postToLoop([&controller, answer]() { controller.submitQuestion(answer); });
            }
        };
        controller.onBattleFadeOut = [this](const std::optional<std::string>& background, int64_t ms) {
            calls.push_back("fadeOut(" + storyHostText(background) + ", " + formatNumber(ms) + ")");
        };
        controller.onSoulAttack = [this, &controller](const StoryBeat& beat) {
            calls.push_back("soulAttack(" + storyHostText(beat.soulAttackId) + ")");
            if (soulOutcome) {
                const std::string outcome = *soulOutcome;
                postToLoop([&controller, outcome]() { controller.submitSoulAttack(outcome); });
            }
        };
    }
};

// Runs the task to its end on the loop and records that it ended, and how.
struct StoryRun {
    bool done = false;
    std::optional<std::string> error;
};

inline QCoro::Task<void> runStoryTask(QCoro::Task<void> task, std::shared_ptr<StoryRun> run) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        run->error = e.what();
    }
    run->done = true;
}

inline std::shared_ptr<StoryRun> startStory(StoryController& controller) {
    auto run = std::make_shared<StoryRun>();
    detach(runStoryTask(controller.startPlayback(), run), "story test run");
    return run;
}

// Several loop steps: enough for the completions and zero-length waits in flight to land.
inline void settleStory(int steps = 8) {
    for (int i = 0; i < steps; ++i) {
        drainPostedSteps();
    }
}

// An episode from its JSON text (scenes of beats as the script files write them).
inline std::shared_ptr<const StoryEpisode> storyEpisodeFrom(const std::string& jsonText) {
    return std::make_shared<const StoryEpisode>(StoryEpisode::fromJsonText(jsonText, "test"));
}

// A one-scene dialogue episode holding the beats (a JSON list).
inline std::shared_ptr<const StoryEpisode> storyEpisodeOfBeats(const std::string& beatsJson) {
    return storyEpisodeFrom(R"({"id":"ep_test","title":"Test","scenes":[{"id":"s1","type":"dialogue","beats":)" +
                            beatsJson + "}]}");
}

} // namespace zd::test
