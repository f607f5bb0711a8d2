/*
 * Announces a hosted game over UDP and gathers the games other hosts announce. The sending half
 * encodes one announcement, sends it at once and repeats the same bytes on a timer. The receiving
 * half runs from the socket's readyRead through readDatagrams and handleDatagram into m_games,
 * while a second timer runs sweep to remove silent games; both paths publish through emitList.
 * Each half owns its own socket and timer, and starting a half first closes what it had open. The
 * timer and socket handlers capture this, so they must be gone before the object is, which dispose
 * sees to.
 */
#include "game/network/lan_discovery.h"

#include "game/network/game_message.h"
#include "platform/log.h"
#include "platform/preferences.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#if defined(Q_OS_UNIX)
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace zd {

namespace {

constexpr const char* kLanDiscoveryTag = "[LanDiscovery] ";

void lanDiscoveryLog(const std::string& message) { logLine(kLanDiscoveryTag + message); }

// A function-local static is built on first use, so code that runs during static initialization
// can already ask for it.
LanEndpoints& currentLanEndpoints() {
    static LanEndpoints endpoints;
    return endpoints;
}

// Reads at most this many datagrams per read event, so a flood cannot hold the loop.
constexpr int kLanDatagramsPerRead = 64;

// An announcement must never pass a router: the socket sends with a time-to-live of 1.
void limitToLocalNetwork(QUdpSocket& socket) {
#if defined(Q_OS_UNIX)
    const int ttl = 1;
    ::setsockopt(static_cast<int>(socket.socketDescriptor()), IPPROTO_IP, IP_TTL, &ttl, sizeof(ttl));
#else
    Q_UNUSED(socket);
#endif
}

// The IPv4 text of an address, also when the socket reports it IPv4-mapped ("::ffff:a.b.c.d").
std::string lanIpv4Text(const QHostAddress& address) {
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4) {
        return QHostAddress(ipv4).toString().toStdString();
    }
    return address.toString().toStdString();
}

// Parses literal addresses only and looks up no names, so "localhost" throws. Throwing brings a
// bad setting into the same catch blocks as a socket failure.
QHostAddress lanHostAddress(const std::string& text) {
    QHostAddress address;
    if (!address.setAddress(QString::fromStdString(text))) {
        throw std::runtime_error("Invalid address: " + printableForLog(text));
    }
    return address;
}

} // namespace

const LanEndpoints& LanEndpoints::current() { return currentLanEndpoints(); }

// Assigns in place: a reference obtained earlier from current() shows the new values, while a
// LanDiscovery already made keeps the copy in m_endpoints.
void LanEndpoints::setCurrent(LanEndpoints endpoints) { currentLanEndpoints() = std::move(endpoints); }

std::optional<std::string> LanEndpoints::checkAnnounceAddress(const std::string& text) {
    QHostAddress address;
    // The protocol test is needed because setAddress also accepts IPv6: "::1" parses but is
    // refused here.
    if (!address.setAddress(QString::fromStdString(text)) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        return std::string("Not an IPv4 address");
    }
    return std::nullopt;
}

// Takes 64 bits so that the range is checked before any narrowing: 70000 is refused here, where a
// cast to 16 bits would turn it into 4464. Port 0 is refused as well, although LanEndpoints itself
// allows it.
std::optional<std::string> LanEndpoints::checkDiscoveryPort(int64_t port) {
    if (port < 1 || port > 65535) {
        return std::string("A port from 1 to 65535");
    }
    return std::nullopt;
}

// The two settings are judged separately, so a bad port does not throw away a good address. The
// bind address and game port of the base pass through unchanged.
LanEndpoints LanEndpoints::withKeptSettings(LanEndpoints base) {
    const Preferences& preferences = Preferences::instance();
    if (const std::optional<std::string> address = preferences.getString(std::string(kAnnounceAddressKey));
        address && !checkAnnounceAddress(*address)) {
        base.announceAddress = *address;
    }
    if (const std::optional<int64_t> port = preferences.getInt(std::string(kDiscoveryPortKey));
        port && !checkDiscoveryPort(*port)) {
        base.discoveryPort = static_cast<int>(*port);
    }
    return base;
}

std::string LanGameInfo::wsUrl() const { return "ws://" + address + ":" + std::to_string(port); }

std::string LanGameInfo::toString() const {
    // The host name and room id are text from the datagram, so they go through printableForLog.
    return "LanGameInfo(" + printableForLog(hostName) + " at " + address + ":" + std::to_string(port) + ", room " +
           printableForLog(roomId) + ")";
}

// Opens no socket and starts no timer. The timer source is held by reference and must outlive this
// object.
LanDiscovery::LanDiscovery(LanEndpoints endpoints, TimerSource& timers, std::function<int64_t()> nowMicros)
    : m_endpoints(std::move(endpoints)), m_timers(timers), m_nowMicros(std::move(nowMicros)),
      m_gamesController(std::make_unique<BroadcastStream<LanGameList>>()) {}

