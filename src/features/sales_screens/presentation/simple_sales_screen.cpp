/*
 * Shows the open tickets as tabs over a shared selling workspace and turns what the operator does
 * in the cart into repository writes. A rebuild watches the catalog, tickets, permissions and
 * fiscal queue, picks the ticket to show and hands the workspace a fresh set of callbacks. Most of
 * those callbacks take their own snapshot through context() when they run, so they act on the
 * ticket current then, not at the last build. Line edits meet in writeLines, where lineWrites_
 * keeps track of writes under way. The selection and the ids queued here are plain members, so
 * code that changes the selection must also schedule a rebuild.
 */
#include "features/sales_screens/presentation/simple_sales_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include "core/errors/failure_text.h"
#include "core/i18n/tr.h"
#include "core/services/auth_client_provider.h"
#include "core/theme/app_colors.h"
#include "features/connectivity/presentation/offline_banner.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/presentation/fiscal_queue_badge.h"
#include "features/navigation/presentation/operator_menu.h"
#include "features/navigation/presentation/smart_nav.h"
#include "features/operator/application/operator_providers.h"
#include "features/operator/presentation/unpair_device_action.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/paired_device_of.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales/domain/fiscal_functions.h"
#include "features/sales/domain/line_edits.h"
#include "features/sales/domain/pricing.h"
#include "features/sales/domain/vat_code.h"
#include "features/sales_screens/domain/split_plan.h"
#include "features/sales_screens/domain/ticket_selection.h"
#include "features/sales_screens/presentation/sales_workspace.h"
#include "features/sales_screens/presentation/queued_sale.h"
#include "features/sales_screens/presentation/screen_bindings.h"
#include "features/sales_screens/presentation/split_bill_screen.h"
#include "features/shift/application/shift_providers.h"
#include "platform/async/while_alive.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"

namespace tolv {

// What one action works with, held by value so that it stays usable across a co_await while the
// providers move on. An empty current means the device is paired but there is no ticket to edit.
struct SimpleSalesScreen::Context {
    PairedDevice pairing;
    std::shared_ptr<SalesRepository> repo;
    std::vector<Ticket> tickets;
    std::optional<Ticket> current;
    SalesCatalog catalog;
};

namespace {

// Flattens two layers of absence: a provider still loading or failed, and one that loaded an empty
// value, both give nullopt. Callers therefore cannot tell "not signed in" or "no shift" from "not
// known yet".
template <class T>
std::optional<T> valueOf(const state::AsyncValue<std::optional<T>>& v) {
    if (!v.isData() || !v.value()) return std::nullopt;
    return *v.value();
}

// The selected look and the pending icon are independent: a queued ticket that the operator taps
// carries both.
QPushButton* ticketChip(const QString& label, bool selected, bool pending) {
    auto* chip = ui::chip(label, selected);
    chip->setObjectName(QStringLiteral("ticketChip"));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    chip->setMinimumHeight(44);
    if (pending) chip->setIcon(ui::icon(QStringLiteral("cloud_sync"), 16, AppColors::error()));
    return chip;
}

}  // namespace

// The heights are tied together: a chip of at least 44 plus the row's margins of 8 above and 8
// below makes the fixed 60. Change one and the others must follow, since the vertical scroll bar
// is off.
TicketTabsBar::TicketTabsBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ticketTabs"));
    setFixedHeight(60);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    row_ = new QHBoxLayout(content);
    row_->setContentsMargins(10, 8, 10, 8);
    row_->setSpacing(8);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    outer->addWidget(scroll);
}

