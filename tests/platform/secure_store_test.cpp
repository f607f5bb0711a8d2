/*
 * Runs one script of reads, writes and a removal against a secret store, first on a memory store
 * directly and then through the process-wide instance.
 */
#include "platform/secure_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

// The steps build on each other and need a store without this key; the final removal leaves it
// that way again.
QCoro::Task<void> roundTrip(SecureStore& store) {
    EXPECT_EQ(co_await store.read("auth_token"), std::nullopt);
    EXPECT_TRUE(co_await store.write("auth_token", "t0k3n"));
    EXPECT_EQ(co_await store.read("auth_token"), std::optional<std::string>("t0k3n"));
    EXPECT_EQ(co_await store.read("auth_token"), std::optional<std::string>("t0k3n")) << "a read leaves it stored";
    EXPECT_TRUE(co_await store.write("auth_token", "next"));
    EXPECT_EQ(co_await store.read("auth_token"), std::optional<std::string>("next"));
    EXPECT_TRUE(co_await store.remove("auth_token"));
    EXPECT_EQ(co_await store.read("auth_token"), std::nullopt);
}

TEST(SecureStore, MemoryStoreKeepsSecretsForTheRunOnly) {
    MemorySecureStore store;
    test::runTask(roundTrip(store));
    EXPECT_FALSE(store.persists());
}

TEST(SecureStore, ProcessStoreCanBeReplaced) {
    SecureStore::setInstance(std::make_unique<MemorySecureStore>());
    test::runTask(roundTrip(SecureStore::instance()));
    // Takes the test's store out again, so that later tests do not share it.
    SecureStore::setInstance(nullptr);
}

} // namespace
} // namespace zd
