#pragma once
// The pairing the sales providers scope their documents to.
#include <optional>

#include "features/pairing/domain/paired_device.h"
#include "platform/state/async_value.h"

namespace tolv {

// The pairing, or nullptr without one. A reload keeps its previous value; a failed read
// counts as unpaired.
inline const PairedDevice* pairedDeviceOf(const state::AsyncValue<std::optional<PairedDevice>>& pairing) {
    const std::optional<PairedDevice>* device = pairing.hasError() ? nullptr : pairing.value();
    return device && device->has_value() ? &**device : nullptr;
}

}  // namespace tolv
