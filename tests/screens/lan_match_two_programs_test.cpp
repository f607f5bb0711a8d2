// Two programs play a LAN match on loopback, each a process of its own (zd_peer_program, the
// program started as its entry starts it, played through its window by a scripted person or by
// the computer at its side's controls): from the main menu's "LAN Play" through hosting and
// joining to the result banner and back, and the ways one of them leaves. The test talks to the
// programs only through their options, their consoles and their files (the journals, the grabs,
// the result each writes at its end), and ends them by their process ids.

#include "support/loopback_port.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "widgets/material_colors.h"
#include "widgets/widget_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using test::colorDistance;
using test::describePixel;

// The longest one row may take on the clock on the wall, both programs together: a guard against
// a stalled match, not a speed check (the programs' own guard is a little shorter, so that they
// report where they stood). A person's whole match takes some 350-410 s beside the other roads
// under the sanitizers; the guard leaves room for a busier machine, and the suite's six rows
// stay within the run's limit for a road.
constexpr int kRowLimitS = 780;
constexpr int kProgramLimitS = kRowLimitS - 60;

// How one row is played.
struct LanRow {
    const char* name;
    uint32_t seed;
    bool hostComputer;
    bool clientComputer;
    // The client's person clicks "Disconnect" in this own turn (0: never).
    int clientLeavesAtOwnTurn = 0;
    // What the client forges after its fourth action: "attack", "oversize" or nothing.
    const char* forge = "";
    // The client process is killed once the host tells of its battle phase, where the host's
    // computer then stops: the departure meets the host at one place on every run.
    bool killClientInHostBattle = false;
    // The shipped deck the host puts in its database and picks ("Saved Deck"); none: "Random Deck".
    const char* savedDeck = "dawn_vanguard";
};

// One entry of a journal file.
struct LanJournalLine {
    std::string side;
    int64_t number = 0;
    std::string kind;
    std::string hash;
    std::string text;
    std::string key() const { return side + " #" + std::to_string(number); }
};

std::vector<LanJournalLine> readLanJournal(const QString& path) {
    std::vector<LanJournalLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return lines;
    }
    while (!file.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(file.readLine()).object();
        if (entry.isEmpty()) {
            continue;
        }
        lines.push_back({entry["side"].toString().toStdString(), entry["number"].toInteger(),
                         entry["kind"].toString().toStdString(), entry["hash"].toString().toStdString(),
                         entry["text"].toString().toStdString()});
    }
    return lines;
}

// Where the first journal's entry differs from the second's entry of its key (or the second has
// none, when missingCounts): "player2 #7 (move / move)" and the first differing digest line.
std::optional<std::string> firstLanJournalDifference(const std::vector<LanJournalLine>& one,
                                                     const std::vector<LanJournalLine>& two, bool missingCounts) {
    std::map<std::string, const LanJournalLine*> byKey;
    for (const LanJournalLine& line : two) {
        byKey[line.key()] = &line;
    }
    for (const LanJournalLine& line : one) {
        const auto found = byKey.find(line.key());
        if (found == byKey.end()) {
            if (missingCounts) {
                return line.key() + " (" + line.kind + ") is missing from the other journal";
            }
            continue;
        }
        const LanJournalLine& theirs = *found->second;
        if (theirs.kind != line.kind || theirs.hash != line.hash || theirs.text != line.text) {
            std::string where = line.key() + " (" + line.kind + " / " + theirs.kind + ")";
            const QStringList mine = QString::fromStdString(line.text).split('\n');
            const QStringList their = QString::fromStdString(theirs.text).split('\n');
            for (const QString& text : mine) {
                if (!their.contains(text)) {
                    where += "\n- " + text.toStdString();
                    break;
                }
            }
            for (const QString& text : their) {
                if (!mine.contains(text)) {
                    where += "\n+ " + text.toStdString();
                    break;
                }
            }
            return where;
        }
    }
    return std::nullopt;
}

// One program of a row: its process, its folder (data, journal, console, grabs, result).
class PeerProcess {
public:
    PeerProcess(QString folder, QString role) : m_folder(std::move(folder)), m_role(std::move(role)) {
        QDir().mkpath(m_folder + "/data");
    }
    ~PeerProcess() { end(); }

