/*
 * Keeps the published pairing in step with the stored one: it loads it at the start, and later
 * changes are written first and published only once the write has succeeded.
 */
#include "features/pairing/application/paired_device_provider.h"

#include "features/pairing/data/pairing_repository.h"

namespace tolv {

async::Future<std::optional<PairedDevice>> PairedDeviceController::build() {
    return ref().watch(pairingRepositoryProvider)->loadPairedDevice();
}

async::Future<void> PairedDeviceController::setPaired(PairedDevice device) {
    // Taken before the wait, because this controller may be gone after it; the check then reads
    // only a local, and setData runs only on a living object.
    const std::weak_ptr<const void> alive = lifetime();
    auto repo = ref().read(pairingRepositoryProvider);
    co_await repo->savePairedDevice(device);
    if (!alive.expired()) setData(std::move(device));
}

async::Future<void> PairedDeviceController::clear() {
    const std::weak_ptr<const void> alive = lifetime();
    auto repo = ref().read(pairingRepositoryProvider);
    co_await repo->clearPairedDevice();
    if (!alive.expired()) setData(std::nullopt);
}

const state::AsyncNotifierProvider<PairedDeviceController> pairedDeviceProvider("pairedDevice");

}  // namespace tolv
