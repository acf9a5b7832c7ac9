/*
 * Turns a queued fiscal call into a store map and back, and derives from it what the queue and the
 * function call need. Writing and reading mirror each other, with times passing through
 * localIsoText and parseLocalIso. Reading goes through small checkers that throw by way of fail,
 * so fromJson never returns a half-filled record. The derived views, copyWith and callArguments,
 * work on copies and leave the record as it was.
 */
#include "features/fiscal_queue/domain/pending_fiscal_op.h"

#include <cmath>
#include <limits>

#include "core/records/record_format_error.h"

namespace tolv {

namespace {

const QString kRecord = QStringLiteral("PendingFiscalOp");

[[noreturn]] void fail(const QString& key, const QString& expected) { throw RecordFormatError(kRecord, key, expected); }

QString requiredText(const store::Map& m, const QString& key) {
    const store::Value* v = m.find(key);
    if (!v || !v->isString()) fail(key, QStringLiteral("a text"));
    return v->toString();
}

QDateTime requiredTime(const store::Map& m, const QString& key) {
    const auto t = parseLocalIso(requiredText(m, key));
    if (!t) fail(key, QStringLiteral("an ISO-8601 date-time"));
    return *t;
}

// Drops the fraction and clamps before the cast, because casting a double beyond the int range is
// undefined. 2.9 gives 2, -2.9 gives -2 and 1e12 gives the largest int.
int integerPart(double d) {
    const double t = std::trunc(d);
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

store::Value optionalValue(const std::optional<QString>& s) { return s ? store::Value(*s) : store::Value(); }

}  // namespace

QString localIsoText(const QDateTime& t) { return t.toLocalTime().toString(Qt::ISODateWithMs); }

std::optional<QDateTime> parseLocalIso(const QString& text) {
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) return std::nullopt;
    // Qt takes a text without a zone as local time, which this leaves unchanged; one ending in Z
    // or an offset is shifted to the till's zone.
    return t.toLocalTime();
}

store::Map PendingFiscalOp::toJson() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("functionName"), functionName},
        {QStringLiteral("data"), data},
        {QStringLiteral("label"), label},
        {QStringLiteral("createdAt"), localIsoText(createdAt)},
        {QStringLiteral("attemptCount"), attemptCount},
        {QStringLiteral("lastError"), optionalValue(lastError)},
        {QStringLiteral("nextAttemptAt"), nextAttemptAt ? store::Value(localIsoText(*nextAttemptAt)) : store::Value()},
    };
}

PendingFiscalOp PendingFiscalOp::fromJson(const store::Map& json) {
    PendingFiscalOp op;
    op.id = requiredText(json, QStringLiteral("id"));
    op.functionName = requiredText(json, QStringLiteral("functionName"));
    const store::Value* data = json.find(QStringLiteral("data"));
    if (!data || !data->isMap()) fail(QStringLiteral("data"), QStringLiteral("a map"));
    op.data = data->toMap();
    op.label = requiredText(json, QStringLiteral("label"));
    op.createdAt = requiredTime(json, QStringLiteral("createdAt"));

    if (const store::Value* n = json.find(QStringLiteral("attemptCount")); n && !n->isNull()) {
        if (!n->isNumber()) fail(QStringLiteral("attemptCount"), QStringLiteral("a number"));
        // Both kinds of number end in integerPart, so a stored integer too large for int is
        // clamped instead of wrapping.
        op.attemptCount = n->isInt() ? integerPart(static_cast<double>(n->toInt())) : integerPart(n->toDouble());
    }
    if (const store::Value* e = json.find(QStringLiteral("lastError")); e && !e->isNull()) {
        if (!e->isString()) fail(QStringLiteral("lastError"), QStringLiteral("a text or null"));
        op.lastError = e->toString();
    }
    if (const store::Value* t = json.find(QStringLiteral("nextAttemptAt")); t && !t->isNull())
        op.nextAttemptAt = requiredTime(json, QStringLiteral("nextAttemptAt"));
    return op;
}

// Replaces the three retry members together: passing nullopt clears the error or the next attempt,
// it does not keep the old one.
PendingFiscalOp PendingFiscalOp::copyWith(int newAttemptCount, std::optional<QString> newLastError,
                                          std::optional<QDateTime> newNextAttemptAt) const {
    PendingFiscalOp copy = *this;
    copy.attemptCount = newAttemptCount;
    copy.lastError = std::move(newLastError);
    copy.nextAttemptAt = std::move(newNextAttemptAt);
    return copy;
}

std::optional<QString> PendingFiscalOp::entityId() const {
    // The order of the keys decides when several are present; a member that is there but is not a
    // text is passed over.
    for (const char* key : {"tableId", "ticketId", "sourceId"}) {
        const store::Value* v = data.find(QString::fromLatin1(key));
        if (v && v->isString()) return v->toString();
    }
    return std::nullopt;
}

store::Map PendingFiscalOp::callArguments() const {
    store::Map args = data;
    // A text already under this key is sent as it stands. Otherwise the record's own id goes in,
    // which stays the same on each retry.
    if (!args.value(kFiscalOpIdArgument).isString()) args.insert(kFiscalOpIdArgument, id);
    return args;
}

}  // namespace tolv
