// Two programs play a ranked online match through the development online service, each program
// and the service a process of its own on 127.0.0.1: on each program the main menu's "Online
// Play", the registration typed into the form, the profile card, (on one of them) the logout and
// the login through the form, the saved deck chosen, "Find Match", the queue, the match through
// the service's game server to its end, the banner's rating line, BACK and the hub again. The test
// talks to the programs through their options, consoles and files, to the service through its
// REST API and its database file, and ends all three by their process ids.

#include "services/auth_service.h"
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
#include <QRegularExpression>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace zd {
namespace {

using test::describePixel;

// The longest one row may take on the clock on the wall, all three processes together: a guard
// against a stalled match, not a speed check (the programs' own guard is a little shorter, so
// that they report where they stood).
constexpr int kOnlineRowLimitS = 780;
constexpr int kOnlineProgramLimitS = kOnlineRowLimitS - 60;

// The typed password of both accounts: letters and digits, so every key stroke is a plain one.
const QString kOnlinePassword = QStringLiteral("RoadPass4821x");

// One entry of a journal file.
struct OnlineJournalLine {
    std::string side;
    int64_t number = 0;
    std::string kind;
    std::string hash;
    std::string text;
    std::string key() const { return side + " #" + std::to_string(number); }
};

std::vector<OnlineJournalLine> readOnlineJournal(const QString& path) {
    std::vector<OnlineJournalLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return lines;
    }
    while (!file.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(file.readLine()).object();
        if (!entry.isEmpty()) {
            lines.push_back({entry["side"].toString().toStdString(), entry["number"].toInteger(),
                             entry["kind"].toString().toStdString(), entry["hash"].toString().toStdString(),
                             entry["text"].toString().toStdString()});
        }
    }
    return lines;
}

// Where two journals first differ, entry by entry in order: the key, both kinds and the first
// digest line only one of them holds.
std::optional<std::string> firstOnlineJournalDifference(const std::vector<OnlineJournalLine>& one,
                                                        const std::vector<OnlineJournalLine>& two) {
    for (std::size_t i = 0; i < std::max(one.size(), two.size()); ++i) {
        if (i >= one.size() || i >= two.size()) {
            const OnlineJournalLine& extra = i < one.size() ? one[i] : two[i];
            return "entry " + std::to_string(i) + ": " + extra.key() + " (" + extra.kind + ") is in one journal only";
        }
        const OnlineJournalLine& a = one[i];
        const OnlineJournalLine& b = two[i];
        if (a.key() == b.key() && a.kind == b.kind && a.hash == b.hash && a.text == b.text) {
            continue;
        }
        std::string where =
            "entry " + std::to_string(i) + ": " + a.key() + " (" + a.kind + ") / " + b.key() + " (" + b.kind + ")";
        const QStringList mine = QString::fromStdString(a.text).split('\n');
        const QStringList their = QString::fromStdString(b.text).split('\n');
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
    return std::nullopt;
}

QProcessEnvironment onlineProcessEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    return environment;
}

// One process of a row (a program or the service): its console in a file of its folder.
class OnlineRoadProcess {
public:
    explicit OnlineRoadProcess(QString folder) : m_folder(std::move(folder)) { QDir().mkpath(m_folder); }
    ~OnlineRoadProcess() { kill(); }

