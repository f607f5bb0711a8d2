#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <string>

namespace zd {

class WebSocketWrapper;

// A WebSocket client for plain ws:// links, written over a TCP socket: the handshake, masked
// frames out, text, binary, ping, pong and close frames in, fragmented messages put together.
// The management link speaks only to this machine, so it needs no TLS; building Qt's own
// WebSocket client would load the TLS backend and OpenSSL on the way to the first page.
//
// Opens url ("ws://host:port/path"), taking in messages of up to maxMessageBytes: a longer frame
// or message closes the link with the code 1009 and the reason "Received message is too big.".
// Throws when the url is not ws://, or the link cannot be opened within timeoutMs.
QCoro::Task<std::unique_ptr<WebSocketWrapper>> connectPlainWebSocket(std::string url, int64_t maxMessageBytes,
                                                                     int timeoutMs);

} // namespace zd