    void start(QStringList arguments) {
        arguments << "--role" << m_role << "--data" << m_folder + "/data"
                  << "--out" << m_folder << "--journal" << journalPath() << "--wall-limit"
                  << QString::number(kProgramLimitS);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("SDL_AUDIODRIVER", "dummy");
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(consolePath());
        m_process.start(QStringLiteral(ZD_PEER_PROGRAM), arguments);
        m_started = m_process.waitForStarted(30000);
    }
    bool started() const { return m_started; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Ended by its process id, at once.
    void kill() {
        if (running()) {
            m_process.kill();
            m_process.waitForFinished(10000);
            m_killed = true;
        }
    }
    void end() {
        if (running()) {
            kill();
        }
    }
    bool killed() const { return m_killed; }
    int exitCode() const { return m_process.exitCode(); }

    QString journalPath() const { return m_folder + "/journal.jsonl"; }
    QString consolePath() const { return m_folder + "/console.txt"; }
    QString console() const {
        QFile file(consolePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QJsonObject result() const {
        QFile file(m_folder + "/result.json");
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    QImage shot(const QString& name) const { return QImage(m_folder + "/" + name + ".png"); }
    // The grabs the program wrote, for a failure message.
    QString shots() const {
        return QDir(m_folder).entryList({"*.png"}, QDir::Files, QDir::Time).join(", ") + " in " + m_folder;
    }
    // The console's last lines of the match, for a failure message.
    std::string tail(int count = 25) const {
        QStringList lines = console().split('\n', Qt::SkipEmptyParts);
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString& line) {
                                       return line.startsWith("[ManagementLogClient]") ||
                                              line.startsWith("[MusicController]");
                                   }),
                    lines.end());
        std::string out;
        for (qsizetype i = std::max<qsizetype>(0, lines.size() - count); i < lines.size(); ++i) {
            out += "   | " + lines[i].toStdString() + "\n";
        }
        return out;
    }

private:
    QString m_folder;
    QString m_role;
    QProcess m_process;
    bool m_started = false;
    bool m_killed = false;
};

// The processor time of this process's children that have ended, in milliseconds.
int64_t endedChildrenProcessorMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return int64_t{t.tv_sec} * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// What one row left behind.
struct LanRowOutcome {
    std::string failure;
    int64_t wallMs = 0;
    // Both programs' processor time.
    int64_t processorMs = 0;
    QJsonObject host, client;
    std::vector<LanJournalLine> hostJournal, clientJournal;
    QString hostConsole, clientConsole;
    std::unique_ptr<PeerProcess> hostProgram, clientProgram;
    // "row …, seed …": every failure message starts with it.
    std::string tag;
    std::string lastGrabs() const {
        return "\n  host grabs: " + hostProgram->shots().toStdString() + "\n" + hostProgram->tail() +
               "  client grabs: " + clientProgram->shots().toStdString() + "\n" + clientProgram->tail();
    }
};

QString lanRoadFolder(const std::string& row, std::optional<QTemporaryDir>& temporary) {
    const QByteArray shots = qgetenv("ZD_SHOT_DIR");
    if (!shots.isEmpty()) {
        const QString folder = QString::fromUtf8(shots) + "/lan_two_programs/" + QString::fromStdString(row);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }
    temporary.emplace(QDir::tempPath() + "/zd_lan_road_XXXXXX");
    return temporary->path();
}

LanRowOutcome playLanRow(const LanRow& row, std::optional<QTemporaryDir>& temporary) {
    LanRowOutcome outcome;
    outcome.tag = std::string("row ") + row.name + ", seed " + std::to_string(row.seed);
    const QString folder = lanRoadFolder(row.name, temporary);
    outcome.hostProgram = std::make_unique<PeerProcess>(folder + "/host", "host");
    outcome.clientProgram = std::make_unique<PeerProcess>(folder + "/client", "client");
    PeerProcess& host = *outcome.hostProgram;
    PeerProcess& client = *outcome.clientProgram;
    // Both programs type the same name: only the side tells victory from defeat.
    const QStringList shared{"--name",           "Player",
                             "--game-port",      QString::number(test::freeLoopbackPort()),
                             "--discovery-port", QString::number(test::freeLoopbackPort())};
    QStringList hostArguments = shared;
    hostArguments << "--seed" << QString::number(row.seed) << "--coin"
                  << "1"
                  << "--player" << (row.hostComputer ? "computer" : "person");
    if (*row.savedDeck != '\0') {
        hostArguments << "--saved-deck" << row.savedDeck;
    }
    if (row.killClientInHostBattle) {
        hostArguments << "--hold-in-battle";
    }
    QStringList clientArguments = shared;
    clientArguments << "--player" << (row.clientComputer ? "computer" : "person");
    if (row.clientLeavesAtOwnTurn > 0) {
        clientArguments << "--leave-at-own-turn" << QString::number(row.clientLeavesAtOwnTurn);
    }
    if (*row.forge != '\0') {
        clientArguments << "--forge" << row.forge;
    }
    QElapsedTimer wall;
    wall.start();
    const int64_t processorBefore = endedChildrenProcessorMs();
    host.start(hostArguments);
    client.start(clientArguments);
    if (!host.started() || !client.started()) {
        outcome.failure = outcome.tag + ": a program did not start (" ZD_PEER_PROGRAM ")";
        return outcome;
    }
    bool killedInBattle = false;
    // The programs' ends wake the wait; a row that kills the client looks at the host's console
    // every millisecond, reading only what it added since.
    test::GrowingFileWatch hostInBattle(host.consolePath(), "[PeerRoad] the host's battle phase");
    const bool ended = test::waitForEvents(
        [&] {
            if (row.killClientInHostBattle && !killedInBattle && client.running() && hostInBattle.seen()) {
                killedInBattle = true;
                client.kill();
            }
            return !host.running() && !client.running();
        },
        std::chrono::seconds(kRowLimitS), std::chrono::milliseconds(row.killClientInHostBattle ? 1 : 500));
    outcome.wallMs = wall.elapsed();
    if (!ended) {
        host.kill();
        client.kill();
        outcome.failure = outcome.tag + ": the programs did not end within " + std::to_string(kRowLimitS) + " s";
    }
    if (row.killClientInHostBattle && !killedInBattle && outcome.failure.empty()) {
        outcome.failure = outcome.tag + ": the host never told of its battle phase";
    }
    outcome.processorMs = endedChildrenProcessorMs() - processorBefore;
    outcome.host = host.result();
    outcome.client = client.result();
    outcome.hostJournal = readLanJournal(host.journalPath());
    outcome.clientJournal = readLanJournal(client.journalPath());
    outcome.hostConsole = host.console();
    outcome.clientConsole = client.console();
    for (const auto& [side, result] : {std::pair{"host", &outcome.host}, std::pair{"client", &outcome.client}}) {
        const bool killed = std::string(side) == "client" && client.killed();
        if (outcome.failure.empty() && !killed && !result->value("failure").toString().isEmpty()) {
            outcome.failure =
                outcome.tag + ": the " + side + " stopped: " + result->value("failure").toString().toStdString();
        }
        if (outcome.failure.empty() && !killed && result->isEmpty()) {
            outcome.failure = outcome.tag + ": the " + side + " wrote no result";
        }
    }
    // Each journal's last digest: the same seed gives the same ones on every run.
    const auto lastDigest = [](const std::vector<LanJournalLine>& journal) {
        return journal.empty() ? std::string("none") : journal.back().hash;
    };
    std::printf("[LanTwoProgramsRoad] %s: %lld ms (processor %lld ms), host journal %zu entries, client journal %zu "
                "entries, turn %lld, host digest=%s, client digest=%s\n",
                outcome.tag.c_str(), static_cast<long long>(outcome.wallMs),
                static_cast<long long>(outcome.processorMs), outcome.hostJournal.size(), outcome.clientJournal.size(),
                static_cast<long long>(outcome.host.value("finalTurn").toInteger()),
                lastDigest(outcome.hostJournal).c_str(), lastDigest(outcome.clientJournal).c_str());
    if (!outcome.failure.empty()) {
        outcome.failure += outcome.lastGrabs();
        if (temporary) {
            // The grabs stay for whoever reads the failure.
            temporary->setAutoRemove(false);
        }
    }
    return outcome;
}

QColor lanShade(const MaterialSwatch& color, int level) { return QColor::fromRgba(color.shade(level)); }

QRect lanRect(const QJsonObject& result, const char* name) {
    const QJsonArray r = result["rects"].toObject()[name].toArray();
    return r.size() == 4 ? QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()) : QRect();
}

