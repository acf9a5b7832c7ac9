#pragma once
// The signed-in operator's own actions: turnover, shift sales and returns, close shift,
// Z report, PIN change, printers, language and theme. The button opens them as a sheet;
// the side navigation runs them directly.
#include <QColor>
#include <QWidget>
#include <vector>

#include "features/navigation/domain/navigation_model.h"
#include "features/sales/domain/ticket.h"
#include "features/sales/domain/ticket_return.h"
#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tolv {

// A small drawn receipt: a rounded outline with two lines across.
class ReceiptGlyph : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptGlyph(int size, QColor color = {}, QWidget* parent = nullptr);
    void setColor(const QColor& c);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int size_;
    QColor color_;
};

class OperatorMenuButton : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit OperatorMenuButton(QWidget* parent = nullptr);
    QPushButton* button() const { return button_; }
    QString shownName() const;
    void openMenu();

    // Runs one action with context's window and container; completes when the action
    // has: the pushed screen closed, the dialog answered, the route pushed.
    static async::Future<void> run(QWidget* context, state::ProviderContainer& c, OperatorMenuAction action);

protected:
    void rebuild() override;

private:
    QPushButton* button_;
};

// The turnover dialog's body for loaded figures.
class ShiftSummary : public QWidget {
    Q_OBJECT
public:
    ShiftSummary(const std::vector<Ticket>& sales, const std::vector<TicketReturn>& returns, double openingCash,
                 QWidget* parent = nullptr);
    // Each row's text and amount, top to bottom, for tests and for looking.
    QStringList rowTexts() const;
};

// The change-PIN dialog's content; it closes its dialog itself on success.
class ChangePinForm : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit ChangePinForm(QWidget* parent = nullptr);
    QLineEdit* current() const { return current_; }
    QLineEdit* newPin() const { return new_; }
    QLineEdit* confirmation() const { return confirm_; }
    QPushButton* saveButton() const { return save_; }
    QString errorText() const;
    async::Future<void> submit();

protected:
    void rebuild() override {}

private:
    void setError(const QString& text);
    QLineEdit* current_;
    QLineEdit* new_;
    QLineEdit* confirm_;
    QLabel* error_;
    QPushButton* save_;
    bool saving_ = false;
};

}  // namespace tolv
