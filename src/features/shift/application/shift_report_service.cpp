/*
 * Turns shifts into reports by reading their sales and returns, and works out the period of the
 * next Z report from the latest stored one. A Z report is one shift report per shift, all
 * requested first and then collected in order. Errors thrown while a request is being set up are
 * returned as failed futures.
 */
#include "features/shift/application/shift_report_service.h"

#include "features/sales/application/sales_repository_provider.h"
#include "features/shift/application/shift_providers.h"
#include "platform/async/scheduler.h"

namespace tolv {

namespace {

async::Future<ShiftReport> buildReport(std::shared_ptr<SalesRepository> sales, QString companyId,
                                       QString businessUnitId, PosShift shift) {
    // Both reads are requested before the first wait, so the second does not have to wait for the
    // first to finish.
    auto salesRead = sales->fetchShiftSales({companyId, businessUnitId}, shift.id);
    auto returnsRead = sales->fetchShiftReturns({companyId, businessUnitId}, shift.id);
    const std::vector<ShiftSale> shiftSales = co_await salesRead;
    const std::vector<TicketReturn> returns = co_await returnsRead;
    std::vector<Ticket> tickets;
    tickets.reserve(shiftSales.size());
    for (const ShiftSale& s : shiftSales) tickets.push_back(s.ticket);
    co_return ShiftReport::build(shift, tickets, returns);
}

async::Future<ZReport> gather(std::vector<async::Future<ShiftReport>> pending) {
    std::vector<ShiftReport> reports;
    reports.reserve(pending.size());
    // Waiting in list order keeps the reports in the order of the shifts, whichever read ends
    // first. One failed report fails the whole Z report; no shift is silently left out.
    for (auto& f : pending) {
        ShiftReport r = co_await f;
        reports.push_back(std::move(r));
    }
    co_return ZReport(std::move(reports));
}

}  // namespace

// If the latest report was created at 22:00 for a period from 06:00, start is 22:00 and searchFrom
// is 06:00. The wider search finds that report's own shifts again, which is why their ids are
// returned as well.
ZPeriod zPeriodAfter(const std::vector<ZReportRecord>& latest) {
    ZPeriod p;
    if (!latest.empty() && latest.front().createdAt) {
        p.start = *latest.front().createdAt;
        p.searchFrom = latest.front().periodStart.value_or(p.start);
        // Keeps searchFrom from lying after start, whatever period start was stored.
        if (p.searchFrom > p.start) p.searchFrom = p.start;
        p.lastReportShiftIds = latest.front().shiftIds;
    } else {
        // Also used when the latest record has no creation time; the list of reported shift ids
        // then stays empty.
        p.start = QDateTime(async::Scheduler::instance().nowDateTime().date(), QTime(0, 0));
        p.searchFrom = p.start;
    }
    return p;
}

async::Future<ShiftReport> ShiftReportService::forShift(const QString& businessUnitId, const QString& companyId,
                                                        const PosShift& shift) {
    try {
        return buildReport(container_->read(salesRepositoryProvider), companyId, businessUnitId, shift);
    } catch (...) {
        return async::makeFailed<ShiftReport>(std::current_exception());
    }
}

async::Future<ZReport> ShiftReportService::forShifts(const QString& businessUnitId, const QString& companyId,
                                                     const std::vector<PosShift>& shifts) {
    std::vector<async::Future<ShiftReport>> pending;
    pending.reserve(shifts.size());
    for (const PosShift& s : shifts) pending.push_back(forShift(businessUnitId, companyId, s));
    return gather(std::move(pending));
}

async::Future<ZPeriod> ShiftReportService::nextPeriod(const QString& businessUnitId, const QString& companyId) {
    try {
        // The limit of 1 yields the highest-numbered report or an empty list, the two cases
        // zPeriodAfter handles.
        return container_->read(shiftRepositoryProvider)->fetchZReports(businessUnitId, companyId, 1).then(zPeriodAfter);
    } catch (...) {
        return async::makeFailed<ZPeriod>(std::current_exception());
    }
}

async::Future<QDateTime> ShiftReportService::nextPeriodStart(const QString& businessUnitId, const QString& companyId) {
    return nextPeriod(businessUnitId, companyId).then([](const ZPeriod& p) { return p.start; });
}

const state::Provider<std::shared_ptr<ShiftReportService>> shiftReportServiceProvider(
    "shiftReportService", [](state::Ref& ref) { return std::make_shared<ShiftReportService>(ref.container()); });

}  // namespace tolv
