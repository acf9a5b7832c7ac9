// tolv_cloud: the local stand-in for the cloud side (see server/command_line.h).
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QTextStream>
#include <cstdlib>
#include <memory>

#include "cloud/demo/demo_data.h"
#include "cloud/demo/demo_seeder.h"
#include "cloud/server/callable_dispatcher.h"
#include "cloud/server/callable_http_server.h"
#include "cloud/server/cloud_services.h"
#include "cloud/server/command_line.h"
#include "cloud/server/function_registry.h"
#include "cloud/server/pin_suffix_record.h"
#include "cloud/server/rotating_log.h"
#include "cloud/server/shutdown_signals.h"
#include "cloud/server/sign_in_routes.h"
#include "cloud/server/store_endpoint.h"
#include "core/store_rules/deployment_rules.h"
#include "cloud/server/update_files_route.h"

namespace {

// Where logLine writes once serve has opened --log-file; stderr until then.
std::unique_ptr<cloud::RotatingLog> logFile;

// Stamps the line with local time to the millisecond and sends it to one place: the rotating file
// once serve has set logFile, otherwise stderr. The dispatcher, HTTP server, routes and store
// endpoint get this function as their log callback.
void logLine(const QString& line) {
    const QString stamped = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line;
    if (logFile) {
        logFile->write(stamped);
        return;
    }
    QTextStream err(stderr);
    err << stamped << Qt::endl;
}

// QSaveFile writes to a temporary file and puts it in place in commit(), so a process waiting for
// the port file never reads half a number. A failed write makes commit() return false, so write()
// needs no check of its own.
bool writePortFile(const QString& path, quint16 port) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QByteArray::number(port) + '\n');
    return file.commit();
}

cloud::HttpServerSettings serverSettings(const cloud::CommandLine& cl) {
    cloud::HttpServerSettings settings;
    settings.idleTimeout = std::chrono::milliseconds(cl.idleTimeoutMs);
    settings.requestTimeout = std::chrono::milliseconds(cl.requestTimeoutMs);
    settings.maxConnections = cl.maxConnections;
    settings.maxConnectionsPerPeer = cl.maxConnectionsPerPeer;
    return settings;
}

// The store's place for the log: the PostgreSQL database by name and host, never the
// connection string (it may hold a password).
QString storeLocation(cloud::CloudServices& services, const cloud::CommandLine& cl) {
    // Without --pg the documents and the accounts share the --db file, so one path says it all.
    if (cl.postgres.isEmpty()) return cl.databasePath;
    return QStringLiteral("%1, accounts in %2").arg(services.db().location(), cl.databasePath);
}

// Empty when serve's PIN suffix is the one the accounts were seeded with, or nothing says.
// The suffixes are named by where they came from, never shown: each is half a password.
QString pinSuffixMismatch(const cloud::CommandLine& cl) {
    // The null test must come first, because the suffix is dereferenced right after it. Only
    // Different counts as a mismatch; any other answer lets serve start.
    if (!cl.pinSuffix ||
        cloud::matchSeededPinSuffix(cl.databasePath, *cl.pinSuffix) != cloud::PinSuffixMatch::Different)
        return {};
    return QStringLiteral("The PIN suffix given by %1 is not the one the accounts in %2 were seeded with "
                          "(seed-demo --pin-suffix): every correct PIN would be refused. Give serve the "
                          "suffix seed-demo was given, or run seed-demo again with this one.")
        .arg(cl.pinSuffixFromEnvironment ? QStringLiteral("TOLV_PIN_SUFFIX") : QStringLiteral("--pin-suffix"),
             cl.databasePath);
}

