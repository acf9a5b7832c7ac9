/*
 * Turns one CartPanelInputs value into the whole cart widget tree and rebuilds it each time
 * setInputs() brings a new one. build() asks cartControls() what may be shown or enabled, then
 * stacks the banner, header, lines and footer from that answer. The scroll area with the lines is
 * carried over from build to build, and the rest is made anew. Controls change no ticket
 * themselves: they call copies of the callbacks, and the result is seen with the next setInputs().
 * Dialogs and sheets answer later, so their handlers work on copies taken when they opened.
 */
#include "features/sales_screens/presentation/cart_panel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <utility>

#include "core/i18n/quantity_text.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/sales_screens/presentation/b2b_buyer_picker_sheet.h"
#include "features/sales_screens/presentation/cart_dialogs.h"
#include "features/sales_screens/presentation/cart_lines.h"
#include "features/sales_screens/presentation/fiscal_toggle_button.h"
#include "features/theme/presentation/cta_button.h"
#include "platform/async/while_alive.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/drop_down.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/widgets.h"

namespace tolv {

namespace {

QString money(double v) { return QString::number(v, 'f', 2); }

// The label has no parent until the caller adds it to a layout. Extra holds further style
// declarations, placed after the colour and size, so it must be valid style sheet text or empty.
QLabel* text(const QString& t, const QColor& c, int px, const QString& extra = {}) {
    auto* l = new QLabel(t);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3").arg(AppColors::css(c)).arg(px).arg(extra));
    return l;
}

// The object name goes to the amount label and not to the row. That leaves the row free to take a
// name of its own, as footer() does for the total.
QWidget* totalRow(const QString& label, const QString& amount, const QColor& c, int px, bool bold,
                  const QString& name) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    const QString weight = bold ? QStringLiteral("font-weight: 800;") : QString();
    row->addWidget(text(label, c, px, weight));
    row->addStretch(1);
    auto* value = text(amount, c, px, weight);
    value->setObjectName(name);
    row->addWidget(value);
    return w;
}

}  // namespace

// The panel stays empty until the first setInputs(). The column holds a single widget, body_,
// which build() replaces as a whole.
CartPanel::CartPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cartPanel"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

// Replaces in_ completely, so references into the old ticket, catalog or callbacks must not be
// used after this call. A callback may lead back here while its click handler is still running,
// which is why the handlers below capture their std::function by copy instead of reading it from
// in_.
void CartPanel::setInputs(CartPanelInputs inputs) {
    in_ = std::move(inputs);
    build();
}

// billActionsFor() decides which actions there are and in what order, and this method adds icon,
// label and handler. Split, transfer and merge are reported to it as present or absent callbacks.
// The discount and the note are handled by this panel's own dialogs.
std::vector<SmartNavAction> CartPanel::billActions() {
    std::vector<SmartNavAction> out;
    // Points into in_ and is null without a ticket. It is used during this call alone and is not
    // stored in the returned actions.
    const Ticket* t = in_.ticket ? &*in_.ticket : nullptr;
    for (BillAction a : billActionsFor({t, in_.permissions, in_.locked, bool(in_.callbacks.onSplit),
                                          bool(in_.callbacks.onTransfer), bool(in_.callbacks.onMerge), in_.preOrder})) {
        switch (a) {
            case BillAction::applyDiscount:
                // The returned action can be kept by the caller longer than the panel lives, and
                // the lambda holds a bare this, hence the whileAlive wrapper. The callbacks handed
                // out further down carry no pointer to the panel and go out as they are.
                out.push_back({QStringLiteral("percent"), tolv::tr("Apply discount"), async::whileAlive(this, [this] { openDiscountDialog(); })});
                break;
            case BillAction::invoiceNote:
                out.push_back({QStringLiteral("sticky_note_2"), tolv::tr("Invoice note"), async::whileAlive(this, [this] { openInvoiceNoteDialog(); })});
                break;
            case BillAction::splitBill:
                out.push_back({QStringLiteral("call_split"), tolv::tr("Split bill"), in_.callbacks.onSplit});
                break;
            case BillAction::transferTable:
                out.push_back({QStringLiteral("swap_horiz"), tolv::tr("Transfer table"), in_.callbacks.onTransfer});
                break;
            case BillAction::mergeTable:
                out.push_back({QStringLiteral("merge"), tolv::tr("Merge from another table"), in_.callbacks.onMerge});
                break;
        }
    }
    return out;
}

