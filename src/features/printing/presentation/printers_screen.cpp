/*
 * Shows the printers, the dialog that edits one, and the print queue, and passes the user's
 * actions on to the providers. PrintersScreen and PrintQueueSection discard their rows in
 * rebuild() and make them anew from the providers they watch. PrinterDialog keeps the input in
 * form_, which its widgets update on every change and from which save() builds the printer. Saving
 * and deleting share awaitWrite(), which decides whether the dialog waits for the server or closes
 * early while offline. Callbacks and waits are tied to a widget through whileAlive, because the
 * user can close it meanwhile.
 */
#include "features/printing/presentation/printers_screen.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

#include "core/errors/failure_text.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/connectivity/application/is_online_provider.h"
#include "features/connectivity/presentation/offline_banner.h"
#include "features/printing/application/print_queue.h"
#include "features/printing/application/printers_provider.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "platform/async/scheduler.h"
#include "platform/async/while_alive.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/card.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/dialog.h"
#include "platform/ui/drop_down.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"

namespace tolv {
namespace {

using namespace std::chrono_literals;

// Offline a write waits for the server's answer until the controller gives up on it
// (5 s); one that this till refuses itself fails within this.
constexpr async::Duration kOfflineWriteWait = 300ms;
// Online, a wait longer than this is explained in the dialog.
constexpr async::Duration kSlowWriteNotice = 700ms;

// Takes the host rather than a widget, so that a message can still appear after the dialog that
// started the work has closed. Without a host nothing is shown.
void showBarOn(ui::OverlayHost* host, const QString& text, bool failure) {
    if (!host) return;
    ui::BarOptions bar;
    bar.text = text;
    if (failure) {
        bar.background = AppColors::error();
        bar.foreground = Qt::white;
    }
    ui::showTransientBar(host, bar);
}

void showBar(QWidget* from, const QString& text, bool failure) { showBarOn(ui::OverlayHost::of(from), text, failure); }

QLabel* styled(const QString& text, const QString& css, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(css);
    return l;
}

QString muted() { return QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textMuted())); }

// takeAt() hands over the layout item but leaves its widget alive, so both are dealt with here.
// The widget is hidden and detached at once because deleteLater() frees it only when control is
// back in the event loop; the delay also lets a rebuild run from a signal of one of these widgets.
// Widgets inside a nested layout are not reached, so a row has to be wrapped in one widget before
// it goes into a layout cleared this way.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

// A two-choice segmented row; returns its buttons, first and second.
QHBoxLayout* segments(QPushButton* (&out)[2], const QString& a, const QString& glyphA, const QString& b,
                      const QString& glyphB, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* group = new QButtonGroup(parent);
    const QString labels[2] = {a, b};
    const QString glyphs[2] = {glyphA, glyphB};
    for (int i = 0; i < 2; ++i) {
        out[i] = ui::chip(labels[i], false, parent);
        if (!glyphs[i].isEmpty()) out[i]->setIcon(ui::icon(glyphs[i], 18));
        group->addButton(out[i]);
        row->addWidget(out[i], 1);
    }
    // The group does not manage the checks: syncConnection() sets them from form_ after every
    // click. That also restores the check when the user clicks the choice that is already active.
    group->setExclusive(false);
    return row;
}

}  // namespace

// ---- tile

