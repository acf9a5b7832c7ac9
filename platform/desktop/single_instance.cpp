/*
 * Lets one process per user own a lock and a local socket, both named after the application and
 * the user. acquire() only tries the lock and sends nothing: a process told HandedOver calls
 * requestActivation() to reach the first one. The holder calls listen(), which turns a connection
 * that delivers the exact request line into the activationRequested signal. The two resources
 * depend on each other: listen() may clear away an occupied name only because the lock is held,
 * and release() gives them up in reverse order.
 */
#include "platform/desktop/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace desktop {
namespace {

constexpr char kActivateRequest[] = "activate\n";
constexpr qint64 kMaxRequestBytes = 64;

QString lockNameFor(const QString& base, const QString& name) {
#ifdef Q_OS_WIN
    // The mutex lives in the session's namespace, which already separates users.
    Q_UNUSED(name);
    return base;
#else
    Q_UNUSED(base);
    return QDir(instanceDirectory()).filePath(name + QStringLiteral(".lock"));
#endif
}

QString serverNameFor(const QString& name) {
#ifdef Q_OS_WIN
    // Pipe names are shared by the whole machine, unlike the session's mutex names, so the user
    // part is kept here.
    return name;
#else
    return QDir(instanceDirectory()).filePath(name);
#endif
}

}  // namespace

QString instanceName(const QString& base, const QString& userName) {
    QString safe;
    for (QChar c : userName) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '_' || u == '-';
        // Each UTF-16 unit is judged alone, so "Jo Ann" becomes Jo_Ann and a character made of a
        // surrogate pair becomes two underscores.
        safe += ok ? c : QChar(u'_');
    }
    if (safe.isEmpty()) return base;
    return base + QLatin1Char('-') + safe;
}

QString currentUserName() {
#ifdef Q_OS_WIN
    wchar_t buf[257];
    DWORD len = 257;
    // The returned length counts the terminating null: "jo" gives 3, of which 2 characters are
    // kept.
    if (::GetUserNameW(buf, &len) && len > 0) return QString::fromWCharArray(buf, int(len) - 1);
    return qEnvironmentVariable("USERNAME");
#else
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
    const QString env = qEnvironmentVariable("USER");
    return env.isEmpty() ? QString::number(::geteuid()) : env;
#endif
}

QString instanceDirectory() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::tempPath();
    return dir;
}

// name_ is declared before lock_, so it is ready when the lock's name is built from it.
SingleInstanceGuard::SingleInstanceGuard(const QString& base, QObject* parent)
    : QObject(parent),
      base_(base),
      name_(instanceName(base, currentUserName())),
      lock_(lockNameFor(base, name_)) {}

SingleInstanceGuard::~SingleInstanceGuard() { release(); }

QString SingleInstanceGuard::lockName() const { return lock_.name(); }

QString SingleInstanceGuard::serverName() const { return serverNameFor(name_); }

SingleInstanceGuard::Outcome SingleInstanceGuard::acquire() {
    error_.clear();
    switch (lock_.tryAcquire(&error_)) {
    case InstanceLock::State::Acquired: return Outcome::First;
    case InstanceLock::State::HeldElsewhere: return Outcome::HandedOver;
    case InstanceLock::State::Unavailable: break;
    }
    return Outcome::Unguarded;
}

bool SingleInstanceGuard::requestActivation(int timeoutMs) {
#ifdef Q_OS_WIN
    // The user just started us, so we may hand the foreground on to the running instance.
    ::AllowSetForegroundWindow(ASFW_ANY);
#endif
    // The timeout applies to each wait separately, so a call with 1000 can take up to about three
    // seconds.
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kActivateRequest);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return sent;
}

bool SingleInstanceGuard::listen() {
    if (server_) return true;
    auto* server = new QLocalServer(this);
    // Only this user may connect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName();
    if (!server->listen(name)) {
        // We hold the lock, so whatever sits at the name is a leftover of a killed instance.
        QLocalServer::removeServer(name);
        if (!server->listen(name)) {
            error_ = server->errorString();
            delete server;
            return false;
        }
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // A request may arrive in pieces: an incomplete line waits for the next readyRead,
                // but a peer that sends over 64 bytes without a line end is dropped.
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > kMaxRequestBytes) peer->abort();
                    return;
                }
                const QByteArray line = peer->readLine(kMaxRequestBytes);
                peer->disconnectFromServer();
                // readLine keeps the newline, so the comparison covers the whole request, line end
                // included.
                if (line == kActivateRequest) emit activationRequested();
            });
        }
    });
    server_ = server;
    return true;
}

void SingleInstanceGuard::release() {
    // The socket goes before the lock: the other way round, a new instance could take the lock and
    // find the name still in use.
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    lock_.release();
}

}  // namespace desktop
