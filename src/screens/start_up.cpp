// The program's start: brings the process-wide services up in a fixed order, then builds
// the application root into the window. The services are one table of guarded steps, so that a
// broken service degrades the program instead of stopping it; only the application root itself
// is fatal.

#include "screens/start_up.h"

#include "audio/sound_manager.h"
#include "config/app_mode_config.h"
#include "config/auto_test_config.h"
#include "config/build_config.h"
#include "config/ui_settings.h"
#include "data/database_initializer.h"
#include "game/unified/unified_game_controller.h"
#include "main_platform_io.h"
#include "platform/async.h"
#include "platform/localization.h"
#include "platform/log.h"
#include "screens/avatar_builder/services/avatar_service.h"
#include "screens/my_app.h"
#include "screens/world/equipment.h"
#include "services/card_loader_service.h"
#include "services/demo_reset_service.h"
#include "services/management_log_client.h"
#include "services/map_loader.h"
#include "services/tile_art_manager.h"
#include "utils/error_text.h"
#include "utils/text.h"
#include "vfx/vfx_controller.h"
#include "vfx/vfx_database.h"
#include "widgets/confirm_dialog.h"
#include "widgets/fullscreen_handler.h"
#include "widgets/window_placement.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroSignal>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zd {
namespace {

bool fullscreenSwitchOn() { return lowerCase(build_config::fullscreen) == "true"; }

QtMessageHandler g_defaultMessageHandler = nullptr;
bool g_toolkitHandlerInstalled = false;

// Errors the toolkit reports go to the console and the management log, then on to the
// toolkit's own presentation.
void toolkitErrorHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        logLine("[GameClient] QT TOOLKIT ERROR: " + message.toStdString());
        logLine("[GameClient] Stack trace: (not available)");
        managementLog("error", "Qt toolkit error: " + message.toStdString());
    }
    // The toolkit writes its own lines to the error output, and a fatal one ends the program:
    // the console lines logged before it go out first.
    flushLog();
    if (g_defaultMessageHandler != nullptr) {
        g_defaultMessageHandler(type, context, message);
    }
}

void logErrorWithStack(const std::string& line) {
    logLine(line);
    logLine("[GameClient] Stack trace: (not available)");
}

using Step = std::function<QCoro::Task<void>()>;
using StepError = std::function<void(const std::string&)>;

// One guarded step: its failure is reported through onError and the start goes on. The
// caller keeps both functions alive while it awaits (g++ 12 mishandles temporaries that
// live inside a co_await expression, so none are made there).
QCoro::Task<void> guarded(const Step& step, const StepError& onError) {
    std::exception_ptr failure;
    try {
        co_await step();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        onError(describeError(failure));
    }
}

// How a step's failure is told: an error adds the stack-trace line to the console and goes to
// the management log as an error, a warning goes there as a warning, a quiet failure only to
// the console.
enum class FailureKind { error, warning, quiet };

// One guarded step of the start: what it is, what it does, and the lines its failure writes
// (the console line and the management log entry, each followed by the error's text).
struct StartStep {
    const char* name;
    Step run;
    FailureKind kind;
    const char* consoleLine;
    const char* managementLine;
};

void reportFailure(const StartStep& step, const std::string& error) {
    if (step.kind == FailureKind::error) {
        logErrorWithStack(step.consoleLine + error);
    } else {
        logLine(step.consoleLine + error);
    }
    if (step.kind != FailureKind::quiet) {
        managementLog(step.kind == FailureKind::error ? "error" : "warning", step.managementLine + error);
    }
}

