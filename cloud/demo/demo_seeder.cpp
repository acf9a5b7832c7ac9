/*
 * Brings a cloud's store in line with demoData() and reports how much it had to write. seedDemo
 * reads the stored documents, puts the differences into one batch and commits it; accounts,
 * pairing passwords and taxpayers follow after the commit. How far stored data is respected
 * depends on the kind: company, business units and buyers are merged, existing printers are left
 * alone unless an address is given, user documents and master data are made equal to the demo.
 * With nothing to change, no batch is committed. demoCredentialsText prints the matching sign-in
 * data.
 */
#include "cloud/demo/demo_seeder.h"

#include <QSet>
#include <QTextStream>

#include "cloud/demo/demo_data.h"
#include "cloud/server/cloud_services.h"
#include "cloud/server/pairing_secrets.h"
#include "cloud/server/pin_suffix_record.h"
#include "platform/store/store_exception.h"

namespace cloud {
namespace {

const QString kSyncedAt = QStringLiteral("syncedAt");

// Works on its own copy. The stamp is set by the server at each write, so a comparison that
// included it would never find two documents equal.
store::Map withoutSyncedAt(store::Map data) {
    data.remove(kSyncedAt);
    return data;
}

// True when current holds every key of wanted with the same value; others may add keys
// of their own to these documents.
bool holdsAll(const store::Map& current, const store::Map& wanted) {
    for (const auto& [key, value] : wanted) {
        const store::Value* have = current.find(key);
        if (!have || *have != value) return false;
    }
    return true;
}

// Returns the number of accounts created or changed; an account counts once, however many of its
// fields were updated.
int seedAccounts(CloudServices& services, const QString& pinSuffix) {
    int written = 0;
    auth::Admin& admin = services.accounts();
    for (const DemoOperator& op : demoData().operators) {
        const QString password = op.pin + pinSuffix;
        auto account = admin.getUser(op.uid);
        if (account && account->email.compare(op.email, Qt::CaseInsensitive) != 0) {
            admin.deleteUser(op.uid);  // no way to change an e-mail: make it again
            // Sends the loop into the creation branch below, which makes the account again under
            // the same uid.
            account.reset();
        }
        if (!account) {
            admin.createUser(op.uid, op.email, password, op.displayName);
            ++written;
            continue;
        }
        bool changed = false;
        if (account->displayName != op.displayName) {
            admin.updateDisplayName(op.uid, op.displayName);
            changed = true;
        }
        // Seeding also enables a demo account that was disabled by hand.
        if (account->disabled) {
            admin.setDisabled(op.uid, false);
            changed = true;
        }
        // Compared first, so that an unchanged password is not hashed again.
        if (!admin.passwordMatches(op.uid, password)) {
            admin.updatePassword(op.uid, password);
            changed = true;
        }
        if (changed) ++written;
    }
    return written;
}

// Used for comparing as well as for writing, so a given address touches these three fields and
// leaves the printer's other settings as they are.
store::Map printerAddressFields(const DemoPrinterAddress& address) {
    return {{"connection", "network"}, {"host", address.host}, {"port", address.port}};
}

// Returns a pointer into the given vector, or null when no address was given for this id. It is
// valid as long as the vector is not changed.
const DemoPrinterAddress* addressOf(const std::vector<DemoPrinterAddress>& printers, const QString& id) {
    const DemoPrinterAddress* found = nullptr;
    for (const DemoPrinterAddress& p : printers)
        if (p.printerId == id) found = &p;  // the last one given wins
    return found;
}

}  // namespace

// A coroutine: services is a reference and has to outlive the returned future, while the suffix
// and the addresses are taken by value so that they survive each co_await. An address applies to
// the printer with that id in both business units.
async::Future<SeedReport> seedDemo(CloudServices& services, QString pinSuffix, std::vector<DemoPrinterAddress> printers) {
    if (pinSuffix.isEmpty()) throw std::invalid_argument("the PIN suffix must not be empty");
    const DemoData& demo = demoData();
    // Checked before the first read, so a wrong id leaves the store untouched. Without this check
    // addressOf would never be asked for the id, and the address would be ignored silently.
    for (const DemoPrinterAddress& wanted : printers) {
        QStringList ids;
        for (const DemoDocument& p : demo.businessUnits.front().printers) ids << p.id;
        if (!ids.contains(wanted.printerId))
            throw std::invalid_argument(QStringLiteral("the demo has no printer \"%1\" (it has %2)")
                                            .arg(wanted.printerId, ids.join(QStringLiteral(", ")))
                                            .toStdString());
    }
    store::Database db = services.db();
    SeedReport report;
    // Until the commit further down, this function only reads from the store and collects its
    // writes here.
    store::WriteBatch batch = db.batch();

    const store::DocumentReference company = db.collection(QStringLiteral("companies")).doc(demo.companyId);
    {
        const auto snap = co_await company.get(store::Source::Server);
        if (!snap.exists() || !holdsAll(snap.data(), demo.companyDoc)) {
            // Merging keeps fields that others added to the document, which holdsAll ignores for
            // the same reason.
            batch.set(company, demo.companyDoc, {.merge = true});
            ++report.documentsWritten;
        }
    }
    for (const DemoBusinessUnit& bu : demo.businessUnits) {
        const auto ref = company.collection(QStringLiteral("businessUnits")).doc(bu.id);
        const auto snap = co_await ref.get(store::Source::Server);
        if (!snap.exists() || !holdsAll(snap.data(), bu.data)) {
            batch.set(ref, bu.data, {.merge = true});
            ++report.documentsWritten;
        }
        for (const DemoDocument& printer : bu.printers) {
            const auto printerRef = ref.collection(QStringLiteral("printers")).doc(printer.id);
            const auto existing = co_await printerRef.get(store::Source::Server);
            const DemoPrinterAddress* address = addressOf(printers, printer.id);
            if (existing.exists()) {
                // Without a given address an existing printer keeps whatever a till has set. With
                // one, it is written only if connection, host or port differ.
                if (!address || holdsAll(existing.data(), printerAddressFields(*address))) continue;
                batch.set(printerRef, printerAddressFields(*address), {.merge = true});
            } else {
                // A new printer gets the complete demo document, with the given address laid over
                // the default one.
                store::Map data = printer.data;
                if (address)
                    for (const auto& [key, value] : printerAddressFields(*address)) data.insert(key, value);
                batch.set(printerRef, data);
            }
            ++report.documentsWritten;
        }
    }
    for (const DemoOperator& op : demo.operators) {
        const auto ref = company.collection(QStringLiteral("users")).doc(op.uid);
        const auto snap = co_await ref.get(store::Source::Server);
        // Compared for full equality and written without merge: an extra field in a user document
        // is a difference too, and the write removes it.
        if (!snap.exists() || !(snap.data() == op.userDoc)) {
            batch.set(ref, op.userDoc);
            ++report.documentsWritten;
        }
    }

    for (const DemoDocument& buyer : demo.b2bCustomers) {
        const auto ref = company.collection(QStringLiteral("B2B_CUSTOMERS")).doc(buyer.id);
        const auto snap = co_await ref.get(store::Source::Server);
        if (!snap.exists() || !holdsAll(snap.data(), buyer.data)) {
            batch.set(ref, buyer.data, {.merge = true});
            ++report.documentsWritten;
        }
    }

    bool masterDataChanged = false;
    for (const DemoCollection& collection : demo.masterData) {
        const auto ref = company.collection(collection.name);
        // Read as a whole, because the documents to be removed are found among those the demo does
        // not know.
        const store::QuerySnapshot existing = co_await ref.get(store::Source::Server);
        QSet<QString> wantedIds;
        for (const DemoDocument& doc : collection.documents) {
            wantedIds.insert(doc.id);
            const store::DocumentSnapshot* current = nullptr;
            for (const auto& snap : existing.docs)
                if (snap.id() == doc.id) current = &snap;
            // An unchanged document is not written, so its syncedAt keeps the old time.
            if (current && withoutSyncedAt(current->data()) == doc.data) continue;
            store::Map data = doc.data;
            data.insert(kSyncedAt, store::Value::serverTimestamp());
            batch.set(ref.doc(doc.id), data);
            ++report.documentsWritten;
            masterDataChanged = true;
        }
        // Removes what the demo no longer contains, for example an item whose code has changed,
        // but also documents that someone added to these collections by hand. Each removal counts
        // as a written document.
        for (const auto& snap : existing.docs) {
            if (wantedIds.contains(snap.id())) continue;
            batch.remove(snap.reference());
            ++report.documentsWritten;
            masterDataChanged = true;
        }
    }
    // Written only after a real change. Its time stamp is new each time, so an unconditional write
    // would make a repeated run change the store.
    if (masterDataChanged) {
        batch.set(company.collection(QStringLiteral("SYNC_META")).doc(QStringLiteral("demo")),
                  {{"source", "seed-demo"}, {"lastRunAt", store::Value::serverTimestamp()}});
        ++report.documentsWritten;
    }
    if (batch.size() > 0) co_await batch.commit();

    // Runs after the commit, so the accounts are touched when the operators' user documents are
    // already in place.
    report.accountsWritten = seedAccounts(services, pinSuffix);
    // Changes only with the accounts' passwords, which the report counts.
    recordSeededPinSuffix(services.settings().databasePath, pinSuffix, services.settings().passwordCost);
    // Counts the units for which setPassword returns true.
    for (const DemoBusinessUnit& bu : demo.businessUnits)
        if (services.pairing().setPassword(demo.companyId, bu.id, bu.pairingPassword)) ++report.pairingPasswordsWritten;
    for (const Taxpayer& taxpayer : demo.taxpayers)
        if (services.einvoicing().putTaxpayer(taxpayer)) ++report.documentsWritten;
    co_return report;
}

// The suffix is printed as given and not checked against the accounts, so pass the one used for
// seeding. The text contains PINs and pairing passwords in the clear.
QString demoCredentialsText(const QString& pinSuffix) {
    const DemoData& demo = demoData();
    QString text;
    QTextStream out(&text);
    out << "Demo company: " << demo.companyDoc.value(QStringLiteral("name")).toString() << " (id " << demo.companyId
        << ")\n";
    for (const DemoBusinessUnit& bu : demo.businessUnits) {
        out << "Business unit: " << bu.data.value(QStringLiteral("name")).toString() << " (id " << bu.id
            << ", sales mode " << bu.data.value(QStringLiteral("salesMode")).toString()
            << "), pairing password: " << bu.pairingPassword << "\n";
    }
    out << "PIN suffix: " << pinSuffix << "\n";
    out << "Operators (e-mail, PIN, business units):\n";
    for (const DemoOperator& op : demo.operators) {
        QStringList units;
        for (const auto& v : op.userDoc.value(QStringLiteral("businessUnitIds")).toList()) units << v.toString();
        out << "  " << op.displayName << "  " << op.email << "  PIN " << op.pin << "  (" << units.join(", ")
            << ")\n";
    }
    // The stream is still alive at the return, so whatever it buffers has to reach text first.
    out.flush();
    return text;
}

}  // namespace cloud
