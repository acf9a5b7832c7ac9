/*
 * Runs the sale of one table. rebuild() turns the watched providers into a message page or the
 * sales workspace and hands it the callbacks. Those callbacks run coroutines that take a fresh
 * snapshot through context() and write through the repository, and the watched open orders bring
 * the result back to rebuild(). Line edits share lineWrites_, which learns the predicted lines of
 * a write and its outcome and supplies the base of the next edit. Choices made before an order
 * exists wait in the pending fields until the first item creates it. OwnerGone is rethrown ahead
 * of the general handlers, because those touch the screen.
 */
#include "features/sales_screens/presentation/table_sales_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QtDebug>
#include <limits>

#include "core/errors/failure_text.h"
#include "core/i18n/tr.h"
#include "core/services/auth_client_provider.h"
#include "core/theme/app_colors.h"
#include "features/connectivity/application/is_online_provider.h"
#include "features/connectivity/presentation/offline_banner.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/presentation/fiscal_queue_badge.h"
#include "features/navigation/presentation/smart_nav.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/printing/application/order_slips.h"
#include "features/printing/application/print_queue.h"
#include "features/printing/application/printers_provider.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/paired_device_of.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales/domain/fiscal_functions.h"
#include "features/sales/domain/line_edits.h"
#include "features/sales/domain/pricing.h"
#include "features/sales/domain/vat_code.h"
#include "features/sales_screens/domain/split_plan.h"
#include "features/sales_screens/domain/table_sale_rules.h"
#include "features/sales_screens/presentation/sales_workspace.h"
#include "features/sales_screens/presentation/queued_sale.h"
#include "features/sales_screens/presentation/screen_bindings.h"
#include "features/sales_screens/presentation/split_bill_screen.h"
#include "features/sales_screens/presentation/table_picker_sheet.h"
#include "features/shift/application/shift_providers.h"
#include "platform/async/while_alive.h"
#include "platform/store/store_exception.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"

namespace tolv {

// A copy of what an action needs, taken at one moment by context(). The write lambdas capture it
// by value, so they do not read the screen's members after a wait. An empty current means either
// that the table has no open order or that the orders have not loaded.
struct TableSalesScreen::Context {
    PairedDevice pairing;
    std::shared_ptr<SalesRepository> repo;
    std::optional<Ticket> current;
    std::optional<SalesCatalog> catalog;
};

namespace {

// value() points to an optional, so the single dereference yields the inner one. Loading, failed
// and loaded but empty all come out as nullopt, and a caller that must tell them apart has to look
// at the AsyncValue itself.
template <class T>
std::optional<T> valueOf(const state::AsyncValue<std::optional<T>>& v) {
    if (!v.isData() || !v.value()) return std::nullopt;
    return *v.value();
}

// A null list, meaning orders not loaded, gives the same nullopt as a table without an order;
// rebuild() checks for the null first. The match is returned as a copy, so it stays valid when the
// provider's list changes.
std::optional<Ticket> orderOf(const std::vector<Ticket>* orders, const QString& tableId) {
    if (!orders) return std::nullopt;
    for (const Ticket& t : *orders)
        if (t.tableId == tableId) return t;
    return std::nullopt;
}

// Rethrows to get the exception's type back, which an exception_ptr does not reveal otherwise. The
// pointer must not be null; addItem calls this inside a catch block, where current_exception() is
// set.
bool isPermissionDenied(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const store::StoreException& s) {
        return s.code() == QLatin1String("permission-denied");
    } catch (...) {
        return false;
    }
}

// Waits for the printers on its own: the screen may be gone by then.
async::Future<void> printWhenPrintersArrive(async::Future<std::vector<PrinterConfig>> printers,
                                            std::vector<PosItem> items, OrderRound round,
                                            std::shared_ptr<PrintQueue> queue, PrintNotice notice) {
    // The arguments came in by value and live in the coroutine frame. printOrderSlipsFor returns
    // without waiting, so references to its locals would dangle here.
    std::vector<PrinterConfig> list;
    try {
        list = co_await printers;
    } catch (const std::exception& e) {
        // Logged and swallowed at this point, because the caller ignores the future and would not
        // see the failure.
        qDebug().noquote() << "Order slips not printed, no printer list:" << e.what();
        co_return;
    }
    if (list.empty()) co_return;
    co_await printOrderSlips(std::move(items), std::move(round), std::move(list), std::move(queue), std::move(notice));
}

}  // namespace

