// "upsertB2bCustomer" {"companyId", "businessUnitId", "nipt", "name", "address", "town",
// "country"}: stores a B2B buyer in the company's "B2B_CUSTOMERS", under its tax number,
// so that the buyer picker finds it next time.
#include <QRegularExpression>

#include "cloud/server/call_status.h"
#include "cloud/server/cloud_services.h"
#include "cloud/server/documents.h"
#include "cloud/server/fiscal_args.h"
#include "cloud/server/fiscal_calls.h"

namespace cloud::functions {
namespace {

// Validates all the arguments first, then checks the caller and the business unit, and writes the
// customer last. The business unit serves only for those checks: the record belongs to the
// company, so its units share it.
async::Future<QJsonObject> run(Call call) {
    // Static, so the pattern is built once. The anchors make it cover the whole value:
    // "A12345678B" passes, "a12345678b" and "A1234567B" do not.
    static const QRegularExpression niptShape(QStringLiteral("^[A-Z][0-9]{8}[A-Z]$"));
    const QString companyId = fiscal::requireId(call.args, QStringLiteral("companyId"));
    const QString businessUnitId = fiscal::requireId(call.args, QStringLiteral("businessUnitId"));
    const QString nipt = call.args.requireString(QStringLiteral("nipt"));
    if (!niptShape.match(nipt).hasMatch())
        throw CallError(Status::InvalidArgument,
                        QStringLiteral("Argument \"nipt\" must be a tax number: a capital letter, 8 digits and a capital letter."));
    const QString name = fiscal::requireText(call.args, QStringLiteral("name"), 200);
    // Trimming is only for this test; a name of nothing but spaces is refused, yet an accepted
    // name is stored with its outer spaces.
    if (name.trimmed().isEmpty()) throw CallError(Status::InvalidArgument, QStringLiteral("Argument \"name\" must not be empty."));
    const store::Map buyer{{"nipt", nipt},
                           {"name", name},
                           {"address", fiscal::requireText(call.args, QStringLiteral("address"), 200)},
                           {"town", fiscal::requireText(call.args, QStringLiteral("town"), 100)},
                           {"country", fiscal::requireText(call.args, QStringLiteral("country"), 100)}};

    CloudServices& services = *call.services;
    co_await fiscal::requireOperatorOf(services, call.user->uid, companyId, businessUnitId);
    co_await requireBusinessUnit(services.db(), companyId, businessUnitId);
    store::Map doc = buyer;
    doc.insert(QStringLiteral("updatedAt"), store::Value::serverTimestamp());
    // The tax number is the document id, so saving the same buyer again writes to the same
    // document instead of adding a duplicate.
    co_await companyDoc(services.db(), companyId).collection(QStringLiteral("B2B_CUSTOMERS")).doc(nipt).set(doc);
    co_return QJsonObject{{QStringLiteral("nipt"), nipt}};
}

}  // namespace

void register_upsert_b2b_customer(FunctionRegistry& registry) {
    registry.add({QStringLiteral("upsertB2bCustomer"), Access::SignedInUser, &run});
}

}  // namespace cloud::functions
