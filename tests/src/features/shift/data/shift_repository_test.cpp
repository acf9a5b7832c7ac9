/*
 * Runs the shift repository against a real store file in a temporary directory. It follows a shift
 * from opening through closing to its Z report, checking the stored documents as well as the
 * returned values. The central rule is that a shift enters one Z report at most, which is kept by
 * a marker on the shift document, while a counter document supplies the numbers. Failed calls are
 * inspected through their futures, so a test can also check that nothing was written.
 */
#include "features/shift/data/shift_repository.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/store/store.h"
#include "tests/src/features/shift/domain/shift_fixtures.h"
#include "tests/support/async_helpers.h"

namespace tolv {
namespace {

using namespace shift_fixtures;
using testsupport::await;

const QString kCo = "co1";
const QString kBu = "bu1";

// Rethrowing is the only way to get at the type inside an exception_ptr. Store errors yield their
// own code and the domain exception gets a fixed label, so the tests can compare plain strings.
QString storeCode(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const store::StoreException& s) {
        return s.code();
    } catch (const ShiftsAlreadyReported&) {
        return "already-reported";
    } catch (...) {
        return "other";
    }
}

class ShiftRepositoryTest : public ::testing::Test {
protected:
    // Declaration order matters: members are destroyed in reverse, so the repository goes first,
    // then the database, and the directory is removed last.
    QTemporaryDir dir;
    store::Database db{dir.filePath("store.db")};
    ShiftRepository repo{db};

    store::DocumentReference shiftDoc(const QString& id) { return repo.shiftsRef(kCo, kBu).doc(id); }
    // Writes the document directly because closeShift takes no closing time, and the Z report
    // tests need exact values for closedAt.
    void putClosed(const QString& id, std::int64_t closedAtMs, const QString& uid = "u1") {
        await(shiftDoc(id).set({{"operatorUid", uid},
                                {"operatorName", "Arta"},
                                {"status", "closed"},
                                {"openingCash", 10},
                                {"closingCash", 10},
                                {"closedAt", store::Timestamp::fromMillis(closedAtMs)}}));
    }
    ShiftReport closedReport(const QString& id, double cash) {
        // The single cash sale equals the closing cash and the opening cash is 0, so the report
        // has no variance and its gross is simply cash.
        return ShiftReport::build(shift(id, "u1", "Arta", 0, cash), {sale(id + "-sale", "cash", cash)}, {});
    }
};

TEST_F(ShiftRepositoryTest, OpensWatchesAndClosesAShift) {
    std::vector<std::optional<PosShift>> seen;
    auto sub = repo.watchCurrentShift(kBu, kCo, "u1").listen([&](const std::optional<PosShift>& s) { seen.push_back(s); });
    // Wait for the first, empty emission before opening a shift, so that seen[0] is known to
    // describe the state without one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !seen.empty(); }));
    EXPECT_FALSE(seen[0]);

    await(repo.openShift(kBu, kCo, store::Value(250), "Arta", "u1"));
    // A second operator's shift in the same unit must not reach the watcher of u1, which the
    // operatorName check below confirms.
    await(repo.openShift(kBu, kCo, store::Value(12.5), "Besnik", "u2"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen.back().has_value(); }));
    const PosShift open = *seen.back();
    EXPECT_EQ(open.operatorName, "Arta");
    EXPECT_TRUE(open.isOpen());

    const store::Map stored = await(shiftDoc(open.id).get()).data();
    // The comparison covers key order too, so adding or moving a field in openShift fails here.
    EXPECT_EQ(stored.keys(), (std::vector<QString>{"operatorUid", "operatorName", "status", "openingCash", "openedAt"}));
    // The whole number 250 must stay an integer in the store and not turn into a double.
    EXPECT_TRUE(stored.value("openingCash").isInt());

