/*
 * Shows one sale in a bottom sheet and, where permitted, lets the user pick quantities and a
 * reason and records the return. The constructor builds the widgets once with empty texts; after
 * that each change goes into selection_ and then through refresh(), which derives texts,
 * visibility and enabled states from it. confirmReturn() checks the input, asks the user and
 * gathers who and where, then write() records a plain return or cancels the fiscal invoice. busy_
 * blocks a second write while one runs. On success the sheet finishes its modal layer with true;
 * on failure it stays open with the selection intact.
 */
#include "features/returns/presentation/return_sheet.h"

#include <QComboBox>
#include <algorithm>
#include <QDoubleValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/errors/failure_text.h"
#include "core/i18n/tr.h"
#include "core/services/auth_client_provider.h"
#include "core/theme/app_colors.h"
#include "features/fiscal_queue/domain/fiscal_queued_exception.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/returns/presentation/sale_names.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/payment_method.h"
#include "platform/async/future.h"
#include "platform/async/while_alive.h"
#include "platform/auth/auth.h"
#include "platform/net/net_exception.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"

namespace tolv {
namespace {

// QString::number ignores the locale, so amounts show a decimal point and two digits everywhere.
QString money(double v) { return QString::number(v, 'f', 2); }

QLabel* textLabel(const QString& text, const QString& css, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(css);
    return l;
}

QString muted(double size) {
    return QStringLiteral("color: %1; font-size: %2px;").arg(AppColors::css(AppColors::textMuted())).arg(size);
}

QPushButton* stepButton(const QString& sign, QWidget* parent) {
    auto* b = new QPushButton(sign, parent);
    b->setFixedSize(44, 44);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px;"
                                    " font-size: 16px; font-weight: 700; }"
                                    "QPushButton:disabled { background: %3; color: %4; }")
                         .arg(AppColors::css(AppColors::surfaceHigh()), AppColors::css(AppColors::textPrimary()),
                              AppColors::css(AppColors::surface()), AppColors::css(AppColors::textMuted())));
    return b;
}

void showBar(QWidget* from, const QString& text, const QColor& background) {
    ui::BarOptions bar;
    bar.text = text;
    bar.background = background;
    bar.foreground = Qt::white;
    ui::showTransientBar(ui::OverlayHost::of(from), bar);
}

}  // namespace

async::Future<ui::ModalResult> openReturnSheet(ui::OverlayHost* host, ReturnSheet* sheet) {
    // At least three quarters of the host's height, and at most 92 percent through the option
    // below, so a sale with one line still opens as a tall sheet.
    if (host) sheet->setMinimumHeight(int(host->height() * 0.75));
    ui::SheetOptions o;
    o.background = AppColors::surface();
    o.maxHeightFraction = 0.92;
    return ui::showBottomSheet(host, sheet, o);
}

ReturnSheet::ReturnSheet(ShiftSale sale, SaleReturnState state, bool canReturn, SalesCatalog catalog, QString shiftId,
                         QWidget* parent)
    : state::ConsumerWidget(parent),
      sale_(std::move(sale)),
      state_(std::move(state)),
      canReturn_(canReturn),
      catalog_(std::move(catalog)),
      shiftId_(std::move(shiftId)) {
    setObjectName(QStringLiteral("returnSheet"));
    // The selection keeps a reference to the state it is given, so it must be built from the
    // member state_ and not from the parameter, which has been moved from and ends with the
    // constructor. For the same reason state_ must stay in place as long as selection_ is used.
    selection_ = std::make_unique<ReturnSelection>(state_);
    build();
    refresh();
}

ReturnSheet::~ReturnSheet() = default;

// Nothing to do here: the sheet shows the sale and state handed to the constructor, and its own
// handlers call refresh().
void ReturnSheet::rebuild() {}

void ReturnSheet::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(8);
    addSaleHeader(column);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    column->addWidget(linesArea(), 1);
    // Without permission the footer widgets are never created. Code that touches them has to check
    // canReturn_ or the pointer first, as refresh() and chooseReason() do.
    if (canReturn_) addReturnFooter(column);
}

