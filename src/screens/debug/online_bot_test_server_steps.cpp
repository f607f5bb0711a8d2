/*
 * These coroutines take the bot test through the service's HTTP side: a login yields a token, and
 * the token is then used to look for a leftover match, to store a random deck and to enter the
 * queue with that deck's id, until polling returns the match object. The leftover match has to go
 * first, because joinQueue fails while the account still has one. The request steps copy m_alive
 * and the shared network manager before their first wait, and test the flag after a reply before
 * touching the screen again. Failures that end the run leave as exceptions.
 */
#include "screens/debug/online_bot_test_screen.h"

// The online bot test's steps against the online service: signing in, clearing a stale game,
// uploading a deck and waiting in the matchmaking queue.

#include "data/database_helper.h"
#include "game/ai/ai_character.h"
#include "game/ai/ai_personality_manager.h"
#include "game/card_activation_manager.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/network/game_connection.h"
#include "game/network/network_game_state_bridge.h"
#include "game/network/remote_player_controller.h"
#include "game/sim/match_journal.h"
#include "game/simulation/online_bot_client.h"
#include "game/unified/game_mode_config.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/json_text.h"
#include "platform/log_tap.h"
#include "platform/retired_later.h"
#include "platform/timer_source.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/inline_action_log_widget.h"
#include "screens/debug/widgets/match_host.h"
#include "screens/debug/widgets/panel_button.h"
#include "screens/debug/widgets/setup_form_look.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "services/auth_service.h"
#include "services/card_loader_service.h"
#include "services/http_request.h"
#include "services/online_reply.h"
#include "widgets/app_bar_button.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zd {

namespace {

using Json = nlohmann::ordered_json;

std::string botTestStatus(int code) { return std::to_string(code); }

// A reply body inside a failure text: the server's text of any length is cut to 200 characters.
std::string botTestBody(const HttpResponse& response) { return online_reply::shortenedBody(response.body); }

std::string botTestBearer(const std::string& token) { return "Bearer " + token; }

} // namespace

// --- The steps ---

void OnlineBotTestScreen::ensureShown(const std::shared_ptr<bool>& alive) {
    // The flag is the caller's own shared copy, because the screen that set it may have been
    // destroyed during the wait.
    if (!*alive)
        throw RunAbandoned{};
}

void OnlineBotTestScreen::ensureCurrent(const OnlineBotTestScreen* self, const std::shared_ptr<bool>& alive,
                                        int generation) {
    // The flag must be tested first: `self` may be read only while the screen still exists.
    ensureShown(alive);
    // A run stops once a newer number is in force: one started as 3 throws here when m_generation
    // has become 4.
    if (self->m_generation != generation)
        throw RunAbandoned{};
}

// Created on first use and shared afterwards. Steps hold the shared_ptr across their waits, so the
// manager outlives a screen that closes in the middle of a request.
std::shared_ptr<QNetworkAccessManager> OnlineBotTestScreen::network() {
    if (!m_network)
        m_network = std::make_shared<QNetworkAccessManager>();
    return m_network;
}

// Posts the credentials and returns the reply's "token" text. The arguments are taken by value
// because the coroutine suspends, and references to the caller's strings could dangle by the time
// it resumes.
QCoro::Task<std::string> OnlineBotTestScreen::authenticate(std::string apiUrl, std::string username,
                                                           std::string password) {
    // Both members are copied before the first wait, while the screen is certain to exist;
    // afterwards m_alive could not be read through `this`.
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<QNetworkAccessManager> net = network();
    HttpRequest request;
    request.method = "POST";
    request.url = apiUrl + "/api/auth/login";
    request.headers = {{"Content-Type", "application/json"}};
    // The password is moved because it is not needed again, while the username is copied for the
    // failure text below.
    request.body = Json{{"username", username}, {"password", std::move(password)}};
    QCoro::Task<HttpResponse> responseSent = sendHttpRequest(*net, std::move(request));
    HttpResponse response = co_await std::move(responseSent);
    ensureShown(alive);
    if (response.statusCode != 200) {
        throw OnlineBotTestFailure("Auth failed for " + username + ": " + botTestStatus(response.statusCode) + " " +
                                   botTestBody(response));
    }
    const Json reply = parseJsonText(response.body, "login reply");
    online_reply::object(reply, "login reply");
    co_return online_reply::text(reply, "token", "login reply");
}

