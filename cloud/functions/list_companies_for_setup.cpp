// "listCompaniesForSetup": every company a till can be paired with, by name. Callable
// before anyone signs in.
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
    call.args.object();  // any data is accepted, but it must be an object when given
    const store::QuerySnapshot snap =
        co_await call.services->db().collection(QStringLiteral("companies")).get(store::Source::Server);
    std::vector<Choice> choices;
    for (const auto& doc : snap.docs) choices.push_back({doc.id(), textOr(doc.data(), QStringLiteral("name"), doc.id())});
    std::stable_sort(choices.begin(), choices.end(), [](const Choice& a, const Choice& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    QJsonArray companies;
    for (const auto& c : choices)
        companies.append(QJsonObject{{QStringLiteral("id"), c.id}, {QStringLiteral("name"), c.name}});
    co_return QJsonObject{{QStringLiteral("companies"), companies}};
}

}  // namespace

void register_list_companies_for_setup(FunctionRegistry& registry) {
    registry.add({QStringLiteral("listCompaniesForSetup"), Access::Public, &run});
}

}  // namespace cloud::functions
