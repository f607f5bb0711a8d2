/*
 * Takes two bot accounts through one online match, from sign-in to the table, and shows the
 * progress on screen. The set-up form writes its edits straight into the screen's fields;
 * startTest then takes a new generation number and detaches runTest, which loads cards, logs in,
 * syncs decks, queues both bots, polls for their seats and hands over to startMatch. Pages follow
 * from state: code changes the flags and calls rebuild, which asks chooseView what to show. The
 * coroutines may still be suspended when the screen dies, so they keep a copy of m_alive, and a
 * run also carries its generation, to be checked before members are touched again.
 */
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

// HexArgb keeps the alpha in front, a form style sheets accept: 0xFF004D40 becomes "#ff004d40".
QString botTestCss(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexArgb); }

// A page of the screen: a coloured title bar over a dark body.
QWidget* botTestPage(QWidget* parent, const QString& title, QRgb barColor, QVBoxLayout*& body) {
    auto* page = new QWidget(parent);
    // A plain QWidget paints its palette's Window colour only with this set; otherwise the dark
    // background would not appear.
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
    // SetupView finds the bar by this name to put its back arrow there, so the two strings must
    // stay the same.
    bar->setObjectName("OnlineBotTestTitleBar");
    bar->setFixedHeight(56);
    bar->setContentsMargins(20, 0, 20, 0);
    bar->setStyleSheet(
        QStringLiteral("background: %1; color: white; font-size: 20px; font-weight: 500;").arg(botTestCss(barColor)));
    column->addWidget(bar);
    // Handed back through the reference for the caller to fill. The stretch of 1 gives it the
    // height left under the 56 pixel bar, and addLayout passes its ownership to the column.
    body = new QVBoxLayout();
    column->addLayout(body, 1);
    return page;
}

// Hides a password field's text behind "•" characters.
class BotTestBulletStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // 0x2022 is the code point of the bullet; other hints go on to the base style, so the
        // field otherwise keeps its usual behaviour.
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// --- The set-up form ---

class OnlineBotTestScreen::SetupView : public QWidget {
public:
    // Builds the form from the screen's current values, so a form opened again shows what was
    // typed before. The screen's fields are the one store: edits go there at once, and startTest
    // needs nothing from the widgets.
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
        // textEdited fires for the user's typing and not for setText, so a value set by code is
        // not sent back to the screen.
        connect(m_apiUrl, &QLineEdit::textEdited, this, [this](const QString& text) { m_screen.setApiUrl(text); });
        m_serverUrl = addField(columnHost, column, QStringLiteral("Game Server URL"), screen.m_serverUrl, false);
        connect(m_serverUrl, &QLineEdit::textEdited, this,
                [this](const QString& text) { m_screen.setServerUrl(text); });

