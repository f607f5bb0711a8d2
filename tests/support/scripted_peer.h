#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace zd::test {

// The other end of a peer connection in tests: a real WebSocket server on 127.0.0.1 (a port the
// system picks), no mock of the network. It accepts or refuses connections, sends text, binary,
// oversized or malformed frames on cue, closes, and records what it received and how many
// connections it saw. Every wait is bounded in time.
class ScriptedPeer {
public:
    ScriptedPeer();
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int port() const { return m_port; }
    // "ws://127.0.0.1:<port>"
    std::string url() const;

    // Stops listening (a connection to the port is then refused) or listens again on the same port.
    void setRefusing(bool refusing);
    // Answers every text frame with the same text, as soon as it arrives.
    void setEcho(bool echo) { m_echo = echo; }
    // From now on turns away every connection whose request asks for another path than path
    // ("/room-7"; a url without a path asks for "/"): it is closed at once, not counted, never
    // sent to, and nothing it sends is recorded. A loopback port belongs to the whole machine, and
    // a client of another program may still dial a port it once knew (its own server's, since
    // given up and taken by this peer): a test that hands its program url() + a path of its own
    // hears that program only.
    void acceptOnlyPath(std::string path) { m_onlyPath = std::move(path); }
    // The url to hand the program under test so that the peer hears it only: url() plus a path of
    // this process's own ("/peer-<process id>"), which from now on is the only path accepted. Call
    // it before the event loop runs again after the peer is made.
    std::string ownUrl();

    // To the latest connection that is still open; false when there is none.
    bool sendText(const std::string& text);
    bool sendBinary(const std::string& bytes);
    // Closes every open connection from this side.
    void closeAll();

    // Connections accepted since the peer was made (those turned away are not).
    int connectionCount() const { return m_connections; }
    int openConnections() const;
    const std::vector<std::string>& received() const { return m_received; }
    void clearReceived() { m_received.clear(); }

    // Spins the event loop until the condition holds, at most the given time; true when it holds.
    bool waitForConnections(int count, int limitMs = 5000) const;
    bool waitForReceived(std::size_t count, int limitMs = 5000) const;

private:
    void listen();
    void accept();

    std::unique_ptr<QWebSocketServer> m_server;
    std::vector<QWebSocket*> m_sockets;
    std::vector<std::string> m_received;
    int m_port = 0;
    int m_connections = 0;
    bool m_echo = false;
    // Empty: every path is accepted.
    std::string m_onlyPath;
};

} // namespace zd::test
