/*
 * Turns a QueryShape into one SELECT with bound arguments, and makes the column names and keys
 * that the statement reads. Builder grows the WHERE text and the argument list in step: SQLite
 * fills the question marks from left to right, so arguments must be added in the order their marks
 * appear. Filters come first, then the order, the cursors and the limit. indexesFor() has to name
 * the same index columns that Builder reads, because an index that was not built has no rows and
 * the query would find nothing.
 */
#include "platform/store/internal/sql_query.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/store/internal/index_key.h"

namespace store::detail {
namespace {

constexpr QChar kSeparator(0x1f);

class Builder {
public:
    explicit Builder(const QueryShape& q) : q_(q) {}

    SqlQuery build(bool count) {
        where_ += "d.parent = ?";
        out_.args.emplace_back(q_.collection);
        for (const auto& f : q_.filters) addFilter(f);
        const auto& order = q_.order();
        std::string orderBy;
        // For limitToLast each direction is turned round, so that LIMIT cuts from the far end: ids
        // a, b, c, d with a limit of 2 give d, c, and reversed tells the caller to hand them out
        // as c, d.
        const bool reverse = q_.limitToLast;
        // Makes the join for each ordered field that no filter has joined yet. This has to come
        // before addBound(): compareTo() adds its value before it asks for the alias, and a join
        // made at that moment would put its arguments in the wrong place.
        for (const auto& o : order) {
            if (!orderBy.empty()) orderBy += ", ";
            orderBy += o.field.isDocumentId() ? idColumn() : valueAlias(o.field) + ".key";
            if (o.descending != reverse) orderBy += " DESC";
        }
        if (q_.start) addBound(*q_.start, true);
        if (q_.end) addBound(*q_.end, false);

        std::string sql = count ? "SELECT count(*) FROM " : "SELECT d.id, d.version, d.body FROM ";
        // count(*) yields a single row, so a LIMIT beside it would cut nothing; the limit goes
        // into a subquery whose rows are then counted.
        if (count && q_.limit) sql = "SELECT count(*) FROM (SELECT 1 FROM ";
        // The join order is fixed (CROSS JOIN): a field compared for equality leads, as it
        // is the narrowest; else the first ordered field, whose rows come in order.
        std::vector<std::string> from;
        for (const auto& j : joins_)
            if (driving_.count(j)) from.push_back(j);
        for (const auto& j : joins_)
            if (!driving_.count(j)) from.push_back(j);
        for (const auto& j : from) sql += "_store_index " + j + " CROSS JOIN ";
        sql += "_store_documents d";
        sql += " WHERE " + where_;
        if (!count) sql += " ORDER BY " + orderBy;
        if (q_.limit) {
            sql += " LIMIT ?";
            out_.args.emplace_back(qint64{*q_.limit});
        }
        if (count && q_.limit) sql += ") AS limited";
        out_.text = std::move(sql);
        out_.reversed = reverse && !count;
        return std::move(out_);
    }

private:
    // The id of the first joined index row when there is one: its primary key then
    // orders the rows of one key by id, so an equality with the default order sorts nothing.
    std::string idColumn() const {
        if (joins_.empty()) return "d.id";
        for (const auto& j : joins_)
            if (driving_.count(j)) return j + ".id";
        return joins_.front() + ".id";
    }

    // Parent and field are fixed, which leaves the rows of this join sorted by key and then id, as
    // in the table's primary key. It is an inner join, so a document without the field drops out.
    std::string join(const QString& column) {
        const std::string alias = "j" + std::to_string(joins_.size());
        joins_.push_back(alias);
        where_ += " AND " + alias + ".parent = ? AND " + alias + ".field = ? AND " + alias + ".id = d.id";
        out_.args.emplace_back(q_.collection);
        out_.args.emplace_back(column);
        return alias;
    }

    // Filters, orders and cursors on one field share a join, so >= 3 and < 9 test the same row.
    // The returned reference survives later additions, as std::map does not move its entries.
    const std::string& valueAlias(const FieldPath& f) {
        const QString column = indexColumn(f, false);
        auto it = values_.find(column);
        if (it == values_.end()) it = values_.emplace(column, join(column)).first;
        return it->second;
    }

    void param(const Value& v) { out_.args.emplace_back(indexKey(v)); }

    // Adds one mark and one argument per value. An empty list gives (), which SQLite accepts: IN
    // () matches nothing and NOT IN () everything.
    std::string keyList(const List& values) {
        std::string s = "(";
        for (size_t i = 0; i < values.size(); ++i) {
            s += i ? ", ?" : "?";
            param(values[i]);
        }
        return s + ")";
    }

