/*
 * Loads the report of an open shift, takes the cash count by denomination and closes the shift
 * with it. The first rebuild() posts load(), which fills report_ or loadError_; showReport() then
 * picks the page to show: spinner, failure text or content. The count lives in the texts of the
 * count fields, and each edit runs updateFigures(), which works out totals, difference and footer
 * from them again. closeShift() asks when count and expected cash differ, waits a bounded time for
 * the write, prints if wanted and signs the operator out. Once the question is settled, busy_
 * keeps a second close from starting.
 */
#include "features/shift/presentation/close_shift_screen.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <cmath>

#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/auth/application/auth_providers.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "core/errors/failure_text.h"
#include "features/shift/application/bounded_wait.h"
#include "features/shift/application/settled_value.h"
#include "features/shift/application/shift_providers.h"
#include "features/shift/application/shift_report_printer.h"
#include "features/shift/application/shift_report_service.h"
#include "features/shift/domain/money.h"
#include "features/shift/presentation/kv_row.h"
#include "features/shift/presentation/report_texts.h"
#include "platform/async/event_loop.h"
#include "platform/async/while_alive.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/card.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/dialog.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"

namespace tolv {

namespace {

using namespace std::chrono_literals;

// Offline the update waits in the cache; the shift is closed on this till either way.
constexpr async::Duration kCloseWriteWait = 5s;
// A print-out that cannot be handed over in this time is not waited for any longer.
constexpr async::Duration kPrintWait = 15s;
// A sign-out that takes longer counts as failed, and closeShift() then frees the screen again.
constexpr async::Duration kSignOutWait = 5s;
// Both limits are widths of the whole screen and belong to the wider form: at 820 the panes stand
// side by side, at 819 they form one list. The footer changes on its own at 560.
constexpr int kWideLayout = 820;
constexpr int kOneLineFooter = 560;
constexpr int kCountRowHeight = 44;

QString m(double amount) { return moneyText(amount); }


// Waits for the close to be written, then prints its report whether or not the screen
// is still shown; fails only when the close was not written.
async::Future<void> printOnceClosed(state::ProviderContainer& c, async::Future<bool> closed, ShiftReport closing,
                                    bool print) {
    // Awaited outside the try, so a failed write reaches closeShift() while print failures end
    // below. The bool is not looked at: printing goes ahead with either value. The report is a
    // by-value parameter, so the coroutine keeps its own copy after the screen has gone; the
    // container is a reference and has to outlive the wait.
    co_await closed;
    if (!print) co_return;
    try {
        // The printer is looked up inside the try as well, so a lookup that throws cannot make a
        // written close look failed.
        const async::Future<bool> printed =
            async::withTimeout(c.read(shiftReportPrinterProvider)->printShift(closing), kPrintWait);
        co_await printed;
    } catch (...) {
        // No receipt printer, a failed hand-over or a slow one: the shift stays closed.
    }
}

// The child follows the viewport's width and there is no sideways bar, so whatever is put in has
// to fit the width it gets.
QScrollArea* scrollArea(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);  // the page's background shows through
    return area;
}

// The heading goes in first, before any content of the caller; buildCountPanel() relies on that to
// find it again.
ui::Card* card(const QString& title) {
    auto* c = new ui::Card(16);
    auto* heading = ui::label(title, QStringLiteral("titleMedium"));
    c->column()->setSpacing(2);
    c->addWidget(heading);
    c->column()->addSpacing(6);
    return c;
}

}  // namespace

