#include "screens/debug/online_bot_test_screen.h"

#include "data/database_helper.h"
#include "game/ai/ai_character.h"
#include "game/ai/ai_personality_manager.h"
#include "game/card_activation_manager.h"
#include "game/engine/game_manager.h"
#include "game/game_state.h"
#include "game/log/game_action_log.h"
#include "game/network/game_connection.h"
#include "game/network/network_game_state_bridge.h"
#include "game/network/remote_player_controller.h"
#include "game/sim/match_journal.h"
#include "game/simulation/online_bot_client.h"
#include "game/unified/game_mode_config.h"
#include "game/unified/unified_game_controller.h"
#include "navigation/navigator.h"
#include "platform/json_text.h"
#include "platform/log_tap.h"
#include "platform/retired_later.h"
#include "platform/timer_source.h"
#include "screens/debug/debug_gameplay_state.h"
#include "screens/debug/widgets/inline_action_log_widget.h"
#include "screens/debug/widgets/match_host.h"
#include "screens/debug/widgets/panel_button.h"
#include "screens/debug/widgets/setup_form_look.h"
#include "screens/debug/widgets/unified_game_screen_body.h"
#include "services/auth_service.h"
#include "services/card_loader_service.h"
#include "services/http_request.h"
#include "services/online_reply.h"
#include "widgets/app_bar_button.h"
#include "widgets/fullscreen_aware_mixin.h"
#include "widgets/material_colors.h"
#include "widgets/material_icons.h"
#include "widgets/progress_spinner.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zd {

namespace {

using namespace MaterialColors;
using Json = nlohmann::ordered_json;

constexpr const char* kBotTestLogTag = "[OnlineBotTest] ";

QString botTestCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

// A page of the screen: a coloured title bar over a dark body.
QWidget* botTestPage(QWidget* parent, const QString& title, QRgb barColor, QVBoxLayout*& body) {
    auto* page = new QWidget(parent);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0x10, 0x14, 0x16));
    palette.setColor(QPalette::Base, QColor(0x10, 0x14, 0x16));
    palette.setColor(QPalette::WindowText, QColor(0xE0, 0xE6, 0xE8));
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QLabel(title, page);
    bar->setObjectName("OnlineBotTestTitleBar");
    bar->setFixedHeight(56);
    bar->setContentsMargins(20, 0, 20, 0);
    bar->setStyleSheet(
        QStringLiteral("background: %1; color: white; font-size: 20px; font-weight: 500;").arg(botTestCss(barColor)));
    column->addWidget(bar);
    body = new QVBoxLayout();
    column->addLayout(body, 1);
    return page;
}

// Hides a password field's text behind "•" characters.
class BotTestBulletStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

std::string botTestStatus(int code) { return std::to_string(code); }

// A reply body inside a failure text: the server's text of any length is cut to 200 characters.
std::string botTestBody(const HttpResponse& response) { return online_reply::shortenedBody(response.body); }

std::string botTestBearer(const std::string& token) { return "Bearer " + token; }

} // namespace

// --- The set-up form ---

class OnlineBotTestScreen::SetupView : public QWidget {
public:
    explicit SetupView(OnlineBotTestScreen& screen) : QWidget(&screen), m_screen(screen) {
        setObjectName("OnlineBotTestSetupView");
        QVBoxLayout* body = nullptr;
        QWidget* page = botTestPage(this, QStringLiteral("Online Bot Test - Setup"), teal.shade(900), body);
        addTitleBarBackArrow(page->findChild<QLabel*>("OnlineBotTestTitleBar"), &screen);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(page);

        const SetupFormColumn form =
            setupFormScrollingColumn(page, 0x101416, QStringLiteral("OnlineBotTestSetupHolder"), 12);
        body->addWidget(form.scroll);
        QWidget* columnHost = form.host;
        QVBoxLayout* column = form.column;

        column->addWidget(buildBanner(columnHost));
        column->addSpacing(4);
        m_apiUrl = addField(columnHost, column, QStringLiteral("API URL"), screen.m_apiUrl, false);
        connect(m_apiUrl, &QLineEdit::textEdited, this, [this](const QString& text) { m_screen.setApiUrl(text); });
        m_serverUrl = addField(columnHost, column, QStringLiteral("Game Server URL"), screen.m_serverUrl, false);
        connect(m_serverUrl, &QLineEdit::textEdited, this,
                [this](const QString& text) { m_screen.setServerUrl(text); });

        m_bot1 = buildBot(columnHost, column, QStringLiteral("Bot 1 (Viewer)"), screen.m_bot1User,
                          screen.m_bot1Password, blue.shade(200));
        m_bot2 = buildBot(columnHost, column, QStringLiteral("Bot 2 (Headless)"), screen.m_bot2User,
                          screen.m_bot2Password, orange.shade(200));
        const auto saveBot1 = [this] { m_screen.setBot1Credentials(m_bot1.user->text(), m_bot1.password->text()); };
        const auto saveBot2 = [this] { m_screen.setBot2Credentials(m_bot2.user->text(), m_bot2.password->text()); };
        connect(m_bot1.user, &QLineEdit::textEdited, this, saveBot1);
        connect(m_bot1.password, &QLineEdit::textEdited, this, saveBot1);
        connect(m_bot2.user, &QLineEdit::textEdited, this, saveBot2);
        connect(m_bot2.password, &QLineEdit::textEdited, this, saveBot2);
        connect(m_bot1.personality, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (!m_refreshing && index >= 0 && index < int(m_screen.m_personalities.size()))
                m_screen.setBot1Personality(m_screen.m_personalities[size_t(index)]);
        });
        connect(m_bot2.personality, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (!m_refreshing && index >= 0 && index < int(m_screen.m_personalities.size()))
                m_screen.setBot2Personality(m_screen.m_personalities[size_t(index)]);
        });

        auto* start = new PanelButton(columnHost);
        start->setObjectName("OnlineBotTestStartButton");
        start->setText(QStringLiteral("START TEST"));
        start->setAccessibleName(QStringLiteral("START TEST"));
        start->setCursor(Qt::PointingHandCursor);
        PanelButton::Look look;
        look.fill = QColor::fromRgba(teal.shade(600));
        look.disabledFill = QColor::fromRgba(grey.shade(800));
        look.icon = MaterialIcons::playArrow;
        look.iconSize = 26;
        look.textSize = 18;
        look.radius = 12;
        look.letterSpacing = 1.5;
        look.iconGap = 10;
        start->setLook(look);
        start->setFixedHeight(56);
        connect(start, &QAbstractButton::clicked, this, [this] { m_screen.startTest(); });
        column->addSpacing(8);
        column->addWidget(start);
        column->addStretch(1);
        refresh();
    }

    // The personality menus follow the screen's list and choices.
    void refresh() {
        m_refreshing = true;
        for (Bot* bot : {&m_bot1, &m_bot2}) {
            const AIPersonalityPtr& chosen = bot == &m_bot1 ? m_screen.m_bot1Personality : m_screen.m_bot2Personality;
            bot->personality->clear();
            int current = -1;
            for (size_t i = 0; i < m_screen.m_personalities.size(); ++i) {
                const AIPersonalityPtr& personality = m_screen.m_personalities[i];
                bot->personality->addItem(QString::fromStdString(personality->character.name));
                if (chosen && personality->id == chosen->id)
                    current = int(i);
            }
            bot->personality->setCurrentIndex(current);
        }
        m_refreshing = false;
    }