// The sale: label and total, its details, and why the sheet may only show or return whole.
void ReturnSheet::addSaleHeader(QVBoxLayout* column) {
    const Ticket& t = state_.ticket();
    auto* header = new QHBoxLayout;
    header->addWidget(textLabel(t.label, QStringLiteral("font-size: 16px; font-weight: 700; color: %1;")
                                             .arg(AppColors::css(AppColors::textPrimary())), this),
                      1);
    header->addWidget(textLabel(money(t.total()), QStringLiteral("font-weight: 700; color: %1;")
                                                      .arg(AppColors::css(AppColors::textPrimary())), this));
    column->addLayout(header);

    // A payment code that matches no known method shows as a dash, so the entry stays visible; the
    // entries whose value is empty are left out below.
    const auto method = PaymentMethod::fromCode(t.paymentMethod);
    const std::pair<QString, QString> info[] = {
        {tolv::tr("Client"), customerNameOf(catalog_, t.customerCode, t.buyer)},
        {tolv::tr("Warehouse"), locationNameOf(catalog_, t.locationCode)},
        {tolv::tr("Payment"), method ? method->label() : QStringLiteral("—")},
        {tolv::tr("Time"), t.completedAt ? saleTimeText(*t.completedAt) : QString()},
        {tolv::tr("Document #"), t.id},
        {tolv::tr("Fiscal invoice #"), t.invoiceNumber.value_or(QString())},
        {QStringLiteral("IIC"), t.iic.value_or(QString())},
    };
    // The entries are joined into one rich text label, so that they wrap together. Labels and
    // values are escaped because a customer name containing "<" or "&" would otherwise be read as
    // markup.
    QStringList entries;
    for (const auto& [label, value] : info)
        if (!value.isEmpty())
            entries << QStringLiteral("<span style=\"color:%1; font-size:12px\">%2:</span> "
                                      "<span style=\"color:%3; font-weight:600\">%4</span>")
                           .arg(AppColors::css(AppColors::textMuted()), label.toHtmlEscaped(),
                                AppColors::css(AppColors::textSecondary()), value.toHtmlEscaped());
    if (!entries.isEmpty()) {
        auto* grid = new QLabel(entries.join(QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp; ")), this);
        grid->setObjectName(QStringLiteral("returnSheetInfo"));
        grid->setTextFormat(Qt::RichText);
        grid->setWordWrap(true);
        column->addWidget(grid);
    }
    if (selection_->isFiscalized()) {
        auto* note = textLabel(
            tolv::tr("Fiscalized sale — only a full return is possible (vantri cancels the whole invoice)."),
            QStringLiteral("color: %1; font-size: 12.5px; font-weight: 600;").arg(AppColors::css(AppColors::accent())),
            this);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    if (!canReturn_)
        column->addWidget(textLabel(tolv::tr("You don't have permission to return invoices — view only."),
                                    muted(12.5), this));
}

// The sale's lines, scrolling, each with its stepper and "all" button when it may be returned.
QScrollArea* ReturnSheet::linesArea() {
    const Ticket& t = state_.ticket();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Room for a few rows at least; longer sales scroll.
    scroll->setMinimumHeight(int(std::min<std::size_t>(t.lines.size(), 4)) * 64 + 8);
    // Made without a parent; the scroll area takes ownership in setWidget() below, after the
    // layout has been filled.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("returnSheetLines"));
    list->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("#returnSheetLines { background: transparent; }"));
    auto* rowsColumn = new QVBoxLayout(list);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(10);
    for (std::size_t i = 0; i < t.lines.size(); ++i) rowsColumn->addLayout(lineRow(list, i));
    rowsColumn->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

// Builds the widgets of line i and appends them to rows_. It must be called once per line in the
// sale's order, because refresh() uses the same index for rows_ and for the ticket's lines.
QVBoxLayout* ReturnSheet::lineRow(QWidget* list, std::size_t i) {
    const TicketLine& line = state_.ticket().lines[i];
    Row row;
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* text = new QVBoxLayout;
    text->addWidget(textLabel(line.description, QStringLiteral("font-weight: 600; color: %1;")
                                                    .arg(AppColors::css(AppColors::textPrimary())), list));
    // The detail and status labels start empty; refresh() writes them, since both depend on what
    // was returned or selected.
    row.detail = textLabel({}, muted(12), list);
    text->addWidget(row.detail);
    top->addLayout(text, 1);
    row.status = textLabel({}, muted(12), list);
    top->addWidget(row.status);
    // A fiscalized sale gets no stepper and no max button, as its selection is fixed at everything
    // that remains. refresh() tests both pointers before using them.
    if (canReturn_ && !selection_->isFiscalized()) {
        row.stepper = new QWidget(list);
        auto* steps = new QHBoxLayout(row.stepper);
        steps->setContentsMargins(0, 0, 0, 0);
        steps->setSpacing(4);
        row.minus = stepButton(QStringLiteral("-"), row.stepper);
        row.qty = new QPushButton(row.stepper);
        row.qty->setFlat(true);
        row.qty->setFixedSize(40, 44);
        row.qty->setStyleSheet(QStringLiteral("font-weight: 700; color: %1; border: none;")
                                   .arg(AppColors::css(AppColors::textPrimary())));
        row.plus = stepButton(QStringLiteral("+"), row.stepper);
        steps->addWidget(row.minus);
        steps->addWidget(row.qty);
        steps->addWidget(row.plus);
        top->addWidget(row.stepper);
        // The index is captured by value because the handler runs long after this call has ended.
        // The selection clamps the step: minus at 0.5 gives 0, not -0.5.
        connect(row.minus, &QPushButton::clicked, this, [this, i] {
            selection_->decrement(i);
            refresh();
        });
        // Clamped as well: with 2.5 remaining, plus at 2 gives 2.5 and not 3.
        connect(row.plus, &QPushButton::clicked, this, [this, i] {
            selection_->increment(i);
            refresh();
        });
        connect(row.qty, &QPushButton::clicked, this, [this, i] { editQuantity(i); });
    }
    box->addLayout(top);
    if (canReturn_ && !selection_->isFiscalized()) {
        row.max = new QPushButton(list);
        row.max->setFlat(true);
        row.max->setCursor(Qt::PointingHandCursor);
        row.max->setMinimumHeight(44);
        row.max->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; border: none; padding: 0 8px;")
                                   .arg(AppColors::css(AppColors::accentText())));
        connect(row.max, &QPushButton::clicked, this, [this, i] {
            selection_->setMax(i);
            refresh();
        });
        box->addWidget(row.max, 0, Qt::AlignRight);
    }
    rows_.push_back(row);
    return box;
}

// The refund, the reason and note, and the confirm button.
void ReturnSheet::addReturnFooter(QVBoxLayout* column) {
    auto* footerDivider = new QFrame(this);
    footerDivider->setFrameShape(QFrame::HLine);
    column->addWidget(footerDivider);
    auto* totals = new QHBoxLayout;
    selectAll_ = new QPushButton(tolv::tr("Select all remaining"), this);
    selectAll_->setFlat(true);
    selectAll_->setMinimumHeight(44);
    // Set once and not in refresh(), because state_ does not change while the sheet is open.
    selectAll_->setEnabled(!state_.isFullyReturned());
    connect(selectAll_, &QPushButton::clicked, this, [this] {
        selection_->selectAllRemaining();
        refresh();
    });
    refund_ = textLabel({}, QStringLiteral("font-weight: 700; color: %1;").arg(AppColors::css(AppColors::textPrimary())),
                        this);
    refund_->setObjectName(QStringLiteral("returnSheetRefund"));
    totals->addWidget(selectAll_);
    totals->addStretch(1);
    totals->addWidget(refund_);
    column->addLayout(totals);

    reasonArea_ = new QWidget(this);
    auto* reasonColumn = new QVBoxLayout(reasonArea_);
    reasonColumn->setContentsMargins(0, 0, 0, 0);
    reasonBox_ = new QComboBox(reasonArea_);
    reasonBox_->setMinimumHeight(40);
    reasonBox_->setPlaceholderText(tolv::tr("Reason for return"));
    // Added in the order of ReturnReason::values(), because the handler below and chooseReason()
    // use the box index as an index into that list.
    for (const ReturnReason& r : ReturnReason::values()) reasonBox_->addItem(r.label(), r.code());
    // No reason is preselected, so the user has to choose one before the confirm button is
    // enabled. The signal is connected only after this, since the handler calls refresh(), which
    // needs confirm_, and that button is created further down.
    reasonBox_->setCurrentIndex(-1);
    connect(reasonBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 means nothing is chosen and clears the reason, which disables the confirm
        // button again.
        reason_ = index >= 0 ? std::optional<ReturnReason>(ReturnReason::values()[std::size_t(index)]) : std::nullopt;
        refresh();
    });
    note_ = new QLineEdit(reasonArea_);
    note_->setMinimumHeight(40);
    note_->setPlaceholderText(tolv::tr("e.g. which customer, extra detail"));
    note_->setToolTip(tolv::tr("Note (optional)"));
    reasonColumn->addWidget(reasonBox_);
    reasonColumn->addWidget(note_);
    column->addWidget(reasonArea_);

    confirm_ = new QPushButton(tolv::tr("Return selected items"), this);
    confirm_->setObjectName(QStringLiteral("returnSheetConfirm"));
    confirm_->setMinimumHeight(44);
    confirm_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
                                           " font-weight: 700; font-size: 15px; }"
                                           "QPushButton:disabled { background: %2; color: %3; }")
                                .arg(AppColors::css(AppColors::error()), AppColors::css(AppColors::surfaceHighest()),
                                     AppColors::css(AppColors::textMuted())));
    // The returned future is dropped here because write() reports a failed return in a bar itself.
    connect(confirm_, &QPushButton::clicked, this, [this] { confirmReturn().ignore(); });
    column->addWidget(confirm_);
}

