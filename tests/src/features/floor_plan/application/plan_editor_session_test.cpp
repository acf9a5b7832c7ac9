/*
 * Checks the editing session behind the floor plan editor. It opens with the zones and their
 * stored plans, turns pointer events and commands into changes of the current zone's plan, and
 * flags the zones that were edited. Saving takes three steps: plansToSave hands out the flagged
 * plans, the controller writes them, and markSaved clears the flags of plans that have not changed
 * since. The last test runs these steps against a real database and counts snapshots to prove that
 * the save is a single commit.
 */
#include <algorithm>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/services/database_provider.h"
#include "features/floor_plan/application/plan_editor_session.h"
#include "platform/async/scheduler.h"
#include "platform/store/snapshot.h"
#include "tests/support/async_helpers.h"

namespace tolv {
namespace {

const PlanItem kT1{"t1", ItemType::table};
const PlanItem kT2{"t2", ItemType::table};

Zone zone(const QString& id, std::initializer_list<const char*> tables) {
    Zone z;
    z.id = id;
    z.name = id.toUpper();
    for (const char* t : tables) z.tables.push_back({t, QString(t).toUpper()});
    return z;
}

std::vector<Zone> threeZones() { return {zone("in", {"t1", "t2"}), zone("terrace", {"t3"}), zone("beach", {"t4"})}; }

// Only zone in has a plan, and its table "gone" does not belong to the zone. The same data thus
// covers both dropping a lost table and laying out zones without a plan.
FloorPlanMap stored() {
    FloorPlan in;
    in.zoneId = "in";
    in.tables = {{"t1", 100, 100, 110, 110}, {"t2", 400, 100, 110, 110}, {"gone", 0, 0, 110, 110}};
    in.decor = {{"bar", DecorKind::bar, 0, 400, 320, 110, "Bar"}};
    in.style.floor = PlanFloorKind::marble;
    return {{"in", in}};
}

TEST(PlanEditorSession, OpensEveryZoneFittedToItsTablesWithoutFlags) {
    const PlanEditorSession s(threeZones(), "terrace", stored());
    EXPECT_EQ(s.zoneId(), "terrace");
    // Fitting drops and adds tables on opening, but that is not an edit; otherwise a session would
    // have something to save at once.
    EXPECT_FALSE(s.hasChanges());
    const FloorPlan& in = s.planOf("in");
    EXPECT_EQ(in.tables.size(), 2u) << "a table the zone lost is dropped";
    EXPECT_EQ(in.decor.size(), 1u);
    EXPECT_EQ(in.style.floor, PlanFloorKind::marble) << "the stored look is kept";
    EXPECT_NE(s.planOf("beach").placement("t4"), nullptr) << "a zone without a plan gets its tables on the grid";
    // An unknown zone id falls back to the first zone.
    EXPECT_EQ(PlanEditorSession(threeZones(), "nowhere", stored()).zoneId(), "in");
}

TEST(PlanEditorSession, DragsMoveResizeOrOnlyClearTheSelection) {
    struct Case {
        const char* name;
        std::optional<PlanItem> selectedBefore;
        QPointF start, to;
        std::optional<PlanItem> selectedAfter;
        PlanRect t1, t2;
        bool changed;
    } cases[] = {
        {"on an unselected table: selects and moves it", std::nullopt, {120, 120}, {233, 153}, kT1,
         {210, 130, 110, 110}, {400, 100, 110, 110}, true},
        {"on empty floor: clears and moves nothing", kT1, {800, 600}, {900, 700}, std::nullopt,
         {100, 100, 110, 110}, {400, 100, 110, 110}, false},
        {"on the handle outside the item: resizes it", kT1, {230, 230}, {297, 251}, kT1, {100, 100, 200, 200},
         {400, 100, 110, 110}, true},
    };
    // In the first case the pointer holds t1 20 inside its corner, so (233, 153) puts the corner
    // at (213, 133), which snaps to (210, 130). In the last case the press lies 20 outside the
    // table and must reach the handle before it counts as empty floor. The pointer ends 197 right
    // of the left edge, which snaps to 200, and the height follows although the pointer is only
    // 151 down.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlanEditorSession s(threeZones(), "in", stored());
        s.select(c.selectedBefore);
        s.panStart(c.start);
        s.panUpdate(c.to);
        s.panEnd();
        EXPECT_EQ(s.selection(), c.selectedAfter);
        EXPECT_EQ(s.plan().placement("t1")->rect(), c.t1);
        EXPECT_EQ(s.plan().placement("t2")->rect(), c.t2);
        EXPECT_EQ(s.hasChanges(), c.changed);
    }
}

TEST(PlanEditorSession, TheCanvasHeightHoldsDuringADragAndGrowsAfterIt) {
    PlanEditorSession s(threeZones(), "in", stored());
    const double before = s.editorHeight();  // bar bottom 510 + 30 -> 625 minimum + 150
    EXPECT_EQ(before, 775);
    s.panStart({120, 120});
    s.panUpdate({120, 5000});
    EXPECT_EQ(s.editorHeight(), before) << "held while dragging";
    // The drag stops at 665, where the table touches the bottom edge. Snapping waits for panEnd
    // and gives 670, after which the height becomes 960.
    EXPECT_EQ(s.plan().placement("t1")->y, 775 - 110) << "stopped at the held height";
    s.panEnd();
    EXPECT_EQ(s.plan().placement("t1")->y, 670) << "snapped";
    EXPECT_EQ(s.editorHeight(), 670 + 110 + 30 + 150) << "worked out again";
}

TEST(PlanEditorSession, ZonesAreFlaggedInTheOrderFirstChangedAndSwitchingKeepsFlags) {
    PlanEditorSession s(threeZones(), "in", stored());
    s.tapUp({120, 120});
    EXPECT_EQ(s.selection(), kT1);
    EXPECT_FALSE(s.hasChanges()) << "a tap only selects";
    s.switchZone("beach");
    EXPECT_EQ(s.selection(), std::nullopt) << "switching clears the selection";
    s.addDecor(DecorKind::umbrella, 5);
    s.switchZone("in");
    s.setShape("t1", TableShape::round);
    s.setShape("t1", TableShape::round);  // again: still an edit
    s.switchZone("beach");
    // Removing the umbrella brings the beach back to its first content, but the zone stays
    // flagged: a flag records that an edit happened, not a difference.
    s.deleteDecor(s.plan().decor.back().id);
    // The beach comes first because it was edited first, although in is the first zone of the
    // list.
    EXPECT_EQ(s.changedZones(), (std::vector<QString>{"beach", "in"}));
    const std::vector<FloorPlan> plans = s.plansToSave();
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].zoneId, "beach");
    EXPECT_TRUE(plans[0].decor.empty());
    EXPECT_EQ(plans[1].placement("t1")->shape, TableShape::round);

    // A zone edited after the save was handed over stays flagged.
    s.grow(20);  // nothing selected: no edit
    s.switchZone("in");
    s.select(kT2);
    s.grow(20);
    // The plans handed over are compared with the current ones. The beach still matches and loses
    // its flag, while in has since had t2 enlarged, so its newer state still needs saving.
    s.markSaved(plans);
    EXPECT_EQ(s.changedZones(), (std::vector<QString>{"in"}));
    s.markSaved(s.plansToSave());
    EXPECT_FALSE(s.hasChanges());
}

