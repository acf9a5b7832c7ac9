#pragma once
// Talking to the local cloud from tests: one callable call over real HTTP, and the real
// tolv_cloud program started on a temporary seeded database (for end-to-end tests).
// The program is <TOLV_BUILD_DIR>/tolv_cloud; build the target tolv_cloud first.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <optional>

namespace testsupport {

struct CallableReply {
    int httpStatus = 0;  // 0: no reply (connection failed or 10 s passed)
    QByteArray contentType;
    QByteArray raw;
    QJsonObject body;  // the reply as a JSON object, empty when it is not one

    QJsonObject result() const { return body.value(QStringLiteral("result")).toObject(); }
    QString errorStatus() const;   // "NOT_FOUND", ...; empty on success
    QString errorMessage() const;
};

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request, spinning Qt's loop and the async queue until the reply (so an
// in-process server answers meanwhile).
CallableReply sendRaw(const QUrl& url, const QByteArray& method, const QByteArray& body, const RawHeaders& headers);
// POST {base}/{name} with {"data": data}, "Content-Type: application/json", and
// "Authorization: Bearer <idToken>" when a token is given.
CallableReply callFunction(const QString& baseUrl, const QString& name, const QJsonValue& data,
                           const QString& idToken = {});

class CloudProcess {
public:
    struct Options {
        QString pinSuffix = QStringLiteral("#TEST-PIN");
        bool seedDemo = true;
        QString databasePath;  // empty: a file in a temporary folder
        QString postgres;      // the store in PostgreSQL (--pg for seed-demo and serve); empty: in the file
        quint16 port = 0;            // 0: a free port
        QStringList serveArguments;  // more options for serve (limits, time-outs)
        int descriptorLimit = 0;     // serve's limit of open files (RLIMIT_NOFILE); 0: inherited
        // The e-invoicing simulator: its mode at start ("up", "down", "slow", "refuse"),
        // how long "slow" takes (empty: the program's default, past the till's 9 s), and
        // its signing key (passed in TOLV_EINVOICE_KEY).
        QString einvoiceMode = QStringLiteral("up");
        std::optional<qint64> einvoiceSlowMs;
        QByteArray einvoiceKey = "test-einvoice-signing-key";
    };

    // Seeds (when asked) and starts `tolv_cloud serve --port 0`; see started() and error().
    explicit CloudProcess(Options options);
    CloudProcess() : CloudProcess(Options{}) {}
    ~CloudProcess();  // stop()
    CloudProcess(const CloudProcess&) = delete;
    CloudProcess& operator=(const CloudProcess&) = delete;

    bool started() const { return port_ != 0; }
    const QString& error() const { return error_; }
    quint16 port() const { return port_; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    const QString& databasePath() const { return databasePath_; }
    const QString& pinSuffix() const { return options_.pinSuffix; }
    const QString& seedOutput() const { return seedOutput_; }
    const QString& portFile() const { return portFile_; }
    qint64 pid() const;
    bool running() const;
    // What the server wrote to stderr so far (one line per call).
    QString log();
    // Waits until the log holds text; false when it does not by the deadline.
    bool waitForLog(const QString& text, int timeoutMs = 10'000);

    // Switches the running simulator's mode through its mode file; the next call sees it.
    bool setEinvoiceMode(const QString& mode);

    // Sends SIGTERM and waits; the exit code, or -1 when it had to be killed.
    int stop();
    // Kills it at once (SIGKILL), as a crash or a power cut would.
    void kill();

    static QString programPath();

private:
    Options options_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString databasePath_;
    QString portFile_;
    QString modeFile_;
    QString seedOutput_;
    QString error_;
    QString logPath_;
    quint16 port_ = 0;
    std::unique_ptr<QProcess> process_;
};

}  // namespace testsupport