    const ShiftReport report = closedReport(open.id, 30);
    // 275 was counted and 280 expected, so the variance is 275 - 280 = -5. The pairs are
    // denomination and number of pieces: 200 + 50 + 20 + 5 = 275.
    await(repo.closeShift(kBu, 275, kCo, {{5000, 0}, {200, 1}, {50, 1}, {20, 1}, {5, 1}}, 280, report, open.id));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !seen.back().has_value(); })) << "a closed shift is no longer current";

    const store::Map closed = await(shiftDoc(open.id).get()).data();
    EXPECT_EQ(closed.value("status").toString(), "closed");
    EXPECT_EQ(closed.value("cashVariance").toDouble(), -5.0);
    const store::Map& count = closed.value("cashCount").toMap();
    // The 5000 entry has zero pieces and is dropped; the others keep the order in which they were
    // passed.
    EXPECT_EQ(count.keys(), (std::vector<QString>{"200", "50", "20", "5"}));
    EXPECT_EQ(count.value("200").toInt(), 1);
    EXPECT_EQ(closed.value("report").toMap(), report.toMap());
    EXPECT_TRUE(closed.value("closedAt").isTimestamp());
}

TEST_F(ShiftRepositoryTest, CashCountOfZerosIsAnEmptyMapAndNoCountsNoKey) {
    putClosed("a", 1);
    putClosed("b", 1);
    // The stored form keeps two cases apart: a count made with nothing in the drawer gives an
    // empty map, while no count at all leaves the key out.
    await(repo.closeShift(kBu, 0, kCo, {{5000, 0}, {1, 0}}, 0, closedReport("a", 0), "a"));
    await(repo.closeShift(kBu, 0, kCo, {}, 0, closedReport("b", 0), "b"));
    const store::Map a = await(shiftDoc("a").get()).data();
    ASSERT_TRUE(a.value("cashCount").isMap());
    EXPECT_TRUE(a.value("cashCount").toMap().isEmpty());
    EXPECT_FALSE(await(shiftDoc("b").get()).data().contains("cashCount"));

    // Closing an unknown id must fail and not create the document. The future is waited on without
    // unwrapping it, so that its error can be read.
    auto missing = repo.closeShift(kBu, 0, kCo, {}, 0, closedReport("gone", 0), "gone");
    ASSERT_TRUE(testsupport::waitFor(missing));
    EXPECT_EQ(storeCode(missing.error()), "not-found");
}

TEST_F(ShiftRepositoryTest, ShiftsForZAreClosedAfterTheStartAndNotYetReported) {
    // The offsets of the shifts are in milliseconds from this start. "late" is stored first on
    // purpose, to show that the result is ordered by closing time and not by insertion.
    const std::int64_t start = 1'700'000'000'000;
    putClosed("late", start + 5);
    putClosed("atStart", start);
    putClosed("justAfter", start + 1);
    putClosed("reported", start + 2);
    await(shiftDoc("reported").update({{kZReportIdKey, "z0"}}));
    putClosed("listed", start + 3);
    await(repo.openShift(kBu, kCo, store::Value(0), "Besnik", "u2"));

    const ShiftsForZ z =
        await(repo.fetchShiftsForZ(kBu, kCo, QDateTime::fromMSecsSinceEpoch(start), std::vector<QString>{"listed"}));
    std::vector<QString> ids;
    for (const auto& s : z.closed) ids.push_back(s.id);
    // The lower limit is exclusive, so atStart drops out while start + 1 stays. "reported" is
    // skipped because of its marker and "listed" because its id was passed in.
    EXPECT_EQ(ids, (std::vector<QString>{"justAfter", "late"}));
    ASSERT_EQ(z.open.size(), 1u);
    EXPECT_EQ(z.open[0].operatorName, "Besnik");

    // Lookup by id ignores the time limit and the order of closing. Results follow the requested
    // order, and an id without a document is skipped without an error.
    const auto byIds = await(repo.fetchShiftsByIds(kBu, kCo, {"late", "deleted", "atStart"}));
    ASSERT_EQ(byIds.size(), 2u);
    EXPECT_EQ(byIds[0].id, "late");
    EXPECT_EQ(byIds[1].id, "atStart");
}

