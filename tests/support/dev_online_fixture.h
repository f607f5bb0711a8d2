#pragma once

// The development online service started in this process on a free loopback port, over a
// temporary folder, with the process-wide AuthService pointed at it and an in-memory secure
// store. Every online test starts from here.

#include "config/app_mode_config.h"
#include "dev_online_service.h"
#include "online_store.h"
#include "platform/secure_store.h"
#include "services/auth_service.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace zd::test {

class DevOnlineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The development service speaks plain HTTP, which only a debug build's client sends.
        m_mode = AppModeConfig::current();
        AppModeConfig::initialize("debug");
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        dev_online::DevOnlineService::Options options;
        options.dataDir = m_serviceDir.path().toStdString();
        options.apiPort = 0;
        options.hashIterations = dev_online::kMinHashIterations;
        options.clock = [this] { return clockSeconds; };
        // The tests pair the queue themselves, at the clock they set.
        options.pairingPeriodMs = 0;
        // The game server on a free port too.
        options.gamePort = 0;
        adjustOptions(options);
        service = std::make_unique<dev_online::DevOnlineService>(options, cards());
        std::string error;
        ASSERT_TRUE(service->start(&error)) << error;
        ASSERT_GE(cards().known.size(), 40u) << "the card files beside the test program were not found";
        AuthService::resetForTesting(baseUrl());
    }

    void TearDown() override {
        AuthService::resetForTesting({});
        service.reset();
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        AppModeConfig::restore(m_mode);
    }

    // A test's own changes to the service's options, before it starts.
    virtual void adjustOptions(dev_online::DevOnlineService::Options&) {}

    // The game's cards, read once for the test program.
    static const dev_online::CardCatalogue& cards() {
        static const dev_online::CardCatalogue catalogue = dev_online::CardCatalogue::fromAssets();
        return catalogue;
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(service->apiPort()); }
    AuthService& auth() { return AuthService::instance(); }

    TempDataFolder dataFolder;
    int64_t clockSeconds = 1'800'000'000;
    QTemporaryDir m_serviceDir;
    std::unique_ptr<dev_online::DevOnlineService> service;
    AppMode m_mode = AppMode::debug;
};

} // namespace zd::test