void CartPanel::openDiscountDialog() {
    if (!in_.ticket) return;
    auto cb = in_.callbacks;
    // The dialog answers with a line index that counts in the ticket it was given. A new ticket
    // may replace in_ while the dialog is open, so the index has to be looked up in this copy:
    // index 2 must mean the third line the operator saw, even if the current ticket has only two.
    const Ticket ticket = *in_.ticket;
    // The tolv:: prefix is needed. Without it the name would resolve to this member function,
    // which takes no arguments.
    tolv::openDiscountDialog(ui::OverlayHost::of(this), ticket)
        .then([cb, ticket](const std::optional<TargetedDiscount>& d) {
            if (!d) return;
            // A target without a line index means the discount is for the whole invoice; otherwise
            // it goes to the single line the index names.
            if (!d->target.lineIndex) {
                if (cb.onChangeInvoiceDiscount) cb.onChangeInvoiceDiscount(d->choice.type, d->choice.value);
            } else if (cb.onChangeLineDiscount) {
                cb.onChangeLineDiscount(ticket.lines[size_t(*d->target.lineIndex)], d->choice.type, d->choice.value);
            }
        })
        .ignore();
}

// The callback is copied before the dialog opens, so the answer does not depend on in_ still being
// the same when it arrives.
void CartPanel::openInvoiceNoteDialog() {
    if (!in_.ticket) return;
    auto on = in_.callbacks.onChangeInvoiceNote;
    tolv::openInvoiceNoteDialog(ui::OverlayHost::of(this), *in_.ticket)
        .then([on](const std::optional<QString>& note) {
            // The test is on the optional and not on its text. A dismissed dialog gives no value
            // and changes nothing, while an emptied note is still a value and is passed on.
            if (note && on) on(*note);
        })
        .ignore();
}

