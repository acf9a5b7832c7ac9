/*
 * Shows the waiting fiscal operations and lets the operator retry or discard them. The badge and
 * the sheet both watch the same list of pending operations, so a change in the queue rebuilds each
 * of them without either telling the other. Retrying hands over to the queue processor and returns
 * at once. Discarding is a coroutine that goes through permission, confirmation, audit record and
 * removal in that order, and it reports a refusal or a failed removal in a bar over the window.
 */
#include "features/fiscal_queue/presentation/fiscal_queue_badge.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <algorithm>

#include "core/errors/failure_text.h"
#include "core/i18n/tr.h"
#include "core/services/auth_client_provider.h"
#include "core/services/database_provider.h"
#include "core/theme/app_colors.h"
#include "features/connectivity/application/is_online_provider.h"
#include "features/fiscal_queue/application/fiscal_queue_hooks.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/fiscal_queue/data/fiscal_discard_audit.h"
#include "features/fiscal_queue/presentation/pending_op_texts.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "platform/async/scheduler.h"
#include "platform/async/while_alive.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"

namespace tolv {
namespace {

// After this the audit record is left to the offline cache, as other writes are.
constexpr auto kAuditWait = std::chrono::seconds(3);

QDateTime nowLocal() { return async::Scheduler::instance().nowDateTime(); }

QString colourCss(const QColor& c) { return AppColors::css(c); }

}  // namespace

FiscalQueueBadge::FiscalQueueBadge(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("fiscalQueueBadge"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new ui::IconButton(QStringLiteral("cloud_sync"), {}, this);
    row->addWidget(button_);
    connect(button_, &QAbstractButton::clicked, this, &FiscalQueueBadge::openSheet);
    // Hidden until the first rebuild has counted the queue.
    setVisible(false);
}

void FiscalQueueBadge::rebuild() {
    const auto& ops = watch(pendingFiscalOpsProvider);
    const int count = static_cast<int>(ops.size());
    setVisible(count > 0);
    button_->setBadgeCount(count);
    button_->setToolTip(tolv::tr("Pending fiscalization: {0}", count));
}

void FiscalQueueBadge::openSheet() {
    auto* sheet = new PendingOpsSheet;
    // The container has to be set before rebuildNow, whose rebuild reads its providers.
    sheet->setContainer(&requireContainer());
    sheet->rebuildNow();  // filled before the sheet takes its height
    ui::SheetOptions options;
    options.background = AppColors::surface();
    ui::showBottomSheet(ui::OverlayHost::of(this), sheet, options);
}

// The texts are worked out once, from the moment passed in. Age and waiting time therefore stand
// still on a tile until the sheet rebuilds and replaces it.
PendingOpTile::PendingOpTile(const PendingFiscalOp& op, const QString& title, const QDateTime& now, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pendingOpTile"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("pendingOpLabel"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(colourCss(AppColors::textPrimary())));
    column->addWidget(label);
    detail_ = new QLabel(pendingOpDetail(op, now), this);
    detail_->setObjectName(QStringLiteral("pendingOpDetail"));
    detail_->setWordWrap(true);
    detail_->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(colourCss(AppColors::textMuted())));
    column->addWidget(detail_);
    // Without an error the row has no third line at all, which also keeps the height hint that the
    // sheet adds up small.
    if (op.lastError) {
        auto* error = new QLabel(*op.lastError, this);
        error->setObjectName(QStringLiteral("pendingOpError"));
        error->setWordWrap(true);
        error->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(colourCss(AppColors::errorText())));
        column->addWidget(error);
    }
    row->addLayout(column, 1);
    discard_ = ui::button(tolv::tr("Discard"), QStringLiteral("text"), QStringLiteral("error"), this);
    discard_->setObjectName(QStringLiteral("pendingOpDiscard"));
    row->addWidget(discard_, 0, Qt::AlignVCenter);
}

QString PendingOpTile::detailText() const { return detail_->text(); }

