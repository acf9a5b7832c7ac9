/*
 * Builds, checks and evaluates one query over documents in memory. Filters and orders are checked
 * as they are added; order() then derives the full sort order from them and caches it until the
 * next addition. matches() tests a document against the filters, the ordered fields and the
 * cursors, compareInQuery() ranks two documents, and runQuery() joins both with the limit.
 * validateForRun() belongs before any evaluation, because the cursor comparison relies on its size
 * check and runQuery() does not call it.
 */
#include "platform/store/internal/query_shape.h"

#include <algorithm>

#include "platform/store/store_exception.h"

namespace store::detail {

namespace {

// Being [[noreturn]], it lets parseOp() end on this call without a return value.
[[noreturn]] void invalid(const QString& message) {
    throw StoreException(QStringLiteral("invalid-argument"), message);
}

// NotEqual and NotIn count too, so they fall under the one-field rule and set the default order
// just as a range does.
bool isInequality(Op op) {
    switch (op) {
    case Op::NotEqual:
    case Op::Less:
    case Op::LessOrEqual:
    case Op::Greater:
    case Op::GreaterOrEqual:
    case Op::NotIn: return true;
    default: return false;
    }
}

// Numbers form one class whatever their exact type; other values must share their type. Range
// filters need this because compare() also ranks values of different types, and "< 5" must not
// match on such a ranking.
bool sameTypeClass(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) return true;
    return a.type() == b.type();
}

bool listContains(const List& list, const Value& v) {
    for (const auto& e : list)
        if (e == v) return true;
    return false;
}

// The value of an ordered field; the id is compared as text without building a value.
int compareField(const FieldPath& f, const DocRecord& a, const DocRecord& b) {
    // A missing field sorts before a present one, and two missing fields tie.
    if (f.isDocumentId()) return compareText(a.id, b.id);
    const Value* va = lookupField(*a.data, f);
    const Value* vb = lookupField(*b.data, f);
    if (!va || !vb) return va ? 1 : (vb ? -1 : 0);
    return compare(*va, *vb);
}

// Position of doc against a cursor: <0 before it, 0 on it, >0 after it.
int compareToBound(const QueryShape& q, const DocRecord& doc, const Bound& b) {
    // A cursor may hold fewer values than there are orders, and only that prefix is compared. With
    // order (age, id) and cursor (30), every document of age 30 yields 0, so an inclusive cursor
    // keeps them all and an exclusive one drops them all. The cursor must not have more values
    // than order() has entries, or order[i] runs past the end.
    const auto& order = q.order();
    for (size_t i = 0; i < b.values.size(); ++i) {
        const OrderBy& o = order[i];
        int c;
        if (o.field.isDocumentId()) {
            c = b.values[i].isString() ? compareText(doc.id, b.values[i].toString()) : compare(Value(doc.id), b.values[i]);
        } else {
            const Value* v = lookupField(*doc.data, o.field);
            c = v ? compare(*v, b.values[i]) : -1;
        }
        // Flipping the sign makes "before" mean earlier in the query's order rather than smaller.
        if (o.descending) c = -c;
        if (c != 0) return c;
    }
    return 0;
}

bool filterMatches(const Filter& f, const DocRecord& doc) {
    Value idValue;
    const Value* v;
    if (f.field.isDocumentId()) {
        idValue = Value(doc.id);
        v = &idValue;
    } else {
        v = lookupField(*doc.data, f.field);
    }
    // A missing field fails every operator, the negative ones included: "!=" and "not-in" match
    // only documents that have the field.
    if (!v) return false;
    switch (f.op) {
    case Op::Equal: return *v == f.value;
    case Op::NotEqual: return !(*v == f.value);
    case Op::Less: return sameTypeClass(*v, f.value) && compare(*v, f.value) < 0;
    case Op::LessOrEqual: return sameTypeClass(*v, f.value) && compare(*v, f.value) <= 0;
    case Op::Greater: return sameTypeClass(*v, f.value) && compare(*v, f.value) > 0;
    case Op::GreaterOrEqual: return sameTypeClass(*v, f.value) && compare(*v, f.value) >= 0;
    case Op::In: return listContains(f.value.toList(), *v);
    case Op::NotIn: {
        const List& l = f.value.toList();
        if (listContains(l, Value())) return false;
        return !listContains(l, *v);
    }
    case Op::ArrayContains: return v->isList() && listContains(v->toList(), f.value);
    case Op::ArrayContainsAny: {
        if (!v->isList()) return false;
        for (const auto& want : f.value.toList())
            if (listContains(v->toList(), want)) return true;
        return false;
    }
    }
    return false;
}

}  // namespace