// Shows the actions of billActions() as rows and runs the chosen one. A row only finishes the
// sheet with its index, and the action starts from the sheet's result, so a dialog it opens is not
// started from inside the row's click handler.
void CartPanel::openMoreSheet() {
    auto actions = billActions();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("billActionsSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 12, 8, 12);
    for (size_t i = 0; i < actions.size(); ++i) {
        auto* row = ui::button(actions[i].label, QStringLiteral("text"));
        row->setIcon(ui::icon(actions[i].icon, 22, AppColors::accent()));
        row->setObjectName(QStringLiteral("billAction"));
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 10px 12px;"));
        // With content as the context object the connection ends together with the sheet, so the
        // captured pointer is not used after the sheet is deleted.
        connect(row, &QPushButton::clicked, content, [content, i] {
            if (auto* layer = ui::ModalLayer::containing(content)) layer->finish(int(i));
        });
        column->addWidget(row);
    }
    // The handler keeps the same vector the rows were made from. Calling billActions() again here
    // could give a different list after a ticket change, and the index would then pick the wrong
    // action.
    ui::showBottomSheet(ui::OverlayHost::of(this), content)
        .then([actions](const ui::ModalResult& r) {
            // No result means the sheet was closed without a choice.
            if (!r) return;
            const int i = r->toInt();
            if (i >= 0 && i < int(actions.size()) && actions[size_t(i)].onTap) actions[size_t(i)].onTap();
        })
        .ignore();
}

// Lets the operator drag the lines that have not been sent yet into a new order. The result
// travels as a list of old positions, which is turned back into lines when the sheet closes.
void CartPanel::openReorderSheet() {
    if (!in_.ticket) return;
    std::vector<TicketLine> pending;
    for (const TicketLine& l : in_.ticket->lines)
        if (l.roundNumber == 0) pending.push_back(l);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reorderSheet"));
    content->setFixedHeight(420);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    auto* head = new QHBoxLayout;
    head->addWidget(ui::label(tolv::tr("Reorder items"), QStringLiteral("titleMedium")));
    head->addStretch(1);
    auto* done = ui::button(tolv::tr("Done"), QStringLiteral("text"));
    done->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ui::setMainAction(done);
    head->addWidget(done);
    column->addLayout(head);
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("reorderList"));
    list->setDragDropMode(QAbstractItemView::InternalMove);
    for (size_t i = 0; i < pending.size(); ++i) {
        auto* item = new QListWidgetItem(ui::icon(QStringLiteral("drag_handle"), 20, AppColors::textMuted()),
                                         pending[i].description + QLatin1Char('\n') + quantityText(pending[i].qty) +
                                             QStringLiteral(" × ") + money(pending[i].unitPrice));
        // Each item carries its position in pending, and the position moves with the item when it
        // is dragged. With lines A, B, C and C dragged to the top, reading the rows downwards
        // gives 2, 0, 1.
        item->setData(Qt::UserRole, int(i));
        list->addItem(item);
    }
    column->addWidget(list, 1);
    // The order is read from the list at the moment of the click, while the list still exists;
    // both captured widgets belong to the sheet, which is also the context of the connection.
    connect(done, &QPushButton::clicked, content, [content, list] {
        QVariantList order;
        for (int r = 0; r < list->count(); ++r) order << list->item(r)->data(Qt::UserRole);
        if (auto* layer = ui::ModalLayer::containing(content)) layer->finish(order);
    });
    auto on = in_.callbacks.onReorderPending;
    ui::SheetOptions o;
    o.maxHeightFraction = 0.9;
    ui::showBottomSheet(ui::OverlayHost::of(this), content, o)
        .then([pending, on](const ui::ModalResult& r) {
            // Closing the sheet by other means than the Done button gives no result, and the order
            // stays as it was.
            if (!r || !on) return;
            std::vector<TicketLine> reordered;
            // The positions refer to the captured copy of pending, not to the current ticket. For
            // 2, 0, 1 this yields C, A, B. The callback receives the unsent lines alone, without
            // those of earlier rounds.
            for (const QVariant& v : r->toList()) reordered.push_back(pending[size_t(v.toInt())]);
            on(reordered);
        })
        .ignore();
}

