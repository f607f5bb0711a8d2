#pragma once

// Small boards drawn as text and units put on them, for the tests of vision and path finding.

#include "game/game_state.h"
#include "support/test_cards.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd::test {

// One string per row: '.' grass, '#' blocked, '~' river, '=' river under a wood bridge, 'b' a
// bush tile, 'h' grass under a bush, 'o' ocean, ' ' no tile at all.
inline nlohmann::ordered_json boardMap(const std::vector<std::string>& rows) {
    auto tiles = nlohmann::ordered_json::array();
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        for (int col = 0; col < static_cast<int>(rows[row].size()); ++col) {
            const char symbol = rows[row][col];
            if (symbol == ' ') {
                continue;
            }
            nlohmann::ordered_json tile{{"row", row}, {"col", col}, {"type", "grass"}};
            switch (symbol) {
            case '#':
                tile["type"] = "blocked";
                break;
            case '~':
                tile["type"] = "river";
                break;
            case '=':
                tile["type"] = "river";
                tile["upgrade"] = "wood_bridge";
                break;
            case 'b':
                tile["type"] = "bush";
                break;
            case 'h':
                tile["upgrade"] = "bush";
                break;
            case 'o':
                tile["type"] = "ocean";
                break;
            default:
                break;
            }
            tiles.push_back(tile);
        }
    }
    return {{"tiles", tiles}};
}

// A match in the main phase of turn 1 on the drawn board, its generator seeded with 1; the board
// square is as wide as the widest row or as high as the rows, whichever is more.
inline std::unique_ptr<GameState> makeState(const std::vector<std::string>& rows) {
    int width = 0;
    for (const auto& row : rows) {
        width = std::max(width, static_cast<int>(row.size()));
    }
    const int height = static_cast<int>(rows.size());
    PlayerState one(plainCard("champion_one"), {}, Player::player1, "One");
    PlayerState two(plainCard("champion_two"), {}, Player::player2, "Two");
    auto state = std::make_unique<GameState>(std::move(one), std::move(two), std::make_shared<SeededRandom>(1), width,
                                             height, boardMap(rows));
    state->phase = GamePhase::mainPhase;
    return state;
}

// An open grass board of size x size.
inline std::unique_ptr<GameState> openBoard(int size = 15) {
    return makeState(std::vector<std::string>(size, std::string(size, '.')));
}

struct UnitSetup {
    std::string id;
    std::optional<Player> owner = Player::player1;
    Position position;
    // Changes the unit's card (its stats exist) before the unit is built.
    std::function<void(CardModel&)> card = nullptr;
    UnitOptions options = {};
};

// Builds the unit and places it; fails the test when the placement is refused.
inline UnitOnBoardPtr place(GameState& state, const UnitSetup& spec) {
    auto card = std::make_shared<CardModel>(*plainCard(spec.id + "_card"));
    if (spec.card) {
        spec.card(*card);
    }
    auto unit = std::make_shared<UnitOnBoard>(card, spec.id, spec.owner, spec.position, spec.options);
    EXPECT_TRUE(state.placeUnit(unit, spec.position)) << "could not place " << spec.id;
    return unit;
}

} // namespace zd::test
