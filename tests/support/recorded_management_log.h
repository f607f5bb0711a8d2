#pragma once

// A process-wide management log client whose service end records the message of every log
// line it is sent, for tests of what screens report. Engine and screen tests only (it needs the
// engine's management log client).

#include "services/management_log_client.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zd::test {

class RecordedManagementLog {
public:
    // timers: where the client's own timers run (a manual clock keeps its pings from firing).
    explicit RecordedManagementLog(TimerSource& timers) {
        ManagementLogClient::Options options;
        options.serviceId = "zerith_dromen_client";
        options.serviceName = "Zerith Dromen Client";
        auto client = std::make_unique<ManagementLogClient>(options, timers);
        client->connector = [this](std::string) -> QCoro::Task<std::unique_ptr<WebSocketWrapper>> {
            co_return std::make_unique<Socket>(&m_lines, &m_levels);
        };
        ManagementLogClient* raw = client.get();
        setManagementLogClient(std::move(client));
        runTask(raw->connect());
        clear();
    }
    ~RecordedManagementLog() { setManagementLogClient(nullptr); }
    RecordedManagementLog(const RecordedManagementLog&) = delete;
    RecordedManagementLog& operator=(const RecordedManagementLog&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }
    // The level each line was sent at, in the same order.
    const std::vector<std::string>& levels() const { return m_levels; }
    void clear() {
        m_lines.clear();
        m_levels.clear();
    }
    int count(const std::string& line) const {
        return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), line));
    }

private:
    class Socket : public WebSocketWrapper {
    public:
        Socket(std::vector<std::string>* lines, std::vector<std::string>* levels) : m_lines(lines), m_levels(levels) {}
        void add(const std::string& text) override {
            const auto frame = nlohmann::ordered_json::parse(text);
            if (frame.value("type", "") == "log") {
                m_lines->push_back(frame.value("message", ""));
                m_levels->push_back(frame.value("level", ""));
            }
        }
        void listen(std::function<void(const WebSocketFrame&)>, std::function<void()>,
                    std::function<void(const std::string&)>) override {}
        QCoro::Task<void> close() override { co_return; }

    private:
        std::vector<std::string>* m_lines;
        std::vector<std::string>* m_levels;
    };

    std::vector<std::string> m_lines;
    std::vector<std::string> m_levels;
};

} // namespace zd::test
