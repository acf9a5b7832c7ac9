#include "cloud/server/cloud_services.h"

#include "cloud/server/fiscal_calls.h"
#include "cloud/server/pairing_secrets.h"

namespace cloud {
namespace {

store::Database::Settings adminSettings() {
    store::Database::Settings s;
    s.admin = true;
    return s;
}

}  // namespace

CloudServices::CloudServices(CloudSettings settings)
    : settings_(std::move(settings)),
      scheduler_(settings_.scheduler ? settings_.scheduler : &async::Scheduler::instance()),
      db_(std::make_unique<store::Database>(settings_.databasePath, adminSettings())),
      accounts_(std::make_unique<auth::Admin>(settings_.databasePath, settings_.passwordCost, *scheduler_)),
      tokens_(std::make_unique<auth::TokenVerifier>(settings_.databasePath, *scheduler_)),
      signIn_(std::make_unique<auth::SignInService>(settings_.databasePath, *scheduler_)),
      pairing_(std::make_unique<PairingSecrets>(settings_.databasePath, *scheduler_, settings_.passwordCost)),
      einvoicing_(std::make_unique<EInvoicingSimulator>(settings_.databasePath, settings_.einvoicing, *scheduler_)),
      fiscalCalls_(std::make_unique<FiscalCalls>()) {}

CloudServices::~CloudServices() = default;

}  // namespace cloud
