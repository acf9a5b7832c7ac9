#pragma once
// The shared shift repository and the signed-in operator's open shift.
#include <memory>
#include <optional>

#include "features/shift/data/shift_repository.h"
#include "features/shift/domain/pos_shift.h"
#include "platform/state/state.h"

namespace tolv {

// On the till's database.
extern const state::Provider<std::shared_ptr<ShiftRepository>> shiftRepositoryProvider;

// The signed-in operator's open shift in the paired business unit, live; none without a
// pairing or a signed-in operator. Rebuilt when either changes. The live query reports
// this till's own writes at once, before the server confirms them.
extern const state::StreamProvider<std::optional<PosShift>> currentShiftProvider;

}  // namespace tolv