// Recreates the chips only when something visible changed. When the key is equal the new callbacks
// are dropped with everything else and the old chips keep the earlier ones, so the callbacks
// passed in must not depend on state captured at a particular build.
void TicketTabsBar::setTickets(const std::vector<Ticket>& tickets, const std::optional<QString>& selectedId,
                               const QSet<QString>& pendingIds, std::function<void(const QString&)> onSelect,
                               std::function<void()> onNew) {
    // The theme id and the translated word belong to the key because colours and text are fixed
    // into the chips when they are made. With ticket a selected and pending under theme 0, the key
    // reads "a|0New", then a's id and chip text, then "*;".
    QString key = selectedId.value_or(QString()) + QLatin1Char('|') + QString::number(int(AppColors::themeId())) +
                  tolv::tr("New");
    for (const Ticket& t : tickets)
        key += t.id + ticketChipText(t) + (pendingIds.contains(t.id) ? QStringLiteral("*") : QString()) + QLatin1Char(';');
    if (key == key_) return;
    key_ = key;
    // takeAt hands over the layout item, which is deleted here, but not its widget. The widget is
    // hidden at once and freed later, so a chip whose click is still being handled is not
    // destroyed under its own signal. The trailing stretch has no widget.
    while (QLayoutItem* item = row_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const Ticket& t : tickets) {
        auto* chip = ticketChip(ticketChipText(t), selectedId == t.id, pendingIds.contains(t.id));
        // The id is copied into the handler because t refers to the caller's list, which need not
        // outlive this call.
        connect(chip, &QPushButton::clicked, this, [onSelect, id = t.id] { onSelect(id); });
        row_->addWidget(chip);
    }
    auto* add = new QPushButton(tolv::tr("New"));
    add->setObjectName(QStringLiteral("newTicketChip"));
    add->setIcon(ui::icon(QStringLiteral("add"), 18, Qt::white));
    add->setCursor(Qt::PointingHandCursor);
    add->setMinimumHeight(44);
    add->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700; border: none;"
                                      " border-radius: 22px; padding: 0 14px; font-size: 15px; }")
                           .arg(AppColors::css(AppColors::accent())));
    connect(add, &QPushButton::clicked, this, [onNew] { onNew(); });
    row_->addWidget(add);
    row_->addStretch(1);
}

// Builds both pages once; later rebuilds only switch between them and refill them. The message
// page is added first, so it is the one the stack shows until a rebuild has data.
SimpleSalesScreen::SimpleSalesScreen(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("simpleSalesScreen"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    appBar_ = new ui::AppBar({}, page);
    appBar_->addAction(new FiscalQueueBadge(appBar_));
    appBar_->addAction(new OperatorMenuButton(appBar_));
    signOut_ = new ui::IconButton(QStringLiteral("logout"), tolv::tr("Sign out"), appBar_);
    signOut_->setObjectName(QStringLiteral("signOutButton"));
    appBar_->addAction(signOut_);
    appBar_->addAction(new UnpairDeviceAction(appBar_));
    outer->addWidget(appBar_);
    connect(signOut_, &QAbstractButton::clicked, this, [this] { read(operatorRepositoryProvider)->signOut().ignore(); });

    stack_ = new QStackedWidget(page);
    outer->addWidget(stack_, 1);
    messagePage_ = new QWidget;
    auto* m = new QVBoxLayout(messagePage_);
    auto* spinner = new ui::CircularProgress();
    spinner->setObjectName(QStringLiteral("salesLoading"));
    spinner->setColour(AppColors::accent());
    m->addWidget(spinner, 0, Qt::AlignCenter);
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("salesMessage"));
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textSecondary())));
    m->addWidget(message_);
    stack_->addWidget(messagePage_);

    salesPage_ = new QWidget;
    auto* s = new QVBoxLayout(salesPage_);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(0);
    s->addWidget(new OfflineBanner);
    tabs_ = new TicketTabsBar;
    s->addWidget(tabs_);
    auto* line = ui::divider();
    s->addWidget(line);
    workspace_ = new SalesWorkspaceMixin;
    s->addWidget(workspace_, 1);
    stack_->addWidget(salesPage_);

    // The shell comes last because it needs the workspace's notifier, through which the cart's
    // bill actions reach the side navigation.
    root->addWidget(new SmartNavShell({QStringLiteral("Sale"), QStringLiteral("point_of_sale"), true, nullptr}, page,
                                      workspace_->billActionsNotifier()));
}

void SimpleSalesScreen::showBody(QWidget* page) {
    if (stack_->currentWidget() != page) stack_->setCurrentWidget(page);
}