private:
    struct Bot {
        QLineEdit* user = nullptr;
        QLineEdit* password = nullptr;
        QComboBox* personality = nullptr;
    };

    static QString fieldCss() {
        return QStringLiteral("QLineEdit { background: #1A2124; border: 1px solid #37474F; border-radius: 8px;"
                              " padding: 6px 10px; color: white; selection-background-color: #00796B; }"
                              "QLineEdit:focus { border-color: #26A69A; }");
    }

    QWidget* buildBanner(QWidget* parent) {
        auto* banner = new QFrame(parent);
        banner->setObjectName("OnlineBotTestBanner");
        banner->setStyleSheet(QStringLiteral("#OnlineBotTestBanner { background: qlineargradient(x1:0, y1:0, x2:1, "
                                             "y2:1, stop:0 #004D40, stop:1 #006064); border: 1px solid #26A69A;"
                                             " border-radius: 14px; }"));
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(20, 18, 20, 18);
        row->setSpacing(14);
        row->addWidget(setupFormIcon(MaterialIcons::lan, 40, tealAccent.shade(100), banner));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addWidget(setupFormText(QStringLiteral("Online Bot Test"), 22, 0xFFFFFFFF, banner, true));
        texts->addWidget(
            setupFormText(QStringLiteral("Two computer players, one online match"), 13, teal.shade(100), banner));
        row->addLayout(texts, 1);
        return banner;
    }

    QLineEdit* addField(QWidget* parent, QVBoxLayout* column, const QString& label, const QString& value,
                        bool password) {
        auto* box = new QVBoxLayout();
        box->setSpacing(4);
        box->addWidget(setupFormText(label, 12, grey.shade(400), parent));
        auto* field = makeField(parent, label, value, password);
        box->addWidget(field);
        column->addLayout(box);
        return field;
    }

    static QLineEdit* makeField(QWidget* parent, const QString& label, const QString& value, bool password) {
        auto* field = new QLineEdit(value, parent);
        field->setAccessibleName(label);
        field->setFont(setupFormFont(14));
        field->setFixedHeight(38);
        field->setStyleSheet(fieldCss());
        if (password) {
            // The hidden text reads as bullets whatever the platform's style would draw.
            auto* bullets = new BotTestBulletStyle();
            bullets->setParent(field);
            field->setStyle(bullets);
            field->setEchoMode(QLineEdit::Password);
        }
        return field;
    }

    Bot buildBot(QWidget* parent, QVBoxLayout* column, const QString& title, const QString& user,
                 const QString& password, QRgb accent) {
        column->addSpacing(8);
        auto* header = new QHBoxLayout();
        header->setSpacing(8);
        header->addWidget(setupFormIcon(MaterialIcons::smartToy, 22, accent, parent));
        header->addWidget(setupFormText(title, 16, accent, parent, true));
        header->addStretch(1);
        column->addLayout(header);
        auto* rule = new QFrame(parent);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: #263238;"));
        column->addWidget(rule);

        Bot bot;
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        for (int i = 0; i < 2; ++i) {
            const QString label = i == 0 ? QStringLiteral("Username") : QStringLiteral("Password");
            auto* box = new QVBoxLayout();
            box->setSpacing(4);
            box->addWidget(setupFormText(label, 12, grey.shade(400), parent));
            QLineEdit* field = makeField(parent, title + QStringLiteral(" ") + label, i == 0 ? user : password, i == 1);
            box->addWidget(field);
            row->addLayout(box, 1);
            (i == 0 ? bot.user : bot.password) = field;
        }
        column->addLayout(row);

        auto* box = new QVBoxLayout();
        box->setSpacing(4);
        box->addWidget(setupFormText(QStringLiteral("Personality"), 12, grey.shade(400), parent));
        bot.personality = new QComboBox(parent);
        bot.personality->setAccessibleName(title + QStringLiteral(" Personality"));
        bot.personality->setCursor(Qt::PointingHandCursor);
        bot.personality->setFont(setupFormFont(14));
        bot.personality->setFixedHeight(38);
        bot.personality->setStyleSheet(
            QStringLiteral("QComboBox { background: #1A2124; border: 1px solid #37474F; border-radius: 8px;"
                           " padding: 4px 10px; color: white; }"
                           "QComboBox:hover { border-color: #26A69A; }"
                           "QComboBox::drop-down { border: none; width: 28px; background: transparent; }"
                           "QComboBox::down-arrow { image: none; width: 0; height: 0; }"
                           "QComboBox QAbstractItemView { background: #1A2124; color: white;"
                           " selection-background-color: #00695C; border: 1px solid #26A69A; }"));
        // The menu's own chevron, drawn over the box's right end.
        auto* chevronRow = new QHBoxLayout(bot.personality);
        chevronRow->setContentsMargins(0, 0, 8, 0);
        chevronRow->addStretch(1);
        chevronRow->addWidget(setupFormIcon(MaterialIcons::expandMore, 22, teal.shade(200), bot.personality));
        box->addWidget(bot.personality);
        column->addLayout(box);
        return bot;
    }

    OnlineBotTestScreen& m_screen;
    QLineEdit* m_apiUrl = nullptr;
    QLineEdit* m_serverUrl = nullptr;
    Bot m_bot1;
    Bot m_bot2;
    bool m_refreshing = false;
};

// --- The screen ---

OnlineBotTestScreen::OnlineBotTestScreen(QWidget* parent) : OnlineBotTestScreen(Options{}, parent) {}

OnlineBotTestScreen::OnlineBotTestScreen(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName("OnlineBotTestScreen");
    // The password is a setting of the tool: the developer's environment holds it, the program never.
    const QString password = QString::fromLocal8Bit(qgetenv(kPasswordVariable));
    m_apiUrl = QString::fromLatin1(kDefaultApiUrl);
    m_serverUrl = QString::fromLatin1(kDefaultServerUrl);
    m_bot1User = QStringLiteral("test");
    m_bot1Password = password;
    m_bot2User = QStringLiteral("test2");
    m_bot2Password = password;
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { rebuild(); });
    rebuild();
    detach(loadPersonalities(), "online bot test personalities");
}

OnlineBotTestScreen::~OnlineBotTestScreen() {
    *m_alive = false;
    ++m_generation;
    if (m_content)
        delete m_content;
    // The bot's last line has no screen left to go to.
    if (m_botClient)
        m_botClient->onLog = nullptr;
    stopMatchParts();
    if (m_runDone)
        m_runDone->complete();
}

void OnlineBotTestScreen::setApiUrl(const QString& text) { m_apiUrl = text; }
void OnlineBotTestScreen::setServerUrl(const QString& text) { m_serverUrl = text; }

void OnlineBotTestScreen::setBot1Credentials(const QString& user, const QString& password) {
    m_bot1User = user;
    m_bot1Password = password;
}

void OnlineBotTestScreen::setBot2Credentials(const QString& user, const QString& password) {
    m_bot2User = user;
    m_bot2Password = password;
}

void OnlineBotTestScreen::setBot1Personality(AIPersonalityPtr personality) {
    m_bot1Personality = std::move(personality);
    rebuild();
}

void OnlineBotTestScreen::setBot2Personality(AIPersonalityPtr personality) {
    m_bot2Personality = std::move(personality);
    rebuild();
}

QCoro::Task<void> OnlineBotTestScreen::personalitiesLoaded() {
    Completer<void> done = m_personalitiesDone;
    co_await done;
}

QCoro::Task<void> OnlineBotTestScreen::runFinished() {
    if (!m_runDone)
        co_return;
    Completer<void> done = *m_runDone;
    co_await done;
}

