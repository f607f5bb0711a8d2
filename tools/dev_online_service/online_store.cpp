/*
 * Keeps accounts, login tokens, decks and match results in one SQLite database, and makes the
 * salts, password hashes and tokens that go into it. The constructor has to succeed first: it
 * checks the schema version and creates the tables that the other methods query. A login goes from
 * the case-folded name to the stored salt and cost, then to a fresh hash, and only on a match to
 * the account row. Writes open a transaction that rolls back unless it reaches its commit, so an
 * exception or an early return leaves no partial change.
 */
#include "online_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace zd::dev_online {

namespace {

// Uses the system's generator rather than a seeded sequence, because salts and login tokens both
// come from here and must not be predictable.
QByteArray randomBytes(int count) {
    QByteArray bytes(count, '\0');
    for (int i = 0; i < count; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// The form in which names are compared: "Anna" and "ANNA" both become "anna". Writing and looking
// up must both go through it, or a stored account would not be found.
std::string usernameKey(const std::string& username) {
    return QString::fromStdString(username).toCaseFolded().toStdString();
}

// Reads by position, so the statement must select exactly the columns of kAccountColumns in that
// order and must already stand on a row.
Account readAccount(SQLite::Statement& row) {
    Account account;
    account.id = row.getColumn(0).getInt64();
    account.username = row.getColumn(1).getString();
    account.email = row.getColumn(2).getString();
    account.currentElo = row.getColumn(3).getInt64();
    account.peakElo = row.getColumn(4).getInt64();
    account.totalMatchesPlayed = row.getColumn(5).getInt64();
    account.totalWins = row.getColumn(6).getInt64();
    account.totalLosses = row.getColumn(7).getInt64();
    return account;
}

// Copies the bytes, since the column's pointer is good only until its statement steps on or is
// destroyed.
QByteArray blobOf(const SQLite::Column& column) {
    return QByteArray(static_cast<const char*>(column.getBlob()), column.getBytes());
}

// The order is tied to the column numbers in readAccount; a column added in the middle shifts all
// those after it.
constexpr const char* kAccountColumns =
    "id, username, email, current_elo, peak_elo, total_matches_played, total_wins, total_losses";

} // namespace

// The 32 bytes asked for are exactly one SHA-256 output. Salt and iterations must be the ones
// stored with the account, otherwise the right password gives a different hash.
QByteArray hashPassword(const std::string& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray::fromStdString(password), salt,
                                              iterations, 32);
}

QByteArray newSalt() { return randomBytes(16); }

bool equalInConstantTime(const QByteArray& left, const QByteArray& right) {
    if (left.size() != right.size())
        return false;
    // Collects the differing bits of all bytes instead of stopping at the first mismatch, so the
    // time taken does not tell how many leading bytes were right. One pair such as 0x41 and 0x43
    // leaves 0x02 set, and no later byte can clear it.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < left.size(); ++i)
        difference |= static_cast<unsigned char>(left[i] ^ right[i]);
    return difference == 0;
}

// 32 bytes make 43 characters once the padding is left off, all of them usable in a URL or header
// without escaping.
std::string newToken() {
    return randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

// Unsalted on purpose of lookup: the same token has to give the same 64 hex digits each time to be
// found by primary key. A fast hash is enough here because a token is 32 random bytes, not a
// password that can be guessed.
std::string tokenDigest(const std::string& token) {
    return QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256).toHex().toStdString();
}

OnlineStore::OnlineStore(const std::string& dataDir, int hashIterations)
    : m_hashIterations(hashIterations), m_dummySalt(newSalt()) {
    // Checked before anything touches the disk, so a bad setting creates neither directory nor
    // file.
    if (hashIterations < kMinHashIterations)
        throw std::runtime_error("too few hash iterations");
    if (!QDir().mkpath(QString::fromStdString(dataDir)))
        throw std::runtime_error("cannot create " + dataDir);
    m_db = std::make_unique<SQLite::Database>(dataDir + "/dev_online_service.sqlite",
                                              SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    m_db->exec("PRAGMA foreign_keys = ON");
    // Covers the version row and all tables, so a failure halfway leaves no half-made schema
    // behind.
    SQLite::Transaction transaction(*m_db);
    m_db->exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    SQLite::Statement version(*m_db, "SELECT version FROM schema_version");
    // A row means the file was set up before and its version must match exactly; no row means a
    // new file, which is stamped with the current version.
    if (version.executeStep()) {
        if (version.getColumn(0).getInt() != kSchemaVersion)
            throw std::runtime_error("unknown schema version");
    } else {
        SQLite::Statement insert(*m_db, "INSERT INTO schema_version (version) VALUES (?)");
        insert.bind(1, kSchemaVersion);
        insert.exec();
    }
    // IF NOT EXISTS leaves a table that is already there as it is. Editing a column list here
    // therefore does not change existing files, which would still pass the version check unless
    // kSchemaVersion is raised too.
    m_db->exec("CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL, "
               "username_key TEXT NOT NULL UNIQUE, email TEXT NOT NULL, password_salt BLOB NOT NULL, "
               "password_hash BLOB NOT NULL, hash_iterations INTEGER NOT NULL, current_elo INTEGER NOT NULL DEFAULT "
               "1000, peak_elo INTEGER NOT NULL DEFAULT 1000, total_matches_played INTEGER NOT NULL DEFAULT 0, "
               "total_wins INTEGER NOT NULL DEFAULT 0, total_losses INTEGER NOT NULL DEFAULT 0)");
    m_db->exec("CREATE TABLE IF NOT EXISTS tokens (token_digest TEXT PRIMARY KEY, account_id INTEGER NOT NULL "
               "REFERENCES accounts(id), expires_at INTEGER NOT NULL)");
    m_db->exec("CREATE TABLE IF NOT EXISTS decks (id INTEGER PRIMARY KEY AUTOINCREMENT, account_id INTEGER NOT NULL "
               "REFERENCES accounts(id), name TEXT NOT NULL, body TEXT NOT NULL, card_count INTEGER NOT NULL)");
    m_db->exec("CREATE TABLE IF NOT EXISTS matches (id INTEGER PRIMARY KEY AUTOINCREMENT, room_id TEXT NOT NULL, "
               "player1_account INTEGER NOT NULL REFERENCES accounts(id), player2_account INTEGER NOT NULL "
               "REFERENCES accounts(id), winner INTEGER NOT NULL, reason TEXT NOT NULL, player1_change INTEGER NOT "
               "NULL, player2_change INTEGER NOT NULL, started_at INTEGER NOT NULL, ended_at INTEGER NOT NULL)");
    transaction.commit();
}

// Defined here, where SQLite::Database is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
OnlineStore::~OnlineStore() = default;

std::optional<int64_t> OnlineStore::createAccount(const std::string& username, const std::string& email,
                                                  const std::string& password) {
    // Brings the salt and cost with an empty hash, which the next line fills in. The slow hashing
    // is done before the other overload opens its transaction, so the database is not held
    // meanwhile.
    PasswordHash hash = newPasswordHash();
    hash.hash = hashPassword(password, hash.salt, hash.iterations);
    return createAccount(username, email, hash);
}

bool OnlineStore::usernameTaken(const std::string& username) {
    SQLite::Statement taken(*m_db, "SELECT 1 FROM accounts WHERE username_key = ?");
    taken.bind(1, usernameKey(username));
    return taken.executeStep();
}

std::optional<int64_t> OnlineStore::createAccount(const std::string& username, const std::string& email,
                                                  const PasswordHash& password) {
    // The name check and the insert share one transaction. The UNIQUE username_key backs the
    // check: a duplicate that got past it would make the insert throw instead of creating a second
    // account.
    SQLite::Transaction transaction(*m_db);
    if (usernameTaken(username))
        return std::nullopt;
    SQLite::Statement insert(*m_db, "INSERT INTO accounts (username, username_key, email, password_salt, "
                                    "password_hash, hash_iterations) VALUES (?, ?, ?, ?, ?, ?)");
    // The name is kept as typed for display, next to its folded key for comparing.
    insert.bind(1, username);
    insert.bind(2, usernameKey(username));
    insert.bind(3, email);
    insert.bind(4, password.salt.constData(), int(password.salt.size()));
    insert.bind(5, password.hash.constData(), int(password.hash.size()));
    // Stored per account, so raising the configured cost later does not lock out accounts hashed
    // with the old one.
    insert.bind(6, password.iterations);
    insert.exec();
    const int64_t id = m_db->getLastInsertRowid();
    transaction.commit();
    return id;
}

std::optional<LoginRecord> OnlineStore::loginRecord(const std::string& username) {
    SQLite::Statement query(*m_db, "SELECT password_salt, password_hash, hash_iterations, id FROM accounts WHERE "
                                   "username_key = ?");
    query.bind(1, usernameKey(username));
    if (!query.executeStep())
        return std::nullopt;
    LoginRecord record;
    record.stored.salt = blobOf(query.getColumn(0));
    record.stored.hash = blobOf(query.getColumn(1));
    record.stored.iterations = query.getColumn(2).getInt();
    record.accountId = query.getColumn(3).getInt64();
    return record;
}

std::optional<Account> OnlineStore::checkLogin(const std::string& username, const std::string& password) {
    const std::optional<LoginRecord> record = loginRecord(username);
    // An unknown name costs the same hash as a wrong password.
    const PasswordHash with = record ? record->stored : unknownNameHash();
    const QByteArray hash = hashPassword(password, with.salt, with.iterations);
    // The missing record is tested first, because the right side reads through it. An unknown name
    // and a wrong password both answer nothing, so the caller cannot tell them apart.
    if (!record || !equalInConstantTime(hash, record->stored.hash))
        return std::nullopt;
    return account(record->accountId);
}

std::optional<Account> OnlineStore::account(int64_t id) {
    // Only the fixed column list is joined into the text; the id is bound like any other value.
    SQLite::Statement query(*m_db, std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?");
    query.bind(1, id);
    if (!query.executeStep())
        return std::nullopt;
    return readAccount(query);
}

std::optional<std::pair<QByteArray, QByteArray>> OnlineStore::storedHash(int64_t id) {
    SQLite::Statement query(*m_db, "SELECT password_hash, password_salt FROM accounts WHERE id = ?");
    query.bind(1, id);
    if (!query.executeStep())
        return std::nullopt;
    return std::make_pair(blobOf(query.getColumn(0)), blobOf(query.getColumn(1)));
}

// The returned text is the only copy of the token, as the table receives just its digest; a lost
// token cannot be read back. An account id that does not exist makes the insert throw through the
// foreign key.
std::string OnlineStore::issueToken(int64_t accountId, int64_t expiresAt) {
    const std::string token = newToken();
    SQLite::Transaction transaction(*m_db);
    SQLite::Statement insert(*m_db, "INSERT INTO tokens (token_digest, account_id, expires_at) VALUES (?, ?, ?)");
    insert.bind(1, tokenDigest(token));
    insert.bind(2, accountId);
    insert.bind(3, expiresAt);
    insert.exec();
    transaction.commit();
    return token;
}

std::optional<int64_t> OnlineStore::tokenOwner(const std::string& token, int64_t now) {
    SQLite::Statement query(*m_db, "SELECT account_id, expires_at FROM tokens WHERE token_digest = ?");
    query.bind(1, tokenDigest(token));
    if (!query.executeStep())
        return std::nullopt;
    // The expiry second itself is already too late: a token with expiresAt 1000 works at 999 and
    // is refused at 1000. pruneExpiredTokens uses the same bound, so it deletes no token that
    // would still be accepted here.
    if (query.getColumn(1).getInt64() <= now)
        return std::nullopt;
    return query.getColumn(0).getInt64();
}

int OnlineStore::pruneExpiredTokens(int64_t now) {
    SQLite::Transaction transaction(*m_db);
    SQLite::Statement remove(*m_db, "DELETE FROM tokens WHERE expires_at <= ?");
    remove.bind(1, now);
    const int removed = remove.exec();
    transaction.commit();
    return removed;
}

int64_t OnlineStore::tokenCount() {
    SQLite::Statement query(*m_db, "SELECT COUNT(*) FROM tokens");
    // COUNT(*) gives one row even for an empty table, so the result of the step needs no check.
    query.executeStep();
    return query.getColumn(0).getInt64();
}

// Lists decks in the order they were created, as ids only grow, and reads the stored name and
// count so that no body has to be parsed.
std::vector<StoredDeck> OnlineStore::decks(int64_t accountId) {
    SQLite::Statement query(*m_db, "SELECT id, name, card_count FROM decks WHERE account_id = ? ORDER BY id");
    query.bind(1, accountId);
    std::vector<StoredDeck> decks;
    while (query.executeStep()) {
        decks.push_back({query.getColumn(0).getInt64(), query.getColumn(1).getString(), query.getColumn(2).getInt64()});
    }
    return decks;
}

int64_t OnlineStore::createDeck(int64_t accountId, const nlohmann::ordered_json& deck) {
    SQLite::Transaction transaction(*m_db);
    SQLite::Statement insert(*m_db, "INSERT INTO decks (account_id, name, body, card_count) VALUES (?, ?, ?, ?)");
    insert.bind(1, accountId);
    // Name and card count are taken out of the body into their own columns. A deck without
    // "deckName" or "cardIds", or with a name that is not text, throws here and the transaction
    // rolls back, so callers should check the deck first.
    insert.bind(2, deck.at("deckName").get<std::string>());
    insert.bind(3, deck.dump());
    insert.bind(4, int64_t(deck.at("cardIds").size()));
    insert.exec();
    const int64_t id = m_db->getLastInsertRowid();
    transaction.commit();
    return id;
}

std::optional<nlohmann::ordered_json> OnlineStore::deckBody(int64_t accountId, int64_t deckId) {
    // Asking for the owner in the query makes another account's deck look the same as one that
    // does not exist.
    SQLite::Statement query(*m_db, "SELECT body FROM decks WHERE id = ? AND account_id = ?");
    query.bind(1, deckId);
    query.bind(2, accountId);
    if (!query.executeStep())
        return std::nullopt;
    // With exceptions turned off, unreadable text gives a discarded value, which is not an object
    // and so ends as nothing below.
    auto body = nlohmann::ordered_json::parse(query.getColumn(0).getString(), nullptr, false);
    if (!body.is_object())
        return std::nullopt;
    return body;
}

int64_t OnlineStore::ratingChangesBetween(int64_t first, int64_t second, int64_t since) {
    SQLite::Statement query(*m_db, "SELECT COUNT(*) FROM matches WHERE ((player1_account = ? AND player2_account = ?) "
                                   "OR (player1_account = ? AND player2_account = ?)) AND ended_at > ? AND "
                                   "(player1_change != 0 OR player2_change != 0)");
    // The two ids are bound twice with the seats swapped, so a match counts whichever of them was
    // player 1.
    query.bind(1, first);
    query.bind(2, second);
    query.bind(3, second);
    query.bind(4, first);
    query.bind(5, since);
    query.executeStep();
    return query.getColumn(0).getInt64();
}

void OnlineStore::recordMatch(const MatchRecord& record, bool rated) {
    SQLite::Transaction transaction(*m_db);
    // Applies one side's result; side is 1 or 2, matching the values of winner. SQL reads
    // current_elo as it was before the update in both places, so 1000 with a change of +16 gives
    // 1016 and a peak of 1016, while -16 gives 984 and leaves a peak of 1000.
    const auto update = [this, &record](int64_t accountId, int64_t change, int side) {
        SQLite::Statement statement(
            *m_db, "UPDATE accounts SET current_elo = current_elo + ?, peak_elo = MAX(peak_elo, current_elo + ?), "
                   "total_wins = total_wins + ?, total_losses = total_losses + ?, total_matches_played = "
                   "total_matches_played + 1 WHERE id = ?");
        statement.bind(1, change);
        statement.bind(2, change);
        statement.bind(3, record.winner == side ? 1 : 0);
        // A draw has winner 0 and adds neither a win nor a loss, though the match is still
        // counted.
        statement.bind(4, record.winner != 0 && record.winner != side ? 1 : 0);
        statement.bind(5, accountId);
        statement.exec();
    };
    if (rated) {
        update(record.player1AccountId, record.player1Change, 1);
        update(record.player2AccountId, record.player2Change, 2);
    }
    SQLite::Statement insert(*m_db, "INSERT INTO matches (room_id, player1_account, player2_account, winner, reason, "
                                    "player1_change, player2_change, started_at, ended_at) VALUES (?, ?, ?, ?, ?, ?, "
                                    "?, ?, ?)");
    insert.bind(1, record.roomId);
    insert.bind(2, record.player1AccountId);
    insert.bind(3, record.player2AccountId);
    insert.bind(4, record.winner);
    insert.bind(5, record.reason);
    // Zeros for an unrated match keep its row out of ratingChangesBetween, even if the record came
    // with changes.
    insert.bind(6, rated ? record.player1Change : 0);
    insert.bind(7, rated ? record.player2Change : 0);
    insert.bind(8, record.startedAt);
    insert.bind(9, record.endedAt);
    insert.exec();
    transaction.commit();
}

std::vector<MatchRecord> OnlineStore::matches() {
    SQLite::Statement query(*m_db, "SELECT room_id, player1_account, player2_account, winner, reason, player1_change, "
                                   "player2_change, started_at, ended_at FROM matches ORDER BY id");
    std::vector<MatchRecord> rows;
    while (query.executeStep()) {
        MatchRecord row;
        row.roomId = query.getColumn(0).getString();
        row.player1AccountId = query.getColumn(1).getInt64();
        row.player2AccountId = query.getColumn(2).getInt64();
        row.winner = query.getColumn(3).getInt();
        row.reason = query.getColumn(4).getString();
        row.player1Change = query.getColumn(5).getInt64();
        row.player2Change = query.getColumn(6).getInt64();
        row.startedAt = query.getColumn(7).getInt64();
        row.endedAt = query.getColumn(8).getInt64();
        rows.push_back(std::move(row));
    }
    return rows;
}

bool OnlineStore::updateDeck(int64_t accountId, int64_t deckId, const nlohmann::ordered_json& deck) {
    SQLite::Transaction transaction(*m_db);
    SQLite::Statement update(*m_db,
                             "UPDATE decks SET name = ?, body = ?, card_count = ? WHERE id = ? AND account_id = ?");
    update.bind(1, deck.at("deckName").get<std::string>());
    update.bind(2, deck.dump());
    update.bind(3, int64_t(deck.at("cardIds").size()));
    update.bind(4, deckId);
    update.bind(5, accountId);
    // The id is the primary key, so at most one row can match. SQLite counts a matched row even
    // when its values stay the same, so saving an unchanged deck still answers true.
    const bool changed = update.exec() == 1;
    transaction.commit();
    return changed;
}

} // namespace zd::dev_online