        m_bot1 = buildBot(columnHost, column, QStringLiteral("Bot 1 (Viewer)"), screen.m_bot1User,
                          screen.m_bot1Password, blue.shade(200));
        m_bot2 = buildBot(columnHost, column, QStringLiteral("Bot 2 (Headless)"), screen.m_bot2User,
                          screen.m_bot2Password, orange.shade(200));
        // The setter takes user and password as a pair, so a change to either field sends both
        // current texts and the other half is kept.
        const auto saveBot1 = [this] { m_screen.setBot1Credentials(m_bot1.user->text(), m_bot1.password->text()); };
        const auto saveBot2 = [this] { m_screen.setBot2Credentials(m_bot2.user->text(), m_bot2.password->text()); };
        connect(m_bot1.user, &QLineEdit::textEdited, this, saveBot1);
        connect(m_bot1.password, &QLineEdit::textEdited, this, saveBot1);
        connect(m_bot2.user, &QLineEdit::textEdited, this, saveBot2);
        connect(m_bot2.password, &QLineEdit::textEdited, this, saveBot2);
        // The menu's index is also the index into m_personalities, because refresh adds the names
        // in list order. The range test drops the -1 that an emptied menu reports, and
        // m_refreshing mutes the changes refresh makes itself.
        connect(m_bot1.personality, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (!m_refreshing && index >= 0 && index < int(m_screen.m_personalities.size()))
                m_screen.setBot1Personality(m_screen.m_personalities[size_t(index)]);
        });
        connect(m_bot2.personality, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (!m_refreshing && index >= 0 && index < int(m_screen.m_personalities.size()))
                m_screen.setBot2Personality(m_screen.m_personalities[size_t(index)]);
        });

        PanelButton* start = setupFormStartButton(QStringLiteral("START TEST"), teal.shade(600),
                                                  QStringLiteral("OnlineBotTestStartButton"), columnHost);
        connect(start, &QAbstractButton::clicked, this, [this] { m_screen.startTest(); });
        column->addSpacing(8);
        column->addWidget(start);
        column->addStretch(1);
        // buildBot leaves the personality menus empty; they get their entries here, after the
        // handlers are connected, which is why refresh must mute them.
        refresh();
    }

    // The personality menus follow the screen's list and choices.
    void refresh() {
        // Clearing a menu reports index -1, and adding the first entry makes index 0 current. Say
        // the user picks the third of three: the setter stores it and rebuild comes back here;
        // without the flag, the refill would report index 0 and store the first personality over
        // the choice just made.
        m_refreshing = true;
        for (Bot* bot : {&m_bot1, &m_bot2}) {
            const AIPersonalityPtr& chosen = bot == &m_bot1 ? m_screen.m_bot1Personality : m_screen.m_bot2Personality;
            bot->personality->clear();
            // Stays -1, which leaves the menu with nothing selected, when no personality is chosen
            // or the chosen one is not in the list.
            int current = -1;
            for (size_t i = 0; i < m_screen.m_personalities.size(); ++i) {
                const AIPersonalityPtr& personality = m_screen.m_personalities[i];
                bot->personality->addItem(QString::fromStdString(personality->character.name));
                // Compared by id and not by pointer, so a choice still matches after the list has
                // been filled with new objects. If an id occurs twice, the later entry is
                // selected.
                if (chosen && personality->id == chosen->id)
                    current = int(i);
            }
            bot->personality->setCurrentIndex(current);
        }
        m_refreshing = false;
    }

private:
    // Plain pointers to one bot's input widgets. Qt's parent chain owns them, so the struct can be
    // copied and never deletes anything.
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
        // The rule names the banner's id because QLabel is itself a QFrame: a rule for QFrame
        // would put the border and gradient on the texts inside as well.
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

    // Adds a caption with its field below and returns the field, so the caller can connect it. The
    // caption also serves as the accessible name.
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
            // setStyle does not take ownership, so the style is made a child of the field and is
            // deleted with it.
            bullets->setParent(field);
            field->setStyle(bullets);
            field->setEchoMode(QLineEdit::Password);
        }
        return field;
    }

    // Adds one bot's heading, its two text fields and its menu to the column, and returns the
    // widgets for the constructor to connect. The menu has no entries yet, as refresh fills it.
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
        // Pass 0 makes the user name field and pass 1 the password field; i picks the caption, the
        // start value, the hiding of the text and the struct member that receives the result.
        for (int i = 0; i < 2; ++i) {
            const QString label = i == 0 ? QStringLiteral("Username") : QStringLiteral("Password");
            auto* box = new QVBoxLayout();
            box->setSpacing(4);
            box->addWidget(setupFormText(label, 12, grey.shade(400), parent));
            // The bot's title goes into the accessible name, giving for example "Bot 1 (Viewer)
            // Password", because both bots have fields with the same caption.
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
        // The native arrow is reduced to nothing here, since the chevron added below takes its
        // place.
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
        // The layout sits on the combo box itself; the stretch pushes the icon to the right and
        // the margin of 8 keeps it off the border.
        chevronRow->setContentsMargins(0, 0, 8, 0);
        chevronRow->addStretch(1);
        chevronRow->addWidget(setupFormIcon(MaterialIcons::expandMore, 22, teal.shade(200), bot.personality));
        box->addWidget(bot.personality);
        column->addLayout(box);
        return bot;
    }

    // The reference holds for the view's whole life, because the screen's destructor deletes the
    // page on show before the screen's own members go.
    OnlineBotTestScreen& m_screen;
    QLineEdit* m_apiUrl = nullptr;
    QLineEdit* m_serverUrl = nullptr;
    Bot m_bot1;
    Bot m_bot2;
    // True only while refresh refills the menus; the index handlers ignore changes during that
    // time.
    bool m_refreshing = false;
};