QCoro::Task<void> OnlineBotTestScreen::loadPersonalities() {
    const std::shared_ptr<bool> alive = m_alive;
    Completer<void> done = m_personalitiesDone;
    m_isLoadingPersonalities = true;
    rebuild();
    bool failed = false;
    try {
        co_await AIPersonalityManager::instance().loadAll();
        if (*alive) {
            m_personalities = AIPersonalityManager::instance().enabled();
            if (m_personalities.empty())
                m_personalities.push_back(std::make_shared<const AIPersonality>(AIPersonality::defaultPersonality()));
            m_bot1Personality = m_personalities.front();
            m_bot2Personality = m_personalities.size() >= 2 ? m_personalities[1] : m_personalities.front();
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (*alive) {
        if (failed) {
            const AIPersonalityPtr fallback =
                std::make_shared<const AIPersonality>(AIPersonality::defaultPersonality());
            m_personalities = {fallback};
            m_bot1Personality = fallback;
            m_bot2Personality = fallback;
        }
        m_isLoadingPersonalities = false;
        rebuild();
    }
    done.complete();
}

// --- Log and status ---

void OnlineBotTestScreen::addLog(const std::string& text) {
    m_logs.push_back(localTimeStampedLine(text));
    refreshLogBox();
}

void OnlineBotTestScreen::setStatus(const std::string& text) {
    m_statusText = text;
    rebuild();
}

// --- The steps ---

void OnlineBotTestScreen::ensureShown(const std::shared_ptr<bool>& alive) {
    if (!*alive)
        throw RunAbandoned{};
}

void OnlineBotTestScreen::ensureCurrent(const OnlineBotTestScreen* self, const std::shared_ptr<bool>& alive,
                                        int generation) {
    ensureShown(alive);
    if (self->m_generation != generation)
        throw RunAbandoned{};
}

std::shared_ptr<QNetworkAccessManager> OnlineBotTestScreen::network() {
    if (!m_network)
        m_network = std::make_shared<QNetworkAccessManager>();
    return m_network;
}

QCoro::Task<std::string> OnlineBotTestScreen::authenticate(std::string apiUrl, std::string username,
                                                           std::string password) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<QNetworkAccessManager> net = network();
    HttpRequest request;
    request.method = "POST";
    request.url = apiUrl + "/api/auth/login";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = Json{{"username", username}, {"password", std::move(password)}};
    QCoro::Task<HttpResponse> responseSent = sendHttpRequest(*net, std::move(request));
    HttpResponse response = co_await std::move(responseSent);
    ensureShown(alive);
    if (response.statusCode != 200) {
        throw OnlineBotTestFailure("Auth failed for " + username + ": " + botTestStatus(response.statusCode) + " " +
                                   botTestBody(response));
    }
    const Json reply = parseJsonText(response.body, "login reply");
    online_reply::object(reply, "login reply");
    co_return online_reply::text(reply, "token", "login reply");
}

QCoro::Task<void> OnlineBotTestScreen::forceCleanStaleGame(std::string apiUrl, std::string token, std::string label) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<QNetworkAccessManager> net = network();
    try {
        HttpRequest active;
        active.url = apiUrl + "/api/matches/active";
        active.headers = {{"Authorization", botTestBearer(token)}};
        QCoro::Task<HttpResponse> responseSent = sendHttpRequest(*net, std::move(active));
        HttpResponse response = co_await std::move(responseSent);
        ensureShown(alive);
        if (response.statusCode != 200)
            co_return;
        const Json reply = parseJsonText(response.body, "active game reply");
        online_reply::object(reply, "active game reply");
        const auto flag = reply.find("hasActiveGame");
        if (flag == reply.end() || !flag->is_boolean() || !flag->get<bool>())
            co_return;
        const std::optional<std::string> roomId = online_reply::optionalText(reply, "roomId", "active game reply");
        addLog(label + " has stale active game (room=" + roomId.value_or("null") + ") — force-cleaning...");
        if (!roomId) {
            addLog("WARNING: " + label + " active game has no roomId — cannot force-clean");
            co_return;
        }
        HttpRequest cleanup;
        cleanup.method = "POST";
        cleanup.url = apiUrl + "/api/matches/room-abandoned";
        cleanup.headers = {{"Content-Type", "application/json"}};
        // Without a configured key the request still goes, and the service refuses it.
        const QByteArray key = qgetenv(kServerKeyVariable);
        if (!key.isEmpty())
            cleanup.headers.emplace_back("X-Server-Api-Key", key.toStdString());
        cleanup.body = Json{{"roomId", *roomId}, {"reason", "BotTestCleanup"}};
        QCoro::Task<HttpResponse> cleanedSent = sendHttpRequest(*net, std::move(cleanup));
        HttpResponse cleaned = co_await std::move(cleanedSent);
        ensureShown(alive);
        addLog(label + " stale game cleaned (status=" + botTestStatus(cleaned.statusCode) + ")");
    } catch (const std::exception& error) {
        if (*alive)
            addLog("WARNING: " + label + " stale game cleanup failed: " + error.what());
    }
}

QCoro::Task<SyncedDeck> OnlineBotTestScreen::syncRandomDeck(std::string apiUrl, std::string token,
                                                            std::vector<CardModelPtr> cards) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<QNetworkAccessManager> net = network();
    SeededRandom random = m_options.deckRandom ? m_options.deckRandom() : SeededRandom::unseeded();
    const RandomBotDeck deck = buildRandomBotDeck(cards, random);
    addLog(botDeckPoolsLine(deck.pools));
    addLog("Built deck: " + std::to_string(deck.fill.cardIds.size()) + " cards (target was " +
           std::to_string(deck.size) + ")");

    HttpRequest list;
    list.url = apiUrl + "/api/decks";
    list.headers = {{"Authorization", botTestBearer(token)}};
    QCoro::Task<HttpResponse> listedSent = sendHttpRequest(*net, std::move(list));
    HttpResponse listed = co_await std::move(listedSent);
    ensureShown(alive);
    std::optional<std::string> existingId;
    if (listed.statusCode == 200) {
        const Json decks = parseJsonText(listed.body, "deck list");
        if (!decks.is_array())
            throw std::runtime_error("deck list is not a JSON list");
        for (const Json& entry : decks) {
            if (!entry.is_object())
                continue;
            const auto name = entry.find("deckName");
            if (name != entry.end() && name->is_string() && name->get<std::string>() == kBotTestDeckName) {
                existingId = online_reply::text(entry, "deckId", "deck list");
                break;
            }
        }
    }

    HttpRequest upload;
    upload.method = existingId ? "PUT" : "POST";
    upload.url = apiUrl + "/api/decks";
    if (existingId)
        upload.url += "/" + AuthService::pathSegment(*existingId);
    upload.headers = {{"Content-Type", "application/json"}, {"Authorization", botTestBearer(token)}};
    upload.body = botDeckBody(deck);
    QCoro::Task<HttpResponse> uploadedSent = sendHttpRequest(*net, std::move(upload));
    HttpResponse uploaded = co_await std::move(uploadedSent);
    ensureShown(alive);
    if (uploaded.statusCode != 200 && uploaded.statusCode != 201) {
        throw OnlineBotTestFailure("Deck create failed: " + botTestStatus(uploaded.statusCode) + " " +
                                   botTestBody(uploaded));
    }
    const Json reply = parseJsonText(uploaded.body, "deck reply");
    online_reply::object(reply, "deck reply");
    SyncedDeck synced;
    synced.deckId = online_reply::text(reply, "deckId", "deck reply");
    synced.championId = deck.championId.value_or("");
    synced.castleId = deck.castleId.value_or("");
    synced.relicId = deck.relicId;
    synced.cardIds = deck.fill.cardIds;
    co_return synced;
}

