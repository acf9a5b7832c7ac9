#pragma once
// The only code that talks to the set-up functions and keeps the pairing in the
// preferences. The pairing password goes to the server once and is never stored.
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include "features/pairing/domain/paired_device.h"
#include "platform/async/future.h"
#include "platform/state/state.h"

namespace prefs {
class Preferences;
}

namespace tolv {

class Callables;

inline const QString kPairedCompanyIdKey = QStringLiteral("paired_companyId");
inline const QString kPairedCompanyNameKey = QStringLiteral("paired_companyName");
inline const QString kPairedBusinessUnitIdKey = QStringLiteral("paired_businessUnitId");
inline const QString kPairedBusinessUnitNameKey = QStringLiteral("paired_businessUnitName");

// A set-up listing whose reply has an element of the wrong shape.
class SetupListFormatError : public std::runtime_error {
public:
    explicit SetupListFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class PairingRepository {
public:
    PairingRepository(std::shared_ptr<Callables> functions, std::shared_ptr<prefs::Preferences> prefs);

    // "listCompaniesForSetup"; a reply without "companies" is an empty list.
    async::Future<QList<SetupChoice>> listCompanies();
    // "listBusinessUnitsForSetup" with {"companyId"}.
    async::Future<QList<SetupChoice>> listBusinessUnits(QString companyId);
    // "verifyPosPairing"; a refusal fails with the call's CallableException.
    async::Future<void> verifyPairing(QString companyId, QString businessUnitId, QString password);

    // None unless both ids are stored; missing names read as empty.
    async::Future<std::optional<PairedDevice>> loadPairedDevice();
    async::Future<void> savePairedDevice(PairedDevice device);
    async::Future<void> clearPairedDevice();

private:
    std::shared_ptr<Callables> functions_;
    std::shared_ptr<prefs::Preferences> prefs_;
};

// The shared repository, from functionsProvider and preferencesProvider.
extern const state::Provider<std::shared_ptr<PairingRepository>> pairingRepositoryProvider;

}  // namespace tolv