    void addFilter(const Filter& f) {
        if (f.field.isDocumentId()) return addIdFilter(f);
        if (f.op == Op::ArrayContains) {
            const std::string a = join(indexColumn(f.field, true));
            driving_.insert(a);
            where_ += " AND " + a + ".key = ?";
            param(f.value);
            return;
        }
        // EXISTS instead of a join: a document that holds two of the listed values would otherwise
        // come back twice.
        if (f.op == Op::ArrayContainsAny) {
            where_ += " AND EXISTS (SELECT 1 FROM _store_index x WHERE x.parent = ? AND x.field = ? AND x.key IN ";
            out_.args.emplace_back(q_.collection);
            out_.args.emplace_back(indexColumn(f.field, true));
            where_ += keyList(f.value.toList()) + " AND x.id = d.id)";
            return;
        }
        if (f.op == Op::NotIn && containsNull(f.value.toList())) {
            where_ += " AND FALSE";
            return;
        }
        const std::string& alias = valueAlias(f.field);
        if (f.op == Op::Equal || f.op == Op::In) driving_.insert(alias);
        const std::string key = alias + ".key";
        // A range is closed on its open side by the limit of the value's own kind: x < 5 becomes
        // key >= kind.low AND key < the key of 5. The limit's mark comes first, hence its argument
        // is added before param() adds the value.
        const KeyRange kind = kindRange(f.value);
        switch (f.op) {
        case Op::Equal: where_ += " AND " + key + " = ?"; break;
        case Op::NotEqual: where_ += " AND " + key + " <> ?"; break;
        case Op::Less:
        case Op::LessOrEqual:
            where_ += " AND " + key + " >= ?";
            out_.args.emplace_back(kind.low);
            where_ += " AND " + key + (f.op == Op::Less ? " < ?" : " <= ?");
            break;
        case Op::Greater:
        case Op::GreaterOrEqual:
            where_ += " AND " + key + " < ?";
            out_.args.emplace_back(kind.high);
            where_ += " AND " + key + (f.op == Op::Greater ? " > ?" : " >= ?");
            break;
        // Returns here because keyList() has already bound the values; param() below would add one
        // argument too many.
        case Op::In: where_ += " AND " + key + " IN " + keyList(f.value.toList()); return;
        case Op::NotIn: where_ += " AND " + key + " NOT IN " + keyList(f.value.toList()); return;
        default: return;
        }
        param(f.value);
    }

    static bool containsNull(const List& l) {
        for (const auto& v : l)
            if (v.isNull()) return true;
        return false;
    }

    void addIdFilter(const Filter& f) {
        auto text = [&](const Value& v) { out_.args.emplace_back(v.toString()); };
        auto textList = [&](const List& l) {
            std::string s = "(";
            for (size_t i = 0; i < l.size(); ++i) {
                s += i ? ", ?" : "?";
                text(l[i]);
            }
            return s + ")";
        };
        switch (f.op) {
        case Op::Equal: where_ += " AND d.id = ?"; break;
        case Op::NotEqual: where_ += " AND d.id <> ?"; break;
        case Op::Less: where_ += " AND d.id < ?"; break;
        case Op::LessOrEqual: where_ += " AND d.id <= ?"; break;
        case Op::Greater: where_ += " AND d.id > ?"; break;
        case Op::GreaterOrEqual: where_ += " AND d.id >= ?"; break;
        case Op::In: where_ += " AND d.id IN " + textList(f.value.toList()); return;
        case Op::NotIn: where_ += " AND d.id NOT IN " + textList(f.value.toList()); return;
        default: where_ += " AND FALSE"; return;  // an id is never a list
        }
        text(f.value);
    }

    // One comparison of an ordered field against a cursor value, as SQL: rel is "<",
    // "=" or ">" in the field's own (ascending) sense.
    std::string compareTo(const OrderBy& o, const Value& v, const char* rel) {
        if (o.field.isDocumentId()) {
            if (!v.isString()) {
                // Every id is text: the relation is the same for all documents.
                const int c = compare(Value(QString()), v);
                const bool holds = rel[0] == '=' ? c == 0 : (rel[0] == '<' ? c < 0 : c > 0);
                return holds ? "TRUE" : "FALSE";
            }
            out_.args.emplace_back(v.toString());
            return "d.id " + std::string(rel) + " ?";
        }
        param(v);
        return valueAlias(o.field) + ".key " + rel + " ?";
    }

