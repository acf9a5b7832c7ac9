#include "cloud/server/command_line.h"

namespace cloud {
namespace {

ParsedCommandLine failure(const QString& error) { return {std::nullopt, error}; }

}  // namespace

QString usageText() {
    return QStringLiteral(
        "Usage:\n"
        "  tolv_cloud serve --db FILE [--host ADDR] [--port N] [--port-file FILE] [--pin-suffix S]\n"
        "      Answers the callable functions on http://ADDR:N/{name} (default 127.0.0.1:5001;\n"
        "      port 0 picks a free one, written to --port-file once listening).\n"
        "  tolv_cloud seed-demo --db FILE [--pin-suffix S]\n"
        "      Writes the demo company, idempotently, and prints its credentials.\n"
        "The PIN suffix defaults to the environment variable TOLV_PIN_SUFFIX.\n");
}

ParsedCommandLine parseCommandLine(const QStringList& args, const std::optional<QString>& environmentSuffix) {
    CommandLine cl;
    if (args.isEmpty()) return failure(QStringLiteral("No command given."));
    const QString command = args.first();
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
        const bool known = option == QLatin1String("--db") || option == QLatin1String("--pin-suffix") ||
                           (serve && (option == QLatin1String("--host") || option == QLatin1String("--port") ||
                                      option == QLatin1String("--port-file")));
        if (!known) return failure(QStringLiteral("Unknown option \"%1\" for %2.").arg(option, command));
        if (i + 1 >= args.size()) return failure(QStringLiteral("Option %1 needs a value.").arg(option));
        const QString value = args[++i];
        if (option == QLatin1String("--db")) {
            cl.databasePath = value;
        } else if (option == QLatin1String("--pin-suffix")) {
            cl.pinSuffix = value;
        } else if (option == QLatin1String("--host")) {
            cl.host = value;
        } else if (option == QLatin1String("--port")) {
            bool ok = false;
            const uint port = value.toUInt(&ok);
            if (!ok || port > 65535) return failure(QStringLiteral("Invalid port \"%1\".").arg(value));
            cl.port = static_cast<quint16>(port);
        } else {
            cl.portFile = value;
        }
    }
    if (cl.databasePath.isEmpty()) return failure(QStringLiteral("%1 needs --db FILE.").arg(command));
    if (!cl.pinSuffix && environmentSuffix && !environmentSuffix->isEmpty()) cl.pinSuffix = environmentSuffix;
    if (cl.pinSuffix && cl.pinSuffix->isEmpty()) return failure(QStringLiteral("The PIN suffix must not be empty."));
    return {cl, {}};
}

}  // namespace cloud
