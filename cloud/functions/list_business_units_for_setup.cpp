// "listBusinessUnitsForSetup" {"companyId"}: the company's business units, by name.
// Callable before anyone signs in.
#include "cloud/server/cloud_services.h"
#include "cloud/server/documents.h"
#include "cloud/server/function_registry.h"

namespace cloud::functions {
namespace {

// Checks that the company is there before listing its units, so an unknown company id does not
// pass for a company without units.
async::Future<QJsonObject> run(Call call) {
    const QString companyId = call.args.requireString(QStringLiteral("companyId"));
    store::Database db = call.services->db();
    co_await requireCompany(db, companyId);
    // Asks for the server's data explicitly rather than leaving the source to the default.
    const store::QuerySnapshot snap =
        co_await companyDoc(db, companyId).collection(QStringLiteral("businessUnits")).get(store::Source::Server);
    co_return QJsonObject{{QStringLiteral("businessUnits"), setupChoicesByName(snap)}};
}

}  // namespace

// Public access means run has to work without a signed-in user, so it must not rely on call.user.
void register_list_business_units_for_setup(FunctionRegistry& registry) {
    registry.add({QStringLiteral("listBusinessUnitsForSetup"), Access::Public, &run});
}

}  // namespace cloud::functions
