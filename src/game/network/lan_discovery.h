#pragma once

#include "platform/broadcast_stream.h"
#include "platform/timer_source.h"

#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QUdpSocket;

namespace zd {

// Where a LAN game listens and announces. The program uses the defaults; tests and the end-to-end
// harness bind 127.0.0.1, take free or injected ports and announce to 127.0.0.1, so that nothing
// they do ever reaches the network.
struct LanEndpoints {
    // The address the host's game server and the discovery socket bind: every IPv4 interface.
    std::string bindAddress = "0.0.0.0";
    // The WebSocket port of a hosted game; 0 lets the system pick one.
    int gamePort = 41235;
    // The UDP port announcements are sent to and heard on; 0 lets the system pick one.
    int discoveryPort = 41234;
    // Where announcements go.
    std::string announceAddress = "255.255.255.255";

    // The LAN settings a person keeps in the preferences: where announcements go and their port.
    static constexpr std::string_view kAnnounceAddressKey = "lan_announce_address";
    static constexpr std::string_view kDiscoveryPortKey = "lan_discovery_port";

    // The process-wide endpoints the screens use.
    static const LanEndpoints& current();
    static void setCurrent(LanEndpoints endpoints);

    // The base with the kept LAN settings in place of its announce address and port; a kept value
    // that does not pass its check below is passed over.
    static LanEndpoints withKeptSettings(LanEndpoints base);
    // Whether a typed setting can be kept: none when it can, else the reason shown beside it.
    static std::optional<std::string> checkAnnounceAddress(const std::string& text);
    static std::optional<std::string> checkDiscoveryPort(int64_t port);
};

// One game heard on the network.
struct LanGameInfo {
    std::string hostName;
    // The address the announcement came from (IPv4 text), not a value inside it.
    std::string address;
    int64_t port = 0;
    std::string roomId;
    // Microseconds on the discovery's monotonic clock when the announcement was heard.
    int64_t lastSeen = 0;

    // "ws://<address>:<port>"
    std::string wsUrl() const;
    // A text form for log lines.
    std::string toString() const;

    bool operator==(const LanGameInfo&) const = default;
};

using LanGameList = std::vector<LanGameInfo>;

// Finds games on the local network without typed addresses. A hosting program announces its game
// in one UDP datagram every 2 s; a joining program listens, keeps the games heard recently (by
// room id, in the order first heard), forgets one silent for more than 10 s, and publishes the
// whole list on discoveredGames after every change. One object may do both halves.
//
// Datagrams come from anyone on the network: one over 2048 bytes is dropped unread, a bad one is
// dropped silently, an announced port outside 1-65535 is ignored, and at most 64 games are kept.
class LanDiscovery {
public:
    static constexpr int kAnnouncePeriodMs = 2000;
    static constexpr int kSweepPeriodMs = 3000;
    static constexpr int64_t kExpiryMicros = 10'000'000;
    static constexpr std::size_t kMaxDatagramBytes = 2048;
    static constexpr std::size_t kMaxGames = 64;
    static constexpr std::string_view kVersion = "0.1.0";

    // nowMicros is the monotonic clock of lastSeen, in microseconds; the steady clock when empty.
    explicit LanDiscovery(LanEndpoints endpoints = LanEndpoints::current(), TimerSource& timers = TimerSource::real(),
                          std::function<int64_t()> nowMicros = {});
    ~LanDiscovery();
    LanDiscovery(const LanDiscovery&) = delete;
    LanDiscovery& operator=(const LanDiscovery&) = delete;

    // Announces a hosted game at once and every 2 s until stopped; a second call replaces the
    // first. gamePort is the port the host actually listens on (the endpoints' game port when
    // absent). Logs and raises a bind or send failure.
    QCoro::Task<void> startBroadcasting(std::string hostName, std::string roomId,
                                        std::optional<int> gamePort = std::nullopt);
    QCoro::Task<void> stopBroadcasting();
    // Listens for announcements (starting from an empty list) and sweeps every 3 s. Logs and
    // raises a bind failure.
    QCoro::Task<void> startDiscovery();
    // Stops listening and empties the list without emitting it.
    QCoro::Task<void> stopDiscovery();
    // Stops both halves and closes the stream: nothing is emitted afterwards.
    void dispose();

    // Every list of known games, delivered on a later step to the listeners subscribed when it
    // was emitted.
    BroadcastView<LanGameList> discoveredGames() const;

    // The IPv4 addresses of the machine's interfaces, loopback and link-local left out, in the
    // order the interfaces list them.
    static QCoro::Task<std::vector<std::string>> getLocalIpAddresses();

    // One datagram as it came from sender (an address text). The socket's read handler ends here;
    // it needs no socket.
    void handleDatagram(std::string_view bytes, const std::string& sender);

    // The known games, in the order first heard.
    LanGameList games() const;
    // The port the listening socket is bound to, 0 when not listening.
    int listenPort() const;
    // Datagrams read from the listening socket since the object was made (dropped ones included).
    int64_t datagramsRead() const { return m_datagramsRead; }
    bool isBroadcasting() const { return m_broadcastSocket != nullptr; }
    bool isListening() const { return m_listenSocket != nullptr; }

private:
    void closeBroadcast();
    void closeDiscovery();
    void sendAnnouncement();
    void readDatagrams();
    void sweep();
    void emitList();
    int64_t now() const;

    LanEndpoints m_endpoints;
    TimerSource& m_timers;
    std::function<int64_t()> m_nowMicros;
    std::unique_ptr<QUdpSocket> m_broadcastSocket;
    std::unique_ptr<Timer> m_broadcastTimer;
    std::string m_announcement;
    std::unique_ptr<QUdpSocket> m_listenSocket;
    std::unique_ptr<Timer> m_cleanupTimer;
    std::unique_ptr<BroadcastStream<LanGameList>> m_gamesController;
    // In the order first heard; a game heard again keeps its place.
    LanGameList m_games;
    int64_t m_datagramsRead = 0;
};

} // namespace zd
