#pragma once
// What the functions work with: the document store opened as administrator (rules
// bypassed, as on a server; in the file or in PostgreSQL), the account admin and token
// verifier on the file,
// the pairing secrets, the clock, the deployment's PIN suffix, and the e-invoicing
// simulator with the record of fiscal calls in flight.
#include <QString>
#include <memory>
#include <optional>

#include "cloud/einvoicing/einvoicing_simulator.h"
#include "platform/async/scheduler.h"
#include "platform/auth/admin.h"
#include "platform/auth/password_cost.h"
#include "platform/auth/sign_in_service.h"
#include "platform/auth/token_verifier.h"
#include "platform/store/database.h"

namespace cloud {

class PairingSecrets;

struct CloudSettings {
    QString databasePath;
    // Turns an operator's PIN into the account password; changeOwnPin needs it.
    std::optional<QString> pinSuffix;
    // argon2id work factor for new hashes (accounts and pairing passwords).
    auth::PasswordCost passwordCost = auth::PasswordCost::interactive();
    // Where "now" comes from (the pairing lock-out, token expiry); nullptr: the instance.
    async::Scheduler* scheduler = nullptr;
    // The e-invoicing simulator behind the fiscal functions.
    EInvoicingSettings einvoicing;
    // A PostgreSQL connection string: the document store lives there. The accounts, the
    // pairing secrets and the simulator's records stay in databasePath, the server's own.
    QString postgres;
    // A server started before PostgreSQL is reachable serves on, "unavailable" to what
    // needs the store, and connects once it can; else opening fails.
    bool waitForDatabase = false;
};

class FiscalCalls;

class CloudServices {
public:
    // Throws StoreException or std::runtime_error when the database cannot be opened.
    explicit CloudServices(CloudSettings settings);
    ~CloudServices();
    CloudServices(const CloudServices&) = delete;
    CloudServices& operator=(const CloudServices&) = delete;

    const CloudSettings& settings() const { return settings_; }
    store::Database& db() { return *db_; }
    auth::Admin& accounts() { return *accounts_; }
    auth::TokenVerifier& tokens() { return *tokens_; }
    auth::SignInService& signIn() { return *signIn_; }
    PairingSecrets& pairing() { return *pairing_; }
    EInvoicingSimulator& einvoicing() { return *einvoicing_; }
    FiscalCalls& fiscalCalls() { return *fiscalCalls_; }
    async::Scheduler& scheduler() { return *scheduler_; }
    const std::optional<QString>& pinSuffix() const { return settings_.pinSuffix; }

private:
    CloudSettings settings_;
    async::Scheduler* scheduler_;
    std::unique_ptr<store::Database> db_;
    std::unique_ptr<auth::Admin> accounts_;
    std::unique_ptr<auth::TokenVerifier> tokens_;
    std::unique_ptr<auth::SignInService> signIn_;
    std::unique_ptr<PairingSecrets> pairing_;
    std::unique_ptr<EInvoicingSimulator> einvoicing_;
    std::unique_ptr<FiscalCalls> fiscalCalls_;
};

}  // namespace cloud
