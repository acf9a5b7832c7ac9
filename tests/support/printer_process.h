#pragma once
// The real tolv_printer program on a free loopback port, writing into a temporary
// folder, for tests that print to it. The program is <TOLV_BUILD_DIR>/tolv_printer.
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace testsupport {

class PrinterProcess {
public:
    struct Options {
        QString mode = QStringLiteral("accept");
        QString codePage = QStringLiteral("cp1252");
        QString outDir;  // empty: a temporary folder
        quint16 port = 0;
    };
    explicit PrinterProcess(Options options);
    PrinterProcess() : PrinterProcess(Options{}) {}
    ~PrinterProcess();
    PrinterProcess(const PrinterProcess&) = delete;
    PrinterProcess& operator=(const PrinterProcess&) = delete;

    bool started() const { return port_ != 0; }
    const QString& error() const { return error_; }
    quint16 port() const { return port_; }
    const QString& outDir() const { return outDir_; }

    // The decoded documents written so far, oldest first (the .txt files' text).
    QStringList documents() const;
    // Waits (spinning the event loops) until at least count documents are written.
    bool waitForDocuments(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    QString log();
    void stop();

    static QString programPath();
    // Whether host:port is where a printer of this test process listens, or listened.
    static bool startedHere(const QString& host, int port);

private:
    static QSet<quint16>& startedPorts();
    std::unique_ptr<QTemporaryDir> dir_;
    QString outDir_;
    QString error_;
    QByteArray log_;
    quint16 port_ = 0;
    std::unique_ptr<QProcess> process_;
};

}  // namespace testsupport
