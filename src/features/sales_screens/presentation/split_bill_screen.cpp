/*
 * Every edit follows one loop: a setter replaces groups_ or methods_, then calls render(), which
 * rebuilds the group columns from those two and refreshes the buttons. The two vectors run in
 * parallel, one payment code per group, so code that changes the number of groups has to resize
 * both. A tap on a line opens a sheet, and for part of a quantity a dialog after it; their results
 * come back asynchronously into moveWholeLine() or moveQty(). charge() hands the finished groups
 * to onConfirm_ and holds busy_ until that call settles, which disables the group counter, the
 * payment choice and the charge button.
 */
#include "features/sales_screens/presentation/split_bill_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "core/errors/failure_text.h"
#include "core/functions/callables.h"
#include "core/i18n/quantity_text.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/fiscal_queue/domain/fiscal_queued_exception.h"
#include "features/sales_screens/domain/cart_rules.h"
#include "features/sales_screens/domain/split_plan.h"
#include "features/sales_screens/presentation/cart_lines.h"
#include "platform/async/while_alive.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/dialog.h"
#include "platform/ui/drop_down.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"

namespace tolv {

namespace {

// Narrowest width in pixels that shows all groups side by side: 760 still gets tabs, 761 gets
// columns.
constexpr int kWideFrom = 761;

// QString::number ignores the locale, so the decimal mark is a dot and thousands are not grouped:
// 1234.5 gives "1234.50". No currency is added.
QString money(double v) { return QString::number(v, 'f', 2); }

// extra is appended as raw style sheet declarations after the colour and size, so it can also
// override them.
QLabel* text(const QString& t, const QColor& c, int px, const QString& extra = {}) {
    auto* l = new QLabel(t);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3").arg(AppColors::css(c)).arg(px).arg(extra));
    return l;
}

ui::IconButton* stepButton(const QString& glyph, const QString& name) {
    auto* b = new ui::IconButton(glyph);
    b->setObjectName(name);
    b->setColour(AppColors::accent());
    return b;
}

void bar(QWidget* w, const QString& message, const QColor& background) {
    ui::BarOptions b;
    b.text = message;
    b.background = background;
    b.foreground = Qt::white;
    ui::showTransientBar(ui::OverlayHost::of(w), b);
}

}  // namespace

// Builds the fixed frame once; the group columns inside groupsArea_ are left to render(). The
// ticket is the screen's own copy, so changes made to it elsewhere while the screen is open do not
// reach the split.
SplitBillScreen::SplitBillScreen(Ticket ticket, bool forTable, bool online, OnConfirm onConfirm, QWidget* parent)
    : QWidget(parent), ticket_(std::move(ticket)), forTable_(forTable), online_(online), onConfirm_(std::move(onConfirm)) {
    setObjectName(QStringLiteral("splitBillScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::background());
    setPalette(pal);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    appBar_ = new ui::AppBar(tolv::tr("Split bill · {0}", ticket_.label), this);
    outer->addWidget(appBar_);

    auto* countRow = new QHBoxLayout;
    countRow->setContentsMargins(16, 10, 16, 10);
    countRow->addWidget(text(tolv::tr("Groups"), AppColors::textPrimary(), 15, QStringLiteral("font-weight: 600;")));
    countRow->addStretch(1);
    minus_ = stepButton(QStringLiteral("remove"), QStringLiteral("groupsMinus"));
    plus_ = stepButton(QStringLiteral("add"), QStringLiteral("groupsPlus"));
    count_ = text({}, AppColors::textPrimary(), 16, QStringLiteral("font-weight: 700;"));
    count_->setObjectName(QStringLiteral("groupCount"));
    count_->setMinimumWidth(28);
    count_->setAlignment(Qt::AlignCenter);
    countRow->addWidget(minus_);
    countRow->addWidget(count_);
    countRow->addWidget(plus_);
    outer->addLayout(countRow);
    connect(minus_, &QAbstractButton::clicked, this, [this] { setGroupCount(groupCount() - 1); });
    connect(plus_, &QAbstractButton::clicked, this, [this] { setGroupCount(groupCount() + 1); });

    tabs_ = new ui::TabStrip(this);
    tabs_->setObjectName(QStringLiteral("groupTabs"));
    outer->addWidget(tabs_);
    // QTabBar reports -1 when it has no tabs left, and the current index again is no change; both
    // are ignored to spare a rebuild.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0 && i != currentTab_) {
            currentTab_ = i;
            render();
        }
    });
    groupsArea_ = new QWidget;
    groupsRow_ = new QHBoxLayout(groupsArea_);
    groupsRow_->setContentsMargins(0, 0, 0, 0);
    groupsRow_->setSpacing(0);
    outer->addWidget(groupsArea_, 1);
    outer->addWidget(ui::divider());

