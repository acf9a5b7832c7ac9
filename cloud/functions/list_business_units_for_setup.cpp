// "listBusinessUnitsForSetup" {"companyId"}: the company's business units, by name.
// Callable before anyone signs in.
#include <QJsonArray>
#include <algorithm>

#include "cloud/server/cloud_services.h"
#include "cloud/server/documents.h"
#include "cloud/server/function_registry.h"

namespace cloud::functions {
namespace {

struct Choice {
    QString id;
    QString name;
};

async::Future<QJsonObject> run(Call call) {
    const QString companyId = call.args.requireString(QStringLiteral("companyId"));
    store::Database db = call.services->db();
    co_await requireCompany(db, companyId);
    const store::QuerySnapshot snap =
        co_await companyDoc(db, companyId).collection(QStringLiteral("businessUnits")).get(store::Source::Server);
    std::vector<Choice> choices;
    for (const auto& doc : snap.docs) choices.push_back({doc.id(), textOr(doc.data(), QStringLiteral("name"), doc.id())});
    std::stable_sort(choices.begin(), choices.end(), [](const Choice& a, const Choice& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    QJsonArray units;
    for (const auto& c : choices)
        units.append(QJsonObject{{QStringLiteral("id"), c.id}, {QStringLiteral("name"), c.name}});
    co_return QJsonObject{{QStringLiteral("businessUnits"), units}};
}

}  // namespace

void register_list_business_units_for_setup(FunctionRegistry& registry) {
    registry.add({QStringLiteral("listBusinessUnitsForSetup"), Access::Public, &run});
}

}  // namespace cloud::functions
