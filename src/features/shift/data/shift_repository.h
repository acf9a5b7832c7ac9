#pragma once
// The only code that reads and writes shift and Z report documents, under
// companies/{companyId}/businessUnits/{businessUnitId}:
//
// | path                    | content                                            |
// |-------------------------|----------------------------------------------------|
// | shifts/{shiftId}        | one shift, id chosen by the database               |
// | zReports/{zReportId}    | one stored Z report, id chosen by the database     |
// | zReports/_counter       | "last" number given out and "updatedAt"            |
//
// A Z report takes its number and its shifts in one transaction: each shift it covers
// is marked with "zReportId" there, and a marked shift is never reported again. Every
// operation takes the paired company and business unit from its caller.
#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

#include "features/shift/domain/pos_shift.h"
#include "features/shift/domain/shift_report.h"
#include "features/shift/domain/z_report_record.h"
#include "platform/async/future.h"
#include "platform/async/stream.h"
#include "platform/store/database.h"

namespace tolv {

inline const QString kZReportIdKey = QStringLiteral("zReportId");

struct ShiftsForZ {
    std::vector<PosShift> closed;  // closed after the period start, not yet in a Z report; by closing time
    std::vector<PosShift> open;    // every open shift of the business unit
};

struct CreatedZReport {
    ZReportRecord record;
    ZReport report;       // as stored: the given report less shifts another Z report took meanwhile
    int alreadyReported;  // how many of the given shifts were left out for that reason
};

// Every shift of a Z report being made was already in another Z report.
class ShiftsAlreadyReported : public std::runtime_error {
public:
    ShiftsAlreadyReported() : std::runtime_error("These shifts are already in another Z report") {}
};

class ShiftRepository {
public:
    explicit ShiftRepository(store::Database db, async::Scheduler* scheduler = nullptr);
    virtual ~ShiftRepository() = default;
    ShiftRepository(const ShiftRepository&) = delete;
    ShiftRepository& operator=(const ShiftRepository&) = delete;

    // openingCash as entered: an integer or a real number. Completes with the write.
    virtual async::Future<void> openShift(const QString& businessUnitId, const QString& companyId,
                                          const store::Value& openingCash, const QString& operatorName,
                                          const QString& operatorUid);
    // The operator's open shift (the first by document id), live; none when there is none.
    virtual async::Stream<std::optional<PosShift>> watchCurrentShift(const QString& businessUnitId,
                                                                     const QString& companyId,
                                                                     const QString& operatorUid);
    // Fails "not-found" when the shift document is gone.
    virtual async::Future<void> closeShift(const QString& businessUnitId, double closingCash,
                                           const QString& companyId, const DenominationCounts& counts,
                                           double expectedCash, const ShiftReport& report, const QString& shiftId);
    // Closed shifts with "closedAt" strictly after periodStart that no Z report took yet,
    // without those listed in excludedIds; and every open shift.
    virtual async::Future<ShiftsForZ> fetchShiftsForZ(const QString& businessUnitId, const QString& companyId,
                                                      const QDateTime& periodStart,
                                                      const std::vector<QString>& excludedIds = {});
    // In the order of the ids; ids without a document are left out.
    virtual async::Future<std::vector<PosShift>> fetchShiftsByIds(const QString& businessUnitId,
                                                                  const QString& companyId,
                                                                  const std::vector<QString>& shiftIds);
    // Highest number first.
    virtual async::Future<std::vector<ZReportRecord>> fetchZReports(const QString& businessUnitId,
                                                                    const QString& companyId, int limit = 10);
    // Numbers and stores the Z report and marks its shifts, in one transaction. Shifts
    // that another Z report took meanwhile are left out of the stored report; when that
    // leaves none of a non-empty report, fails with ShiftsAlreadyReported and stores nothing.
    virtual async::Future<CreatedZReport> createZReport(const QString& businessUnitId, const QString& companyId,
                                                        const QString& createdByName, const QString& createdByUid,
                                                        const QDateTime& periodStart, const ZReport& report);
    virtual async::Future<bool> hasOpenSalesForOperator(const QString& businessUnitId, const QString& companyId,
                                                        const QString& operatorUid);

    store::CollectionReference shiftsRef(const QString& companyId, const QString& businessUnitId) const;
    store::CollectionReference zReportsRef(const QString& companyId, const QString& businessUnitId) const;

protected:
    // Only for test doubles that replace every operation.
    ShiftRepository() = default;

private:
    async::Scheduler& scheduler() const { return scheduler_ ? *scheduler_ : async::Scheduler::instance(); }
    const store::Database& db() const;
    std::optional<store::Database> db_;
    async::Scheduler* scheduler_ = nullptr;
};

// "_counter" in the Z report collection.
inline const QString kZCounterId = QStringLiteral("_counter");

}  // namespace tolv