// Joins the ids in the fiscal queue with those this screen queued itself, so a ticket completed
// here is locked even when the provider does not list it. It reads rather than watches, which lets
// callbacks use it outside a rebuild. Operations without an entity id lock nothing.
QSet<QString> SimpleSalesScreen::lockedIds() {
    QSet<QString> ids = queuedHere_;
    for (const PendingFiscalOp& op : read(pendingFiscalOpsProvider))
        if (const auto id = op.entityId()) ids.insert(*id);
    return ids;
}

// Each early return leaves the later providers unwatched for that pass; the watch already made
// brings the next rebuild. Errors are tested before values, so a failed load shows its message
// even if an older value is still at hand.
void SimpleSalesScreen::rebuild() {
    const auto& catalog = watch(salesCatalogProvider);
    const auto* spinner = messagePage_->findChild<ui::CircularProgress*>();
    // Spinner and text exclude each other, and passing an empty text with the spinner clears an
    // earlier error.
    auto loading = [&](bool spin, const QString& text) {
        const_cast<ui::CircularProgress*>(spinner)->setVisible(spin);
        message_->setVisible(!spin);
        message_->setText(text);
        showBody(messagePage_);
    };
    if (catalog.hasError()) return loading(false, tolv::tr("Failed to load catalog: {0}", failureText(catalog.error())));
    if (!catalog.value()) return loading(true, {});
    const auto& tickets = watch(openTicketsProvider);
    if (tickets.hasError()) return loading(false, tolv::tr("Failed to load tickets: {0}", failureText(tickets.error())));
    if (!tickets.value()) return loading(true, {});
    const OperatorPermissions& perms = effectivePermissions(watch(currentOperatorPermissionsProvider));
    const auto& pending = watch(pendingFiscalOpsProvider);
    // Sign out appears in the app bar only while the side navigation is hidden. resizeEvent
    // repeats this, since a change of width need not cause a rebuild.
    signOut_->setVisible(!SmartNavShell::visible(this));

    // Kept as copies because addItem works from them between builds. The pointers current and
    // shown below point into lastTickets_, so it must not be assigned again before this method
    // ends.
    lastTickets_ = *tickets.value();
    lastCatalog_ = *catalog.value();
    // A queued completion this screen made stays locked until its ticket leaves the list.
    QSet<QString> open;
    for (const Ticket& t : lastTickets_) open.insert(t.id);
    // With queuedHere_ holding a and b while b and c are open, only b remains.
    queuedHere_.intersect(open);
    QSet<QString> pendingIds;
    for (const PendingFiscalOp& op : pending)
        if (const auto id = op.entityId()) pendingIds.insert(*id);
    // The same set as lockedIds(), but made from the watched queue, so a change in the queue
    // rebuilds the tabs and the lock.
    const QSet<QString> locked = pendingIds + queuedHere_;

    const Ticket* current = currentTicket(lastTickets_, selectedTicketId_, locked);
    // A queued ticket the operator taps is shown read-only.
    const Ticket* shown = current;
    // Becomes true only when the selected ticket is both locked and still in the list. It then
    // locks the workspace, adds the note that explains why and withholds splitting.
    bool shownLocked = false;
    if (selectedTicketId_ && locked.contains(*selectedTicketId_))
        for (const Ticket& t : lastTickets_)
            if (t.id == *selectedTicketId_) {
                shown = &t;
                shownLocked = true;
            }

    tabs_->setTickets(
        lastTickets_, shown ? std::optional<QString>(shown->id) : std::nullopt, pendingIds + queuedHere_,
        async::whileAlive(this,
                          [this](const QString& id) {
                              // The selection is not a provider, so nothing would redraw without
                              // the explicit rebuild.
                              selectedTicketId_ = id;
                              scheduleRebuild();
                          }),
        async::whileAlive(this, [this] { createTicket().ignore(); }));

    WorkspaceInputs in;
    in.catalog = lastCatalog_;
    if (shown) in.ticket = *shown;
    in.locked = shownLocked;
    if (shownLocked) in.lockNote = tolv::tr("Waiting for fiscalization — the ticket can no longer change");
    in.permissions = perms;
    // The sheet does the watching, so it refreshes itself when the tickets change. Selection and
    // locks are looked up at each call, and the ticket is returned as a copy because the pointer
    // leads into the provider's list.
    in.liveTicket = async::whileAlive(this, [this](CartSheet& sheet) -> std::optional<Ticket> {
        const auto& live = sheet.watchLive(openTicketsProvider);
        if (!live.value()) return std::nullopt;
        const Ticket* t = currentTicket(*live.value(), selectedTicketId_, lockedIds());
        return t ? std::optional<Ticket>(*t) : std::nullopt;
    });
    // Fills the callbacks that share method names with the other selling screen; those set below
    // are this screen's own.
    bindCommonCartCallbacks(this, in);
    CartCallbacks& cb = in.callbacks;
    const auto fire = [this](auto method) { return screenMethod(this, method); };
    cb.onChangeCustomer = fire(&SimpleSalesScreen::changeCustomer);
    cb.onChangeBuyer = fire(&SimpleSalesScreen::changeBuyer);
    // There is nothing to send here: items are written to the ticket as they are added.
    cb.onSendOrder = [] {};
    cb.onCreateInvoice = fire(&SimpleSalesScreen::completeTicket);
    cb.onCancel = fire(&SimpleSalesScreen::cancelTicket);
    // Left unset for a locked or empty ticket, which has nothing that could be split.
    if (shown && !shownLocked && !shown->lines.empty()) cb.onSplit = fire(&SimpleSalesScreen::split);
    workspace_->buildWorkspace(std::move(in));
    showBody(salesPage_);

    // Creation waits for the next turn of the event loop so that it does not start a write in the
    // middle of a rebuild. The list is copied because lastTickets_ may be replaced before the
    // timer fires, and a screen destroyed first cancels the timer.
    if (needsNewTicket(lastTickets_, locked)) {
        const std::vector<Ticket> shownList = lastTickets_;
        QTimer::singleShot(0, this, [this, shownList] { ensureTicketExists(shownList); });
    }
}