// Brings the widgets in line with selection_, reason_ and busy_. It changes none of these, so it
// can be called after any change, but only once build() has created the rows and the footer.
void ReturnSheet::refresh() {
    const auto& lines = state_.ticket().lines;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TicketLine& line = lines[i];
        Row& row = rows_[i];
        const double remaining = state_.remainingQty(i);
        // This count is per item code, while the remaining quantity is per line. Two lines of 2
        // and 3 with one code and 2 returned both show 2 as already returned, yet the first has 0
        // left and the second 3.
        const double already = state_.alreadyReturnedQty(line.itemCode);
        const double s = selection_->selected(i);
        if (already > 0)
            row.detail->setText(tolv::tr("{0}× sold · {1}× already returned", quantityText(line.qty), quantityText(already)));
        else if (line.discountAmount() > 0)
            row.detail->setText(quantityText(line.qty) + QStringLiteral("× · ") +
                                tolv::tr("{0} each (list {1})", money(effectiveUnitPrice(line)), money(line.unitPrice)));
        else
            row.detail->setText(quantityText(line.qty) + QStringLiteral("× · ") + tolv::tr("{0} each", money(line.unitPrice)));
        const bool showStepper = row.stepper && remaining > 0;
        // The status text has three cases. A line with nothing left says so even in a view-only
        // sheet; a fiscalized line tells whether it is part of the return; any other line leaves
        // the status empty, because its stepper shows the quantity.
        if (!canReturn_ || remaining <= 0) {
            row.status->setText(remaining <= 0 ? tolv::tr("Returned") : QString());
            row.status->setStyleSheet(muted(12));
        } else if (selection_->isFiscalized()) {
            row.status->setText(s > 0 ? tolv::tr("Included") : QStringLiteral("—"));
            row.status->setStyleSheet(s > 0 ? QStringLiteral("color: %1; font-size: 12px; font-weight: 600;")
                                                  .arg(AppColors::css(AppColors::textPrimary()))
                                            : muted(12));
        } else {
            row.status->clear();
        }
        // An empty label is hidden, so that it takes no space beside the stepper.
        row.status->setVisible(!row.status->text().isEmpty());
        if (row.stepper) {
            row.stepper->setVisible(showStepper);
            row.minus->setEnabled(s > 0);
            row.plus->setEnabled(s < remaining);
            row.qty->setText(quantityText(s));
        }
        if (row.max) {
            row.max->setText(tolv::tr("Max ({0})", quantityText(remaining)));
            // Hidden once the selection has reached the maximum, as pressing it would change
            // nothing.
            row.max->setVisible(remaining > 0 && s < remaining);
        }
    }
    if (!canReturn_) return;
    // The refund can differ by a cent from unit price times quantity. If 3 units were paid 10.00
    // in all, the first refunds 3.33 and the second 3.34, since the shares are rounded from the
    // running total: 6.67 less 3.33.
    refund_->setText(tolv::tr("Refund: {0}", money(selection_->refundTotal())));
    reasonArea_->setVisible(selection_->anySelected());
    // A reason stays chosen while its area is hidden, so clearing the quantities and picking new
    // ones does not ask for it again. The quantities, the reason and busy_ are each checked here.
    confirm_->setEnabled(selection_->anySelected() && reason_.has_value() && !busy_);
    confirm_->setText(busy_ ? QStringLiteral("…") : tolv::tr("Return selected items"));
}