TEST(PlanEditorSession, AVanishedSelectionDoesNothing) {
    PlanEditorSession s(threeZones(), "in", stored());
    s.select(PlanItem{"bar", ItemType::decor});
    s.deleteDecor("bar");
    s.select(PlanItem{"bar", ItemType::decor});  // stale, as a rebuild may still hold it
    EXPECT_EQ(s.selection(), std::nullopt);
    const FloorPlan before = s.plan();
    // The drag begins with nothing under the pointer. Selecting a deleted item in the middle of it
    // must not give panUpdate, rotate or grow something to work on.
    s.panStart({700, 700});  // empty floor
    s.select(PlanItem{"bar", ItemType::decor});
    s.panUpdate({10, 10});
    s.rotate();
    s.grow(20);
    EXPECT_EQ(s.plan(), before);
}

TEST(PlanEditorSession, AutoArrangePutsEveryTableOnTheGridAndKeepsTheDecor) {
    PlanEditorSession s(threeZones(), "in", stored());
    s.select(kT1);
    s.autoArrange();
    EXPECT_EQ(s.selection(), std::nullopt);
    // The slots follow the order of the tables in the zone, so t1 gets slot 0 and t2 slot 1.
    EXPECT_EQ(s.plan().placement("t1")->rect(), planGridSlot(0));
    EXPECT_EQ(s.plan().placement("t2")->rect(), planGridSlot(1));
    EXPECT_EQ(s.plan().decor, stored().at("in").decor);
    EXPECT_EQ(s.plan().style, stored().at("in").style);
    EXPECT_TRUE(s.isChanged("in"));
}