// Builds only the fixed frame: header, note and an empty scrolling list. The note's text, the rows
// and the final height come from rebuild, so the sheet has nothing to show before the first one.
PendingOpsSheet::PendingOpsSheet(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("pendingOpsSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(tolv::tr("Pending fiscalization"), this);
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px; color: %1;").arg(colourCss(AppColors::textPrimary())));
    header->addWidget(title, 1);
    retry_ = ui::button(tolv::tr("Retry now"), QStringLiteral("text"), {}, this);
    retry_->setObjectName(QStringLiteral("pendingRetryNow"));
    header->addWidget(retry_);
    column->addLayout(header);
    note_ = new QLabel(this);
    auto* note = note_;
    note->setObjectName(QStringLiteral("pendingNote"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(colourCss(AppColors::textMuted())));
    column->addWidget(note);

    scroll_ = new QScrollArea(this);
    auto* scroll = scroll_;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(360);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("pendingOpsList"));
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    scroll->setWidget(list_);
    column->addWidget(scroll);

    connect(retry_, &QPushButton::clicked, this, [this] {
        // Not waited for: the sheet follows the list as the run changes it.
        read(fiscalQueueProcessorProvider)->processQueue(true);
    });
}

QList<PendingOpTile*> PendingOpsSheet::tiles() const { return list_->findChildren<PendingOpTile*>(); }

// Throws away the old rows and builds new ones on each change of the queue or of the connection,
// so a tile never has to be updated in place.
void PendingOpsSheet::rebuild() {
    const std::vector<PendingFiscalOp> ops = watch(pendingFiscalOpsProvider);
    // "Offline" only when the till is: while it is online the service is what keeps them.
    const auto& online = watch(isOnlineProvider);
    // Needs a definite false: while the state is loading, failed or unknown, the wording for an
    // online till is used.
    const bool offline = online.isData() && online.value() && !*online.value();
    note_->setText(offline ? tolv::tr("These will fiscalize automatically once this device is back online.")
                           : tolv::tr("These are sent again automatically until the fiscal service takes them."));
    const std::shared_ptr<FiscalQueueHooks> hooks = read(fiscalQueueHooksProvider);
    // Taking index 0 until nothing is left empties the layout, dividing lines and the "Nothing
    // pending" label included.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the list at once; deleted later, as its own button may be running.
            w->hide();
            // Without its parent the old row is also no longer found by tiles(), which searches
            // the children of list_.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt gives the item to the caller, and deleting a layout item does not delete the
        // widget it held, so the two are disposed of separately.
        delete item;
    }
    if (ops.empty()) {
        auto* empty = new QLabel(tolv::tr("Nothing pending"), list_);
        empty->setObjectName(QStringLiteral("pendingNothing"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(64);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(colourCss(AppColors::textMuted())));
        rows_->addWidget(empty);
        // The label's 64 px and the same 2 px of slack that the rows get below.
        scroll_->setFixedHeight(66);
        return;
    }
    // Read once for the whole list, so that the ages and waits of all rows refer to the same
    // moment.
    const QDateTime now = nowLocal();
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (i > 0) {
            auto* line = new QFrame(list_);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(colourCss(AppColors::border())));
            rows_->addWidget(line);
        }
        auto* tile = new PendingOpTile(ops[i], hooks->labelOf(ops[i]), now, list_);
        // The operation is captured by value because ops is gone when the button is clicked.
        // Nobody waits for the future that discard returns, so discard has to show a failed audit
        // or removal itself.
        connect(tile->discardButton(), &QPushButton::clicked, this, [this, op = ops[i]] { discard(op); });
        rows_->addWidget(tile);
    }
    // As tall as the rows, up to 360 px; beyond that the list scrolls.
    int height = 0;
    for (int i = 0; i < rows_->count(); ++i)
        if (QWidget* w = rows_->itemAt(i)->widget()) height += w->sizeHint().height();
    // Row hints adding up to 200 px give a height of 202; from 358 px on the result stays at 360.
    scroll_->setFixedHeight(std::min(360, height + 2));
}

void PendingOpsSheet::showBar(const QString& text, bool failure) {
    ui::BarOptions bar;
    bar.text = text;
    // Other bars keep the default colours of BarOptions.
    if (failure) {
        bar.background = AppColors::error();
        bar.foreground = Qt::white;
    }
    ui::showTransientBar(ui::OverlayHost::of(this), bar);
}

// Takes the operation by value: the coroutine goes on after the click, and a rebuild during one of
// its waits can delete the tile whose connection held the captured copy.
async::Future<void> PendingOpsSheet::discard(PendingFiscalOp op) {
    auto& c = requireContainer();
    // Read at each click, so a change of operator while the sheet is open counts from then on. The
    // refusal comes before the question, so nobody confirms something that is then denied.
    if (!effectivePermissions(c.read(currentOperatorPermissionsProvider)).canVoidInvoices) {
        showBar(tolv::tr("You are not allowed to discard fiscalizations — ask a supervisor."), true);
        co_return;
    }
    const QString text = c.read(fiscalQueueHooksProvider)->labelOf(op) + QStringLiteral("\n\n") +
                         tolv::tr("It will be removed from the queue and will NOT be sent for fiscalization. Only do "
                                  "this if the document was already fiscalized or is no longer valid.");
    const bool yes = co_await async::whileAlive(
        this, ui::confirm(ui::OverlayHost::of(this), tolv::tr("Discard this fiscalization?"), text, tolv::tr("Cancel"),
                          tolv::tr("Discard"), QStringLiteral("error")));
    if (!yes) co_return;
    const auto pairing = c.read(pairedDeviceProvider).value();
    const auto& signedIn = c.read(authStateChangesProvider).value();
    // The audit record needs the user, the company and the business unit. If any is lacking,
    // nothing is written and the operation stays in the queue.
    if (!pairing || !*pairing || !signedIn || !*signedIn) co_return;
    // Copied out of the providers, since the sign-in and the pairing can change during the waits
    // below.
    const auth::User user = **signedIn;
    const PairedDevice device = **pairing;
    try {
        const store::Map record =
            fiscalDiscardAuditRecord(op, device.businessUnitId, {user.uid, user.displayName});
        // The inner try lets only a timeout pass: after kAuditWait the removal goes ahead. Any
        // other failure of the audit write reaches the outer catch, which skips the removal, so
        // the operation stays queued and the bar tells why.
        try {
            co_await async::withTimeout(writeFiscalDiscardAudit(c.read(databaseProvider), device.companyId, record),
                                        kAuditWait);
        } catch (const async::TimeoutError&) {
            // Kept in the offline cache; it is sent when the till is back online.
        }
        co_await async::whileAlive(this, c.read(fiscalQueueProcessorProvider)->discard(op));
    } catch (...) {
        showBar(failureText(std::current_exception()), true);
    }
}

}  // namespace tolv
