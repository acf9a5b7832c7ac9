// "listOperatorsForBusinessUnit" {"companyId", "businessUnitId"}: the company's users
// assigned to the business unit (their user document's "businessUnitIds"), by name.
// Callable before anyone signs in: the operator picker lists them to sign one in.
// Users whose account is missing or disabled are left out: they cannot sign in.
#include <QJsonArray>
#include <algorithm>

#include "cloud/server/cloud_services.h"
#include "cloud/server/documents.h"
#include "cloud/server/function_registry.h"

namespace cloud::functions {
namespace {

struct Operator {
    QString uid;
    QString displayName;
    QString email;
};

async::Future<QJsonObject> run(Call call) {
    const QString companyId = call.args.requireString(QStringLiteral("companyId"));
    const QString businessUnitId = call.args.requireString(QStringLiteral("businessUnitId"));
    store::Database db = call.services->db();
    co_await requireBusinessUnit(db, companyId, businessUnitId);

    const store::QuerySnapshot snap =
        co_await usersCollection(db, companyId)
            .where(QStringLiteral("businessUnitIds"), store::Op::ArrayContains, businessUnitId)
            .get(store::Source::Server);
    std::vector<Operator> operators;
    for (const auto& doc : snap.docs) {
        const auto account = call.services->accounts().getUser(doc.id());
        if (!account || account->disabled) continue;
        operators.push_back(
            {doc.id(), textOr(doc.data(), QStringLiteral("displayName"), account->displayName), account->email});
    }
    std::stable_sort(operators.begin(), operators.end(), [](const Operator& a, const Operator& b) {
        const int byName = QString::compare(a.displayName, b.displayName, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a.uid < b.uid;
    });
    QJsonArray list;
    for (const auto& op : operators)
        list.append(QJsonObject{{QStringLiteral("uid"), op.uid},
                                {QStringLiteral("displayName"), op.displayName},
                                {QStringLiteral("email"), op.email}});
    co_return QJsonObject{{QStringLiteral("operators"), list}};
}

}  // namespace

void register_list_operators_for_business_unit(FunctionRegistry& registry) {
    registry.add({QStringLiteral("listOperatorsForBusinessUnit"), Access::Public, &run});
}

}  // namespace cloud::functions
