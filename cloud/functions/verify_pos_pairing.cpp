// "verifyPosPairing" {"companyId", "businessUnitId", "password"}: proves a till may pair
// with the business unit. Wrong passwords count towards the business unit's lock-out.
#include "cloud/server/call_status.h"
#include "cloud/server/cloud_services.h"
#include "cloud/server/documents.h"
#include "cloud/server/function_registry.h"
#include "cloud/server/pairing_secrets.h"

namespace cloud::functions {
namespace {

async::Future<QJsonObject> run(Call call) {
    const QString companyId = call.args.requireString(QStringLiteral("companyId"));
    const QString businessUnitId = call.args.requireString(QStringLiteral("businessUnitId"));
    const QString password = call.args.requireString(QStringLiteral("password"));
    co_await requireBusinessUnit(call.services->db(), companyId, businessUnitId);

    const PairingSecrets::Verdict verdict = co_await call.services->pairing().verify(companyId, businessUnitId, password);
    switch (verdict) {
    case PairingSecrets::Verdict::Accepted:
        co_return QJsonObject{{QStringLiteral("paired"), true}};
    case PairingSecrets::Verdict::Wrong:
        // The setup screen also recognises "pasakte" in the message.
        throw CallError(Status::PermissionDenied, QStringLiteral("Fjalekalimi i njesise eshte i pasakte."));
    case PairingSecrets::Verdict::LockedOut:
        throw CallError(Status::ResourceExhausted,
                        QStringLiteral("Shume tentativa te gabuara. Provoni perseri pas 15 minutash."));
    case PairingSecrets::Verdict::NotConfigured:
        break;
    }
    throw CallError(Status::FailedPrecondition, QStringLiteral("This business unit has no pairing password yet."));
}

}  // namespace

void register_verify_pos_pairing(FunctionRegistry& registry) {
    registry.add({QStringLiteral("verifyPosPairing"), Access::Public, &run});
}

}  // namespace cloud::functions
