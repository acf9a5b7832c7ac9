#pragma once
// The callable functions by name. Each function lives in its own file under
// cloud/functions/ and adds itself through register_<file name>(FunctionRegistry&),
// which the build collects into registerBuiltinFunctions.
#include <QJsonObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "cloud/server/call_args.h"
#include "platform/async/future.h"
#include "platform/auth/token_verifier.h"

namespace cloud {

class CloudServices;

// One call as a function sees it. The user is present when the call carried a valid
// ID token (always, for functions that need a user).
struct Call {
    CloudServices* services = nullptr;
    CallArgs args;
    std::optional<auth::Claims> user;
};

enum class Access {
    Public,        // callable without a signed-in user (set-up, the operator list)
    SignedInUser,  // needs a valid ID token; refused UNAUTHENTICATED otherwise
};

struct CloudFunction {
    QString name;
    Access access = Access::SignedInUser;
    // Completes with the "result" object or fails; CallError carries the status.
    std::function<async::Future<QJsonObject>(Call)> run;
};

class FunctionRegistry {
public:
    // Throws std::logic_error when the name is taken.
    void add(CloudFunction function);
    const CloudFunction* find(const QString& name) const;
    QStringList names() const;

private:
    std::map<QString, CloudFunction> functions_;
};

// Adds every function of cloud/functions/.
void registerBuiltinFunctions(FunctionRegistry& registry);

}  // namespace cloud
