// The development online service: the REST API and the game server of online play on
// 127.0.0.1, for running online play and its tests on one machine. Not part of the game.

#include "dev_online_service.h"
#include "online_store.h"

#include "game/sim/match_journal.h"
#include "platform/async.h"
#include "platform/log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>
#include <fstream>
#include <string>

// Reads the command line into the service's options, checks them before anything starts, and then
// runs one DevOnlineService on Qt's event loop. A bad option value ends the program with 2 and a
// failed start with 1, each with a message on stderr; otherwise the exit code is the event loop's.
// The journal file and the time scale are set through static or free functions rather than the
// options, so both are in place before the service is built.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Must come before the options are declared: the default of --data-dir is a path that Qt
    // builds from the application name.
    QCoreApplication::setApplicationName("zd_dev_online_service");
    QCommandLineParser parser;
    parser.setApplicationDescription("Zerith Dromen development online service (loopback only)");
    parser.addHelpOption();
    QCommandLineOption dataDir("data-dir", "Folder of the service's database.", "folder",
                               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    QCommandLineOption apiPort("api-port", "Port of the REST API on 127.0.0.1 (0 picks a free one).", "port", "5000");
    QCommandLineOption iterations("hash-iterations", "PBKDF2 iterations of a password hash (at least 1000).", "count",
                                  QString::number(zd::dev_online::kDefaultHashIterations));
    QCommandLineOption tokenHours("token-hours", "Hours a login token stays valid.", "hours", "24");
    QCommandLineOption gamePort("game-port", "Port of the game server on 127.0.0.1 (0 picks a free one).", "port",
                                "41236");
    QCommandLineOption botAccounts("bot-accounts",
                                   "Create the online bot test's accounts \"test\" and \"test2\" when missing, with "
                                   "the password in the environment variable ZD_BOT_TEST_PASSWORD.");
    QCommandLineOption journal("journal",
                               "Append a journal of every room's match to the file: one JSON line per action and "
                               "phase of the replica, flushed per line.",
                               "file");
    QCommandLineOption matchSeed("match-seed",
                                 "Deal every room's match from this seed (tests: an online match reproduces by its "
                                 "seed). Without it each match gets a fresh seed.",
                                 "seed");
    parser.addOptions({dataDir, apiPort, iterations, tokenHours, gamePort, botAccounts, journal, matchSeed});
    // Handles --help and unknown options by ending the program itself, so the code below sees only
    // options declared above.
    parser.process(app);

    // Qt's number conversions return 0 for text that is no number, and 0 is a valid port here
    // (pick a free one). Only these flags tell a typing error from a real 0.
    bool portOk = false;
    bool iterationsOk = false;
    bool hoursOk = false;
    bool gamePortOk = false;
    zd::dev_online::DevOnlineService::Options options;
    options.dataDir = parser.value(dataDir).toStdString();
    const uint port = parser.value(apiPort).toUInt(&portOk);
    options.hashIterations = parser.value(iterations).toInt(&iterationsOk);
    options.tokenHours = parser.value(tokenHours).toInt(&hoursOk);
    const uint game = parser.value(gamePort).toUInt(&gamePortOk);
    // The upper bound matters because the value is narrowed to 16 bits further down: 65536 would
    // become 0 and silently pick a free port.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "--api-port must be a port number\n");
        return 2;
    }
    if (!gamePortOk || game > 65535) {
        std::fprintf(stderr, "--game-port must be a port number\n");
        return 2;
    }
    if (!iterationsOk || options.hashIterations < zd::dev_online::kMinHashIterations) {
        std::fprintf(stderr, "--hash-iterations must be at least %d\n", zd::dev_online::kMinHashIterations);
        return 2;
    }
    if (!hoursOk || options.tokenHours < 1) {
        std::fprintf(stderr, "--token-hours must be at least 1\n");
        return 2;
    }
    if (parser.isSet(botAccounts)) {
        // An unset variable and an empty one both come back empty, so both end here.
        const QByteArray password = qgetenv("ZD_BOT_TEST_PASSWORD");
        if (password.isEmpty()) {
            std::fprintf(stderr, "--bot-accounts needs the test-account password in ZD_BOT_TEST_PASSWORD\n");
            return 2;
        }
        options.botAccountPassword = password.toStdString();
    }
    if (parser.isSet(journal)) {
        const std::string file = parser.value(journal).toStdString();
        if (file.empty()) {
            std::fprintf(stderr, "--journal needs a file\n");
            return 2;
        }
        // Opening in append mode tests that the file can be written without losing what it holds.
        // It creates a missing file, and the temporary stream closes it again at once.
        if (!std::ofstream(file, std::ios::out | std::ios::app)) {
            std::fprintf(stderr, "--journal: cannot write to %s\n", file.c_str());
            return 2;
        }
        zd::MatchJournal::setFileForTesting(file);
        options.keepJournals = true;
    }
    if (parser.isSet(matchSeed)) {
        bool seedOk = false;
        const uint seed = parser.value(matchSeed).toUInt(&seedOk);
        if (!seedOk) {
            std::fprintf(stderr, "--match-seed must be a number from 0 to 4294967295\n");
            return 2;
        }
        // The seed is captured by value because the function outlives this block. Without the
        // option matchSeed stays empty, which is what asks for a fresh seed per match.
        options.matchSeed = [seed] { return uint32_t(seed); };
    }
    options.apiPort = uint16_t(port);
    options.gamePort = uint16_t(game);
    // The game server's replicas show nothing: their presentation pauses take no time.
    zd::setTimeScale(0);
    // Declared after app, so it is destroyed before the Qt application its sockets and timers
    // depend on.
    zd::dev_online::DevOnlineService service(options, zd::dev_online::CardCatalogue::fromAssets());
    std::string error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // A piped stdout is buffered in blocks, so text printed so far could stay unseen by a reading
    // process for as long as the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
