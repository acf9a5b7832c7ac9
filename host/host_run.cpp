#include "host/host_run.h"

#include "host/app_library.h"
#include "host/command_line.h"
#include "host/host_trace.h"
#include "host/main_window.h"
#include "host/till_log.h"
#include "platform/desktop/single_instance.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <memory>

#ifdef Q_OS_WIN
#include "host/win32/host_win32.h"
#endif

namespace host {
namespace {

constexpr char kGuardName[] = "TolvPosSingleInstance";
// The version block's company and product names (windows/tolv_pos.rc). They name the
// per-user folder that holds the till's settings, so installed data depend on them.
constexpr char kCompanyName[] = "TOLV";
constexpr char kProductName[] = "TOLV POS";
// Set by the install program for a till it started: the file to write once the first
// page shows, the sign that the new build works.
constexpr char kFirstPageFileVariable[] = "TOLV_FIRST_PAGE_FILE";

void fail(const QString& message) {
    std::fprintf(stderr, "tolv_pos: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    writeTillLog(QStringLiteral("tolv_pos: ") + message);
}

void markFirstPage(const QString& path) {
    if (path.isEmpty()) return;
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        if (file.commit()) return;
    }
    fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

QtMessageHandler previousHandler = nullptr;

// Qt ends the process with abort() when no window system can be opened; the till ends
// with code 1 and a readable reason instead.
void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        fail(QStringLiteral("cannot open the display: %1").arg(message.section(QLatin1Char('\n'), 0, 0)));
        std::_Exit(1);
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    }
}

// What the application gets and keeps until it is disposed of.
struct HostSession {
    std::vector<std::string> arguments;
    std::vector<const char*> argv;
    QByteArray programDir;
    QByteArray dataDir;
    QString firstPageFile;
    QPointer<MainWindow> window;
    TolvHostContext context{};

    static void firstFrame(void* data) {
        auto* self = static_cast<HostSession*>(data);
        if (!self || !self->window) return;
        // Queued: the window may not hold the root yet when the application reports early.
        QMetaObject::invokeMethod(
            self->window.data(),
            [w = self->window, marker = self->firstPageFile] {
                if (!w || w->firstFrameShown()) return;
                w->showOnFirstFrame();
                markFirstPage(marker);
                const QRect g = w->createdGeometry();
                trace(QStringLiteral("shown maximized=%1 created=%2,%3 %4x%5")
                          .arg(w->isMaximized() ? 1 : 0)
                          .arg(g.x())
                          .arg(g.y())
                          .arg(g.width())
                          .arg(g.height()));
            },
            Qt::QueuedConnection);
    }

    static void reportError(void*, const char* message) {
        fail(QStringLiteral("application: %1").arg(QString::fromUtf8(message ? message : "")));
    }

    void fillContext() {
        argv.clear();
        for (const std::string& a : arguments) argv.push_back(a.c_str());
        context.abiVersion = TOLV_APP_ABI_VERSION;
        context.argc = int(argv.size());
        context.argv = argv.data();
        context.programDir = programDir.constData();
        context.dataDir = dataDir.constData();
        context.hostData = this;
        context.firstFrame = &HostSession::firstFrame;
        context.reportError = &HostSession::reportError;
    }
};

}  // namespace

int runHost(int argc, char** argv) {
    // Meant for this till only, never for what it starts.
    const QString firstPageFile = qEnvironmentVariable(kFirstPageFileVariable);
    qunsetenv(kFirstPageFileVariable);
    desktop::SingleInstanceGuard guard(QString::fromLatin1(kGuardName));
    const desktop::SingleInstanceGuard::Outcome outcome = guard.acquire();
    if (outcome == desktop::SingleInstanceGuard::Outcome::HandedOver) {
        // Another instance runs: ask it to come forward; our own arguments are dropped.
        QCoreApplication core(argc, argv);
        const bool delivered = guard.requestActivation();
        trace(delivered ? QStringLiteral("handed over") : QStringLiteral("handed over, no window to activate"));
        return 0;
    }
    if (outcome == desktop::SingleInstanceGuard::Outcome::Unguarded)
        fail(QStringLiteral("running without the single-instance guard: %1").arg(guard.errorText()));
    else
        trace(QStringLiteral("guard acquired"));

#ifdef Q_OS_WIN
    attachConsoleForDebugging();
    initializeCom();
    struct ComScope {
        bool active = true;
        void end() {
            if (active) uninitializeCom();
            active = false;
        }
        ~ComScope() { end(); }
    } comScope;
#endif

    const std::vector<char*> originalArgv(argv, argv + argc);
    previousHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(previousHandler);
    QCoreApplication::setOrganizationName(QString::fromLatin1(kCompanyName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kProductName));
    struct LogScope {
        ~LogScope() { stopTillLog(); }
    } logScope;
    QString logError;
    if (!startTillLog(tillDataFolder(QCoreApplication::applicationDirPath()), &logError))
        fail(QStringLiteral("cannot open its log file: %1").arg(logError));
    // On every way out the guard's socket goes before the application object.
    struct GuardRelease {
        desktop::SingleInstanceGuard& guard;
        ~GuardRelease() { guard.release(); }
    } guardRelease{guard};
    if (QGuiApplication::screens().isEmpty() || !QGuiApplication::primaryScreen()) {
        fail(QStringLiteral("cannot open the display: the window system reports no screen"));
        return 1;
    }
    app.setQuitOnLastWindowClosed(false);  // closing the main window ends the loop, once

    if (outcome == desktop::SingleInstanceGuard::Outcome::First && !guard.listen())
        fail(QStringLiteral("a second start will not find this window: %1").arg(guard.errorText()));

    HostSession session;
    session.firstPageFile = firstPageFile;
    session.arguments = forwardedArguments(originalArgv, argv, argc);
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString libraryPath = appLibraryPath(programDir);
    session.programDir = QDir::toNativeSeparators(programDir).toUtf8();
    session.dataDir = QDir::toNativeSeparators(QFileInfo(libraryPath).absolutePath()).toUtf8();

    AppLibrary library;
    QString error;
    if (!library.load(libraryPath, &error)) {
        fail(error);
        return 1;
    }

    auto window = std::make_unique<MainWindow>();
    window->prepare();
    session.window = window.get();
    session.fillContext();

    QWidget* root = nullptr;
    if (!library.create(&session.context, &error) || !library.createServices(&error) ||
        !(root = library.rootWidget(&error))) {
        fail(error);
        window.reset();
        library.dispose();
        return 1;
    }
    window->setContent(root);
    window->setQuitOnClose(true);

    QObject::connect(&guard, &desktop::SingleInstanceGuard::activationRequested, window.get(), [w = window.get()] {
        trace(w->activateFromOtherInstance() ? QStringLiteral("activated state=%1").arg(w->isMaximized() ? "maximized" : "normal")
                                             : QStringLiteral("activation ignored: not shown yet"));
    });
    QObject::connect(window.get(), &MainWindow::closed, [] { trace(QStringLiteral("closed")); });
    if (traceEnabled()) new TraceControl(window.get());
    armScreenshot(window.get());

    const int rc = app.exec();

    // The application goes first (its providers, timers, subscriptions and root), then the
    // guard, so an immediate restart runs as a first instance.
    window->takeContent();
    library.dispose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#ifdef Q_OS_WIN
    comScope.end();  // COM ends before the guard is released
#endif
    guard.release();
    window.reset();
    trace(QStringLiteral("exit %1").arg(rc));
    return rc;
}

}  // namespace host