QCoro::Task<void> OnlineBotTestScreen::joinQueue(std::string apiUrl, std::string token, std::string deckId) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<QNetworkAccessManager> net = network();
    HttpRequest leave;
    leave.method = "DELETE";
    leave.url = apiUrl + "/api/matchmaking/queue";
    leave.headers = {{"Authorization", botTestBearer(token)}};
    QCoro::Task<HttpResponse> left = sendHttpRequest(*net, std::move(leave));
    co_await std::move(left);
    ensureShown(alive);

    HttpRequest join;
    join.method = "POST";
    join.url = apiUrl + "/api/matchmaking/queue";
    join.headers = {{"Content-Type", "application/json"}, {"Authorization", botTestBearer(token)}};
    join.body = Json{{"deckId", deckId}};
    QCoro::Task<HttpResponse> responseSent = sendHttpRequest(*net, std::move(join));
    HttpResponse response = co_await std::move(responseSent);
    ensureShown(alive);
    if (response.statusCode == 200)
        co_return;
    if (response.statusCode == 409) {
        std::optional<std::string> error;
        if (auto reply = tryParseJsonText(response.body, "queue reply"); reply && reply->is_object()) {
            const auto found = reply->find("error");
            if (found != reply->end() && found->is_string())
                error = found->get<std::string>();
        }
        if (error && error->find("active game") != std::string::npos) {
            throw OnlineBotTestFailure("Cannot join queue: there is still an active game. Wait for the stale game "
                                       "sweep (~10 min) or restart the API server.");
        }
        // Already queued, or some other conflict: the account counts as queued.
        co_return;
    }
    throw OnlineBotTestFailure("Join queue failed: " + botTestStatus(response.statusCode) + " " +
                               botTestBody(response));
}

QCoro::Task<void> OnlineBotTestScreen::waitBeforePoll() {
    Completer<void> done;
    TimerSource& timers = m_options.timers ? *m_options.timers : TimerSource::real();
    std::unique_ptr<Timer> timer = timers.makeTimer(false, [done]() mutable { done.complete(); });
    timer->start(kPollPeriodMs);
    co_await done;
}

QCoro::Task<Json> OnlineBotTestScreen::pollForMatch(std::string apiUrl, std::string token) {
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<QNetworkAccessManager> net = network();
    for (int attempt = 0; attempt < kPollTries; ++attempt) {
        QCoro::Task<void> wait = waitBeforePoll();
        co_await std::move(wait);
        ensureShown(alive);
        HttpRequest poll;
        poll.url = apiUrl + "/api/matchmaking/status";
        poll.headers = {{"Authorization", botTestBearer(token)}, {"Content-Type", "application/json"}};
        // A transport error is not caught here: it ends the run.
        QCoro::Task<HttpResponse> responseSent = sendHttpRequest(*net, std::move(poll));
        HttpResponse response = co_await std::move(responseSent);
        ensureShown(alive);
        if (response.statusCode != 200)
            continue;
        const Json reply = parseJsonText(response.body, "queue status");
        online_reply::object(reply, "queue status");
        const auto status = reply.find("status");
        const std::string word = status != reply.end() && status->is_string() ? status->get<std::string>() : "";
        if (word == "matched") {
            const auto match = reply.find("match");
            if (match != reply.end() && match->is_object())
                co_return *match;
            addLog("WARNING: matched status but no match data, retrying...");
        } else if (word == "not_in_queue") {
            addLog("WARNING: not in queue, re-joining may be needed");
        }
    }
    throw OnlineBotTestFailure("Matchmaking timeout (60s)");
}

// --- The run ---

void OnlineBotTestScreen::startTest() {
    const int generation = ++m_generation;
    if (m_runDone)
        m_runDone->complete();
    m_runDone = Completer<void>();
    detach(runTest(generation), "online bot test run");
}

QCoro::Task<void> OnlineBotTestScreen::runTest(int generation) {
    const std::shared_ptr<bool> alive = m_alive;
    Completer<void> done = *m_runDone;
    m_showSetup = false;
    m_isRunning = true;
    m_error.reset();
    m_logs.clear();
    m_viewerSeat.reset();
    m_headlessSeat.reset();
    rebuild();
    try {
        const std::string apiUrl = m_apiUrl.trimmed().toStdString();
        const std::string serverUrl = m_serverUrl.trimmed().toStdString();
        const std::string bot1User = m_bot1User.toStdString();
        const std::string bot2User = m_bot2User.toStdString();

        setStatus("Loading cards...");
        addLog("Loading cards...");
        CardLoaderService loader(DatabaseHelper::instance());
        QCoro::Task<int64_t> loading = loader.loadAllCards();
        co_await std::move(loading);
        ensureCurrent(this, alive, generation);
        QCoro::Task<std::vector<CardModelPtr>> reading = loader.getAllCards();
        std::vector<CardModelPtr> cards = co_await std::move(reading);
        ensureCurrent(this, alive, generation);
        addLog("Loaded " + std::to_string(cards.size()) + " cards");

        setStatus("Authenticating bots...");
        addLog("Authenticating bot 1...");
        QCoro::Task<std::string> login1 = authenticate(apiUrl, bot1User, m_bot1Password.toStdString());
        const std::string token1 = co_await std::move(login1);
        ensureCurrent(this, alive, generation);
        addLog("Bot 1 authenticated");
        addLog("Authenticating bot 2...");
        QCoro::Task<std::string> login2 = authenticate(apiUrl, bot2User, m_bot2Password.toStdString());
        const std::string token2 = co_await std::move(login2);
        ensureCurrent(this, alive, generation);
        addLog("Bot 2 authenticated");

        setStatus("Cleaning up stale games...");
        QCoro::Task<void> clean1 = forceCleanStaleGame(apiUrl, token1, "Bot 1");
        co_await std::move(clean1);
        ensureCurrent(this, alive, generation);
        QCoro::Task<void> clean2 = forceCleanStaleGame(apiUrl, token2, "Bot 2");
        co_await std::move(clean2);
        ensureCurrent(this, alive, generation);

        setStatus("Syncing decks...");
        addLog("Syncing bot 1 deck...");
        QCoro::Task<SyncedDeck> sync1 = syncRandomDeck(apiUrl, token1, cards);
        const SyncedDeck deck1 = co_await std::move(sync1);
        ensureCurrent(this, alive, generation);
        addLog("Bot 1 deck synced: " + deck1.deckId + " (" + std::to_string(deck1.cardIds.size()) + " cards)");
        addLog("Syncing bot 2 deck...");
        QCoro::Task<SyncedDeck> sync2 = syncRandomDeck(apiUrl, token2, cards);
        const SyncedDeck deck2 = co_await std::move(sync2);
        ensureCurrent(this, alive, generation);
        addLog("Bot 2 deck synced: " + deck2.deckId + " (" + std::to_string(deck2.cardIds.size()) + " cards)");

        setStatus("Joining matchmaking...");
        addLog("Bot 1 joining queue with deck " + deck1.deckId + "...");
        QCoro::Task<void> join1 = joinQueue(apiUrl, token1, deck1.deckId);
        co_await std::move(join1);
        ensureCurrent(this, alive, generation);
        addLog("Bot 1 joined queue");
        addLog("Bot 2 joining queue with deck " + deck2.deckId + "...");
        QCoro::Task<void> join2 = joinQueue(apiUrl, token2, deck2.deckId);
        co_await std::move(join2);
        ensureCurrent(this, alive, generation);
        addLog("Bot 2 joined queue");

        setStatus("Waiting for match...");
        const auto seatOf = [](const Json& match) {
            OnlineBotSeat seat;
            seat.gameToken = online_reply::text(match, "gameToken", "match");
            seat.roomId = online_reply::text(match, "roomId", "match");
            seat.playerNumber = online_reply::whole(match, "playerNumber", "match");
            return seat;
        };
        addLog("Polling for bot 1 match...");
        QCoro::Task<Json> poll1 = pollForMatch(apiUrl, token1);
        const Json match1 = co_await std::move(poll1);
        ensureCurrent(this, alive, generation);
        m_viewerSeat = seatOf(match1);
        addLog("Bot 1 matched! Player " + std::to_string(m_viewerSeat->playerNumber) +
               ", room=" + m_viewerSeat->roomId);
        addLog("Polling for bot 2 match...");
        QCoro::Task<Json> poll2 = pollForMatch(apiUrl, token2);
        const Json match2 = co_await std::move(poll2);
        ensureCurrent(this, alive, generation);
        m_headlessSeat = seatOf(match2);
        addLog("Bot 2 matched! Player " + std::to_string(m_headlessSeat->playerNumber) +
               ", room=" + m_headlessSeat->roomId);

        m_viewerGameToken = m_viewerSeat->gameToken;
        QCoro::Task<void> match = startMatch(generation, serverUrl, std::move(cards), deck1, deck2);
        co_await std::move(match);
    } catch (const RunAbandoned&) {
        done.complete();
        co_return;
    } catch (const OnlineBotTestFailure& failure) {
        if (*alive && m_generation == generation) {
            const std::string text = std::string("Exception: ") + failure.what();
            m_isRunning = false;
            m_error = text;
            rebuild();
            addLog("ERROR: " + text);
        }
    } catch (const std::exception& failure) {
        if (*alive && m_generation == generation) {
            const std::string text = failure.what();
            m_isRunning = false;
            m_error = text;
            rebuild();
            addLog("ERROR: " + text);
        }
    }
    done.complete();
}