// Builds the widgets and reads no provider. Message page and workspace share stack_, and rebuild()
// picks the one on show.
TableSalesScreen::TableSalesScreen(QString tableId, TableNavigation navigation, QWidget* parent)
    : state::ConsumerWidget(parent), tableId_(std::move(tableId)), navigation_(std::move(navigation)) {
    setObjectName(QStringLiteral("tableSalesScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new ui::AppBar(tolv::tr("Table"), page);
    back_ = new ui::IconButton(QStringLiteral("arrow_back"), tolv::tr("Tables"), appBar_);
    back_->setObjectName(QStringLiteral("tablesBack"));
    appBar_->setLeading(back_);
    // With this as the context object, Qt drops the connection when the screen is destroyed, so
    // the captured pointer is not used after that.
    connect(back_, &QAbstractButton::clicked, this, [this] { returnToTables(); });
    appBar_->addAction(new FiscalQueueBadge(appBar_));
    column->addWidget(appBar_);

    auto* body = new QWidget;
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(0);
    b->addWidget(new OfflineBanner);
    stack_ = new QStackedWidget;
    b->addWidget(stack_, 1);
    column->addWidget(body, 1);

    messagePage_ = new QWidget;
    auto* m = new QVBoxLayout(messagePage_);
    spinner_ = new ui::CircularProgress;
    spinner_->setObjectName(QStringLiteral("tableLoading"));
    m->addWidget(spinner_, 0, Qt::AlignCenter);
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("tableMessage"));
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    m->addWidget(message_);
    stack_->addWidget(messagePage_);

    workspace_ = new SalesWorkspaceMixin;
    // The same widget under two names: workspace_ is used to feed it, salesPage_ to compare it
    // with the stack's current page.
    salesPage_ = workspace_;
    stack_->addWidget(salesPage_);

    // The operator menu stays in the tables overview, so the rail shows none here.
    shell_ = new SmartNavShell({QStringLiteral("Tables"), QStringLiteral("table_restaurant"), true, [this] { returnToTables(); }},
                               page, workspace_->billActionsNotifier(), true);
    outer->addWidget(shell_);
}

// Shows either the spinner or the text, not both. The colours are read from AppColors on each
// call, so a later call takes whatever they are by then.
void TableSalesScreen::showMessage(bool spinning, const QString& text) {
    spinner_->setColour(AppColors::accent());
    spinner_->setVisible(spinning);
    message_->setVisible(!spinning);
    message_->setText(text);
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textSecondary())));
    stack_->setCurrentWidget(messagePage_);
}

void TableSalesScreen::errorBar(const QString& text) {
    // A write can fail after the operator has moved on; its message must not appear over another
    // page.
    if (!isVisible()) return;
    ui::BarOptions bar;
    bar.text = text;
    bar.background = AppColors::error();
    bar.foreground = Qt::white;
    ui::showTransientBar(ui::OverlayHost::of(this), bar);
}


