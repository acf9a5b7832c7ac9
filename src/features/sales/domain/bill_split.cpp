#include "features/sales/domain/bill_split.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace tolv {

namespace {

constexpr double kTolerance = 0.0001;
constexpr double kMoneyEpsilon = 1e-9;

using Cents = long long;

bool isValueDiscount(const TicketLine& l) { return l.discountType == QLatin1String("value"); }

Cents centsOf(double amount) { return std::llround(amount * 100.0); }
double money(Cents cents) { return static_cast<double>(cents) / 100.0; }
Cents floorCents(double amount) { return static_cast<Cents>(std::floor(amount * 100.0 + 1e-6)); }
Cents ceilCents(double amount) { return static_cast<Cents>(std::ceil(amount * 100.0 - 1e-6)); }

// Hands out `excess` cents to the shares that are still below their caps, in order.
void giveExcess(std::vector<Cents>& shares, const std::vector<Cents>& caps, Cents& excess) {
    for (size_t i = 0; i < shares.size() && excess > 0; ++i) {
        const Cents take = std::min(excess, caps[i] - shares[i]);
        if (take <= 0) continue;
        shares[i] += take;
        excess -= take;
    }
}

// A line's value discount shared among parts of its quantity, in whole cents, so that the
// parts' discounts add up to the line's: in proportion to quantity (the remainder on the
// last part), each capped at its part's gross with the excess going to parts with room, as
// a share above its gross would be cut and its cents lost. A discount that covers the whole
// line gives every part the cent at or above its gross, so that each one is fully covered.
std::vector<double> valueShares(const TicketLine& line, const std::vector<double>& qtys) {
    std::vector<double> out(qtys.size(), 0.0);
    const double discount = line.discountAmount();
    if (qtys.empty() || !(discount > 0)) return out;
    if (discount >= line.lineTotal() - kMoneyEpsilon) {
        for (size_t i = 0; i < qtys.size(); ++i) out[i] = money(ceilCents(line.unitPrice * qtys[i]));
        return out;
    }
    double qtySum = 0;
    for (double q : qtys) qtySum += q;
    const Cents total = centsOf(discount);
    std::vector<Cents> shares(qtys.size()), floorCaps(qtys.size()), ceilCaps(qtys.size());
    Cents given = 0;
    for (size_t i = 0; i + 1 < qtys.size(); ++i) {
        shares[i] = static_cast<Cents>(std::floor(static_cast<double>(total) * qtys[i] / qtySum + 1e-9));
        given += shares[i];
    }
    shares.back() = total - given;
    Cents excess = 0;
    for (size_t i = 0; i < qtys.size(); ++i) {
        floorCaps[i] = floorCents(line.unitPrice * qtys[i]);
        ceilCaps[i] = ceilCents(line.unitPrice * qtys[i]);
        if (shares[i] > floorCaps[i]) {
            excess += shares[i] - floorCaps[i];
            shares[i] = floorCaps[i];
        }
    }
    giveExcess(shares, floorCaps, excess);
    giveExcess(shares, ceilCaps, excess);  // only parts with a gross below a whole cent
    for (size_t i = 0; i < qtys.size(); ++i) out[i] = money(shares[i]);
    return out;
}

bool sameMatchKey(const TicketLine& a, const TicketLine& b) {
    return a.itemCode == b.itemCode && a.roundNumber == b.roundNumber && a.note == b.note;
}

// Pieces of one "value" line carry different shares, so their values are not compared;
// pieces of two such lines never merge.
bool sameMergeKey(const TicketLine& a, const TicketLine& b) {
    if (!sameMatchKey(a, b) || a.unitPrice != b.unitPrice || a.discountType != b.discountType) return false;
    return isValueDiscount(a) ? a.splitSource == b.splitSource : a.discountValue == b.discountValue;
}

QString matchKey(const TicketLine& l) {
    return l.itemCode + QLatin1Char('|') + QString::number(l.roundNumber) + QLatin1Char('|') + l.note;
}

QHash<QString, double> qtyByKey(const SplitLines& lines, QHash<QString, double> sums = {}) {
    for (const TicketLine& l : lines) sums[matchKey(l)] += l.qty;
    return sums;
}

bool validIndex(const Split& split, int i) { return i >= 0 && i < static_cast<int>(split.size()); }

// Whole units, then the fractional rest, each with its share of a value discount.
void cutPieces(const TicketLine& line, int source, std::vector<TicketLine>& out) {
    if (!(line.qty > 0)) return;
    const double whole = std::floor(line.qty);
    std::vector<double> qtys(static_cast<size_t>(whole), 1.0);
    if (line.qty - whole > 0) qtys.push_back(line.qty - whole);
    const bool value = isValueDiscount(line);
    const std::vector<double> shares = value ? valueShares(line, qtys) : std::vector<double>{};
    for (size_t i = 0; i < qtys.size(); ++i) {
        TicketLine piece = line.copyWith({.qty = qtys[i]});
        if (value) {
            piece.discountValue = shares[i];
            piece.splitSource = source;
        }
        out.push_back(std::move(piece));
    }
}

// Value shares add up in cents. Two parts below a whole cent each can carry a discount that
// no cent share on their sum expresses; such a merge would change the bill, so they stay
// apart.
bool mergeValueShare(TicketLine& into, const TicketLine& piece) {
    const double merged = money(centsOf(into.discountValue) + centsOf(piece.discountValue));
    const double before = into.discountAmount() + piece.discountAmount();
    const double after = discountOf(into.lineTotal() + piece.lineTotal(), into.discountType, merged);
    if (std::abs(after - before) > kMoneyEpsilon) return false;
    into.discountValue = merged;
    return true;
}

void mergeInto(SplitLines& group, const TicketLine& piece) {
    for (TicketLine& l : group) {
        if (!sameMergeKey(l, piece)) continue;
        if (isValueDiscount(l) && !mergeValueShare(l, piece)) continue;
        l.qty += piece.qty;
        return;
    }
    group.push_back(piece);
}

// The line of a group that a screen's line stands for: the same line, else the first with
// its merge key (a value share may have moved meanwhile).
SplitLines::iterator findLine(SplitLines& group, const TicketLine& line) {
    const auto same = std::find(group.begin(), group.end(), line);
    if (same != group.end()) return same;
    return std::find_if(group.begin(), group.end(), [&](const TicketLine& l) { return sameMergeKey(l, line); });
}

}  // namespace

Split evenSplit(const SplitLines& lines, int n) {
    if (n < 1) return {};
    std::vector<TicketLine> pieces;
    for (size_t i = 0; i < lines.size(); ++i) cutPieces(lines[i], static_cast<int>(i), pieces);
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
    const auto it = findLine(source, line);
    if (it == source.end() || qty >= it->qty) return split;

    TicketLine moved = it->copyWith({.qty = qty});
    TicketLine kept = it->copyWith({.qty = it->qty - qty});
    if (isValueDiscount(*it)) {
        const std::vector<double> shares = valueShares(*it, {qty, kept.qty});
        moved.discountValue = shares[0];
        kept.discountValue = shares[1];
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
    const auto it = findLine(source, line);
    if (it == source.end()) return split;
    const TicketLine moved = *it;
    source.erase(it);
    mergeInto(out[static_cast<size_t>(to)], moved);
    return out;
}

}  // namespace tolv