// toInt() clears ok for empty text, letters, fractions and numbers beyond the int range, and all
// of these give 0, as does a negative number. " 12 " gives 12, "1.5" and "-3" give 0.
int countOf(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// Builds the widget tree once and leaves most texts and colours to rebuild(), showReport() and
// renderFooter(), which run again later. applyLayout() comes last because it needs both panes and
// the footer layout.
CloseShiftScreen::CloseShiftScreen(PosShift shift, QWidget* parent)
    : state::ConsumerWidget(parent), shift_(std::move(shift)) {
    setObjectName(QStringLiteral("closeShiftScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    appBar_ = new ui::AppBar({}, this);
    outer->addWidget(appBar_);

    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_, 1);
    auto* loading = new QWidget(stack_);
    auto* loadingColumn = new QVBoxLayout(loading);
    spinner_ = new ui::CircularProgress();
    loadingColumn->addWidget(spinner_, 0, Qt::AlignCenter);
    // Added first and so at index 0, which is how showReport() reaches it; no member keeps this
    // page.
    stack_->addWidget(loading);
    failure_ = new QLabel(stack_);
    failure_->setObjectName(QStringLiteral("closeShiftLoadError"));
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    stack_->addWidget(failure_);

    content_ = new QWidget(stack_);
    auto* contentColumn = new QVBoxLayout(content_);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    panes_ = new QBoxLayout(QBoxLayout::LeftToRight);
    panes_->setContentsMargins(0, 0, 0, 0);
    panes_->setSpacing(0);
    summaryArea_ = scrollArea(content_);
    countArea_ = scrollArea(content_);
    panes_->addWidget(summaryArea_, 1);
    panes_->addWidget(countArea_, 0);
    contentColumn->addLayout(panes_, 1);

    // summary_ and countPanel_ start without a parent. applyLayout() puts them into the scroll
    // areas at the end of the constructor, and they are owned from then on.
    summary_ = new QWidget;
    summaryColumn_ = new QVBoxLayout(summary_);
    summaryColumn_->setContentsMargins(16, 16, 16, 16);
    summaryColumn_->setSpacing(12);
    // The footer widgets do not exist yet. Building the panel must therefore not change a field's
    // text, as textChanged leads through updateFigures() to renderFooter(), which uses them.
    countPanel_ = buildCountPanel();

    footer_ = new QWidget(content_);
    footer_->setObjectName(QStringLiteral("closeShiftFooter"));
    auto* footerColumn = new QVBoxLayout(footer_);
    footerColumn->setContentsMargins(16, 10, 16, 12);
    footerColumn->setSpacing(6);
    footerError_ = new QLabel(footer_);
    footerError_->setWordWrap(true);
    footerColumn->addWidget(footerError_);
    footerLayout_ = new QBoxLayout(QBoxLayout::LeftToRight);
    footerLayout_->setSpacing(12);
    footerDifference_ = new QLabel(footer_);
    footerDifference_->setObjectName(QStringLiteral("footerDifference"));
    footerDifference_->setWordWrap(true);
    auto* controls = new QWidget(footer_);
    auto* controlsRow = new QHBoxLayout(controls);
    controlsRow->setContentsMargins(0, 0, 0, 0);
    controlsRow->setSpacing(12);
    print_ = new QCheckBox(controls);
    // Set before the signal is connected, so print_on_ has to start out true to agree with the
    // box.
    print_->setChecked(true);
    close_ = ui::button({}, QStringLiteral("filled"), QStringLiteral("error"), controls);
    close_->setObjectName(QStringLiteral("closeShiftButton"));
    // Keeps the button from shrinking when renderFooter() blanks its text and shows the spinner
    // laid inside it.
    close_->setMinimumWidth(160);
    close_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* inside = new QHBoxLayout(close_);
    inside->setContentsMargins(0, 0, 0, 0);
    closeProgress_ = new ui::CircularProgress(18, 2, close_);
    inside->addWidget(closeProgress_, 0, Qt::AlignCenter);
    controlsRow->addWidget(print_);
    controlsRow->addWidget(close_);
    footerLayout_->addWidget(footerDifference_, 1);
    footerLayout_->addWidget(controls, 0, Qt::AlignRight);
    footerColumn->addLayout(footerLayout_);
    contentColumn->addWidget(footer_);
    stack_->addWidget(content_);

    connect(print_, &QCheckBox::toggled, this, [this](bool on) { print_on_ = on; });
    connect(close_, &QPushButton::clicked, this, [this] { closeShift().ignore(); });
    applyLayout();
}

// Creates one row per entry of kDenominations and stores it in countRows_. That order is the order
// on screen, the Tab order and the order of countMap().
QWidget* CloseShiftScreen::buildCountPanel() {
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    auto* box = card(tolv::tr("Count the cash"));
    // findChild() goes by type alone, so the heading is fetched now, before the labels of the rows
    // join the card. rebuild() translates it through this pointer.
    countTitle_ = box->findChild<QLabel*>();
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // The validator matches the whole text, so the pattern needs no anchors. It accepts an empty
    // field, which means not counted, and at most six typed digits.
    static const QRegularExpression digits(QStringLiteral("[0-9]{0,6}"));
    int r = 0;
    for (int denomination : kDenominations) {
        CountRow row{denomination, new QLineEdit, ui::button(QStringLiteral("−"), QStringLiteral("outlined")),
                     ui::button(QStringLiteral("+"), QStringLiteral("outlined")), new QLabel};
        auto* name = ui::label(QString::number(denomination));
        name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px; background: transparent;"));
        auto* times = ui::label(QStringLiteral("×"), QStringLiteral("muted"));
        row.field->setObjectName(QStringLiteral("count_%1").arg(denomination));
        row.field->setValidator(new QRegularExpressionValidator(digits, row.field));
        row.field->setAlignment(Qt::AlignCenter);
        row.field->setPlaceholderText(QStringLiteral("0"));
        row.field->setInputMethodHints(Qt::ImhDigitsOnly);
        // Field and buttons share one height so that each row reads as one control.
        row.field->setFixedSize(64, kCountRowHeight);
        for (QPushButton* b : {row.minus, row.plus}) {
            b->setFixedSize(kCountRowHeight, kCountRowHeight);
            b->setStyleSheet(QStringLiteral("min-height: 0; padding: 0;"));
            b->setFocusPolicy(Qt::NoFocus);  // Tab walks the count fields
        }
        row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row.value->setMinimumWidth(72);
        grid->addWidget(name, r, 0);
        grid->addWidget(times, r, 1);
        grid->addWidget(row.minus, r, 2);
        grid->addWidget(row.field, r, 3);
        grid->addWidget(row.plus, r, 4);
        grid->addWidget(row.value, r, 5);
        connect(row.field, &QLineEdit::textChanged, this, [this] { updateFigures(); });
        // Enter in any count field starts the close just as the button does. It still arrives
        // while the button is disabled, and closeShift() turns it away by busy_.
        connect(row.field, &QLineEdit::returnPressed, this, [this] { closeShift().ignore(); });
        // Captures the number and not the row, which is a local of this loop; step() finds the
        // field again through countRows_.
        connect(row.minus, &QPushButton::clicked, this, [this, denomination] { step(denomination, -1); });
        connect(row.plus, &QPushButton::clicked, this, [this, denomination] { step(denomination, +1); });
        countRows_ << row;
        ++r;
    }
    // The amount column takes the spare width, so the buttons and the field stay together on the
    // left.
    grid->setColumnStretch(5, 1);
    box->column()->addLayout(grid);
    // Tab order is set once the fields share a window.
    for (qsizetype i = 1; i < countRows_.size(); ++i) QWidget::setTabOrder(countRows_[i - 1].field, countRows_[i].field);
    box->column()->addSpacing(8);
    box->addWidget(ui::divider());
    panelCounted_ = new KvRow(tolv::tr("Counted"), m(0), true);
    box->addWidget(panelCounted_);
    column->addWidget(box);
    column->addStretch(1);
    return panel;
}

// Gives nullptr for a number that is not in kDenominations, so callers have to check, as step()
// does.
QLineEdit* CloseShiftScreen::countField(int denomination) const {
    for (const CountRow& r : countRows_)
        if (r.denomination == denomination) return r.field;
    return nullptr;
}

QPushButton* CloseShiftScreen::minusButton(int denomination) const {
    for (const CountRow& r : countRows_)
        if (r.denomination == denomination) return r.minus;
    return nullptr;
}

QPushButton* CloseShiftScreen::plusButton(int denomination) const {
    for (const CountRow& r : countRows_)
        if (r.denomination == denomination) return r.plus;
    return nullptr;
}

// Compares with the label as shown, so the caller needs the text in the current language. Rows of
// payment methods are kept in methodRows_ and are not found here.
KvRow* CloseShiftScreen::row(const QString& label) const {
    for (KvRow* r : rows_)
        if (r->labelText() == label) return r;
    return nullptr;
}

// Reads the fields afresh on each call. With 2 in the 500 field and 3 in the 20 field the pairs
// (500, 2) and (20, 3) stand among nine zeros, and counted() is 1060.
DenominationCounts CloseShiftScreen::countMap() const {
    DenominationCounts counts;
    for (const CountRow& r : countRows_) counts.emplace_back(r.denomination, countOf(r.field->text()));
    return counts;
}

// error_ holds the bare failure text; the sentence around it is translated on each call and so
// follows a change of language.
std::optional<QString> CloseShiftScreen::error() const {
    if (!error_) return std::nullopt;
    return tolv::tr("Could not close the shift: {0}", *error_);
}

// Goes by the text and not by the number: a typed 0 counts as counted, which lets an empty drawer
// be declared, while eleven empty fields do not.
bool CloseShiftScreen::anyCounted() const {
    for (const CountRow& r : countRows_)
        if (!r.field->text().isEmpty()) return true;
    return false;
}

// Positive when the drawer holds more than expected: 1060 counted against 1050.50 expected gives
// 9.50. There is no value until load() has brought the report.
std::optional<double> CloseShiftScreen::difference() const {
    if (!report_) return std::nullopt;
    return double(counted()) - report_->summary.expectedCash();
}

void CloseShiftScreen::rebuild() {
    watch(pairedDeviceProvider);
    watch(signedInUidProvider);
    appBar_->setTitle(tolv::tr("Close shift"));
    // Texts and colours follow a change of language or theme.
    countTitle_->setText(tolv::tr("Count the cash"));
    panelCounted_->setLabel(tolv::tr("Counted"));
    // The summary cards can be thrown away and made anew because the counts sit in the other
    // panel, which is kept.
    if (report_) buildSummary();
    if (!started_) {
        started_ = true;
        // Posted, so that load() does not run in the middle of this rebuild. started_ is set
        // before it, and later rebuilds do not load again.
        async::post(async::whileAlive(this, [this] { load().ignore(); }));
    }
    showReport();
}

// Leaves either report_ or loadError_ set. A device without pairing throws inside the try and so
// takes the same way to the failure page as a failed read.
async::Future<void> CloseShiftScreen::load() {
    state::ProviderContainer* c = &requireContainer();
    std::optional<ShiftReport> loaded;
    std::exception_ptr failure;
    try {
        const auto pairing = settledValue(c->read(pairedDeviceProvider));
        if (!pairing) throw std::runtime_error("This device is not paired");
        loaded = co_await async::whileAlive(
            this, c->read(shiftReportServiceProvider)->forShift(pairing->businessUnitId, pairing->companyId, shift_));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        loadError_ = failureText(failure);
    else
        report_ = std::move(loaded);
    // The cards are built before showReport() switches pages, so the content is complete when it
    // appears.
    if (report_) buildSummary();
    showReport();
}

// Needs report_ to be set. Replaces all summary cards and fills rows_ and methodRows_ anew, both
// after loading and on later rebuilds.
void CloseShiftScreen::buildSummary() {
    while (QLayoutItem* item = summaryColumn_->takeAt(0)) {
        // takeAt() hands over the layout item but does not delete its widget. The old card is
        // hidden at once because deleteLater() waits for the event loop, and until then it would
        // still be seen beside the new ones.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These rows go away with their cards, so the lists are emptied before new rows come in.
    // drawerCounted_ and drawerDifference_ are replaced further down, before updateFigures() uses
    // them.
    rows_.clear();
    methodRows_.clear();
    noSales_ = nullptr;
    const ShiftReport& r = *report_;
    const ShiftCashSummary& s = r.summary;
    // Lists the row for row() and hands it back, which is how the two drawer rows that change with
    // the count are kept.
    auto add = [this](ui::Card* box, KvRow* row) {
        box->addWidget(row);
        rows_ << row;
        return row;
    };
    auto* sales = card(tolv::tr("Sales"));
    add(sales, new KvRow(tolv::tr("Waiter"), r.operatorName));
    add(sales, new KvRow(tolv::tr("Receipts"), QString::number(r.salesCount)));
    add(sales, new KvRow(tolv::tr("Gross sold"), m(s.grossSales())));
    // Returns, discounts and cash returns get a row when they are not zero, so row() can give
    // nullptr for their labels.
    if (s.totalReturns() != 0)
        add(sales, new KvRow(tolv::tr("Returns"), QStringLiteral("-") + m(s.totalReturns()), false, AppColors::accent()));
    if (r.discounts != 0) add(sales, new KvRow(tolv::tr("Discounts given"), m(r.discounts)));
    add(sales, new KvRow(tolv::tr("Net sold"), m(s.netSales()), true));
    summaryColumn_->addWidget(sales);

    auto* methods = card(tolv::tr("By payment method"));
    const MethodTotals net = r.netByMethod();
    if (net.isEmpty()) {
        noSales_ = ui::label(tolv::tr("No sales yet this shift"), QStringLiteral("muted"));
        methods->addWidget(noSales_);
    }
    for (const auto& [code, amount] : net.entries()) {
        auto* row = new KvRow(methodLabel(code), m(amount));
        methods->addWidget(row);
        methodRows_ << row;
    }
    summaryColumn_->addWidget(methods);

    auto* drawer = card(tolv::tr("Cash drawer"));
    add(drawer, new KvRow(tolv::tr("Opening cash"), m(s.openingCash())));
    add(drawer, new KvRow(tolv::tr("+ Cash sales"), m(s.cashSales())));
    if (s.cashReturns() != 0) add(drawer, new KvRow(tolv::tr("- Cash returns"), m(s.cashReturns())));
    add(drawer, new KvRow(tolv::tr("Expected cash"), m(s.expectedCash()), true));
    // The zero here and the blank difference below are placeholders. The updateFigures() call at
    // the end fills both from the fields, which may already hold counts when a rebuild brought us
    // here.
    drawerCounted_ = add(drawer, new KvRow(tolv::tr("Counted"), m(0), true));
    drawerDifference_ = add(drawer, new KvRow(tolv::tr("Difference"), {}, true));
    summaryColumn_->addWidget(drawer);
    summaryColumn_->addStretch(1);
    updateFigures();
}

void CloseShiftScreen::showReport() {
    spinner_->setColour(AppColors::accent());
    // Tested before the missing report, since after a failed load both conditions hold and the
    // spinner would hide the failure.
    if (loadError_) {
        failure_->setText(tolv::tr("Failed to load: {0}", *loadError_));
        failure_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; padding: 24px; background: transparent;")
                                    .arg(AppColors::css(AppColors::error())));
        stack_->setCurrentWidget(failure_);
        return;
    }
    if (!report_) {
        stack_->setCurrentWidget(stack_->widget(0));
        return;
    }
    stack_->setCurrentWidget(content_);
    print_->setText(tolv::tr("Print"));
    renderFooter();
}

// An empty field reads as 0, so plus makes it 1. Minus on 1 or on an empty field leaves it empty
// instead of writing 0, which keeps anyCounted() false for a row stepped back. A changed text
// triggers updateFigures() by itself.
void CloseShiftScreen::step(int denomination, int by) {
    QLineEdit* field = countField(denomination);
    if (!field) return;
    const int next = countOf(field->text()) + by;
    field->setText(next > 0 ? QString::number(next) : QString());
}

// Works out each figure that depends on the count from the field texts, so nothing has to be kept
// in step by hand. The drawer rows are tested because they are null until buildSummary() has run.
void CloseShiftScreen::updateFigures() {
    for (const CountRow& r : countRows_) {
        // Multiplied as double: 5000 times 999999 is 4999995000, more than a 32-bit int holds.
        r.value->setText(m(double(r.denomination) * countOf(r.field->text())));
        r.value->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(AppColors::textSecondary())));
    }
    const QString total = m(double(counted()));
    panelCounted_->setValue(total);
    if (drawerCounted_) drawerCounted_->setValue(total);
    if (const auto diff = difference(); diff && drawerDifference_) {
        if (anyCounted())
            drawerDifference_->setValue(varianceText(*diff), varianceColor(*diff));
        else
            drawerDifference_->setValue(QStringLiteral("—"), AppColors::textSecondary());
    }
    renderFooter();
}

// Draws the footer from report_, error_, busy_ and the fields. Callers change that state first and
// call this afterwards, or the footer keeps showing the old one.
void CloseShiftScreen::renderFooter() {
    const auto diff = difference();
    footerError_->setVisible(error_.has_value());
    footerError_->setText(error_ ? tolv::tr("Could not close the shift: {0}", *error_) : QString());
    footerError_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(AppColors::error())));
    if (diff && !anyCounted()) {
        // No verdict on the drawer before anything is counted.
        footerDifference_->setText(tolv::tr("Count the cash to see the difference"));
        footerDifference_->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; background: transparent;")
                                             .arg(AppColors::css(AppColors::textSecondary())));
    } else if (diff) {
        footerDifference_->setText(tolv::tr("Difference") + QStringLiteral(": ") + varianceText(*diff));
        footerDifference_->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 800; background: transparent;")
                                             .arg(AppColors::css(varianceColor(*diff))));
    }
    // Has Qt paint the style sheet's background on this widget. The selector names the footer, so
    // its labels and buttons do not get the top border too.
    footer_->setAttribute(Qt::WA_StyledBackground, true);
    footer_->setStyleSheet(QStringLiteral("QWidget#closeShiftFooter { background: %1; border-top: 1px solid %2; }")
                               .arg(AppColors::css(AppColors::surface()), AppColors::css(AppColors::border())));
    close_->setEnabled(!busy_);
    close_->setText(busy_ ? QString() : tolv::tr("Close shift"));
    closeProgress_->setVisible(busy_);
    closeProgress_->setColour(AppColors::onAccent());
}