// The six providers are watched before the first early return, so the screen depends on the same
// set whether it ends on a message or on the workspace. Moving a watch below a return would leave
// that provider unwatched while the catalog loads.
void TableSalesScreen::rebuild() {
    const auto& catalog = watch(salesCatalogProvider);
    const auto& orders = watch(openOrdersProvider);
    const auto user = valueOf(watch(authStateChangesProvider));
    const auto& onlineValue = watch(isOnlineProvider);
    // Unknown counts as online: a state still loading or failed gives true, and a loaded false
    // alone gives false. The screen therefore does not start out offline while the first answer is
    // pending.
    const bool online = !onlineValue.isData() || !onlineValue.value() || *onlineValue.value();
    const OperatorPermissions& perms = effectivePermissions(watch(currentOperatorPermissionsProvider));
    const auto& pending = watch(pendingFiscalOpsProvider);

    appBar_->setTitle(catalog.value() ? tableNameIn(*catalog.value(), tableId_).value_or(tolv::tr("Table"))
                                      : tolv::tr("Table"));
    // The error is tested before the missing value. The other way round, a failed load without a
    // value would show the spinner and never its message.
    if (catalog.hasError()) return showMessage(false, tolv::tr("Failed to load catalog: {0}", failureText(catalog.error())));
    if (!catalog.value()) return showMessage(true, {});
    if (orders.hasError()) return showMessage(false, tolv::tr("Failed to load order: {0}", failureText(orders.error())));
    // A loaded but empty list passes this test and leads to the preview sale below; a null one is
    // still loading.
    if (!orders.value()) return showMessage(true, {});

    const SalesCatalog& cat = *catalog.value();
    const std::optional<Ticket> order = orderOf(orders.value(), tableId_);
    // A queued round leaves the table open for the next one; a queued invoice or split
    // closes the order as it was queued.
    const bool queued = closingOpQueued(pending, tableId_);
    // What this screen queued holds until its effect shows: the order invoiced (gone), or
    // the operation left the queue after it was seen there.
    if (queuedHere_) {
        // Example: just after createInvoice the queue may not list the operation yet, so queued
        // and seenInQueue are both false and the lock holds. Once it is listed, seenInQueue
        // becomes true. If it then leaves the queue while the order is still open, queued is false
        // again, the third branch resets the marker and the cart unlocks.
        if (!order) queuedHere_.reset();
        else if (queued) queuedHere_->seenInQueue = true;
        else if (queuedHere_->seenInQueue) queuedHere_.reset();
    }
    // Needs an order, so a table whose invoice has gone through is free for the next guests at
    // once.
    const bool closing = order && (queued || queuedHere_.has_value());
    const std::optional<QString> uid = user ? std::optional<QString>(user->uid) : std::nullopt;
    const bool othersOrder = tableOrderLocked(order ? &*order : nullptr, uid);
    const bool locked = othersOrder || closing;
    const QString tableName = tableNameIn(cat, tableId_).value_or(tolv::tr("Table"));

    // Without an order the cart shows the table's pending choices on an empty sale.
    Ticket preview;
    preview.id = tableId_;
    preview.tableId = tableId_;
    preview.label = tableName;
    // Pending choice first, then the catalog's default, then empty. addItem resolves the customer
    // by the same chain, so the first item is priced for the customer shown here; change both
    // together.
    preview.customerCode = pendingCustomerCode_.value_or(cat.defaultCustomerCode.value_or(QString()));
    preview.buyer = pendingBuyer_;
    preview.locationCode = cat.defaultLocationCode.value_or(QString());
    preview.nonFiscal = pendingNonFiscal_;
    preview.note = pendingNote_;

    WorkspaceInputs in;
    in.catalog = cat;
    in.ticket = order ? *order : preview;
    in.locked = locked;
    // The waiting note is left out when the order belongs to another operator, since that lock has
    // a different cause and does not end with fiscalization.
    if (closing && !othersOrder) in.lockNote = tolv::tr("Waiting for fiscalization — the order can no longer change");
    in.preOrder = !order;
    in.permissions = perms;
    in.online = online;
    in.emptyLabel = tableName;
    if (!order) in.customerCode = preview.customerCode;
    // The sheet watches the orders itself, so it follows changes without waiting for this screen
    // to rebuild. The preview is captured by value and serves as the fallback while the table has
    // no order.
    in.liveTicket = async::whileAlive(this, [this, preview](CartSheet& sheet) -> std::optional<Ticket> {
        const auto& live = sheet.watchLive(openOrdersProvider);
        if (auto o = orderOf(live.value(), tableId_)) return o;
        return preview;
    });
    bindCommonCartCallbacks(this, in);
    CartCallbacks& cb = in.callbacks;
    const auto fire = [this](auto method) { return screenMethod(this, method); };
    cb.onSendOrder = fire(&TableSalesScreen::sendRound);
    cb.onCreateInvoice = fire(&TableSalesScreen::createInvoice);
    cb.onCancel = fire(&TableSalesScreen::cancelOrder);
    // With an order, the customer and buyer callbacks write to the repository; without one they
    // only set the pending fields, as there is nothing stored to update. Transfer and merge are
    // offered for an existing order only, and split also needs at least one line.
    if (order) {
        cb.onChangeCustomer = fire(&TableSalesScreen::changeCustomer);
        cb.onChangeBuyer = fire(&TableSalesScreen::changeBuyer);
        cb.onTransfer = fire(&TableSalesScreen::transfer);
        cb.onMerge = fire(&TableSalesScreen::merge);
        if (!order->lines.empty()) cb.onSplit = fire(&TableSalesScreen::split);
    } else {
        cb.onChangeCustomer = async::whileAlive(this, [this](const QString& code) { setPendingCustomer(code); });
        cb.onChangeBuyer =
            async::whileAlive(this, [this](const std::optional<B2bBuyer>& buyer) { setPendingBuyer(buyer); });
        // The fiscal choice is open only before the order exists. addItem copies it into the new
        // order and from then on takes the order's own value.
        cb.pendingFiscal.active = true;
        cb.pendingFiscal.nonFiscal = pendingNonFiscal_;
        cb.pendingFiscal.set = async::whileAlive(this, [this](bool nonFiscal) { setPendingNonFiscal(nonFiscal); });
    }
    workspace_->buildWorkspace(std::move(in));
    if (stack_->currentWidget() != salesPage_) stack_->setCurrentWidget(salesPage_);
}

void TableSalesScreen::setPendingCustomer(const QString& code) {
    pendingCustomerCode_ = code;
    // The buyer was chosen for the previous customer, so it goes with it. A caller that sets both
    // must set the customer first, or the buyer is lost.
    pendingBuyer_.reset();
    scheduleRebuild();
}

void TableSalesScreen::setPendingBuyer(const std::optional<B2bBuyer>& buyer) {
    pendingBuyer_ = buyer;
    scheduleRebuild();
}

void TableSalesScreen::setPendingNonFiscal(bool nonFiscal) {
    pendingNonFiscal_ = nonFiscal;
    scheduleRebuild();
}

