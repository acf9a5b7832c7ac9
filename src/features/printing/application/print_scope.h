#pragma once
// Where this till's printers and print jobs live, and who is printing: the paired
// business unit and the signed-in user. None while either is loading or missing.
#include <QString>
#include <optional>

#include "platform/state/state.h"
#include "platform/store/database.h"

namespace tolv {

struct PrintScope {
    QString companyId;
    QString businessUnitId;
    QString uid;
    QString userName;  // display name, else the uid

    QString businessUnitPath() const {
        return QStringLiteral("companies/%1/businessUnits/%2").arg(companyId, businessUnitId);
    }
    bool operator==(const PrintScope&) const = default;
};

extern const state::Provider<std::optional<PrintScope>> printScopeProvider;

// The scope once the pairing and the sign-in state have loaded.
async::Future<std::optional<PrintScope>> resolvePrintScope(state::ProviderContainer& container);

// The scope's collection under the business unit ("printers", "printJobs").
store::CollectionReference printCollection(const store::Database& db, const PrintScope& scope, const QString& name);

}  // namespace tolv