Op parseOp(const QString& text);

// Walks nested maps one segment at a time: for a.b.c, a and b must be maps. Returns null for an
// empty path, a missing segment or a non-map on the way; otherwise the pointer refers into data
// and must not outlive it.
const Value* lookupField(const Map& data, const FieldPath& path) {
    const auto& segs = path.segments();
    if (segs.empty()) return nullptr;
    const Value* v = data.find(segs[0]);
    for (size_t i = 1; v && i < segs.size(); ++i) {
        if (!v->isMap()) return nullptr;
        v = v->toMap().find(segs[i]);
    }
    return v;
}

// The first hit speaks for all, since addFilter() refuses an inequality on a second field.
std::optional<FieldPath> QueryShape::inequalityField() const {
    for (const auto& f : filters)
        if (isInequality(f.op)) return f.field;
    return std::nullopt;
}

// Every check comes before the push_back, so a refused filter leaves the shape as it was.
void QueryShape::addFilter(Filter f) {
    if (f.field.isEmpty()) invalid(QStringLiteral("A filter needs a field"));
    if (f.value.isSentinel()) invalid(QStringLiteral("A write sentinel cannot be used in a query"));
    const bool listOp = f.op == Op::In || f.op == Op::NotIn || f.op == Op::ArrayContainsAny;
    if (listOp) {
        if (!f.value.isList() || f.value.toList().empty())
            invalid(QStringLiteral("'in', 'not-in' and 'array-contains-any' need a non-empty list"));
        if (f.value.toList().size() > 30)
            invalid(QStringLiteral("'in', 'not-in' and 'array-contains-any' take at most 30 values"));
    }
    if (f.field.isDocumentId()) {
        auto checkId = [](const Value& v) {
            if (!v.isString() || v.toString().isEmpty() || v.toString().contains(QLatin1Char('/')))
                invalid(QStringLiteral("A document id filter needs a plain document id"));
        };
        // ArrayContains is left unchecked: an id is never a list, so that filter simply matches
        // nothing.
        if (listOp)
            for (const auto& v : f.value.toList()) checkId(v);
        else if (f.op != Op::ArrayContains)
            checkId(f.value);
    }
    // The forbidden pairs are tested from both sides, so the outcome does not depend on which
    // filter was added first.
    for (const auto& other : filters) {
        if (f.op == Op::NotIn && (other.op == Op::NotIn || other.op == Op::NotEqual || other.op == Op::In))
            invalid(QStringLiteral("'not-in' cannot be combined with 'in', 'not-in' or '!='"));
        if ((f.op == Op::NotEqual || f.op == Op::In) && other.op == Op::NotIn)
            invalid(QStringLiteral("'not-in' cannot be combined with 'in', 'not-in' or '!='"));
        if (f.op == Op::NotEqual && other.op == Op::NotEqual)
            invalid(QStringLiteral("Only one '!=' filter is allowed"));
    }
    if (isInequality(f.op)) {
        if (auto existing = inequalityField(); existing && *existing != f.field)
            invalid(QStringLiteral("Inequality filters on several fields ('%1' and '%2') are not supported")
                        .arg(existing->toString(), f.field.toString()));
        // addOrder() holds the mirror of this check, for an inequality added before the first
        // orderBy.
        if (!explicitOrder.empty() && explicitOrder.front().field != f.field)
            invalid(QStringLiteral("The first orderBy must be the inequality field '%1'").arg(f.field.toString()));
    }
    filters.push_back(std::move(f));
    // A new inequality can change the default order, so the cached one is dropped.
    normalizedValid_ = false;
}

void QueryShape::addOrder(OrderBy o) {
    if (o.field.isEmpty()) invalid(QStringLiteral("orderBy needs a field"));
    // Cursor values pair with orders by position, and order() puts an implied id last; a later
    // orderBy would shift what a value is compared with.
    if (start || end) invalid(QStringLiteral("orderBy must come before startAt, startAfter, endAt and endBefore"));
    if (explicitOrder.empty())
        if (auto ineq = inequalityField(); ineq && *ineq != o.field)
            invalid(QStringLiteral("The first orderBy must be the inequality field '%1'").arg(ineq->toString()));
    explicitOrder.push_back(std::move(o));
    normalizedValid_ = false;
}

