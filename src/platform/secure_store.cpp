/*
 * Keeps secrets under string keys, either in a plain map or in the system keychain. A keychain
 * operation starts a job and suspends its coroutine until the job has finished. The first read or
 * write that fails for a reason other than a missing entry switches the store to its map, and
 * nothing here switches it back. One process-wide store is reached through instance().
 */
#include "platform/secure_store.h"

#include "platform/log.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace zd {

namespace {
std::unique_ptr<SecureStore>& globalStore() {
    static std::unique_ptr<SecureStore> store;
    return store;
}
} // namespace

SecureStore& SecureStore::instance() {
    auto& store = globalStore();
    if (!store) {
        store = std::make_unique<KeychainSecureStore>();
    }
    return *store;
}

// The old store is destroyed here, so no reference to it and no operation waiting on it may be
// left. After a null store the next instance() makes a keychain store.
void SecureStore::setInstance(std::unique_ptr<SecureStore> store) { globalStore() = std::move(store); }

QCoro::Task<std::optional<std::string>> MemorySecureStore::read(std::string key) {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        co_return std::nullopt;
    }
    // A new value: QCoro's co_return moves from an lvalue it is handed, which would empty the store.
    co_return std::optional<std::string>(it->second);
}

QCoro::Task<bool> MemorySecureStore::write(std::string key, std::string value) {
    m_values[key] = std::move(value);
    co_return true;
}

QCoro::Task<bool> MemorySecureStore::remove(std::string key) {
    m_values.erase(key);
    co_return true;
}

KeychainSecureStore::KeychainSecureStore(std::string service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<std::string>> KeychainSecureStore::read(std::string key) {
    if (!m_keychainWorks) {
        co_return co_await m_memory.read(key);
    }
    QKeychain::ReadPasswordJob job(QString::fromStdString(m_service));
    // The job is a local of the coroutine, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setKey(QString::fromStdString(key));
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    // A missing entry is an ordinary answer and leaves the keychain in use.
    if (job.error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job.error() != QKeychain::NoError) {
        logLine("[SecureStore] Keychain unavailable; secrets are kept for this run only");
        m_keychainWorks = false;
        co_return co_await m_memory.read(key);
    }
    co_return job.textData().toStdString();
}

QCoro::Task<bool> KeychainSecureStore::write(std::string key, std::string value) {
    if (m_keychainWorks) {
        QKeychain::WritePasswordJob job(QString::fromStdString(m_service));
        job.setAutoDelete(false);
        job.setKey(QString::fromStdString(key));
        job.setTextData(QString::fromStdString(value));
        job.start();
        co_await qCoro(&job, &QKeychain::Job::finished);
        if (job.error() == QKeychain::NoError) {
            co_return true;
        }
        logLine("[SecureStore] Keychain unavailable; secrets are kept for this run only");
        m_keychainWorks = false;
    }
    // The job got copies of both strings, so they are still whole here. The answer is true
    // although the secret now lasts for this run only; persists() tells the difference.
    co_await m_memory.write(std::move(key), std::move(value));
    co_return true;
}

QCoro::Task<bool> KeychainSecureStore::remove(std::string key) {
    // The copy in memory goes whatever the keychain answers afterwards.
    co_await m_memory.remove(key);
    if (!m_keychainWorks) {
        co_return true;
    }
    QKeychain::DeletePasswordJob job(QString::fromStdString(m_service));
    job.setAutoDelete(false);
    job.setKey(QString::fromStdString(key));
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    // Removing an absent entry succeeds. Another error answers false but does not switch the store
    // to memory.
    co_return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

} // namespace zd