// Reads instead of watching, since it runs from actions and not from rebuild(). Returns none when
// no device is paired, and the actions then end without writing. Call it again after a long wait,
// as its contents do not update.
std::optional<TableSalesScreen::Context> TableSalesScreen::context() {
    state::ProviderContainer& c = requireContainer();
    const PairedDevice* pairing = pairedDeviceOf(c.read(pairedDeviceProvider));
    if (!pairing) return std::nullopt;
    Context ctx{*pairing, c.read(salesRepositoryProvider), std::nullopt, std::nullopt};
    ctx.current = orderOf(c.read(openOrdersProvider).value(), tableId_);
    if (const auto* cat = c.read(salesCatalogProvider).value()) ctx.catalog = *cat;
    return ctx;
}

std::optional<Ticket> TableSalesScreen::currentOrder() {
    return orderOf(read(openOrdersProvider).value(), tableId_);
}

std::vector<TicketLine> TableSalesScreen::liveLines() {
    const auto order = currentOrder();
    return order ? order->lines : std::vector<TicketLine>{};
}

// Edits start from this list and not from the live order, which can lag behind a write still under
// way. Two quick changes built on the live lines would each miss the other.
std::vector<TicketLine> TableSalesScreen::latestLines(const std::optional<Ticket>& order) {
    return lineWrites_.base(tableId_, order ? order->lines : std::vector<TicketLine>{});
}

// An unknown business unit flag stays nullopt and is not turned into false, which leaves that case
// to tableSaleFiscal. The pending choice is passed along for a table that has no order yet.
bool TableSalesScreen::fiscalFor(const std::optional<Ticket>& order) {
    const auto& flag = read(businessUnitFiscalProvider);
    const std::optional<bool> buFiscal =
        flag.isData() && flag.value() ? std::optional<bool>(*flag.value()) : std::nullopt;
    return tableSaleFiscal(buFiscal, order ? &*order : nullptr, pendingNonFiscal_);
}

// Wraps one line write so that lineWrites_ hears of its start and its end. The repository, or the
// write lambda itself, calls onLines with the predicted lines, which marks the start; when the
// future completes, the outcome is reported together with the live lines. A write that never calls
// onLines reports no end either, so an end does not come without a start.
async::Future<void> TableSalesScreen::trackLineWrite(LineWrite write) {
    const QString id = tableId_;
    // On the heap because the callback holds it too and may outlive this frame.
    auto started = std::make_shared<bool>(false);
    SalesRepository::OptimisticLines onLines =
        async::whileAlive(this, [this, id, started](const std::vector<TicketLine>& lines) {
            *started = true;
            lineWrites_.started(id, lines);
        });
    async::Future<void> written = write(onLines);
    try {
        co_await async::whileAlive(this, written);
    } catch (const async::OwnerGone&) {
        // The screen is gone, so lineWrites_ and liveLines() must not be touched; this handler has
        // to stay ahead of the general one.
        throw;
    } catch (...) {
        if (*started) lineWrites_.finished(id, false, liveLines());
        // Passed on after the bookkeeping, so that callers such as addItem can still explain the
        // failure to the operator.
        throw;
    }
    if (*started) lineWrites_.finished(id, true, liveLines());
}

async::Future<void> TableSalesScreen::writeLines(std::function<std::vector<TicketLine>(std::vector<TicketLine>)> edit) {
    auto ctx = context();
    if (!ctx || !ctx->current) co_return;
    const std::vector<TicketLine> lines = edit(latestLines(ctx->current));
    const Context c = *ctx;
    const QString id = tableId_;
    async::Future<void> written = trackLineWrite([c, id, lines](const SalesRepository::OptimisticLines& onLines) {
        // updateOrderLines takes no callback, so the new list is announced here, before the write.
        // An edit made during the wait then finds it through latestLines().
        onLines(lines);
        return c.repo->updateOrderLines(SalesScope::of(c.pairing), id, lines);
    });
    co_await written;
}

