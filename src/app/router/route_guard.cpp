/*
 * Checks pairing first, then sign-in, and last whether the location is an entry page to leave. A
 * loading state ends the checks with no redirect.
 */
#include "app/router/route_guard.h"

#include <QUrl>

namespace tolv {
namespace {

std::optional<QString> goUnlessAt(const QString& target, const QString& location) {
    // Answering none at the target stops a redirect from repeating itself.
    if (location == target) return std::nullopt;
    return target;
}

}  // namespace

QString tableLocation(const QString& tableId) {
    // Encoding keeps the id in one path segment: "a/b" gives "/home/table/a%2Fb".
    return QStringLiteral("/home/table/") + QString::fromUtf8(QUrl::toPercentEncoding(tableId));
}

std::optional<QString> routeRedirect(const PairingState& pairing, const SignInState& signIn,
                                     const QString& location) {
    if (pairing.isLoading()) return std::nullopt;
    const bool paired = pairing.isData() && pairing.value() && pairing.value()->has_value();
    if (!paired) return goUnlessAt(kSetupLocation, location);
    if (signIn.isLoading()) return std::nullopt;
    const bool signedIn = signIn.isData() && signIn.value() && signIn.value()->has_value();
    if (!signedIn) return goUnlessAt(kOperatorsLocation, location);
    if (location == kSetupLocation || location == kOperatorsLocation || location == kSplashLocation)
        return kHomeLocation;
    return std::nullopt;
}

}  // namespace tolv
