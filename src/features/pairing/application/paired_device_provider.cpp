#include "features/pairing/application/paired_device_provider.h"

#include "features/pairing/data/pairing_repository.h"

namespace tolv {

async::Future<std::optional<PairedDevice>> PairedDeviceController::build() {
    return ref().watch(pairingRepositoryProvider)->loadPairedDevice();
}

async::Future<void> PairedDeviceController::setPaired(PairedDevice device) {
    auto repo = ref().read(pairingRepositoryProvider);
    co_await repo->savePairedDevice(device);
    setData(std::move(device));
}

async::Future<void> PairedDeviceController::clear() {
    auto repo = ref().read(pairingRepositoryProvider);
    co_await repo->clearPairedDevice();
    setData(std::nullopt);
}

const state::AsyncNotifierProvider<PairedDeviceController> pairedDeviceProvider("pairedDevice");

}  // namespace tolv
