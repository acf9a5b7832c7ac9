#pragma once
// The body of the returns screen for one shift: its sales, each with its return state,
// loaded with the shift's returns; a tap opens the return sheet, and every close of the
// sheet loads the shift's returns again, so the next return sees the one just recorded:
// the rows whose state changed repaint, the list and its scroll stay. A failed load
// shows its failure with Retry.
#include <QString>
#include <optional>
#include <vector>

#include "features/sales/domain/shift_sale.h"
#include "features/sales/domain/ticket_return.h"
#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;

namespace tolv {

class ReturnSheet;
class SaleRows;

class ShiftSalesList : public state::ConsumerWidget {
    Q_OBJECT
public:
    ShiftSalesList(QString companyId, QString businessUnitId, QString shiftId, QWidget* parent = nullptr);

    void reload();
    bool isLoading() const { return loading_; }
    QString failure() const { return failure_; }
    const std::vector<ShiftSale>& sales() const { return sales_; }
    // The rows, one per sale in the loaded order, painted by one widget.
    QWidget* rows() const;
    std::size_t rowCount() const;
    // The texts row index shows, top to bottom, then its total.
    QStringList rowTexts(std::size_t index) const;
    // Where row index is painted in rows(), and which of its texts do not fit there.
    QRect rowRect(std::size_t index) const;
    QStringList elidedTexts(std::size_t index) const;
    QPushButton* retryButton() const { return retry_; }
    // Opens the sheet for the sale at index, as a tap on its tile does.
    ReturnSheet* open(std::size_t index);

protected:
    void rebuild() override;

private:
    async::Future<void> load();
    async::Future<void> refreshReturns();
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
    QScrollArea* scroll_ = nullptr;
    SaleRows* rows_ = nullptr;
};

}  // namespace tolv