const char* const kLanTimeOutLines[] = {"waitForDisplayComplete timed out", "Animation wait timed out"};

class LanTwoProgramsRoad : public ::testing::Test {
protected:
    LanRowOutcome play(const LanRow& row) { return playLanRow(row, m_temporary); }

    // Rows that play to the end: one banner each, one winner, equal journals, BACK to the menu.
    // A match the host ended on the client's forged frame: the journals agree up to it.
    void expectWholeMatch(const LanRowOutcome& o, bool endedOnTheForgery = false) {
        const std::string& tag = o.tag;
        for (const QJsonObject* result : {&o.host, &o.client}) {
            const std::string side = result->value("role").toString().toStdString();
            EXPECT_TRUE(result->value("reachedGameOver").toBool()) << tag << ": " << side;
            EXPECT_EQ(result->value("routesAtEnd").toArray(), QJsonArray{"/main-menu"}) << tag << ": " << side;
            EXPECT_TRUE(result->value("linesAfterBack").toArray().isEmpty())
                << tag << ": " << side
                << " after BACK: " << QJsonDocument(result->value("linesAfterBack").toArray()).toJson().toStdString();
            EXPECT_TRUE(result->value("screenDestroyed").toBool() && result->value("controllerDisposed").toBool())
                << tag << ": " << side;
        }
        const QString winner = o.host["winner"].toString();
        EXPECT_FALSE(winner.isEmpty()) << tag;
        EXPECT_EQ(o.client["winner"].toString(), winner) << tag;
        for (const QJsonObject* result : {&o.host, &o.client}) {
            const bool won = result->value("localPlayer").toString() == winner;
            const QJsonArray texts = result->value("bannerTexts").toArray();
            bool victory = false;
            for (const QJsonValue& text : texts) {
                victory = victory || text.toString().endsWith(" WINS!");
            }
            EXPECT_EQ(victory, won) << tag << ": " << result->value("role").toString().toStdString() << " shows "
                                    << QJsonDocument(texts).toJson().toStdString();
            EXPECT_EQ(texts.contains("DEFEAT"), !won) << tag << ": " << result->value("role").toString().toStdString()
                                                      << " shows " << QJsonDocument(texts).toJson().toStdString();
            // The card: green on the winner's program, red on the other's.
            const QImage shot(result->value("shots").toObject()["result"].toString());
            const QRect card = lanRect(*result, "resultCard");
            ASSERT_FALSE(shot.isNull() || card.isEmpty()) << tag;
            const QColor c = shot.pixelColor(card.center());
            if (won) {
                EXPECT_TRUE(c.green() > c.red() + 30 && c.green() > c.blue())
                    << tag << ": " << describePixel(shot, card.center());
            } else {
                EXPECT_TRUE(c.red() > c.green() + 30 && c.red() > c.blue())
                    << tag << ": " << describePixel(shot, card.center());
            }
        }
        ASSERT_FALSE(o.hostJournal.empty()) << tag;
        if (endedOnTheForgery) {
            // The host holds everything the client did before the frame, each entry both hold is
            // equal, and what the client played after it the host never applied.
            std::vector<LanJournalLine> beforeFrame = o.clientJournal;
            const qint64 cut = o.client["forgedAtEntries"].toInteger(-1);
            ASSERT_GE(cut, 0) << tag;
            if (static_cast<std::size_t>(cut) < beforeFrame.size()) {
                beforeFrame.resize(static_cast<std::size_t>(cut));
            }
            const auto one = firstLanJournalDifference(o.hostJournal, o.clientJournal, false);
            EXPECT_FALSE(one) << tag << ": the host's journal differs at " << one.value_or("");
            const auto two = firstLanJournalDifference(beforeFrame, o.hostJournal, true);
            EXPECT_FALSE(two) << tag << ": the client's journal differs at " << two.value_or("");
        } else {
            EXPECT_EQ(o.hostJournal.size(), o.clientJournal.size()) << tag;
            const auto one = firstLanJournalDifference(o.hostJournal, o.clientJournal, true);
            EXPECT_FALSE(one) << tag << ": the host's journal differs at " << one.value_or("");
            const auto two = firstLanJournalDifference(o.clientJournal, o.hostJournal, true);
            EXPECT_FALSE(two) << tag << ": the client's journal differs at " << two.value_or("");
        }
        for (const QString* console : {&o.hostConsole, &o.clientConsole}) {
            EXPECT_FALSE(console->contains("[GameConnection] Error")) << tag;
        }
    }

