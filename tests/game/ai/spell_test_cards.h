#pragma once

// Spell and socket cards and a way to fix what the computer sees, for the tests of its spell
// and socket steps.

#include "main_phase_match.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zd::test {

inline CardEffect aiEffect(const std::string& trigger, const std::string& name,
                           std::optional<std::string> target = std::nullopt,
                           std::optional<int64_t> value = std::nullopt) {
    CardEffect effect;
    effect.trigger = trigger;
    effect.effect = name;
    effect.target = std::move(target);
    if (value) {
        effect.value = Json(*value);
    }
    return effect;
}

// A spell of cost 1 with one "on_play" effect; its role and priority fixed by its tags.
inline CardModelPtr aiSpell(const std::string& id, const std::string& effect,
                            std::optional<std::string> target = std::nullopt, int64_t value = 3,
                            const std::string& role = "attacker", int64_t priority = 10,
                            const std::function<void(CardModel&)>& change = nullptr) {
    auto card = namedCard(id, "spell");
    card->cost = 1;
    card->effects.push_back(aiEffect("on_play", effect, std::move(target), value));
    card->ai_tags = AITags{};
    card->ai_tags->role = role;
    card->ai_tags->priority = priority;
    if (change) {
        change(*card);
    }
    return card;
}

// A socket card: a trigger (one-shot) on the condition, or a continuous one without.
inline CardModelPtr aiSocketCard(const std::string& id, std::optional<std::string> condition, bool oneShot = true,
                                 const std::function<void(CardModel&)>& change = nullptr) {
    auto card = namedCard(id, "zerith_socket");
    card->cost = 2;
    card->socket_config = ZerithSocketConfig{};
    card->socket_config->one_shot = oneShot;
    if (condition) {
        card->effects.push_back(aiEffect(*condition, "deal_damage"));
    }
    if (change) {
        change(*card);
    }
    return card;
}

// A card threatening by its tag.
inline std::function<void(CardModel&)> threat(int64_t level) {
    return [level](CardModel& card) {
        card.ai_tags = AITags{};
        card.ai_tags->threat_level = level;
    };
}

// The side sees exactly these cells; later placements recompute vision, so call it last.
inline void seeOnly(MainPhaseMatch& match, const std::vector<Position>& cells) {
    CellSet seen;
    seen.reset(match.state->boardSquareSize());
    for (const Position& cell : cells) {
        seen.insert(cell);
    }
    match.state->visiblePositions.insert_or_assign(match.side, std::move(seen));
}

inline void seeEverything(MainPhaseMatch& match) {
    std::vector<Position> all;
    const int size = match.state->boardSquareSize();
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            all.emplace_back(row, col);
        }
    }
    seeOnly(match, all);
}

// Every message the computer handed on.
struct SentMessages {
    std::vector<GameActionMessage> sent;
    void attach(AIController& controller) {
        controller.onAction = [this](const GameActionMessage& message) { sent.push_back(message); };
    }
};

} // namespace zd::test
