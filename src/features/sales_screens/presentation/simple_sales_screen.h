#pragma once
// Counter sales: several open tickets as chips above the item browser and cart; every
// action of the workspace becomes a sales operation on the current ticket.
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "features/sales/domain/sales_catalog.h"
#include "features/sales/domain/ticket.h"
#include "features/sales_screens/domain/line_write_tracker.h"
#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"

class QHBoxLayout;
class QLabel;
class QStackedWidget;

namespace ui {
class AppBar;
class IconButton;
}

namespace tolv {

class SalesWorkspaceMixin;
class SplitBillScreen;

class TicketTabsBar : public QWidget {
    Q_OBJECT
public:
    explicit TicketTabsBar(QWidget* parent = nullptr);
    void setTickets(const std::vector<Ticket>& tickets, const std::optional<QString>& selectedId,
                    const QSet<QString>& pendingIds, std::function<void(const QString&)> onSelect,
                    std::function<void()> onNew);

private:
    QHBoxLayout* row_;
    QString key_;
};

class SimpleSalesScreen : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit SimpleSalesScreen(QWidget* parent = nullptr);

    SalesWorkspaceMixin* workspace() const { return workspace_; }
    ui::AppBar* appBar() const { return appBar_; }
    TicketTabsBar* tabs() const { return tabs_; }
    std::optional<QString> selectedTicketId() const { return selectedTicketId_; }
    // The ticket actions work on now (never one whose completion waits in the queue).
    std::optional<Ticket> currentTicketNow();
    SplitBillScreen* splitScreen() const;

    async::Future<void> addItem(const PosItem& item);
    async::Future<void> changeQty(const TicketLine& line, double qty);
    async::Future<void> setLineNote(const TicketLine& line, const QString& note);
    async::Future<void> changeLineDiscount(const TicketLine& line, const QString& type, double value);
    async::Future<void> changeInvoiceDiscount(const QString& type, double value);
    async::Future<void> changeInvoiceNote(const QString& note);
    async::Future<void> changePaymentMethod(const QString& code);
    async::Future<void> changeCustomer(const QString& code);
    async::Future<void> changeBuyer(const std::optional<B2bBuyer>& buyer);
    async::Future<void> reorderPending(const std::vector<TicketLine>& lines);
    async::Future<void> completeTicket();
    async::Future<void> cancelTicket();
    async::Future<void> split();
    async::Future<void> createTicket();

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Context;
    std::optional<Context> context();
    QSet<QString> lockedIds();
    // The one path of every line edit: built on the latest lines, tracked until it lands.
    async::Future<void> writeLines(const Ticket& ticket,
                                   const std::function<std::vector<TicketLine>(std::vector<TicketLine>)>& edit);
    void ensureTicketExists(const std::vector<Ticket>& tickets);
    void showBody(QWidget* page);

    std::optional<QString> selectedTicketId_;
    bool creatingTicket_ = false;
    QSet<QString> queuedHere_;  // completions this screen queued, until they leave the list
    LineWriteTracker lineWrites_;
    std::vector<Ticket> lastTickets_;
    SalesCatalog lastCatalog_;

    ui::AppBar* appBar_;
    ui::IconButton* signOut_;
    QStackedWidget* stack_;
    QLabel* message_;
    QWidget* messagePage_;
    QWidget* salesPage_;
    TicketTabsBar* tabs_;
    SalesWorkspaceMixin* workspace_;
};

}  // namespace tolv
