/*
 * Turns the program's arguments into a CommandLine, and the e-invoicing part of that into
 * simulator settings. parseCommandLine stops at the first bad argument and returns a message in
 * place of the command line, so a caller must test commandLine before using it. einvoicingSettings
 * runs later on the parsed result, may read the key file from disk, and reports failure in the
 * same way.
 */
#include "cloud/server/command_line.h"

#include <QFile>
#include <QRegularExpression>
#include <limits>

namespace cloud {
namespace {

ParsedCommandLine failure(const QString& error) { return {std::nullopt, error}; }

// serve's numeric options, each a positive whole number.
struct NumberOption {
    QLatin1StringView name;
    // Each row of the table sets exactly one of these two pointers. The choice decides which field
    // is written and whether the value must also fit an int.
    qint64 CommandLine::*wide = nullptr;
    int CommandLine::*narrow = nullptr;
};

// A row here is enough for a new positive numeric option of serve: the lookup, range check and
// assignment all work from the table.
const NumberOption kNumberOptions[] = {
    {QLatin1StringView("--log-max-bytes"), &CommandLine::logMaxBytes, nullptr},
    {QLatin1StringView("--idle-timeout-ms"), nullptr, &CommandLine::idleTimeoutMs},
    {QLatin1StringView("--request-timeout-ms"), nullptr, &CommandLine::requestTimeoutMs},
    {QLatin1StringView("--max-connections"), nullptr, &CommandLine::maxConnections},
    {QLatin1StringView("--max-connections-per-peer"), nullptr, &CommandLine::maxConnectionsPerPeer},
};

const NumberOption* numberOption(const QString& name) {
    for (const NumberOption& option : kNumberOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// ID=HOST[:PORT], HOST an IPv4 address or a host name.
std::optional<DemoPrinterAddress> printerAddress(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^([a-z0-9_-]+)=([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?)(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    DemoPrinterAddress address{m.captured(1), m.captured(2)};
    // Without a port in the text, the default in DemoPrinterAddress stands.
    if (m.hasCaptured(3)) {
        address.port = m.captured(3).toInt();
        // The pattern admits up to five digits, so 0 and 70000 match it and have to be refused
        // here.
        if (address.port < 1 || address.port > 65535) return std::nullopt;
    }
    return address;
}

}  // namespace

// Written by hand, defaults included, so it must be updated together with the options and defaults
// the parser uses.
QString usageText() {
    return QStringLiteral(
        "Usage:\n"
        "  tolv_cloud serve --db FILE [--pg CONNINFO] [--host ADDR] [--port N] [--port-file FILE]\n"
        "                   [--pin-suffix S]\n"
        "      Answers the callable functions on http://ADDR:N/{name} (default 127.0.0.1:5001;\n"
        "      port 0 picks a free one, written to --port-file once listening).\n"
        "      --pg CONNINFO: the document store lives in PostgreSQL (a libpq connection\n"
        "      string, e.g. \"host=/run/postgresql dbname=tolv\"; give a password through\n"
        "      PGPASSWORD or ~/.pgpass, not on the command line); the sign-in accounts stay\n"
        "      in the --db file, which is the server's own.\n"
        "      [--log-file FILE] [--log-max-bytes N]: the log to a file, rotated at N bytes\n"
        "      (default: stderr). [--idle-timeout-ms N] [--request-timeout-ms N]\n"
        "      [--max-connections N] [--max-connections-per-peer N]: the HTTP limits.\n"
        "      The e-invoicing simulator: --einvoice sets its mode (up, the default; down:\n"
        "      unreachable; slow: answers after --einvoice-slow-ms, 12000 by default; refuse:\n"
        "      the service's own refusal). --einvoice-mode-file FILE, when the file holds a\n"
        "      mode, overrides it and is read at every request. The NSLF signing key comes\n"
        "      from --einvoice-key-file FILE or the environment variable TOLV_EINVOICE_KEY.\n"
        "      [--update-dir DIR]: serves DIR/version.json at /desktop/version.json and the\n"
        "      installer that manifest names at /desktop/{name}, for the till's self-update.\n"
        "  tolv_cloud seed-demo --db FILE [--pg CONNINFO] [--pin-suffix S] [--printer ID=HOST[:PORT]]...\n"
        "      Writes the demo company, idempotently, and prints its credentials. --printer\n"
        "      puts the demo printer ID (receipt, kitchen, bar) at HOST, port 9100 unless\n"
        "      given; the others stay where they are (127.0.0.1 when new).\n"
        "The PIN suffix defaults to the environment variable TOLV_PIN_SUFFIX.\n");
}

// Every option takes one value, the argument after it. A repeated option replaces the earlier
// value, except --printer, which adds to a list.
ParsedCommandLine parseCommandLine(const QStringList& args, const std::optional<QString>& environmentSuffix) {
    CommandLine cl;
    if (args.isEmpty()) return failure(QStringLiteral("No command given."));
    const QString command = args.first();
    // The help forms return at once, without reading further arguments or needing --db.
    if (command == QLatin1String("serve"))
        cl.command = CommandLine::Command::Serve;
    else if (command == QLatin1String("seed-demo"))
        cl.command = CommandLine::Command::SeedDemo;
    else if (command == QLatin1String("help") || command == QLatin1String("--help") || command == QLatin1String("-h"))
        return {cl, {}};
    else
        return failure(QStringLiteral("Unknown command \"%1\".").arg(command));

    const bool serve = cl.command == CommandLine::Command::Serve;
    for (int i = 1; i < args.size(); ++i) {
        const QString& option = args[i];
        // The lookup is skipped for seed-demo, so --max-connections ends there as an unknown
        // option.
        const NumberOption* number = serve ? numberOption(option) : nullptr;
        const bool serverOption = number || (serve && option == QLatin1String("--log-file"));
        // This list must agree with the chain of branches below. An option accepted here without a
        // branch of its own would fall into the final else and be stored as the port file.
        const bool known = option == QLatin1String("--db") || option == QLatin1String("--pg") ||
                           option == QLatin1String("--pin-suffix") ||
                           (!serve && option == QLatin1String("--printer")) ||
                           (serve && (option == QLatin1String("--host") || option == QLatin1String("--port") ||
                                      option == QLatin1String("--port-file") || option == QLatin1String("--einvoice") ||
                                      option == QLatin1String("--einvoice-mode-file") ||
                                      option == QLatin1String("--einvoice-slow-ms") ||
                                      option == QLatin1String("--einvoice-key-file") ||
                                      option == QLatin1String("--update-dir")));
        if (!known && !serverOption) return failure(QStringLiteral("Unknown option \"%1\" for %2.").arg(option, command));
        if (i + 1 >= args.size()) return failure(QStringLiteral("Option %1 needs a value.").arg(option));
        // The next argument is the value whatever it looks like, and i moves past it so that the
        // loop does not read it as an option.
        const QString value = args[++i];
        if (number) {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            // ok is false for text and for numbers beyond 64 bits. The int limit applies to narrow
            // fields only: 3000000000 is accepted for --log-max-bytes but refused for
            // --max-connections, where the cast below could not hold it.
            if (!ok || n <= 0 || (number->narrow && n > std::numeric_limits<int>::max()))
                return failure(QStringLiteral("Option %1 needs a positive whole number, not \"%2\".").arg(option, value));
            if (number->wide)
                cl.*(number->wide) = n;
            else
                cl.*(number->narrow) = static_cast<int>(n);
        } else if (option == QLatin1String("--log-file")) {
            cl.logFile = value;
        } else if (option == QLatin1String("--db")) {
            cl.databasePath = value;
        } else if (option == QLatin1String("--pg")) {
            // An empty postgres field selects the file store, so a blank value is refused instead
            // of quietly switching to the file.
            if (value.trimmed().isEmpty()) return failure(QStringLiteral("Option --pg needs a connection string."));
            cl.postgres = value;
        } else if (option == QLatin1String("--pin-suffix")) {
            cl.pinSuffix = value;
        } else if (option == QLatin1String("--printer")) {
            const auto address = printerAddress(value);
            if (!address)
                return failure(QStringLiteral("Invalid --printer \"%1\": give ID=HOST or ID=HOST:PORT, "
                                              "such as receipt=192.168.1.21.").arg(value));
            cl.printers.push_back(*address);
        } else if (option == QLatin1String("--host")) {
            cl.host = value;
        } else if (option == QLatin1String("--port")) {
            bool ok = false;
            const uint port = value.toUInt(&ok);
            // toUInt already rejects a minus sign. 0 passes and asks for a free port; the upper
            // limit keeps the cast from wrapping, as 65537 would become 1.
            if (!ok || port > 65535) return failure(QStringLiteral("Invalid port \"%1\".").arg(value));
            cl.port = static_cast<quint16>(port);
        } else if (option == QLatin1String("--einvoice")) {
            const auto mode = einvoiceModeFromText(value);
            if (!mode) return failure(QStringLiteral("Invalid --einvoice \"%1\": up, down, slow or refuse.").arg(value));
            cl.einvoiceMode = *mode;
        } else if (option == QLatin1String("--einvoice-mode-file")) {
            cl.einvoiceModeFile = value;
        } else if (option == QLatin1String("--einvoice-slow-ms")) {
            bool ok = false;
            const qint64 ms = value.toLongLong(&ok);
            // Unlike the options in the table, this one accepts 0, for no delay. The upper limit
            // is one hour.
            if (!ok || ms < 0 || ms > 3'600'000) return failure(QStringLiteral("Invalid --einvoice-slow-ms \"%1\".").arg(value));
            cl.einvoiceSlowMs = ms;
        } else if (option == QLatin1String("--einvoice-key-file")) {
            cl.einvoiceKeyFile = value;
        } else if (option == QLatin1String("--update-dir")) {
            cl.updateDir = value;
        } else {
            // Only --port-file can arrive here, because the check at the top of the loop has
            // turned away unknown names.
            cl.portFile = value;
        }
    }
    // Tested after the loop, since --db may stand anywhere among the options.
    if (cl.databasePath.isEmpty()) return failure(QStringLiteral("%1 needs --db FILE.").arg(command));
    // The option wins over the environment. An empty variable counts as unset, whereas an empty
    // --pin-suffix reaches the next check and is refused. The flag lets serve name the suffix's
    // source without showing the suffix.
    if (!cl.pinSuffix && environmentSuffix && !environmentSuffix->isEmpty()) {
        cl.pinSuffix = environmentSuffix;
        cl.pinSuffixFromEnvironment = true;
    }
    if (cl.pinSuffix && cl.pinSuffix->isEmpty()) return failure(QStringLiteral("The PIN suffix must not be empty."));
    return {cl, {}};
}

// A key file that is named but unusable is an error, even if the environment holds a key. Having
// no key from either source is accepted and leaves settings.key empty, which serve only warns
// about.
LoadedEInvoicingSettings einvoicingSettings(const CommandLine& cl, const std::optional<QByteArray>& environmentKey) {
    EInvoicingSettings settings;
    settings.mode = cl.einvoiceMode;
    settings.modeFile = cl.einvoiceModeFile;
    // Without the option, the delay already in EInvoicingSettings stays.
    if (cl.einvoiceSlowMs) settings.slowDelay = std::chrono::milliseconds(*cl.einvoiceSlowMs);
    if (!cl.einvoiceKeyFile.isEmpty()) {
        QFile file(cl.einvoiceKeyFile);
#ifdef Q_OS_UNIX
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther;
        // A single read or write bit for group or others is enough to refuse the file: mode 640
        // fails and 600 passes. A missing file skips this test, so that open() below reports it.
        if (file.exists() && (file.permissions() & others))
            return {std::nullopt, QStringLiteral("The e-invoicing key file %1 must be readable by its owner only "
                                                 "(chmod 600).").arg(cl.einvoiceKeyFile)};
#endif
        if (!file.open(QIODevice::ReadOnly))
            return {std::nullopt, QStringLiteral("Cannot read the e-invoicing key file %1.").arg(cl.einvoiceKeyFile)};
        // Trimming removes the line break that editors leave at the end, which would otherwise
        // become part of the key. No more than 4096 bytes are read.
        settings.key = file.read(4096).trimmed();
        if (settings.key.isEmpty())
            return {std::nullopt, QStringLiteral("The e-invoicing key file %1 is empty.").arg(cl.einvoiceKeyFile)};
    } else if (environmentKey) {
        settings.key = environmentKey->trimmed();
    }
    // Applies to both sources and counts bytes after trimming: 15 are refused and 16 accepted. An
    // empty key passes because it means that none was given.
    if (!settings.key.isEmpty() && settings.key.size() < 16)
        return {std::nullopt, QStringLiteral("The e-invoicing signing key must be at least 16 characters.")};
    return {settings, {}};
}

}  // namespace cloud
