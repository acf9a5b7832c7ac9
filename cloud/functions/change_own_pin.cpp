// "changeOwnPin" {"newPin"}: the signed-in user's password becomes the new PIN followed
// by the deployment's PIN suffix. Existing sessions stay signed in.
#include <algorithm>

#include "cloud/server/call_status.h"
#include "cloud/server/cloud_services.h"
#include "cloud/server/function_registry.h"
#include "platform/auth/auth_exception.h"

namespace cloud::functions {
namespace {

bool isFourDigits(const QString& pin) {
    if (pin.size() != 4) return false;
    return std::all_of(pin.begin(), pin.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

async::Future<QJsonObject> run(Call call) {
    const QString newPin = call.args.requireString(QStringLiteral("newPin"), true);
    if (!isFourDigits(newPin))
        throw CallError(Status::InvalidArgument, QStringLiteral("The new PIN must be exactly 4 digits."));
    const auto& suffix = call.services->pinSuffix();
    if (!suffix || suffix->isEmpty())
        throw CallError(Status::FailedPrecondition, QStringLiteral("This deployment has no PIN suffix set."));
    try {
        // The hash runs on a worker; the server keeps answering other calls meanwhile.
        co_await call.services->accounts().updatePasswordAsync(call.user->uid, newPin + *suffix);
    } catch (const auth::AuthException& e) {
        if (e.code() == QLatin1String("user-not-found"))
            throw CallError(Status::NotFound, QStringLiteral("The signed-in account no longer exists."));
        throw;
    }
    co_return QJsonObject{{QStringLiteral("changed"), true}};
}

}  // namespace

void register_change_own_pin(FunctionRegistry& registry) {
    registry.add({QStringLiteral("changeOwnPin"), Access::SignedInUser, &run});
}

}  // namespace cloud::functions