PrinterTile::PrinterTile(PrinterConfig printer, QWidget* parent) : QWidget(parent), printer_(std::move(printer)) {
    setObjectName(QStringLiteral("printerTile"));
    setCursor(Qt::PointingHandCursor);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ui::Card(12, this);
    outer->addWidget(card);
    auto* row = new QHBoxLayout;
    card->column()->addLayout(row);
    row->addWidget(new ui::Icon(printer_.connection == PrinterConnection::network ? QStringLiteral("lan")
                                                                                  : QStringLiteral("usb"),
                                24, AppColors::accent()));
    auto* texts = new QVBoxLayout;
    texts->addWidget(styled(printer_.name, QStringLiteral("font-weight: 600; color: %1;")
                                               .arg(AppColors::css(AppColors::textPrimary()))));
    auto* sub = styled(printerSubtitle(printer_), muted() + QStringLiteral("font-size: 12px;"));
    sub->setObjectName(QStringLiteral("printerSubtitle"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    test_ = ui::button(tolv::tr("Test print"), QStringLiteral("outlined"));
    test_->setObjectName(QStringLiteral("printerTest"));
    test_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(test_);
    connect(test_, &QPushButton::clicked, this, [this] { testPrint(); });
}

// The tap counts on release and only inside the tile, so dragging the pointer off the tile before
// letting go cancels it.
void PrinterTile::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped(printer_);
    QWidget::mouseReleaseEvent(e);
}

async::Future<void> PrinterTile::testPrint() {
    auto* c = state::containerOf(this);
    // The button's enabled state doubles as the guard: it is off from here until the result is
    // shown, so one tile runs one test print at a time.
    if (!c || !test_->isEnabled()) co_return;
    test_->setEnabled(false);
    test_->setText(tolv::tr("Printing…"));
    // The error is kept instead of handled in the catch block, so that success and failure both
    // reach the lines below that restore the button.
    std::exception_ptr failure;
    try {
        co_await async::whileAlive(this, c->read(printServiceProvider)->testPrint(printer_));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        showBar(this, tolv::tr("Print failed: {0}", failureText(failure)), true);
    else
        showBar(this, tolv::tr("Test page sent."), false);
    test_->setEnabled(true);
    test_->setText(tolv::tr("Test print"));
}

// ---- dialog

PrinterDialog::PrinterDialog(std::optional<PrinterConfig> editing, QWidget* parent)
    : state::ConsumerWidget(parent), editing_(std::move(editing)), form_(PrinterForm::of(editing_)) {
    // form_ is filled from editing_ because the parameter has already been moved from; this
    // requires editing_ to be declared before form_ in the class. The widgets below take their
    // first values from form_, and the handlers at the end write back to it.
    setObjectName(QStringLiteral("printerDialog"));
    setFixedWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto field = [this](const QString& label, const QString& value) {
        auto* edit = new QLineEdit(value, this);
        edit->setPlaceholderText(label);
        edit->setToolTip(label);
        return edit;
    };
    column->addWidget(ui::label(tolv::tr("Name"), QStringLiteral("fieldLabel")));
    name_ = field(tolv::tr("Name"), form_.name);
    column->addWidget(name_);

    column->addWidget(ui::label(tolv::tr("Connection"), QStringLiteral("fieldLabel")));
    column->addLayout(segments(connButtons_, tolv::tr("USB (Windows)"), QStringLiteral("usb"),
                               tolv::tr("Network (LAN)"), QStringLiteral("lan"), this));

    // The Windows and the network box both exist from the start and syncConnection() shows one of
    // them, so what was typed in one survives a switch to the other and back.
    windowsBox_ = new QWidget(this);
    auto* wcol = new QVBoxLayout(windowsBox_);
    wcol->setContentsMargins(0, 0, 0, 0);
    noWindows_ = styled(tolv::tr("No printers installed in Windows. Install the Rongta driver first."), muted());
    wcol->addWidget(noWindows_);
    windows_ = new ui::DropDown(windowsBox_);
    windows_->setPlaceholderText(tolv::tr("Windows printer"));
    windows_->setToolTip(tolv::tr("Windows printer"));
    wcol->addWidget(windows_);
    column->addWidget(windowsBox_);

    networkBox_ = new QWidget(this);
    auto* ncol = new QHBoxLayout(networkBox_);
    ncol->setContentsMargins(0, 0, 0, 0);
    host_ = field(tolv::tr("IP address"), form_.host);
    host_->setInputMethodHints(Qt::ImhPreferNumbers);
    port_ = field(tolv::tr("Port"), form_.port);
    port_->setInputMethodHints(Qt::ImhDigitsOnly);
    ncol->addWidget(host_, 3);
    ncol->addWidget(port_, 1);
    column->addWidget(networkBox_);

    column->addWidget(ui::label(tolv::tr("Paper width"), QStringLiteral("fieldLabel")));
    column->addLayout(segments(widthButtons_, QStringLiteral("58 mm"), {}, QStringLiteral("80 mm"), {}, this));

    column->addWidget(ui::label(tolv::tr("Letters ë ç €  (if they print wrong, try another pair)"), QStringLiteral("fieldLabel")));
    auto* pair = new QHBoxLayout;
    auto* charset = new ui::DropDown(this);
    charset->setToolTip(tolv::tr("Character set"));
    charset->addItem(charsetLabel(PrinterCharset::cp1252));
    charset->addItem(charsetLabel(PrinterCharset::cp858));
    // The index follows the order of the two addItem() calls, 0 for cp1252 and 1 for cp858; the
    // currentIndexChanged handler below relies on the same order. It is connected later, so this
    // call does not reach it.
    charset->setCurrentIndex(form_.charset == PrinterCharset::cp858 ? 1 : 0);
    codeTable_ = field(tolv::tr("Table (ESC t)"), form_.codeTable);
    codeTable_->setInputMethodHints(Qt::ImhDigitsOnly);
    pair->addWidget(charset, 3);
    pair->addWidget(codeTable_, 1);
    column->addLayout(pair);

    auto* receipts = new QCheckBox(tolv::tr("Customer receipts"), this);
    receipts->setObjectName(QStringLiteral("printerReceiptRole"));
    receipts->setChecked(form_.roles.contains(PrinterRole::receipt));
    column->addWidget(receipts);
    column->addWidget(styled(tolv::tr("Fiscal order (porosi) on Send order and the fiscal invoice, with NSLF/NIVF and QR"),
                             muted() + QStringLiteral("font-size: 12px;")));

    column->addWidget(ui::label(tolv::tr("Order slips (\"Send order\") for these categories"), QStringLiteral("fieldLabel")));
    categoriesBox_ = new QWidget(this);
    // A layout constructed with a widget installs itself on it, which is why layout() is not null
    // on the next line. rebuild() fills the box.
    new QVBoxLayout(categoriesBox_);
    categoriesBox_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(categoriesBox_);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    // delete_ is created for an existing printer only, so setBusy() has to test it before use.
    if (editing_) {
        delete_ = ui::button(tolv::tr("Delete"), QStringLiteral("text"), QStringLiteral("error"), this);
        delete_->setObjectName(QStringLiteral("printerDelete"));
        actions->addWidget(delete_);
        connect(delete_, &QPushButton::clicked, this, [this] { deletePrinter(); });
    }
    cancel_ = ui::button(tolv::tr("Cancel"), QStringLiteral("text"), {}, this);
    save_ = ui::button(tolv::tr("Save"), QStringLiteral("filled"), {}, this);
    save_->setObjectName(QStringLiteral("printerSave"));
    ui::setMainAction(save_);
    for (QPushButton* b : {cancel_, save_}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        actions->addWidget(b);
    }
    column->addLayout(actions);
    waitNotice_ = styled(QString(), muted() + QStringLiteral("font-size: 12px;"), this);
    waitNotice_->setObjectName(QStringLiteral("printerWaitNotice"));
    waitNotice_->setAlignment(Qt::AlignRight);
    waitNotice_->hide();
    column->addWidget(waitNotice_);
    column->addSpacing(4);

    // Connected after the fields got their first text. From here on form_ follows each change, and
    // save() reads form_ and never the widgets.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.name = t; });
    connect(host_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.host = t; });
    connect(port_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.port = t; });
    connect(codeTable_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.codeTable = t; });
    for (int i = 0; i < 2; ++i) {
        connect(connButtons_[i], &QPushButton::clicked, this, [this, i] {
            // Index 0 is the USB (Windows) button, as passed to segments() above; the enum lists
            // network first, so the index must not be cast to it.
            form_.connection = i == 0 ? PrinterConnection::windows : PrinterConnection::network;
            syncConnection();
        });
        connect(widthButtons_[i], &QPushButton::clicked, this, [this, i] {
            form_.width = i == 0 ? 58 : 80;
            syncConnection();
        });
    }
    // activated fires on the user's choice only. currentIndexChanged would also fire while
    // syncWindowsList() clears and refills the box, and would overwrite the saved name in form_.
    connect(windows_, &QComboBox::activated, this, [this](int index) { form_.windowsName = windows_->itemText(index); });
    connect(charset, &QComboBox::currentIndexChanged, this, [this](int index) {
        form_.charset = index == 1 ? PrinterCharset::cp858 : PrinterCharset::cp1252;
    });
    connect(receipts, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            form_.roles.insert(PrinterRole::receipt);
        else
            form_.roles.remove(PrinterRole::receipt);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (auto* layer = ui::ModalLayer::containing(this)) layer->dismiss();
    });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    // These two come last because they touch widgets created throughout the constructor.
    syncConnection();
    syncWindowsList();
}