// Several rebuilds can each queue a call before the new ticket arrives; the flag lets only one
// creation run at a time. The locks are read again because they may have changed since the timer
// was set.
void SimpleSalesScreen::ensureTicketExists(const std::vector<Ticket>& tickets) {
    if (creatingTicket_ || !needsNewTicket(tickets, lockedIds())) return;
    creatingTicket_ = true;
    // The flag is cleared on success and failure alike. A failure is dropped here, and a later
    // rebuild that still finds no usable ticket tries again.
    createTicket().onComplete(async::whileAlive(this, [this](const async::Future<void>& done) {
        done.ignore();
        creatingTicket_ = false;
    }));
}

// Gathers the present state without watching it, for use in callbacks. It is nullopt only when no
// device is paired. A catalog without a value falls back to the last one built with, while a
// ticket list without a value leaves tickets empty.
std::optional<SimpleSalesScreen::Context> SimpleSalesScreen::context() {
    state::ProviderContainer& c = requireContainer();
    const PairedDevice* pairing = pairedDeviceOf(c.read(pairedDeviceProvider));
    if (!pairing) return std::nullopt;
    Context ctx{*pairing, c.read(salesRepositoryProvider), {}, std::nullopt, lastCatalog_};
    if (const auto* list = c.read(openTicketsProvider).value()) ctx.tickets = *list;
    if (const auto* cat = c.read(salesCatalogProvider).value()) ctx.catalog = *cat;
    if (const Ticket* t = currentTicket(ctx.tickets, selectedTicketId_, lockedIds())) ctx.current = *t;
    return ctx;
}

std::optional<Ticket> SimpleSalesScreen::currentTicketNow() {
    auto ctx = context();
    return ctx ? ctx->current : std::nullopt;
}

