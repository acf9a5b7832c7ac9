/*
 * Puts an app bar over a stack of two pages and lets each rebuild choose between them from the
 * paired device and the current shift. The constructor makes only the fixed widgets; title,
 * tooltip and colours are set in rebuild. The sales list is created there too, since its
 * constructor needs the ids of both the device and the shift.
 */
#include "features/returns/presentation/returns_screen.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/returns/presentation/shift_sales_list.h"
#include "features/shift/application/shift_providers.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icon_button.h"

namespace tolv {

ReturnsScreen::ReturnsScreen(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("returnsScreen"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    appBar_ = new ui::AppBar({}, this);
    back_ = new ui::IconButton(QStringLiteral("arrow_back"));
    back_->setObjectName(QStringLiteral("returnsBack"));
    connect(back_, &QAbstractButton::clicked, this, &ReturnsScreen::backRequested);
    appBar_->setLeading(back_);
    outer->addWidget(appBar_);

    auto* body = new QWidget(this);
    body_ = new QStackedLayout(body);
    progress_ = new QWidget(body);
    spinner_ = new ui::CircularProgress(36, 4, progress_);
    (new QVBoxLayout(progress_))->addWidget(spinner_, 0, Qt::AlignCenter);
    body_->addWidget(progress_);
    outer->addWidget(body, 1);
}

bool ReturnsScreen::isWaiting() const { return body_->currentWidget() == progress_; }

void ReturnsScreen::rebuild() {
    const auto& pairing = watch(pairedDeviceProvider);
    const auto& shift = watch(currentShiftProvider);

    appBar_->setTitle(tolv::tr("Shift sales"));
    back_->setToolTip(tolv::tr("Back"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, AppColors::background());
    setPalette(pal);
    spinner_->setColour(AppColors::accent());

    // Both layers must be filled: the provider may have no value yet, and the value it has may
    // itself be empty. Either case gives a null pointer here and leads to the progress page.
    const PairedDevice* device = pairing.value() && *pairing.value() ? &**pairing.value() : nullptr;
    const PosShift* current = shift.value() && *shift.value() ? &**shift.value() : nullptr;
    if (!device || !current) {
        body_->setCurrentWidget(progress_);
        return;
    }
    if (current->id != loadedShiftId_ || !list_) {
        // The id is remembered even while waiting, so a shift that drops out and comes back with
        // the same id gets its old list again, already loaded.
        loadedShiftId_ = current->id;
        if (list_) {
            body_->removeWidget(list_);
            // Deletion waits for the event loop, so a list with its own code still on the call
            // stack is not destroyed under it.
            list_->deleteLater();
        }
        list_ = new ShiftSalesList(device->companyId, device->businessUnitId, current->id);
        body_->addWidget(list_);
    }
    body_->setCurrentWidget(list_);
}

}  // namespace tolv
