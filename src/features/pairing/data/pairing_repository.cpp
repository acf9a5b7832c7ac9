/*
 * Turns the replies of the set-up functions into SetupChoice lists and maps a pairing to and from
 * four preference keys. The methods that wait first copy the shared pointer they need into a
 * local, so they can finish even if the repository is destroyed meanwhile. Saving and clearing
 * each hand a single update to the preferences and return its future.
 */
#include "features/pairing/data/pairing_repository.h"

#include <QJsonArray>

#include "core/functions/functions_provider.h"
#include "core/services/core_providers.h"
#include "platform/prefs/preferences.h"

namespace tolv {
namespace {

// Reads a listing as all or nothing: an absent or null member gives an empty list, but one bad
// element throws and discards those already read. With a second element of {"id": 7, "name": "B"},
// the error names element 1, as counting starts at 0.
QList<SetupChoice> readChoices(const QJsonObject& result, const QString& member) {
    QList<SetupChoice> out;
    const QJsonValue list = result.value(member);
    if (list.isUndefined() || list.isNull()) return out;
    if (!list.isArray()) throw SetupListFormatError(QStringLiteral("\"%1\" must be a list").arg(member));
    const QJsonArray items = list.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // A non-object becomes an empty object here, so both lookups give undefined and the check
        // below rejects it.
        const QJsonObject o = items.at(i).toObject();
        const QJsonValue id = o.value(QStringLiteral("id"));
        const QJsonValue name = o.value(QStringLiteral("name"));
        // Only the types are checked; an empty id or name passes.
        if (!items.at(i).isObject() || !id.isString() || !name.isString())
            throw SetupListFormatError(
                QStringLiteral("\"%1\" element %2 must have text \"id\" and \"name\"").arg(member).arg(i));
        out.append(SetupChoice{id.toString(), name.toString()});
    }
    return out;
}

}  // namespace

PairingRepository::PairingRepository(std::shared_ptr<Callables> functions, std::shared_ptr<prefs::Preferences> prefs)
    : functions_(std::move(functions)), prefs_(std::move(prefs)) {}

async::Future<QList<SetupChoice>> PairingRepository::listCompanies() {
    // The coroutine's own reference keeps the callables alive while it is suspended; functions_
    // itself must not be used after the wait.
    auto functions = functions_;
    const CallResult r = co_await functions->httpsCallable(QStringLiteral("listCompaniesForSetup")).call();
    co_return readChoices(r.data, QStringLiteral("companies"));
}

// The id is taken by value so that the coroutine owns it, whatever the caller does with its own
// string.
async::Future<QList<SetupChoice>> PairingRepository::listBusinessUnits(QString companyId) {
    auto functions = functions_;
    QJsonObject args;
    args.insert(QStringLiteral("companyId"), companyId);
    const CallResult r = co_await functions->httpsCallable(QStringLiteral("listBusinessUnitsForSetup")).call(args);
    co_return readChoices(r.data, QStringLiteral("businessUnits"));
}

async::Future<void> PairingRepository::verifyPairing(QString companyId, QString businessUnitId, QString password) {
    auto functions = functions_;
    QJsonObject args;
    args.insert(QStringLiteral("companyId"), companyId);
    args.insert(QStringLiteral("businessUnitId"), businessUnitId);
    args.insert(QStringLiteral("password"), password);
    // The reply's content is ignored: returning without an exception is the approval, so a caller
    // must await the future before it saves a pairing.
    co_await functions->httpsCallable(QStringLiteral("verifyPosPairing")).call(args);
}

async::Future<std::optional<PairedDevice>> PairingRepository::loadPairedDevice() {
    auto prefs = prefs_;
    const std::optional<QString> companyId = co_await prefs->get(kPairedCompanyIdKey);
    const std::optional<QString> businessUnitId = co_await prefs->get(kPairedBusinessUnitIdKey);
    // Only an absent key counts as missing. An id stored as an empty string still yields a
    // pairing, whereas an absent name merely becomes empty below.
    if (!companyId || !businessUnitId) co_return std::nullopt;
    PairedDevice d;
    d.companyId = *companyId;
    d.businessUnitId = *businessUnitId;
    d.companyName = (co_await prefs->get(kPairedCompanyNameKey)).value_or(QString());
    d.businessUnitName = (co_await prefs->get(kPairedBusinessUnitNameKey)).value_or(QString());
    co_return d;
}

// One write for the four keys, so a crash never leaves half a pairing behind.
async::Future<void> PairingRepository::savePairedDevice(PairedDevice device) {
    // Empty names are written as they are, so a name from an earlier pairing cannot linger beside
    // new ids.
    return prefs_->update({{kPairedCompanyIdKey, device.companyId},
                           {kPairedCompanyNameKey, device.companyName},
                           {kPairedBusinessUnitIdKey, device.businessUnitId},
                           {kPairedBusinessUnitNameKey, device.businessUnitName}});
}

// Covers the same four keys that savePairedDevice writes. A key added there must be added here
// too, or its value would outlast the unpairing.
async::Future<void> PairingRepository::clearPairedDevice() {
    return prefs_->update({{kPairedCompanyIdKey, std::nullopt},
                           {kPairedCompanyNameKey, std::nullopt},
                           {kPairedBusinessUnitIdKey, std::nullopt},
                           {kPairedBusinessUnitNameKey, std::nullopt}});
}

const state::Provider<std::shared_ptr<PairingRepository>> pairingRepositoryProvider(
    "pairingRepository", [](state::Ref& ref) {
        // The repository shares ownership of both services, which therefore live at least as long
        // as it does.
        return std::make_shared<PairingRepository>(ref.watch(functionsProvider), ref.watch(preferencesProvider));
    });

}  // namespace tolv
