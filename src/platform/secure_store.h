#pragma once

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zd {

// Where secrets (the online token and user id) live. There is never a plaintext file: an
// implementation that cannot reach a keychain keeps the secret in memory for this run and
// says so through persists().
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<std::string>> read(std::string key) = 0;
    virtual QCoro::Task<bool> write(std::string key, std::string value) = 0;
    virtual QCoro::Task<bool> remove(std::string key) = 0;
    // False when secrets written now will be forgotten when the program ends.
    virtual bool persists() const = 0;

    static SecureStore& instance();
    // Replaces the process-wide store (tests install a MemorySecureStore).
    static void setInstance(std::unique_ptr<SecureStore> store);
};

class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<std::string>> read(std::string key) override;
    QCoro::Task<bool> write(std::string key, std::string value) override;
    QCoro::Task<bool> remove(std::string key) override;
    bool persists() const override { return false; }

private:
    std::map<std::string, std::string> m_values;
};

// The platform's credential store through QtKeychain.
class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(std::string service = "ZerithDromen");
    QCoro::Task<std::optional<std::string>> read(std::string key) override;
    QCoro::Task<bool> write(std::string key, std::string value) override;
    QCoro::Task<bool> remove(std::string key) override;
    bool persists() const override { return m_keychainWorks; }

private:
    std::string m_service;
    bool m_keychainWorks = true;
    MemorySecureStore m_memory; // holds secrets for this run when no keychain answers
};

} // namespace zd