    void start(const QString& program, const QStringList& arguments, QProcessEnvironment environment) {
        m_process.setProcessEnvironment(std::move(environment));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(consolePath());
        m_process.start(program, arguments);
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
    bool killed() const { return m_killed; }

    const QString& folder() const { return m_folder; }
    QString consolePath() const { return m_folder + "/console.txt"; }
    QString journalPath() const { return m_folder + "/journal.jsonl"; }
    QString console() const {
        QFile file(consolePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QJsonObject result() const {
        QFile file(m_folder + "/result.json");
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    // The grabs and the console's last lines, for a failure message.
    std::string tail(int count = 25) const {
        QStringList lines = console().split('\n', Qt::SkipEmptyParts);
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString& line) {
                                       return line.startsWith("[ManagementLogClient]") ||
                                              line.startsWith("[MusicController]");
                                   }),
                    lines.end());
        std::string out = "  " + QDir(m_folder).entryList({"*.png"}, QDir::Files).join(", ").toStdString() + " in " +
                          m_folder.toStdString() + "\n";
        for (qsizetype i = std::max<qsizetype>(0, lines.size() - count); i < lines.size(); ++i) {
            out += "   | " + lines[i].toStdString() + "\n";
        }
        return out;
    }

private:
    QString m_folder;
    QProcess m_process;
    bool m_started = false;
    bool m_killed = false;
};

struct OnlineRow {
    const char* name;
    // Program A's match by the computer instead of the scripted person.
    bool aComputer = false;
    // Program B is killed once it tells of its second own main phase.
    bool killB = false;
    // The seed the service's game server deals the match from; none: a fresh one each run.
    std::optional<uint32_t> matchSeed;
};

struct OnlineRowOutcome {
    std::string tag;
    std::string failure;
    int64_t wallMs = 0;
    QString baseUrl;
    QString dataDir;
    std::unique_ptr<OnlineRoadProcess> service, a, b;
    QJsonObject resultA, resultB;
    std::string details() const {
        return "\n service:\n" + service->tail(8) + " A:\n" + a->tail() + " B:\n" + b->tail();
    }
};

const char* const kOnlineNameA = "road_alpha";
const char* const kOnlineNameB = "road_beta";

QString onlineRoadFolder(const std::string& row, std::optional<QTemporaryDir>& temporary) {
    const QByteArray shots = qgetenv("ZD_SHOT_DIR");
    if (!shots.isEmpty()) {
        const QString folder = QString::fromUtf8(shots) + "/online_two_programs/" + QString::fromStdString(row);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }
    temporary.emplace(QDir::tempPath() + "/zd_online_road_XXXXXX");
    return temporary->path();
}

// The port of the service's line that starts with prefix, once it is printed; 0 before.
int onlineListeningPort(const QString& console, const QString& prefix) {
    const qsizetype at = console.indexOf(prefix);
    const qsizetype end = at < 0 ? -1 : console.indexOf('\n', at);
    return end < 0 ? 0 : console.mid(at + prefix.size(), end - at - prefix.size()).trimmed().toInt();
}

OnlineRowOutcome playOnlineRow(const OnlineRow& row, std::optional<QTemporaryDir>& temporary) {
    OnlineRowOutcome o;
    o.tag = std::string("row ") + row.name;
    if (row.matchSeed) {
        o.tag += ", match seed " + std::to_string(*row.matchSeed);
    }
    const QString folder = onlineRoadFolder(row.name, temporary);
    o.service = std::make_unique<OnlineRoadProcess>(folder + "/service");
    o.a = std::make_unique<OnlineRoadProcess>(folder + "/a");
    o.b = std::make_unique<OnlineRoadProcess>(folder + "/b");
    o.dataDir = folder + "/service/data";
    QDir().mkpath(o.dataDir);
    QElapsedTimer wall;
    wall.start();
    QStringList serviceArguments{
        "--api-port", "0",         "--game-port",           "0", "--data-dir", o.dataDir, "--hash-iterations",
        "1000",       "--journal", o.service->journalPath()};
    if (row.matchSeed) {
        serviceArguments << "--match-seed" << QString::number(*row.matchSeed);
    }
    o.service->start(ZD_DEV_ONLINE_SERVICE, serviceArguments, onlineProcessEnvironment());
    int apiPort = 0;
    int gamePort = 0;
    if (!o.service->started() ||
        !test::spinUntil(
            [&] {
                const QString console = o.service->console();
                apiPort = onlineListeningPort(console, "[DevOnline] API listening on http://127.0.0.1:");
                gamePort = onlineListeningPort(console, "[DevGame] Game server listening on ws://127.0.0.1:");
                return apiPort > 0 && gamePort > 0;
            },
            std::chrono::seconds(60))) {
        o.failure = o.tag + ": the service did not print both listening lines" + o.details();
        return o;
    }
    o.baseUrl = "http://127.0.0.1:" + QString::number(apiPort);
    QProcessEnvironment environment = onlineProcessEnvironment();
    environment.insert("ZD_PEER_PASSWORD", kOnlinePassword);
    const auto arguments = [&](OnlineRoadProcess& program, const char* name, const char* deck, bool computer) {
        QDir().mkpath(program.folder() + "/data");
        return QStringList{"--role",       name,
                           "--name",       name,
                           "--email",      QString(name) + "@example.test",
                           "--api-base",   o.baseUrl,
                           "--data",       program.folder() + "/data",
                           "--out",        program.folder(),
                           "--journal",    program.journalPath(),
                           "--saved-deck", deck,
                           "--player",     computer ? "computer" : "person",
                           "--wall-limit", QString::number(kOnlineProgramLimitS)};
    };
    o.a->start(ZD_PEER_PROGRAM, arguments(*o.a, kOnlineNameA, "dawn_vanguard", row.aComputer), environment);
    // B queues once A is queued: the earlier queued is player 1.
    const QString aQueued = folder + "/a_queued";
    o.b->start(ZD_PEER_PROGRAM,
               arguments(*o.b, kOnlineNameB, "hearthbound_covenant", true) << "--relogin"
                                                                           << "--queue-after" << aQueued,
               environment);
    if (!o.a->started() || !o.b->started()) {
        o.failure = o.tag + ": a program did not start (" ZD_PEER_PROGRAM ")";
        return o;
    }
    bool killedB = false;
    bool toldQueued = false;
    // The programs' ends wake the wait; their consoles are looked at twice a second, each look
    // reading only what was added since the last.
    test::GrowingFileWatch aQueuedLine(o.a->consolePath(), "[Matchmaking] Join queue response: 200");
    test::GrowingFileWatch bSecondPhase(o.b->consolePath(), "[PeerRoad] own main phase 2");
    const bool ended = test::waitForEvents(
        [&] {
            if (!toldQueued && aQueuedLine.seen()) {
                toldQueued = true;
                QFile(aQueued).open(QIODevice::WriteOnly);
            }
            if (row.killB && !killedB && o.b->running() && bSecondPhase.seen()) {
                killedB = true;
                o.b->kill();
            }
            return !o.a->running() && !o.b->running();
        },
        std::chrono::seconds(kOnlineRowLimitS), std::chrono::milliseconds(500));
    o.wallMs = wall.elapsed();
    if (!ended) {
        o.failure = o.tag + ": the programs did not end within " + std::to_string(kOnlineRowLimitS) + " s";
    }
    o.a->kill();
    o.b->kill();
    if (row.killB && !killedB && o.failure.empty()) {
        o.failure = o.tag + ": program B never told of its second own main phase";
    }
    o.resultA = o.a->result();
    o.resultB = o.b->result();
    for (const auto& [side, result, killed] :
         {std::tuple{"A", &o.resultA, false}, std::tuple{"B", &o.resultB, killedB}}) {
        if (o.failure.empty() && !killed && result->isEmpty()) {
            o.failure = o.tag + ": program " + side + " wrote no result";
        }
        if (o.failure.empty() && !killed && !result->value("failure").toString().isEmpty()) {
            o.failure = o.tag + ": program " + side + " stopped: " + result->value("failure").toString().toStdString();
        }
    }
    const QJsonObject onlineA = o.resultA["online"].toObject();
    const QJsonObject onlineB = o.resultB["online"].toObject();
    // From the first "Find Match" (A's, which then waits for B's road to its queue) and from the
    // second (B's) to the moment both show the match.
    const qint64 findA = onlineA["findMatchAt"].toInteger();
    const qint64 findB = onlineB["findMatchAt"].toInteger();
    const qint64 bothInMatch = std::max(onlineA["matchScreenAt"].toInteger(), onlineB["matchScreenAt"].toInteger());
    const auto since = [bothInMatch](qint64 from) {
        return static_cast<long long>(from > 0 && bothInMatch > 0 ? bothInMatch - from : -1);
    };
    std::printf("[OnlineTwoProgramsRoad] %s: whole run %lld ms, to both match screens %lld ms from the first "
                "\"Find Match\", %lld ms from the second, turn %lld\n",
                o.tag.c_str(), static_cast<long long>(o.wallMs), since(std::min(findA, findB)),
                since(std::max(findA, findB)), static_cast<long long>(o.resultA["finalTurn"].toInteger()));
    if (!o.failure.empty()) {
        o.failure += o.details();
        if (temporary) {
            // The grabs stay for whoever reads the failure.
            temporary->setAutoRemove(false);
        }
    }
    return o;
}

// The service's own view of an account, through a login of the test's own.
struct OnlineServiceView {
    nlohmann::ordered_json profile;
    nlohmann::ordered_json active;
    std::string token;
};

OnlineServiceView onlineServiceView(const QString& baseUrl, const char* name) {
    OnlineServiceView view;
    AuthService client(baseUrl.toStdString());
    const AuthResult login = test::runTask(client.login(name, kOnlinePassword.toStdString()));
    EXPECT_TRUE(login.success) << name << ": " << login.error.value_or("");
    view.token = client.token().value_or("");
    const HttpResponse profile = test::runTask(client.authenticatedGet("/api/auth/profile"));
    view.profile = nlohmann::ordered_json::parse(profile.body, nullptr, false);
    const HttpResponse active = test::runTask(client.authenticatedGet("/api/matches/active"));
    view.active = nlohmann::ordered_json::parse(active.body, nullptr, false);
    return view;
}

QRect onlineRect(const QJsonObject& result, const char* name) {
    const QJsonArray r = result["rects"].toObject()[name].toArray();
    return r.size() == 4 ? QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()) : QRect();
}

