#include "features/sales/domain/bill_split.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace tolv {

namespace {

constexpr double kTolerance = 0.0001;

bool isValueDiscount(const TicketLine& l) { return l.discountType == QLatin1String("value"); }

// Cut toward zero, so that the shares of the first pieces never add up to more than
// the line's discount and the remainder left for the last piece is never negative.
double truncCents(double amount) {
    const double cents = amount * 100.0;
    return std::trunc(cents + std::copysign(1e-6, cents)) / 100.0;
}

// The part of a line's value discount that goes with part of its quantity.
double shareOf(const TicketLine& line, double qty) {
    return line.qty > 0 ? truncCents(line.discountValue * qty / line.qty) : line.discountValue;
}

bool sameMatchKey(const TicketLine& a, const TicketLine& b) {
    return a.itemCode == b.itemCode && a.roundNumber == b.roundNumber && a.note == b.note;
}

// Pieces of one "value" line carry different shares, so their values are not compared.
bool sameMergeKey(const TicketLine& a, const TicketLine& b) {
    return sameMatchKey(a, b) && a.discountType == b.discountType &&
           (isValueDiscount(a) || a.discountValue == b.discountValue);
}

QString matchKey(const TicketLine& l) {
    return l.itemCode + QLatin1Char('|') + QString::number(l.roundNumber) + QLatin1Char('|') + l.note;
}

QHash<QString, double> qtyByKey(const SplitLines& lines, QHash<QString, double> sums = {}) {
    for (const TicketLine& l : lines) sums[matchKey(l)] += l.qty;
    return sums;
}

bool validIndex(const Split& split, int i) { return i >= 0 && i < static_cast<int>(split.size()); }

// Whole units, then the fractional rest; a value discount is shared by quantity with the
// remainder on the last piece.
void cutPieces(const TicketLine& line, std::vector<TicketLine>& out) {
    if (!(line.qty > 0)) return;
    const double whole = std::floor(line.qty);
    std::vector<double> qtys(static_cast<size_t>(whole), 1.0);
    if (line.qty - whole > 0) qtys.push_back(line.qty - whole);
    double shared = 0;
    for (size_t i = 0; i < qtys.size(); ++i) {
        TicketLine piece = line.copyWith({.qty = qtys[i]});
        if (isValueDiscount(line)) {
            piece.discountValue = i + 1 < qtys.size() ? shareOf(line, qtys[i]) : line.discountValue - shared;
            shared += piece.discountValue;
        }
        out.push_back(std::move(piece));
    }
}

void mergeInto(SplitLines& group, const TicketLine& piece) {
    for (TicketLine& l : group) {
        if (!sameMergeKey(l, piece)) continue;
        l.qty += piece.qty;
        if (isValueDiscount(l)) l.discountValue += piece.discountValue;
        return;
    }
    group.push_back(piece);
}

}  // namespace

Split evenSplit(const SplitLines& lines, int n) {
    if (n < 1) return {};
    std::vector<TicketLine> pieces;
    for (const TicketLine& l : lines) cutPieces(l, pieces);
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const TicketLine& a, const TicketLine& b) { return a.lineTotal() > b.lineTotal(); });

    Split groups(static_cast<size_t>(n));
    std::vector<double> totals(static_cast<size_t>(n), 0.0);
    for (const TicketLine& piece : pieces) {
        size_t target = 0;
        for (size_t g = 1; g < totals.size(); ++g)
            if (totals[g] < totals[target]) target = g;
        mergeInto(groups[target], piece);
        totals[target] += piece.lineTotal();
    }
    return groups;
}

SplitLines addPiece(const SplitLines& group, const TicketLine& piece) {
    SplitLines out = group;
    mergeInto(out, piece);
    return out;
}

double groupSubtotal(const SplitLines& group) {
    double sum = 0;
    for (const TicketLine& l : group) sum += l.lineTotal() - l.discountAmount();
    return sum;
}

bool isFullyAssigned(const SplitLines& saleLines, const Split& split) {
    QHash<QString, double> assigned;
    for (const SplitLines& g : split) {
        if (g.empty()) return false;
        assigned = qtyByKey(g, std::move(assigned));
    }
    const QHash<QString, double> sold = qtyByKey(saleLines);
    if (sold.size() != assigned.size()) return false;
    for (auto it = sold.constBegin(); it != sold.constEnd(); ++it) {
        const auto found = assigned.constFind(it.key());
        if (found == assigned.constEnd() || std::abs(*found - it.value()) > kTolerance) return false;
    }
    return true;
}

Split splitLineQty(const Split& split, int from, int to, const TicketLine& line, double qty) {
    if (from == to || !(qty > 0) || qty >= line.qty) return split;
    if (!validIndex(split, from) || !validIndex(split, to)) return split;
    Split out = split;
    SplitLines& source = out[static_cast<size_t>(from)];
    const auto it = std::find_if(source.begin(), source.end(),
                                 [&](const TicketLine& l) { return sameMatchKey(l, line); });
    if (it == source.end()) return split;

    TicketLine moved = line.copyWith({.qty = qty});
    TicketLine kept = it->copyWith({.qty = line.qty - qty});
    if (isValueDiscount(line)) {
        moved.discountValue = shareOf(line, qty);
        if (isValueDiscount(kept)) kept.discountValue = line.discountValue - moved.discountValue;
    }
    *it = kept;
    mergeInto(out[static_cast<size_t>(to)], moved);
    return out;
}

Split moveLine(const Split& split, int from, int to, const TicketLine& line) {
    if (from == to) return split;
    if (!validIndex(split, from) || !validIndex(split, to)) return split;
    Split out = split;
    SplitLines& source = out[static_cast<size_t>(from)];
    source.erase(std::remove_if(source.begin(), source.end(),
                                [&](const TicketLine& l) { return sameMatchKey(l, line); }),
                 source.end());
    mergeInto(out[static_cast<size_t>(to)], line);
    return out;
}

}  // namespace tolv
