#pragma once
// The only code that lists the business unit's operators, signs them in and out and
// changes the signed-in operator's PIN. The operator list of each business unit is
// cached in the preferences, so a till that listed its operators once shows them offline.
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include "features/operator/domain/pos_operator.h"
#include "platform/async/future.h"

namespace auth {
class Auth;
}
namespace prefs {
class Preferences;
}

namespace tolv {

class Callables;

// The preference key of a business unit's operator cache.
QString operatorCacheKey(const QString& businessUnitId);

// changeOwnPin without a signed-in account (or one without an e-mail).
class NotSignedInError : public std::logic_error {
public:
    NotSignedInError() : std::logic_error("Not signed in") {}
};

class OperatorRepository {
public:
    // pinSuffix: the deployment's suffix; empty means PIN sign-in refuses with
    // PinSuffixMissingError before the sign-in service is asked.
    OperatorRepository(std::shared_ptr<Callables> functions, std::shared_ptr<auth::Auth> auth,
                       std::shared_ptr<prefs::Preferences> prefs, QString pinSuffix);
    virtual ~OperatorRepository();

    // "listOperatorsForBusinessUnit", in the server's order; the list replaces the cache.
    // Any failure falls back to the cache; with no readable cache the failure stays.
    virtual async::Future<QList<PosOperator>> listForBusinessUnit(QString companyId, QString businessUnitId);
    // Signs the account in with the PIN's password. Failures of the sign-in service reach
    // the caller unchanged.
    virtual async::Future<void> signIn(QString email, QString pin);
    virtual async::Future<void> signOut();
    // Proves the current PIN by signing in again, then calls "changeOwnPin" with the bare
    // new PIN. Fails with NotSignedInError before anything else without an account.
    virtual async::Future<void> changeOwnPin(QString currentPin, QString newPin);

    bool hasPinSuffix() const { return !pinSuffix_.isEmpty(); }

    // The cached list of a business unit; none when absent or unreadable. Never fails.
    static async::Future<std::optional<QList<PosOperator>>> readCache(std::shared_ptr<prefs::Preferences> prefs,
                                                                      QString businessUnitId);

protected:
    OperatorRepository() = default;  // for fakes in tests

private:
    std::shared_ptr<Callables> functions_;
    std::shared_ptr<auth::Auth> auth_;
    std::shared_ptr<prefs::Preferences> prefs_;
    QString pinSuffix_;
};

}  // namespace tolv
