/*
 * Builds the report of one shift, combines several into a Z report and turns either into a map for
 * storage. ShiftReport::build does the calculation once per shift; ZReport works its totals out
 * from the finished reports on each call. Returns are taken off per method in netByMethod, on
 * which both the totals by method and those by waiter rest. Z totals are rounded once summed,
 * waiter sums only when they are written or printed.
 */
#include "features/shift/domain/shift_report.h"

#include <QHash>
#include <algorithm>

#include "features/shift/domain/money.h"

namespace tolv {

namespace {

store::Map methodMap(const MethodTotals& totals) {
    store::Map m;
    // The empty code is stored under kUnspecifiedMethod, so sales without a method have a named
    // key in the map.
    for (const auto& [code, amount] : totals.entries())
        m.insert(code.isEmpty() ? kUnspecifiedMethod : code, roundToCents(amount));
    return m;
}

double cents(double amount) { return roundToCents(amount); }

}  // namespace

// --- ShiftReport

ShiftReport ShiftReport::build(const PosShift& shift, const std::vector<Ticket>& sales,
                               const std::vector<TicketReturn>& returns) {
    ShiftReport r;
    r.shiftId = shift.id;
    r.operatorUid = shift.operatorUid;
    r.operatorName = shift.operatorName;
    r.openingCash = shift.openingCash;
    r.closingCash = shift.closingCash;
    r.openedAt = shift.openedAt;
    r.closedAt = shift.closedAt;
    r.summary = ShiftCashSummary(shift.openingCash, returns, sales);
    r.salesCount = static_cast<int>(sales.size());
    r.returnsCount = static_cast<int>(returns.size());
    // Each sale adds its line discounts and its ticket discount, and the running sum is rounded
    // after it. Line discounts of 1.00 and 0.50 with a ticket discount of 2.00 add 3.50.
    for (const Ticket& sale : sales) {
        for (const TicketLine& line : sale.lines) r.discounts += line.lineTotal() - (line.lineTotal() - line.discountAmount());
        r.discounts = roundToCents(r.discounts + roundToCents(sale.discountAmount()));
    }
    r.lines = summarizeShiftSales(sales);
    return r;
}

MethodTotals ShiftReport::netByMethod() const {
    // Starting from a copy of the sales keeps their order; a method with returns only is appended
    // with a negative amount. Cash sales of 100, cash returns of 30 and returns of 5 without a
    // method give 70 for cash and -5 for the empty code.
    MethodTotals net = summary.salesByMethod();
    for (const auto& [code, amount] : summary.returnsByMethod().entries()) net.add(code, -amount);
    return net;
}

store::Map ShiftReport::toMap() const {
    // This map holds totals only, without the shift's id, operator, times, drawer amounts or item
    // lines. Net sales is a difference of two rounded sums and needs rounding again: 0.3 - 0.1 is
    // 0.19999999999999998 until then.
    return {
        {QStringLiteral("salesCount"), salesCount},
        {QStringLiteral("returnsCount"), returnsCount},
        {QStringLiteral("grossSales"), cents(summary.grossSales())},
        {QStringLiteral("returns"), cents(summary.totalReturns())},
        {QStringLiteral("netSales"), cents(summary.netSales())},
        {QStringLiteral("discounts"), cents(discounts)},
        {QStringLiteral("salesByMethod"), methodMap(summary.salesByMethod())},
        {QStringLiteral("returnsByMethod"), methodMap(summary.returnsByMethod())},
    };
}

// --- ZReport

template <class F>
double ZReport::sumOf(F f) const {
    // Adds first and rounds once at the end: two shifts opened with 10.004 give 20.01, while
    // rounding each one first would give 20.00. Without reports the result is 0.
    double total = 0;
    for (const ShiftReport& r : reports_) total += f(r);
    return roundToCents(total);
}

int ZReport::salesCount() const {
    int n = 0;
    for (const ShiftReport& r : reports_) n += r.salesCount;
    return n;
}

int ZReport::returnsCount() const {
    int n = 0;
    for (const ShiftReport& r : reports_) n += r.returnsCount;
    return n;
}

double ZReport::gross() const { return sumOf([](const ShiftReport& r) { return r.summary.grossSales(); }); }
double ZReport::returns() const { return sumOf([](const ShiftReport& r) { return r.summary.totalReturns(); }); }
double ZReport::discounts() const { return sumOf([](const ShiftReport& r) { return r.discounts; }); }
double ZReport::openingCash() const { return sumOf([](const ShiftReport& r) { return r.openingCash; }); }
// Each shift's expected cash already includes its opening cash and has its cash returns taken off,
// so neither may be applied again to this sum.
double ZReport::expectedCash() const { return sumOf([](const ShiftReport& r) { return r.summary.expectedCash(); }); }
double ZReport::countedCash() const { return sumOf([](const ShiftReport& r) { return r.countedCash(); }); }
double ZReport::variance() const { return sumOf([](const ShiftReport& r) { return r.cashVariance(); }); }
double ZReport::cashSales() const { return sumOf([](const ShiftReport& r) { return r.summary.cashSales(); }); }
double ZReport::cashReturns() const { return sumOf([](const ShiftReport& r) { return r.summary.cashReturns(); }); }

std::optional<QDateTime> ZReport::from() const {
    // Shifts without an opening time are passed over; the result is empty when none has one.
    std::optional<QDateTime> earliest;
    for (const ShiftReport& r : reports_)
        if (r.openedAt && (!earliest || *r.openedAt < *earliest)) earliest = r.openedAt;
    return earliest;
}

std::optional<QDateTime> ZReport::to() const {
    // A shift without a closing time does not affect the end of the period; when none has one, the
    // result is empty.
    std::optional<QDateTime> latest;
    for (const ShiftReport& r : reports_)
        if (r.closedAt && (!latest || *r.closedAt > *latest)) latest = r.closedAt;
    return latest;
}

MethodTotals ZReport::byMethod() const {
    MethodTotals total;
    for (const ShiftReport& r : reports_) {
        // Returns are taken off within each shift before merging. Codes merge in order of first
        // appearance, and the stable sort keeps that order for equal amounts.
        const MethodTotals net = r.netByMethod();
        for (const auto& [code, amount] : net.entries()) total.add(code, amount);
    }
    return total.sortedByValue();
}

std::vector<WaiterTotals> ZReport::byWaiter() const {
    std::vector<WaiterTotals> waiters;
    // Maps an operator's uid to a position in waiters. Positions stay valid when the vector grows,
    // while pointers to its elements would not.
    QHash<QString, std::size_t> indexOf;
    for (const ShiftReport& r : reports_) {
        auto at = indexOf.constFind(r.operatorUid);
        if (at == indexOf.cend()) {
            at = indexOf.insert(r.operatorUid, waiters.size());
            // The name comes from the operator's first report; a later report with the same uid
            // and another name does not change it. Reports of u1, u2 and u1 give two entries, the
            // first with shifts at 2.
            waiters.emplace_back(r.operatorUid, r.operatorName);
        }
        WaiterTotals& w = waiters[*at];
        w.shifts += 1;
        w.salesCount += r.salesCount;
        w.grossSales += r.summary.grossSales();
        w.returns += r.summary.totalReturns();
        w.expectedCash += r.summary.expectedCash();
        w.countedCash += r.countedCash();
        w.cashVariance += r.cashVariance();
        const MethodTotals net = r.netByMethod();
        for (const auto& [code, amount] : net.entries()) w.byMethod.add(code, amount);
    }
    // Sorting has to wait until the sums are complete, and the positions in indexOf no longer
    // match afterwards.
    std::stable_sort(waiters.begin(), waiters.end(),
                     [](const WaiterTotals& a, const WaiterTotals& b) { return a.net() > b.net(); });
    return waiters;
}

std::vector<QString> ZReport::shiftIds() const {
    // The ids follow the order of the reports, one for each.
    std::vector<QString> ids;
    ids.reserve(reports_.size());
    for (const ShiftReport& r : reports_) ids.push_back(r.shiftId);
    return ids;
}

store::Map ZReport::toMap() const {
    store::List ids;
    for (const QString& id : shiftIds()) ids.emplace_back(id);
    store::List waiters;
    // A list keeps the order given by byWaiter, largest net sales first.
    for (const WaiterTotals& w : byWaiter()) {
        waiters.emplace_back(store::Map{
            {QStringLiteral("operatorUid"), w.operatorUid},
            {QStringLiteral("operatorName"), w.operatorName},
            {QStringLiteral("shifts"), w.shifts},
            {QStringLiteral("salesCount"), w.salesCount},
            {QStringLiteral("grossSales"), cents(w.grossSales)},
            {QStringLiteral("returns"), cents(w.returns)},
            {QStringLiteral("netSales"), cents(w.net())},
            {QStringLiteral("expectedCash"), cents(w.expectedCash)},
            {QStringLiteral("countedCash"), cents(w.countedCash)},
            {QStringLiteral("cashVariance"), cents(w.cashVariance)},
            {QStringLiteral("byMethod"), methodMap(w.byMethod)},
        });
    }
    // The period given by from() and to() is not part of this map.
    return {
        {QStringLiteral("shiftIds"), std::move(ids)},
        {QStringLiteral("salesCount"), salesCount()},
        {QStringLiteral("returnsCount"), returnsCount()},
        {QStringLiteral("grossSales"), cents(gross())},
        {QStringLiteral("returns"), cents(returns())},
        {QStringLiteral("netSales"), cents(net())},
        {QStringLiteral("discounts"), cents(discounts())},
        {QStringLiteral("openingCash"), cents(openingCash())},
        {QStringLiteral("expectedCash"), cents(expectedCash())},
        {QStringLiteral("countedCash"), cents(countedCash())},
        {QStringLiteral("cashVariance"), cents(variance())},
        {QStringLiteral("byMethod"), methodMap(byMethod())},
        {QStringLiteral("byWaiter"), std::move(waiters)},
    };
}

long long sumDenominations(const DenominationCounts& counts) {
    long long total = 0;
    // Widening before the multiplication keeps the product in 64 bits: 5000 times 500000 is
    // 2500000000, more than a 32-bit int can hold. No counts give 0.
    for (const auto& [denomination, count] : counts) total += static_cast<long long>(denomination) * count;
    return total;
}

}  // namespace tolv
