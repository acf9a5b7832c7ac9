#pragma once
// The stored form of a document body: a compact binary tree of tagged values. Decoding
// checks every length, so a damaged body fails with "internal" instead of reading past
// its end.
#include <QByteArray>

#include "platform/store/value.h"

namespace store::detail {

QByteArray encodeDocument(const Map& data);
Map decodeDocument(const char* data, qsizetype size);  // throws StoreException "internal"
inline Map decodeDocument(const QByteArray& body) { return decodeDocument(body.constData(), body.size()); }

}  // namespace store::detail
