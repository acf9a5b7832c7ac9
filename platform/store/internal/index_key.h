#pragma once
// Index keys: a value as bytes whose plain byte order (memcmp, then length, as SQLite
// compares blobs) is the store's cross-kind order, compare() in value.h. Equal values
// get equal keys (1 and 1.0, NaN and NaN, maps whatever their key order), so an
// equality is a key lookup and a range is a key range.
//
// Each key starts with its kind's tag byte, so that the keys of one kind (numbers,
// texts, ...) are one range: kindRange() gives its bounds for the range filters, which
// never cross kinds.
#include <QByteArray>

#include "platform/store/value.h"

namespace store::detail {

QByteArray indexKey(const Value& v);

// [low, high): every key of v's kind class (ints and doubles together).
struct KeyRange {
    QByteArray low, high;
};
KeyRange kindRange(const Value& v);

// A rough count of the heap and inline bytes a decoded value takes, for the memory
// budget of the cache.
qsizetype decodedSize(const Map& m);

}  // namespace store::detail