// Returns 2 for settings that cannot be used, 1 when the log file, the listening socket or the
// port file fails, and otherwise the event loop's code. The registry and services are declared
// before the dispatcher, and the dispatcher before the server, because locals are destroyed in
// reverse and each refers to the earlier ones.
int serve(const cloud::CommandLine& cl) {
    if (!cl.logFile.isEmpty()) {
        // Opened through a local first: logLine switches over as soon as logFile is set, so a
        // failure to open is still reported on stderr.
        auto file = std::make_unique<cloud::RotatingLog>(cl.logFile, cl.logMaxBytes);
        if (!file->open()) {
            logLine(QStringLiteral("Could not open the log file %1: %2").arg(cl.logFile, file->errorString()));
            return 1;
        }
        logFile = std::move(file);
    }
    const QHostAddress address =
        cl.host == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(cl.host);
    if (address.isNull()) {
        logLine(QStringLiteral("Invalid --host \"%1\": give an IP address.").arg(cl.host));
        return 2;
    }
    std::optional<QByteArray> envKey;
    // Stays nullopt when the variable is unset. A key file named on the command line wins over it.
    if (qEnvironmentVariableIsSet("TOLV_EINVOICE_KEY")) envKey = qgetenv("TOLV_EINVOICE_KEY");
    const cloud::LoadedEInvoicingSettings einvoicing = cloud::einvoicingSettings(cl, envKey);
    if (!einvoicing.settings) {
        logLine(einvoicing.error);
        return 2;
    }
    cloud::CloudSettings settings;
    settings.databasePath = cl.databasePath;
    settings.pinSuffix = cl.pinSuffix;
    settings.einvoicing = *einvoicing.settings;
    settings.postgres = cl.postgres;
    // seedDemo leaves this false, so a one-off seeding fails at once when PostgreSQL is down,
    // while serve keeps running and connects later.
    settings.waitForDatabase = true;
    cloud::CloudServices services(settings);
    // Checked before the server listens, so a wrong suffix stops the start instead of showing up
    // as refused PINs.
    if (const QString mismatch = pinSuffixMismatch(cl); !mismatch.isEmpty()) {
        logLine(mismatch);
        if (logFile) QTextStream(stderr) << mismatch << Qt::endl;  // where a service manager shows it
        return 2;
    }
    // A missing key is only a warning, since the other functions work without it.
    if (settings.einvoicing.key.isEmpty())
        logLine(QStringLiteral("No e-invoicing signing key set (--einvoice-key-file or TOLV_EINVOICE_KEY): "
                               "the fiscal functions will refuse."));
    logLine(QStringLiteral("e-invoicing simulator mode: %1").arg(cloud::einvoiceModeText(services.einvoicing().mode())));
    cloud::FunctionRegistry registry;
    cloud::registerBuiltinFunctions(registry);
    cloud::CallableDispatcher dispatcher(registry, services);
    dispatcher.setLog(&logLine);
    cloud::CallableHttpServer server(dispatcher, serverSettings(cl));
    server.http().setLog(&logLine);
    cloud::addSignInRoutes(server.router(), services.signIn(), &logLine);
    cloud::StoreEndpoint storeEndpoint(services.db(), services.tokens(), &tolv::store_rules::evaluate);
    storeEndpoint.setLog(&logLine);
    storeEndpoint.attach(server.router());
    if (!cl.updateDir.isEmpty()) {
        cloud::addUpdateFilesRoute(server.router(), cl.updateDir, &logLine);
        logLine(QStringLiteral("Serving update files from %1 at %2").arg(cl.updateDir, cloud::kUpdateRoutePrefix));
    }
    // The routes are all in place before listening, so the first request finds them. The returned
    // port differs from cl.port when that is 0 and the system picks one.
    const quint16 port = server.start(address, cl.port);
    if (port == 0) {
        logLine(QStringLiteral("Could not listen on %1:%2.").arg(address.toString()).arg(cl.port));
        return 1;
    }
    // Written once the port is bound, so the file never names a port that was not obtained.
    // Failure ends serve, because whoever waits for the file would not learn the port.
    if (!cl.portFile.isEmpty() && !writePortFile(cl.portFile, port)) {
        logLine(QStringLiteral("Could not write the port file %1.").arg(cl.portFile));
        return 1;
    }
    cloud::ShutdownSignals signalWatch;
    if (!cl.pinSuffix)
        logLine(QStringLiteral("No PIN suffix set (--pin-suffix or TOLV_PIN_SUFFIX): changeOwnPin will refuse."));
    logLine(QStringLiteral("tolv_cloud listening on http://%1:%2 (database %3; at most %4 connections; functions: %5)")
                .arg(address.toString())
                .arg(port)
                .arg(storeLocation(services, cl))
                .arg(server.http().maxConnections())
                .arg(registry.names().join(QStringLiteral(", "))));
    // Blocks for as long as the server runs; what follows is the orderly stop, which also removes
    // the port file so that no stale port stays behind.
    const int rc = QCoreApplication::exec();
    if (!cl.portFile.isEmpty()) QFile::remove(cl.portFile);
    logLine(QStringLiteral("tolv_cloud stopped"));
    return rc;
}