    // Rows where the client goes: the host on its dialog, won, its journal equal to the client's
    // up to the client's last entry.
    void expectHostLeftAlone(const LanRowOutcome& o) {
        const std::string& tag = o.tag;
        EXPECT_TRUE(o.host["dialogShown"].toBool()) << tag;
        EXPECT_EQ(o.host["dialogTexts"].toArray(),
                  (QJsonArray{"Opponent Disconnected", "Your opponent has left the game."}))
            << tag;
        EXPECT_EQ(o.host["routesAtEnd"].toArray(), QJsonArray{"/main-menu"}) << tag;
        EXPECT_EQ(o.host["winner"].toString(), o.host["localPlayer"].toString()) << tag;
        EXPECT_EQ(o.host["reason"].toString(), "Opponent disconnected") << tag;
        EXPECT_TRUE(o.host["linesAfterBack"].toArray().isEmpty())
            << tag << ": " << QJsonDocument(o.host["linesAfterBack"].toArray()).toJson().toStdString();
        ASSERT_FALSE(o.clientJournal.empty()) << tag;
        // Each program's journal up to the moment it heard of the departure: after it, a program
        // plays on alone (the turn loop goes on).
        // A client whose frame the host would not read was heard up to that frame.
        const auto beforeDeparture = [](std::vector<LanJournalLine> lines, const QJsonObject& result) {
            for (const char* key : {"departureEntries", "forgedAtEntries"}) {
                const qint64 cut = result.value(key).toInteger(-1);
                if (cut >= 0 && static_cast<std::size_t>(cut) < lines.size()) {
                    lines.resize(static_cast<std::size_t>(cut));
                }
            }
            return lines;
        };
        const std::vector<LanJournalLine> hostJournal = beforeDeparture(o.hostJournal, o.host);
        const std::vector<LanJournalLine> clientJournal = beforeDeparture(o.clientJournal, o.client);
        EXPECT_GE(o.host["departureEntries"].toInteger(-1), 0) << tag << ": the host did not hear the departure";
        // Every entry both hold is equal, and the host holds the client's up to the last one it
        // heard: what the client did after that was on its way when the connection went.
        const auto difference = firstLanJournalDifference(clientJournal, hostJournal, false);
        EXPECT_FALSE(difference) << tag << ": the journals differ at " << difference.value_or("");
        std::map<std::string, bool> heard;
        for (const LanJournalLine& line : hostJournal) {
            heard[line.key()] = true;
        }
        std::size_t lastHeard = 0;
        for (std::size_t i = 0; i < clientJournal.size(); ++i) {
            if (heard.contains(clientJournal[i].key())) {
                lastHeard = i + 1;
            }
        }
        for (std::size_t i = 0; i < lastHeard; ++i) {
            EXPECT_TRUE(heard.contains(clientJournal[i].key()))
                << tag << ": the host lacks the client's " << clientJournal[i].key() << " (" << clientJournal[i].kind
                << ")";
        }
        EXPECT_GE(lastHeard, clientJournal.size() / 2) << tag << ": the host heard little of the client";
        // A client that went by a frame the host would not read had sent every action before it
        // whole: the host applied each of them before it acted on the departure.
        if (o.client.value("forgedAtEntries").toInteger(-1) >= 0) {
            for (const LanJournalLine& line : clientJournal) {
                EXPECT_TRUE(line.side == "phase" || heard.contains(line.key()))
                    << tag << ": the host dropped the client's " << line.key() << " (" << line.kind
                    << "), sent before the frame";
            }
        }
        // The dialog over the dimmed match: the panel's red exit button lies under the shade.
        const QImage dialog(o.host["shots"].toObject()["departure_dialog"].toString());
        const QImage before(o.host["shots"].toObject()["first_main_phase"].toString());
        const QRect exit = lanRect(o.host, "disconnect");
        const QRect box = lanRect(o.host, "dialog");
        ASSERT_FALSE(dialog.isNull() || before.isNull() || exit.isEmpty() || box.isEmpty()) << tag;
        const QPoint probe = exit.center();
        EXPECT_LT(dialog.pixelColor(probe).lightnessF(), before.pixelColor(probe).lightnessF() * 0.7)
            << tag << ": " << describePixel(dialog, probe) << " under the dialog, " << describePixel(before, probe)
            << " before";
        EXPECT_GT(test::countPixels(dialog, box, [](QColor c) { return c.lightness() > 200; }), 100)
            << tag << ": no text on the dialog";
    }