// Selects through the box, so that its signal sets reason_ and refreshes, just as when the user
// picks one. An empty reason, or one not in the list, gives index -1 and clears the choice. Does
// nothing in a view-only sheet, which has no box.
void ReturnSheet::chooseReason(std::optional<ReturnReason> reason) {
    if (!reasonBox_) return;
    int index = -1;
    if (reason)
        for (std::size_t i = 0; i < ReturnReason::values().size(); ++i)
            if (ReturnReason::values()[i] == *reason) index = int(i);
    reasonBox_->setCurrentIndex(index);
}

// Text that is not a number sets the line to 0, and a quantity above the remaining one is cut down
// to it: "7" with 3 left selects 3.
void ReturnSheet::setQuantityFromText(std::size_t line, const QString& text) {
    selection_->set(line, parseReturnQuantity(text, state_.remainingQty(line)));
    refresh();
}

// Opens the dialog for typing a quantity and returns at once; the answer is handled in the
// callback below.
void ReturnSheet::editQuantity(std::size_t line) {
    const TicketLine& l = state_.ticket().lines[line];
    auto* field = new QLineEdit(quantityText(selection_->selected(line)));
    field->setObjectName(QStringLiteral("returnQuantityField"));
    field->setPlaceholderText(tolv::tr("Up to {0}", quantityText(state_.remainingQty(line))));
    field->setToolTip(tolv::tr("Up to {0}", quantityText(state_.remainingQty(line))));
    ui::DialogOptions o;
    o.title = tolv::tr("Return quantity — {0}", l.description);
    o.content = field;
    o.actions = {{tolv::tr("Cancel"), false, "text", {}}, {tolv::tr("Set"), true, "filled", {}}};
    // The field becomes the dialog's content and may be deleted along with it before the callback
    // runs. The QPointer then reads as null instead of dangling.
    QPointer<QLineEdit> input(field);
    auto result = ui::showDialog(ui::OverlayHost::of(this), o);
    field->setFocus();
    // With the old quantity selected, the first key typed replaces it.
    field->selectAll();
    // The callback uses this sheet, so it is tied to the sheet's lifetime with whileAlive.
    result.onComplete(async::whileAlive(this, [this, input, line](const async::Future<ui::ModalResult>& done) {
        if (done.isFailed()) return;
        const ui::ModalResult& answer = done.value();
        // Only the Set button answers true. Cancel answers false and an empty result has no
        // answer; in both cases the quantity stays as it was.
        if (answer && answer->toBool() && input) setQuantityFromText(line, input->text());
    }));
}

