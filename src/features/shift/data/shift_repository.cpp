/*
 * Stores and queries the shifts and Z reports of a business unit. A shift is opened, watched while
 * its status is open, closed with its cash figures and report, and finally marked with the id of
 * the Z report that contains it. That mark is what keeps a shift out of a second Z report: the
 * search for candidates skips marked shifts, and the numbering transaction checks the mark again
 * before writing. The transaction also advances the counter, so the number, the report document
 * and the marks are stored together or not at all. Coroutine helpers take their arguments by value
 * because they outlive the calling method.
 */
#include "features/shift/data/shift_repository.h"

#include <QSet>
#include <algorithm>
#include <memory>

#include "features/sales/data/sales_document_layout.h"
#include "features/sales/domain/field_reader.h"
#include "platform/store/store_exception.h"

namespace tolv {

namespace {

const QString kShifts = QStringLiteral("shifts");
const QString kZReports = QStringLiteral("zReports");
const QString kStatus = QStringLiteral("status");
const QString kOpen = QStringLiteral("open");
const QString kClosed = QStringLiteral("closed");
const QString kClosedAt = QStringLiteral("closedAt");
const QString kOperatorUid = QStringLiteral("operatorUid");

// The presence of the key decides, whatever its value, so a shift must not carry this key before
// it is reported.
bool alreadyReported(const store::Map& data) { return data.contains(kZReportIdKey); }

async::Future<ShiftsForZ> fetchForZ(store::Query closedQuery, store::Query openQuery, QSet<QString> excluded) {
    auto closedRead = closedQuery.get();
    auto openRead = openQuery.get();
    const store::QuerySnapshot closedSnap = co_await closedRead;
    const store::QuerySnapshot openSnap = co_await openRead;
    ShiftsForZ result;
    for (const store::DocumentSnapshot& d : closedSnap.docs) {
        PosShift s = PosShift::fromDoc(d.id(), d.data());
        // The query selects by closing time alone, so shifts that are open, already marked or
        // listed by the caller are dropped here.
        if (s.isOpen() || alreadyReported(d.data()) || excluded.contains(s.id)) continue;
        result.closed.push_back(std::move(s));
    }
    // Oldest closing first; shifts closed at the same moment keep the order the query gave them.
    std::stable_sort(result.closed.begin(), result.closed.end(), [](const PosShift& a, const PosShift& b) {
        return a.closedAt.value_or(QDateTime()) < b.closedAt.value_or(QDateTime());
    });
    for (const store::DocumentSnapshot& d : openSnap.docs) result.open.push_back(PosShift::fromDoc(d.id(), d.data()));
    co_return result;
}

async::Future<std::vector<PosShift>> fetchByIds(std::vector<store::DocumentReference> refs) {
    std::vector<async::Future<store::DocumentSnapshot>> reads;
    reads.reserve(refs.size());
    for (const auto& ref : refs) reads.push_back(ref.get());
    std::vector<PosShift> shifts;
    // The result follows the order of the ids, but a missing document is skipped, so it can be
    // shorter: for a, b and c with b missing it holds a and c. Callers must not match it to the
    // ids by position.
    for (auto& read : reads) {
        const store::DocumentSnapshot snap = co_await read;
        if (snap.exists()) shifts.push_back(PosShift::fromDoc(snap.id(), snap.data()));
    }
    co_return shifts;
}

async::Future<std::vector<ZReportRecord>> fetchRecords(store::Query query) {
    const store::QuerySnapshot snap = co_await query.get();
    std::vector<ZReportRecord> records;
    for (const auto& d : snap.docs) records.push_back(ZReportRecord::fromDoc(d.id(), d.data()));
    co_return records;
}

// A sale without lines is not in progress: the counter screen keeps an empty ticket
// ready after the last one is paid, and a table's order may have lost its last line.
bool anyWithLines(const store::QuerySnapshot& snap) {
    for (const store::DocumentSnapshot& doc : snap.docs) {
        const store::Value& lines = doc.data().value(QStringLiteral("lines"));
        // A missing field, or one that is not a list, counts as no lines.
        if (lines.isList() && !lines.toList().empty()) return true;
    }
    return false;
}

async::Future<bool> anyOf(store::Query orders, store::Query tickets) {
    auto a = orders.get();
    auto b = tickets.get();
    // Both reads must succeed: if the tickets read fails, the answer is that failure even when an
    // order with lines was found.
    const store::QuerySnapshot order = co_await a;
    const store::QuerySnapshot ticket = co_await b;
    co_return anyWithLines(order) || anyWithLines(ticket);
}

// The input of the numbering transaction, completed before the first attempt and shared as const,
// so that a repeated attempt starts from the same report, references and target.
struct ZNumbering {
    store::Database db;
    store::DocumentReference counter;
    store::DocumentReference target;
    // Entry i belongs to entry i of report.reports(); numberingAttempt pairs them by index.
    std::vector<store::DocumentReference> shiftRefs;  // in report order
    ZReport report;
    store::Map tail;  // the keys after the report's own: everything but "number"
};

// One attempt of the numbering transaction; the database runs it again on a conflict.
async::Future<int> numberingAttempt(store::Transaction* tx, std::shared_ptr<const ZNumbering> z,
                                    std::shared_ptr<CreatedZReport> outcome) {
    // The counter and the shifts are read through the transaction, before anything is written, so
    // the number and the choice of shifts rest on the state this attempt commits against.
    const store::DocumentSnapshot counter = co_await tx->get(z->counter);
    std::vector<store::DocumentSnapshot> shifts;
    for (const auto& ref : z->shiftRefs) {
        store::DocumentSnapshot snap = co_await tx->get(ref);
        shifts.push_back(std::move(snap));
    }

    int last = 0;
    if (counter.exists()) {
        const store::Value& stored = counter.data().value(QStringLiteral("last"));
        // A missing counter document or a null value starts the numbering at 1, and a stored 41
        // gives 42. Any other type stops the transaction, since treating it as zero would hand out
        // numbers already used.
        if (!stored.isNull() && !stored.isNumber())
            throw store::StoreException(QStringLiteral("failed-precondition"),
                                        QStringLiteral("the Z report counter holds no number"));
        if (stored.isNumber()) last = truncateToInt(stored);
    }
    const int next = last + 1;

    // A shift another till's Z report marked meanwhile stays in that one only.
    std::vector<ShiftReport> kept;
    std::vector<store::DocumentReference> keptRefs;
    for (std::size_t i = 0; i < shifts.size(); ++i) {
        // A shift whose document is gone, or which is open at this moment, is left out as well as
        // one already marked.
        const bool unreported = shifts[i].exists() && !alreadyReported(shifts[i].data()) &&
                          shifts[i].data().value(kStatus) != store::Value(kOpen);
        if (!unreported) continue;
        kept.push_back(z->report.reports()[i]);
        keptRefs.push_back(z->shiftRefs[i]);
    }
    // Raised before any write, so no number is used up. A report that had no shifts to begin with
    // passes and is still numbered.
    if (!z->report.reports().empty() && kept.empty()) throw ShiftsAlreadyReported();
    ZReport stored(std::move(kept));

    // The map is made from the report rebuilt with the kept shifts, so a shift dropped above adds
    // nothing to what is stored.
    store::Map doc = stored.toMap();
    doc.insert(QStringLiteral("number"), next);
    for (const auto& [key, value] : z->tail) doc.insert(key, value);
    tx->set(z->counter, {{QStringLiteral("last"), next}, {QStringLiteral("updatedAt"), store::Value::serverTimestamp()}});
    tx->set(z->target, doc);
    // Marks just the shifts this report kept; the others are not touched.
    for (const auto& ref : keptRefs) tx->update(ref, {{kZReportIdKey, z->target.id()}});
    // Assigned, not added up, so a repeated attempt replaces the earlier result. With three shifts
    // given and two kept this is 1. It must come before the next line, which moves the stored
    // report away.
    outcome->alreadyReported = static_cast<int>(z->report.reports().size() - stored.reports().size());
    outcome->report = std::move(stored);
    co_return next;
}

async::Future<CreatedZReport> numberAndStore(std::shared_ptr<const ZNumbering> z) {
    // The transaction itself yields just the number, so the attempt leaves the report and the
    // count of dropped shifts in this shared object. They are read after the transaction has
    // succeeded.
    auto outcome = std::make_shared<CreatedZReport>();
    return z->db
        .runTransaction([z, outcome](store::Transaction& tx) { return numberingAttempt(&tx, z, outcome); })
        .then([outcome](int next) {
            outcome->record.number = next;
            return *outcome;
        });
}

}  // namespace

ShiftRepository::ShiftRepository(store::Database db, async::Scheduler* scheduler)
    : db_(std::move(db)), scheduler_(scheduler) {}

const store::Database& ShiftRepository::db() const {
    // The methods that return a future call this inside their try block, so there the error
    // arrives as a failed future.
    if (!db_) throw std::logic_error("ShiftRepository without a database");
    return *db_;
}

store::CollectionReference ShiftRepository::shiftsRef(const QString& companyId, const QString& businessUnitId) const {
    return sales_layout::businessUnit(db(), companyId, businessUnitId).collection(kShifts);
}

store::CollectionReference ShiftRepository::zReportsRef(const QString& companyId, const QString& businessUnitId) const {
    return sales_layout::businessUnit(db(), companyId, businessUnitId).collection(kZReports);
}

async::Future<void> ShiftRepository::openShift(const QString& businessUnitId, const QString& companyId,
                                               const store::Value& openingCash, const QString& operatorName,
                                               const QString& operatorUid) {
    try {
        // Creates a new document under a generated id. The operator's uid and the open status
        // written here are the two fields watchCurrentShift selects by.
        return shiftsRef(companyId, businessUnitId)
            .doc()
            .set({{kOperatorUid, operatorUid},
                  {QStringLiteral("operatorName"), operatorName},
                  {kStatus, kOpen},
                  {QStringLiteral("openingCash"), openingCash},
                  {QStringLiteral("openedAt"), store::Value::serverTimestamp()}});
    } catch (...) {
        return async::makeFailed<void>(std::current_exception());
    }
}

async::Stream<std::optional<PosShift>> ShiftRepository::watchCurrentShift(const QString& businessUnitId,
                                                                           const QString& companyId,
                                                                           const QString& operatorUid) {
    const store::Query q =
        shiftsRef(companyId, businessUnitId).where(kOperatorUid, "==", operatorUid).where(kStatus, "==", kOpen).limit(1);
    return q.snapshots().map([](const store::QuerySnapshot& snap) -> std::optional<PosShift> {
        // Closing the shift changes its status, so it drops out of the query and the stream then
        // reports none.
        if (snap.empty()) return std::nullopt;
        return PosShift::fromDoc(snap.docs.front().id(), snap.docs.front().data());
    });
}

async::Future<void> ShiftRepository::closeShift(const QString& businessUnitId, double closingCash,
                                                const QString& companyId, const DenominationCounts& counts,
                                                double expectedCash, const ShiftReport& report,
                                                const QString& shiftId) {
    try {
        // The variance is counted minus expected cash: 480 counted against 500 expected gives -20,
        // so a shortage is negative. The values are merged into the existing document by an
        // update, which leaves the opening fields as they are.
        store::Map fields{{kStatus, kClosed},
                          {QStringLiteral("closingCash"), closingCash},
                          {QStringLiteral("expectedCash"), expectedCash},
                          {QStringLiteral("cashVariance"), closingCash - expectedCash}};
        // Without a count by denomination the field is left out altogether. Denominations with a
        // count of zero are skipped, so three notes of 500 and none of 200 are stored as "500": 3
        // alone.
        if (!counts.empty()) {
            store::Map cashCount;
            for (const auto& [denomination, count] : counts)
                if (count > 0) cashCount.insert(QString::number(denomination), count);
            fields.insert(QStringLiteral("cashCount"), std::move(cashCount));
        }
        fields.insert(QStringLiteral("report"), report.toMap());
        // The server's clock sets the closing time, which fetchShiftsForZ later compares with the
        // period start.
        fields.insert(kClosedAt, store::Value::serverTimestamp());
        return sales_layout::document(shiftsRef(companyId, businessUnitId), shiftId).update(fields);
    } catch (...) {
        return async::makeFailed<void>(std::current_exception());
    }
}

async::Future<ShiftsForZ> ShiftRepository::fetchShiftsForZ(const QString& businessUnitId, const QString& companyId,
                                                           const QDateTime& periodStart,
                                                           const std::vector<QString>& excludedIds) {
    try {
        const auto shifts = shiftsRef(companyId, businessUnitId);
        // The comparison is strict, so a shift closed exactly at periodStart is not found. The
        // second query has no time limit and returns every open shift, however long ago it was
        // opened.
        return fetchForZ(shifts.where(kClosedAt, ">", store::Timestamp::fromDateTime(periodStart)),
                         shifts.where(kStatus, "==", kOpen),
                         QSet<QString>(excludedIds.begin(), excludedIds.end()));
    } catch (...) {
        return async::makeFailed<ShiftsForZ>(std::current_exception());
    }
}

async::Future<std::vector<PosShift>> ShiftRepository::fetchShiftsByIds(const QString& businessUnitId,
                                                                       const QString& companyId,
                                                                       const std::vector<QString>& shiftIds) {
    try {
        const auto shifts = shiftsRef(companyId, businessUnitId);
        std::vector<store::DocumentReference> refs;
        for (const QString& id : shiftIds) refs.push_back(sales_layout::document(shifts, id));
        return fetchByIds(std::move(refs));
    } catch (...) {
        return async::makeFailed<std::vector<PosShift>>(std::current_exception());
    }
}

async::Future<std::vector<ZReportRecord>> ShiftRepository::fetchZReports(const QString& businessUnitId,
                                                                         const QString& companyId, int limit) {
    try {
        // Sorted by number from the highest down, so a limit of 1 returns the latest report.
        return fetchRecords(zReportsRef(companyId, businessUnitId).orderBy(QStringLiteral("number"), true).limit(limit));
    } catch (...) {
        return async::makeFailed<std::vector<ZReportRecord>>(std::current_exception());
    }
}

async::Future<CreatedZReport> ShiftRepository::createZReport(const QString& businessUnitId, const QString& companyId,
                                                             const QString& createdByName, const QString& createdByUid,
                                                             const QDateTime& periodStart, const ZReport& report) {
    try {
        const auto zReports = zReportsRef(companyId, businessUnitId);
        const auto shifts = shiftsRef(companyId, businessUnitId);
        const QDateTime periodEnd = scheduler().nowDateTime();
        // The report's document reference is created here, outside the transaction, so each
        // attempt writes to the same document and the shift marks can carry its id. The counter is
        // a document of the same collection, under a fixed id.
        auto z = std::make_shared<ZNumbering>(ZNumbering{db(), zReports.doc(kZCounterId), zReports.doc(), {}, report, {}});
        // Filled in the order of the reports, which the pairing by index in numberingAttempt
        // relies on.
        for (const ShiftReport& r : report.reports()) z->shiftRefs.push_back(sales_layout::document(shifts, r.shiftId));
        z->tail = {{QStringLiteral("periodStart"), store::Timestamp::fromDateTime(periodStart)},
                  {QStringLiteral("periodEnd"), store::Timestamp::fromDateTime(periodEnd)},
                  {QStringLiteral("createdByUid"), createdByUid},
                  {QStringLiteral("createdByName"), createdByName},
                  {QStringLiteral("createdAt"), store::Value::serverTimestamp()}};
        // Copied out first, because z is moved into the call on the next line.
        const QString id = z->target.id();
        return numberAndStore(std::move(z)).then([id, createdByName, periodEnd](CreatedZReport created) {
            created.record.id = id;
            // Taken from the report as stored, so shifts dropped during the transaction are
            // missing here too.
            created.record.shiftIds = created.report.shiftIds();
            created.record.createdByName = createdByName;
            // The returned record carries this till's time from the start of the call, while the
            // stored document gets the server's time.
            created.record.createdAt = periodEnd;
            return created;
        });
    } catch (...) {
        return async::makeFailed<CreatedZReport>(std::current_exception());
    }
}

async::Future<bool> ShiftRepository::hasOpenSalesForOperator(const QString& businessUnitId, const QString& companyId,
                                                             const QString& operatorUid) {
    try {
        const auto unit = sales_layout::businessUnit(db(), companyId, businessUnitId);
        // Orders count whatever their status, tickets just while open. In both, anyOf ignores
        // documents without lines, so an empty open ticket does not count as a sale in progress.
        return anyOf(unit.collection(sales_layout::kOrders).where(kOperatorUid, "==", operatorUid),
                     unit.collection(sales_layout::kTickets)
                         .where(kOperatorUid, "==", operatorUid)
                         .where(kStatus, "==", kOpen));
    } catch (...) {
        return async::makeFailed<bool>(std::current_exception());
    }
}

}  // namespace tolv