void CloseShiftScreen::resizeEvent(QResizeEvent* e) {
    state::ConsumerWidget::resizeEvent(e);
    applyLayout();
}

// Runs on each resize but moves the panes just when the width crosses the limit. The test for an
// empty summary area covers the first call, when sideBySide_ may already agree with the width
// although nothing has been placed.
void CloseShiftScreen::applyLayout() {
    const bool wide = width() >= kWideLayout;
    if (wide != sideBySide_ || !summaryArea_->widget()) {
        sideBySide_ = wide;
        // Narrow: one scrolling list, summary first; wide: two columns that scroll on their own.
        QWidget* taken = summaryArea_->takeWidget();
        // setWidget() deletes a widget the area still holds, so both areas are emptied before the
        // panes are placed again.
        countArea_->takeWidget();
        if (taken && taken != summary_) {  // the narrow holder
            // In the narrow form both panes are children of the holder. They are detached first,
            // or deleting the holder would delete them with it.
            summary_->setParent(nullptr);
            countPanel_->setParent(nullptr);
            taken->deleteLater();
        }
        if (wide) {
            summaryArea_->setWidget(summary_);
            countArea_->setWidget(countPanel_);
            countArea_->setFixedWidth(380);
            countArea_->show();
        } else {
            auto* holder = new QWidget;
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addWidget(summary_);
            column->addWidget(countPanel_);
            holder->setAutoFillBackground(false);
            summaryArea_->setWidget(holder);
            countArea_->hide();
        }
    }
    const bool oneLine = width() >= kOneLineFooter;
    // footerOneLine_ starts true to match the left-to-right layout made in the constructor, so the
    // first narrow width is seen as a change. Below the limit the difference stands above the
    // controls.
    if (oneLine != footerOneLine_) {
        footerOneLine_ = oneLine;
        footerLayout_->setDirection(oneLine ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
}

// Does nothing without a report or while a close is running. A failure of the write ends in the
// footer with the screen usable again; a failed print-out does not stop the sign-out.
async::Future<void> CloseShiftScreen::closeShift() {
    if (busy_ || !report_) co_return;
    state::ProviderContainer* c = &requireContainer();
    const long long countedTotal = counted();
    const double diff = double(countedTotal) - report_->summary.expectedCash();
    // Compared in cents, so a trace left by adding doubles, far below one cent, raises no
    // question. With 1060 counted and 1050.50 expected the operator is asked about 9.50 over.
    if (centsOf(diff) != 0) {
        ui::OverlayHost* host = ui::OverlayHost::of(this);
        // Without a host the question cannot be asked, and a drawer that differs is not closed
        // unasked.
        if (!host) co_return;
        const QString amount = m(std::fabs(diff));
        const QString text = diff > 0 ? tolv::tr("The drawer is over by {0}. Close the shift anyway?", amount)
                                      : tolv::tr("The drawer is short by {0}. Close the shift anyway?", amount);
        const async::Future<bool> asked = ui::confirm(host, tolv::tr("Cash difference"), text, tolv::tr("Count again"),
                                                      tolv::tr("Close shift"), QStringLiteral("error"));
        const bool yes = co_await async::whileAlive(this, asked);
        // busy_ is tested again because it is not set while the question is open, and another
        // close may have started in the meantime.
        if (!yes || busy_) co_return;
    }
    busy_ = true;
    error_.reset();
    renderFooter();

    const auto pairing = settledValue(c->read(pairedDeviceProvider));
    // Whoever is signed in now closes the shift; only they are signed out at the end.
    const std::optional<QString> closer = c->read(signedInUidProvider);
    ui::OverlayHost* host = ui::OverlayHost::of(this);
    // Works on a copy: report_ stays as loaded, so after a failed write the operator can correct
    // the count and close again.
    ShiftReport closing = *report_;
    closing.closingCash = double(countedTotal);
    closing.closedAt = async::Scheduler::instance().nowDateTime();
    const DenominationCounts counts = countMap();
    // Read once here; switching the box during the write no longer changes this close.
    const bool print = print_on_;

    std::exception_ptr failure;
    try {
        if (!pairing) throw std::runtime_error("This device is not paired");
        const async::Future<void> write =
            c->read(shiftRepositoryProvider)
                ->closeShift(pairing->businessUnitId, double(countedTotal), pairing->companyId, counts,
                             closing.summary.expectedCash(), closing, shift_.id);
        // A write that fails within the wait fails this future and ends in the catch below. One
        // that fails later is shown in a bar, tied to the overlay host because this screen may be
        // gone by then.
        const async::Future<bool> waited =
            completesWithin(write, kCloseWriteWait, async::whileAlive(host, [host](std::exception_ptr late) {
                                ui::BarOptions bar;
                                bar.text = tolv::tr("Could not close the shift: {0}", failureText(late));
                                bar.background = AppColors::error();
                                ui::showTransientBar(host, bar);
                            }));
        // whileAlive() covers the waiting here, not the printing itself. With printing on, the
        // sign-out can come as late as about 20 seconds after the write began: 5 for the write and
        // 15 for the printer.
        co_await async::whileAlive(this, printOnceClosed(*c, waited, closing, print));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The count fields are untouched, so the close can be tried again at once; the next try
        // clears error_.
        busy_ = false;
        error_ = failureText(failure);
        renderFooter();
        co_return;
    }

    // A late completion never signs out someone who signed in meanwhile.
    if (!isVisible() || !closer || c->read(signedInUidProvider) != closer) co_return;
    bool signedOut = false;
    try {
        const async::Future<void> out = async::withTimeout(c->read(operatorRepositoryProvider)->signOut(), kSignOutWait);
        co_await async::whileAlive(this, out);
        // Reached when the sign-out completed in time. A failure or a timeout skips it through the
        // empty catch, and the flag then tells the code below to free the screen.
        signedOut = true;
    } catch (...) {
    }
    // _busy stays set until the route guard takes the screen away; a failed sign-out
    // gives the screen back so the operator can leave it.
    if (!signedOut) {
        busy_ = false;
        renderFooter();
    }
}

}  // namespace tolv
