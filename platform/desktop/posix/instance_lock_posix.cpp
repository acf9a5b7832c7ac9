#include "platform/desktop/instance_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace desktop {

struct InstanceLock::Native {
    int fd = -1;
};

InstanceLock::InstanceLock(QString name) : name_(std::move(name)), native_(std::make_unique<Native>()) {}

InstanceLock::~InstanceLock() { release(); }

InstanceLock::State InstanceLock::tryAcquire(QString* error) {
    if (native_->fd >= 0) return State::Acquired;
    // Close-on-exec: a program the till starts (an installer) must not inherit the lock.
    const QByteArray path = name_.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = QStringLiteral("cannot open %1: %2").arg(name_, QString::fromLocal8Bit(std::strerror(errno)));
        return State::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        native_->fd = fd;
        return State::Acquired;
    }
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return State::HeldElsewhere;
    if (error) *error = QStringLiteral("cannot lock %1: %2").arg(name_, QString::fromLocal8Bit(std::strerror(err)));
    return State::Unavailable;
}

void InstanceLock::release() {
    if (native_->fd < 0) return;
    // The file stays: removing it would let a racing start lock a different inode.
    ::flock(native_->fd, LOCK_UN);
    ::close(native_->fd);
    native_->fd = -1;
}

bool InstanceLock::isHeld() const { return native_->fd >= 0; }

}  // namespace desktop