// Brings both button pairs and the visible box in line with form_. A stored width other than 58 or
// 80, say 76, leaves both width buttons unchecked and stays in form_ until one is clicked.
void PrinterDialog::syncConnection() {
    const bool network = form_.connection == PrinterConnection::network;
    connButtons_[0]->setChecked(!network);
    connButtons_[1]->setChecked(network);
    widthButtons_[0]->setChecked(form_.width == 58);
    widthButtons_[1]->setChecked(form_.width == 80);
    windowsBox_->setVisible(!network);
    networkBox_->setVisible(network);
}

void PrinterDialog::syncWindowsList() {
    noWindows_->setVisible(installed_.isEmpty());
    windows_->setVisible(!installed_.isEmpty());
    windows_->clear();
    windows_->addItems(installed_);
    // indexOf() gives -1 for a name that is not installed on this computer. The box then has no
    // selection and shows its placeholder, while form_.windowsName keeps the stored name, so
    // saving does not lose it.
    windows_->setCurrentIndex(static_cast<int>(installed_.indexOf(form_.windowsName)));
}

// Asks the transport for the installed printers; the answer comes later, through the callback. If
// the request fails, installed_ stays empty and the dialog keeps showing the hint about installing
// a driver.
void PrinterDialog::loadInstalled() {
    auto* c = container();
    if (!c) return;
    c->read(printerTransportProvider)
        ->listWindowsPrinters()
        .onComplete(async::whileAlive(this, [this](const async::Future<QStringList>& done) {
            if (done.isFailed()) return;
            const QStringList names = done.value();
            installed_ = names;
            // Only a blank name gets a preselection; a stored one stays even if this computer
            // lacks that printer. It has to happen before syncWindowsList(), which selects the
            // entry by form_.windowsName.
            if (form_.windowsName.isEmpty()) form_.windowsName = preselectedWindowsPrinter(names);
            syncWindowsList();
        }));
}

