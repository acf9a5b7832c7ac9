#pragma once
// The demo deployment: one company with its master data, two business units (one selling
// at tables, one at the counter), operators with PINs and rights, and a pairing password
// per business unit. Fixed ids and deterministic content, so seeding is idempotent.
// These credentials belong to the demo deployment only.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "cloud/einvoicing/einvoicing_simulator.h"
#include "platform/store/value.h"

namespace cloud {

struct DemoDocument {
    QString id;
    store::Map data;  // without "syncedAt"; the seeder stamps master data when it writes
};

struct DemoCollection {
    QString name;  // "ITEM", "ITEM_GROUP", ... under the company's document
    std::vector<DemoDocument> documents;
};

struct DemoBusinessUnit {
    QString id;
    QString pairingPassword;
    store::Map data;  // the business unit's document
    // businessUnits/{id}/printers: written when missing, so a till's edits stay.
    std::vector<DemoDocument> printers;
};

struct DemoOperator {
    QString uid;
    QString displayName;
    QString email;
    QString pin;
    store::Map userDoc;  // companies/{companyId}/users/{uid}
};

struct DemoData {
    QString companyId;
    store::Map companyDoc;
    std::vector<DemoBusinessUnit> businessUnits;
    std::vector<DemoCollection> masterData;
    std::vector<DemoOperator> operators;
    // Saved B2B buyers of the company ("B2B_CUSTOMERS", keyed by tax number).
    std::vector<DemoDocument> b2bCustomers;
    // The e-invoicing simulator's taxpayer register.
    std::vector<Taxpayer> taxpayers;
};

const DemoData& demoData();
// The demo deployment's PIN suffix, used when none is given.
QString demoPinSuffix();

}  // namespace cloud
