#pragma once
// One running instance per user session. The first start holds the instance lock and
// listens on a local socket; a later start finds the lock taken, asks the first instance
// (through that socket) to restore and raise its window, and ends.
#include "platform/desktop/instance_lock.h"

#include <QObject>
#include <QString>

class QLocalServer;

namespace desktop {

// "<base>-<user>", the user name reduced to letters, digits, '.', '_' and '-', so that users
// of one machine get separate guards and the name is safe as a file or pipe name.
QString instanceName(const QString& base, const QString& userName);

// The name of the user running this process ("" when the system does not say).
QString currentUserName();

// Where the lock file and the socket live: the per-user runtime folder, else the temp folder.
// Unused on Windows, where both are named kernel objects.
QString instanceDirectory();

class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,       // this process holds the guard
        HandedOver,  // another instance runs; this one should end
        Unguarded,   // the guard could not be made; run without it
    };

    // base: the guard's name ("TolvPosSingleInstance"). The other names derive from it.
    explicit SingleInstanceGuard(const QString& base, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // Takes the lock; needs no application object, so it runs before QApplication.
    Outcome acquire();
    // Why acquire() gave Unguarded.
    const QString& errorText() const { return error_; }

    // Second instance (needs a QCoreApplication): asks the first one to show itself. False
    // when nobody listens yet (the first is still starting) or the request could not be sent.
    bool requestActivation(int timeoutMs = 1000);

    // First instance, once the application object exists: answers activation requests.
    // A socket left by a killed instance is removed first.
    bool listen();

    // Stops listening and drops the lock, so an immediate restart runs as a first instance.
    void release();

    QString lockName() const;
    QString serverName() const;

signals:
    void activationRequested();

private:
    QString base_;
    QString name_;
    QString error_;
    InstanceLock lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace desktop