    auto* foot = new QVBoxLayout;
    foot->setContentsMargins(16, 10, 16, 16);
    errorLabel_ = text({}, AppColors::error(), 13);
    errorLabel_->setObjectName(QStringLiteral("splitError"));
    errorLabel_->setWordWrap(true);
    foot->addWidget(errorLabel_);
    charge_ = ui::button({}, QStringLiteral("filled"));
    charge_->setObjectName(QStringLiteral("chargeAll"));
    charge_->setMinimumHeight(48);
    // The ring sits in a layout inside the button itself, so it can take the place of the text
    // while a charge runs.
    auto* inside = new QHBoxLayout(charge_);
    inside->setContentsMargins(0, 0, 0, 0);
    auto* ring = new ui::CircularProgress(18, 2, charge_);
    ring->setObjectName(QStringLiteral("chargeProgress"));
    inside->addWidget(ring, 0, Qt::AlignCenter);
    // online_ is fixed when the screen is built, so this hint does not follow a connection that
    // drops or returns later.
    if (forTable_ && !online_) charge_->setToolTip(tolv::tr("Offline — will queue and fiscalize once reconnected"));
    // The future can be dropped because charge() catches what onConfirm_ throws and shows it in
    // the error label.
    connect(charge_, &QPushButton::clicked, this, [this] { charge().ignore(); });
    foot->addWidget(charge_);
    outer->addLayout(foot);
    // Has to come last: it ends in render(), which uses the counter, tabs, error label and charge
    // button created above.
    resetGroups();
}

// Starts from an even split. On the first call groups_ is still empty, so groupCount() is 0 and
// the minimum number of groups is used.
void SplitBillScreen::resetGroups() {
    groups_ = evenSplit(ticket_.lines, std::clamp(groupCount() < kMinSplitGroups ? kMinSplitGroups : groupCount(),
                                                  kMinSplitGroups, kMaxSplitGroups));
    // An empty code means that no payment method has been chosen for that group yet.
    methods_.assign(groups_.size(), QString());
    currentTab_ = std::min(currentTab_, int(groups_.size()) - 1);
    render();
}

// Splits the original ticket lines afresh, so moves made by hand and chosen payment methods are
// lost when the count changes. Counts outside the limits are ignored, as are changes during a
// charge, when the groups are already with the callback.
void SplitBillScreen::setGroupCount(int n) {
    if (n < kMinSplitGroups || n > kMaxSplitGroups || busy_) return;
    groups_ = evenSplit(ticket_.lines, n);
    methods_.assign(size_t(n), QString());
    // Keeps the open tab in range: with the sixth tab open (index 5), going down to 5 groups gives
    // min(5, 4) = 4, the new last tab.
    currentTab_ = std::min(currentTab_, n - 1);
    render();
}

// A group outside the range is ignored, as the index goes straight into methods_. The render()
// that follows also decides anew whether the charge button is enabled.
void SplitBillScreen::setPaymentMethod(int group, const QString& code) {
    if (group < 0 || group >= groupCount()) return;
    methods_[size_t(group)] = code;
    render();
}

// methods_ stays as it is, so both groups keep their payment methods when a line changes sides.
void SplitBillScreen::moveWholeLine(int from, int to, const TicketLine& line) {
    groups_ = moveLine(groups_, from, to, line);
    render();
}

// Like moveWholeLine(), but only qty units of the line go to the other group.
void SplitBillScreen::moveQty(int from, int to, const TicketLine& line, double qty) {
    groups_ = splitLineQty(groups_, from, to, line, qty);
    render();
}

// Used both for the state of the button and as the guard in charge(), so the two cannot disagree.
bool SplitBillScreen::canCharge() const { return !busy_ && canChargeSplit(ticket_, groups_, methods_); }

