#pragma once
// The cart of the selling screens: header (customer or B2B buyer, location, note), the
// lines, the totals, the fiscal chip, the payment method and the actions. It writes
// nothing: every change goes out through a callback and comes back in a new ticket.
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "features/operator/domain/operator_permissions.h"
#include "features/sales/domain/sales_catalog.h"
#include "features/sales/domain/ticket.h"
#include "features/sales_screens/domain/cart_rules.h"
#include "features/navigation/presentation/smart_nav.h"
#include "features/sales_screens/presentation/cart_callbacks.h"

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace tolv {

class CartLines;

struct CartPanelInputs {
    std::optional<Ticket> ticket;
    SalesCatalog catalog;
    bool locked = false;
    OperatorPermissions permissions = OperatorPermissions::defaults();
    bool online = true;
    bool sideNavActions = false;
    CartCallbacks callbacks;
    // A table without an order: the cart shows the choices made before the first item.
    bool preOrder = false;
    // Why a locked sale is locked, when it is not another operator's (the lock banner).
    std::optional<QString> lockNote;
};

class CartPanel : public QWidget {
    Q_OBJECT
public:
    explicit CartPanel(QWidget* parent = nullptr);
    void setInputs(CartPanelInputs inputs);
    const CartPanelInputs& inputs() const { return in_; }
    std::vector<SmartNavAction> billActions();

    void openDiscountDialog();
    void openInvoiceNoteDialog();
    void openMoreSheet();
    void openReorderSheet();

private:
    void build();
    // The parts of a ticket's cart, top to bottom.
    QWidget* lockBanner(const Ticket& t);
    QWidget* header(const Ticket& t, const CartControls& ctl);
    void addLines(QVBoxLayout* column, const Ticket& t, const CartControls& ctl);
    QWidget* footer(const Ticket& t, const CartControls& ctl);
    QHBoxLayout* actionRow(const Ticket& t, const CartControls& ctl);
    QHBoxLayout* closingRow(const CartControls& ctl);

    CartPanelInputs in_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    QScrollArea* linesScroll_ = nullptr;  // kept across builds with its rows
    CartLines* lines_ = nullptr;
};

}  // namespace tolv