QImage onlineShot(const QJsonObject& result, const char* name) {
    return QImage(result["shots"].toObject()[name].toString());
}

class OnlineTwoProgramsRoad : public ::testing::Test {
protected:
    // The service's database: the two accounts with their password hashes, and neither the typed
    // password nor a token in the clear anywhere in the file.
    void expectDatabaseHoldsNoSecret(const OnlineRowOutcome& o, const std::vector<std::string>& tokens) {
        const QString file = o.dataDir + "/dev_online_service.sqlite";
        {
            SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
            SQLite::Statement hashes(db, "SELECT username, length(password_hash), length(password_salt) FROM accounts");
            std::vector<std::string> names;
            while (hashes.executeStep()) {
                names.push_back(hashes.getColumn(0).getString());
                EXPECT_GE(hashes.getColumn(1).getInt(), 32) << o.tag;
                EXPECT_GE(hashes.getColumn(2).getInt(), 16) << o.tag;
            }
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{kOnlineNameA, kOnlineNameB})) << o.tag;
        }
        QByteArray bytes;
        for (const QString& name : QDir(o.dataDir).entryList(QDir::Files)) {
            QFile part(o.dataDir + "/" + name);
            if (part.open(QIODevice::ReadOnly)) {
                bytes += part.readAll();
            }
        }
        ASSERT_FALSE(bytes.isEmpty()) << o.tag;
        EXPECT_EQ(bytes.indexOf(kOnlinePassword.toUtf8()), -1) << o.tag << ": the password is in the database";
        for (const std::string& token : tokens) {
            ASSERT_FALSE(token.empty()) << o.tag;
            EXPECT_EQ(bytes.indexOf(QByteArray::fromStdString(token)), -1) << o.tag << ": a token is in the database";
        }
    }

    // No console line holds the password or anything shaped like a token (32 random bytes in
    // base64url: a run of 43 characters of its alphabet, upper and lower case mixed, where the
    // game's own ids are lower case), and neither program logged its own token.
    void expectConsolesHoldNoSecret(const OnlineRowOutcome& o, const std::vector<std::string>& tokens) {
        static const QRegularExpression run("(?<![A-Za-z0-9_-])[A-Za-z0-9_-]{43}(?![A-Za-z0-9_-])");
        static const QRegularExpression upper("[A-Z]");
        static const QRegularExpression lower("[a-z]");
        const auto tokenShape = [](const QString& line) {
            for (auto it = run.globalMatch(line); it.hasNext();) {
                const QString found = it.next().captured(0);
                if (found.contains(upper) && found.contains(lower)) {
                    return true;
                }
            }
            return false;
        };
        for (const auto& [name, process] :
             {std::pair{"service", o.service.get()}, std::pair{"A", o.a.get()}, std::pair{"B", o.b.get()}}) {
            const QString console = process->console();
            EXPECT_FALSE(console.isEmpty()) << o.tag << ": " << name;
            EXPECT_FALSE(console.contains(kOnlinePassword)) << o.tag << ": " << name << " logged the password";
            for (const std::string& token : tokens) {
                EXPECT_FALSE(console.contains(QString::fromStdString(token))) << o.tag << ": " << name;
            }
            for (const QString& line : console.split('\n')) {
                EXPECT_FALSE(tokenShape(line))
                    << o.tag << ": " << name << " logged what looks like a token: " << line.toStdString();
            }
        }
        for (const QJsonObject* result : {&o.resultA, &o.resultB}) {
            if (!result->isEmpty()) {
                EXPECT_FALSE(result->value("online").toObject()["tokenLogged"].toBool(true))
                    << o.tag << ": " << result->value("role").toString().toStdString();
            }
        }
    }

    // The road before the match on one program: the hub logged out, the registration, the
    // profile of a new account, the deck row, the upload and the queue.
    void expectRoadToTheMatch(const OnlineRowOutcome& o, const QJsonObject& result, bool relogin) {
        const std::string side = o.tag + ": " + result["role"].toString().toStdString();
        const QJsonObject online = result["online"].toObject();
        EXPECT_TRUE(online["loggedOutOffered"].toBool()) << side;
        EXPECT_TRUE(online["passwordHidden"].toBool()) << side;
        const QJsonObject fresh{{"eloChip", "ELO: 1000"}, {"rankChip", "Rank: Bronze"}, {"recordLine", "0W / 0L (0%)"}};
        EXPECT_EQ(online["hubAfterRegister"].toObject(), fresh) << side;
        if (relogin) {
            EXPECT_TRUE(online["loggedOut"].toBool()) << side;
            EXPECT_TRUE(online["relogged"].toBool()) << side;
            EXPECT_EQ(online["hubAfterLogin"].toObject(), fresh) << side;
        }
        const QJsonObject row = online["deckRow"].toObject();
        for (const char* part : {"championName", "castleName", "relicName"}) {
            const QString text = row[part].toString();
            EXPECT_FALSE(text.isEmpty() || text.startsWith("No "))
                << side << ": " << part << " \"" << text.toStdString() << "\"";
        }
        EXPECT_TRUE(online["syncingShown"].toBool()) << side << ": no \"Syncing deck...\"";
        const QJsonArray statuses = online["queueStatuses"].toArray();
        EXPECT_TRUE(statuses.contains("Searching for opponent...")) << side;
        EXPECT_TRUE(statuses.contains("Connecting to game server...")) << side;
        // The login form filled in, the password drawn as dots: few light pixels in its field
        // compared to the user name's text, and the purple "Create Account".
        const QImage form = onlineShot(result, "register_form");
        const QRect password = onlineRect(result, "passwordField");
        const QRect submit = onlineRect(result, "createAccount");
        ASSERT_FALSE(form.isNull() || password.isEmpty() || submit.isEmpty()) << side;
        EXPECT_GT(test::countPixels(form, password, [](QColor c) { return c.lightness() > 200; }), 10)
            << side << ": the password field shows nothing typed";
        const QColor button = form.pixelColor(submit.left() + 12, submit.center().y());
        EXPECT_TRUE(button.blue() > button.green() + 30 && button.red() > button.green())
            << side << ": " << describePixel(form, QPoint(submit.left() + 12, submit.center().y()));
        // The hub's profile card over the dark page.
        const QImage hub = onlineShot(result, "hub_logged_in");
        const QRect card = onlineRect(result, "profileCard");
        ASSERT_FALSE(hub.isNull() || card.isEmpty()) << side;
        EXPECT_GT(test::countPixels(hub, card, [](QColor c) { return c.lightness() > 200; }), 100)
            << side << ": no text on the profile card";
    }

    // The service's profile of an account after one rated match at 1000 against 1000.
    void expectServiceRecord(const OnlineRowOutcome& o, const std::string& who, const OnlineServiceView& view,
                             bool won) {
        const std::string side = o.tag + ": " + who + " " + view.profile.dump();
        EXPECT_EQ(view.profile.value("totalMatchesPlayed", int64_t{-1}), 1) << side;
        EXPECT_EQ(view.profile.value("totalWins", int64_t{-1}), won ? 1 : 0) << side;
        EXPECT_EQ(view.profile.value("totalLosses", int64_t{-1}), won ? 0 : 1) << side;
        EXPECT_EQ(view.profile.value("currentElo", int64_t{-1}), won ? 1016 : 984) << side;
        EXPECT_EQ(view.profile.value("peakElo", int64_t{-1}), won ? 1016 : 1000) << side;
        EXPECT_EQ(view.active, nlohmann::ordered_json::parse(R"({"hasActiveGame": false})")) << side;
    }

    // The queue's seconds on A's page while it waited for B to queue.
    void expectQueueSeconds(const OnlineRowOutcome& o) {
        const QJsonObject onlineA = o.resultA["online"].toObject();
        EXPECT_TRUE(QRegularExpression("^[1-9][0-9]*s$").match(onlineA["secondsShown"].toString()).hasMatch())
            << o.tag << ": " << onlineA["secondsShown"].toString().toStdString();
        const QImage searching = onlineShot(o.resultA, "matchmaking_searching");
        const QRect seconds = onlineRect(o.resultA, "elapsedSeconds");
        ASSERT_FALSE(searching.isNull() || seconds.isEmpty()) << o.tag;
        EXPECT_GT(test::countPixels(searching, seconds, [](QColor c) { return c.lightness() > 120; }), 20) << o.tag;
    }

    // The banner's rating line and the hub after BACK, against the service's profile.
    void expectRating(const OnlineRowOutcome& o, const QJsonObject& result, const OnlineServiceView& view, bool won) {
        const std::string side = o.tag + ": " + result["role"].toString().toStdString();
        const QJsonObject online = result["online"].toObject();
        const int64_t elo = won ? 1016 : 984;
        expectServiceRecord(o, result["role"].toString().toStdString(), view, won);
        EXPECT_EQ(online["bannerElo"].toString().toStdString(), "ELO: " + std::to_string(elo)) << side;
        EXPECT_EQ(online["bannerEloChange"].toString(), won ? "(+16)" : "(-16)") << side;
        const QJsonObject after{{"eloChip", "ELO: " + QString::number(elo)},
                                {"rankChip", "Rank: Bronze"},
                                {"recordLine", won ? "1W / 0L (100%)" : "0W / 1L (0%)"}};
        EXPECT_EQ(online["hubAfterMatch"].toObject(), after) << side;
        // The rating line drawn: white digits on the banner's card.
        const QImage banner = onlineShot(result, "result_rating");
        const QRect line = onlineRect(result, "bannerElo");
        ASSERT_FALSE(banner.isNull() || line.isEmpty()) << side;
        EXPECT_GT(test::countPixels(banner, line, [](QColor c) { return c.lightness() > 200; }), 20)
            << side << ": " << describePixel(banner, line.center());
        // The hub again: the profile card with its new texts.
        const QImage hub = onlineShot(result, "hub_after");
        const QRect card = onlineRect(result, "profileCard");
        ASSERT_FALSE(hub.isNull() || card.isEmpty()) << side;
        EXPECT_GT(test::countPixels(hub, card, [](QColor c) { return c.lightness() > 200; }), 100)
            << side << ": no text on the profile card after the match";
    }

    // The row where B is killed in the match: both roads to the match, the sides, A's win by
    // the disconnection with its rating, B's loss on the service, no secret anywhere.
    void expectKilledRow(const OnlineRowOutcome& o) {
        ASSERT_TRUE(o.b->killed()) << o.tag;
        expectRoadToTheMatch(o, o.resultA, false);
        expectRoadToTheMatch(o, o.resultB, true);
        expectQueueSeconds(o);
        // The earlier queued is player 1 (B's result was written as its match opened).
        EXPECT_EQ(o.resultA["online"].toObject()["playerNumber"].toInt(), 1) << o.tag;
        EXPECT_EQ(o.resultB["online"].toObject()["playerNumber"].toInt(), 2) << o.tag;
        EXPECT_EQ(o.resultA["localPlayer"].toString(), "player1") << o.tag;
        EXPECT_EQ(o.resultA["winner"].toString(), "player1") << o.tag;
        EXPECT_EQ(o.resultA["reason"].toString(), "Opponent disconnected") << o.tag;
        EXPECT_TRUE(o.a->console().contains("[Online] Game over: winner=1, reason=Opponent disconnected")) << o.tag;
        EXPECT_EQ(o.resultA["routesAtEnd"].toArray(), QJsonArray{"/main-menu"}) << o.tag;
        EXPECT_TRUE(o.resultA["screenDestroyed"].toBool()) << o.tag;
        // The match on A's screen: its person's first main phase, the green "END TURN" offered.
        const QImage match = onlineShot(o.resultA, "first_main_phase");
        const QRect endTurn = onlineRect(o.resultA, "endTurn");
        ASSERT_FALSE(match.isNull() || endTurn.isEmpty()) << o.tag;
        const QColor green = QColor::fromRgba(MaterialColors::green.shade(700));
        EXPECT_GT(test::countPixels(match, endTurn, [&](QColor c) { return test::colorDistance(c, green) <= 16; }),
                  endTurn.width() * endTurn.height() / 4)
            << o.tag << ": " << describePixel(match, endTurn.center());
        const OnlineServiceView viewA = onlineServiceView(o.baseUrl, kOnlineNameA);
        const OnlineServiceView viewB = onlineServiceView(o.baseUrl, kOnlineNameB);
        expectRating(o, o.resultA, viewA, true);
        expectServiceRecord(o, "B", viewB, false);
        expectDatabaseHoldsNoSecret(o, {viewA.token, viewB.token});
        expectConsolesHoldNoSecret(o, {viewA.token, viewB.token});
    }

    std::optional<QTemporaryDir> m_temporary;
};

