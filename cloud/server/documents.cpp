/*
 * Builds the store references for a company, its business units and its users, and loads the first
 * two for callers that need them to exist. The unit and user references are built through
 * companyDoc, so the company id is checked before it becomes part of a path. The two coroutines
 * read from the server and turn a missing document into a CallError, while the listing helper only
 * reshapes a snapshot already fetched.
 */
#include "cloud/server/documents.h"

#include <QJsonObject>
#include <algorithm>
#include <vector>

#include "cloud/server/call_status.h"

namespace cloud {
namespace {

// Ids come from callers; a slash would address another document.
void checkId(const QString& id, const char* what) {
    // The dots are compared with the whole id: "a.b" passes, ".." does not.
    if (id.contains(QLatin1Char('/')) || id == QLatin1String(".") || id == QLatin1String(".."))
        throw CallError(Status::InvalidArgument, QStringLiteral("Invalid %1.").arg(QLatin1String(what)));
}

}  // namespace

store::DocumentReference companyDoc(const store::Database& db, const QString& companyId) {
    checkId(companyId, "company id");
    return db.collection(QStringLiteral("companies")).doc(companyId);
}

store::DocumentReference businessUnitDoc(const store::Database& db, const QString& companyId,
                                         const QString& businessUnitId) {
    // Runs before companyDoc checks the company id, so when both are malformed the error names the
    // business unit.
    checkId(businessUnitId, "business unit id");
    return companyDoc(db, companyId).collection(QStringLiteral("businessUnits")).doc(businessUnitId);
}

store::CollectionReference usersCollection(const store::Database& db, const QString& companyId) {
    return companyDoc(db, companyId).collection(QStringLiteral("users"));
}

QString textOr(const store::Map& data, const QString& key, const QString& fallback) {
    const store::Value& v = data.value(key);
    if (!v.isString() || v.toString().trimmed().isEmpty()) return fallback;
    // Trimming only decides what is blank; " Bar " comes back with its spaces.
    return v.toString();
}

QJsonArray setupChoicesByName(const store::QuerySnapshot& snap) {
    struct Choice {
        QString id;
        QString name;
    };
    std::vector<Choice> choices;
    for (const auto& doc : snap.docs) choices.push_back({doc.id(), textOr(doc.data(), QStringLiteral("name"), doc.id())});
    // Stable, so names that differ only in case, such as "bar" and "Bar", keep the snapshot's
    // order.
    std::stable_sort(choices.begin(), choices.end(), [](const Choice& a, const Choice& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    QJsonArray out;
    for (const auto& c : choices) out.append(QJsonObject{{QStringLiteral("id"), c.id}, {QStringLiteral("name"), c.name}});
    return out;
}

// The parameters are taken by value because the coroutine frame must own them across co_await; a
// reference to a caller's temporary could dangle by then.
async::Future<store::DocumentSnapshot> requireCompany(store::Database db, QString companyId) {
    store::DocumentSnapshot snap = co_await companyDoc(db, companyId).get(store::Source::Server);
    if (!snap.exists()) throw CallError(Status::NotFound, QStringLiteral("Company not found."));
    co_return snap;
}

async::Future<store::DocumentSnapshot> requireBusinessUnit(store::Database db, QString companyId,
                                                           QString businessUnitId) {
    // Awaited first, so a missing company is reported as such and the unit is not read. The
    // returned snapshot is not needed here.
    co_await requireCompany(db, companyId);
    store::DocumentSnapshot snap =
        co_await businessUnitDoc(db, companyId, businessUnitId).get(store::Source::Server);
    if (!snap.exists()) throw CallError(Status::NotFound, QStringLiteral("Business unit not found."));
    co_return snap;
}

}  // namespace cloud