// Adds one tap's item, creating the order when there is none. The item reference is used only
// before the first co_await; what the write needs is copied into add, because the caller's object
// may not last that long.
async::Future<void> TableSalesScreen::addItem(const PosItem& item) {
    auto ctx = context();
    if (!ctx || !ctx->catalog) co_return;
    const SalesCatalog& cat = *ctx->catalog;
    const auto user = valueOf(read(authStateChangesProvider));
    const std::optional<Ticket> order = ctx->current;
    const QString customer =
        order ? order->customerCode : pendingCustomerCode_.value_or(cat.defaultCustomerCode.value_or(QString()));
    ItemToAdd add;
    add.itemCode = item.code;
    add.description = item.description;
    add.unitPrice = order ? workspace_->priceFor(item, *order, cat) : priceForCode(item, customer, cat, 1);
    add.vatCode = resolveVatCode(item.exemptFromVAT, item.vat);
    // A non-blank exemption code sets the rate to zero. With vat 20, a code of only spaces trims
    // to empty and keeps 20.0, while a real code gives 0.0.
    add.vatPercent = item.exemptFromVAT.trimmed().isEmpty() ? item.vat : 0.0;
    const Pricer pricer = pricerFor(customer, cat);
    // The data for a new order, passed on every tap. With an order present, customer and fiscal
    // choice repeat that order's values.
    SalesRepository::NewOrder fresh;
    fresh.label = tableNameIn(cat, tableId_).value_or(tolv::tr("Table"));
    fresh.customerCode = customer;
    if (!order) fresh.buyer = pendingBuyer_;
    fresh.locationCode = cat.defaultLocationCode.value_or(QString());
    fresh.operatorUid = user ? user->uid : QString();
    fresh.operatorName = user ? user->displayName : QString();
    fresh.zoneId = zoneIdOf(cat, tableId_).value_or(QString());
    fresh.nonFiscal = order ? order->nonFiscal : pendingNonFiscal_;
    const std::vector<TicketLine> latest = latestLines(order);
    // Until the live order arrives every tap goes the creating way, which adds to an order
    // that an earlier tap has just stored instead of updating a document not there yet.
    const std::vector<TicketLine> given = order ? latest : std::vector<TicketLine>{};
    // Built on latest and not on given, which is empty while creating, so the cart can show an
    // earlier tap that the live orders do not include yet.
    const std::vector<TicketLine> predicted = addOrIncrementLine(latest, add, pricer, LineMatch::pendingOnly);
    const bool creating = !order;
    const Context c = *ctx;
    const QString id = tableId_;
    try {
        async::Future<void> written = trackLineWrite(
            [c, id, given, predicted, creating, add, pricer, fresh](const SalesRepository::OptimisticLines& onLines) {
                SalesRepository::OptimisticLines seen = onLines;
                // While creating, the repository is given an empty list, so the lines it reports
                // may lack earlier taps. Example: A is tapped, then B before the order arrives;
                // given is empty, but predicted is built from the latest lines plus B, and that
                // list is announced instead.
                if (creating) seen = [onLines, predicted](const std::vector<TicketLine>&) { onLines(predicted); };
                return c.repo->addOrIncrementOrderItem(SalesScope::of(c.pairing), id, given, add,
                                                       pricer, seen, fresh);
            });
        co_await written;
    } catch (const async::OwnerGone&) {
        throw;
    } catch (...) {
        if (isPermissionDenied(std::current_exception()))
            errorBar(tolv::tr("This table was already taken by another operator — your tap didn't apply"));
        throw;
    }
    // Tests the order as it was before the write. The pending choices are cleared only after
    // success, so a failed first tap keeps them for the next try.
    if (!order) {
        // The first line created the order; the pending choices went into it, the note
        // right after it.
        const QString note = pendingNote_;
        pendingCustomerCode_.reset();
        pendingBuyer_.reset();
        pendingNonFiscal_ = false;
        pendingNote_.clear();
        scheduleRebuild();
        // The note can only be written once the order exists. It was copied out before the
        // clearing above, and nothing of the screen is used after this wait.
        if (!note.isEmpty()) co_await c.repo->updateOrderNote(SalesScope::of(c.pairing), id, note);
    }
}

async::Future<void> TableSalesScreen::changeQty(const TicketLine& line, double qty) {
    auto ctx = context();
    if (!ctx || !ctx->current || !ctx->catalog) co_return;
    const std::vector<TicketLine> latest = latestLines(ctx->current);
    // The operator set the quantity of one line, but the repository takes a target per item code;
    // quantityTarget converts one to the other from the latest lines.
    const double target = quantityTarget(latest, line, qty);
    const Pricer pricer = pricerFor(ctx->current->customerCode, *ctx->catalog);
    const Context c = *ctx;
    const QString id = tableId_;
    const QString code = line.itemCode;
    async::Future<void> written = trackLineWrite([c, id, latest, code, target, pricer](const SalesRepository::OptimisticLines& onLines) {
        return c.repo->setOrderItemQty(SalesScope::of(c.pairing), id, latest, code, target,
                                       onLines, pricer);
    });
    co_await written;
}

// The outer lambda captures by value because it is handed to a coroutine. The inner one may
// capture by reference, since it runs within the call that receives it.
async::Future<void> TableSalesScreen::setLineNote(const TicketLine& line, const QString& note) {
    return writeLines([line, note](std::vector<TicketLine> lines) {
        return editSameItemAndRound(std::move(lines), line, [&](TicketLine& l) { l.note = note; });
    });
}

async::Future<void> TableSalesScreen::changeLineDiscount(const TicketLine& line, const QString& type, double value) {
    return writeLines([line, type, value](std::vector<TicketLine> lines) {
        return editSameItemAndRound(std::move(lines), line, [&](TicketLine& l) {
            l.discountType = type;
            l.discountValue = value;
        });
    });
}

async::Future<void> TableSalesScreen::reorderPending(const std::vector<TicketLine>& unsent) {
    // writeLines stores the whole list, so the unsent lines in their new order are worked into the
    // latest lines and not written on their own.
    return writeLines([unsent](std::vector<TicketLine> lines) { return reorderedUnsent(lines, unsent); });
}

