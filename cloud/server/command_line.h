#pragma once
// The command line of tolv_cloud:
//   tolv_cloud serve --db FILE [--pg CONNINFO] [--host ADDR] [--port N] [--port-file FILE] [--pin-suffix S]
//                    [--log-file FILE] [--log-max-bytes N] [--idle-timeout-ms N]
//                    [--request-timeout-ms N] [--max-connections N] [--max-connections-per-peer N]
//                    [--einvoice up|down|slow|refuse] [--einvoice-mode-file FILE]
//                    [--einvoice-slow-ms N] [--einvoice-key-file FILE] [--update-dir DIR]
//   tolv_cloud seed-demo --db FILE [--pg CONNINFO] [--pin-suffix S] [--printer ID=HOST[:PORT]]...
// The PIN suffix falls back to the environment variable TOLV_PIN_SUFFIX, the e-invoicing
// simulator's signing key to TOLV_EINVOICE_KEY.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "cloud/demo/demo_seeder.h"
#include "cloud/einvoicing/einvoicing_simulator.h"

namespace cloud {

struct CommandLine {
    enum class Command { Serve, SeedDemo, Help };
    Command command = Command::Help;
    QString databasePath;
    // The document store in PostgreSQL (libpq's connection string); empty: in the file.
    QString postgres;
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 5001;
    QString portFile;
    std::optional<QString> pinSuffix;
    bool pinSuffixFromEnvironment = false;  // TOLV_PIN_SUFFIX, not --pin-suffix
    // The log: stderr unless a file is given, which is rotated at logMaxBytes.
    QString logFile;
    qint64 logMaxBytes = 10 * 1024 * 1024;
    // The HTTP server's limits.
    int idleTimeoutMs = 30'000;
    int requestTimeoutMs = 30'000;
    int maxConnections = 512;
    int maxConnectionsPerPeer = 256;
    // The e-invoicing simulator (serve only).
    EInvoiceMode einvoiceMode = EInvoiceMode::Up;
    QString einvoiceModeFile;
    std::optional<qint64> einvoiceSlowMs;
    QString einvoiceKeyFile;
    // The till's update manifest and installer, served at /desktop/ (serve only).
    QString updateDir;
    // Where the demo's printers are (seed-demo only): --printer receipt=192.168.1.21.
    std::vector<DemoPrinterAddress> printers;
};

struct ParsedCommandLine {
    std::optional<CommandLine> commandLine;
    QString error;  // set when commandLine is none
};

// args without the program name; environmentSuffix: TOLV_PIN_SUFFIX, none when unset.
ParsedCommandLine parseCommandLine(const QStringList& args, const std::optional<QString>& environmentSuffix);
QString usageText();

struct LoadedEInvoicingSettings {
    std::optional<EInvoicingSettings> settings;
    QString error;  // set when settings is none
};
// The simulator's settings from the command line; the signing key from
// --einvoice-key-file (which must be its owner's only), else environmentKey
// (TOLV_EINVOICE_KEY). No key at all is not an error here: the simulator then refuses
// to issue.
LoadedEInvoicingSettings einvoicingSettings(const CommandLine& cl, const std::optional<QByteArray>& environmentKey);

}  // namespace cloud