// The services that start one after the other once the window and the management link are
// set up, each on its own guard so that a broken one degrades the program instead of stopping it.
std::vector<StartStep> serviceSteps(ManagementLogClient* client, bool devCardSync) {
    static std::unique_ptr<DatabaseInitializer> databaseInitializer;
    std::vector<StartStep> steps;
    steps.push_back({"management link",
                     [client]() -> QCoro::Task<void> {
                         co_await client->connect();
                         client->log("info", client->options().serviceName + " started");
                         client->log("info", "App mode: " + AppModeConfig::displayName());
                         if (fullscreenSwitchOn()) {
                             client->log("info", "Fullscreen mode enabled");
                         }
                     },
                     FailureKind::quiet, "[GameClient] Failed to connect to Management GUI: ", ""});
    steps.push_back({"demo reset",
                     []() -> QCoro::Task<void> {
                         if (co_await DemoResetService::maybeReset()) {
                             logLine("[GameClient] Demo data reset for newly deployed build");
                             managementLog("info", "Demo data reset for newly deployed build");
                         }
                     },
                     FailureKind::warning,
                     "[GameClient] Demo reset check failed (non-fatal): ", "Demo reset check failed: "});
    steps.push_back({"database",
                     []() -> QCoro::Task<void> {
                         logLine("[GameClient] Initializing database...");
                         databaseInitializer = std::make_unique<DatabaseInitializer>(DatabaseHelper::instance());
                         co_await databaseInitializer->initialize();
                         managementLog("info", "Database initialized successfully");
                         logLine("[GameClient] Database initialization complete");
                     },
                     FailureKind::error,
                     "[GameClient] ERROR: Database initialization failed: ", "Database initialization failed: "});
    // Only in a build that has it, and when a developer's checkout asks for it.
    if (devCardSync && devCardSyncEnabled()) {
        steps.push_back({"developer card sync",
                         []() -> QCoro::Task<void> {
                             logLine("[GameClient] Dev card sync enabled - reloading cards from disk...");
                             managementLog("info", "Dev card sync: reloading cards from disk");
                             CardLoaderService loader(DatabaseHelper::instance());
                             const auto count = co_await loader.loadCardsFromJsonStrings(loadCardJsonsFromDisk());
                             logLine("[GameClient] Dev card sync complete: " + std::to_string(count) + " cards loaded");
                             managementLog("info",
                                           "Dev card sync: " + std::to_string(count) + " cards loaded from disk");
                         },
                         FailureKind::error, "[GameClient] ERROR: Dev card sync failed: ", "Dev card sync failed: "});
    }
    steps.push_back({"layout settings",
                     []() -> QCoro::Task<void> {
                         logLine("[GameClient] Loading UI settings...");
                         co_await UISettings::instance().load();
                         managementLog("info", "UI settings loaded");
                         logLine("[GameClient] UI settings loaded");
                     },
                     FailureKind::error,
                     "[GameClient] ERROR: Failed to load UI settings: ", "Failed to load UI settings: "});
    steps.push_back({"tile art",
                     []() -> QCoro::Task<void> {
                         logLine("[GameClient] Initializing tile art manager...");
                         co_await TileArtManager::instance().initialize();
                         managementLog("info", "Tile art manager initialized");
                     },
                     FailureKind::warning,
                     "[GameClient] WARNING: Tile art manager initialization failed: ", "Tile art manager failed: "});
    steps.push_back({"board map",
                     []() -> QCoro::Task<void> {
                         logLine("[GameClient] Loading map data...");
                         co_await MapLoader::instance().initialize();
                         managementLog("info", "Map data loaded");
                     },
                     FailureKind::warning, "[GameClient] WARNING: Map loading failed: ", "Map loading failed: "});
    steps.push_back({"visual effects",
                     []() -> QCoro::Task<void> {
                         logLine("[GameClient] Initializing VFX database...");
                         co_await VfxDatabase::instance().initialize();
                         // The process-wide effect runner's cleanup; matches run their own.
                         VfxController::instance().initialize();
                         const std::string count = std::to_string(VfxDatabase::instance().allVfx().size());
                         managementLog("info", "VFX database initialized: " + count + " effects loaded");
                         logLine("[GameClient] VFX database initialized: " + count + " effects");
                     },
                     FailureKind::error, "[GameClient] ERROR: VFX database initialization failed: ",
                     "VFX database initialization failed: "});
    steps.push_back({"audio",
                     []() -> QCoro::Task<void> {
                         logLine("[GameClient] Initializing audio system...");
                         co_await SoundManager::instance().init();
                         const std::string count = std::to_string(SoundManager::instance().allSpots().size());
                         managementLog("info", "Audio system initialized: " + count + " sound spots loaded");
                         logLine("[GameClient] Audio system initialized: " + count + " sound spots");
                     },
                     FailureKind::warning,
                     "[GameClient] WARNING: Audio initialization failed: ", "Audio initialization failed: "});
    steps.push_back({"avatar",
                     []() -> QCoro::Task<void> {
                         logLine("[GameClient] Initializing avatar system...");
                         co_await AvatarService::instance().initialize();
                         const std::string count = std::to_string(AvatarService::instance().itemRegistry()->size());
                         managementLog("info", "Avatar system initialized: " + count + " items loaded");
                         logLine("[GameClient] Avatar system initialized: " + count + " items");
                     },
                     FailureKind::warning,
                     "[GameClient] WARNING: Avatar initialization failed: ", "Avatar initialization failed: "});
    return steps;
}

} // namespace

