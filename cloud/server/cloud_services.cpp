/*
 * Opens the document store and builds the services that the cloud functions use. The accounts,
 * tokens, pairing secrets and simulator work on databasePath even when the documents live in
 * PostgreSQL, and they share one scheduler. Members are initialised in declaration order, so
 * settings_ and scheduler_ must stay declared ahead of the members built from them.
 */
#include "cloud/server/cloud_services.h"

#include "cloud/server/fiscal_calls.h"
#include "cloud/server/pairing_secrets.h"

namespace cloud {
namespace {

std::unique_ptr<store::Database> openStore(const CloudSettings& settings) {
    store::Database::Settings s;
    s.admin = true;
    s.connectLater = settings.waitForDatabase;
    if (!settings.postgres.isEmpty())
        return std::make_unique<store::Database>(store::Database::onPostgres(settings.postgres, s));
    return std::make_unique<store::Database>(settings.databasePath, s);
}

}  // namespace

CloudServices::CloudServices(CloudSettings settings)
    : settings_(std::move(settings)),
      scheduler_(settings_.scheduler ? settings_.scheduler : &async::Scheduler::instance()),
      db_(openStore(settings_)),
      accounts_(std::make_unique<auth::Admin>(settings_.databasePath, settings_.passwordCost, *scheduler_)),
      tokens_(std::make_unique<auth::TokenVerifier>(settings_.databasePath, *scheduler_)),
      signIn_(std::make_unique<auth::SignInService>(settings_.databasePath, *scheduler_)),
      pairing_(std::make_unique<PairingSecrets>(settings_.databasePath, *scheduler_, settings_.passwordCost)),
      einvoicing_(std::make_unique<EInvoicingSimulator>(settings_.databasePath, settings_.einvoicing, *scheduler_)),
      fiscalCalls_(std::make_unique<FiscalCalls>()) {}

// Defined here because the header only forward-declares PairingSecrets and FiscalCalls, and
// unique_ptr needs the complete types to delete them.
CloudServices::~CloudServices() = default;

}  // namespace cloud
