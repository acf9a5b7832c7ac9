#pragma once
// The stored floor plans of every zone of the paired business unit, live, and the one
// place that saves them. Signed out or unpaired there are no plans and saving is refused.
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "features/floor_plan/domain/floor_plan.h"
#include "platform/async/future.h"
#include "platform/async/scheduler.h"
#include <functional>
#include "platform/state/state.h"
#include "platform/store/database.h"

namespace tolv {

using FloorPlanMap = std::map<QString, FloorPlan>;  // zone id -> plan

// How long a save waits for its commit before leaving it to the offline cache.
inline constexpr async::Duration kFloorPlanSaveWait = std::chrono::seconds(5);

enum class PlanSaveState {
    saved,        // the commit completed within the wait
    stillSaving,  // the wait ran out; `commit` tells later whether it went through
};

struct PlanSaveResult {
    PlanSaveState state = PlanSaveState::saved;
    // The batch's commit: already complete when saved; when still saving, a later
    // refusal arrives here and must be shown, never taken for a save.
    async::Future<void> commit;
};

class FloorPlansController {
public:
    // currentUid: who is signed in at the moment of a save.
    FloorPlansController(store::Database db, std::function<std::optional<QString>()> currentUid,
                         std::optional<store::CollectionReference> collection, async::Scheduler& scheduler);
    virtual ~FloorPlansController() = default;

    // Writes every plan whole, in one batch, with "updatedAt" (server time) and
    // "updatedBy" (the uid signed in now, or null). Fails with FloorPlanStateError when the
    // till is not paired or nobody is signed in, and with the database's error when the
    // commit fails within the wait.
    virtual async::Future<PlanSaveResult> saveAll(std::vector<FloorPlan> plans);

    const std::optional<store::CollectionReference>& collection() const { return collection_; }

private:
    store::Database db_;
    std::function<std::optional<QString>()> currentUid_;
    std::optional<store::CollectionReference> collection_;
    async::Scheduler& scheduler_;
};

// Waits for a commit at most `wait`: saved when it completes, still saving when the wait
// runs out, the commit's failure when it fails first.
async::Future<PlanSaveResult> awaitPlanCommit(async::Future<void> commit, async::Duration wait,
                                              async::Scheduler& scheduler);

// Loading, then one map per snapshot of the business unit's "floorPlans" collection;
// an unreadable document puts it in the error state until a readable snapshot comes.
extern const state::StreamProvider<FloorPlanMap> floorPlansProvider;
// Rebuilt with the sign-in and the pairing, like floorPlansProvider.
extern const state::Provider<std::shared_ptr<FloorPlansController>> floorPlansControllerProvider;

// The plans of one snapshot, in snapshot order; throws RecordFormatError for a document
// that cannot be read.
FloorPlanMap readFloorPlans(const std::vector<store::DocumentSnapshot>& docs);

}  // namespace tolv
