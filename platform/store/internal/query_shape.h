#pragma once
// A query as data, and the pure functions that decide which documents it matches and
// in which order. Kept free of SQLite so that the rules are tested on their own.
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/store/field_path.h"
#include "platform/store/types.h"
#include "platform/store/value.h"

namespace store::detail {

struct DocRecord {
    QString id;
    std::shared_ptr<const Map> data;
    std::int64_t version = 0;  // the change sequence of its last write
    qsizetype bytes = 0;       // decoded size (an estimate), for the memory budget
};
using DocPtr = std::shared_ptr<const DocRecord>;

struct Filter {
    FieldPath field;
    Op op;
    Value value;
};

struct OrderBy {
    FieldPath field;
    bool descending = false;
};

struct Bound {
    List values;
    bool inclusive = true;  // startAt / endAt; false for startAfter / endBefore
};

struct QueryShape {
    QString collection;  // the collection's path
    std::vector<Filter> filters;
    std::vector<OrderBy> explicitOrder;
    std::optional<Bound> start, end;
    std::optional<std::int64_t> limit;
    bool limitToLast = false;

    // Checks that adding f keeps the query valid; throws "invalid-argument".
    void addFilter(Filter f);
    void addOrder(OrderBy o);
    // The effective order: explicit orders, the inequality field first when there is
    // no explicit order, then the document id.
    const std::vector<OrderBy>& order() const;
    std::optional<FieldPath> inequalityField() const;
    void validateForRun() const;  // cursors and limitToLast against the order

private:
    mutable std::vector<OrderBy> normalized_;
    mutable bool normalizedValid_ = false;
};

// The value at path in data (the id for the document id), or nullptr when absent.
const Value* lookupField(const Map& data, const FieldPath& path);

// Filters and cursor bounds; a document that lacks an ordered field never matches.
bool matches(const QueryShape& q, const DocRecord& doc);
// The query's order: <0 when a comes first.
int compareInQuery(const QueryShape& q, const DocRecord& a, const DocRecord& b);
// Docs in id order in, the query's result out (filters, order, cursors, limits).
std::vector<DocPtr> runQuery(const QueryShape& q, const std::vector<DocPtr>& docsById);

}  // namespace store::detail