// Builds the content anew for the current inputs. The order matters: first the scroll area is
// taken out of the old body, then the old body is dropped, then the new one is filled.
void CartPanel::build() {
    // The scroll area is a child of the old body, and deleting the body would delete it and its
    // rows too. Making it a child of the panel keeps it alive, hidden until addLines() puts it
    // into the new body.
    if (linesScroll_) {
        linesScroll_->hide();
        linesScroll_->setParent(this);
    }
    if (body_) {
        // Gone from the layout at once; deleted once the click that led here has ended.
        body_->hide();
        column_->removeWidget(body_);
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    column_->addWidget(body_);
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Without a ticket the message is the whole content. A scroll area from an earlier ticket
    // stays hidden under the panel, ready for the next one.
    if (!in_.ticket) {
        auto* none = text(tolv::tr("No active ticket"), AppColors::textMuted(), 14);
        none->setObjectName(QStringLiteral("noActiveTicket"));
        none->setAlignment(Qt::AlignCenter);
        col->addWidget(none, 1);
        return;
    }
    const Ticket& t = *in_.ticket;
    // Computed once per build and handed to the parts, so that header, lines and footer follow the
    // same decision about what is allowed.
    const CartControls ctl =
        cartControls({&t, in_.permissions, in_.locked, in_.online, in_.sideNavActions, in_.preOrder});
    if (in_.locked) col->addWidget(lockBanner(t));
    col->addWidget(header(t, ctl));
    col->addWidget(ui::divider());
    addLines(col, t, ctl);
    col->addWidget(ui::divider());
    col->addWidget(footer(t, ctl));
}

// The text in lockNote wins. Without it the banner names the operator on the ticket, or speaks of
// another operator when that name is empty.
QWidget* CartPanel::lockBanner(const Ticket& t) {
    auto* band = new QWidget;
    band->setObjectName(QStringLiteral("lockBanner"));
    QColor faint = AppColors::error();
    faint.setAlphaF(0.10);
    // The selector limits the tint to the band itself. A bare background declaration would also
    // apply to the icon and label inside it and lay the transparent colour twice.
    band->setStyleSheet(QStringLiteral("#lockBanner { background: %1; }").arg(AppColors::css(faint)));
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(new ui::Icon(QStringLiteral("lock"), 18, AppColors::error()));
    const QString who = t.operatorName.isEmpty() ? tolv::tr("another operator") : t.operatorName;
    auto* l = text(in_.lockNote.value_or(tolv::tr("Locked — being served by {0}", who)), AppColors::error(), 13);
    l->setObjectName(QStringLiteral("lockText"));
    l->setWordWrap(true);
    row->addWidget(l, 1);
    return band;
}

// Top to bottom: the title, the customer or buyer row, then location and note. Table mode has no
// title, and there the last row is left out when it would be empty.
QWidget* CartPanel::header(const Ticket& t, const CartControls& ctl) {
    const CartCallbacks& cb = in_.callbacks;
    auto* header = new QWidget;
    auto* head = new QVBoxLayout(header);
    head->setContentsMargins(12, 6, 12, 4);
    head->setSpacing(2);
    // The customer's caption rides on the title's row where there is one: the lines keep
    // that height.
    QLabel* caption = !t.buyer && !t.lines.empty()
                          ? text(tolv::tr("Locked once ordering has started"), AppColors::textMuted(), 11)
                          : nullptr;
    if (caption) caption->setObjectName(QStringLiteral("customerCaption"));
    if (!ctl.tableMode) {
        auto* titleRow = new QHBoxLayout;
        auto* title = text(t.label, AppColors::textPrimary(), 17, QStringLiteral("font-weight: 700;"));
        title->setObjectName(QStringLiteral("cartTitle"));
        titleRow->addWidget(title);
        titleRow->addStretch(1);
        // Handing the caption over and setting the pointer to null keeps it from being added a
        // second time below the drop-down. In table mode there is no title row, so the pointer is
        // still set there and the caption goes below. It exists only without a buyer, so one of
        // the two places takes it.
        if (caption) titleRow->addWidget(std::exchange(caption, nullptr), 0, Qt::AlignBottom);
        head->addLayout(titleRow);
    }
    auto* who = new QHBoxLayout;
    if (!t.buyer) {
        auto* customer = new ui::DropDown;
        customer->setObjectName(QStringLiteral("customerDropDown"));
        customer->setPlaceholderText(tolv::tr("Customer"));
        int selected = -1;
        for (const PosCustomer& c : in_.catalog.customers) {
            // The count before adding is the index the new item will get: if the third customer
            // matches, two items are present and selected becomes 2. With no match it stays -1,
            // nothing is selected and the placeholder shows.
            if (c.key == t.customerCode) selected = customer->count();
            customer->addItem(c.description, c.key);
        }
        customer->setCurrentIndex(selected);
        customer->setEnabled(ctl.customerChoice && bool(cb.onChangeCustomer));
        // The activated signal comes from a choice by the user and not from setCurrentIndex(), so
        // rebuilding the cart does not report a customer change.
        connect(customer, &QComboBox::activated, this, [customer, on = cb.onChangeCustomer](int i) {
            if (on && i >= 0) on(customer->itemData(i).toString());
        });
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(customer);
        if (caption) box->addWidget(caption);
        who->addLayout(box, 1);
    } else {
        auto* field = new QWidget;
        field->setObjectName(QStringLiteral("buyerField"));
        auto* box = new QHBoxLayout(field);
        box->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(text(tolv::tr("Buyer (B2B)"), AppColors::textMuted(), 11));
        auto* name = text(t.buyer->name + QStringLiteral(" (") + t.buyer->nipt + QLatin1Char(')'),
                          AppColors::textPrimary(), 14, QStringLiteral("font-weight: 600;"));
        name->setObjectName(QStringLiteral("buyerName"));
        name->setWordWrap(true);  // a long name wraps rather than hide the NIPT
        texts->addWidget(name);
        box->addLayout(texts, 1);
        // The clear button needs both the permission and a callback; without either the buyer is
        // shown as plain text. Clearing is reported as a buyer without a value.
        if (ctl.customerChoice && cb.onChangeBuyer) {
            auto* clear = new ui::IconButton(QStringLiteral("close"), tolv::tr("Clear buyer"));
            clear->setObjectName(QStringLiteral("clearBuyer"));
            clear->setColour(AppColors::textSecondary());
            connect(clear, &QAbstractButton::clicked, this, [on = cb.onChangeBuyer] { on(std::nullopt); });
            box->addWidget(clear);
        }
        who->addWidget(field, 1);
    }
    // Offered with or without a buyer, so that one buyer can be replaced by another without
    // clearing first.
    if (ctl.customerChoice && cb.onChangeBuyer) {
        auto* pickBuyer = new ui::IconButton(QStringLiteral("business"), tolv::tr("B2B buyer (NIPT)"));
        pickBuyer->setObjectName(QStringLiteral("pickBuyer"));
        pickBuyer->setColour(AppColors::accent());
        connect(pickBuyer, &QAbstractButton::clicked, this, [this, on = cb.onChangeBuyer] {
            // The sheet is opened on the panel and not on the button, because a rebuild while the
            // sheet is open deletes the button.
            showB2bBuyerPickerSheet(this)
                .then([on](const std::optional<B2bBuyer>& b) {
                    // A dismissed picker also gives no value. Passing that on would look like the
                    // clear button and remove the buyer, so it is dropped here.
                    if (b) on(b);
                })
                .ignore();
        });
        who->addWidget(pickBuyer, 0, Qt::AlignTop);
    }
    head->addLayout(who);
    // A table's order seldom has a location: no empty row for it then.
    if (ctl.tableMode && t.locationCode.isEmpty() && t.note.isEmpty()) return header;
    auto* place = new QHBoxLayout;
    place->setSpacing(4);
    place->addWidget(new ui::Icon(QStringLiteral("place"), 16, AppColors::textMuted()));
    // Starts as the bare code, so a location the catalog does not list is still shown by its code.
    QString location = t.locationCode;
    for (const PosLocation& l : in_.catalog.locations)
        if (l.code == t.locationCode) {
            location = l.description;
            break;
        }
    auto* loc = text(location, AppColors::textSecondary(), 12);
    loc->setObjectName(QStringLiteral("cartLocation"));
    loc->setMinimumWidth(0);
    place->addWidget(loc, 1);
    if (!t.note.isEmpty()) {
        place->addWidget(new ui::Icon(QStringLiteral("sticky_note_2"), 16, AppColors::accent()));
        auto* note = text(t.note, AppColors::accentText(), 12);
        note->setObjectName(QStringLiteral("cartNote"));
        note->setMinimumWidth(0);
        place->addWidget(note, 2);
    }
    head->addLayout(place);
    return header;
}

// Shows either a message for an empty order or the kept scroll area with the ticket's lines.
void CartPanel::addLines(QVBoxLayout* col, const Ticket& t, const CartControls& ctl) {
    const CartCallbacks& cb = in_.callbacks;
    if (t.lines.empty()) {
        auto* empty = text(in_.preOrder ? tolv::tr("No order yet — tap an item to start") : tolv::tr("No items yet"),
                           AppColors::textMuted(), 14);
        empty->setObjectName(QStringLiteral("noItemsYet"));
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        col->addWidget(empty, 1);
    } else {
        // Made at the first ticket that has lines and reused from then on. The scroll area owns
        // lines_, so both pointers stay valid together.
        if (!linesScroll_) {
            linesScroll_ = new QScrollArea(this);
            linesScroll_->setObjectName(QStringLiteral("cartLinesScroll"));
            linesScroll_->setWidgetResizable(true);
            linesScroll_->setFrameShape(QFrame::NoFrame);
            linesScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            lines_ = new CartLines;
            linesScroll_->setWidget(lines_);
        }
        auto* lines = lines_;
        // The rows get no separate permission flags. A callback left empty here is how CartLines
        // learns that a control is not offered. The permission for the steppers covers the line
        // note as well, while the line discount has its own.
        LineCallbacks lcb;
        if (ctl.steppers) {
            lcb.onChangeQty = cb.onChangeQty;
            lcb.onSetLineNote = cb.onSetLineNote;
        }
        if (ctl.lineDiscount) lcb.onChangeLineDiscount = cb.onChangeLineDiscount;
        lines->setTicket(t, lcb);
        col->addWidget(linesScroll_, 1);
        // build() hid the scroll area explicitly, and adding it to a layout does not undo that.
        linesScroll_->show();
    }
}

// Stacks the discount rows, the total, the action row, payment, sending and the closing row. Which
// of the optional ones appear follows from the ticket's discount and from ctl.
QWidget* CartPanel::footer(const Ticket& t, const CartControls& ctl) {
    const CartCallbacks& cb = in_.callbacks;
    auto* foot = new QWidget;
    // The footer stays compact so that the lines keep the room.
    auto* f = new QVBoxLayout(foot);
    f->setContentsMargins(12, 4, 12, 6);
    f->setSpacing(2);
    if (t.discountAmount() > 0) {
        // Subtotal and discount share one row.
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(totalRow(tolv::tr("Subtotal"), money(t.subtotal()), AppColors::textSecondary(), 13, false,
                                QStringLiteral("cartSubtotal")), 1);
        // The amount is negated for display: a discount of 5 shows as -5.00.
        row->addWidget(totalRow(tolv::tr("Discount"), money(-t.discountAmount()), AppColors::accentText(), 13, false,
                                QStringLiteral("cartDiscount")), 1);
        f->addLayout(row);
    }
    auto* total = totalRow(tolv::tr("Total"), money(t.total()), AppColors::textPrimary(), 18, true,
                           QStringLiteral("cartTotal"));
    if (AppColors::isSmart()) {
        // Names the row for the selector below, so that the background stays on the box and does
        // not spread to its labels. The amount label inside keeps the name cartTotal.
        total->setObjectName(QStringLiteral("totalBox"));
        total->setStyleSheet(QStringLiteral("#totalBox { background: %1; border-radius: 10px; }")
                                 .arg(AppColors::css(AppColors::accentSoft())));
        total->layout()->setContentsMargins(10, 4, 10, 4);
    }
    f->addWidget(total);

    f->addLayout(actionRow(t, ctl));

    if (ctl.paymentShown) {
        auto* pay = new ui::DropDown;
        pay->setObjectName(QStringLiteral("paymentDropDown"));
        pay->setPlaceholderText(tolv::tr("Payment method"));
        int selected = -1;
        // The method shown can differ from the one on the ticket, since the refusal of cash is
        // taken into account. Nothing is written back here; without a chosen method the
        // placeholder shows.
        const auto chosen = chosenPaymentMethod(t.paymentMethod, ctl.cashRefused);
        for (const PaymentMethod& m : ctl.paymentMethods) {
            if (chosen && *chosen == m) selected = pay->count();
            pay->addItem(m.label(), m.code());
        }
        pay->setCurrentIndex(selected);
        pay->setEnabled(ctl.paymentEnabled && bool(cb.onChangePaymentMethod));
        connect(pay, &QComboBox::activated, this, [pay, on = cb.onChangePaymentMethod](int i) {
            if (on && i >= 0) on(pay->itemData(i).toString());
        });
        f->addWidget(pay);
        if (ctl.cashRefused)
            f->addWidget(text(tolv::tr("Electronic invoice — cash not allowed"), AppColors::textMuted(), 11));
    }
    if (ctl.sendShown) {
        // A round number above zero means that something has been sent before, so the label speaks
        // of a new order.
        auto* send = ui::button(t.currentRound > 0 ? tolv::tr("Send new order") : tolv::tr("Send order"),
                                AppColors::isSmart() ? QStringLiteral("filled") : QStringLiteral("outlined"));
        send->setEnabled(ctl.sendEnabled);
        connect(send, &QPushButton::clicked, this, [on = cb.onSendOrder] {
            if (on) on();
        });
        f->addWidget(send);
    }
    f->addLayout(closingRow(ctl));
    return foot;
}

// Holds the fiscal chip on the left and the More button on the right, with Reorder next to the
// chip when both the rules and a callback allow it.
QHBoxLayout* CartPanel::actionRow(const Ticket& t, const CartControls& ctl) {
    const CartCallbacks& cb = in_.callbacks;
    auto* actions = new QHBoxLayout;
    auto* chip = new FiscalToggleButton;
    // Exactly one of the two ids is set: a table's order is found by its table, any other sale by
    // its ticket id. The chip picks the list it searches by which one is present.
    chip->setSale(t.tableId ? std::nullopt : std::optional<QString>(t.id), t.tableId, in_.locked);
    // Serves the time before the sale is stored: the chip falls back to this choice as long as it
    // finds no live sale.
    chip->setPendingChoice(cb.pendingFiscal);
    actions->addWidget(chip);
    if (ctl.reorder && cb.onReorderPending) {
        auto* reorder = ui::button(tolv::tr("Reorder"), QStringLiteral("text"));
        reorder->setObjectName(QStringLiteral("reorderButton"));
        reorder->setIcon(ui::icon(QStringLiteral("swap_vert"), 18, AppColors::accent()));
        reorder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(reorder, &QPushButton::clicked, this, &CartPanel::openReorderSheet);
        actions->addWidget(reorder);
    }
    actions->addStretch(1);
    if (ctl.more) {
        auto* more = ui::button(tolv::tr("More"), QStringLiteral("text"));
        more->setObjectName(QStringLiteral("moreButton"));
        more->setIcon(ui::icon(QStringLiteral("more_horiz"), 18, AppColors::accent()));
        more->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(more, &QPushButton::clicked, this, &CartPanel::openMoreSheet);
        actions->addWidget(more);
    }
    return actions;
}

// Builds the last row. The invoice button receives its callback only when the rules allow an
// invoice, and an empty one otherwise.
QHBoxLayout* CartPanel::closingRow(const CartControls& ctl) {
    const CartCallbacks& cb = in_.callbacks;
    auto* invoice = new CtaButton(tolv::tr("Create Invoice"), ctl.createInvoice ? cb.onCreateInvoice : nullptr);
    invoice->setObjectName(QStringLiteral("createInvoice"));
    if (ctl.offlineHint) invoice->setToolTip(tolv::tr("Offline — will queue and fiscalize once reconnected"));
    auto* closing = new QHBoxLayout;
    closing->setSpacing(8);
    auto* cancel = ui::button(tolv::tr("Cancel order"), QStringLiteral("text"), QStringLiteral("error"));
    cancel->setObjectName(QStringLiteral("cancelOrder"));
    cancel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Refusal by permission is checked first because it needs an explanation: a lock icon, a
    // tooltip and no click handler. A cancel that is merely unavailable at the moment is disabled
    // without one.
    if (ctl.cancelRefused) {
        cancel->setEnabled(false);
        cancel->setIcon(ui::icon(QStringLiteral("lock"), 16, AppColors::textMuted()));
        cancel->setToolTip(tolv::tr("You are not allowed to cancel orders — ask a supervisor."));
    } else {
        cancel->setEnabled(ctl.cancelEnabled);
        connect(cancel, &QPushButton::clicked, this, [on = cb.onCancel] {
            if (on) on();
        });
    }
    // Cancel beside the invoice, the invoice taking the width.
    closing->addWidget(cancel);
    closing->addWidget(invoice, 1);
    return closing;
}

}  // namespace tolv
