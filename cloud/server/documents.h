#pragma once
// Where the functions find the company's documents, and small readers for them.
#include <QJsonArray>
#include <QString>

#include "platform/async/future.h"
#include "platform/store/database.h"

namespace cloud {

store::DocumentReference companyDoc(const store::Database& db, const QString& companyId);
store::DocumentReference businessUnitDoc(const store::Database& db, const QString& companyId,
                                         const QString& businessUnitId);
store::CollectionReference usersCollection(const store::Database& db, const QString& companyId);

// The text at key, or fallback when it is absent, not a text or blank.
QString textOr(const store::Map& data, const QString& key, const QString& fallback);

// The set-up choices of a listing: [{"id","name"}] by name (a blank name shows the id).
QJsonArray setupChoicesByName(const store::QuerySnapshot& snap);

// The company's document; CallError NOT_FOUND when there is none.
async::Future<store::DocumentSnapshot> requireCompany(store::Database db, QString companyId);
// The business unit's document (the company's first); CallError NOT_FOUND when either is missing.
async::Future<store::DocumentSnapshot> requireBusinessUnit(store::Database db, QString companyId,
                                                           QString businessUnitId);

}  // namespace cloud