    // Both programs type the same name: both screens tell the two apart alike, the host's side
    // "Player (host)", and each panel names the other side.
    void expectNamesToldApart(const LanRowOutcome& o) {
        const QJsonArray names = o.host["playerNames"].toArray();
        EXPECT_EQ(o.client["playerNames"].toArray(), names) << o.tag;
        EXPECT_TRUE(names.contains("Player") && names.contains("Player (host)"))
            << o.tag << ": " << QJsonDocument(names).toJson().toStdString();
        EXPECT_EQ(o.host["opponentShown"].toString(), "Player") << o.tag;
        EXPECT_EQ(o.client["opponentShown"].toString(), "Player (host)") << o.tag;
    }

    // The other side's socket actions show on this screen by the next frame: at the frame after
    // each one this program applied, that side's socket block showed the match's count. The
    // program named saw some; neither program's block lagged.
    void expectOtherSocketsShownAtOnce(const LanRowOutcome& o, const QJsonObject& watcher) {
        EXPECT_GT(watcher["otherSocketActions"].toInteger(), 0)
            << o.tag << ": " << watcher["role"].toString().toStdString()
            << " applied no socket action of the other side";
        EXPECT_GT(watcher["otherSocketFrames"].toInteger(), 0)
            << o.tag << ": no frame followed a socket action of the other side";
        std::printf(
            "[LanTwoProgramsRoad] %s: %lld socket actions of the other side read at the next frame in %lld us\n",
            o.tag.c_str(), static_cast<long long>(watcher["otherSocketFrames"].toInteger()),
            static_cast<long long>(watcher["otherSocketCheckUs"].toInteger()));
        for (const QJsonObject* result : {&o.host, &o.client}) {
            const QJsonArray late = result->value("lateSockets").toArray();
            EXPECT_TRUE(late.isEmpty()) << o.tag << ": " << result->value("role").toString().toStdString() << " "
                                        << QJsonDocument(late).toJson().toStdString();
        }
    }