// Best effort: whatever goes wrong with the requests or their replies is logged as a warning, and
// the run continues. It matters because joinQueue gives up on a conflict that mentions an active
// game.
QCoro::Task<void> OnlineBotTestScreen::forceCleanStaleGame(std::string apiUrl, std::string token, std::string label) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<QNetworkAccessManager> net = network();
    try {
        HttpRequest active;
        active.url = apiUrl + "/api/matches/active";
        active.headers = {{"Authorization", botTestBearer(token)}};
        QCoro::Task<HttpResponse> responseSent = sendHttpRequest(*net, std::move(active));
        HttpResponse response = co_await std::move(responseSent);
        ensureShown(alive);
        // Any status other than 200 is taken to mean that there is nothing to clean.
        if (response.statusCode != 200)
            co_return;
        const Json reply = parseJsonText(response.body, "active game reply");
        online_reply::object(reply, "active game reply");
        const auto flag = reply.find("hasActiveGame");
        // A missing flag, a flag of another type and a false one all end the step. The type test
        // must precede get<bool>(); the string "true", for example, counts as no active game.
        if (flag == reply.end() || !flag->is_boolean() || !flag->get<bool>())
            co_return;
        const std::optional<std::string> roomId = online_reply::optionalText(reply, "roomId", "active game reply");
        addLog(label + " has stale active game (room=" + roomId.value_or("null") + ") — force-cleaning...");
        // The cleanup request names the room, so without an id there is nothing to send.
        if (!roomId) {
            addLog("WARNING: " + label + " active game has no roomId — cannot force-clean");
            co_return;
        }
        HttpRequest cleanup;
        cleanup.method = "POST";
        cleanup.url = apiUrl + "/api/matches/room-abandoned";
        cleanup.headers = {{"Content-Type", "application/json"}};
        // Without a configured key the request still goes, and the service refuses it.
        const QByteArray key = qgetenv(kServerKeyVariable);
        // An unset and an empty variable are treated alike: the header is left out rather than
        // sent empty.
        if (!key.isEmpty())
            cleanup.headers.emplace_back("X-Server-Api-Key", key.toStdString());
        cleanup.body = Json{{"roomId", *roomId}, {"reason", "BotTestCleanup"}};
        QCoro::Task<HttpResponse> cleanedSent = sendHttpRequest(*net, std::move(cleanup));
        HttpResponse cleaned = co_await std::move(cleanedSent);
        ensureShown(alive);
        // The status is logged but not judged, so a refused cleanup ends the step in the same way
        // as an accepted one.
        addLog(label + " stale game cleaned (status=" + botTestStatus(cleaned.statusCode) + ")");
    } catch (const std::exception& error) {
        // The failure may arrive after the screen has closed, and addLog belongs to the screen, so
        // the flag is read once more.
        if (*alive)
            addLog("WARNING: " + label + " stale game cleanup failed: " + error.what());
    }
}

// Keeps one deck under kBotTestDeckName: a listed deck of that name is overwritten, otherwise a
// new one is created, so repeated runs do not pile up decks.
QCoro::Task<SyncedDeck> OnlineBotTestScreen::syncRandomDeck(std::string apiUrl, std::string token,
                                                            std::vector<CardModelPtr> cards) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<QNetworkAccessManager> net = network();
    // The options can supply the generator, which lets a caller fix the seed and get a repeatable
    // deck.
    SeededRandom random = m_options.deckRandom ? m_options.deckRandom() : SeededRandom::unseeded();
    const RandomBotDeck deck = buildRandomBotDeck(cards, random);
    addLog(botDeckPoolsLine(deck.pools));
    addLog("Built deck: " + std::to_string(deck.fill.cardIds.size()) + " cards (target was " +
           std::to_string(deck.size) + ")");

    HttpRequest list;
    list.url = apiUrl + "/api/decks";
    list.headers = {{"Authorization", botTestBearer(token)}};
    QCoro::Task<HttpResponse> listedSent = sendHttpRequest(*net, std::move(list));
    HttpResponse listed = co_await std::move(listedSent);
    ensureShown(alive);
    std::optional<std::string> existingId;
    // A list request that fails with another status is no error: existingId stays empty and the
    // deck is uploaded as new.
    if (listed.statusCode == 200) {
        const Json decks = parseJsonText(listed.body, "deck list");
        if (!decks.is_array())
            throw std::runtime_error("deck list is not a JSON list");
        // The first entry with the matching name wins, and entries that are not objects are
        // skipped.
        for (const Json& entry : decks) {
            if (!entry.is_object())
                continue;
            const auto name = entry.find("deckName");
            if (name != entry.end() && name->is_string() && name->get<std::string>() == kBotTestDeckName) {
                existingId = online_reply::text(entry, "deckId", "deck list");
                break;
            }
        }
    }

    HttpRequest upload;
    upload.method = existingId ? "PUT" : "POST";
    upload.url = apiUrl + "/api/decks";
    // With a found id of 42 the request is a PUT to /api/decks/42; without one it is a POST to
    // /api/decks.
    if (existingId)
        upload.url += "/" + AuthService::pathSegment(*existingId);
    upload.headers = {{"Content-Type", "application/json"}, {"Authorization", botTestBearer(token)}};
    upload.body = botDeckBody(deck);
    QCoro::Task<HttpResponse> uploadedSent = sendHttpRequest(*net, std::move(upload));
    HttpResponse uploaded = co_await std::move(uploadedSent);
    ensureShown(alive);
    // One test serves both the update and the creation, so 200 and 201 both pass.
    if (uploaded.statusCode != 200 && uploaded.statusCode != 201) {
        throw OnlineBotTestFailure("Deck create failed: " + botTestStatus(uploaded.statusCode) + " " +
                                   botTestBody(uploaded));
    }
    const Json reply = parseJsonText(uploaded.body, "deck reply");
    online_reply::object(reply, "deck reply");
    SyncedDeck synced;
    // The id comes from the upload's reply even after an update, not from existingId.
    synced.deckId = online_reply::text(reply, "deckId", "deck reply");
    synced.championId = deck.championId.value_or("");
    synced.castleId = deck.castleId.value_or("");
    synced.relicId = deck.relicId;
    synced.cardIds = deck.fill.cardIds;
    co_return synced;
}

