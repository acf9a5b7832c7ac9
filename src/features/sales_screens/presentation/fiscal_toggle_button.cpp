/*
 * Shows whether one sale is fiscalized and lets the operator switch it. The setters store which
 * sale is meant, rebuild() combines that with the watched providers into state_, and painting and
 * toggle() both work from state_. toggle() does not alter state_ itself: it reports a choice for a
 * sale not yet stored, or writes to the repository for a live one, and the new look comes with a
 * later rebuild.
 */
#include "features/sales_screens/presentation/fiscal_toggle_button.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "core/errors/failure_text.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/paired_device_of.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "platform/async/while_alive.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"

namespace tolv {

namespace {
constexpr int kTapHeight = 44;
constexpr int kPillHeight = 30;
}  // namespace

FiscalToggleButton::FiscalToggleButton(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("fiscalToggle"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    // The left margin leaves room for the dot that paintEvent() draws from x 10 to 22, with 4
    // pixels between it and the label.
    row->setContentsMargins(26, 4, 10, 4);
    row->setSpacing(4);
    label_ = new QLabel(this);
    row->addWidget(label_);
    lock_ = new ui::Icon(QStringLiteral("lock"), 14, {}, this);
    row->addWidget(lock_);
    // The pill is drawn 30 high inside a target a finger can hit.
    setFixedHeight(kTapHeight);
}

// When a table id is given it decides alone, and the ticket id is not consulted.
void FiscalToggleButton::setSale(std::optional<QString> ticketId, std::optional<QString> tableId, bool locked) {
    ticketId_ = std::move(ticketId);
    tableId_ = std::move(tableId);
    locked_ = locked;
    scheduleRebuild();
}

void FiscalToggleButton::setPendingChoice(PendingFiscalChoice choice) {
    pending_ = std::move(choice);
    scheduleRebuild();
}

void FiscalToggleButton::rebuild() {
    const auto& fiscal = watch(businessUnitFiscalProvider);
    const OperatorPermissions& perms = effectivePermissions(watch(currentOperatorPermissionsProvider));
    // Table orders and plain tickets come from different providers, and just the one that fits
    // this sale is watched.
    const auto& sales = tableId_ ? watch(openOrdersProvider) : watch(openTicketsProvider);
    const auto& pending = watch(pendingFiscalOpsProvider);
    const Ticket* live = nullptr;
    if (const auto* list = sales.value()) {
        for (const Ticket& t : *list) {
            if (tableId_ ? t.tableId == tableId_ : t.id == ticketId_.value_or(QString())) {
                live = &t;
                break;
            }
        }
    }
    const std::optional<QString> key = tableId_ ? tableId_ : ticketId_;
    bool queued = false;
    // Without a key nothing can count as queued. A queued operation is matched by the same id as
    // the sale itself, whether or not the sale was found above.
    for (const PendingFiscalOp& op : pending) queued = queued || (key && op.entityId() == key);
    FiscalToggleInputs in;
    // Three states: true, false, or no value while the setting has not arrived or could not be
    // loaded. Folding the last into false would hide that it is unknown.
    in.businessUnitFiscal = fiscal.isData() && fiscal.value() ? std::optional<bool>(*fiscal.value()) : std::nullopt;
    in.canSkipFiscalization = perms.canSkipFiscalization;
    in.hasLiveSale = live != nullptr;
    in.liveNonFiscal = live && live->nonFiscal;
    in.liveCurrentRound = live ? live->currentRound : 0;
    in.queued = queued;
    in.locked = locked_;
    // A live sale overrides the pending choice, so the stored flag counts as soon as the sale
    // exists.
    in.hasPendingChoice = !live && pending_.active;
    in.pendingNonFiscal = pending_.nonFiscal;
    // Kept for toggle(), so that a tap acts on the same situation the button was last built for.
    hasLive_ = live != nullptr;
    liveNonFiscal_ = in.liveNonFiscal;
    state_ = fiscalToggleState(in);
    const QColor tone = state_.fiscalOn ? AppColors::success() : AppColors::error();
    label_->setText(tolv::tr("Fiscalization"));
    const QColor toneText = state_.fiscalOn ? AppColors::successText() : AppColors::error();
    label_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(AppColors::css(toneText)));
    lock_->setColour(tone);
    lock_->setVisible(state_.blockingReason && !locked_);
    setToolTip(state_.fiscalOn ? tolv::tr("Fiscalization on") : tolv::tr("Without fiscalization — print only"));
    update();
}

void FiscalToggleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tone = state_.fiscalOn ? AppColors::success() : AppColors::error();
    QColor faint = tone;
    faint.setAlphaF(0.12);
    // With heights 44 and 30 the inset is 7. The extra half pixel puts the one-pixel outline on
    // whole pixels, so the pill runs from 7.5 to 36.5.
    const double inset = (height() - kPillHeight) / 2.0;
    const QRectF r = QRectF(rect()).adjusted(0.5, inset + 0.5, -0.5, -inset - 0.5);
    p.setPen(QPen(tone, hasFocus() ? 2 : 1));
    p.setBrush(faint);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(tone);
    p.drawEllipse(QRectF(10, (height() - 12) / 2.0, 12, 12));
}

// The future can be dropped because toggle() reports a failed write by itself.
void FiscalToggleButton::mouseReleaseEvent(QMouseEvent*) { toggle().ignore(); }

void FiscalToggleButton::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        toggle().ignore();
        return;
    }
    state::ConsumerWidget::keyPressEvent(e);
}

// The order of the checks decides what the operator sees: a locked sale ignores the tap silently,
// a blocking reason is explained in a bar, and a disabled state does nothing.
async::Future<void> FiscalToggleButton::toggle() {
    if (locked_) co_return;
    ui::OverlayHost* host = ui::OverlayHost::of(this);
    if (state_.blockingReason) {
        ui::BarOptions bar;
        bar.text = tolv::tr(*state_.blockingReason);
        ui::showTransientBar(host, bar);
        co_return;
    }
    if (!state_.enabled) co_return;
    // No stored sale to write to yet, so the choice goes to the owner of the pending state.
    if (!hasLive_) {
        if (pending_.active && pending_.set) pending_.set(state_.fiscalOn);
        co_return;
    }
    state::ProviderContainer& c = requireContainer();
    const PairedDevice* pairing = pairedDeviceOf(c.read(pairedDeviceProvider));
    if (!pairing) co_return;
    // No negation is missing: if fiscalization is on now, switching it means nonFiscal becomes
    // true, and if it is off, false. The pending branch passes the same value.
    const bool nonFiscal = state_.fiscalOn;
    auto repo = c.read(salesRepositoryProvider);
    async::Future<void> write =
        tableId_ ? repo->setOrderNonFiscal(SalesScope::of(*pairing), *tableId_, nonFiscal)
                 : repo->setTicketNonFiscal(SalesScope::of(*pairing), *ticketId_, nonFiscal);
    try {
        co_await async::whileAlive(this, write);
    } catch (const async::OwnerGone&) {
        // The button no longer exists in this case, so it must not reach the handler below, which
        // uses this to find the overlay.
        throw;
    } catch (...) {
        ui::BarOptions bar;
        bar.text = tolv::tr("Could not change fiscalization: {0}", failureText(std::current_exception()));
        bar.background = AppColors::error();
        bar.foreground = Qt::white;
        ui::showTransientBar(ui::OverlayHost::of(this), bar);
    }
}

}  // namespace tolv
