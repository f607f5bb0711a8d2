/*
 * Binds a probe server to port 0, letting the system choose, then closes it.
 */
#include "support/loopback_port.h"

#include <QHostAddress>
#include <QTcpServer>

namespace zd::test {

int freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 1;
    }
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace zd::test
