/*
 * Provides a ready match and recording controllers, so spell tests can check outcomes without real
 * presentation. A cast turns JSON into a card, wraps it in an activation and runs the executor's
 * task to completion. Results then sit in the game state, the log vector and the recorders, which
 * the executor reaches through the match context. The fixture's members depend on their
 * declaration order, because the context is wired while they are being constructed.
 */
#pragma once

// Recording stand-ins for the presentation controllers and a small match for the spell tests.

#include "game/card_activation.h"
#include "game/hitsplat/hitsplat_controller.h"
#include "game/spells/spell_effect_executor.h"
#include "game/test_board.h"
#include "support/hitsplat_recorder.h"
#include "support/test_match_context.h"
#include "support/test_support.h"
#include "vfx/unit_overlay_controller.h"
#include "vfx/vfx_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zd::test {

struct PlayedVfx {
    std::string id;
    Position position;
};

class RecordingVfx : public VfxController {
public:
    std::vector<PlayedVfx> played;
    // Records the request and returns no instance, so callers get nothing to track or wait on.
    std::optional<VfxInstance> playEffect(const VfxPlayRequest& request) override {
        played.push_back({request.effectId, request.target});
        return std::nullopt;
    }
    // Keeps call order and repeats, so a test can compare the exact sequence while ignoring
    // positions.
    std::vector<std::string> ids() const {
        std::vector<std::string> result;
        for (const auto& entry : played) {
            result.push_back(entry.id);
        }
        return result;
    }
};

class RecordingOverlays : public UnitOverlayController {
public:
    // Holds the overlays now present, as unit id, kind and overlay id joined by underscores. calls
    // below is a history and keeps its entries after a removal.
    std::set<std::string> keys;
    std::vector<std::string> calls;
    void removeOverlay(const std::string& unitId, const std::string& key, UnitOverlayType) override {
        // The key passed in must already carry its kind, such as "shield_" plus the id, to match
        // what the updates insert. An absent key is ignored.
        keys.erase(unitId + "_" + key);
    }
    void updateShieldOverlay(const ShieldOverlayUpdate& update) override {
        // A repeated update leaves one key but adds another entry to calls.
        keys.insert(update.unitId + "_shield_" + update.shieldId);
        calls.push_back("shield " + std::to_string(update.currentValue) + "/" + std::to_string(update.maxValue));
    }
    void updateBuffOverlay(const BuffOverlayUpdate& update) override {
        keys.insert(update.unitId + "_buff_" + update.buffId);
        calls.push_back("buff " + update.category + " " + std::to_string(update.stacks) + "/" +
                        std::to_string(update.maxStacks));
    }
    void updateDebuffOverlay(const DebuffOverlayUpdate& update) override {
        // Debuffs use "_status_" in the key, though their entry in calls says "debuff".
        keys.insert(update.unitId + "_status_" + update.debuffId);
        calls.push_back("debuff " + update.category + " " + std::to_string(update.stacks) + "/" +
                        std::to_string(update.maxStacks));
    }
    int64_t overlayCount() const override { return static_cast<int64_t>(keys.size()); }
};

inline CardModelPtr spellCard(const std::vector<Json>& effects, const std::string& name = "Test Spell") {
    auto card = std::make_shared<CardModel>();
    card->id = "spell_test";
    card->name = name;
    card->type = "spell";
    for (const auto& effect : effects) {
        // Effects keep the order of the list, which is the order the tests expect them to run in.
        card->effects.push_back(CardEffect::fromJson(effect));
    }
    return card;
}

inline CardEffect effectOf(const Json& json) { return CardEffect::fromJson(json); }

// A 15 x 15 grass match, player1 "One" against player2 "Two", with recording controllers.
class SpellTest : public ::testing::Test {
protected:
    // Order matters from here down: match needs state, and withSeams takes the addresses of the
    // controllers and captures this for log. executor comes last, so it is built after these and
    // destroyed before them.
    std::unique_ptr<GameState> state = openBoard();
    RecordingVfx vfx;
    HitsplatController hitsplats;
    HitsplatRecorder shown{hitsplats};
    RecordingOverlays overlays;
    std::vector<std::string> log;
    TestMatchContext match{*state};
    SpellEffectExecutor executor{withSeams(match.context())};

    // The recording controllers on show, and the log lines into log.
    MatchContext& withSeams(MatchContext& context) {
        context.hitsplatController = &hitsplats;
        context.vfxController = &vfx;
        context.unitOverlayController = &overlays;
        context.hooks.onLog = [this](const std::string& line) { log.push_back(line); };
        return context;
    }

    UnitOnBoardPtr unit(const std::string& id, std::optional<Player> owner, Position cell, int64_t hp = 10,
                        std::function<void(CardModel&)> edit = nullptr) {
        // The name is set to the id, so messages and logs show the id. edit runs after hp is set
        // and can override it; leaving it out is fine.
        auto made = place(*state, {id, owner, cell, [id, hp, edit](CardModel& card) {
                                       card.name = id;
                                       card.stats->hp = hp;
                                       if (edit) {
                                           edit(card);
                                       }
                                   }});
        return made;
    }

    void cast(const CardModelPtr& card, CardActivationTargets targets = {}, Player caster = Player::player1) {
        // Returns only when the spell's task has ended, pauses included, so callers can check
        // results at once.
        runTask(executor.executeSpellEffects(CardActivation(caster, card, CardActivationType::spell, targets)));
    }
    void cast(const std::vector<Json>& effects, CardActivationTargets targets = {}, Player caster = Player::player1) {
        cast(spellCard(effects), std::move(targets), caster);
    }
    void castOn(const std::vector<Json>& effects, const UnitOnBoardPtr& target, Player caster = Player::player1) {
        // Sets just the target unit. An effect that needs a cell gets none this way.
        cast(spellCard(effects), CardActivationTargets{}.withTargetUnit(target), caster);
    }

    // Compares whole lines, so leading spaces and punctuation must match exactly.
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

} // namespace zd::test
