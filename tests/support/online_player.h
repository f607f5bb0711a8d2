#pragma once

// An account of the in-process development online service with its own client (its own token)
// and one uploaded server deck: the lobby and matchmaking tests seat several of them at once.

#include "dev_online_service.h"
#include "services/auth_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace zd::test {

struct OnlinePlayer {
    std::unique_ptr<AuthService> auth;
    std::string username;
    std::string deckId;
};

// A deck the service takes: 60 of the game's cards, a champion and a castle.
inline nlohmann::ordered_json onlineTestDeck(const dev_online::CardCatalogue& cards) {
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    for (const auto& id : cards.known) {
        if (ids.size() == 60)
            break;
        ids.push_back(id);
    }
    return {{"deckName", "Deck"},
            {"cardIds", ids},
            {"kingCardId", *cards.champions.begin()},
            {"castleCardId", *cards.castles.begin()}};
}

// Registers the account and uploads its deck.
inline OnlinePlayer onlinePlayer(const std::string& baseUrl, const dev_online::CardCatalogue& cards,
                                 const std::string& username) {
    OnlinePlayer player{std::make_unique<AuthService>(baseUrl), username, {}};
    const AuthResult registered = runTask(player.auth->registerAccount(username, username + "@test", "password1"));
    EXPECT_TRUE(registered.success) << registered.error.value_or("");
    const HttpResponse deck = runTask(player.auth->authenticatedPost("/api/decks", onlineTestDeck(cards)));
    EXPECT_EQ(deck.statusCode, 201) << deck.body;
    player.deckId = nlohmann::ordered_json::parse(deck.body).value("deckId", "");
    return player;
}

} // namespace zd::test