// Leaves the queue before joining, so that an entry from an earlier run does not stay there with
// another deck.
QCoro::Task<void> OnlineBotTestScreen::joinQueue(std::string apiUrl, std::string token, std::string deckId) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<QNetworkAccessManager> net = network();
    HttpRequest leave;
    leave.method = "DELETE";
    leave.url = apiUrl + "/api/matchmaking/queue";
    leave.headers = {{"Authorization", botTestBearer(token)}};
    QCoro::Task<HttpResponse> left = sendHttpRequest(*net, std::move(leave));
    // The reply's status is ignored, as the account may not have been queued at all.
    co_await std::move(left);
    ensureShown(alive);

    HttpRequest join;
    join.method = "POST";
    join.url = apiUrl + "/api/matchmaking/queue";
    join.headers = {{"Content-Type", "application/json"}, {"Authorization", botTestBearer(token)}};
    join.body = Json{{"deckId", deckId}};
    QCoro::Task<HttpResponse> responseSent = sendHttpRequest(*net, std::move(join));
    HttpResponse response = co_await std::move(responseSent);
    ensureShown(alive);
    if (response.statusCode == 200)
        co_return;
    if (response.statusCode == 409) {
        std::optional<std::string> error;
        // A body that is not a JSON object leaves `error` empty, and the conflict then counts as
        // already queued.
        if (auto reply = tryParseJsonText(response.body, "queue reply"); reply && reply->is_object()) {
            const auto found = reply->find("error");
            if (found != reply->end() && found->is_string())
                error = found->get<std::string>();
        }
        // The message text tells the two conflicts apart: one containing "active game" ends the
        // run, any other lets it go on.
        if (error && error->find("active game") != std::string::npos) {
            throw OnlineBotTestFailure("Cannot join queue: there is still an active game. Wait for the stale game "
                                       "sweep (~10 min) or restart the API server.");
        }
        // Already queued, or some other conflict: the account counts as queued.
        co_return;
    }
    throw OnlineBotTestFailure("Join queue failed: " + botTestStatus(response.statusCode) + " " +
                               botTestBody(response));
}

// The timer lives in this coroutine's frame, so it exists for the whole wait. Its callback
// completes a copy of `done`, which relies on copies sharing one completion.
QCoro::Task<void> OnlineBotTestScreen::waitBeforePoll() {
    Completer<void> done;
    TimerSource& timers = m_options.timers ? *m_options.timers : TimerSource::real();
    std::unique_ptr<Timer> timer = timers.makeTimer(false, [done]() mutable { done.complete(); });
    timer->start(kPollPeriodMs);
    co_await done;
}

// Waits before asking, so the first request goes out one kPollPeriodMs after the call. Returns the
// "match" object, or throws after kPollTries attempts.
QCoro::Task<Json> OnlineBotTestScreen::pollForMatch(std::string apiUrl, std::string token) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<QNetworkAccessManager> net = network();
    for (int attempt = 0; attempt < kPollTries; ++attempt) {
        QCoro::Task<void> wait = waitBeforePoll();
        co_await std::move(wait);
        ensureShown(alive);
        HttpRequest poll;
        poll.url = apiUrl + "/api/matchmaking/status";
        poll.headers = {{"Authorization", botTestBearer(token)}, {"Content-Type", "application/json"}};
        // A transport error is not caught here: it ends the run.
        QCoro::Task<HttpResponse> responseSent = sendHttpRequest(*net, std::move(poll));
        HttpResponse response = co_await std::move(responseSent);
        ensureShown(alive);
        // A failed status uses up one attempt, and the loop goes on after the next wait.
        if (response.statusCode != 200)
            continue;
        const Json reply = parseJsonText(response.body, "queue status");
        online_reply::object(reply, "queue status");
        const auto status = reply.find("status");
        // A missing or non-text status becomes an empty word, which fits neither branch below and
        // leads to another attempt.
        const std::string word = status != reply.end() && status->is_string() ? status->get<std::string>() : "";
        if (word == "matched") {
            const auto match = reply.find("match");
            if (match != reply.end() && match->is_object())
                co_return *match;
            addLog("WARNING: matched status but no match data, retrying...");
        } else if (word == "not_in_queue") {
            // Nothing rejoins the queue here; polling continues until the attempts run out.
            addLog("WARNING: not in queue, re-joining may be needed");
        }
    }
    // The 60s is fixed text, so a change to kPollTries or kPollPeriodMs needs a matching change
    // here.
    throw OnlineBotTestFailure("Matchmaking timeout (60s)");
}

} // namespace zd
