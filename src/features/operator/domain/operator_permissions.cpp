/*
 * Turns the fields of a user document into an OperatorPermissions value and answers zone questions
 * from it. fromDoc hands the data, or nullptr for a document that does not exist, to fromData,
 * which starts from the struct's member defaults and overwrites what the document states. A field
 * of the wrong kind throws out of the whole read, so no half-filled record is returned. defaults()
 * and whileUnknown() each build one shared constant on first use.
 */
#include "features/operator/domain/operator_permissions.h"

#include <QLocale>

#include "platform/store/snapshot.h"

namespace tolv {
namespace {

// A missing key and an explicit null both keep the fallback. fromData passes the member's current
// value, so the defaults stay written once, in the struct.
bool readFlag(const store::Map& data, const QString& key, bool fallback) {
    const store::Value* v = data.find(key);
    if (!v || v->isNull()) return fallback;
    if (!v->isBool()) throw PermissionsFormatError(QStringLiteral("\"%1\" must be a truth value").arg(key));
    return v->toBool();
}

// Zone ids are texts in the documents, but a number written by hand reads as its decimal text.
QString textForm(const store::Value& v) {
    switch (v.type()) {
    case store::Type::String: return v.toString();
    case store::Type::Int: return QString::number(v.toInt());
    // The shortest form drops a needless fraction: 2.0 gives "2", the same id as the integer 2,
    // while 2.5 gives "2.5".
    case store::Type::Double: return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case store::Type::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case store::Type::Null: return QStringLiteral("null");
    default: throw PermissionsFormatError(QStringLiteral("a zone id must be a text or a number"));
    }
}

OperatorPermissions makeWhileUnknown() {
    OperatorPermissions p;
    p.canSkipFiscalization = false;
    p.canCancelOrders = false;
    return p;
}

}  // namespace

const OperatorPermissions& OperatorPermissions::defaults() {
    static const OperatorPermissions d;
    return d;
}

const OperatorPermissions& OperatorPermissions::whileUnknown() {
    static const OperatorPermissions u = makeWhileUnknown();
    return u;
}

OperatorPermissions OperatorPermissions::fromData(const store::Map* data) {
    if (!data) return defaults();
    OperatorPermissions p;
    p.canApplyDiscounts = readFlag(*data, QStringLiteral("canApplyDiscounts"), p.canApplyDiscounts);
    p.canVoidInvoices = readFlag(*data, QStringLiteral("canVoidInvoices"), p.canVoidInvoices);
    p.canSkipFiscalization = readFlag(*data, QStringLiteral("canSkipFiscalization"), p.canSkipFiscalization);
    p.canCancelOrders = readFlag(*data, QStringLiteral("canCancelOrders"), p.canCancelOrders);
    const store::Value* zones = data->find(QStringLiteral("allowedZoneIds"));
    if (zones && !zones->isNull()) {
        if (!zones->isMap()) throw PermissionsFormatError(QStringLiteral("\"allowedZoneIds\" must be a map"));
        for (const auto& [businessUnitId, list] : zones->toMap()) {
            // An entry that is not a list, or is an empty one, is skipped rather than stored, so
            // allowsZone finds no entry and lets every zone through there. A stored empty set
            // would refuse every zone instead.
            if (!list.isList() || list.toList().empty()) continue;
            QSet<QString> ids;
            for (const store::Value& zone : list.toList()) ids.insert(textForm(zone));
            p.allowedZoneIds.insert(businessUnitId, ids);
        }
    }
    return p;
}

OperatorPermissions OperatorPermissions::fromDoc(const store::DocumentSnapshot& snapshot) {
    return fromData(snapshot.exists() ? &snapshot.data() : nullptr);
}

bool OperatorPermissions::allowsZone(const QString& businessUnitId, const QString& zoneId) const {
    const auto it = allowedZoneIds.constFind(businessUnitId);
    return it == allowedZoneIds.constEnd() || it->contains(zoneId);
}

}  // namespace tolv