// Creates a ticket and selects it. Without a signed-in user the uid and name are written empty,
// and so are the customer and location codes when the catalog has no defaults.
async::Future<void> SimpleSalesScreen::createTicket() {
    auto ctx = context();
    if (!ctx) co_return;
    const auto user = valueOf(read(authStateChangesProvider));
    // Arguments are made before the await: temporaries inside an awaited expression are
    // not safe with this compiler.
    const QString uid = user ? user->uid : QString();
    const QString name = user ? user->displayName : QString();
    const QString label = nextTicketLabel(ctx->tickets);
    const QString customer = ctx->catalog.defaultCustomerCode.value_or(QString());
    const QString location = ctx->catalog.defaultLocationCode.value_or(QString());
    async::Future<QString> created = ctx->repo->createTicket(SalesScope::of(ctx->pairing),
                                                             label, customer, location, uid, name);
    // whileAlive ends the wait with OwnerGone once the screen is destroyed, so the lines after it
    // never touch members that no longer exist.
    const QString id = co_await async::whileAlive(this, created);
    selectedTicketId_ = id;
    scheduleRebuild();
}

// The common path for line edits. Both parameters are references to objects that callers drop as
// soon as they have the future, so they may be read only before the first co_await; that is why
// the id and the edited lines are copied first.
async::Future<void> SimpleSalesScreen::writeLines(
    const Ticket& ticket, const std::function<std::vector<TicketLine>(std::vector<TicketLine>)>& edit) {
    auto ctx = context();
    if (!ctx) co_return;
    // The edit starts from what lineWrites_ gives as the base, not straight from ticket.lines,
    // which is a snapshot and can lag behind writes still under way.
    const std::vector<TicketLine> lines = edit(lineWrites_.base(ticket.id, ticket.lines));
    const QString id = ticket.id;
    lineWrites_.started(id, lines);
    // Looks the ticket up again when the write ends, since the copy taken before the wait may be
    // old by then. A ticket that has left the list gives no lines.
    auto liveLines = async::whileAlive(this, [this, id]() -> std::vector<TicketLine> {
        if (const auto* list = read(openTicketsProvider).value())
            for (const Ticket& t : *list)
                if (t.id == id) return t.lines;
        return {};
    });
    try {
        co_await async::whileAlive(
            this, ctx->repo->updateTicketLines(SalesScope::of(ctx->pairing), id, lines));
    } catch (const async::OwnerGone&) {
        // lineWrites_ is gone together with the screen, so this case must pass by the bookkeeping
        // below. It needs its own handler ahead of the general one for that reason.
        throw;
    } catch (...) {
        // Each started() is closed by a finished() whether the write succeeds or fails. The error
        // goes on to the caller, where screenMethod ignores it.
        lineWrites_.finished(id, false, liveLines());
        throw;
    }
    lineWrites_.finished(id, true, liveLines());
}

// Prices the item for the ticket's customer at quantity 1 and passes a pricer along for the line
// edit. Without a current ticket the tap does nothing and the future is already complete.
async::Future<void> SimpleSalesScreen::addItem(const PosItem& item) {
    // The ticket current at the last build.
    const Ticket* t = currentTicket(lastTickets_, selectedTicketId_, lockedIds());
    if (!t) return async::makeReady();
    const Ticket ticket = *t;
    ItemToAdd add;
    add.itemCode = item.code;
    add.description = item.description;
    add.unitPrice = priceForCode(item, ticket.customerCode, lastCatalog_, 1);
    add.vatCode = resolveVatCode(item.exemptFromVAT, item.vat);
    // Any text other than blanks in exemptFromVAT means zero VAT. With vat at 20, an exemption of
    // " " keeps 20, while a filled-in one gives 0.
    add.vatPercent = item.exemptFromVAT.trimmed().isEmpty() ? item.vat : 0.0;
    const Pricer pricer = pricerFor(ticket.customerCode, lastCatalog_);
    return writeLines(ticket, [add, pricer](std::vector<TicketLine> lines) {
        return addOrIncrementLine(std::move(lines), add, pricer, LineMatch::anyRound);
    });
}

// Finds its line by item code without regard to the round, unlike the note and the line discount,
// which also compare the round number.
async::Future<void> SimpleSalesScreen::changeQty(const TicketLine& line, double qty) {
    auto ctx = context();
    if (!ctx || !ctx->current) return async::makeReady();
    const Pricer pricer = pricerFor(ctx->current->customerCode, ctx->catalog);
    const QString code = line.itemCode;
    return writeLines(*ctx->current, [code, qty, pricer](std::vector<TicketLine> lines) {
        return setLineQty(std::move(lines), code, qty, pricer, LineMatch::anyRound);
    });
}