void PrinterDialog::rebuild() {
    // rebuild() runs again whenever the catalog changes, so the property records that the list was
    // already requested. Testing installed_ alone would repeat the request while the answer is
    // pending or when it was empty. The constructor cannot ask, because the container is set after
    // it.
    if (installed_.isEmpty() && !property("asked").toBool()) {
        setProperty("asked", true);
        loadInstalled();
    }
    const auto& catalog = watch(salesCatalogProvider);
    auto* layout = categoriesBox_->layout();
    // Only the category box is made anew, so a catalog update leaves the text fields untouched.
    // The chips take their checks from form_.categories, so earlier choices survive as well.
    clearLayout(layout);
    const SalesCatalog* value = catalog.value();
    // A catalog that is loading, has failed or holds no categories gives the same hint.
    if (!value || value->categories.empty()) {
        layout->addWidget(styled(tolv::tr("Categories load after you sign in to a business unit."), muted()));
        return;
    }
    auto* flow = new QWidget;
    auto* grid = new QGridLayout(flow);
    grid->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const ItemCategory& category : value->categories) {
        auto* chip = ui::chip(category.description, form_.categories.contains(category.key), flow);
        chip->setObjectName(QStringLiteral("categoryChip"));
        connect(chip, &QPushButton::toggled, this, [this, key = category.key](bool on) {
            // Removing first keeps a key from appearing twice and puts a newly chosen one last:
            // with A, B, C stored, switching A off and on again gives B, C, A.
            form_.categories.removeAll(key);
            if (on) form_.categories.append(key);
        });
        // Three chips a row: the fifth, i = 4, lands in row 1, column 1.
        grid->addWidget(chip, i / 3, i % 3);
        ++i;
    }
    layout->addWidget(flow);
}

void PrinterDialog::showFailure(const QString& text) { showBar(this, text, true); }

// Blocks a second write while one is under way; Cancel stays usable. Going back to idle also hides
// the waiting notice. After a successful write the dialog closes while still busy.
void PrinterDialog::setBusy(bool busy) {
    busy_ = busy;
    save_->setEnabled(!busy);
    if (delete_) delete_->setEnabled(!busy);
    if (!busy) waitNotice_->hide();
}