// The effective order always includes the document id, which breaks ties. A filter age > 18
// without orderBy gives (age ascending, id ascending); orderBy age descending gives (age
// descending, id descending), as the id takes the last order's direction.
const std::vector<OrderBy>& QueryShape::order() const {
    if (normalizedValid_) return normalized_;
    normalized_ = explicitOrder;
    if (normalized_.empty())
        if (auto ineq = inequalityField()) normalized_.push_back(OrderBy{*ineq, false});
    bool hasId = false;
    for (const auto& o : normalized_)
        if (o.field.isDocumentId()) hasId = true;
    if (!hasId) {
        const bool desc = normalized_.empty() ? false : normalized_.back().descending;
        normalized_.push_back(OrderBy{FieldPath::documentId(), desc});
    }
    normalizedValid_ = true;
    return normalized_;
}

void QueryShape::validateForRun() const {
    // Tests explicitOrder because order() is never empty.
    if (limitToLast && explicitOrder.empty())
        throw StoreException(QStringLiteral("failed-precondition"),
                             QStringLiteral("limitToLast needs at least one orderBy"));
    const size_t n = order().size();
    if ((start && start->values.size() > n) || (end && end->values.size() > n))
        invalid(QStringLiteral("A cursor has more values than the query has orders"));
}

bool matches(const QueryShape& q, const DocRecord& doc) {
    for (const auto& f : q.filters)
        if (!filterMatches(f, doc)) return false;
    // Ordering by a field also filters on it: documents without the field drop out.
    for (const auto& o : q.order())
        if (!o.field.isDocumentId() && !lookupField(*doc.data, o.field)) return false;
    if (q.start) {
        const int c = compareToBound(q, doc, *q.start);
        if (c < 0 || (c == 0 && !q.start->inclusive)) return false;
    }
    if (q.end) {
        const int c = compareToBound(q, doc, *q.end);
        if (c > 0 || (c == 0 && !q.end->inclusive)) return false;
    }
    return true;
}

int compareInQuery(const QueryShape& q, const DocRecord& a, const DocRecord& b) {
    for (const auto& o : q.order()) {
        int c = compareField(o.field, a, b);
        if (o.descending) c = -c;
        if (c != 0) return c;
    }
    return 0;
}

// docsById must be sorted by ascending id, because the sort is skipped when that is already the
// query's order.
std::vector<DocPtr> runQuery(const QueryShape& q, const std::vector<DocPtr>& docsById) {
    std::vector<DocPtr> out;
    for (const auto& d : docsById)
        if (matches(q, *d)) out.push_back(d);
    const auto& order = q.order();
    const bool byIdOnly = order.size() == 1 && order.front().field.isDocumentId();
    if (!byIdOnly || order.front().descending)
        std::stable_sort(out.begin(), out.end(),
                         [&q](const DocPtr& a, const DocPtr& b) { return compareInQuery(q, *a, *b) < 0; });
    if (q.limit) {
        // Clamped first, since a negative limit cast to size_t would become huge and cut nothing;
        // it now yields no documents.
        const auto n = static_cast<size_t>(std::max<std::int64_t>(0, *q.limit));
        if (out.size() > n) {
            // Keeps the tail, still in query order: with five matches and a limit of 2, the first
            // three are erased.
            if (q.limitToLast)
                out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(n));
            else
                out.resize(n);
        }
    }
    return out;
}

// The match is exact and case-sensitive; any other text throws "invalid-argument".
Op parseOp(const QString& text) {
    if (text == QLatin1String("==")) return Op::Equal;
    if (text == QLatin1String("!=")) return Op::NotEqual;
    if (text == QLatin1String("<")) return Op::Less;
    if (text == QLatin1String("<=")) return Op::LessOrEqual;
    if (text == QLatin1String(">")) return Op::Greater;
    if (text == QLatin1String(">=")) return Op::GreaterOrEqual;
    if (text == QLatin1String("in")) return Op::In;
    if (text == QLatin1String("not-in")) return Op::NotIn;
    if (text == QLatin1String("array-contains")) return Op::ArrayContains;
    if (text == QLatin1String("array-contains-any")) return Op::ArrayContainsAny;
    invalid(QStringLiteral("Unknown filter operator \"%1\"").arg(text));
}

}  // namespace store::detail

namespace store {
// The detail:: qualifier matters: an unqualified call here would find this function and recurse.
Op parseOp(const QString& text) { return detail::parseOp(text); }
}  // namespace store
