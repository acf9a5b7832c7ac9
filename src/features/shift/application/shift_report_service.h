#pragma once
// Builds reports from the stored sales and returns of shifts, never from stored report
// maps, and finds where the next Z report's period starts.
#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

#include "features/shift/domain/pos_shift.h"
#include "features/shift/domain/shift_report.h"
#include "features/shift/domain/z_report_record.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

namespace tolv {

struct ZPeriod {
    // The latest Z report's creation time, else today's local midnight.
    QDateTime start;
    // Where unreported shifts are looked for: the latest Z report's own period start,
    // so that a shift closed while that report was being made is not lost to the next one.
    QDateTime searchFrom;
    std::vector<QString> lastReportShiftIds;
};

// The period after the latest stored Z report (latest: at most one, the highest number).
ZPeriod zPeriodAfter(const std::vector<ZReportRecord>& latest);

class ShiftReportService {
public:
    explicit ShiftReportService(state::ProviderContainer& container) : container_(&container) {}
    virtual ~ShiftReportService() = default;

    virtual async::Future<ShiftReport> forShift(const QString& businessUnitId, const QString& companyId,
                                                const PosShift& shift);
    // The reports in the order of the shifts given.
    virtual async::Future<ZReport> forShifts(const QString& businessUnitId, const QString& companyId,
                                             const std::vector<PosShift>& shifts);
    virtual async::Future<ZPeriod> nextPeriod(const QString& businessUnitId, const QString& companyId);
    async::Future<QDateTime> nextPeriodStart(const QString& businessUnitId, const QString& companyId);

protected:
    ShiftReportService() = default;  // for test doubles

private:
    state::ProviderContainer* container_ = nullptr;
};

extern const state::Provider<std::shared_ptr<ShiftReportService>> shiftReportServiceProvider;

}  // namespace tolv