    void expectNoTimeOuts(const LanRowOutcome& o) {
        for (const char* line : kLanTimeOutLines) {
            EXPECT_FALSE(o.hostConsole.contains(line)) << o.tag << ": host " << line;
            EXPECT_FALSE(o.clientConsole.contains(line)) << o.tag << ": client " << line;
        }
    }

    // The first own main phase: the board drawn and, where a person plays (the computer plays
    // on at once), the green "END TURN" on the panel.
    void expectFirstMainPhase(const LanRowOutcome& o, const QJsonObject& result, bool person) {
        const std::string side = result["role"].toString().toStdString();
        const QImage shot(result["shots"].toObject()["first_main_phase"].toString());
        ASSERT_FALSE(shot.isNull()) << o.tag << ": " << side;
        // The board's frame in the Sun's amber: the first turn is a Sun turn.
        const QRect board = lanRect(result, "board");
        ASSERT_FALSE(board.isEmpty()) << o.tag << ": " << side;
        const QPoint border(board.left() + 1, board.center().y());
        EXPECT_LE(colorDistance(shot.pixelColor(border), lanShade(MaterialColors::amber, 600)), 12)
            << o.tag << ": " << side << " " << describePixel(shot, border);
        if (!person) {
            return;
        }
        // The person's champion on its cell, drawn with its art (the computer's may be on its way).
        const QRect cell = lanRect(result, "championCell");
        ASSERT_FALSE(cell.isEmpty()) << o.tag << ": " << side;
        EXPECT_GT(test::countPixels(shot, cell, [](QColor c) { return c.lightness() > 60 && c.saturation() > 40; }),
                  cell.width() * cell.height() / 10)
            << o.tag << ": " << side << " champion's cell " << describePixel(shot, cell.center());
        const QRect endTurn = lanRect(result, "endTurn");
        ASSERT_FALSE(endTurn.isEmpty()) << o.tag << ": " << side << " showed no END TURN";
        const QColor green = lanShade(MaterialColors::green, 700);
        EXPECT_GT(test::countPixels(shot, endTurn, [&](QColor c) { return colorDistance(c, green) <= 16; }),
                  endTurn.width() * endTurn.height() / 4)
            << o.tag << ": " << side << " " << describePixel(shot, endTurn.center());
    }