// An earlier dispose() does no harm: each step tests for or tolerates an empty pointer.
LanDiscovery::~LanDiscovery() { dispose(); }

int64_t LanDiscovery::now() const {
    if (m_nowMicros) {
        return m_nowMicros();
    }
    // The steady clock does not jump when the system time is changed, so the difference taken in
    // sweep is real elapsed time.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QCoro::Task<void> LanDiscovery::startBroadcasting(std::string hostName, std::string roomId,
                                                  std::optional<int> gamePort) {
    closeBroadcast();
    try {
        auto socket = std::make_unique<QUdpSocket>();
        // Port 0 lets the system pick the sending port, which leaves the discovery port to
        // listeners. The socket stays local until the bind succeeds, so isBroadcasting() stays
        // false on failure.
        if (!socket->bind(lanHostAddress(m_endpoints.bindAddress), 0)) {
            throw std::runtime_error(socket->errorString().toStdString());
        }
        // Needs a bound socket: before the bind there is no descriptor to set the option on.
        limitToLocalNetwork(*socket);
        m_broadcastSocket = std::move(socket);
        // Encoded once. The timer repeats this text, so a new name, room or port takes effect only
        // through another startBroadcasting.
        m_announcement =
            LanAnnounce(hostName, gamePort.value_or(m_endpoints.gamePort), std::string(kVersion), 1, 2, roomId)
                .encode();
        // Sent before the timer starts, so listeners need not wait out the first period.
        sendAnnouncement();
        m_broadcastTimer = m_timers.makeTimer(true, [this]() { sendAnnouncement(); });
        m_broadcastTimer->start(kAnnouncePeriodMs);
        lanDiscoveryLog("Broadcasting on UDP " + std::to_string(m_endpoints.discoveryPort) + ": " + hostName);
    } catch (const std::exception& failure) {
        lanDiscoveryLog(std::string("Failed to start broadcasting: ") + failure.what());
        // A step after the move, such as making the timer, may throw with the socket already in
        // its member; this takes it back out.
        closeBroadcast();
        throw;
    }
    co_return;
}

void LanDiscovery::sendAnnouncement() {
    if (!m_broadcastSocket) {
        return;
    }
    // Failures are only logged, so none leaves the timer's callback and the next tick tries again.
    try {
        const QByteArray bytes = QByteArray::fromStdString(m_announcement);
        const qint64 sent = m_broadcastSocket->writeDatagram(bytes, lanHostAddress(m_endpoints.announceAddress),
                                                             static_cast<quint16>(m_endpoints.discoveryPort));
        // writeDatagram returns -1 on failure, which also differs from the size.
        if (sent != bytes.size()) {
            lanDiscoveryLog("Broadcast send error: " + m_broadcastSocket->errorString().toStdString());
        }
    } catch (const std::exception& failure) {
        lanDiscoveryLog(std::string("Broadcast send error: ") + failure.what());
    }
}

QCoro::Task<void> LanDiscovery::stopBroadcasting() {
    closeBroadcast();
    co_return;
}

void LanDiscovery::closeBroadcast() {
    if (m_broadcastTimer) {
        m_broadcastTimer->stop();
        m_broadcastTimer.reset();
    }
    if (m_broadcastSocket) {
        m_broadcastSocket->close();
        m_broadcastSocket.reset();
    }
}

