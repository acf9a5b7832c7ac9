/*
 * Supplies the shift repository and chooses the operator's shift stream from the pairing and the
 * sign-in state. A change in either rebuilds the stream, which is the repository's live query or a
 * single none.
 */
#include "features/shift/application/shift_providers.h"

#include "core/services/database_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/shift/application/settled_value.h"
#include "platform/async/event_loop.h"

namespace tolv {

namespace {

async::Stream<std::optional<PosShift>> noShift() {
    return async::Stream<std::optional<PosShift>>([](async::Handlers<std::optional<PosShift>> h) {
        // The none is posted to the event loop instead of being delivered inside the subscribing
        // call. Cancelling before it runs clears the flag, so nothing arrives afterwards.
        auto live = std::make_shared<bool>(true);
        async::post([live, h] {
            if (*live && h.onData) h.onData(std::nullopt);
        });
        return async::Subscription([live] { *live = false; });
    });
}

}  // namespace

const state::Provider<std::shared_ptr<ShiftRepository>> shiftRepositoryProvider("shiftRepository", [](state::Ref& ref) {
    return std::make_shared<ShiftRepository>(ref.read(databaseProvider));
});

const state::StreamProvider<std::optional<PosShift>> currentShiftProvider("currentShift", [](state::Ref& ref) {
    const auto pairing = settledValue(ref.watch(pairedDeviceProvider));
    const auto user = settledValue(ref.watch(authStateChangesProvider));
    // A source that is still loading counts as absent too, so the shift is none until both are
    // known.
    if (!pairing || !user) return noShift();
    return ref.read(shiftRepositoryProvider)->watchCurrentShift(pairing->businessUnitId, pairing->companyId, user->uid);
});

}  // namespace tolv
