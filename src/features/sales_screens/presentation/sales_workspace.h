#pragma once
// The body shared by the selling screens: the item browser (letters, groups and
// categories, the tile grid, the search field) beside the cart on wide workspaces, or
// above a bottom bar that opens the cart in a sheet on narrow ones. It holds the
// browser's filters and runs the item tap; every write is the screen's.
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "features/sales/application/item_popularity_store.h"
#include "features/sales/domain/sales_catalog.h"
#include "features/sales/domain/ticket.h"
#include "features/sales_screens/domain/item_browser_model.h"
#include "features/sales_screens/presentation/cart_panel.h"
#include "platform/async/future.h"
#include "platform/state/consumer_widget.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace ui {
class ModalLayer;
}

namespace tolv {

class ItemGrid;
class CartSheet;

struct WorkspaceInputs {
    SalesCatalog catalog;
    std::optional<Ticket> ticket;
    bool locked = false;
    std::optional<QString> customerCode;
    std::optional<QString> emptyLabel;
    // Re-reads the ticket inside the cart sheet, watching what it reads.
    std::function<std::optional<Ticket>(CartSheet&)> liveTicket;
    std::function<async::Future<void>(const PosItem&)> onAddItem;
    OperatorPermissions permissions = OperatorPermissions::defaults();
    bool online = true;
    CartCallbacks callbacks;
    bool preOrder = false;               // a table without an order yet
    std::optional<QString> lockNote;     // why the sale is locked, when not another's
};

// The cart inside the narrow layout's sheet: rebuilds from the live ticket.
class CartSheet : public state::ConsumerWidget {
    Q_OBJECT
public:
    CartSheet(CartPanelInputs inputs, std::function<std::optional<Ticket>(CartSheet&)> live, QWidget* parent = nullptr);
    template <class P>
    const typename P::Value& watchLive(const P& p) {
        return watch(p);
    }
    CartPanel* panel() const { return panel_; }

protected:
    void rebuild() override;

private:
    CartPanelInputs inputs_;
    std::function<std::optional<Ticket>(CartSheet&)> live_;
    CartPanel* panel_;
};

class SalesWorkspaceMixin : public state::ConsumerWidget {
    Q_OBJECT
public:
    explicit SalesWorkspaceMixin(QWidget* parent = nullptr);
    ~SalesWorkspaceMixin() override;

    void buildWorkspace(WorkspaceInputs inputs);

    std::vector<const PosItem*> visibleItems(const SalesCatalog& catalog);
    QStringList existingLetters(const SalesCatalog& catalog);
    double priceFor(const PosItem& item, const Ticket& ticket, const SalesCatalog& catalog) const;
    std::vector<TicketLine> repriceLines(const std::vector<TicketLine>& lines, const QString& customerCode,
                                         const SalesCatalog& catalog) const;
    void showFiscalSuccess(const QString& message);
    // A sale left waiting in the fiscal queue: the accent colour, never the success one.
    void showQueued(const QString& message);
    void showFiscalError(std::exception_ptr error);

    // The bill actions for the side navigation (empty while it is not shown).
    const std::vector<SmartNavAction>& billActions() const { return billActions_->value(); }
    // Replaced whenever the cart's actions change; the screen hands it to its side navigation.
    std::shared_ptr<SmartNavActions> billActionsNotifier() const { return billActions_; }

    bool isWide() const { return wide_; }
    QLineEdit* searchField() const { return search_; }
    ItemGrid* grid() const { return grid_; }
    CartPanel* cart() const { return cart_; }
    QPushButton* bottomBar() const { return bottomBar_; }
    const BrowserFilters& filters() const { return filters_; }
    void openCartSheet();

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void handleItemTap(const PosItem& item);
    void refreshBrowser();
    void refreshChips();
    void refreshLayout();
    CartCallbacks wrappedCallbacks(const std::function<void()>& closeSheet) const;
    // The cart's inputs from this workspace's, with the given callbacks.
    CartPanelInputs cartInputs(bool sideNavActions, CartCallbacks callbacks) const;

    WorkspaceInputs in_;
    BrowserFilters filters_;
    std::optional<PopularityCounts> popularitySnapshot_;
    ItemBrowserModel model_;
    std::shared_ptr<SmartNavActions> billActions_ = std::make_shared<SmartNavActions>();
    bool wide_ = true;
    bool sideNav_ = false;
    bool focused_ = false;
    QString chipsKey_;
    QPointer<ui::ModalLayer> cartSheet_;  // while the narrow layout's cart sheet is open

    QWidget* browser_;
    QWidget* letterRow_;
    QHBoxLayout* letters_;
    QHBoxLayout* groups_;
    QWidget* groupRow_;
    QWidget* categoryRow_;
    QHBoxLayout* categories_;
    ItemGrid* grid_;
    QLabel* noItems_;
    QLineEdit* search_;
    QWidget* cartBox_;
    CartPanel* cart_;
    QPushButton* bottomBar_;
    QLabel* barCaption_;
    QLabel* barTotal_;
    QWidget* vDivider_;
    QWidget* hDivider_;
};

}  // namespace tolv
