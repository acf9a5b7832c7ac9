#pragma once
// A lock that at most one process of a user session holds: a named mutex on Windows, an
// flock()ed file on other systems. The operating system drops it when the holder dies,
// so a killed instance never leaves a lock behind that blocks the next start.
#include <QString>
#include <memory>

namespace desktop {

class InstanceLock {
public:
    enum class State { Acquired, HeldElsewhere, Unavailable };

    // name: the mutex name on Windows, the lock file's path elsewhere.
    explicit InstanceLock(QString name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Never blocks. Unavailable means the lock could not be made at all; *error says why.
    State tryAcquire(QString* error = nullptr);
    void release();
    bool isHeld() const;
    const QString& name() const { return name_; }

private:
    struct Native;
    QString name_;
    std::unique_ptr<Native> native_;
};

}  // namespace desktop