    // The host waiting and the join screen's row of its game (a client that was killed wrote no
    // result to read it from).
    void expectLanScreens(const LanRowOutcome& o, bool clientToo = true) {
        const QImage waiting(o.host["shots"].toObject()["host_waiting"].toString());
        const QRect box = lanRect(o.host, "connectionInfo");
        const QRect head = lanRect(o.host, "connectionHead");
        ASSERT_FALSE(waiting.isNull() || box.isEmpty() || head.isEmpty()) << o.tag;
        const QPoint frame(box.left(), box.center().y());
        EXPECT_LE(colorDistance(waiting.pixelColor(frame), QColor(0x49, 0x45, 0x4F)), 20)
            << describePixel(waiting, frame);
        const QColor accent = lanShade(MaterialColors::lightBlue, 300);
        EXPECT_GT(test::countPixels(waiting, head, [&](QColor c) { return colorDistance(c, accent) <= 40; }), 20)
            << o.tag << ": no text pixels in \"Connection Info\"";
        EXPECT_TRUE(o.host["sawPlayerConnected"].toBool()) << o.tag;
        if (!clientToo) {
            return;
        }
        const QImage join(o.client["shots"].toObject()["join_list"].toString());
        const QRect row = lanRect(o.client, "gameRow");
        ASSERT_FALSE(join.isNull() || row.isEmpty()) << o.tag;
        const QPoint inside(row.left() + 6, row.top() + 4);
        EXPECT_LE(colorDistance(join.pixelColor(inside), QColor(0x2B, 0x29, 0x30)), 12) << describePixel(join, inside);
        EXPECT_GT(test::countPixels(join, row, [](QColor c) { return c.lightness() > 200; }), 30)
            << o.tag << ": no name on the game's row";
    }

    std::optional<QTemporaryDir> m_temporary;
};

TEST_F(LanTwoProgramsRoad, APersonHostsAndTheComputerJoinsAndTheyPlayToTheEnd) {
    const LanRowOutcome o = play({"person_hosts", 17, false, true});
    ASSERT_TRUE(o.failure.empty()) << o.failure;
    expectLanScreens(o);
    expectWholeMatch(o);
    expectFirstMainPhase(o, o.host, true);
    expectFirstMainPhase(o, o.client, false);
    expectNamesToldApart(o);
    expectOtherSocketsShownAtOnce(o, o.host);
    expectNoTimeOuts(o);
}

