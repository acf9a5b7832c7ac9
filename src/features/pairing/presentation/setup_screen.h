#pragma once
// What an unpaired till shows ("/setup"): pick the company, then one of its business
// units, type the business unit's password and connect. On success the till is paired
// and the route guard moves on to the operator picker. The password is never stored.
#include "features/pairing/presentation/setup_form.h"
#include "platform/state/consumer_widget.h"

namespace async {
template <class T>
class Future;
}

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class Card;
class CircularProgress;
class CenteredScrollColumn;
}  // namespace ui

namespace tolv {

class AppLogo;

class SetupScreen : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit SetupScreen(QWidget* parent = nullptr);

    const SetupForm& form() const { return form_; }

    QLabel* title() const { return title_; }
    ui::Card* card() const { return card_; }
    ui::CircularProgress* companiesProgress() const { return companiesProgress_; }
    QComboBox* companyField() const { return company_; }
    QLabel* companyCaption() const { return companyLabel_; }
    ui::CircularProgress* businessUnitsProgress() const { return unitsProgress_; }
    QComboBox* businessUnitField() const { return unit_; }
    QLabel* businessUnitCaption() const { return unitLabel_; }
    QLineEdit* passwordField() const { return password_; }
    QLabel* passwordCaption() const { return passwordLabel_; }
    QAction* passwordToggle() const { return eye_; }
    QPushButton* connectButton() const { return connect_; }
    ui::CircularProgress* connectProgress() const { return connectProgress_; }
    QLabel* errorLabel() const { return error_; }

    // The steps as the controls trigger them. chooseCompany's future completes once the
    // business units it asked for have come and been applied or dropped.
    async::Future<void> chooseCompany(int index);
    void chooseBusinessUnit(int index);
    async::Future<void> connectDevice();

protected:
    void rebuild() override;

private:
    async::Future<void> loadCompanies();
    async::Future<void> loadBusinessUnits(int request, QString companyId);
    void render();

    SetupForm form_;
    bool started_ = false;
    QList<SetupChoice> shownCompanies_;
    QList<SetupChoice> shownUnits_;

    ui::CenteredScrollColumn* column_;
    AppLogo* logo_;
    QLabel* title_;
    ui::Card* card_;
    QLabel* companyLabel_;
    ui::CircularProgress* companiesProgress_;
    QComboBox* company_;
    QLabel* unitLabel_;
    ui::CircularProgress* unitsProgress_;
    QComboBox* unit_;
    QLabel* passwordLabel_;
    QLineEdit* password_;
    QAction* eye_;
    QPushButton* connect_;
    ui::CircularProgress* connectProgress_;
    QLabel* error_;
    QWidget* errorGap_;
};

}  // namespace tolv