// The save goes to the real store: only the changed zones, in one batch.
TEST(PlanEditorSession, SaveWritesOnlyTheChangedZonesInOneBatch) {
    QTemporaryDir dir;
    auto settings = clientDatabaseSettings();
    settings.admin = true;
    store::Database db(dir.filePath("tolv.db"), settings);
    const auto collection = db.collection("companies/c1/businessUnits/bu1/floorPlans");
    FloorPlansController controller(db, [] { return std::optional<QString>("u1"); }, collection,
                                    async::Scheduler::instance());
    // Stores the layout that a session makes for terrace by itself. The final comparison with the
    // same layout then shows that the save left this document alone.
    testsupport::await(collection.doc("terrace").set(PlanEditorSession(threeZones(), "in", {}).planOf("terrace").toMap()));

    std::vector<store::QuerySnapshot> snapshots;
    const auto sub = collection.snapshots().listen([&](const store::QuerySnapshot& snap) { snapshots.push_back(snap); });
    // Waits for the first snapshot, so that it holds terrace alone and the save appears as a
    // separate one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return snapshots.size() == 1; }));

    PlanEditorSession s(threeZones(), "beach", stored());
    s.addDecor(DecorKind::palm, 42);
    s.switchZone("in");
    s.select(kT1);
    s.rotate();  // a square table: the size stays, the zone still counts as changed
    // The press lands on t2 while t1 is selected, so the drag must switch to t2. Moving by 200
    // both ways takes it from (400, 100) to (600, 300).
    s.panStart({450, 150});
    s.panUpdate({650, 350});
    s.panEnd();
    const std::vector<FloorPlan> plans = s.plansToSave();
    const PlanSaveResult result = testsupport::await(controller.saveAll(plans));
    EXPECT_EQ(result.state, PlanSaveState::saved);
    s.markSaved(plans);
    EXPECT_FALSE(s.hasChanges());

    // A write after the save: once its snapshot comes, every snapshot of the save came before it.
    testsupport::await(collection.doc("marker").set({{"n", 1}}));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return !snapshots.empty() && std::any_of(snapshots.back().docs.begin(), snapshots.back().docs.end(),
                                                 [](const auto& d) { return d.id() == "marker"; });
    }));
    // The three are the opening state, the save and the marker. Writing the two zones one by one
    // would have added a fourth.
    ASSERT_EQ(snapshots.size(), 3u) << "one commit, one snapshot";
    ASSERT_EQ(snapshots.back().docChanges.size(), 1u);
    // This snapshot lists the whole collection, so it holds three documents, while its changes
    // name just the two that were saved.
    const store::QuerySnapshot& after = snapshots[1];
    ASSERT_EQ(after.docChanges.size(), 2u);
    std::map<QString, FloorPlan> written;
    for (const auto& doc : after.docs) written.insert_or_assign(doc.id(), FloorPlan::fromMap(doc.id(), doc.data()));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written.at("beach"), s.planOf("beach"));
    EXPECT_EQ(written.at("in"), s.planOf("in"));
    EXPECT_EQ(written.at("in").placement("t2")->rect(), (PlanRect{600, 300, 110, 110}));
    EXPECT_EQ(written.at("terrace"), PlanEditorSession(threeZones(), "in", {}).planOf("terrace")) << "left alone";
    for (const char* id : {"beach", "in"}) {
        const auto doc = std::find_if(after.docs.begin(), after.docs.end(), [&](const auto& d) { return d.id() == id; });
        EXPECT_EQ(doc->data().find("updatedBy")->toString(), "u1") << id;
    }
}

}  // namespace
}  // namespace tolv
