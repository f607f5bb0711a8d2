// The LAN announcement listener: any datagram from anyone on the network is either a game on the
// list or dropped, and the list never holds more games than its cap.

#include "fuzz_support.h"
#include "game/network/lan_discovery.h"

#include <QCoreApplication>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_lan_announce";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // One object for the whole run, so the cap is reached and held; no socket is opened.
    static zd::LanDiscovery discovery(zd::LanEndpoints{"127.0.0.1", 41235, 0, "127.0.0.1"});
    discovery.handleDatagram(zd::fuzz::textOf(data, size), "127.0.0.1");
    const zd::LanGameList games = discovery.games();
    if (games.size() > zd::LanDiscovery::kMaxGames) {
        std::abort();
    }
    for (const zd::LanGameInfo& game : games) {
        if (game.port < 1 || game.port > 65535) {
            std::abort();
        }
    }
    // Emitted lists wait for the loop; let them go so memory stays flat.
    QCoreApplication::processEvents();
    return 0;
}
