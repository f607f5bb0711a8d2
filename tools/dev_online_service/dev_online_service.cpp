#include "dev_online_service.h"

#include "online_store.h"

#include "models/card_model.h"
#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <charconv>

namespace zd::dev_online {

namespace {

using Json = nlohmann::ordered_json;
using Status = QHttpServerResponse::StatusCode;

QHttpServerResponse reply(const Json& body, Status status = Status::Ok) {
    return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArray::fromStdString(body.dump()), status);
}

QHttpServerResponse errorReply(const std::string& text, Status status) { return reply(Json{{"error", text}}, status); }

QHttpServerResponse unauthorized() { return errorReply("Unauthorized", Status::Unauthorized); }

// The request's body as a JSON object, or the reply that refuses it.
std::optional<QHttpServerResponse> readBody(const QHttpServerRequest& request, Json& body) {
    const QByteArray data = request.body();
    if (data.size() > kMaxRequestBytes)
        return errorReply("Request too large", Status::PayloadTooLarge);
    auto parsed = tryParseJsonText(std::string_view(data.constData(), size_t(data.size())), "request");
    if (!parsed || !parsed->is_object())
        return errorReply("Body must be a JSON object", Status::BadRequest);
    body = std::move(*parsed);
    return std::nullopt;
}

std::string textOf(const Json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool validUsername(const std::string& name) {
    static const QRegularExpression pattern(QStringLiteral("^[\\p{L}\\p{N}_.\\-]{3,32}$"));
    return pattern.match(QString::fromStdString(name)).hasMatch();
}

std::string rankTier(int64_t elo) {
    if (elo < 1100)
        return "Bronze";
    if (elo < 1300)
        return "Silver";
    if (elo < 1500)
        return "Gold";
    return "Platinum";
}

Json profileJson(const Account& account) {
    return Json{{"userId", std::to_string(account.id)},     {"username", account.username},
                {"displayName", account.username},          {"email", account.email},
                {"currentElo", account.currentElo},         {"peakElo", account.peakElo},
                {"rankTier", rankTier(account.currentElo)}, {"totalMatchesPlayed", account.totalMatchesPlayed},
                {"totalWins", account.totalWins},           {"totalLosses", account.totalLosses}};
}

// The failures of a body, by field, in the order the fields are checked.
class FieldErrors {
public:
    void add(const std::string& field, const std::string& text) {
        if (!m_errors.contains(field))
            m_errors[field] = Json::array();
        m_errors[field].push_back(text);
        m_texts.push_back(text);
    }
    bool empty() const { return m_texts.empty(); }
    QHttpServerResponse reply() const {
        std::string all;
        for (const auto& text : m_texts)
            all += (all.empty() ? "" : "; ") + text;
        return dev_online::reply(Json{{"error", all}, {"errors", m_errors}}, Status::BadRequest);
    }

private:
    Json m_errors = Json::object();
    std::vector<std::string> m_texts;
};

} // namespace

CardCatalogue CardCatalogue::fromAssets() {
    CardCatalogue catalogue;
    const AssetBundle& assets = AssetBundle::instance();
    for (const auto& path : assets.list("assets/cards/")) {
        if (!path.ends_with(".json"))
            continue;
        auto text = assets.loadString(path);
        if (!text)
            continue;
        try {
            const CardModel card = CardModel::fromJsonText(*text, path);
            if (card.isToken())
                continue;
            catalogue.known.insert(card.id);
            if (card.stats && card.stats->isHeroUnit)
                catalogue.champions.insert(card.id);
            if (card.stats && card.stats->is_castle)
                catalogue.castles.insert(card.id);
            if (card.isRelic())
                catalogue.relics.insert(card.id);
        } catch (const std::exception& error) {
            logTagged("DevOnline", std::string("Card file skipped: ") + error.what());
        }
    }
    return catalogue;
}

DevOnlineService::DevOnlineService(Options options, CardCatalogue cards)
    : m_options(std::move(options)), m_cards(std::move(cards)) {}

DevOnlineService::~DevOnlineService() = default;

int64_t DevOnlineService::now() const {
    return m_options.clock ? m_options.clock() : QDateTime::currentSecsSinceEpoch();
}

bool DevOnlineService::start(std::string* error) {
    try {
        m_store = std::make_unique<OnlineStore>(m_options.dataDir, m_options.hashIterations);
    } catch (const std::exception& failure) {
        if (error)
            *error = std::string("Cannot open the data folder: ") + failure.what();
        return false;
    }
    m_server = std::make_unique<QHttpServer>();
    addRoutes();
    m_port = m_server->listen(QHostAddress::LocalHost, m_options.apiPort);
    if (m_port == 0) {
        if (error)
            *error = "Cannot listen on 127.0.0.1:" + std::to_string(m_options.apiPort);
        return false;
    }
    logTagged("DevOnline", "API listening on http://127.0.0.1:" + std::to_string(m_port));
    return true;
}

void DevOnlineService::addRoutes() {
    using Method = QHttpServerRequest::Method;
    m_server->route("/api/auth/register", Method::Post,
                    [this](const QHttpServerRequest& request) { return registerAccount(request); });
    m_server->route("/api/auth/login", Method::Post,
                    [this](const QHttpServerRequest& request) { return login(request); });
    m_server->route("/api/auth/profile", Method::Get,
                    [this](const QHttpServerRequest& request) { return profile(request); });
    m_server->route("/api/decks", Method::Get | Method::Post,
                    [this](const QHttpServerRequest& request) { return decks(request); });
    m_server->route("/api/decks/<arg>", Method::Put, [this](const QString& id, const QHttpServerRequest& request) {
        return putDeck(id.toStdString(), request);
    });
    m_server->route("/api/matches/active", Method::Get,
                    [this](const QHttpServerRequest& request) { return activeMatch(request); });
    // Any other path or method still answers in JSON.
    m_server->setMissingHandler([](const QHttpServerRequest&, QHttpServerResponder&& responder) {
        responder.write(QByteArray::fromStdString(Json{{"error", "Not found"}}.dump()), "application/json",
                        QHttpServerResponder::StatusCode::NotFound);
    });
}

QHttpServerResponse DevOnlineService::registerAccount(const QHttpServerRequest& request) {
    Json body;
    if (auto refused = readBody(request, body))
        return std::move(*refused);
    const std::string username = textOf(body, "username");
    const std::string email = textOf(body, "email");
    const std::string password = textOf(body, "password");
    FieldErrors errors;
    if (!validUsername(username))
        errors.add("username", "Username must be 3 to 32 letters, digits, \"_\", \".\" or \"-\"");
    if (email.find('@') == std::string::npos)
        errors.add("email", "Email must contain \"@\"");
    if (QString::fromStdString(password).size() < 8)
        errors.add("password", "Password must be at least 8 characters");
    if (!errors.empty())
        return errors.reply();
    auto id = m_store->createAccount(username, email, password);
    if (!id)
        return errorReply("Username already taken", Status::Conflict);
    logTagged("DevOnline", "Registered account " + std::to_string(*id));
    const std::string token = m_store->issueToken(*id, now() + int64_t(m_options.tokenHours) * 3600);
    return reply(Json{{"token", token}, {"user", profileJson(*m_store->account(*id))}});
}

QHttpServerResponse DevOnlineService::login(const QHttpServerRequest& request) {
    Json body;
    if (auto refused = readBody(request, body))
        return std::move(*refused);
    auto account = m_store->checkLogin(textOf(body, "username"), textOf(body, "password"));
    if (!account)
        return errorReply("Invalid username or password", Status::Unauthorized);
    const std::string token = m_store->issueToken(account->id, now() + int64_t(m_options.tokenHours) * 3600);
    return reply(Json{{"token", token}, {"user", profileJson(*account)}});
}

namespace {

std::optional<int64_t> bearerOwner(OnlineStore& store, const QHttpServerRequest& request, int64_t now) {
    const QByteArray header = request.value("Authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    const std::string token = header.mid(7).trimmed().toStdString();
    if (token.empty())
        return std::nullopt;
    return store.tokenOwner(token, now);
}

} // namespace

QHttpServerResponse DevOnlineService::profile(const QHttpServerRequest& request) {
    auto owner = bearerOwner(*m_store, request, now());
    if (!owner)
        return unauthorized();
    auto account = m_store->account(*owner);
    if (!account)
        return unauthorized();
    return reply(profileJson(*account));
}

namespace {

// The deck of a request body, checked against the cards; the errors name each field.
std::optional<Json> checkedDeck(const Json& body, const CardCatalogue& cards, FieldErrors& errors) {
    Json deck = Json::object();
    const auto name = body.find("deckName");
    const std::size_t nameLength =
        name != body.end() && name->is_string() ? size_t(QString::fromStdString(name->get<std::string>()).size()) : 0;
    if (nameLength < 1 || nameLength > 100)
        errors.add("deckName", "Deck name must be 1 to 100 characters");
    else
        deck["deckName"] = *name;

    const auto ids = body.find("cardIds");
    if (ids == body.end() || !ids->is_array()) {
        errors.add("cardIds", "cardIds must be a list of card ids");
    } else if (ids->size() < 60 || ids->size() > 100) {
        errors.add("cardIds", "A deck needs 60 to 100 cards (has " + std::to_string(ids->size()) + ")");
    } else {
        for (const auto& id : *ids) {
            if (!id.is_string() || !cards.known.contains(id.get<std::string>())) {
                errors.add("cardIds", "Unknown card: " + (id.is_string() ? id.get<std::string>() : id.dump()));
                break;
            }
        }
        deck["cardIds"] = *ids;
    }
    const std::string king = textOf(body, "kingCardId");
    if (!cards.champions.contains(king))
        errors.add("kingCardId", "Not a champion: " + king);
    else
        deck["kingCardId"] = king;
    const std::string castle = textOf(body, "castleCardId");
    if (!cards.castles.contains(castle))
        errors.add("castleCardId", "Not a castle: " + castle);
    else
        deck["castleCardId"] = castle;
    Json relics = Json::array();
    if (auto found = body.find("relicCardIds"); found != body.end() && !found->is_null()) {
        if (!found->is_array() || found->size() > 100) {
            errors.add("relicCardIds", "relicCardIds must be a list of relic ids");
        } else {
            for (const auto& id : *found) {
                if (!id.is_string() || !cards.relics.contains(id.get<std::string>())) {
                    errors.add("relicCardIds", "Not a relic: " + (id.is_string() ? id.get<std::string>() : id.dump()));
                    break;
                }
                relics.push_back(id);
            }
        }
    }
    deck["relicCardIds"] = relics;
    if (!errors.empty())
        return std::nullopt;
    return deck;
}

} // namespace

QHttpServerResponse DevOnlineService::decks(const QHttpServerRequest& request) {
    auto owner = bearerOwner(*m_store, request, now());
    if (!owner)
        return unauthorized();
    if (request.method() == QHttpServerRequest::Method::Get) {
        Json list = Json::array();
        for (const auto& deck : m_store->decks(*owner)) {
            list.push_back(
                Json{{"deckId", std::to_string(deck.id)}, {"deckName", deck.name}, {"cardCount", deck.cardCount}});
        }
        return reply(list);
    }
    Json body;
    if (auto refused = readBody(request, body))
        return std::move(*refused);
    FieldErrors errors;
    auto deck = checkedDeck(body, m_cards, errors);
    if (!deck)
        return errors.reply();
    const int64_t id = m_store->createDeck(*owner, *deck);
    return reply(Json{{"deckId", std::to_string(id)}}, Status::Created);
}

QHttpServerResponse DevOnlineService::putDeck(const std::string& id, const QHttpServerRequest& request) {
    auto owner = bearerOwner(*m_store, request, now());
    if (!owner)
        return unauthorized();
    int64_t deckId = 0;
    const auto [end, problem] = std::from_chars(id.data(), id.data() + id.size(), deckId);
    const bool numeric = problem == std::errc() && end == id.data() + id.size() && deckId > 0;
    Json body;
    if (auto refused = readBody(request, body))
        return std::move(*refused);
    FieldErrors errors;
    auto deck = checkedDeck(body, m_cards, errors);
    if (!deck)
        return errors.reply();
    if (!numeric || !m_store->updateDeck(*owner, deckId, *deck))
        return errorReply("Deck not found", Status::NotFound);
    return reply(Json{{"deckId", id}});
}

QHttpServerResponse DevOnlineService::activeMatch(const QHttpServerRequest& request) {
    if (!bearerOwner(*m_store, request, now()))
        return unauthorized();
    return reply(Json{{"hasActiveGame", false}});
}

} // namespace zd::dev_online
