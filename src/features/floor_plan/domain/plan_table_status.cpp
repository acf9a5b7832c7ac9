/*
 * Derives what a plan shows for a table from the open orders, the queued operations and the
 * current time. planTableState finds the order and the status; the tile layout takes a status with
 * the order's details and works out the badge, ring and chip, using the minute and amount helpers.
 * The viewport fit is separate and places the whole canvas in a view. No state is kept between
 * calls, and the time is passed in, so equal inputs give equal results.
 */
#include "features/floor_plan/domain/plan_table_status.h"

#include <algorithm>
#include <cmath>

namespace tolv {

PlanStatusColours planStatusColours(PlanTableStatus status) {
    switch (status) {
    case PlanTableStatus::occupied: return {QColor::fromRgba(0xFFE5383F), QColor::fromRgba(0xFFB3242A)};
    case PlanTableStatus::pending: return {QColor::fromRgba(0xFFF29E0C), QColor::fromRgba(0xFFC47C00)};
    case PlanTableStatus::free: break;
    }
    return {QColor::fromRgba(0xFF16A36A), QColor::fromRgba(0xFF0E7A4E)};
}

QColor planSelectedColour() { return QColor::fromRgba(0xFF3EA6FF); }
QColor planMineColour() { return QColor::fromRgba(0xFFFFC857); }

// The result points into openOrders, so that vector must outlive it and stay unmodified while the
// order is used.
PlanTableState planTableState(const QString& tableId, const std::vector<Ticket>& openOrders,
                              const QSet<QString>& pendingEntityIds, const std::optional<QString>& signedInUid) {
    PlanTableState state;
    for (const Ticket& order : openOrders) {
        if (order.id == tableId) {
            state.order = &order;
            break;
        }
    }
    if (state.order) {
        state.status = PlanTableStatus::occupied;
        state.mine = signedInUid.has_value() && state.order->operatorUid == *signedInUid;
    }
    // Comes last so that pending replaces occupied, while order and mine keep what the search
    // found. A table without an open order can be pending too.
    if (pendingEntityIds.contains(tableId)) state.status = PlanTableStatus::pending;
    return state;
}

std::optional<int> minutesSince(const std::optional<QDateTime>& time, const QDateTime& now) {
    if (!time) return std::nullopt;
    const qint64 ms = time->msecsTo(now);
    // An opening time in the future counts as 0 minutes, and 119,999 ms gives 1. The cap is
    // applied before the conversion, so a very long span still fits an int.
    return ms <= 0 ? 0 : int(std::min<qint64>(ms / 60000, 1'000'000'000));
}

QString formatPlanTotal(double amount) {
    if (!std::isfinite(amount)) amount = 0;
    const double n = std::round(amount);  // halves away from zero
    // The sign is taken off first so that the grouping below counts digits only.
    const QString digits = QString::number(std::fabs(n), 'f', 0);
    QString out;
    if (n < 0) out += QLatin1Char('-');  // -0.3 rounds to 0 and prints without a minus
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: in 1234567 a separator goes before the 2 (six left) and
        // the 5 (three left). The test on i stops 123456 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += QChar(0x202F);
        out += digits[i];
    }
    return out + QStringLiteral(" L");
}

TableTileLayout tableTileLayout(const TableTileInput& in, QSizeF box, const QDateTime& now) {
    TableTileLayout out;
    out.simple = in.style.view == PlanViewKind::simple;
    out.busy = in.status != PlanTableStatus::free;
    if (in.selected)
        out.accent = planSelectedColour();
    else if (in.mine)
        out.accent = planMineColour();
    // A free table gets no minutes even when openedAt is set, which also rules out the ring and
    // the time text.
    if (out.busy) out.minutes = minutesSince(in.openedAt, now);
    const double shorter = std::min(box.width(), box.height());
    // A 100 by 80 tile gets a badge of 28.8, or 40 for a sunbed; the result stays within 24 to 56.
    out.badgeDiameter = std::max(24.0, std::min(shorter * (in.shape == TableShape::sunbed ? 0.5 : 0.36), 56.0));
    out.ring = !out.simple && in.style.showTimeRing && out.minutes.has_value();
    // The ring is full at 90 minutes and half full at 45. The lower bound leaves a small arc at 0
    // minutes.
    if (out.ring) out.ringFraction = std::max(0.02, std::min(*out.minutes / 90.0, 1.0));

    QStringList parts;
    if (in.style.showWaiter && in.waiter && !in.waiter->isEmpty()) parts << *in.waiter;
    if (in.style.showWaiter && out.minutes) parts << QStringLiteral("%1'").arg(*out.minutes);
    out.infoLine = parts.join(QStringLiteral(" \u00B7 "));
    if (in.style.showTotal && in.total) out.amount = formatPlanTotal(*in.total);
    out.chip = out.busy && (out.amount.has_value() || !out.infoLine.isEmpty());
    out.chipMaxWidth = std::max(box.width() + 40, 120.0);
    out.peopleIcon = in.mine && out.busy;
    // Moves the badge towards the head end that paintSunbed draws: left when the box is wider than
    // high, otherwise up.
    if (in.shape == TableShape::sunbed)
        out.badgeAlignment = box.width() > box.height() ? QPointF(-0.55, 0) : QPointF(0, -0.5);
    return out;
}

PlanViewportFit planViewportFit(QSizeF box, double height, double margin) {
    // The floor of 1 keeps the scale positive when the box is smaller than its margins.
    const double a = std::max(1.0, box.width() - 2 * margin);
    const double b = std::max(1.0, box.height() - 2 * margin);
    PlanViewportFit fit;
    // The tighter direction decides. With the default margin, a 524 by 424 box leaves 500 by 400;
    // a canvas 500 high then gets min(0.5, 0.8) = 0.5 and lies 500 by 250 at (12, 87).
    fit.scale = std::min(a / kPlanCanvasWidth, b / std::max(1.0, height));
    const QSizeF drawn(kPlanCanvasWidth * fit.scale, height * fit.scale);
    fit.target = QRectF(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn);
    return fit;
}

}  // namespace tolv
