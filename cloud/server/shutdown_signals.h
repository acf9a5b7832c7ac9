#pragma once
// SIGINT and SIGTERM end the event loop (QCoreApplication::quit) instead of killing the
// process, so that the server closes its sockets and the database cleanly.
#include <QObject>

class QSocketNotifier;

namespace cloud {

class ShutdownSignals : public QObject {
public:
    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace cloud