async::Future<void> TableSalesScreen::changeCustomer(const QString& code) {
    auto ctx = context();
    if (!ctx || !ctx->current || !ctx->catalog) co_return;
    // New prices and customer code go out in one call, so the order is not stored with one
    // customer and the other's prices in between.
    const std::vector<TicketLine> lines = workspace_->repriceLines(latestLines(ctx->current), code, *ctx->catalog);
    const Context c = *ctx;
    const QString id = tableId_;
    async::Future<void> written = trackLineWrite([c, id, code, lines](const SalesRepository::OptimisticLines& onLines) {
        onLines(lines);
        return c.repo->updateOrderCustomer(SalesScope::of(c.pairing), id, code, lines);
    });
    co_await written;
}

async::Future<void> TableSalesScreen::changeInvoiceNote(const QString& note) {
    auto ctx = context();
    if (!ctx) return async::makeReady();
    if (!ctx->current) {
        // Kept until the first item creates the order.
        pendingNote_ = note;
        scheduleRebuild();
        return async::makeReady();
    }
    return ctx->repo->updateOrderNote(SalesScope::of(ctx->pairing), tableId_, note);
}

async::Future<void> TableSalesScreen::changeInvoiceDiscount(const QString& type, double value) {
    auto ctx = context();
    if (!ctx) return async::makeReady();
    return ctx->repo->updateOrderDiscount(SalesScope::of(ctx->pairing), tableId_, type, value);
}

async::Future<void> TableSalesScreen::changePaymentMethod(const QString& code) {
    auto ctx = context();
    if (!ctx) return async::makeReady();
    return ctx->repo->updateOrderPaymentMethod(SalesScope::of(ctx->pairing), tableId_, code);
}

async::Future<void> TableSalesScreen::changeBuyer(const std::optional<B2bBuyer>& buyer) {
    auto ctx = context();
    // The callback is bound only while there is an order, but the order can vanish between that
    // rebuild and the call.
    if (!ctx || !ctx->current) return async::makeReady();
    return ctx->repo->updateOrderBuyer(SalesScope::of(ctx->pairing), tableId_, buyer);
}

// Collects everything the slips need before it returns, so the printing does not depend on the
// screen. Does nothing without unsent lines or while the catalog's items are missing. The future
// is ignored, so a slow printer does not hold up the sale.
void TableSalesScreen::printOrderSlipsFor(const std::optional<Ticket>& order, const std::vector<TicketLine>& unsent,
                                          int round) {
    if (unsent.empty()) return;
    state::ProviderContainer& c = requireContainer();
    const auto* catalog = c.read(salesCatalogProvider).value();
    if (!catalog || !catalog->items) return;
    async::Future<std::vector<PrinterConfig>> printers = c.future(printersProvider);
    const auto user = valueOf(c.read(authStateChangesProvider));
    OrderRound slip;
    slip.lines = unsent;
    slip.operatorName = user ? user->displayName : QString();
    slip.orderNote = order ? order->note : QString();
    slip.roundNumber = round;
    slip.tableName = tableNameIn(*catalog, tableId_).value_or(tolv::tr("Table"));
    printWhenPrintersArrive(std::move(printers), std::vector<PosItem>(catalog->items->begin(), catalog->items->end()), std::move(slip), c.read(printQueueProvider),
                            c.read(printNoticeProvider))
        .ignore();
}

// Sends the unsent lines as the next round, and completes at once when there are none. Takes
// references and reads order again after the wait, so the caller must keep both arguments alive
// until the future completes; both callers do so by awaiting it directly.
async::Future<void> TableSalesScreen::sendPending(const Context& ctx, const std::optional<Ticket>& order) {
    const std::vector<TicketLine> latest = latestLines(order);
    const std::vector<TicketLine> unsent = unsentLines(latest);
    if (unsent.empty()) co_return;
    const bool fiscal = fiscalFor(order);
    // A table without an order counts as round 0. With currentRound 2 the repository is given 2
    // and the slips carry 3.
    const int current = order ? order->currentRound : 0;
    if (fiscal)
        co_await async::whileAlive(this, ctx.repo->sendOrderRound(SalesScope::of(ctx.pairing),
                                                                  tableId_, latest, current));
    else
        co_await async::whileAlive(
            this, ctx.repo->sendOrderRoundNonFiscal(SalesScope::of(ctx.pairing), tableId_, latest, current));
    // Comes after the wait, so a round that failed to store prints no slips.
    printOrderSlipsFor(order, unsent, current + 1);
    if (fiscal) read(fiscalQueueProcessorProvider)->processQueue().ignore();
}

async::Future<void> TableSalesScreen::sendRound() {
    auto ctx = context();
    if (!ctx) co_return;
    try {
        co_await sendPending(*ctx, ctx->current);
        workspace_->showFiscalSuccess(tolv::tr("Sent to kitchen/bar"));
    } catch (const async::OwnerGone&) {
        throw;
    } catch (...) {
        // Stays on the table after a failure, so the operator sees the error and can send again.
        workspace_->showFiscalError(std::current_exception());
        co_return;
    }
    if (isVisible()) returnToTables();
}