// --- The screen ---

OnlineBotTestScreen::OnlineBotTestScreen(QWidget* parent) : OnlineBotTestScreen(Options{}, parent) {}

OnlineBotTestScreen::OnlineBotTestScreen(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName("OnlineBotTestScreen");
    // The password is a setting of the tool: the developer's environment holds it, the program never.
    const QString password = QString::fromLocal8Bit(qgetenv(kPasswordVariable));
    // The form's defaults must be in place before the first rebuild, because SetupView copies them
    // into its fields when it is built. Both bots start with the same password, which is empty if
    // the environment variable is not set.
    m_apiUrl = QString::fromLatin1(kDefaultApiUrl);
    m_serverUrl = QString::fromLatin1(kDefaultServerUrl);
    m_bot1User = QStringLiteral("test");
    m_bot1Password = password;
    m_bot2User = QStringLiteral("test2");
    m_bot2Password = password;
    m_fullscreen = std::make_unique<FullscreenAwareMixin>(this, [this] { rebuild(); });
    rebuild();
    // Detached, as a constructor cannot await. Callers who need the result wait through
    // personalitiesLoaded.
    detach(loadPersonalities(), "online bot test personalities");
}

// The order matters. Clearing m_alive and raising the generation first tells suspended coroutines
// to leave the screen alone. The page goes next, while the members its widgets refer to still
// exist; Qt would delete it only after they are gone. The bot's log callback is cut before the
// match parts are stopped, and last of all whoever waits on the run is released.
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

// No rebuild is needed here, because the text comes from the form's own field, which already shows
// it.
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

// With the form on show, rebuild ends in SetupView::refresh, which selects the stored choice
// again. A choice made by code therefore reaches the menu in the same way as one made by the user.
void OnlineBotTestScreen::setBot1Personality(AIPersonalityPtr personality) {
    m_bot1Personality = std::move(personality);
    rebuild();
}

void OnlineBotTestScreen::setBot2Personality(AIPersonalityPtr personality) {
    m_bot2Personality = std::move(personality);
    rebuild();
}

QCoro::Task<void> OnlineBotTestScreen::personalitiesLoaded() {
    // Waits on a copy held in the coroutine's own frame, so no member is read after the wait, even
    // if the screen has gone by then.
    Completer<void> done = m_personalitiesDone;
    co_await done;
}

QCoro::Task<void> OnlineBotTestScreen::runFinished() {
    // Returns at once if no run was ever started. Otherwise it waits for the run that is current
    // at the time of the call; startTest completes that run's completer when it replaces it, so a
    // superseded run leaves nobody waiting.
    if (!m_runDone)
        co_return;
    Completer<void> done = *m_runDone;
    co_await done;
}