// The computer hosts with the saved deck that goes out to attack. The scripted person never moves
// a unit, and with the other shipped deck the computer's healers and guards keep to their own
// lines too: that match was still going at turn 43 (some 720 s), waiting for the decks to run out.
TEST_F(LanTwoProgramsRoad, TheComputerHostsAndAPersonJoinsAndTheyPlayToTheEnd) {
    const LanRowOutcome o = play({"person_joins", 17, true, false, 0, "", false, "hearthbound_covenant"});
    ASSERT_TRUE(o.failure.empty()) << o.failure;
    expectLanScreens(o);
    expectWholeMatch(o);
    expectFirstMainPhase(o, o.host, false);
    expectFirstMainPhase(o, o.client, true);
    expectNoTimeOuts(o);
}

TEST_F(LanTwoProgramsRoad, TheClientsPersonDisconnectsInItsThirdTurn) {
    const LanRowOutcome o = play({"client_disconnects", 17, true, false, 3});
    ASSERT_TRUE(o.failure.empty()) << o.failure;
    expectLanScreens(o);
    expectFirstMainPhase(o, o.client, true);
    EXPECT_EQ(o.client["leftAtOwnTurn"].toInt(), 3) << o.tag;
    EXPECT_EQ(o.client["leaveQuestion"].toArray(),
              (QJsonArray{"Leave this match?", "The match in progress will be lost."}))
        << o.tag;
    EXPECT_EQ(o.client["routesAtEnd"].toArray(), QJsonArray{"/main-menu"}) << o.tag;
    EXPECT_TRUE(o.client["linesAfterBack"].toArray().isEmpty()) << o.tag;
    expectHostLeftAlone(o);
    expectNamesToldApart(o);
    expectNoTimeOuts(o);
}

// The rows the computer plays on both sides deal from "Random Deck": the shipped deck's shield
// cards make shields whose ids are taken from the clock, which differ between the programs.
TEST_F(LanTwoProgramsRoad, TheClientKilledInTheHostsBattlePhaseLeavesTheHostWonAndItsTurnLoopFree) {
    const LanRowOutcome o = play({"client_killed", 17, true, true, 0, "", true, ""});
    ASSERT_TRUE(o.failure.empty()) << o.failure;
    expectLanScreens(o, false);
    expectHostLeftAlone(o);
    EXPECT_FALSE(o.host["remoteWaitOpen"].toBool()) << o.tag << ": the host still waits on the client";
    expectNoTimeOuts(o);
}

// The host judges the forged attack in the client's awaited battle turn: an honest program is
// never refused there, so the host ends the match, won, and both programs show why.
TEST_F(LanTwoProgramsRoad, AForgedAttackIsRefusedAndEndsTheMatchOnBothPrograms) {
    const LanRowOutcome o = play({"forged_attack", 17, true, true, 0, "attack", false, ""});
    ASSERT_TRUE(o.failure.empty()) << o.failure;
    EXPECT_TRUE(o.client["forged"].toBool()) << o.tag;
    EXPECT_TRUE(o.clientConsole.contains("[LanClient] Action rejected by host: attack — Not your unit")) << o.tag;
    EXPECT_EQ(o.host["winner"].toString(), o.host["localPlayer"].toString()) << o.tag;
    for (const QJsonObject* result : {&o.host, &o.client}) {
        EXPECT_EQ(result->value("reason").toString(), "The opponent sent an action this match cannot apply")
            << o.tag << ": " << result->value("role").toString().toStdString();
    }
    expectLanScreens(o);
    expectWholeMatch(o, true);
    expectFirstMainPhase(o, o.host, false);
    expectFirstMainPhase(o, o.client, false);
    expectNoTimeOuts(o);
}

TEST_F(LanTwoProgramsRoad, AnOversizedFrameClosesTheConnectionAndTheHostShowsTheDeparture) {
    const LanRowOutcome o = play({"oversized_frame", 17, true, true, 0, "oversize", false, ""});
    ASSERT_TRUE(o.failure.empty()) << o.failure;
    EXPECT_TRUE(o.client["forged"].toBool()) << o.tag;
    expectLanScreens(o);
    expectHostLeftAlone(o);
    expectNoTimeOuts(o);
}

} // namespace
} // namespace zd