    // start: documents at or after the cursor in the query's order; else at or before.
    void addBound(const Bound& b, bool start) {
        const auto& order = q_.order();
        std::string any;
        // Spells out a comparison over several fields. With a ascending, b descending and a start
        // at (1, 2) the terms are (a > 1) OR (a = 1 AND b < 2) OR (a = 1 AND b = 2), which bind 1,
        // 1, 2, 1, 2. The last term is left out when the bound is not inclusive. There may be no
        // more values than orders, since order[i] is read by position.
        for (size_t i = 0; i <= b.values.size(); ++i) {
            const bool last = i == b.values.size();
            if (last && !b.inclusive) break;
            std::string term;
            for (size_t j = 0; j < i; ++j) term += (j ? " AND " : "") + compareTo(order[j], b.values[j], "=");
            if (!last) {
                // True for a start on an ascending field or an end on a descending one. The
                // query's own order counts here, also under limitToLast.
                const bool after = start != order[i].descending;
                term += (i ? " AND " : "") + compareTo(order[i], b.values[i], after ? ">" : "<");
            }
            // Only an inclusive bound without values has an empty term, and it lets everything
            // through; an exclusive one becomes FALSE below.
            if (term.empty()) term = "TRUE";
            any += (any.empty() ? "(" : " OR (") + term + ")";
        }
        where_ += " AND (" + (any.empty() ? std::string("FALSE") : any) + ")";
    }

    const QueryShape& q_;
    SqlQuery out_;
    std::string where_;
    std::vector<std::string> joins_;
    std::set<std::string> driving_;  // joined for an equality: they lead the join order
    std::map<QString, std::string> values_;
};

}  // namespace

// The path x.y becomes v, x, y joined by the separator, or a, x, y for its elements, so both can
// be indexed side by side.
QString indexColumn(const FieldPath& path, bool elements) {
    QString s = elements ? QStringLiteral("a") : QStringLiteral("v");
    for (const auto& seg : path.segments()) s += kSeparator + seg;
    return s;
}

std::optional<IndexedField> parseIndexColumn(const QString& column) {
    if (column.size() < 2 || column.at(1) != kSeparator) return std::nullopt;
    const QChar kind = column.at(0);
    if (kind != QLatin1Char('a') && kind != QLatin1Char('v')) return std::nullopt;
    std::vector<QString> segments;
    for (const auto& s : column.mid(2).split(kSeparator)) segments.push_back(s);
    try {
        return IndexedField{column, FieldPath(std::move(segments)), kind == QLatin1Char('a')};
    } catch (...) {
        return std::nullopt;
    }
}

// shops/1/items gives items. Without a slash lastIndexOf() is -1, and mid(0) keeps the whole path.
QString collectionGroup(const QString& collectionPath) {
    return collectionPath.mid(collectionPath.lastIndexOf(QLatin1Char('/')) + 1);
}

std::vector<IndexedField> indexesFor(const QueryShape& q) {
    std::vector<IndexedField> out;
    auto need = [&](const FieldPath& f, bool elements) {
        if (f.isDocumentId()) return;
        const QString column = indexColumn(f, elements);
        for (const auto& e : out)
            if (e.column == column) return;
        out.push_back(IndexedField{column, f, elements});
    };
    for (const auto& f : q.filters)
        need(f.field, f.op == Op::ArrayContains || f.op == Op::ArrayContainsAny);
    for (const auto& o : q.order()) need(o.field, false);
    return out;
}

std::vector<IndexedField> missingIndexes(const QueryShape& q, const std::vector<IndexedField>* have) {
    std::vector<IndexedField> out;
    for (auto& need : indexesFor(q)) {
        const bool found = have && std::any_of(have->begin(), have->end(),
                                               [&](const IndexedField& f) { return f.column == need.column; });
        if (!found) out.push_back(std::move(need));
    }
    return out;
}

std::vector<QByteArray> indexKeysOf(const Map& data, const IndexedField& field) {
    const Value* v = lookupField(data, field.path);
    if (!v) return {};
    if (!field.elements) return {indexKey(*v)};
    if (!v->isList()) return {};
    // A set, because a list may repeat an element: [1, 2, 1] gives two keys, so array-contains
    // meets one row per document.
    std::set<QByteArray> keys;
    for (const auto& e : v->toList()) keys.insert(indexKey(e));
    return {keys.begin(), keys.end()};
}

SqlQuery buildQuerySql(const QueryShape& q, bool count) { return Builder(q).build(count); }

}  // namespace store::detail
