#pragma once
// The setup screen's state and rules, without widgets: the company and business-unit
// lists, the choices, the password, what is enabled and the message under the card.
// Business-unit lists are tagged with the request that asked for them, so a list that
// arrives after another company was chosen is dropped and never paired with it.
#include <QList>
#include <QString>
#include <optional>

#include "core/i18n/ui_message.h"
#include "features/pairing/domain/paired_device.h"

namespace tolv {

class SetupForm {
public:
    bool companiesLoading() const { return companiesLoading_; }
    bool businessUnitsLoading() const { return businessUnitsLoading_; }
    bool connecting() const { return connecting_; }
    bool passwordHidden() const { return passwordHidden_; }
    const UiMessage& error() const { return error_; }
    const QList<SetupChoice>& companies() const { return companies_; }
    const QList<SetupChoice>& businessUnits() const { return businessUnits_; }
    const std::optional<SetupChoice>& company() const { return company_; }
    const std::optional<SetupChoice>& businessUnit() const { return businessUnit_; }
    const QString& password() const { return password_; }

    void companiesLoaded(QList<SetupChoice> companies);
    void companiesFailed(const QString& failureText);

    // Selects the company (none allowed), clears the business unit and its list. Returns
    // the request number to list its business units with, or none when no company.
    std::optional<int> chooseCompany(std::optional<SetupChoice> company);
    // Apply only the answer to the latest request; false when it was dropped.
    bool businessUnitsLoaded(int request, QList<SetupChoice> units);
    bool businessUnitsFailed(int request, const QString& failureText);
    // Only a unit of the current list, and only while a company is selected.
    void chooseBusinessUnit(std::optional<SetupChoice> unit);

    void setPassword(const QString& password) { password_ = password; }
    void togglePasswordHidden() { passwordHidden_ = !passwordHidden_; }

    bool businessUnitChoosable() const { return company_.has_value(); }
    bool passwordEnabled() const { return businessUnit_.has_value() && !connecting_; }
    bool canConnect() const;

    // Starts a connection: the pairing to verify (ids and names as chosen now), or none
    // when the form is not ready. Clears the message.
    std::optional<PairedDevice> beginConnect();
    void connectFailed(const QString& failureText);
    void connectEnded() { connecting_ = false; }

private:
    bool companiesLoading_ = true;
    bool businessUnitsLoading_ = false;
    bool connecting_ = false;
    bool passwordHidden_ = true;
    UiMessage error_;
    QList<SetupChoice> companies_;
    QList<SetupChoice> businessUnits_;
    std::optional<SetupChoice> company_;
    std::optional<SetupChoice> businessUnit_;
    QString password_;
    int request_ = 0;
};

// The message of a failed connection from the failure's text form, by case-sensitive
// substring tests in this order: a refused password, too many attempts, anything else.
UiMessage connectFailureMessage(const QString& failureText);

}  // namespace tolv
