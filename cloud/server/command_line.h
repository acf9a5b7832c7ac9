#pragma once
// The command line of tolv_cloud:
//   tolv_cloud serve --db FILE [--host ADDR] [--port N] [--port-file FILE] [--pin-suffix S]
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
};

struct ParsedCommandLine {
    std::optional<CommandLine> commandLine;
    QString error;  // set when commandLine is none
};

// args without the program name; environmentSuffix: TOLV_PIN_SUFFIX, none when unset.
ParsedCommandLine parseCommandLine(const QStringList& args, const std::optional<QString>& environmentSuffix);
QString usageText();

}  // namespace cloud