TEST_F(ShiftRepositoryTest, NumbersZReportsFromTheCounterAndMarksTheirShifts) {
    putClosed("s1", 10);
    putClosed("s2", 20);
    EXPECT_TRUE(await(repo.fetchZReports(kBu, kCo)).empty());

    const CreatedZReport first = await(repo.createZReport(kBu, kCo, "Arta", "u1", QDateTime::fromMSecsSinceEpoch(0),
                                                          ZReport({closedReport("s1", 10)})));
    // There is no counter document yet, so numbering starts at 1 and the counter is created with
    // last = 1.
    EXPECT_EQ(first.record.number, 1);
    EXPECT_EQ(first.record.shiftIds, (std::vector<QString>{"s1"}));
    EXPECT_EQ(first.alreadyReported, 0);
    const store::Map counter = await(repo.zReportsRef(kCo, kBu).doc(kZCounterId).get()).data();
    EXPECT_EQ(counter.value("last").toInt(), 1);
    EXPECT_TRUE(await(repo.fetchZReports(kBu, kCo)).size() == 1u) << "the counter is not listed";
    EXPECT_EQ(await(shiftDoc("s1").get()).data().value(kZReportIdKey).toString(), first.record.id);

    const store::Map zdoc = await(repo.zReportsRef(kCo, kBu).doc(first.record.id).get()).data();
    std::vector<QString> keys = zdoc.keys();
    // Only the tail is compared: these six fields are appended after the ones that come from the
    // report itself.
    EXPECT_EQ(std::vector<QString>(keys.end() - 6, keys.end()),
              (std::vector<QString>{"number", "periodStart", "periodEnd", "createdByUid", "createdByName", "createdAt"}));

    // A shift already in a Z report is left out; when nothing is left, nothing is stored.
    await(repo.zReportsRef(kCo, kBu).doc(kZCounterId).set({{"last", 41.7}}));
    const CreatedZReport second = await(repo.createZReport(kBu, kCo, "Arta", "u1", QDateTime::fromMSecsSinceEpoch(0),
                                                           ZReport({closedReport("s1", 10), closedReport("s2", 20)})));
    // A fractional counter is cut down, not rounded: 41.7 counts as 41, so the next number is 42.
    // Rounding would give 43.
    EXPECT_EQ(second.record.number, 42);
    EXPECT_EQ(second.record.shiftIds, (std::vector<QString>{"s2"}));
    EXPECT_EQ(second.alreadyReported, 1);
    // The report is rebuilt from the shifts that remain, so the 10 from s1 is gone and only the 20
    // from s2 counts.
    EXPECT_DOUBLE_EQ(second.report.gross(), 20);

    auto again = repo.createZReport(kBu, kCo, "Arta", "u1", QDateTime::fromMSecsSinceEpoch(0),
                                    ZReport({closedReport("s2", 20)}));
    ASSERT_TRUE(testsupport::waitFor(again));
    EXPECT_EQ(storeCode(again.error()), "already-reported");
    // The refused call must not use up a number, or the sequence of Z reports would have a gap.
    EXPECT_EQ(await(repo.zReportsRef(kCo, kBu).doc(kZCounterId).get()).data().value("last").toInt(), 42);
    const auto history = await(repo.fetchZReports(kBu, kCo));
    ASSERT_EQ(history.size(), 2u);
    // The history lists the highest number first.
    EXPECT_EQ(history[0].number, 42);
    EXPECT_EQ(history[1].number, 1);

    // A counter that is not a number must stop the call. Starting again at 1 would hand out a
    // number already in use.
    await(repo.zReportsRef(kCo, kBu).doc(kZCounterId).set({{"last", "x"}}));
    putClosed("s3", 30);
    auto bad = repo.createZReport(kBu, kCo, "", "u1", QDateTime(), ZReport({closedReport("s3", 1)}));
    ASSERT_TRUE(testsupport::waitFor(bad));
    EXPECT_EQ(storeCode(bad.error()), "failed-precondition");
    // The shift stays unmarked after the failure, so it can still go into a later Z report.
    EXPECT_FALSE(await(shiftDoc("s3").get()).data().contains(kZReportIdKey));
}

