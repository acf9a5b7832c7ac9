// "listCompaniesForSetup": every company a till can be paired with, by name. Callable
// before anyone signs in.
#include "cloud/server/cloud_services.h"
#include "cloud/server/documents.h"
#include "cloud/server/function_registry.h"

namespace cloud::functions {
namespace {

async::Future<QJsonObject> run(Call call) {
    call.args.object();  // any data is accepted, but it must be an object when given
    const store::QuerySnapshot snap =
        co_await call.services->db().collection(QStringLiteral("companies")).get(store::Source::Server);
    co_return QJsonObject{{QStringLiteral("companies"), setupChoicesByName(snap)}};
}

}  // namespace

void register_list_companies_for_setup(FunctionRegistry& registry) {
    registry.add({QStringLiteral("listCompaniesForSetup"), Access::Public, &run});
}

}  // namespace cloud::functions
