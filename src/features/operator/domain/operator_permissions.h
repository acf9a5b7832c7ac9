#pragma once
// The signed-in operator's rights, read from companies/{companyId}/users/{uid}.
#include <QMap>
#include <QSet>
#include <QString>
#include <stdexcept>

#include "platform/store/value.h"

namespace store {
class DocumentSnapshot;
}

namespace tolv {

// A user document field of the wrong kind.
class PermissionsFormatError : public std::runtime_error {
public:
    explicit PermissionsFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct OperatorPermissions {
    bool canApplyDiscounts = false;
    bool canVoidInvoices = false;
    bool canSkipFiscalization = true;
    bool canCancelOrders = true;
    // Business unit id -> the zones the operator may serve there. A business unit without
    // an entry allows every zone; a set is never empty.
    QMap<QString, QSet<QString>> allowedZoneIds;

    // All defaults: what a till without a pairing or a signed-in operator uses, and what
    // a user document that does not exist gives.
    static const OperatorPermissions& defaults();
    // While the document has not been read (or could not be): the defaults, except that
    // skipping fiscalisation and cancelling orders are refused until the document says so.
    static const OperatorPermissions& whileUnknown();

    // The document's data; nullptr (no document) gives defaults(). Throws
    // PermissionsFormatError for a field of the wrong kind.
    static OperatorPermissions fromData(const store::Map* data);
    static OperatorPermissions fromDoc(const store::DocumentSnapshot& snapshot);

    // Whether the operator may serve zoneId in businessUnitId.
    bool allowsZone(const QString& businessUnitId, const QString& zoneId) const;

    bool operator==(const OperatorPermissions&) const = default;
};

}  // namespace tolv
