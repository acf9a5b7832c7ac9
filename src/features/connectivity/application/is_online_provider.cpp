/*
 * Derives the online flag from where the company document's snapshots come from. The provider
 * picks the stream: a constant true without a pairing, otherwise a listen that restarts itself
 * after each failure. Each listener gets its own state, owned by its subscription, so cancelling
 * that ends both the listen and any waiting retry.
 */
#include "features/connectivity/application/is_online_provider.h"

#include <memory>

#include "core/services/database_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "platform/async/event_loop.h"
#include "platform/store/snapshot.h"

namespace tolv {

async::Stream<bool> alwaysOnline() {
    return async::Stream<bool>([](async::Handlers<bool> h) {
        auto live = std::make_shared<bool>(true);
        // Posted, so the value arrives after listen has returned; a cancel before then clears live
        // and nothing is delivered.
        async::post([live, h] {
            if (*live && h.onData) h.onData(true);
        });
        return async::Subscription([live] { *live = false; });
    });
}

async::Stream<bool> onlineFlagOf(store::DocumentReference companyDoc, async::Duration relistenDelay,
                                 async::Scheduler* scheduler) {
    return async::Stream<bool>([companyDoc, relistenDelay, scheduler](async::Handlers<bool> h) {
        struct Listen {
            explicit Listen(async::Scheduler& s) : retry(s) {}
            async::Subscription snapshots;
            async::Timer retry;
            std::function<void()> start;
        };
        auto listen = std::make_shared<Listen>(scheduler ? *scheduler : async::Scheduler::instance());
        // start is stored inside the object it works on, so a strong capture would form a cycle
        // and keep it alive for good.
        std::weak_ptr<Listen> weak = listen;
        listen->start = [weak, companyDoc, relistenDelay, h] {
            auto self = weak.lock();
            if (!self) return;
            // A retry replaces the failed subscription here.
            self->snapshots = companyDoc.snapshots(true).listen(
                [h](const store::DocumentSnapshot& snap) {
                    if (h.onData) h.onData(!snap.metadata().fromCache);
                },
                [weak, relistenDelay, h](std::exception_ptr e) {
                    if (h.onError) h.onError(e);
                    if (auto s = weak.lock()) s->retry.start(relistenDelay, [weak] {
                        if (auto again = weak.lock()) again->start();
                    });
                });
        };
        listen->start();
        return async::Subscription([listen]() mutable {
            // The retry goes first so that nothing restarts the listen. Dropping the last
            // reference then makes the weak locks in late callbacks fail.
            listen->retry.cancel();
            listen->snapshots.cancel();
            listen->start = nullptr;
            listen.reset();
        });
    });
}

const state::StreamProvider<bool> isOnlineProvider("isOnline", [](state::Ref& ref) {
    const auto& pairing = ref.watch(pairedDeviceProvider);
    // A listen refused while nobody was signed in starts again at sign-in.
    ref.watch(signedInUidProvider);
    // A pairing still loading or failed also counts as online, so no offline state shows before
    // the company is known.
    if (!pairing.isData() || !pairing.value() || !pairing.value()->has_value()) return alwaysOnline();
    const QString companyId = (*pairing.value())->companyId;
    return onlineFlagOf(ref.read(databaseProvider).doc(QStringLiteral("companies/") + companyId),
                        kOnlineRelistenDelay);
});

}  // namespace tolv
