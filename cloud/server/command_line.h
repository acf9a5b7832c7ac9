#pragma once
// The command line of tolv_cloud:
//   tolv_cloud serve --db FILE [--host ADDR] [--port N] [--port-file FILE] [--pin-suffix S]
//                    [--log-file FILE] [--log-max-bytes N] [--idle-timeout-ms N]
//                    [--request-timeout-ms N] [--max-connections N] [--max-connections-per-peer N]
//   tolv_cloud seed-demo --db FILE [--pin-suffix S]
// The PIN suffix falls back to the environment variable TOLV_PIN_SUFFIX.
#include <QString>
#include <QStringList>
#include <optional>

namespace cloud {

struct CommandLine {
    enum class Command { Serve, SeedDemo, Help };
    Command command = Command::Help;
    QString databasePath;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 5001;
    QString portFile;
    std::optional<QString> pinSuffix;
    // The log: stderr unless a file is given, which is rotated at logMaxBytes.
    QString logFile;
    qint64 logMaxBytes = 10 * 1024 * 1024;
    // The HTTP server's limits.
    int idleTimeoutMs = 30'000;
    int requestTimeoutMs = 30'000;
    int maxConnections = 512;
    int maxConnectionsPerPeer = 256;
};

struct ParsedCommandLine {
    std::optional<CommandLine> commandLine;
    QString error;  // set when commandLine is none
};

// args without the program name; environmentSuffix: TOLV_PIN_SUFFIX, none when unset.
ParsedCommandLine parseCommandLine(const QStringList& args, const std::optional<QString>& environmentSuffix);
QString usageText();

}  // namespace cloud
