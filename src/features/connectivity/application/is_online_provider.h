#pragma once
// Whether the till reaches the cloud database: true when the latest snapshot of the
// paired company's document came from the server, false when from the local cache.
#include "platform/async/scheduler.h"
#include "platform/async/stream.h"
#include "platform/state/state.h"
#include "platform/store/reference.h"

namespace tolv {

// How long a failed listen waits before it listens again.
inline constexpr async::Duration kOnlineRelistenDelay = std::chrono::seconds(15);

// The company document's snapshots, metadata-only ones included, as the online flag.
// A failure is delivered, then the listen starts again after relistenDelay, so a listen
// refused once (say, before anyone signed in) does not leave the flag failed for the run.
async::Stream<bool> onlineFlagOf(store::DocumentReference companyDoc, async::Duration relistenDelay,
                                 async::Scheduler* scheduler = nullptr);

// A stream of the single value true (no pairing: nothing to be offline from).
async::Stream<bool> alwaysOnline();

// Rebuilt when the pairing or the signed-in account changes.
extern const state::StreamProvider<bool> isOnlineProvider;

}  // namespace tolv