// Credentials and counts go to stdout, failures to stderr through logLine, since only serve opens
// a log file. Without a suffix from the option or the environment, the demo suffix is used.
int seedDemo(const cloud::CommandLine& cl) {
    const QString suffix = cl.pinSuffix.value_or(cloud::demoPinSuffix());
    cloud::CloudSettings settings;
    settings.databasePath = cl.databasePath;
    settings.pinSuffix = suffix;
    settings.postgres = cl.postgres;
    cloud::CloudServices services(settings);
    auto done = cloud::seedDemo(services, suffix, cl.printers);
    QEventLoop loop;
    done.onComplete([&loop](const auto&) { loop.quit(); });
    // No event loop is running yet, so a local one drives the work until the callback quits it. If
    // the work is already done, that quit() came before exec() and had no effect, and entering the
    // loop would wait forever.
    if (!done.isReady()) loop.exec();
    QTextStream out(stdout);
    try {
        // Read inside the try, so that an exception from the result becomes a log line and exit
        // code 1.
        const cloud::SeedReport report = done.value();
        out << cloud::demoCredentialsText(suffix);
        out << QStringLiteral("Written: %1 documents, %2 accounts, %3 pairing passwords%4\n")
                   .arg(report.documentsWritten)
                   .arg(report.accountsWritten)
                   .arg(report.pairingPasswordsWritten)
                   .arg(report.total() == 0 ? QStringLiteral(" (already up to date)") : QString());
        out.flush();
        return 0;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("seed-demo failed: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}

}  // namespace

// Returns 2 for a command line that does not parse, 1 for an exception that escapes a command, 0
// for help, and otherwise the command's own code.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    // Drops the program name, because parseCommandLine expects the command as the first element.
    args.removeFirst();
    std::optional<QString> envSuffix;
    if (qEnvironmentVariableIsSet("TOLV_PIN_SUFFIX")) envSuffix = qEnvironmentVariable("TOLV_PIN_SUFFIX");

    const cloud::ParsedCommandLine parsed = cloud::parseCommandLine(args, envSuffix);
    if (!parsed.commandLine) {
        QTextStream(stderr) << parsed.error << '\n' << cloud::usageText();
        return 2;
    }
    const cloud::CommandLine& cl = *parsed.commandLine;
    try {
        switch (cl.command) {
        case cloud::CommandLine::Command::Serve: return serve(cl);
        case cloud::CommandLine::Command::SeedDemo: return seedDemo(cl);
        case cloud::CommandLine::Command::Help: break;
        }
    } catch (const std::exception& e) {
        // Reached, for example, when the CloudServices constructor cannot open the database. The
        // line goes to the log file if serve had already opened it.
        logLine(QStringLiteral("tolv_cloud: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    // Only help gets here. Asked-for usage goes to stdout, while usage after an error goes to
    // stderr.
    QTextStream(stdout) << cloud::usageText();
    return 0;
}