// Runs one charge from the guard to the result. Success and queueing both end in finished(true);
// any other failure leaves groups_ and methods_ untouched, so the user can correct something and
// charge again.
async::Future<void> SplitBillScreen::charge() {
    if (!canCharge()) co_return;
    // Set before the first suspension, so a second click during the wait fails canCharge() and
    // returns at once.
    busy_ = true;
    error_.reset();
    render();
    // A local of the coroutine, so the groups passed by reference stay alive and unchanged until
    // the callback's future is done.
    const std::vector<SplitGroup> made = splitGroupsFor(ticket_, groups_, methods_);
    try {
        co_await async::whileAlive(this, onConfirm_(made));
        bar(this, tolv::tr("Invoices created"), AppColors::success());
        busy_ = false;
        // Emitted last: no member is read after it, so a slot is free to close the screen.
        emit finished(true);
        co_return;
    } catch (const FiscalQueuedException&) {
        // Being queued counts as done. This handler has to stand before the catch-all, or a queued
        // charge would appear as an error and invite a second one.
        bar(this, tolv::tr("Queued — invoices will be created when back online"), AppColors::accent());
        busy_ = false;
        emit finished(true);
        co_return;
    } catch (const CallableException& e) {
        // The code stands in when the exception carries no message, so the error label is not left
        // blank.
        error_ = e.message().isEmpty() ? e.code() : e.message();
    } catch (...) {
        error_ = failureText(std::current_exception());
    }
    // Only the failure paths arrive here. Clearing busy_ before render() is what enables the
    // controls again and puts the button text back.
    busy_ = false;
    render();
}

// Offers the other groups as targets for the tapped line. The sheet answers with one integer: 0 or
// more is the index of the target group, -1 asks for the quantity dialog.
void SplitBillScreen::onLineTap(int group, const TicketLine& line) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 12, 8, 12);
    for (int g = 0; g < groupCount(); ++g) {
        if (g == group) continue;
        auto* b = ui::button(tolv::tr("Move to Group {0}", g + 1), QStringLiteral("text"));
        b->setObjectName(QStringLiteral("moveToGroup"));
        // g is captured by value, since the loop is long over when the button is clicked.
        connect(b, &QPushButton::clicked, content, [content, g] {
            if (auto* l = ui::ModalLayer::containing(content)) l->finish(g);
        });
        column->addWidget(b);
    }
    if (offersQtySplit(line)) {
        auto* b = ui::button(tolv::tr("Split quantity…"), QStringLiteral("text"));
        b->setObjectName(QStringLiteral("splitQuantity"));
        connect(b, &QPushButton::clicked, content, [content] {
            if (auto* l = ui::ModalLayer::containing(content)) l->finish(-1);
        });
        column->addWidget(b);
    }
    ui::showBottomSheet(ui::OverlayHost::of(this), content)
        .then(async::whileAlive(this, [this, group, line](const ui::ModalResult& r) {
            // An empty result means the sheet was closed without a choice. It differs from a
            // result of 0, which is a real choice: Group 1.
            if (!r) return;
            const int choice = r->toInt();
            if (choice < 0) openQtySplitDialog(group, line);
            else moveWholeLine(group, choice, line);
        }))
        .ignore();
}

// Lets the user pick a target group and an amount, and changes the split only once Move is
// confirmed.
void SplitBillScreen::openQtySplitDialog(int group, const TicketLine& line) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("qtySplitDialog"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(ui::label(tolv::tr("Move to"), QStringLiteral("fieldLabel")));
    auto* target = new ui::DropDown;
    target->setObjectName(QStringLiteral("qtySplitTarget"));
    const int preselect = defaultTargetGroup(group, groupCount());
    for (int g = 0; g < groupCount(); ++g) {
        if (g == group) continue;
        // The group index travels as item data because the source group is left out of the list.
        // With 3 groups and source index 1, the entries at positions 0 and 1 stand for groups 0
        // and 2.
        target->addItem(tolv::tr("Group {0}", g + 1), g);
        if (g == preselect) target->setCurrentIndex(target->count() - 1);
    }
    column->addWidget(target);
    auto* row = new QHBoxLayout;
    auto* minus = stepButton(QStringLiteral("remove"), QStringLiteral("qtySplitMinus"));
    auto* plus = stepButton(QStringLiteral("add"), QStringLiteral("qtySplitPlus"));
    auto* amount = new QLabel;
    amount->setObjectName(QStringLiteral("qtySplitAmount"));
    amount->setAlignment(Qt::AlignCenter);
    row->addWidget(minus);
    row->addWidget(amount, 1);
    row->addWidget(plus);
    column->addLayout(row);
    // Shared, because the two button handlers and the result handler all run after this function
    // has returned and must see the same amount.
    auto step = std::make_shared<QtyStep>(qtyStep(1, line.qty));
    // Passes the amount through qtyStep() again after each click, so the text and both buttons
    // follow from one result.
    auto show = [step, amount, minus, plus, line] {
        *step = qtyStep(step->amount, line.qty);
        amount->setText(tolv::tr("{0} of {1}", quantityText(step->amount), quantityText(line.qty)));
        minus->setEnabled(step->canDecrease);
        plus->setEnabled(step->canIncrease);
    };
    show();
    connect(minus, &QAbstractButton::clicked, content, [step, show] {
        step->amount -= 1;
        show();
    });
    connect(plus, &QAbstractButton::clicked, content, [step, show] {
        step->amount += 1;
        show();
    });
    ui::DialogOptions o;
    o.title = tolv::tr("Split {0}", line.description);
    o.content = content;
    o.actions = {{tolv::tr("Cancel"), false, "text", {}}, {tolv::tr("Move"), true, "filled", {}}};
    o.minWidth = 320;
    o.maxWidth = 400;
    ui::showDialog(ui::OverlayHost::of(this), o)
        .then(async::whileAlive(this, [this, group, line, step, target](const ui::ModalResult& r) {
            // Cancel yields false and closing the dialog yields an empty result; both leave the
            // groups alone.
            if (!r || !r->toBool()) return;
            moveQty(group, target->currentData().toInt(), line, step->amount);
        }))
        .ignore();
}

