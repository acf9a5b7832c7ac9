#pragma once
// A query as SQL over the index table: one join per queried field (a document has one
// value row per indexed field, so joins never repeat a document), filters and cursors
// as key comparisons, the order as the keys' order. Values only ever go in as bound
// parameters; the text is built from fixed pieces.
//
// _store_index(parent, field, key, id): field is indexColumn()'s text, key the value's
// indexKey(); array-contains uses a column of its own with one row per distinct element.
#include <QByteArray>
#include <QString>
#include <string>
#include <variant>
#include <vector>

#include "platform/store/internal/query_shape.h"

namespace store::detail {

using SqlArg = std::variant<QString, qint64, QByteArray>;

struct SqlQuery {
    std::string text;
    std::vector<SqlArg> args;
    bool reversed = false;  // limitToLast: the rows come last first
};

struct IndexedField {
    QString column;
    FieldPath path;
    bool elements = false;  // one row per distinct element of a list
};

QString indexColumn(const FieldPath& path, bool elements);
// The inverse of indexColumn(); nullopt for text it did not make.
std::optional<IndexedField> parseIndexColumn(const QString& column);
// The last segment of a collection path: queries of one group share its indexes.
QString collectionGroup(const QString& collectionPath);

// The indexes a query reads.
std::vector<IndexedField> indexesFor(const QueryShape& q);
// Those of them not in have (the group's indexed fields; nullptr: none).
std::vector<IndexedField> missingIndexes(const QueryShape& q, const std::vector<IndexedField>* have);
// A document's index keys for one field: none without the field, one per distinct
// element for an element index.
std::vector<QByteArray> indexKeysOf(const Map& data, const IndexedField& field);
// SELECT d.id, d.version, d.body ... in the query's order (count: SELECT count(*)).
SqlQuery buildQuerySql(const QueryShape& q, bool count);

}  // namespace store::detail