// Both programs to the match: the accounts, the queue and the sides; then B is killed in its
// second own main phase and A wins by the disconnection, rated.
TEST_F(OnlineTwoProgramsRoad, TwoAccountsQueueMeetInTheMatchAndTheOneLeftWinsWhenTheOtherIsKilled) {
    const OnlineRowOutcome o = playOnlineRow({"b_killed", false, true}, m_temporary);
    ASSERT_TRUE(o.failure.empty()) << o.failure;
    expectKilledRow(o);
}

// The same road's journals: the three agree on every entry all three hold (B's up to its end),
// the person's summons and their replays included.
TEST_F(OnlineTwoProgramsRoad, ThePersonsMatchIsJournaledAlikeByBothProgramsAndTheReplica) {
    const OnlineRowOutcome o = playOnlineRow({"b_killed_journals", false, true}, m_temporary);
    ASSERT_TRUE(o.failure.empty()) << o.failure;
    expectKilledRow(o);
    const std::vector<OnlineJournalLine> journalA = readOnlineJournal(o.a->journalPath());
    const std::vector<OnlineJournalLine> journalB = readOnlineJournal(o.b->journalPath());
    const std::vector<OnlineJournalLine> replica = readOnlineJournal(o.service->journalPath());
    ASSERT_FALSE(journalB.empty()) << o.tag;
    const std::size_t shared = std::min({journalA.size(), journalB.size(), replica.size()});
    const auto prefix = [shared](const std::vector<OnlineJournalLine>& lines) {
        return std::vector<OnlineJournalLine>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(shared));
    };
    const auto ab = firstOnlineJournalDifference(prefix(journalA), prefix(journalB));
    EXPECT_FALSE(ab) << o.tag << ": A's and B's journals differ at " << ab.value_or("");
    const auto ar = firstOnlineJournalDifference(prefix(journalA), prefix(replica));
    EXPECT_FALSE(ar) << o.tag << ": A's and the replica's journals differ at " << ar.value_or("");
}

