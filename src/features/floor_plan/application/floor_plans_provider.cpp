/*
 * Streams the floor plans of the paired business unit and saves edited ones in a single batch.
 * Both providers find their collection through watchedCollection, so a change of sign-in or
 * pairing rebuilds the two alike. Reading turns each snapshot into a complete new map. A save
 * stamps the plans, commits them and passes the commit to awaitPlanCommit, which limits the wait
 * but still hands the commit on to the caller.
 */
#include "features/floor_plan/application/floor_plans_provider.h"

#include "core/services/auth_client_provider.h"
#include "core/services/database_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/floor_plan/domain/floor_plan_state_error.h"
#include "features/pairing/application/paired_device_provider.h"
#include "platform/async/event_loop.h"
#include "platform/auth/auth.h"
#include "platform/store/snapshot.h"

namespace tolv {
namespace {

// The business unit's "floorPlans" collection, or none without a signed-in user or a
// pairing. Watches both, so each change of either rebuilds the caller.
std::optional<store::CollectionReference> watchedCollection(state::Ref& ref) {
    const std::optional<QString> uid = ref.watch(signedInUidProvider);
    const auto& pairing = ref.watch(pairedDeviceProvider);
    // A pairing that is still loading or has failed counts as no pairing.
    if (!uid || !pairing.isData() || !pairing.value()->has_value()) return std::nullopt;
    const PairedDevice& device = **pairing.value();
    return ref.read(databaseProvider)
        .collection(QStringLiteral("companies/%1/businessUnits/%2/floorPlans").arg(device.companyId, device.businessUnitId));
}

async::Stream<FloorPlanMap> noPlans() {
    return async::Stream<FloorPlanMap>([](async::Handlers<FloorPlanMap> h) {
        auto live = std::make_shared<bool>(true);
        // Posted, not delivered while subscribing, so the listener holds its subscription before
        // the empty map arrives. The shared flag drops the delivery when the subscription is
        // cancelled first.
        async::post([live, h] {
            if (*live && h.onData) h.onData(FloorPlanMap{});
        });
        return async::Subscription([live] { *live = false; });
    });
}

}  // namespace

FloorPlanMap readFloorPlans(const std::vector<store::DocumentSnapshot>& docs) {
    FloorPlanMap plans;
    // The document id is the zone id, matching saveAll, which names each document after its plan's
    // zone.
    for (const auto& doc : docs) plans.insert_or_assign(doc.id(), FloorPlan::fromMap(doc.id(), doc.data()));
    return plans;
}

async::Future<PlanSaveResult> awaitPlanCommit(async::Future<void> commit, async::Duration wait,
                                              async::Scheduler& scheduler) {
    bool timedOut = false;
    try {
        // A timeout ends only the waiting. The same commit goes back in the result, so the caller
        // can still learn how it ended.
        co_await async::withTimeout(commit, wait, scheduler);
    } catch (const async::TimeoutError&) {
        timedOut = true;  // the write stays with the offline cache
    }
    co_return PlanSaveResult{timedOut ? PlanSaveState::stillSaving : PlanSaveState::saved, commit};
}

FloorPlansController::FloorPlansController(store::Database db, std::function<std::optional<QString>()> currentUid,
                                           std::optional<store::CollectionReference> collection,
                                           async::Scheduler& scheduler)
    : db_(std::move(db)), currentUid_(std::move(currentUid)), collection_(std::move(collection)), scheduler_(scheduler) {}

async::Future<PlanSaveResult> FloorPlansController::saveAll(std::vector<FloorPlan> plans) {
    // Thrown inside a coroutine, so it reaches the caller through the returned future and not at
    // the call itself.
    if (!collection_) throw FloorPlanStateError(QStringLiteral("This device is not paired to a business unit."));
    store::WriteBatch batch = db_.batch();
    // Asked once, so all plans of the batch carry the same uid; without a function to ask, null is
    // stored.
    const std::optional<QString> uid = currentUid_ ? currentUid_() : std::nullopt;
    for (const FloorPlan& plan : plans) {
        store::Map data = plan.toMap();
        // Filled in by the server, so the till's own clock plays no part.
        data.insert("updatedAt", store::Value::serverTimestamp());
        data.insert("updatedBy", uid ? store::Value(*uid) : store::Value());
        batch.set(collection_->doc(plan.zoneId), data);
    }
    co_return co_await awaitPlanCommit(batch.commit(), kFloorPlanSaveWait, scheduler_);
}

const state::StreamProvider<FloorPlanMap> floorPlansProvider("floorPlans", [](state::Ref& ref) {
    const auto collection = watchedCollection(ref);
    // An empty map instead of no event at all, so the provider leaves its loading state when there
    // is nothing to listen to.
    if (!collection) return noPlans();
    return collection->snapshots(false).map(
        [](const store::QuerySnapshot& snap) { return readFloorPlans(snap.docs); });
});

const state::Provider<std::shared_ptr<FloorPlansController>> floorPlansControllerProvider(
    "floorPlansController", [](state::Ref& ref) {
        auto collection = watchedCollection(ref);
        // Held weakly, so a controller that someone still keeps does not hold the auth client
        // alive; once the client is gone there is no uid.
        std::weak_ptr<auth::Auth> auth = ref.read(firebaseAuthProvider);
        auto currentUid = [auth]() -> std::optional<QString> {
            const auto client = auth.lock();
            const auto user = client ? client->currentUser() : std::nullopt;
            return user ? std::optional<QString>(user->uid) : std::nullopt;
        };
        return std::make_shared<FloorPlansController>(ref.read(databaseProvider), std::move(currentUid),
                                                      std::move(collection), async::Scheduler::instance());
    });

}  // namespace tolv
