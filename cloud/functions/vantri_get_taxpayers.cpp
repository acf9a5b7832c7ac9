// "vantriGetTaxpayers" {"companyId", "businessUnitId", "searchTerm"}: the e-invoicing
// service's taxpayer register, searched by tax number prefix or name, answered as
// {"taxpayers": [{"Tin", "Name", "Address", "Town", "Country"}]}.
#include <QJsonArray>

#include "cloud/server/call_status.h"
#include "cloud/server/cloud_services.h"
#include "cloud/server/documents.h"
#include "cloud/server/fiscal_args.h"
#include "cloud/server/fiscal_calls.h"

namespace cloud::functions {
namespace {

// Answers a register search for a signed-in operator. run cleans up the search term, checks the
// caller and the business unit, and only then turns to the e-invoicing service, so a refused call
// never gets that far. This constant is the limit passed with each search.
constexpr int kMaxTaxpayers = 20;

async::Future<QJsonObject> run(Call call) {
    const QString companyId = fiscal::requireId(call.args, QStringLiteral("companyId"));
    const QString businessUnitId = fiscal::requireId(call.args, QStringLiteral("businessUnitId"));
    // Outer spaces would spoil a prefix search, so " A12 " is searched as "A12"; a term of spaces
    // only ends up empty and is refused below.
    const QString term = fiscal::requireText(call.args, QStringLiteral("searchTerm"), 64).trimmed();
    if (term.isEmpty()) throw CallError(Status::InvalidArgument, QStringLiteral("Argument \"searchTerm\" must not be empty."));

    CloudServices& services = *call.services;
    co_await fiscal::requireOperatorOf(services, call.user->uid, companyId, businessUnitId);
    co_await requireBusinessUnit(services.db(), companyId, businessUnitId);
    // Awaited before the search, so a failure thrown here ends the call before findTaxpayers runs.
    co_await services.einvoicing().reach();
    // Stays an empty array when nothing matches, so the caller gets an empty list and not an
    // error.
    QJsonArray taxpayers;
    for (const Taxpayer& t : services.einvoicing().findTaxpayers(term, kMaxTaxpayers))
        taxpayers.append(QJsonObject{{QStringLiteral("Tin"), t.tin},
                                     {QStringLiteral("Name"), t.name},
                                     {QStringLiteral("Address"), t.address},
                                     {QStringLiteral("Town"), t.town},
                                     {QStringLiteral("Country"), t.country}});
    co_return QJsonObject{{QStringLiteral("taxpayers"), taxpayers}};
}

}  // namespace

void register_vantri_get_taxpayers(FunctionRegistry& registry) {
    registry.add({QStringLiteral("vantriGetTaxpayers"), Access::SignedInUser, &run});
}

}  // namespace cloud::functions
