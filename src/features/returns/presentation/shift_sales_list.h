#pragma once
// The body of the returns screen for one shift: its sales, each with its return state,
// loaded with the shift's returns; a tap opens the return sheet, and every close of the
// sheet loads the list again, so the next return sees the one just recorded. A failed
// load shows its failure with Retry.
#include <QString>
#include <optional>
#include <vector>

#include "features/sales/domain/shift_sale.h"
#include "features/sales/domain/ticket_return.h"
#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace tolv {

class ReturnSheet;

class ShiftSalesList : public state::ConsumerWidget {
    Q_OBJECT
public:
    ShiftSalesList(QString companyId, QString businessUnitId, QString shiftId, QWidget* parent = nullptr);

    void reload();
    bool isLoading() const { return loading_; }
    QString failure() const { return failure_; }
    const std::vector<ShiftSale>& sales() const { return sales_; }
    // The tiles, one per sale, in the loaded order.
    std::vector<QWidget*> tiles() const;
    QPushButton* retryButton() const { return retry_; }
    // Opens the sheet for the sale at index, as a tap on its tile does.
    ReturnSheet* open(std::size_t index);

protected:
    void rebuild() override;

private:
    async::Future<void> load();
    void showList();

    QString companyId_;
    QString businessUnitId_;
    QString shiftId_;
    int generation_ = 0;
    bool loading_ = false;
    QString failure_;
    std::vector<ShiftSale> sales_;
    std::vector<TicketReturn> returns_;

    QStackedLayout* stack_ = nullptr;
    QWidget* progress_ = nullptr;
    QWidget* errorPage_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* retry_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* listPage_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    std::vector<QWidget*> tiles_;
};

}  // namespace tolv