// A line is identified by item code and round together: with item A in rounds 1 and 2, a note for
// round 2 leaves round 1 alone. If nothing matches, the lines are written back unchanged.
async::Future<void> SimpleSalesScreen::setLineNote(const TicketLine& line, const QString& note) {
    auto ctx = context();
    if (!ctx || !ctx->current) return async::makeReady();
    return writeLines(*ctx->current, [line, note](std::vector<TicketLine> lines) {
        for (TicketLine& l : lines)
            if (l.itemCode == line.itemCode && l.roundNumber == line.roundNumber) l.note = note;
        return lines;
    });
}

// Type and value are replaced in the same edit, so a new value is never written beside the old
// type. Matching is by item code and round, as for notes.
async::Future<void> SimpleSalesScreen::changeLineDiscount(const TicketLine& line, const QString& type, double value) {
    auto ctx = context();
    if (!ctx || !ctx->current) return async::makeReady();
    return writeLines(*ctx->current, [line, type, value](std::vector<TicketLine> lines) {
        for (TicketLine& l : lines)
            if (l.itemCode == line.itemCode && l.roundNumber == line.roundNumber) {
                l.discountType = type;
                l.discountValue = value;
            }
        return lines;
    });
}

// Replaces the whole list and disregards the base lines, so the caller must pass every line of the
// ticket; one left out is removed by the write.
async::Future<void> SimpleSalesScreen::reorderPending(const std::vector<TicketLine>& reordered) {
    auto ctx = context();
    if (!ctx || !ctx->current) return async::makeReady();
    return writeLines(*ctx->current, [reordered](std::vector<TicketLine>) { return reordered; });
}

// Does not use writeLines because the customer and the repriced lines travel in one repository
// call, which keeps prices from being sent apart from the customer they belong to. It therefore
// does the started and finished bookkeeping itself.
async::Future<void> SimpleSalesScreen::changeCustomer(const QString& code) {
    auto ctx = context();
    if (!ctx || !ctx->current) co_return;
    const Ticket t = *ctx->current;
    const auto lines = workspace_->repriceLines(lineWrites_.base(t.id, t.lines), code, ctx->catalog);
    lineWrites_.started(t.id, lines);
    bool ok = false;
    try {
        co_await async::whileAlive(
            this, ctx->repo->updateTicketCustomer(SalesScope::of(ctx->pairing), t.id, code, lines));
        ok = true;
    } catch (const async::OwnerGone&) {
        throw;
    } catch (...) {
        lineWrites_.finished(t.id, false, t.lines);
        throw;
    }
    if (ok) lineWrites_.finished(t.id, true, lines);
}

// Like the note, payment method and buyer below, this leaves the lines alone and so bypasses
// lineWrites_. The repository's future is returned directly, without whileAlive, because nothing
// of the screen is used after it.
async::Future<void> SimpleSalesScreen::changeInvoiceDiscount(const QString& type, double value) {
    auto ctx = context();
    if (!ctx || !ctx->current) return async::makeReady();
    return ctx->repo->updateTicketDiscount(SalesScope::of(ctx->pairing), ctx->current->id, type,
                                           value);
}

async::Future<void> SimpleSalesScreen::changeInvoiceNote(const QString& note) {
    auto ctx = context();
    if (!ctx || !ctx->current) return async::makeReady();
    return ctx->repo->updateTicketNote(SalesScope::of(ctx->pairing), ctx->current->id, note);
}

async::Future<void> SimpleSalesScreen::changePaymentMethod(const QString& code) {
    auto ctx = context();
    if (!ctx || !ctx->current) return async::makeReady();
    return ctx->repo->updateTicketPaymentMethod(SalesScope::of(ctx->pairing), ctx->current->id,
                                                code);
}

async::Future<void> SimpleSalesScreen::changeBuyer(const std::optional<B2bBuyer>& buyer) {
    auto ctx = context();
    if (!ctx || !ctx->current) return async::makeReady();
    return ctx->repo->updateTicketBuyer(SalesScope::of(ctx->pairing), ctx->current->id, buyer);
}