void installToolkitErrorHandler() {
    // A second install would hand every message on to this handler itself, for ever.
    if (g_toolkitHandlerInstalled) {
        return;
    }
    g_toolkitHandlerInstalled = true;
    g_defaultMessageHandler = qInstallMessageHandler(toolkitErrorHandler);
}

QCoro::Task<void> showDemoResetNotice(QPointer<QMainWindow> window, std::string text) {
    if (!window) {
        co_return;
    }
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("DemoResetNotice"));
    page->setAutoFillBackground(true);
    page->setStyleSheet(QStringLiteral("#DemoResetNotice { background: #121212; }"));
    auto* layout = new QVBoxLayout(page);
    ConfirmDialog::Spec spec;
    spec.title = QStringLiteral("New demo build");
    spec.text = QString::fromStdString(text);
    spec.buttons = {{QStringLiteral("Continue"), "continue", ConfirmDialog::Button::Style::filled, 0xff2196f3}};
    spec.barrierDismissible = false;
    auto* dialog = new ConfirmDialog(std::move(spec), page);
    dialog->setFixedWidth(ConfirmDialog::kWidth);
    layout->addWidget(dialog, 0, Qt::AlignCenter);
    window->setCentralWidget(page);
    QPointer<QPushButton> button = dialog->buttons().front();
    button->setFocus();
    co_await qCoro(button.data(), &QPushButton::clicked);
}

QCoro::Task<void> startUp(QMainWindow* window, StartUpOptions startOptions) {
    // Toolkit errors are reported before anything else happens (the program's entry has
    // installed the handler already, before the application object was made).
    installToolkitErrorHandler();

    if (startOptions.appMode) {
        AppModeConfig::initialize(*startOptions.appMode);
    } else {
        AppModeConfig::initialize();
    }
    logLine("[GameClient] App mode: " + AppModeConfig::displayName());

    // The automated-test login; its password is never printed.
    AutoTestConfig::initialize();
    if (AutoTestConfig::isAutoLoginEnabled()) {
        logLine("[GameClient] Auto-test mode: login=" + AutoTestConfig::username().value_or("") +
                ", autoQueue=" + (AutoTestConfig::autoQueue() ? "true" : "false"));
    }

    // Window placement runs on while start-up continues.
    WindowManager::instance().setWindow(window);
    UISettings::instance().setWindowFullScreen = [](bool on) {
        return WindowManager::instance().setWindowFullScreen(on);
    };
    co_await WindowManager::instance().initializeWindowManager();

    // The full-screen switch is set when the program is built.
    if (fullscreenSwitchOn()) {
        logLine("[GameClient] Fullscreen mode enabled");
        co_await WindowManager::instance().setFullScreen();
    }

    Localization::instance().initialize("en", "en");
    ManagementLogClient::Options options;
    options.serviceId = "zerith_dromen_client";
    options.serviceName = "Zerith Dromen Client";
    options.reportedPort = 0;
    options.managementHost = "localhost";
    options.managementPort = startOptions.managementPort;
    setManagementLogClient(std::make_unique<ManagementLogClient>(options));
    ManagementLogClient* client = managementLogClient();
    client->commandCallback = makeManagementCommandHandler(*client, exitApp);

    // World duels and the developer tools' equipment scenarios dress the champion from one catalog.
    UnifiedGameController::setDefaultEquipmentCatalogLoader(loadChampionEquipmentCatalog);

    DemoResetService::setResetNotice([target = QPointer<QMainWindow>(window)](std::string text) {
        return showDemoResetNotice(target, std::move(text));
    });
    const std::vector<StartStep> steps = serviceSteps(client, startOptions.devCardSync);
    for (const StartStep& step : steps) {
        const StepError onError = [&step](const std::string& error) { reportFailure(step, error); };
        co_await guarded(step.run, onError);
    }

    // The application root; the only fatal step.
    try {
        logLine("[GameClient] Starting the Qt application...");
        managementLog("info", "Starting UI");
        FullscreenHandler* root = MyApp::build();
        window->setWindowTitle(QString::fromStdString(tr("app.title")));
        window->setCentralWidget(root);
        logLine("[GameClient] Application started");
        // The first page is up: whoever waits for this line sees it now, before the first frame.
        flushLog();
        managementLog("info", "UI started successfully");
    } catch (const std::exception& e) {
        logErrorWithStack(std::string("[GameClient] FATAL ERROR starting app: ") + e.what());
        managementLog("error", std::string("FATAL: Failed to start app: ") + e.what());
        throw;
    }
}

} // namespace zd