// --- The match: the headless bot and the viewer ---

QCoro::Task<void> OnlineBotTestScreen::startMatch(int generation, std::string serverUrl,
                                                  std::vector<CardModelPtr> cards, SyncedDeck viewerDeck,
                                                  SyncedDeck botDeck) {
    const std::shared_ptr<bool> alive = m_alive;
    setStatus("Starting headless bot...");
    m_botClient = std::make_unique<OnlineBotClient>("Bot 2");
    m_botClient->onLog = [this, alive](const std::string& line) {
        if (*alive)
            addLog(line);
    };
    m_botClient->keepJournal = m_options.keepJournals;
    m_viewerReady = Completer<void>();
    QCoro::Task<void> connecting = connectHeadlessBotDirect(generation, serverUrl, *m_headlessSeat, cards, botDeck);
    co_await std::move(connecting);
    ensureCurrent(this, alive, generation);
    addLog("Headless bot connected");

    setStatus("Connecting viewer...");
    m_viewerConnection = std::make_unique<GameConnection>();
    m_viewerGameStart = Completer<GameStartMessage>();
    setupViewerMessageHandler();
    QCoro::Task<bool> opening = m_viewerConnection->connect(serverUrl, false);
    const bool connected = co_await std::move(opening);
    ensureCurrent(this, alive, generation);
    if (!connected)
        throw OnlineBotTestFailure("Failed to connect viewer to game server");
    m_viewerConnection->send(JoinRequest("Bot 1 (Viewer)", "0.0.1", m_viewerGameToken, m_viewerSeat->roomId));
    addLog("Viewer connected, waiting for GameStart...");
    m_viewerConnection->send(
        PlayerReady(viewerDeck.championId, viewerDeck.castleId, viewerDeck.cardIds, viewerDeck.relicId));

    setStatus("Waiting for game start...");
    Completer<GameStartMessage> started = *m_viewerGameStart;
    const GameStartMessage start = co_await started;
    ensureCurrent(this, alive, generation);
    addLog("GameStart received! Seed: " + (start.seed() ? std::to_string(*start.seed()) : std::string("null")));

    m_viewerPlayerNumber = static_cast<int>(start.yourPlayer());
    const GameModeConfig config = GameModeConfig::onlineBotTest(m_bot1Personality, *m_viewerPlayerNumber, serverUrl)
                                      .copyWith({.p1ChampionId = start.p1Champion(),
                                                 .p2ChampionId = start.p2Champion(),
                                                 .p1CastleId = start.p1Castle(),
                                                 .p2CastleId = start.p2Castle(),
                                                 .p1DeckCardIds = start.p1Deck(),
                                                 .p2DeckCardIds = start.p2Deck(),
                                                 .p1RelicId = start.p1Relic(),
                                                 .p2RelicId = start.p2Relic(),
                                                 .p1HandSize = start.p1HandSize(),
                                                 .p2HandSize = start.p2HandSize()});
    m_viewerController = std::make_unique<UnifiedGameController>(config);
    m_viewerController->onShowMessage = [this, alive](const std::string& text) {
        if (*alive)
            showSnack(text);
    };
    m_viewerController->onStateChanged = [this, alive]() {
        if (*alive && m_content)
            m_content->update();
    };
    if (start.seed())
        m_viewerController->gameSeed = static_cast<uint32_t>(*start.seed());

    setStatus("Initializing game...");
    QCoro::Task<void> initializing = m_viewerController->initialize(cards);
    co_await std::move(initializing);
    ensureCurrent(this, alive, generation);
    if (m_viewerController->errorMessage)
        throw std::runtime_error(*m_viewerController->errorMessage);
    finishViewerSetup();
    m_viewerBridge = std::make_unique<NetworkGameStateBridge>(*m_viewerController->gameManager);
    // Nobody waits for a person: the computer plays the viewer's side, the server the other.
    m_viewerController->letComputerPlayLocalSide();
    installViewerActivationDisplay();
    // The viewer's phases beside the server's word of them; the journal, when kept, records them too.
    m_viewerController->onPhaseEntered = [this, alive](GamePhase phase) {
        if (*alive && m_viewerBridge)
            m_viewerBridge->localPhaseEntered(phase);
    };
    keepViewerJournal();
    m_viewerReady->complete();

    QCoro::Task<void> setup = autoPlayViewerMulliganAndSetup(generation);
    co_await std::move(setup);
    ensureCurrent(this, alive, generation);
    m_isRunning = false;
    rebuild();
    addLog("Game initialized, watching both AIs play!");
}

QCoro::Task<void> OnlineBotTestScreen::connectHeadlessBotDirect(int generation, std::string serverUrl,
                                                                OnlineBotSeat seat, std::vector<CardModelPtr> cards,
                                                                SyncedDeck deck) {
    const std::shared_ptr<bool> alive = m_alive;
    auto connection = std::make_unique<GameConnection>();
    Completer<GameStartMessage> started;
    m_botGameStart = started;
    // Until the bot's match is built its first "game_start" is awaited; what comes after it is
    // kept for the bot (the viewer's keep may come first), what comes before it is dropped.
    OnlineBotClient* bot = m_botClient.get();
    connection->onMessage = [started, bot](const GameMessage& message) mutable {
        if (const auto* start = message.as<GameStartMessage>())
            started.complete(*start);
        else if (started.isCompleted())
            bot->holdUntilInitialized(message);
    };
    GameConnection* raw = connection.get();
    m_botClient->setConnection(std::move(connection));
    QCoro::Task<bool> opening = raw->connect(serverUrl, false);
    const bool connected = co_await std::move(opening);
    ensureCurrent(this, alive, generation);
    if (!connected)
        throw OnlineBotTestFailure("Headless bot failed to connect");
    m_botClient->send(JoinRequest("Bot 2 (Headless)", "0.0.1", seat.gameToken, seat.roomId));
    m_botClient->send(PlayerReady(deck.championId, deck.castleId, deck.cardIds, deck.relicId));
    // Not awaited: the run goes on with the viewer.
    detach(startHeadlessBotWhenReady(generation, started, static_cast<int>(seat.playerNumber), std::move(cards)),
           "online bot test headless bot");
}