// Waits for a write and returns true when the dialog may close: the write succeeded, or the till
// is offline and the write is still open. On a failure it shows the message, ends the busy state
// and returns false. Callers set busy beforehand. The write is examined again after the timeout,
// so the timeout must end the waiting and not the write itself.
async::Future<bool> PrinterDialog::awaitWrite(async::Future<void> write, QString offlineNotice,
                                              std::function<QString(const QString&)> failureMessage) {
    const auto& online = read(isOnlineProvider);
    // Only a known "not online" counts as offline. While the state is loading or in error, the
    // write is treated as online and waited for.
    const bool offline = online.isData() && !*online.value();
    // A timeout and a failed write both end up in the empty catch. They are told apart below by
    // the write itself: not ready means the time ran out, failed means there is an error to show.
    try {
        co_await async::whileAlive(this, async::withTimeout(write, offline ? kOfflineWriteWait : kSlowWriteNotice));
    } catch (...) {
    }
    if (!write.isReady()) {
        // Offline, a write refused after 50 ms is ready by now and skips this block, so its error
        // shows in the open dialog. One still open after 300 ms lets the dialog close.
        if (offline) {
            // This till holds the change; the controller finishes the write on its own.
            ui::OverlayHost* host = ui::OverlayHost::of(this);
            // The caller closes the dialog once this returns true, so a late failure is reported
            // through the host, and the callback is tied to the host's life instead of the
            // dialog's. A late success stays silent.
            write.onComplete(async::whileAlive(host, [host, failureMessage](const async::Future<void>& done) {
                if (done.isFailed()) showBarOn(host, failureMessage(tolv::failureText(done.error())), true);
            }));
            showBarOn(host, offlineNotice, false);
            co_return true;
        }
        // Online there is no second time limit: the notice appears after 700 ms and the dialog
        // stays open until the write has an answer.
        waitNotice_->setText(tolv::tr("No answer from the server yet. The change is kept on this till meanwhile."));
        waitNotice_->show();
        try {
            co_await async::whileAlive(this, write);
        } catch (...) {
        }
    }
    // The write is finished on every path that gets here, so its outcome is final.
    if (write.isFailed()) {
        setBusy(false);
        showFailure(failureMessage(tolv::failureText(write.error())));
        co_return false;
    }
    co_return true;
}

async::Future<void> PrinterDialog::save() {
    // A second run during a write would draw another id for a new printer and so store it twice.
    if (busy_) co_return;
    const QString problem = printerAddressProblem(form_);
    if (!problem.isEmpty()) {
        // The port message is recognised by the digits 65535 in it, so every translation has to
        // keep them; otherwise the mark goes to host_.
        ui::setError(form_.port.trimmed().isEmpty() || problem.contains(QLatin1String("65535")) ? port_ : host_, true);
        showFailure(problem);
        co_return;
    }
    // Clears the marks left by an earlier attempt that was refused.
    ui::setError(host_, false);
    ui::setError(port_, false);
    auto& c = requireContainer();
    // An edited printer keeps its id; a new one gets its id from the scheduler's clock.
    const PrinterConfig printer = printerFromForm(form_, editing_ ? std::optional(editing_->id) : std::nullopt,
                                                  async::Scheduler::instance().nowDateTime());
    setBusy(true);
    const bool done = co_await async::whileAlive(
        this, awaitWrite(c.notifier(printersProvider).upsert(printer),
                         tolv::tr("Offline: the printer is saved on this till. The other tills get it when the connection is back."),
                         [](const QString& reason) { return tolv::tr("Could not save the printer: {0}", reason); }));
    if (!done) co_return;
    // The dialog's result is the printer's id; deletePrinter() finishes with an empty string
    // instead.
    if (auto* layer = ui::ModalLayer::containing(this)) layer->finish(printer.id);
}

async::Future<void> PrinterDialog::deletePrinter() {
    // A new printer has nothing stored to delete, and editing_ is dereferenced below.
    if (busy_ || !editing_) co_return;
    auto& c = requireContainer();
    setBusy(true);
    const bool done = co_await async::whileAlive(
        this, awaitWrite(c.notifier(printersProvider).remove(editing_->id),
                         tolv::tr("Offline: the printer is deleted on this till. The other tills drop it when the connection is back."),
                         [](const QString& reason) { return tolv::tr("Could not delete the printer: {0}", reason); }));
    if (!done) co_return;
    if (auto* layer = ui::ModalLayer::containing(this)) layer->finish(QString());
}

// ---- queue section

