#pragma once
// Writes the demo deployment into a database, idempotently: a document is written only
// when its content differs from the demo's, an account only when its e-mail, name or
// password differs, and a pairing password only when it no longer matches. Master data
// gets "syncedAt" (the server's time) when it is written, and a signal in "SYNC_META",
// as the synchronisation does; demo master data that the demo no longer holds is removed.
#include <QString>
#include <vector>

#include "platform/async/future.h"

namespace cloud {

class CloudServices;

struct SeedReport {
    int documentsWritten = 0;  // written or removed
    int accountsWritten = 0;
    int pairingPasswordsWritten = 0;
    int total() const { return documentsWritten + accountsWritten + pairingPasswordsWritten; }
};

// A demo printer's address on the venue's network, in place of the loopback one (which
// on a till of several machines is that till itself).
struct DemoPrinterAddress {
    QString printerId;  // "receipt", "kitchen" or "bar"
    QString host;
    int port = 9100;
};

// The accounts' passwords are each operator's PIN followed by pinSuffix, which is
// recorded (hashed) in the server's file. Each of printers sets that printer's host and
// port in both business units, also when it exists; others are written only when
// missing. An unknown printer id fails before anything is written.
async::Future<SeedReport> seedDemo(CloudServices& services, QString pinSuffix,
                                   std::vector<DemoPrinterAddress> printers = {});

// What seed-demo prints: the company, the business units with their pairing passwords,
// exactly one line "PIN suffix: <suffix>", and the operators with e-mail and PIN.
QString demoCredentialsText(const QString& pinSuffix);

}  // namespace cloud