namespace {

// Not fiscal only when the business unit says so, or the ticket was switched off.
bool fiscalFor(const state::AsyncValue<bool>& businessUnitFiscal, const Ticket& t) {
    // A setting that is still loading or has failed counts as fiscal, so a missing answer never
    // turns fiscalization off. A loaded false wins whatever the ticket says; otherwise the
    // ticket's own flag decides.
    if (businessUnitFiscal.isData() && businessUnitFiscal.value() && !*businessUnitFiscal.value()) return false;
    return !t.nonFiscal;
}

}  // namespace

// Needs an open shift and ends silently without one. The ticket is copied and the fiscal choice
// made before any wait, so both stay the same to the end. The two branches finish differently:
// only the non-fiscal one reaches the reset at the bottom.
async::Future<void> SimpleSalesScreen::completeTicket() {
    auto ctx = context();
    if (!ctx || !ctx->current) co_return;
    const auto shift = valueOf(read(currentShiftProvider));
    if (!shift) co_return;
    const Ticket t = *ctx->current;
    const bool fiscal = fiscalFor(read(businessUnitFiscalProvider), t);
    try {
        if (!fiscal) {
            co_await async::whileAlive(this, ctx->repo->completeTicketNonFiscal(
                                                 SalesScope::of(ctx->pairing), t.id, shift->id,
                                                 shift->operatorUid, shift->operatorName));
            workspace_->showFiscalSuccess(tolv::tr("Sale completed without fiscalization"));
        } else {
            co_await async::whileAlive(this, ctx->repo->completeTicket(SalesScope::of(ctx->pairing),
                                                                       t.id, t.buyer, shift->id));
            // Locked before the wait for the service, so the rebuild treats the ticket as
            // read-only even if the queue does not show it yet. Letting go of the selection frees
            // the operator to serve the next sale meanwhile.
            queuedHere_.insert(t.id);
            selectedTicketId_.reset();
            scheduleRebuild();
            const bool done =
                co_await async::whileAlive(this, runQueuedSale(requireContainer(), fiscal_functions::kSimpleTicket, t.id));
            // A false result is not an error: the sale stays queued and is announced as such.
            if (done) workspace_->showFiscalSuccess(tolv::tr("Sale completed"));
            else workspace_->showQueued(tolv::tr("Sale queued — it is fiscalized as soon as the service answers"));
            // The selection was let go before the wait: the operator may have chosen since.
            co_return;
        }
    } catch (const async::OwnerGone&) {
        throw;
    } catch (...) {
        // If the completion write failed, the ticket is still selected and can be tried again. If
        // the error came from the wait after it, the ticket is already locked and deselected.
        workspace_->showFiscalError(std::current_exception());
        co_return;
    }
    selectedTicketId_.reset();
    scheduleRebuild();
}

// Discards the ticket after a confirmation. The permission matters only when there are lines; an
// empty ticket can be cancelled by any operator. perms is a reference, so it is used only before
// the first wait.
async::Future<void> SimpleSalesScreen::cancelTicket() {
    auto ctx = context();
    if (!ctx || !ctx->current) co_return;
    const Ticket t = *ctx->current;
    const OperatorPermissions& perms = effectivePermissions(read(currentOperatorPermissionsProvider));
    if (!perms.canCancelOrders && !t.lines.empty()) {
        ui::BarOptions bar;
        bar.text = tolv::tr("You are not allowed to cancel orders — ask a supervisor.");
        ui::showTransientBar(ui::OverlayHost::of(this), bar);
        co_return;
    }
    const QString title = tolv::tr("Cancel this ticket?");
    const QString body = tolv::tr("\"{0}\" and its items will be discarded.", t.label);
    async::Future<bool> asked = ui::confirm(ui::OverlayHost::of(this), title, body, tolv::tr("No"),
                                            tolv::tr("Cancel ticket"), QStringLiteral("error"));
    const bool yes = co_await async::whileAlive(this, asked);
    if (!yes) co_return;
    // Pairing and repository are read again because the dialog may have been open for long. The id
    // still comes from t, so the ticket named in the question is cancelled even if the selection
    // has changed since.
    auto again = context();
    if (!again) co_return;
    const auto user = valueOf(read(authStateChangesProvider));
    const QString uid = user ? user->uid : QString();
    const QString name = user ? user->displayName : QString();
    async::Future<void> cancelled =
        again->repo->cancelTicket(SalesScope::of(again->pairing), t.id, name, uid, t.label);
    co_await async::whileAlive(this, cancelled);
    selectedTicketId_.reset();
    scheduleRebuild();
}

