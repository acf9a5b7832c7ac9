#pragma once
// The sheet for one sale of the shift: its details, its lines with what was already
// returned, and, for an operator who may return invoices, the choice of what to return
// with a reason and a note. A sale without a fiscal invoice is returned in part through
// a return document; a fiscalised one only whole, by cancelling its invoice. The sheet
// finishes with true once a return was recorded or a cancellation sent or queued.
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "core/i18n/quantity_text.h"
#include "features/returns/domain/return_selection.h"
#include "features/sales/domain/return_reason.h"
#include "features/sales/domain/sales_catalog.h"
#include "features/sales/domain/shift_sale.h"
#include "platform/async/scheduler.h"
#include "platform/state/consumer_widget.h"
#include "platform/ui/modal_layer.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ui {
class OverlayHost;
}

namespace tolv {

class ReturnSheet : public state::ConsumerWidget {
    Q_OBJECT
public:
    // Like the other non-fiscal writes, a return is waited for this long; the store keeps
    // a slower one and sends it later.
    static constexpr async::Duration kRecordWait{3'000};

    ReturnSheet(ShiftSale sale, SaleReturnState state, bool canReturn, SalesCatalog catalog, QString shiftId,
                QWidget* parent = nullptr);
    ~ReturnSheet() override;

    const ReturnSelection& selection() const { return *selection_; }
    ReturnSelection& selection() { return *selection_; }
    bool busy() const { return busy_; }
    std::optional<ReturnReason> reason() const { return reason_; }
    void chooseReason(std::optional<ReturnReason> reason);
    // The quantity dialog's outcome for a line.
    void setQuantityFromText(std::size_t line, const QString& text);

    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QComboBox* reasonBox() const { return reasonBox_; }
    QLineEdit* noteField() const { return note_; }
    QLabel* refundLabel() const { return refund_; }

    // Asks, then writes; what the confirm button does.
    async::Future<void> confirmReturn();

protected:
    void rebuild() override;

private:
    struct Row {
        QLabel* detail = nullptr;
        QLabel* status = nullptr;
        QWidget* stepper = nullptr;
        QPushButton* minus = nullptr;
        QPushButton* qty = nullptr;
        QPushButton* plus = nullptr;
        QPushButton* max = nullptr;
    };
    void build();
    void addSaleHeader(QVBoxLayout* column);
    QScrollArea* linesArea();
    QVBoxLayout* lineRow(QWidget* list, std::size_t i);
    void addReturnFooter(QVBoxLayout* column);
    void refresh();
    void editQuantity(std::size_t line);
    async::Future<void> write(QString companyId, QString businessUnitId, QString uid, QString name,
                              std::vector<TicketLine> lines, double refund, bool full);

    ShiftSale sale_;
    SaleReturnState state_;
    bool canReturn_;
    SalesCatalog catalog_;
    QString shiftId_;
    std::unique_ptr<ReturnSelection> selection_;
    std::optional<ReturnReason> reason_;
    bool busy_ = false;

    std::vector<Row> rows_;
    QPushButton* selectAll_ = nullptr;
    QLabel* refund_ = nullptr;
    QWidget* reasonArea_ = nullptr;
    QComboBox* reasonBox_ = nullptr;
    QLineEdit* note_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

// Opens the sheet at three quarters of the window's height (at most 92 %); completes with
// true after a return, else false or none.
async::Future<ui::ModalResult> openReturnSheet(ui::OverlayHost* host, ReturnSheet* sheet);

}  // namespace tolv
