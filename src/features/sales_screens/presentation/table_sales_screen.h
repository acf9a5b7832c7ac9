#pragma once
// One table's order: the item browser and cart of the workspace, every line and order
// edit, and the actions that send, invoice, cancel, move, merge or split the order. The
// order itself is always read from the live open orders, never kept here.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/sales_catalog.h"
#include "features/sales/domain/ticket.h"
#include "features/sales_screens/domain/line_write_tracker.h"
#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"

class QLabel;
class QStackedWidget;

namespace ui {
class AppBar;
class CircularProgress;
class IconButton;
}

namespace tolv {

class SalesWorkspaceMixin;
class SmartNavShell;
class SplitBillScreen;

// How the screen leaves: back to the tables, or to another table in its place.
struct TableNavigation {
    std::function<void()> returnToTables;
    std::function<void(const QString& tableId)> replaceWithTable;
};

class TableSalesScreen : public state::ConsumerWidget {
    Q_OBJECT
public:
    TableSalesScreen(QString tableId, TableNavigation navigation, QWidget* parent = nullptr);

    const QString& tableId() const { return tableId_; }
    SalesWorkspaceMixin* workspace() const { return workspace_; }
    ui::AppBar* appBar() const { return appBar_; }
    SmartNavShell* shell() const { return shell_; }
    ui::IconButton* backButton() const { return back_; }
    SplitBillScreen* splitScreen() const;
    bool pendingNonFiscal() const { return pendingNonFiscal_; }
    std::optional<QString> pendingCustomerCode() const { return pendingCustomerCode_; }
    const QString& pendingNote() const { return pendingNote_; }
    std::optional<Ticket> currentOrder();

    async::Future<void> addItem(const PosItem& item);
    async::Future<void> changeQty(const TicketLine& line, double qty);
    async::Future<void> setLineNote(const TicketLine& line, const QString& note);
    async::Future<void> changeLineDiscount(const TicketLine& line, const QString& type, double value);
    async::Future<void> changeInvoiceNote(const QString& note);
    async::Future<void> changeInvoiceDiscount(const QString& type, double value);
    async::Future<void> changePaymentMethod(const QString& code);
    async::Future<void> changeCustomer(const QString& code);
    async::Future<void> changeBuyer(const std::optional<B2bBuyer>& buyer);
    async::Future<void> reorderPending(const std::vector<TicketLine>& unsent);
    void setPendingCustomer(const QString& code);
    void setPendingBuyer(const std::optional<B2bBuyer>& buyer);
    void setPendingNonFiscal(bool nonFiscal);

    async::Future<void> sendRound();
    async::Future<void> createInvoice();
    async::Future<void> cancelOrder();
    async::Future<void> transfer();
    async::Future<void> merge();
    async::Future<void> split();
    void returnToTables();

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Context;
    std::optional<Context> context();
    std::vector<TicketLine> latestLines(const std::optional<Ticket>& order);
    std::vector<TicketLine> liveLines();
    bool fiscalFor(const std::optional<Ticket>& order);
    // The one path of every line write: built on the latest lines, counted until it lands.
    using LineWrite = std::function<async::Future<void>(const SalesRepository::OptimisticLines&)>;
    async::Future<void> trackLineWrite(LineWrite write);
    async::Future<void> writeLines(std::function<std::vector<TicketLine>(std::vector<TicketLine>)> edit);
    void printOrderSlipsFor(const std::optional<Ticket>& order, const std::vector<TicketLine>& unsent, int round);
    // The unsent lines as the next round, their slips printed; nothing without any.
    async::Future<void> sendPending(const Context& ctx, const std::optional<Ticket>& order);
    void showMessage(bool spinning, const QString& text);
    void errorBar(const QString& text);

    QString tableId_;
    TableNavigation navigation_;
    std::optional<QString> pendingCustomerCode_;
    std::optional<B2bBuyer> pendingBuyer_;
    bool pendingNonFiscal_ = false;
    QString pendingNote_;
    LineWriteTracker lineWrites_;
    // The fiscal invoice this screen queued for the table.
    struct QueuedHere {
        bool seenInQueue = false;
    };
    std::optional<QueuedHere> queuedHere_;

    ui::AppBar* appBar_;
    SmartNavShell* shell_;
    ui::IconButton* back_;
    QStackedWidget* stack_;
    QWidget* messagePage_;
    ui::CircularProgress* spinner_;
    QLabel* message_;
    QWidget* salesPage_;
    SalesWorkspaceMixin* workspace_;
};

}  // namespace tolv