TEST_F(ShiftRepositoryTest, TwoTillsAtTheSameMomentGetConsecutiveNumbersAndShareNoShift) {
    putClosed("s1", 10);
    putClosed("s2", 20);
    putClosed("s3", 30);
    // The second till is another connection on the same file; it loaded one shift more.
    store::Database otherDb{dir.filePath("store.db")};
    ShiftRepository other{otherDb};
    // Both calls are started before either is waited on, so the two connections can compete for
    // the counter and for s1 and s2. When this one commits first, the other is left with s3 alone.
    auto a = repo.createZReport(kBu, kCo, "Arta", "u1", QDateTime(),
                                ZReport({closedReport("s1", 1), closedReport("s2", 2)}));
    auto b = other.createZReport(kBu, kCo, "Besnik", "u2", QDateTime(),
                                 ZReport({closedReport("s1", 1), closedReport("s2", 2), closedReport("s3", 3)}));
    ASSERT_TRUE(testsupport::waitFor(a));
    ASSERT_TRUE(testsupport::waitFor(b));

    std::vector<CreatedZReport> made;
    for (auto* f : {&a, &b})
        if (!f->isFailed()) made.push_back(f->value());
    ASSERT_EQ(made.size(), 2u) << "each till has a shift of its own to report";
    // Minimum and maximum are compared because the test does not depend on which till got which
    // number.
    EXPECT_EQ(std::min(made[0].record.number, made[1].record.number), 1);
    EXPECT_EQ(std::max(made[0].record.number, made[1].record.number), 2);

    // A multi-hash keeps both entries when a shift lands in two reports, so count() would give 2.
    // A plain hash would overwrite the first and hide the duplicate.
    QMultiHash<QString, QString> reportOf;
    for (const auto& m : made)
        for (const QString& id : m.record.shiftIds) reportOf.insert(id, m.record.id);
    for (const QString id : {"s1", "s2", "s3"}) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_EQ(reportOf.count(id), 1) << "every shift is in exactly one Z report";
        EXPECT_EQ(await(shiftDoc(id).get()).data().value(kZReportIdKey).toString(), reportOf.value(id));
    }
    const auto stored = await(repo.fetchZReports(kBu, kCo));
    ASSERT_EQ(stored.size(), 2u);
    // Checks the stored documents as well as the returned records: three shift ids in total, so
    // none is lost or repeated.
    EXPECT_EQ(stored[0].shiftIds.size() + stored[1].shiftIds.size(), 3u);
}

TEST_F(ShiftRepositoryTest, OpenSalesAreOrdersAndOpenTicketsWithLines) {
    // The parent of the shifts collection is the business unit document, which gives access to its
    // sibling collections without repeating the path.
    const auto unit = repo.shiftsRef(kCo, kBu).parent().value();
    const store::List oneLine{store::Map{{"itemCode", "A"}, {"qty", 1}}};
    await(unit.collection("orders").doc("t1").set({{"operatorUid", "u1"}, {"lines", oneLine}}));
    await(unit.collection("tickets").doc("k1").set({{"operatorUid", "u2"}, {"status", "completed"}, {"lines", oneLine}}));
    EXPECT_TRUE(await(repo.hasOpenSalesForOperator(kBu, kCo, "u1")));
    // The completed ticket has a line but no longer counts as open. The order of u1 is not held
    // against u2 either.
    EXPECT_FALSE(await(repo.hasOpenSalesForOperator(kBu, kCo, "u2")));
    // The counter's fresh empty ticket and an emptied table order hold nothing to finish.
    await(unit.collection("tickets").doc("k2").set({{"operatorUid", "u2"}, {"status", "open"}, {"lines", store::List{}}}));
    await(unit.collection("orders").doc("t2").set({{"operatorUid", "u2"}, {"lines", store::List{}}}));
    EXPECT_FALSE(await(repo.hasOpenSalesForOperator(kBu, kCo, "u2")));
    // One line on any of them still blocks, also behind an empty one.
    await(unit.collection("tickets").doc("k3").set({{"operatorUid", "u2"}, {"status", "open"}, {"lines", oneLine}}));
    EXPECT_TRUE(await(repo.hasOpenSalesForOperator(kBu, kCo, "u2")));
}

}  // namespace
}  // namespace tolv