async::Future<void> TableSalesScreen::createInvoice() {
    auto ctx = context();
    if (!ctx) co_return;
    const auto shift = valueOf(read(currentShiftProvider));
    // An invoice carries the id of the current shift, so nothing is done until one is loaded.
    if (!shift) co_return;
    const std::optional<Ticket> order = ctx->current;
    const bool fiscal = fiscalFor(order);
    try {
        // Nothing reaches the invoice without its slip: unsent lines go to the kitchen and
        // bar first, as "Send order" sends them.
        co_await sendPending(*ctx, order);
        if (!fiscal) {
            co_await async::whileAlive(this, ctx->repo->createInvoiceNonFiscal(
                                                 SalesScope::of(ctx->pairing), tableId_, shift->id));
            workspace_->showFiscalSuccess(tolv::tr("Invoice created without fiscalization"));
        } else {
            const std::optional<B2bBuyer> buyer = order ? order->buyer : std::nullopt;
            co_await async::whileAlive(this, ctx->repo->createInvoice(SalesScope::of(ctx->pairing), tableId_, shift->id,
                                                                      buyer));
            // Set as soon as the repository has accepted the invoice, before the queue is run. It
            // locks the cart during the gap in which the pending operations do not list the
            // invoice yet.
            queuedHere_ = QueuedHere{};
            scheduleRebuild();
            // False is not a failure: the invoice is stored and waits in the queue. Both results
            // lead back to the tables; only an exception keeps the operator here.
            const bool done = co_await async::whileAlive(
                this, runQueuedSale(requireContainer(), fiscal_functions::kTableInvoice, tableId_));
            if (done) workspace_->showFiscalSuccess(tolv::tr("Invoice sent"));
            else workspace_->showQueued(tolv::tr("Invoice queued — it is fiscalized as soon as the service answers"));
        }
    } catch (const async::OwnerGone&) {
        throw;
    } catch (...) {
        workspace_->showFiscalError(std::current_exception());
        co_return;
    }
    if (isVisible()) returnToTables();
}

async::Future<void> TableSalesScreen::cancelOrder() {
    const std::optional<Ticket> order = currentOrder();
    if (!order) co_return;
    // Checked again here because the cart may have been drawn before the closing operation was
    // queued; an order about to be invoiced must not be cancelled.
    if (closingOpQueued(read(pendingFiscalOpsProvider), tableId_)) co_return;
    const OperatorPermissions& perms = effectivePermissions(read(currentOperatorPermissionsProvider));
    // An order without lines may be cancelled by any operator; from the first line on it takes the
    // permission.
    if (!perms.canCancelOrders && !order->lines.empty()) {
        ui::BarOptions bar;
        bar.text = tolv::tr("You are not allowed to cancel orders — ask a supervisor.");
        ui::showTransientBar(ui::OverlayHost::of(this), bar);
        co_return;
    }
    const QString title = tolv::tr("Cancel this order?");
    const QString body = tolv::tr("\"{0}\" and its items will be discarded.", order->label);
    async::Future<bool> asked = ui::confirm(ui::OverlayHost::of(this), title, body, tolv::tr("No"),
                                            tolv::tr("Cancel order"), QStringLiteral("error"));
    const bool yes = co_await async::whileAlive(this, asked);
    if (!yes) co_return;
    // Taken after the dialog, which can stay open for long, so the write uses the pairing as it is
    // at that time.
    auto ctx = context();
    if (!ctx) co_return;
    const auto user = valueOf(read(authStateChangesProvider));
    const QString uid = user ? user->uid : QString();
    const QString name = user ? user->displayName : QString();
    co_await async::whileAlive(
        this, ctx->repo->cancelOrder(SalesScope::of(ctx->pairing), tableId_, name, uid));
    if (isVisible()) returnToTables();
}

async::Future<void> TableSalesScreen::transfer() {
    auto ctx = context();
    const auto user = valueOf(read(authStateChangesProvider));
    if (!ctx || !user || !ctx->catalog) co_return;
    async::Future<std::optional<QString>> picked = showTablePickerSheet(this, tableId_, false, user->uid);
    const std::optional<QString> target = co_await async::whileAlive(this, picked);
    if (!target) co_return;
    const TablePlace place = lastPlaceOf(*ctx->catalog, *target);
    try {
        co_await async::whileAlive(this, ctx->repo->transferOrder(SalesScope::of(ctx->pairing),
                                                                  tableId_, *target, place.name, place.zoneId));
    } catch (const async::OwnerGone&) {
        throw;
    } catch (...) {
        errorBar(tolv::tr("Could not transfer: {0}", failureText(std::current_exception())));
        co_return;
    }
    // The order now lives under the target table, so that table's screen replaces this one.
    if (isVisible() && navigation_.replaceWithTable) navigation_.replaceWithTable(*target);
}