QCoro::Task<void> OnlineBotTestScreen::startHeadlessBotWhenReady(int generation, Completer<GameStartMessage> started,
                                                                 int playerNumber, std::vector<CardModelPtr> cards) {
    const std::shared_ptr<bool> alive = m_alive;
    try {
        const GameStartMessage start = co_await started;
        ensureCurrent(this, alive, generation);
        // The viewer's first messages must find the bot's handler in place: the bot's match is
        // built only once the viewer's is.
        Completer<void> ready = *m_viewerReady;
        co_await ready;
        ensureCurrent(this, alive, generation);
        if (!m_botClient)
            co_return;
        if (m_options.placementRandom) {
            const auto random = m_options.placementRandom;
            m_botClient->placementRandom = [random, playerNumber] { return random(playerNumber); };
        }
        // The bot's side is the one its match reply gave, whatever its "game_start" says.
        m_botClient->initialize(start, playerNumber, cards, m_bot2Personality);
    } catch (const RunAbandoned&) {
    } catch (const std::exception&) {
        // Stopped before the bot's match began.
    }
}

void OnlineBotTestScreen::sendFromViewer(const GameMessage& message) {
    if (m_viewerConnection)
        m_viewerConnection->send(message);
}

void OnlineBotTestScreen::setupViewerMessageHandler() {
    const std::shared_ptr<bool> alive = m_alive;
    m_viewerConnection->onMessage = [this, alive](const GameMessage& message) {
        if (*alive)
            handleViewerMessage(message);
    };
}

void OnlineBotTestScreen::handleViewerMessage(const GameMessage& message) {
    if (const auto* start = message.as<GameStartMessage>()) {
        // A later one is ignored.
        if (m_viewerGameStart)
            m_viewerGameStart->complete(*start);
        return;
    }
    if (const auto* over = message.as<GameOverMessage>()) {
        addLog("GAME OVER: winner=" + std::to_string(over->winner()) + ", reason=" + printableForLog(over->reason()));
        if (m_viewerController && m_viewerController->gameManager->gameState) {
            const GameManager& manager = *m_viewerController->gameManager;
            std::optional<Player> winner;
            std::string text = "Draw";
            if (over->winner() == 1 || over->winner() == 2) {
                winner = over->winner() == 1 ? Player::player1 : Player::player2;
                text = manager.getPlayerName(*winner);
            }
            m_viewerController->presentResult(text, winner, over->reason());
            m_viewerController->notifyListeners();
        }
        return;
    }
    if (const auto* drew = message.as<OpponentDrewMessage>()) {
        if (m_viewerBridge)
            m_viewerBridge->applyOpponentDrew(*drew);
        return;
    }
    if (const auto* drawn = message.as<CardDrawnMessage>()) {
        if (m_viewerBridge)
            m_viewerBridge->applyCardDrawn(*drawn);
        return;
    }
    if (const auto* phase = message.as<PhaseChangeMessage>()) {
        if (m_viewerBridge)
            m_viewerBridge->applyPhaseChange(*phase);
        return;
    }
    const auto* result = message.as<ActionResultMessage>();
    if (!result)
        return;
    const int local = m_viewerPlayerNumber.value_or(1);
    const std::string action = printableForLog(result->action());
    if (result->player() == local) {
        if (result->result() == "invalid")
            addLog("Viewer action rejected: " + action + " — " + printableForLog(result->reason().value_or("")));
        return;
    }
    // The card is named only where the viewer's side may know it (a card set face down, a summon
    // into its fog is left out).
    const GameState* state = m_viewerController ? m_viewerController->gameManager->gameState.get() : nullptr;
    const Player viewerSide = local == 1 ? Player::player1 : Player::player2;
    const std::string card = actionCardSeenBy(state, *result, viewerSide)
                                 ? ", cardId=" + printableForLog(result->cardId().value_or("null"))
                                 : std::string();
    addLog("[Viewer] Routing opponent action: " + action + " (player=" + std::to_string(result->player()) + card + ")");
    if (m_viewerController && m_viewerController->remoteController) {
        m_viewerController->remoteController->suppressResults = true;
        m_viewerController->remoteController->handleGameAction(GameActionMessage::fromActionResult(*result));
    }
    if (m_content)
        m_content->update();
}

void OnlineBotTestScreen::finishViewerSetup() {
    if (!m_viewerConnection || !m_viewerController)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    const int local = m_viewerPlayerNumber.value_or(1);
    const Player remoteSide = local == 1 ? Player::player2 : Player::player1;
    auto remote = std::make_shared<RemotePlayerController>(*m_viewerController->gameManager, remoteSide,
                                                           [this, alive](const GameMessage& message) {
                                                               if (*alive && !message.as<UnitTurnMessage>())
                                                                   sendFromViewer(message);
                                                           });
    UnifiedGameController* controller = m_viewerController.get();
    remote->onMulliganComplete = [controller]() { controller->notifyListeners(); };
    remote->onActionApplied = [controller](const GameActionMessage&) { controller->notifyListeners(); };
    m_viewerController->remoteController = std::move(remote);
    // The viewer's computer player reaches the game server this way.
    m_viewerController->onLocalAction = [this, alive](const GameMessage& message) {
        if (*alive)
            sendFromViewer(message);
    };
}

void OnlineBotTestScreen::installViewerActivationDisplay() {
    // Around the controller's own display, which shows the card, tells the server of the
    // viewer's own plays and ends the display after its time.
    const std::shared_ptr<bool> alive = m_alive;
    CardActivationManager& activations = *m_viewerController->gameManager->activationManager;
    const auto shown = activations.onActivationStarted;
    const auto resolved = activations.onActivationResolved;
    // A card the other side plays face down is named to no one.
    const auto cardName = [this](const CardActivation& activation) -> std::string {
        const bool hidden = activation.type == CardActivationType::trap &&
                            playerNumber(activation.player) != m_viewerPlayerNumber.value_or(1);
        return hidden || !activation.card ? std::string("a hidden card") : activation.card->name;
    };
    // A match that was stopped may still finish a display: only the current viewer's lines count.
    const UnifiedGameController* viewer = m_viewerController.get();
    activations.onActivationStarted = [this, alive, shown, cardName, viewer](const CardActivationPtr& activation) {
        if (*alive && activation && m_viewerController.get() == viewer) {
            UnifiedGameController& controller = *m_viewerController;
            addLog("[ActivationOverlay] STARTED: " + cardName(*activation) + " by " +
                   std::string(toString(activation->player)) + " (type: " + std::string(toString(activation->type)) +
                   ")");
            if (controller.showActivationOverlay)
                addLog("[ActivationOverlay] WARNING: overlay already showing when new activation started!");
            const GameState* state = controller.gameManager->gameState.get();
            const bool hidden = cardName(*activation) != (activation->card ? activation->card->name : "");
            if (state && state->phase != GamePhase::battlePhase && controller.state && activation->card && !hidden)
                controller.state->setViewingCard(activation->card,
                                                 controller.gameManager->getPlayerName(activation->player));
        }
        if (shown)
            shown(activation);
    };
    activations.onActivationResolved = [this, alive, resolved, cardName, viewer](const CardActivationPtr& activation) {
        if (*alive && activation && m_viewerController.get() == viewer)
            addLog("[ActivationOverlay] RESOLVED: " + cardName(*activation) + " by " +
                   std::string(toString(activation->player)));
        if (resolved)
            resolved(activation);
    };
}

