/*
 * Decides who is first by whether the named mutex already exists, not by waiting for it, so
 * tryAcquire() returns at once.
 */
#include "platform/desktop/instance_lock.h"

#include <windows.h>

namespace desktop {

struct InstanceLock::Native {
    HANDLE mutex = nullptr;
};

InstanceLock::InstanceLock(QString name) : name_(std::move(name)), native_(std::make_unique<Native>()) {}

InstanceLock::~InstanceLock() { release(); }

InstanceLock::State InstanceLock::tryAcquire(QString* error) {
    if (native_->mutex) return State::Acquired;
    const std::wstring wide = name_.toStdWString();
    HANDLE h = ::CreateMutexW(nullptr, TRUE, wide.c_str());
    if (!h) {
        if (error) *error = QStringLiteral("CreateMutexW failed (%1)").arg(::GetLastError());
        return State::Unavailable;
    }
    // An existing mutex also yields a handle, and only the last error tells the cases apart.
    // Keeping that handle open would keep the name alive after the holder ends.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(h);
        return State::HeldElsewhere;
    }
    native_->mutex = h;
    return State::Acquired;
}

void InstanceLock::release() {
    if (!native_->mutex) return;
    ::ReleaseMutex(native_->mutex);
    ::CloseHandle(native_->mutex);
    native_->mutex = nullptr;
}

bool InstanceLock::isHeld() const { return native_->mutex != nullptr; }

}  // namespace desktop
