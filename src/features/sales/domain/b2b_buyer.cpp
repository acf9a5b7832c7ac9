/*
 * Converts a buyer between the struct and its map forms. fromMap and toMap share the same five
 * keys, so what one writes the other reads back, and a renamed key must change in both.
 * toVantriBuyer is one-way: it uses other keys, and no code here reads them.
 */
#include "features/sales/domain/b2b_buyer.h"

#include "features/sales/domain/field_reader.h"

namespace tolv {

B2bBuyer B2bBuyer::fromMap(const store::Map& m) {
    const FieldReader r(m, QStringLiteral("B2bBuyer"));
    B2bBuyer b;
    b.nipt = r.text(QStringLiteral("nipt"));
    b.name = r.text(QStringLiteral("name"));
    b.address = r.text(QStringLiteral("address"));
    b.town = r.text(QStringLiteral("town"));
    b.country = r.text(QStringLiteral("country"));
    return b;
}

store::Map B2bBuyer::toMap() const {
    return {
        {QStringLiteral("nipt"), nipt},
        {QStringLiteral("name"), name},
        {QStringLiteral("address"), address},
        {QStringLiteral("town"), town},
        {QStringLiteral("country"), country},
    };
}

// The tax number goes out as the buyer's id without a check, so an empty nipt is sent empty.
store::Map B2bBuyer::toVantriBuyer() const {
    // Only an empty country falls back to Albania; a blank one is sent as it is.
    return {
        {QStringLiteral("buyerIDType"), QStringLiteral("NUIS")},
        {QStringLiteral("buyerIDNum"), nipt},
        {QStringLiteral("buyerName"), name},
        {QStringLiteral("buyerAddress"), address},
        {QStringLiteral("buyerTown"), town},
        {QStringLiteral("buyerCountry"), country.isEmpty() ? QStringLiteral("ALB") : country},
        {QStringLiteral("buyerCountryCode"), QStringLiteral("AL")},
    };
}

}  // namespace tolv
