#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace zd::dev_online {

// The least PBKDF2 iteration count the service accepts (tests use it to stay fast).
inline constexpr int kMinHashIterations = 1000;
inline constexpr int kDefaultHashIterations = 310000;

// A password's slow salted hash: PBKDF2-HMAC-SHA256 over a 16-byte random salt.
QByteArray hashPassword(const std::string& password, const QByteArray& salt, int iterations);
QByteArray newSalt();
// Compares in time that depends on the lengths only.
bool equalInConstantTime(const QByteArray& left, const QByteArray& right);
// 32 random bytes as base64url text, and the SHA-256 under which a token is kept.
std::string newToken();
std::string tokenDigest(const std::string& token);

// A password's hash as it is stored, with what it takes to compute it again.
struct PasswordHash {
    QByteArray salt;
    QByteArray hash;
    int iterations = 0;
};

// What a login needs of an account before its password is hashed.
struct LoginRecord {
    int64_t accountId = 0;
    PasswordHash stored;
};

struct Account {
    int64_t id = 0;
    std::string username;
    std::string email;
    int64_t currentElo = 1000;
    int64_t peakElo = 1000;
    int64_t totalMatchesPlayed = 0;
    int64_t totalWins = 0;
    int64_t totalLosses = 0;
};

// One finished rated room as the matches table keeps it.
struct MatchRecord {
    std::string roomId;
    int64_t player1AccountId = 0;
    int64_t player2AccountId = 0;
    // 1 or 2 for the winning side, 0 for a draw.
    int winner = 0;
    std::string reason;
    int64_t player1Change = 0;
    int64_t player2Change = 0;
    // Seconds since the epoch.
    int64_t startedAt = 0;
    int64_t endedAt = 0;
};

struct StoredDeck {
    int64_t id = 0;
    std::string name;
    int64_t cardCount = 0;
};

// The service's one SQLite file: accounts, tokens (kept as their digest only) and decks. Every
// statement binds its values; each request's writes run in one transaction.
class OnlineStore {
public:
    static constexpr int kSchemaVersion = 1;

    // Opens or creates "<dataDir>/dev_online_service.sqlite"; throws std::exception on failure.
    OnlineStore(const std::string& dataDir, int hashIterations);
    ~OnlineStore();

    // The new account's id, or nothing when the name is taken (ignoring case). Hashes on the
    // calling thread; the service's requests hash on its pool and give the hash.
    std::optional<int64_t> createAccount(const std::string& username, const std::string& email,
                                         const std::string& password);
    std::optional<int64_t> createAccount(const std::string& username, const std::string& email,
                                         const PasswordHash& password);
    bool usernameTaken(const std::string& username);
    // The account whose name (ignoring case) and password match. One hash is computed either way.
    std::optional<Account> checkLogin(const std::string& username, const std::string& password);
    // The stored hash of the account of that name (ignoring case), when there is one.
    std::optional<LoginRecord> loginRecord(const std::string& username);
    // The salt and cost a login of an unknown name hashes with, so that it costs the same.
    PasswordHash unknownNameHash() const { return PasswordHash{m_dummySalt, {}, m_hashIterations}; }
    // A fresh salt and the cost of a new password.
    PasswordHash newPasswordHash() const { return PasswordHash{newSalt(), {}, m_hashIterations}; }
    std::optional<Account> account(int64_t id);
    // The password hash and salt stored for an account (tests check they differ between accounts).
    std::optional<std::pair<QByteArray, QByteArray>> storedHash(int64_t id);

    // Issues a token for the account valid until expiresAt (seconds since the epoch).
    std::string issueToken(int64_t accountId, int64_t expiresAt);
    // The account a token belongs to, when it is known and not expired at now.
    std::optional<int64_t> tokenOwner(const std::string& token, int64_t now);
    // Deletes the tokens expired at now; answers how many.
    int pruneExpiredTokens(int64_t now);
    // The rows of the tokens table (tests).
    int64_t tokenCount();

    std::vector<StoredDeck> decks(int64_t accountId);
    int64_t createDeck(int64_t accountId, const nlohmann::ordered_json& deck);
    // The deck as it was uploaded (checked then), when it is the account's.
    std::optional<nlohmann::ordered_json> deckBody(int64_t accountId, int64_t deckId);
    // False when the deck is unknown or belongs to another account.
    bool updateDeck(int64_t accountId, int64_t deckId, const nlohmann::ordered_json& deck);

    // Writes both accounts' new ratings and tallies and the room's row, in one transaction:
    // each account's rating moves by its change, its peak follows, a win or a loss is counted
    // and so is the match. Unrated, only the row is written, with no changes.
    void recordMatch(const MatchRecord& record, bool rated = true);
    // The rows ended after since (seconds since the epoch) between the two accounts, in either
    // seat, that changed a rating.
    int64_t ratingChangesBetween(int64_t first, int64_t second, int64_t since);
    // The rows of the matches table, oldest first (tests).
    std::vector<MatchRecord> matches();

private:
    std::unique_ptr<SQLite::Database> m_db;
    int m_hashIterations;
    QByteArray m_dummySalt;
};

} // namespace zd::dev_online