// The reverse direction of transfer(): the picked table is the source and its order comes into
// this one, so the screen stays where it is.
async::Future<void> TableSalesScreen::merge() {
    auto ctx = context();
    const auto user = valueOf(read(authStateChangesProvider));
    if (!ctx || !user) co_return;
    async::Future<std::optional<QString>> picked = showTablePickerSheet(this, tableId_, true, user->uid);
    const std::optional<QString> source = co_await async::whileAlive(this, picked);
    if (!source) co_return;
    try {
        co_await async::whileAlive(
            this, ctx->repo->mergeOrders(SalesScope::of(ctx->pairing), *source, tableId_));
    } catch (const async::OwnerGone&) {
        throw;
    } catch (...) {
        errorBar(tolv::tr("Could not merge: {0}", failureText(std::current_exception())));
    }
}

SplitBillScreen* TableSalesScreen::splitScreen() const {
    // A closed split screen is hidden first and deleted later, so it can still be among the
    // children; the visibility test skips it.
    for (SplitBillScreen* s : findChildren<SplitBillScreen*>(Qt::FindDirectChildrenOnly))
        if (s->isVisible()) return s;
    return nullptr;
}

void TableSalesScreen::resizeEvent(QResizeEvent* e) {
    state::ConsumerWidget::resizeEvent(e);
    // The split screen lies over this one outside any layout, so its size has to follow by hand.
    for (SplitBillScreen* s : findChildren<SplitBillScreen*>(Qt::FindDirectChildrenOnly)) s->setGeometry(rect());
}

async::Future<void> TableSalesScreen::split() {
    auto ctx = context();
    if (!ctx || !ctx->current) co_return;
    const auto shift = valueOf(read(currentShiftProvider));
    if (!shift) co_return;
    // The copy the groups are made from and the baseline for the check on confirming.
    const Ticket opened = *ctx->current;
    const bool fiscal = fiscalFor(opened);
    const QString shiftId = shift->id;
    const Context c = *ctx;
    const QString id = tableId_;
    auto onConfirm = async::whileAlive(this, [this, c, id, shiftId, fiscal, opened](
                                                 const std::vector<SplitGroup>& groups) -> async::Future<void> {
        // The groups were made from the order as the screen opened: refuse them when it
        // changed since (another till may have added a round), rather than lose lines.
        const std::optional<Ticket> live = currentOrder();
        // Lines and order discount must match, because both decide the amounts of the groups. The
        // buyer is not compared: the fiscal split takes it from the live order, so a later change
        // is followed and not refused.
        if (!live || !sameSplitLines(live->lines, opened.lines) || live->discountType != opened.discountType ||
            live->discountValue != opened.discountValue)
            return async::makeFailed<void>(std::make_exception_ptr(std::runtime_error(
                tolv::tr("This order changed while it was being split — leave and split it again.").toStdString())));
        if (fiscal)
            return c.repo->splitOrderIntoInvoices(SalesScope::of(c.pairing), id, groups, shiftId,
                                                  live->buyer);
        return c.repo->splitOrderNonFiscal(SalesScope::of(c.pairing), id, groups, shiftId);
    });
    // Read once, so the split screen keeps the connectivity it was opened with.
    const auto& onlineValue = read(isOnlineProvider);
    const bool online = !onlineValue.isData() || !onlineValue.value() || *onlineValue.value();
    auto* screen = new SplitBillScreen(opened, true, online, onConfirm, this);
    auto* back = new ui::IconButton(QStringLiteral("arrow_back"), tolv::tr("Back"));
    back->setObjectName(QStringLiteral("splitBack"));
    screen->appBar()->setLeading(back);
    screen->setGeometry(rect());
    screen->show();
    screen->raise();
    async::Future<bool> answered;
    {
        // Only the screen's connections hold the promise, not this frame: a screen that
        // goes unanswered (the till closing) then fails the wait instead of leaking it.
        auto closed = std::make_shared<async::Promise<bool>>();
        auto close = [screen, closed](bool charged) {
            // The back button and the finished signal both end up here, and the promise can take
            // only one value; the later call is dropped.
            if (closed->isCompleted()) return;
            closed->setValue(charged);
            screen->hide();
            // Runs inside a signal from the screen or its button, so deleting at once would
            // destroy the sender while it is still emitting.
            screen->deleteLater();
        };
        connect(back, &QAbstractButton::clicked, screen, [close] { close(false); });
        connect(screen, &SplitBillScreen::finished, screen, close);
        answered = closed->future();
    }
    const bool charged = co_await async::whileAlive(this, answered);
    if (!isVisible()) co_return;
    // Also leaves when the order has gone in the meantime, for instance closed from another till.
    // Backing out with the order still open stays on this table.
    if (charged || !currentOrder()) returnToTables();
}

void TableSalesScreen::returnToTables() {
    // The callback may be unset, and the screen then stays as it is.
    if (navigation_.returnToTables) navigation_.returnToTables();
}

}  // namespace tolv
