#pragma once
// What a signed-in operator sees without an open shift: a greeting, the opening cash
// field and the button that opens the shift. The home gate replaces it by the sales
// screen as soon as the new shift shows in the current shift; it never navigates.
#include <QString>
#include <optional>

#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"
#include "platform/store/value.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class AppBar;
class CircularProgress;
class IconButton;
class Icon;
}  // namespace ui

namespace tolv {

class ZReportScreen;

class OpenShiftScreen : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit OpenShiftScreen(QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    // The text under the field, in the current language.
    std::optional<QString> error() const;
    QLineEdit* amountField() const { return amount_; }
    QPushButton* openButton() const { return open_; }
    QLabel* greeting() const { return greeting_; }
    QLabel* errorLabel() const { return errorLabel_; }
    ui::AppBar* appBar() const { return appBar_; }
    ui::IconButton* signOutButton() const { return signOut_; }
    ui::IconButton* zReportButton() const { return zReport_; }
    // The Z report over this screen, as a full-window page; none without an overlay host.
    ZReportScreen* openZReport();

    async::Future<void> openShift();

protected:
    void rebuild() override;
    void showEvent(QShowEvent* e) override;

private:
    void render();

    bool busy_ = false;
    // The English text and, for a failed write, the failure's text.
    struct Error {
        QString english;
        QString failure;
    };
    std::optional<Error> error_;
    QString displayName_;

    ui::AppBar* appBar_;
    ui::IconButton* signOut_;
    ui::IconButton* zReport_;
    ui::Icon* icon_;
    QLabel* greeting_;
    QLabel* hint_;
    QLabel* fieldLabel_;
    QLineEdit* amount_;
    QLabel* errorLabel_;
    QPushButton* open_;
    ui::CircularProgress* progress_;
};

}  // namespace tolv
