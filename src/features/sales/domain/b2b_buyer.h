#pragma once
// The buyer of an electronic invoice, identified by its tax number.
#include <QString>

#include "platform/store/value.h"

namespace tolv {

struct B2bBuyer {
    QString nipt;  // tax number
    QString name;
    QString address;
    QString town;
    QString country;

    static B2bBuyer fromMap(const store::Map& m);  // throws RecordFormatError
    store::Map toMap() const;                       // "nipt", "name", "address", "town", "country"
    // The buyer as the fiscal functions take it ("buyer" argument).
    store::Map toVantriBuyer() const;

    bool operator==(const B2bBuyer&) const = default;
};

}  // namespace tolv
