// tolv_printer: a virtual ESC/POS network printer for the demo and the tests.
//   tolv_printer --port N [--host A] [--port-file P] --out DIR [--code-page cp1252|cp858]
//                [--mode accept|refuse|stall|reset]
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTextStream>
#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

#include "tools/printer/printer_server.h"

namespace {

// Returns the exit code so that callers can write `return usage(...)`. An empty problem, as for
// --help, prints the usage text alone; the code is 2 in both cases.
int usage(const QString& problem) {
    QTextStream err(stderr);
    if (!problem.isEmpty()) err << "tolv_printer: " << problem << "\n";
    err << "usage: tolv_printer --port N [--host A] [--port-file P] --out DIR [--code-page cp1252|cp858]\n"
           "                    [--mode accept|refuse|stall|reset]\n"
           "  --port 0 picks a free port and writes it to --port-file once listening.\n";
    return 2;
}

void quitOnSignal(int) { QCoreApplication::quit(); }

}  // namespace

// Arguments are checked in full before the server exists, and those errors exit with 2; failing to
// listen or to write the port file exits with 1. Otherwise the event loop's own result is
// returned.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString host = QStringLiteral("127.0.0.1");
    QString portText;
    QString portFile;
    QString out;
    QString page = QStringLiteral("cp1252");
    QString modeText = QStringLiteral("accept");
    for (int i = 0; i < args.size(); ++i) {
        const QString& option = args[i];
        // Tested before the check for a following value, since this is the one option that takes
        // none.
        if (option == QLatin1String("--help")) return usage({});
        if (i + 1 >= args.size()) return usage(QStringLiteral("%1 needs a value").arg(option));
        const QString value = args[++i];
        // A repeated option overwrites its earlier value, so the last one wins.
        if (option == QLatin1String("--port")) portText = value;
        else if (option == QLatin1String("--host")) host = value;
        else if (option == QLatin1String("--port-file")) portFile = value;
        else if (option == QLatin1String("--out")) out = value;
        else if (option == QLatin1String("--code-page")) page = value;
        else if (option == QLatin1String("--mode")) modeText = value;
        else return usage(QStringLiteral("unknown option %1").arg(option));
    }
    bool portOk = false;
    const uint port = portText.toUInt(&portOk);
    // An absent --port leaves the text empty, which fails to convert and is reported here too. The
    // upper limit protects the later narrowing to quint16, where 65536 would turn into 0 and pick
    // a free port.
    if (!portOk || port > 65535) return usage(QStringLiteral("--port needs a number from 0 to 65535"));
    if (out.isEmpty()) return usage(QStringLiteral("--out is required"));
    const auto codePage = printer::parseCodePage(page);
    if (!codePage) return usage(QStringLiteral("unknown code page %1").arg(page));
    const QHash<QString, printer::Mode> modes = {{QStringLiteral("accept"), printer::Mode::accept},
                                                  {QStringLiteral("refuse"), printer::Mode::refuse},
                                                  {QStringLiteral("stall"), printer::Mode::stall},
                                                  {QStringLiteral("reset"), printer::Mode::reset}};
    if (!modes.contains(modeText)) return usage(QStringLiteral("unknown mode %1").arg(modeText));
    QHostAddress address;
    // Only a literal address is parsed and no name is looked up, so "localhost" is turned down.
    if (!address.setAddress(host)) return usage(QStringLiteral("--host needs an IP address"));
    // The folder has to exist before the server is built, because its constructor reads the names
    // in it to continue the numbering. A folder that is already there counts as success.
    if (!QDir().mkpath(out)) return usage(QStringLiteral("cannot create %1").arg(out));

    // Declared after app, so it is destroyed first, while the application object still exists.
    printer::PrinterServer server(QDir(out), *codePage, modes.value(modeText));
    // From here on the port is bound; with --port 0 the real number is known only through
    // serverPort().
    if (!server.listen(address, quint16(port))) {
        QTextStream(stderr) << "tolv_printer: cannot listen on " << host << ":" << port << ": "
                            << server.errorString() << "\n";
        return 1;
    }
#ifdef Q_OS_UNIX
    if (modes.value(modeText) == printer::Mode::stall || modes.value(modeText) == printer::Mode::reset) {
        // The smallest receive buffer the system allows, inherited by every accepted
        // connection, so that a stalled printer's window closes after a few bytes and a
        // reset one drops a document whose end the sender still holds.
        int size = 1;
        ::setsockopt(int(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
#endif
    if (!portFile.isEmpty()) {
        // QSaveFile puts the file in place only on commit, so a process waiting for it never reads
        // a half-written number. Writing it after listen means the port in it already takes
        // connections.
        QSaveFile f(portFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(server.serverPort()) + "\n") < 0 ||
            !f.commit()) {
            QTextStream(stderr) << "tolv_printer: cannot write " << portFile << "\n";
            return 1;
        }
    }
    QTextStream(stderr) << "tolv_printer listening on " << host << ":" << server.serverPort() << " (" << modeText
                        << ", " << page << "), documents in " << QDir(out).absolutePath() << Qt::endl;
    std::signal(SIGTERM, quitOnSignal);
    std::signal(SIGINT, quitOnSignal);
    return app.exec();
}