PrintQueueSection::PrintQueueSection(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("printQueueSection"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 16, 0, 0);
    column_->setSpacing(8);
}

void PrintQueueSection::rebuild() {
    // Both providers are watched before any early return, so the section follows the recent jobs
    // even when none are shown.
    const auto& waiting = watch(printJobsProvider);
    const auto& recent = watch(recentPrintJobsProvider);
    clearLayout(column_);
    const QString heading = QStringLiteral("font-weight: 700; font-size: 16px; color: %1;").arg(AppColors::css(AppColors::textPrimary()));
    column_->addWidget(styled(tolv::tr("Print queue"), heading));
    // A copy of the waiting jobs; without a value it is empty and the section shows the same line
    // as for an empty queue.
    const std::vector<PrintJob> jobs = waiting.value() ? *waiting.value() : std::vector<PrintJob>{};
    if (jobs.empty()) {
        auto* none = styled(tolv::tr("Nothing waiting."), muted());
        none->setObjectName(QStringLiteral("printQueueEmpty"));
        column_->addWidget(none);
    }
    for (const PrintJob& job : jobs) {
        auto* card = new ui::Card(12);
        card->setObjectName(QStringLiteral("printJobCard"));
        auto* row = new QHBoxLayout;
        card->column()->addLayout(row);
        const bool pending = job.status == PrintJobStatus::pending;
        row->addWidget(new ui::Icon(pending ? QStringLiteral("schedule") : QStringLiteral("print"), 24,
                                    pending ? AppColors::error() : AppColors::accent()));
        auto* texts = new QVBoxLayout;
        texts->addWidget(styled(job.title + QStringLiteral(" → ") + job.printerName,
                                QStringLiteral("font-weight: 600; color: %1;").arg(AppColors::css(AppColors::textPrimary()))));
        QStringList lines{pendingJobStatus(job),
                          printJobTime(job.createdAt) + QStringLiteral(" · ") + tolv::tr("Attempts: {0}", job.attempts)};
        if (job.lastError) lines << *job.lastError;
        texts->addWidget(styled(lines.join(QLatin1Char('\n')), muted() + QStringLiteral("font-size: 12px;")));
        row->addLayout(texts, 1);
        auto* retry = new ui::IconButton(QStringLiteral("refresh"), tolv::tr("Try again now"));
        retry->setObjectName(QStringLiteral("printJobRetry"));
        auto* remove = new ui::IconButton(QStringLiteral("delete"), tolv::tr("Remove from queue"));
        remove->setObjectName(QStringLiteral("printJobRemove"));
        row->addWidget(retry);
        row->addWidget(remove);
        // Shared by both buttons: true retries the job, false discards it. Only a failure is
        // reported here.
        auto act = [this](bool again, PrintJob j) {
            auto q = read(printQueueProvider);
            auto f = again ? q->retryNow(std::move(j)) : q->discard(std::move(j));
            f.onComplete(async::whileAlive(this, [this](const async::Future<void>& done) {
                if (done.isFailed()) showBar(this, failureText(done.error()), true);
            }));
        };
        // The job is captured by value, because jobs is local to this run of rebuild() and is gone
        // by the time of a click.
        connect(retry, &QAbstractButton::clicked, this, [act, job] { act(true, job); });
        connect(remove, &QAbstractButton::clicked, this, [act, job] { act(false, job); });
        column_->addWidget(card);
    }
    // Other statuses are left out, since recentJobSubtitle() would word them as removed without
    // printing.
    std::vector<PrintJob> finished;
    if (recent.value())
        for (const PrintJob& j : *recent.value())
            if (j.status == PrintJobStatus::done || j.status == PrintJobStatus::discarded) finished.push_back(j);
    if (finished.empty()) return;
    auto* title = styled(tolv::tr("Recently printed"), heading);
    title->setObjectName(QStringLiteral("recentlyPrinted"));
    column_->addWidget(title);
    for (const PrintJob& job : finished) {
        auto* row = new QHBoxLayout;
        const bool done = job.status == PrintJobStatus::done;
        row->addWidget(new ui::Icon(done ? QStringLiteral("check_circle") : QStringLiteral("block"), 20,
                                    done ? AppColors::success() : AppColors::textMuted()));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(styled(job.title + QStringLiteral(" → ") + job.printerName,
                                QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textPrimary()))));
        texts->addWidget(styled(recentJobSubtitle(job), muted() + QStringLiteral("font-size: 12px;")));
        row->addLayout(texts, 1);
        // The row needs a widget around it, because clearLayout() removes widgets and would leave
        // those of a bare nested layout behind.
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("recentJob"));
        holder->setLayout(row);
        column_->addWidget(holder);
    }
}