QCoro::Task<void> LanDiscovery::startDiscovery() {
    closeDiscovery();
    try {
        auto socket = std::make_unique<QUdpSocket>();
        // Sharing the address lets several programs on one machine listen on the same port;
        // otherwise the second bind would fail.
        if (!socket->bind(lanHostAddress(m_endpoints.bindAddress), static_cast<quint16>(m_endpoints.discoveryPort),
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            throw std::runtime_error(socket->errorString().toStdString());
        }
        // The socket is also the context object, so the connection ends with it.
        QObject::connect(socket.get(), &QUdpSocket::readyRead, socket.get(), [this]() { readDatagrams(); });
        m_listenSocket = std::move(socket);
        m_cleanupTimer = m_timers.makeTimer(true, [this]() { sweep(); });
        m_cleanupTimer->start(kSweepPeriodMs);
        lanDiscoveryLog("Listening for LAN games on UDP " + std::to_string(m_endpoints.discoveryPort));
    } catch (const std::exception& failure) {
        lanDiscoveryLog(std::string("Failed to start discovery: ") + failure.what());
        closeDiscovery();
        throw;
    }
    co_return;
}

QCoro::Task<void> LanDiscovery::stopDiscovery() {
    closeDiscovery();
    co_return;
}

void LanDiscovery::closeDiscovery() {
    if (m_cleanupTimer) {
        m_cleanupTimer->stop();
        m_cleanupTimer.reset();
    }
    if (m_listenSocket) {
        // Cut first, so that nothing the socket emits while closing reaches readDatagrams.
        QObject::disconnect(m_listenSocket.get(), nullptr, nullptr, nullptr);
        m_listenSocket->close();
        m_listenSocket.reset();
    }
    m_games.clear();
}

// Afterwards m_gamesController is null, which emitList and discoveredGames both test for. A later
// startDiscovery would fill games() again but publish nothing.
void LanDiscovery::dispose() {
    closeBroadcast();
    closeDiscovery();
    // Ends every subscription; deliveries still on their way are dropped.
    m_gamesController.reset();
}

BroadcastView<LanGameList> LanDiscovery::discoveredGames() const {
    if (m_gamesController) {
        return m_gamesController->view();
    }
    // The view of a stream that is gone hands out subscriptions that receive nothing.
    return BroadcastStream<LanGameList>().view();
}

void LanDiscovery::readDatagrams() {
    // Dropped and invalid datagrams use up the limit too, since continue still advances the
    // counter.
    for (int read = 0; read < kLanDatagramsPerRead && m_listenSocket && m_listenSocket->hasPendingDatagrams(); ++read) {
        ++m_datagramsRead;
        const qint64 size = m_listenSocket->pendingDatagramSize();
        // The size is known before any bytes are copied: 2048 bytes are read, 2049 are not.
        if (size < 0 || static_cast<std::size_t>(size) > kMaxDatagramBytes) {
            // Dropped unread: reading nothing discards the datagram.
            m_listenSocket->readDatagram(nullptr, 0);
            continue;
        }
        const QNetworkDatagram datagram = m_listenSocket->receiveDatagram(static_cast<qint64>(kMaxDatagramBytes));
        if (!datagram.isValid()) {
            continue;
        }
        handleDatagram(datagram.data().toStdString(), lanIpv4Text(datagram.senderAddress()));
    }
}

void LanDiscovery::handleDatagram(std::string_view bytes, const std::string& sender) {
    // Checked again because this method can be called without the socket path and its size test.
    if (bytes.size() > kMaxDatagramBytes) {
        return;
    }
    // Bad UTF-8, JSON that is not an object, another kind of message or a missing key: dropped
    // without a word, since anyone on the network may send anything.
    const std::unique_ptr<GameMessage> message = GameMessage::decode(bytes);
    // A failed decode and a message of another kind both end as a null pointer, so one test covers
    // them.
    const LanAnnounce* announce = message ? message->as<LanAnnounce>() : nullptr;
    if (announce == nullptr || announce->port() < 1 || announce->port() > 65535) {
        return;
    }
    LanGameInfo info{announce->hostName(), sender, announce->port(), announce->roomId(), now()};
    // The room id is the key: a host heard again from another address or port updates its entry
    // instead of adding one.
    const auto known = std::find_if(m_games.begin(), m_games.end(),
                                    [&](const LanGameInfo& game) { return game.roomId == info.roomId; });
    if (known != m_games.end()) {
        *known = std::move(info);
    } else {
        // A full list turns away new rooms only; known ones are still refreshed above, and sweep
        // makes space.
        if (m_games.size() >= kMaxGames) {
            return;
        }
        // Logged before the move below, which takes the strings out of info.
        lanDiscoveryLog("Discovered game: " + printableForLog(info.hostName) + " at " + info.address + ":" +
                        std::to_string(info.port));
        m_games.push_back(std::move(info));
    }
    // Also reached for a known game, because its lastSeen has changed.
    emitList();
}

void LanDiscovery::sweep() {
    const int64_t current = now();
    // The comparison is strict: a game silent for exactly 10 s stays. With sweeps at 3, 6, 9 and
    // 12 s, a game last heard at 0 goes at 12 s.
    const auto stale = [current](const LanGameInfo& game) { return current - game.lastSeen > kExpiryMicros; };
    // Returning here keeps an unchanged list from being published. Both passes use the same
    // reading of the clock, so they agree on what is stale.
    if (std::none_of(m_games.begin(), m_games.end(), stale)) {
        return;
    }
    std::erase_if(m_games, stale);
    emitList();
}

void LanDiscovery::emitList() {
    if (m_gamesController) {
        m_gamesController->add(m_games);
    }
}

LanGameList LanDiscovery::games() const { return m_games; }

// Asks the socket, not the settings, so it gives the real port when discoveryPort is 0.
int LanDiscovery::listenPort() const { return m_listenSocket ? static_cast<int>(m_listenSocket->localPort()) : 0; }

QCoro::Task<std::vector<std::string>> LanDiscovery::getLocalIpAddresses() {
    std::vector<std::string> addresses;
    try {
        for (const QNetworkInterface& networkInterface : QNetworkInterface::allInterfaces()) {
            for (const QNetworkAddressEntry& entry : networkInterface.addressEntries()) {
                const QHostAddress ip = entry.ip();
                if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal()) {
                    continue;
                }
                addresses.push_back(ip.toString().toStdString());
            }
        }
    } catch (const std::exception& failure) {
        // A failure is not raised: the caller gets the addresses gathered before it.
        lanDiscoveryLog(std::string("Failed to get local IPs: ") + failure.what());
    }
    co_return addresses;
}

} // namespace zd
