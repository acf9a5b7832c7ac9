#pragma once
// A seeded in-process cloud with signed-in operators and helpers to place sales in its
// database, for the tests of the sales functions.
#include <QJsonArray>
#include <QJsonObject>

#include "platform/store/store.h"
#include "tests/cloud/in_process_cloud.h"

namespace cloudtest {

inline const QString kCompany = QStringLiteral("demo-bregdeti");
inline const QString kRestaurant = QStringLiteral("restaurant");
inline const QString kBeachBar = QStringLiteral("beach-bar");

inline QJsonObject line(const QString& code, double price, double qty, int round = 0) {
    return {{"itemCode", code}, {"description", code + QStringLiteral(" item")}, {"unitPrice", price}, {"qty", qty},
            {"roundNumber", round}, {"note", ""}, {"discountType", ""}, {"discountValue", 0}, {"vatCode", "B"},
            {"vatPercent", 20}};
}

inline store::Value storeLine(const QString& code, double price, double qty, int round = 0) {
    return store::Map{{"itemCode", code}, {"description", code + QStringLiteral(" item")}, {"unitPrice", price},
                      {"qty", qty}, {"roundNumber", round}, {"note", ""}, {"discountType", ""},
                      {"discountValue", 0}, {"vatCode", "B"}, {"vatPercent", 20}};
}

class FiscalCloud {
public:
    explicit FiscalCloud(InProcessCloud::Options options = {}) : cloud(std::move(options)) {
        arta = cloud.idTokenFor(QStringLiteral("arta.hoxha@bregdeti.example"), QStringLiteral("1234") + kTestPinSuffix);
        dritan = cloud.idTokenFor(QStringLiteral("dritan.shehu@bregdeti.example"), QStringLiteral("4444") + kTestPinSuffix);
    }

    store::Database db() { return cloud.services().db(); }
    store::DocumentReference unitDoc(const QString& unit, const QString& path) {
        return db().doc(QStringLiteral("companies/%1/businessUnits/%2/%3").arg(kCompany, unit, path));
    }
    store::Map read(const store::DocumentReference& ref) {
        return testsupport::await(ref.get(store::Source::Server)).data();
    }
    bool exists(const store::DocumentReference& ref) { return testsupport::await(ref.get(store::Source::Server)).exists(); }
    std::vector<store::DocumentSnapshot> docs(const QString& unit, const QString& collection) {
        return testsupport::await(
                   db().collection(QStringLiteral("companies/%1/businessUnits/%2/%3").arg(kCompany, unit, collection))
                       .get(store::Source::Server))
            .docs;
    }
    void put(const store::DocumentReference& ref, const store::Map& data) { testsupport::await(ref.set(data)); }

    // An open order at the restaurant's table: lines given as store lines.
    void putOrder(const QString& tableId, store::List lines, int currentRound = 0, store::Map extra = {}) {
        store::Map order{{"label", QStringLiteral("Tavolina ") + tableId}, {"customerCode", "KLIENT-PAKICE"},
                         {"locationCode", "MAG-QENDROR"}, {"lines", std::move(lines)}, {"operatorUid", "demo-arta"},
                         {"operatorName", "Arta Hoxha"}, {"tableId", tableId}, {"zoneId", "salla"},
                         {"currentRound", currentRound}};
        for (const auto& [k, v] : extra) order.insert(k, v);
        put(unitDoc(kRestaurant, QStringLiteral("orders/") + tableId), order);
    }
    void putTicket(const QString& unit, const QString& ticketId, store::List lines, store::Map extra = {}) {
        store::Map ticket{{"status", "open"}, {"label", "Banak 1"}, {"customerCode", "KLIENT-PAKICE"},
                          {"locationCode", "MAG-BAR"}, {"lines", std::move(lines)}, {"operatorUid", "demo-arta"},
                          {"operatorName", "Arta Hoxha"}};
        for (const auto& [k, v] : extra) ticket.insert(k, v);
        put(unitDoc(unit, QStringLiteral("tickets/") + ticketId), ticket);
    }

    testsupport::CallableReply call(const QString& name, QJsonObject data, const QString& token) {
        return cloud.call(name, data, token);
    }
    int issued(const QString& unit) { return cloud.services().einvoicing().issuedCount(kCompany, unit); }

    InProcessCloud cloud;
    QString arta;    // both business units
    QString dritan;  // the beach bar only
};

inline QJsonObject unitArgs(const QString& unit, QJsonObject more) {
    QJsonObject args{{"companyId", kCompany}, {"businessUnitId", unit}};
    for (auto it = more.begin(); it != more.end(); ++it) args.insert(it.key(), it.value());
    return args;
}

}  // namespace cloudtest