// Hidden screens are passed over because a closed one stays a child until its deferred deletion
// runs.
SplitBillScreen* SimpleSalesScreen::splitScreen() const {
    for (SplitBillScreen* s : findChildren<SplitBillScreen*>(Qt::FindDirectChildrenOnly))
        if (s->isVisible()) return s;
    return nullptr;
}

// Split screens lie over the page outside any layout, so they have to be resized by hand.
void SimpleSalesScreen::resizeEvent(QResizeEvent* e) {
    state::ConsumerWidget::resizeEvent(e);
    signOut_->setVisible(!SmartNavShell::visible(this));
    for (SplitBillScreen* s : findChildren<SplitBillScreen*>(Qt::FindDirectChildrenOnly)) s->setGeometry(rect());
}

// Opens the split screen over this one and waits until it is answered. The lines, the discount and
// the shift id are fixed at this moment and used again when the operator confirms.
async::Future<void> SimpleSalesScreen::split() {
    auto ctx = context();
    if (!ctx || !ctx->current) co_return;
    const auto shift = valueOf(read(currentShiftProvider));
    if (!shift) co_return;
    const Ticket opened = *ctx->current;
    const QString shiftId = shift->id;
    auto onConfirm = async::whileAlive(this, [this, opened, shiftId](const std::vector<SplitGroup>& groups) -> async::Future<void> {
        auto now = context();
        if (!now) return async::makeReady();
        // The groups were made from the lines as the screen opened: refuse them when the
        // ticket changed since, rather than charge a different sale.
        const Ticket* live = nullptr;
        for (const Ticket& t : now->tickets)
            if (t.id == opened.id) live = &t;
        // A ticket that has disappeared is refused like a changed one. The discount counts too:
        // groups made at 10 percent are rejected if the ticket now has none, although its lines
        // are the same.
        if (!live || !sameSplitLines(live->lines, opened.lines) || live->discountType != opened.discountType ||
            live->discountValue != opened.discountValue)
            return async::makeFailed<void>(std::make_exception_ptr(
                std::runtime_error(tolv::tr("This ticket changed while it was being split — leave and split it again.")
                                       .toStdString())));
        // Whether the sale is fiscal is decided on confirmation, from the live ticket, whereas the
        // shift is the one that was open when splitting began.
        const bool fiscal = fiscalFor(read(businessUnitFiscalProvider), *live);
        if (fiscal)
            return now->repo->splitTicket(SalesScope::of(now->pairing), groups, *live, shiftId);
        return now->repo->splitTicketNonFiscal(SalesScope::of(now->pairing), groups, *live, shiftId);
    });
    auto* screen = new SplitBillScreen(opened, false, true, onConfirm, this);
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
        auto reselect = async::whileAlive(this, [this] {
            selectedTicketId_.reset();
            scheduleRebuild();
        });
        // Back and finished both end here and the first one wins, so the promise is completed only
        // once. The screen is deleted later rather than at once because this runs inside a signal
        // from it or its button.
        auto close = [reselect, screen, closed](bool charged) {
            if (closed->isCompleted()) return;
            closed->setValue(charged);
            screen->hide();
            screen->deleteLater();
            reselect();
        };
        connect(back, &QAbstractButton::clicked, screen, [close] { close(false); });
        connect(screen, &SplitBillScreen::finished, screen, close);
        answered = closed->future();
    }
    // Awaited without whileAlive since nothing after it touches the screen. The answer itself is
    // not needed: close has already reset the selection.
    co_await answered;
}

}  // namespace tolv