// Builds a new column from the present state at each render(). Nothing in it is updated in place,
// so its handlers may capture the index and the line by value.
QWidget* SplitBillScreen::groupColumn(int index) {
    const auto& lines = groups_[size_t(index)];
    auto* col = new QWidget;
    col->setObjectName(QStringLiteral("groupColumn"));
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(8);
    // In the narrow layout the tab above already names the group.
    if (wide_)
        v->addWidget(text(tolv::tr("Group {0}", index + 1), AppColors::textPrimary(), 15, QStringLiteral("font-weight: 700;")));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(6);
    if (lines.empty()) {
        auto* empty = text(tolv::tr("No items — move something here"), AppColors::textMuted(), 13);
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        lv->addWidget(empty);
    }
    for (const TicketLine& l : lines) {
        auto* card = new QPushButton;
        card->setObjectName(QStringLiteral("splitLineCard"));
        card->setCursor(Qt::PointingHandCursor);
        card->setMinimumHeight(52);
        card->setStyleSheet(QStringLiteral("QPushButton#splitLineCard { background: %1; border: 1px solid %2;"
                                           " border-radius: 10px; text-align: left; }")
                                .arg(AppColors::css(AppColors::surface()), AppColors::css(AppColors::cardBorder())));
        auto* h = new QHBoxLayout(card);
        h->setContentsMargins(10, 6, 10, 6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* d = text(l.description, AppColors::textPrimary(), 13, QStringLiteral("font-weight: 600;"));
        d->setMinimumWidth(0);
        texts->addWidget(d);
        texts->addWidget(text(quantityText(l.qty) + QStringLiteral(" × ") + money(l.unitPrice), AppColors::textMuted(), 12));
        h->addLayout(texts, 1);
        // Shows the amount after the line's own discount; the share of the whole-ticket discount
        // is taken off further down.
        h->addWidget(text(money(l.lineTotal() - l.discountAmount()), AppColors::textPrimary(), 13,
                          QStringLiteral("font-weight: 700;")));
        connect(card, &QPushButton::clicked, this, [this, index, l] { onLineTap(index, l); });
        lv->addWidget(card);
    }
    lv->addStretch(1);
    scroll->setWidget(list);
    v->addWidget(scroll, 1);
    auto* sub = new QHBoxLayout;
    sub->addWidget(text(tolv::tr("Subtotal"), AppColors::textSecondary(), 13));
    sub->addStretch(1);
    auto* subValue = text(money(groupSubtotal(lines)), AppColors::textPrimary(), 14, QStringLiteral("font-weight: 700;"));
    subValue->setObjectName(QStringLiteral("groupSubtotal"));
    sub->addWidget(subValue);
    v->addLayout(sub);
    // With a whole-ticket discount the group is charged its subtotal less its share: say so.
    const double share = splitGroupsFor(ticket_, groups_, methods_)[size_t(index)].discountShare;
    // Only a positive share adds these two rows: a subtotal of 50.00 with a share of 5.00 shows a
    // discount of -5.00 and a total of 45.00.
    if (share > 0) {
        auto* off = new QHBoxLayout;
        off->addWidget(text(tolv::tr("Discount"), AppColors::textSecondary(), 13));
        off->addStretch(1);
        auto* offValue = text(money(-share), AppColors::accentText(), 13);
        offValue->setObjectName(QStringLiteral("groupDiscount"));
        off->addWidget(offValue);
        v->addLayout(off);
        auto* due = new QHBoxLayout;
        due->addWidget(text(tolv::tr("Total"), AppColors::textPrimary(), 14, QStringLiteral("font-weight: 700;")));
        due->addStretch(1);
        auto* dueValue = text(money(groupSubtotal(lines) - share), AppColors::textPrimary(), 15,
                              QStringLiteral("font-weight: 800;"));
        dueValue->setObjectName(QStringLiteral("groupTotal"));
        due->addWidget(dueValue);
        v->addLayout(due);
    }
    auto* pay = new ui::DropDown;
    pay->setObjectName(QStringLiteral("groupPaymentMethod"));
    pay->setPlaceholderText(tolv::tr("Payment method"));
    const bool hasBuyer = ticket_.buyer.has_value();
    const auto chosen = chosenPaymentMethod(methods_[size_t(index)], hasBuyer);
    // Stays -1 when nothing valid is chosen, which makes the box show its placeholder rather than
    // its first entry.
    int selected = -1;
    for (const PaymentMethod& m : offeredPaymentMethods(hasBuyer)) {
        if (chosen && *chosen == m) selected = pay->count();
        pay->addItem(m.label(), m.code());
    }
    pay->setCurrentIndex(selected);
    pay->setEnabled(!busy_);
    // activated fires for a user's choice only, not for the setCurrentIndex() above, so building
    // the column does not call back into render().
    connect(pay, &QComboBox::activated, this, [this, index, pay](int i) {
        if (i >= 0) setPaymentMethod(index, pay->itemData(i).toString());
    });
    v->addWidget(pay);
    return col;
}

// Brings every widget in line with the state. It can be called at any time after construction, and
// each change of groups_, methods_, busy_, error_ or the layout needs it to become visible.
void SplitBillScreen::render() {
    count_->setText(QString::number(groupCount()));
    // The limits match the range of 2 to 6 groups: minus needs at least 3 to go down from, plus at
    // most 5 to go up from.
    minus_->setEnabled(groupCount() >= 3 && !busy_);
    plus_->setEnabled(groupCount() <= 5 && !busy_);
    while (QLayoutItem* item = groupsRow_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deleted later, not at once, because render() may be running inside a signal from one
            // of these widgets, such as the payment box. Hiding it first keeps the old column from
            // showing beside the new one.
            w->deleteLater();
        }
        // Frees the layout item alone; the widget it held is deleted separately.
        delete item;
    }
    tabs_->setVisible(!wide_);
    if (!wide_) {
        // Adding, removing and selecting tabs emits currentChanged, which would overwrite
        // currentTab_ and start render() again from within itself.
        QSignalBlocker block(tabs_);
        while (tabs_->count() > groupCount()) tabs_->removeTab(tabs_->count() - 1);
        while (tabs_->count() < groupCount()) tabs_->addTab(tolv::tr("Group {0}", tabs_->count() + 1));
        for (int i = 0; i < tabs_->count(); ++i) tabs_->setTabText(i, tolv::tr("Group {0}", i + 1));
        tabs_->setCurrentIndex(currentTab_);
        groupsRow_->addWidget(groupColumn(currentTab_), 1);
    } else {
        for (int i = 0; i < groupCount(); ++i) {
            if (i > 0) groupsRow_->addWidget(ui::divider(true));
            groupsRow_->addWidget(groupColumn(i), 1);
        }
    }
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));
    charge_->setEnabled(canCharge());
    // "&" would be read as a shortcut mark.
    charge_->setText(busy_ ? QString() : tolv::tr("Charge all & close ({0})", groupCount()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // Visible exactly while the button text is empty.
    if (auto* ring = charge_->findChild<ui::CircularProgress*>()) ring->setVisible(busy_);
}

// Rebuilds only when the width crosses the limit, not at each step of a resize. wide_ starts as
// true, so a screen that opens narrow switches to tabs at its first resize.
void SplitBillScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const bool wide = width() >= kWideFrom;
    if (wide != wide_) {
        wide_ = wide;
        render();
    }
}

}  // namespace tolv
