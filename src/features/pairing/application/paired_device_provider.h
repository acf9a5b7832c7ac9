#pragma once
// The till's current pairing, shared by every screen and repository: loading until the
// preferences are read, then the pairing or none; a failed read is the failed state,
// which the route guard treats as unpaired.
#include <optional>

#include "features/pairing/domain/paired_device.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

namespace tolv {

class PairedDeviceController : public state::AsyncNotifier<std::optional<PairedDevice>> {
public:
    async::Future<std::optional<PairedDevice>> build() override;

    // Saves, then publishes. A failed save leaves the state as it was and reaches the caller.
    // A container disposed meanwhile keeps what was saved and publishes nothing.
    async::Future<void> setPaired(PairedDevice device);
    // Removes the stored pairing, then publishes none (as setPaired when disposed meanwhile).
    async::Future<void> clear();
};

extern const state::AsyncNotifierProvider<PairedDeviceController> pairedDeviceProvider;

}  // namespace tolv