// Checks the selection, asks the user and collects the shift, device and user before handing over
// to write(). Each early exit comes before busy_ is set, so the sheet remains usable after it.
async::Future<void> ReturnSheet::confirmReturn() {
    if (busy_ || !reason_) co_return;
    // Lines and refund are taken before the question is asked, so the amount written is the one
    // the user agreed to.
    std::vector<TicketLine> lines = selection_->returnedLines();
    if (lines.empty()) co_return;
    const double refund = selection_->refundTotal();
    const QString question =
        tolv::tr("Return {0} item(s) for {1}? This cannot be undone.", int(lines.size()), money(refund));
    async::Future<bool> asked = ui::confirm(ui::OverlayHost::of(this), tolv::tr("Confirm return"), question,
                                            tolv::tr("Cancel"), tolv::tr("Return"), QStringLiteral("error"));
    const bool yes = co_await async::whileAlive(this, asked);
    // busy_ is tested again because it is set only further down: if this method was started twice,
    // both runs can be waiting for an answer, and the one that continues first must stop the
    // other.
    if (!yes || busy_) co_return;
    const bool full = selection_->isFullReturn();
    state::ProviderContainer* c = container();
    if (!c || shiftId_.isEmpty()) co_return;
    const auto& pairing = c->read(pairedDeviceProvider);
    // Two levels are checked: whether the provider holds a value at all, and whether that value
    // contains a paired device. The double dereference below relies on both.
    if (!pairing.value() || !*pairing.value()) co_return;
    const PairedDevice device = **pairing.value();
    const std::shared_ptr<auth::Auth> signIn = c->read(firebaseAuthProvider);
    // A signed-in user is not required; without one the return is written with an empty user id
    // and name.
    const std::optional<auth::User> user = signIn ? signIn->currentUser() : std::nullopt;
    QString uid;
    QString name;
    if (user) {
        uid = user->uid;
        name = user->displayName;
    }
    // Set before the write starts, and refreshed so that the confirm button is disabled and shows
    // "…" while waiting.
    busy_ = true;
    refresh();
    async::Future<void> written = write(device.companyId, device.businessUnitId, uid, name, std::move(lines), refund, full);
    co_await written;
}