void OnlineBotTestScreen::keepViewerJournal() {
    if (!m_options.keepJournals && !MatchJournal::fileForTesting())
        return;
    m_viewerJournal = std::make_unique<MatchJournal>();
    const std::shared_ptr<bool> alive = m_alive;
    UnifiedGameController& controller = *m_viewerController;
    const Player local = controller.localPlayer();
    const Player remote = local == Player::player1 ? Player::player2 : Player::player1;
    const auto record = [this, alive](Player side, const GameActionMessage& action) {
        if (*alive && m_viewerJournal && m_viewerController && m_viewerController->gameManager->gameState &&
            MatchJournal::journals(action.action()))
            m_viewerJournal->recordAction(side, action.action(), *m_viewerController->gameManager->gameState);
    };
    if (controller.remoteController) {
        // A refused action changed nothing.
        controller.remoteController->onActionSettled = [record, remote](const GameActionMessage& action,
                                                                        const RemoteActionOutcome& outcome) {
            if (!outcome.refusal)
                record(remote, action);
        };
    }
    controller.onLocalActionApplied = [record, local](const GameActionMessage& action) { record(local, action); };
    controller.onPhaseEntered = [this, alive](GamePhase phase) {
        if (*alive && m_viewerJournal && m_viewerController && m_viewerController->gameManager->gameState)
            m_viewerJournal->recordPhase(phase, *m_viewerController->gameManager->gameState);
        if (*alive && m_viewerBridge)
            m_viewerBridge->localPhaseEntered(phase);
    };
}

QCoro::Task<void> OnlineBotTestScreen::waitSetupStep() {
    Completer<void> done;
    // Real time: the wait is for the other programs' messages, which take the time they take.
    std::unique_ptr<Timer> timer = TimerSource::real().makeTimer(false, [done]() mutable { done.complete(); });
    timer->start(kSetupWaitStepMs);
    co_await done;
}

QCoro::Task<void> OnlineBotTestScreen::autoPlayViewerMulliganAndSetup(int generation) {
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_viewerController || !m_viewerController->gameManager->gameState)
        co_return;
    const int number = m_viewerPlayerNumber.value_or(1);
    const Player side = number == 1 ? Player::player1 : Player::player2;
    // The hand stays as dealt. The viewer ends its own mulligan; the bot's keep, replayed from
    // the server's result, ends the other side's, as on every program of the match.
    GameState& state = *m_viewerController->gameManager->gameState;
    (side == Player::player1 ? state.player1 : state.player2).hasUsedMulligan = true;
    sendFromViewer(GameActionMessage({.action = "mulligan_done", .cardIndex = 0}));
    addLog("Viewer auto-kept hand, sent mulligan_done");
    m_viewerController->gameManager->endMulliganPhase();
    m_viewerController->notifyListeners();

    const auto inSetup = [this] {
        return m_viewerController && m_viewerController->gameManager->gameState &&
               m_viewerController->gameManager->gameState->phase == GamePhase::setup;
    };
    for (int step = 0; step < kSetupWaitSteps && !inSetup(); ++step) {
        QCoro::Task<void> waiting = waitSetupStep();
        co_await std::move(waiting);
        ensureCurrent(this, alive, generation);
    }
    if (!inSetup()) {
        addLog("WARNING: Timed out waiting for setup phase");
        co_return;
    }
    addLog("Setup phase started, auto-placing champion and castle");
    GameManager& manager = *m_viewerController->gameManager;
    SeededRandom random = m_options.placementRandom ? m_options.placementRandom(number) : SeededRandom::unseeded();
    const auto lineOut = [this](const std::string& line) { addLog(line); };
    const std::optional<Position> champion =
        OnlineBotClient::placeDuringSetup(manager, side, false, random, {}, lineOut,
                                          "Viewer champion placement error: ", "ERROR: No valid champion positions");
    if (!champion)
        co_return;
    sendFromViewer(GameActionMessage::placeChampion(champion->row, champion->col));
    const std::optional<Position> castle =
        OnlineBotClient::placeDuringSetup(manager, side, true, random, {}, lineOut,
                                          "Viewer castle placement error: ", "ERROR: No valid castle positions");
    if (!castle)
        co_return;
    sendFromViewer(GameActionMessage::placeCastle(castle->row, castle->col));
    addLog("Viewer auto-placed champion at " + champion->toString() + ", castle at " + castle->toString());
    if (m_viewerController)
        m_viewerController->notifyListeners();
}

void OnlineBotTestScreen::showSnack(const std::string& text) { showMatchSnack(this, text); }

void OnlineBotTestScreen::stopMatchParts() {
    // The bot first: its engine, computer player and turn loop end with it.
    if (m_botClient) {
        m_botClient->stop();
        // Freed on a later step: the stop may come from inside one of the bot's callbacks.
        std::shared_ptr<OnlineBotClient> bot(std::move(m_botClient));
        postToLoop([bot]() {});
    }
    const auto abandoned = std::make_exception_ptr(RunAbandoned{});
    if (m_botGameStart)
        m_botGameStart->completeError(abandoned);
    if (m_viewerReady && !m_viewerReady->isCompleted())
        m_viewerReady->completeError(abandoned);
    if (m_viewerGameStart)
        m_viewerGameStart->completeError(abandoned);
    m_botGameStart.reset();
    m_viewerReady.reset();
    m_viewerGameStart.reset();
    retireLater(std::move(m_viewerConnection));
    m_viewerBridge.reset();
    if (m_viewerController) {
        if (m_viewerController->remoteController)
            m_viewerController->remoteController->dispose();
        m_viewerController->dispose();
        // Freed on a later step: a callback of the match may be what stopped it.
        std::shared_ptr<UnifiedGameController> controller(std::move(m_viewerController));
        postToLoop([controller]() {});
    }
    m_viewerJournal.reset();
    m_viewerPlayerNumber.reset();
}

void OnlineBotTestScreen::stopTest() {
    ++m_generation;
    if (m_view == View::match && m_content) {
        // The match body goes before the controller it shows.
        delete m_content;
        m_logBox = nullptr;
    }
    stopMatchParts();
    m_isRunning = false;
    m_showSetup = true;
    rebuild();
}

// --- The running match's page ---

namespace {

// A one-line title that ends in an ellipsis when it does not fit.
class BotTestElidedTitle : public QLabel {
public:
    BotTestElidedTitle(const QString& text, QWidget* parent) : QLabel(parent), m_full(text) {
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// The side panel of the running match: the title and the stop button over the match's log.
class BotTestActionPanel : public QWidget {
public:
    BotTestActionPanel(UnifiedGameController& controller, std::function<void()> onStop, QWidget* parent)
        : QWidget(parent), m_controller(controller) {
        setObjectName("OnlineBotTestActionPanel");
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(6);
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        auto* icon = setupFormIcon(MaterialIcons::lan, 18, green.shade(400), this);
        icon->setObjectName("OnlineBotTestPanelIcon");
        row->addWidget(icon);
        auto* title = new BotTestElidedTitle(QStringLiteral("Online Bot Test"), this);
        title->setObjectName("OnlineBotTestPanelTitle");
        title->setFont(setupFormFont(15, true));
        title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(botTestCss(green.shade(400))));
        row->addWidget(title, 1);
        auto* stop = new PanelButton(this);
        stop->setObjectName("OnlineBotTestStopButton");
        stop->setToolTip(QStringLiteral("Stop Test"));
        stop->setAccessibleName(QStringLiteral("Stop Test"));
        stop->setCursor(Qt::PointingHandCursor);
        PanelButton::Look look;
        look.fill = QColor(0, 0, 0, 0);
        look.disabledFill = QColor(0, 0, 0, 0);
        look.text = QColor::fromRgba(red.shade(400));
        look.icon = MaterialIcons::stop;
        look.iconSize = 22;
        look.iconGap = 0;
        look.radius = 14;
        stop->setLook(look);
        stop->setFixedSize(28, 28);
        connect(stop, &QAbstractButton::clicked, this, [onStop = std::move(onStop)] { onStop(); });
        row->addWidget(stop);
        column->addLayout(row);
        m_log = new InlineActionLogWidget(this);
        m_log->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(m_log, 1);
        refresh();
    }

    void refresh() {
        DebugGameplayState* state = m_controller.state.get();
        m_log->setInputs(state ? &state->actionLog() : nullptr, state);
    }

private:
    UnifiedGameController& m_controller;
    InlineActionLogWidget* m_log = nullptr;
};

} // namespace

UnifiedGameScreenBody* OnlineBotTestScreen::matchBody() const {
    return m_view == View::match && m_content ? m_content->findChild<UnifiedGameScreenBody*>() : nullptr;
}

QWidget* OnlineBotTestScreen::buildMatchView() {
    auto* page = new QWidget(this);
    page->setObjectName("OnlineBotTestMatchView");
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::black);
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    MatchPageChoices choices;
    choices.actionPanel = [this](UnifiedGameScreenBody& body) -> MatchActionPanel {
        auto* panel = new BotTestActionPanel(
            body.controller(), [this] { QTimer::singleShot(0, this, [this] { stopTest(); }); }, nullptr);
        return {panel, [panel] { panel->refresh(); }};
    };
    choices.onRestart = [this] { QTimer::singleShot(0, this, [this] { stopTest(); }); };
    choices.onBack = [this] {
        QTimer::singleShot(0, this, [this] {
            if (Navigator* navigator = Navigator::of(this))
                navigator->pop();
        });
    };
    column->addWidget(buildMatchPage(*m_viewerController, std::move(choices), page), 1);

