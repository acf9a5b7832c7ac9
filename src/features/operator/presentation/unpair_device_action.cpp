/*
 * Runs unpairing as one coroutine, started by the button or by a direct call to unpair: confirm,
 * sign out, clear the pairing. Each step waits for the one before, and an exception in one skips
 * the rest. The page may be destroyed on the way, so whatever the later steps need is fetched at
 * the start.
 */
#include "features/operator/presentation/unpair_device_action.h"

#include <QDebug>
#include <QHBoxLayout>

#include "core/errors/failure_text.h"
#include "core/i18n/tr.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/pairing/presentation/setup_form.h"
#include "platform/async/while_alive.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/overlay_host.h"

namespace tolv {

UnpairDeviceAction::UnpairDeviceAction(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("unpairDeviceAction"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    button_ = new ui::IconButton(QStringLiteral("link_off"), {}, this);
    button_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(button_);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        // Nobody awaits the future of a click, so a failure would go unnoticed unless it were
        // logged here.
        unpair().onComplete([](const async::Future<void>& done) {
            if (done.isFailed()) qWarning().noquote() << "Unpair failed:" << failureText(done.error());
        });
    });
}

void UnpairDeviceAction::rebuild() {
    button_->setToolTip(tolv::tr("Unpair this device"));
}

async::Future<void> UnpairDeviceAction::unpair() {
    // This lookup and the container's go through the page, so both come before the first co_await;
    // after it, no member may be touched.
    ui::OverlayHost* host = ui::OverlayHost::of(this);
    // Once the operator is signed out this page may already be gone, and the pairing
    // must still be cleared: the steps after the dialog hold the container, not the page.
    state::ProviderContainer& c = requireContainer();
    // Without a host there is nowhere to ask, so the call completes normally with the pairing
    // untouched.
    if (!host) co_return;
    const async::Future<bool> asked = ui::confirm(
        host, tolv::tr("Unpair this device?"),
        tolv::tr("This device will leave its business unit. You'll need a new pairing code (emailed to Korvan "
                 "admins/supervisors) to use it again."),
        tolv::tr("Cancel"), tolv::tr("Unpair"), QStringLiteral("error"));
    const bool yes = co_await async::whileAlive(c.lifetime(), asked);
    if (!yes) co_return;
    // c is a plain reference, so this wait is tied to the container's lifetime because c is used
    // again on the next line.
    co_await async::whileAlive(c.lifetime(), c.read(operatorRepositoryProvider)->signOut());
    co_await c.notifier(pairedDeviceProvider).clear();
}

}  // namespace tolv