// Takes its arguments by value, because a coroutine keeps its own copies across each co_await
// while references could outlive what they point to. confirmReturn() must have checked reason_ and
// set busy_ before.
async::Future<void> ReturnSheet::write(QString companyId, QString businessUnitId, QString uid, QString name,
                                       std::vector<TicketLine> lines, double refund, bool full) {
    const std::shared_ptr<SalesRepository> repository = container()->read(salesRepositoryProvider);
    // The reason and note are read before the first wait, so editing them while the write runs
    // does not affect it.
    const QString reasonCode = reason_->code();
    const QString note = note_->text().trimmed();
    // The handlers only note how the write ended; the messages and the closing of the sheet follow
    // after the try block, in one place for both kinds of return.
    std::exception_ptr failure;
    bool queued = false;
    try {
        if (!selection_->isFiscalized()) {
            auto recorded = repository->recordReturn({companyId, businessUnitId}, sale_.collection, sale_.ticket.id,
                                                     shiftId_, uid, name, lines, refund, full, reasonCode, note);
            try {
                // Waits at most kRecordWait. Running out of time is not a failure: the inner
                // handler swallows it, and the sheet then closes as after a confirmed write.
                co_await async::whileAlive(this, async::withTimeout(recorded, kRecordWait));
            } catch (const async::TimeoutError&) {
                // Applied to the local store already; it reaches the server when it can.
            }
        } else if (!full) {
            // Caught by the general handler below and shown in the error bar, so nothing is sent
            // for a fiscalized sale whose selection does not cover everything.
            throw std::logic_error("Bad state: Fatura e fiskalizuar lejon vetem kthim te plote.");
        } else {
            // Neither lines nor a refund are passed, since the invoice is cancelled as a whole.
            co_await async::whileAlive(this, repository->cancelFiscalInvoice({companyId, businessUnitId}, sale_.collection,
                                                                             sale_.ticket.id, shiftId_, reasonCode, note, name));
        }
    } catch (const FiscalQueuedException&) {
        // A queued cancellation counts as accepted: failure stays empty, so the sheet closes with
        // true and only the bar tells the difference.
        queued = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Cleared so that the user can try again; the quantities, reason and note are still in
        // place.
        busy_ = false;
        refresh();
        showBar(this, tolv::tr("Could not record return: {0}", failureText(failure)), AppColors::error());
        co_return;
    }
    // Shown before finish() because showBar() finds the overlay host through this sheet.
    if (queued) showBar(this, tolv::tr("Queued — cancellation will fiscalize when back online"), AppColors::accent());
    // The true ends up in the future returned by openReturnSheet(), telling the caller that a
    // return was made. busy_ stays set on this path, so the confirm button cannot start a second
    // return while the sheet closes.
    if (auto* layer = ui::ModalLayer::containing(this)) layer->finish(true);
}

}  // namespace tolv
