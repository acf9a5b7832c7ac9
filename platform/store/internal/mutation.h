#pragma once
// What a write does to a document: whole set, merge, update by field paths, delete,
// with the sentinels resolved against the document as it was before the write.
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "platform/store/field_path.h"
#include "platform/store/value.h"

namespace store::detail {

struct Write {
    enum class Kind { Set, Merge, Update, Delete };
    Kind kind = Kind::Set;
    QString parent;  // collection path
    QString id;
    Map data;                                         // Set, Merge
    std::vector<std::pair<FieldPath, Value>> fields;  // Update

    QString path() const { return parent + QLatin1Char('/') + id; }
};

// Checks sentinel placement and field paths before anything is written; throws
// StoreException "invalid-argument".
void validateWrite(const Write& w);

// Turns update data with dotted keys into field paths; throws "invalid-argument" when
// one path is a prefix of another.
std::vector<std::pair<FieldPath, Value>> parseUpdateFields(const Map& data);

// The document after w, or nothing when w deletes it. before is nullptr when the
// document does not exist; an update of a missing document throws "not-found".
std::optional<Map> applyWrite(const Write& w, const Map* before, Timestamp now);

}  // namespace store::detail