// The whole ranked match to its end, program A's side played by the scripted person, B's by the
// computer. The service deals it from a fixed seed, so the match is the same every run: one of
// some 22 turns that ends in a few minutes under the sanitizers on a busy machine (340 s at a
// load of 18-33), where a fresh seed's match may run to 40 turns and more, past the guard.
TEST_F(OnlineTwoProgramsRoad, TwoAccountsPlayARankedMatchToItsEndAndSeeTheirRatingsChange) {
    const OnlineRowOutcome o = playOnlineRow({"ranked_match", false, false, 8u}, m_temporary);
    ASSERT_TRUE(o.failure.empty()) << o.failure;
    expectRoadToTheMatch(o, o.resultA, false);
    expectRoadToTheMatch(o, o.resultB, true);
    expectQueueSeconds(o);
    EXPECT_EQ(o.resultA["localPlayer"].toString(), "player1") << o.tag;
    EXPECT_EQ(o.resultB["localPlayer"].toString(), "player2") << o.tag;
    const QString winner = o.resultA["winner"].toString();
    ASSERT_TRUE(winner == "player1" || winner == "player2") << o.tag << ": winner \"" << winner.toStdString() << "\"";
    EXPECT_EQ(o.resultB["winner"].toString(), winner) << o.tag;
    for (const QJsonObject* result : {&o.resultA, &o.resultB}) {
        EXPECT_EQ(result->value("routesAtEnd").toArray(), QJsonArray{"/main-menu"}) << o.tag;
        EXPECT_TRUE(result->value("screenDestroyed").toBool()) << o.tag;
    }
    const OnlineServiceView viewA = onlineServiceView(o.baseUrl, kOnlineNameA);
    const OnlineServiceView viewB = onlineServiceView(o.baseUrl, kOnlineNameB);
    expectRating(o, o.resultA, viewA, winner == "player1");
    expectRating(o, o.resultB, viewB, winner == "player2");
    // The three journals: both programs' and the service's replica's, equal at every entry.
    const std::vector<OnlineJournalLine> journalA = readOnlineJournal(o.a->journalPath());
    const std::vector<OnlineJournalLine> journalB = readOnlineJournal(o.b->journalPath());
    const std::vector<OnlineJournalLine> replica = readOnlineJournal(o.service->journalPath());
    ASSERT_FALSE(journalA.empty()) << o.tag;
    const auto ab = firstOnlineJournalDifference(journalA, journalB);
    EXPECT_FALSE(ab) << o.tag << ": A's and B's journals differ at " << ab.value_or("");
    const auto ar = firstOnlineJournalDifference(journalA, replica);
    EXPECT_FALSE(ar) << o.tag << ": A's and the replica's journals differ at " << ar.value_or("");
    expectDatabaseHoldsNoSecret(o, {viewA.token, viewB.token});
    expectConsolesHoldNoSecret(o, {viewA.token, viewB.token});
}

} // namespace
} // namespace zd