// ---- screen

PrintersScreen::PrintersScreen(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("printersScreen"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    bar_ = new ui::AppBar(tolv::tr("Printers"), this);
    outer->addWidget(bar_);
    offline_ = new OfflineBanner(this);
    outer->addWidget(offline_);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    // The bottom margin keeps the last row clear of the floating add button: the button is 48 high
    // and sits 24 above the edge, 72 in total, which leaves 24 free.
    column->setContentsMargins(16, 16, 16, 96);
    list_ = new QVBoxLayout;
    list_->setSpacing(8);
    column->addLayout(list_);
    queue_ = new PrintQueueSection(body_);
    column->addWidget(queue_);
    column->addStretch(1);
    scroll->setWidget(body_);
    outer->addWidget(scroll, 1);
    // Child of the screen but in no layout, so it floats over the list; resizeEvent() places it.
    // Its size is fixed here because the placement is computed from it.
    add_ = ui::button(tolv::tr("Add printer"), QStringLiteral("filled"), {}, this);
    add_->setObjectName(QStringLiteral("addPrinter"));
    add_->setIcon(ui::icon(QStringLiteral("add"), 20, AppColors::onAccent()));
    add_->setFixedSize(add_->sizeHint().width() + 24, 48);
    connect(add_, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
}

void PrintersScreen::resizeEvent(QResizeEvent* e) {
    ConsumerWidget::resizeEvent(e);
    // Keeps the button 24 from the right and bottom edges: on a 1000 x 700 screen a button 150
    // wide and 48 high goes to 826, 628. raise() keeps it above the scroll area.
    add_->move(width() - add_->width() - 24, height() - add_->height() - 24);
    add_->raise();
}

// list_ can also hold a hint, an error text or the spinner; the cast skips these.
QList<PrinterTile*> PrintersScreen::tiles() const {
    QList<PrinterTile*> out;
    for (int i = 0; i < list_->count(); ++i)
        if (auto* t = qobject_cast<PrinterTile*>(list_->itemAt(i)->widget())) out << t;
    return out;
}

void PrintersScreen::rebuild() {
    const auto& printers = watch(printersProvider);
    clearLayout(list_);
    // The queue stays hidden until the printers have a value, so the spinner or the error stands
    // alone.
    queue_->setVisible(printers.value() != nullptr);
    // The value is tested before the error, so printers that are present are listed even if an
    // error is reported as well.
    if (!printers.value()) {
        if (printers.hasError()) {
            auto* failure = styled(failureText(printers.error()), muted());
            failure->setAlignment(Qt::AlignCenter);
            list_->addWidget(failure);
        } else {
            auto* spinner = new ui::CircularProgress;
            spinner->setColour(AppColors::accent());
            list_->addWidget(spinner);
            // setAlignment() finds the widget in the layout, so it has to follow addWidget().
            list_->setAlignment(spinner, Qt::AlignHCenter);
        }
        return;
    }
    if (printers.value()->empty()) {
        auto* hint = styled(tolv::tr("No printers yet. Tap \"Add printer\"."), muted());
        hint->setObjectName(QStringLiteral("noPrinters"));
        list_->addWidget(hint);
    }
    for (const PrinterConfig& p : *printers.value()) {
        auto* tile = new PrinterTile(p);
        connect(tile, &PrinterTile::tapped, this, [this](const PrinterConfig& chosen) { edit(chosen); });
        list_->addWidget(tile);
    }
}

void PrintersScreen::edit(std::optional<PrinterConfig> printer) {
    auto* content = new PrinterDialog(printer);
    // The container must be set before rebuildNow(), as rebuild() reads its providers through it.
    content->setContainer(&requireContainer());
    content->rebuildNow();  // filled before the dialog takes its size
    ui::DialogOptions options;
    options.title = printer ? tolv::tr("Edit printer") : tolv::tr("Add printer");
    options.content = content;
    options.maxWidth = 480;
    ui::showDialog(ui::OverlayHost::of(this), options);
}

}  // namespace tolv
