#pragma once
// The report of one shift and the end-of-day Z report over several of them, with the
// key-value maps they are stored as. Figures stay unrounded; toMap rounds each one to
// cents on its own.
#include <QDateTime>
#include <QString>
#include <utility>
#include <optional>
#include <vector>

#include "features/shift/domain/pos_shift.h"
#include "features/shift/domain/shift_cash_summary.h"
#include "platform/store/value.h"

namespace tolv {

// The stored form of the empty payment method code.
inline const QString kUnspecifiedMethod = QStringLiteral("unspecified");

struct ShiftReport {
    std::vector<ShiftLineSummary> lines;
    QString shiftId;
    QString operatorUid;
    QString operatorName;
    double openingCash = 0;
    std::optional<double> closingCash;
    ShiftCashSummary summary{0, {}, {}};
    int salesCount = 0;
    int returnsCount = 0;
    double discounts = 0;
    std::optional<QDateTime> openedAt;
    std::optional<QDateTime> closedAt;

    static ShiftReport build(const PosShift& shift, const std::vector<Ticket>& sales,
                             const std::vector<TicketReturn>& returns);

    // The counted cash, or the expected cash while nothing was counted.
    double countedCash() const { return closingCash.value_or(summary.expectedCash()); }
    double cashVariance() const { return countedCash() - summary.expectedCash(); }
    // Sales less returns by method: the sales' codes in order, then codes that only have returns.
    MethodTotals netByMethod() const;

    store::Map toMap() const;
};

struct WaiterTotals {
    QString operatorUid;
    QString operatorName;
    int shifts = 0;
    int salesCount = 0;
    double grossSales = 0;
    double returns = 0;
    double expectedCash = 0;
    double countedCash = 0;
    double cashVariance = 0;
    MethodTotals byMethod;  // in the order codes first appeared

    WaiterTotals(QString uid, QString name) : operatorUid(std::move(uid)), operatorName(std::move(name)) {}
    double net() const { return grossSales - returns; }
};

class ZReport {
public:
    explicit ZReport(std::vector<ShiftReport> reports = {}) : reports_(std::move(reports)) {}

    const std::vector<ShiftReport>& reports() const { return reports_; }

    int salesCount() const;
    int returnsCount() const;
    double gross() const;
    double returns() const;
    double net() const { return gross() - returns(); }
    double discounts() const;
    double openingCash() const;
    double expectedCash() const;
    double countedCash() const;
    double variance() const;
    double cashSales() const;
    double cashReturns() const;
    std::optional<QDateTime> from() const;
    std::optional<QDateTime> to() const;
    // Net by method over every report, largest first.
    MethodTotals byMethod() const;
    // One entry per operator uid, the name from their first report; largest net first.
    std::vector<WaiterTotals> byWaiter() const;
    std::vector<QString> shiftIds() const;

    store::Map toMap() const;

private:
    template <class F>
    double sumOf(F f) const;
    std::vector<ShiftReport> reports_;
};

// A cash count: denomination (whole currency units) -> count, in the order counted.
using DenominationCounts = std::vector<std::pair<int, int>>;

// Sum of denomination x count; 0 for no entries.
long long sumDenominations(const DenominationCounts& counts);

}  // namespace tolv