    auto* strip = new QPlainTextEdit(page);
    strip->setObjectName("OnlineBotTestLogStrip");
    strip->setReadOnly(true);
    strip->setFocusPolicy(Qt::NoFocus);
    strip->setFixedHeight(kLogStripHeight);
    strip->setLineWrapMode(QPlainTextEdit::NoWrap);
    strip->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 8));
    strip->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: black; color: %1; border: none; padding: 2px 6px; }"
                       "QScrollBar:vertical { background: transparent; width: 6px; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 50); border-radius: 3px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar:horizontal { height: 0; }")
            .arg(botTestCss(greenAccent.shade(400))));
    column->addWidget(strip);
    m_logBox = strip;
    refreshLogBox();
    return page;
}

// --- The views ---

OnlineBotTestScreen::View OnlineBotTestScreen::chooseView() const {
    if (m_isLoadingPersonalities || m_showSetup)
        return m_isLoadingPersonalities ? View::loading : View::setup;
    if (m_isRunning)
        return View::loading;
    if (m_error)
        return View::error;
    if (!m_viewerController)
        return View::loading;
    return View::match;
}

std::string OnlineBotTestScreen::loadingMessage() const {
    if (m_isLoadingPersonalities)
        return "Loading personalities...";
    if (m_isRunning)
        return m_statusText;
    return "Initializing...";
}

void OnlineBotTestScreen::rebuild() {
    const View view = chooseView();
    if (view == m_view && m_content) {
        if (view == View::match) {
            // The match body follows its controller by itself; only the log strip is refreshed.
            refreshLogBox();
            return;
        }
        if (view == View::loading) {
            const std::string message = loadingMessage();
            if (auto* status = m_content->findChild<QLabel*>("OnlineBotTestStatus"))
                status->setText(QString::fromStdString(message));
            refreshLogBox();
            return;
        }
        if (view == View::setup && m_setup) {
            m_setup->refresh();
            return;
        }
    }
    m_setup = nullptr;
    m_logBox = nullptr;
    m_view = view;
    QWidget* next = nullptr;
    switch (view) {
    case View::loading:
        next = buildLoading(loadingMessage());
        break;
    case View::setup:
        m_setup = new SetupView(*this);
        next = m_setup;
        break;
    case View::error:
        next = buildError();
        break;
    case View::match:
        next = buildMatchView();
        break;
    }
    showHostPage(*this, m_content, next);
}

QWidget* OnlineBotTestScreen::buildLoading(const std::string& message) {
    QVBoxLayout* body = nullptr;
    QWidget* page = botTestPage(this, QStringLiteral("Online Bot Test"), teal.shade(900), body);
    page->setObjectName("OnlineBotTestLoadingView");
    body->addStretch(1);
    body->addWidget(new ProgressSpinner(48, 4.0, QColor::fromRgba(teal.shade(300)), page), 0, Qt::AlignHCenter);
    body->addSpacing(16);
    auto* status = setupFormText(QString::fromStdString(message), 15, grey.shade(300), page);
    status->setObjectName("OnlineBotTestStatus");
    status->setAlignment(Qt::AlignCenter);
    body->addWidget(status, 0, Qt::AlignHCenter);
    body->addSpacing(20);
    auto* box = new QPlainTextEdit(page);
    box->setObjectName("OnlineBotTestLogBox");
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setFixedSize(500, 200);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
    box->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: #0B0F10; color: #B2DFDB; border: 1px solid #263238;"
                       " border-radius: 10px; padding: 6px; }"
                       "QScrollBar:vertical { background: transparent; width: 6px; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 50); border-radius: 3px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    body->addWidget(box, 0, Qt::AlignHCenter);
    body->addStretch(1);
    m_logBox = box;
    refreshLogBox();
    return page;
}

void OnlineBotTestScreen::refreshLogBox() {
    if (!m_logBox)
        return;
    // Shown only once there is something to show.
    m_logBox->setVisible(!m_logs.empty());
    const int shown = m_logBox->document()->isEmpty() ? 0 : m_logBox->document()->blockCount();
    if (shown > int(m_logs.size())) {
        m_logBox->clear();
    }
    const int from = m_logBox->document()->isEmpty() ? 0 : m_logBox->document()->blockCount();
    for (size_t i = size_t(from); i < m_logs.size(); ++i)
        m_logBox->appendPlainText(QString::fromStdString(m_logs[i]));
    // Anchored at the newest line.
    m_logBox->verticalScrollBar()->setValue(m_logBox->verticalScrollBar()->maximum());
}

QWidget* OnlineBotTestScreen::buildError() {
    QVBoxLayout* body = nullptr;
    QWidget* page = botTestPage(this, QStringLiteral("Online Bot Test - Error"), red.shade(900), body);
    page->setObjectName("OnlineBotTestErrorView");
    body->setAlignment(Qt::AlignCenter);
    body->addWidget(setupFormIcon(MaterialIcons::error, 64, red.primary(), page), 0, Qt::AlignHCenter);
    body->addSpacing(16);
    auto* message = setupFormText(QString::fromStdString(m_error.value_or("Unknown error")), 15, red.shade(300), page);
    message->setObjectName("OnlineBotTestError");
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setMaximumWidth(640);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(message, 0, Qt::AlignHCenter);
    body->addSpacing(24);
    auto* back = new PanelButton(page);
    back->setObjectName("OnlineBotTestBackButton");
    back->setText(QStringLiteral("Back to Setup"));
    back->setAccessibleName(QStringLiteral("Back to Setup"));
    back->setCursor(Qt::PointingHandCursor);
    PanelButton::Look look;
    look.fill = QColor::fromRgba(teal.shade(700));
    look.disabledFill = QColor::fromRgba(grey.shade(700));
    look.icon = MaterialIcons::arrowBack;
    look.iconSize = 20;
    look.textSize = 15;
    look.radius = 20;
    back->setLook(look);
    back->setFixedSize(190, 40);
    connect(back, &QAbstractButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { stopTest(); }); });
    body->addWidget(back, 0, Qt::AlignHCenter);
    return page;
}

void OnlineBotTestScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

} // namespace zd
