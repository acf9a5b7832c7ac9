#pragma once
// Writes the demo deployment into a database, idempotently: a document is written only
// when its content differs from the demo's, an account only when its e-mail, name or
// password differs, and a pairing password only when it no longer matches. Master data
// gets "syncedAt" (the server's time) when it is written, and a signal in "SYNC_META",
// as the synchronisation does; demo master data that the demo no longer holds is removed.
#include <QString>

#include "platform/async/future.h"

namespace cloud {

class CloudServices;

struct SeedReport {
    int documentsWritten = 0;  // written or removed
    int accountsWritten = 0;
    int pairingPasswordsWritten = 0;
    int total() const { return documentsWritten + accountsWritten + pairingPasswordsWritten; }
};

// The accounts' passwords are each operator's PIN followed by pinSuffix.
async::Future<SeedReport> seedDemo(CloudServices& services, QString pinSuffix);

// What seed-demo prints: the company, the business units with their pairing passwords,
// exactly one line "PIN suffix: <suffix>", and the operators with e-mail and PIN.
QString demoCredentialsText(const QString& pinSuffix);

}  // namespace cloud