// Shows the loading page, fetches the personalities and gives each bot a default choice. A failure
// is not reported to the user: both bots fall back to the default personality and the form opens
// as usual.
QCoro::Task<void> OnlineBotTestScreen::loadPersonalities() {
    // Taken before the first suspension, since after it the screen, and m_alive with it, may no
    // longer exist.
    const std::shared_ptr<bool> alive = m_alive;
    Completer<void> done = m_personalitiesDone;
    m_isLoadingPersonalities = true;
    rebuild();
    bool failed = false;
    try {
        co_await AIPersonalityManager::instance().loadAll();
        if (*alive) {
            m_personalities = AIPersonalityManager::instance().enabled();
            // Keeps the list from being empty, which front() below depends on.
            if (m_personalities.empty())
                m_personalities.push_back(std::make_shared<const AIPersonality>(AIPersonality::defaultPersonality()));
            m_bot1Personality = m_personalities.front();
            // The bots get different personalities where possible: a list of A, B, C gives A to
            // bot 1 and B to bot 2, while a list of A alone gives A to both.
            m_bot2Personality = m_personalities.size() >= 2 ? m_personalities[1] : m_personalities.front();
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (*alive) {
        if (failed) {
            const AIPersonalityPtr fallback =
                std::make_shared<const AIPersonality>(AIPersonality::defaultPersonality());
            // Replaces the whole list, so nothing stored before the failure stays in the menus.
            m_personalities = {fallback};
            m_bot1Personality = fallback;
            m_bot2Personality = fallback;
        }
        m_isLoadingPersonalities = false;
        rebuild();
    }
    // Runs on success, on failure and after the screen is gone, through the local copy, so waiters
    // are released in each case.
    done.complete();
}

// --- Log and status ---

void OnlineBotTestScreen::addLog(const std::string& text) {
    // The line is stored first and drawn second. Without a log box on the page it simply waits in
    // m_logs until a box is built.
    m_logs.push_back(localTimeStampedLine(text));
    refreshLogBox();
}

// During a run the loading page is already up, so the rebuild changes its label and keeps the page
// itself.
void OnlineBotTestScreen::setStatus(const std::string& text) {
    m_statusText = text;
    rebuild();
}

// --- The run ---

void OnlineBotTestScreen::startTest() {
    // Raising the number makes an earlier run stale: it no longer matches the generation that run
    // checks after its awaits.
    const int generation = ++m_generation;
    if (m_runDone)
        m_runDone->complete();
    // Must be set before runTest is called, since that dereferences m_runDone on its way to the
    // first await.
    m_runDone = Completer<void>();
    detach(runTest(generation), "online bot test run");
}

// The whole run as one straight sequence, both bots taking each stage in turn. Every await is
// followed by ensureCurrent before a member is used, because the screen may have been destroyed or
// a newer run started in the meantime. A step added here needs the same check.
QCoro::Task<void> OnlineBotTestScreen::runTest(int generation) {
    const std::shared_ptr<bool> alive = m_alive;
    // A copy, because a later startTest puts a new completer into the member; this run must
    // complete its own and not its successor's.
    Completer<void> done = *m_runDone;
    // chooseView tests these flags in order, so both have to change to move from the form to the
    // loading page.
    m_showSetup = false;
    m_isRunning = true;
    m_error.reset();
    m_logs.clear();
    m_viewerSeat.reset();
    m_headlessSeat.reset();
    // Comes straight after the log is emptied, so a log box still on show sees an empty list and
    // drops the previous run's lines before new ones arrive.
    rebuild();
    try {
        // Trimmed because a pasted address may carry spaces. The local copy also stays valid
        // across the awaits below, whatever happens to the screen.
        const std::string apiUrl = m_apiUrl.trimmed().toStdString();
        const std::string serverUrl = m_serverUrl.trimmed().toStdString();
        const std::string bot1User = m_bot1User.toStdString();
        const std::string bot2User = m_bot2User.toStdString();

        setStatus("Loading cards...");
        addLog("Loading cards...");
        // Lives in the coroutine's frame, so it stays alive through both loads that are awaited on
        // it.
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
        // Both bots are queued before the first poll. Polling for bot 1 earlier would hold up this
        // sequence while its intended opponent had not yet joined.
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
        // One reader for both replies, so the two seats are filled from the same three fields.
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
        // The cards are moved because this is their last use here; the decks are passed along so
        // the match is played with what was synced.
        QCoro::Task<void> match = startMatch(generation, serverUrl, std::move(cards), deck1, deck2);
        co_await std::move(match);
    } catch (const RunAbandoned&) {
        // An abandoned run changes nothing on the screen, since the state now belongs to a newer
        // run or the screen no longer exists. It only releases its own waiters.
        done.complete();
        co_return;
    } catch (const OnlineBotTestFailure& failure) {
        // Checked again because an awaited step can throw after the screen has gone or a newer run
        // has begun, before any ensureCurrent is reached.
        if (*alive && m_generation == generation) {
            const std::string text = std::string("Exception: ") + failure.what();
            // Has to be cleared before the rebuild: chooseView tests m_isRunning ahead of m_error,
            // so the error page would otherwise stay behind the loading page.
            m_isRunning = false;
            m_error = text;
            rebuild();
            addLog("ERROR: " + text);
        }
    } catch (const std::exception& failure) {
        // The same handling as above, but the text is shown as it is, without the "Exception: "
        // prefix.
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

// --- The views ---

OnlineBotTestScreen::View OnlineBotTestScreen::chooseView() const {
    // The tests form a priority list: loading personalities, set-up, running, error, match. After
    // a failed run, for example, the first three are false and m_error is set, which gives the
    // error page. Reordering them changes which page wins when several conditions hold.
    if (m_isLoadingPersonalities || m_showSetup)
        return m_isLoadingPersonalities ? View::loading : View::setup;
    if (m_isRunning)
        return View::loading;
    if (m_error)
        return View::error;
    // No run is active and no error is stored, yet there is no controller to show, so the loading
    // page stands in, with "Initializing..." as its text.
    if (!m_viewerController)
        return View::loading;
    return View::match;
}

// Tests the flags in the same order as chooseView, so the text fits the reason for which the
// loading page was chosen.
std::string OnlineBotTestScreen::loadingMessage() const {
    if (m_isLoadingPersonalities)
        return "Loading personalities...";
    if (m_isRunning)
        return m_statusText;
    return "Initializing...";
}

// Brings the page in line with the state and may be called after any change. If the view is
// unchanged, the existing widgets are updated in place, which keeps the form's fields and the log
// box as they are. The error view has no such shortcut and is built anew, so it shows the current
// m_error.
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
            // Looks the label up by the name buildLoading gives it; if the names differed, the
            // status would silently stop changing.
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
    // Both point into the page about to be replaced, so they are cleared first. The set-up case
    // and buildLoading set their own pointer again; on a page without a log box, refreshLogBox
    // then returns at once.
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

// Builds the spinner, the status line and the log box. Later changes of status or log go through
// rebuild and refreshLogBox, which reuse these widgets.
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
    // Keeps the log from taking the keyboard focus, as it is there only to be read.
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
    // Set before the call below, which does nothing without it and here fills the new box with the
    // lines logged so far.
    m_logBox = box;
    refreshLogBox();
    return page;
}

// Appends only the lines the box lacks, using its number of text blocks as the count of entries
// shown. With 3 blocks and 5 entries it adds entries 3 and 4, counted from zero. This relies on
// each entry being a single line, since a line break inside one would make an extra block.
void OnlineBotTestScreen::refreshLogBox() {
    if (!m_logBox)
        return;
    // Shown only once there is something to show.
    m_logBox->setVisible(!m_logs.empty());
    // An empty document still reports one block, so emptiness is tested separately; otherwise the
    // first entry would be skipped.
    const int shown = m_logBox->document()->isEmpty() ? 0 : m_logBox->document()->blockCount();
    // More lines shown than stored means the log was emptied for a new run, so the box starts
    // again from nothing.
    if (shown > int(m_logs.size())) {
        m_logBox->clear();
    }
    // Counted again because the box may just have been cleared, in which case the copy starts at
    // entry 0.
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
    // Long messages wrap within 640 pixels, so they do not stretch the page, and they can be
    // selected for copying.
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
    // The zero timer lets the click finish before stopTest runs, so a change of page cannot remove
    // the button while its own signal is still being handled. With the screen as the timer's
    // context, the call is dropped if the screen is destroyed first.
    connect(back, &QAbstractButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { stopTest(); }); });
    body->addWidget(back, 0, Qt::AlignHCenter);
    return page;
}

// The page is not held by a layout of the screen, so it is fitted to the new size by hand.
void OnlineBotTestScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

} // namespace zd
