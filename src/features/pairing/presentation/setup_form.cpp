/*
 * Moves the set-up form between its states as choices and replies are reported to it, without
 * doing any I/O. chooseCompany hands out a request number that must come back with the business
 * units or their failure. beginConnect blocks further connections until connectEnded is called,
 * whatever the outcome.
 */
#include "features/pairing/presentation/setup_form.h"

#include <exception>

namespace tolv {

void SetupForm::companiesLoaded(QList<SetupChoice> companies) {
    companies_ = std::move(companies);
    companiesLoading_ = false;
}

void SetupForm::companiesFailed(const QString& failureText) {
    error_ = {QStringLiteral("Could not load companies: {0}"), {failureText}};
    companiesLoading_ = false;
}

std::optional<int> SetupForm::chooseCompany(std::optional<SetupChoice> company) {
    company_ = std::move(company);
    businessUnit_.reset();
    businessUnits_.clear();
    // Raised even when the company is deselected, so that a late answer for the old one no longer
    // matches. If company A got request 1 and B then got 2, A's list arrives with 1 and is
    // dropped.
    ++request_;
    if (!company_) {
        // No new request follows, and the answer to the old one will be dropped, so nothing else
        // would end the loading state.
        businessUnitsLoading_ = false;
        return std::nullopt;
    }
    businessUnitsLoading_ = true;
    return request_;
}

bool SetupForm::businessUnitsLoaded(int request, QList<SetupChoice> units) {
    if (request != request_) return false;
    businessUnits_ = std::move(units);
    businessUnitsLoading_ = false;
    return true;
}

bool SetupForm::businessUnitsFailed(int request, const QString& failureText) {
    // A late failure must not show its message or end the loading state of the newer request.
    if (request != request_) return false;
    error_ = {QStringLiteral("Could not load business units: {0}"), {failureText}};
    businessUnitsLoading_ = false;
    return true;
}

void SetupForm::chooseBusinessUnit(std::optional<SetupChoice> unit) {
    if (!company_) return;
    // The comparison covers both id and name, so a unit whose name differs from the listed one is
    // ignored. None skips this test and clears the choice.
    if (unit && !businessUnits_.contains(*unit)) return;
    // A refused password was for the unit chosen before.
    if (unit != businessUnit_) error_ = {};
    businessUnit_ = std::move(unit);
}

bool SetupForm::canConnect() const {
    return company_ && businessUnit_ && !password_.isEmpty() && !connecting_;
}

std::optional<PairedDevice> SetupForm::beginConnect() {
    if (!canConnect()) return std::nullopt;
    connecting_ = true;
    error_ = {};
    // canConnect has ensured that both choices exist. The result is a copy, so later changes to
    // the form do not alter the pairing being verified.
    return PairedDevice{company_->id, company_->name, businessUnit_->id, businessUnit_->name};
}

// Sets only the message; connecting_ stays true, and canConnect false, until connectEnded.
void SetupForm::connectFailed(const QString& failureText) {
    error_ = connectFailureMessage(failureText);
}

UiMessage connectFailureMessage(const QString& failureText) {
    // Tested first, so a text that also contains "resource-exhausted" still gives the password
    // message.
    if (failureText.contains(QLatin1String("permission-denied")) || failureText.contains(QLatin1String("pasakte")))
        return {QStringLiteral("Wrong business unit password."), {}};
    if (failureText.contains(QLatin1String("resource-exhausted")) || failureText.contains(QLatin1String("Shume tentativa")))
        return {QStringLiteral("Too many wrong attempts. Try again in 15 minutes."), {}};
    return {QStringLiteral("Could not connect: {0}"), {failureText}};
}

}  // namespace tolv
