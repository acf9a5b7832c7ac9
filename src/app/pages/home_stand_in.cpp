/*
 * Picks the base page from the state of the current shift: a spinner, a failure with a retry
 * button, the open-shift screen, the counter sales screen or the home placeholder. rebuild()
 * decides and show() puts the page at index 0 of the stack, while openOver() stacks the
 * close-shift and Z report screens above it. shown_ records the page last chosen, so that provider
 * updates which lead to the same choice do not replace a page in use; the failure page is the
 * exception.
 */
#include "app/pages/home_stand_in.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include "app/pages/placeholder_page.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "core/errors/failure_text.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales_screens/presentation/simple_sales_screen.h"
#include "features/shift/application/shift_providers.h"
#include "features/shift/presentation/close_shift_screen.h"
#include "features/shift/presentation/open_shift_screen.h"
#include "features/shift/presentation/z_report_screen.h"
#include "platform/ui/app_bar.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/widgets.h"

namespace tolv {

HomeStandIn::HomeStandIn(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("homeStandIn"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);
}

QWidget* HomeStandIn::current() const { return stack_->currentWidget(); }

void HomeStandIn::show(QWidget* page) {
    // Only the base page changes: a close-shift or Z report screen opened over it stays
    // until it is left, as a pushed page would.
    const bool overlaid = stack_->count() > 1;
    // The stack is empty on the first call, so there may be no base yet. removeWidget() only takes
    // the page out without deleting it, and the deletion is deferred because a signal from that
    // very page may have led here.
    if (QWidget* base = stack_->widget(0)) {
        stack_->removeWidget(base);
        base->deleteLater();
    }
    // Inserting below an open screen moves that screen's index but leaves it current, which is why
    // the new page is made current only when nothing lies over it.
    stack_->insertWidget(0, page);
    if (!overlaid) stack_->setCurrentWidget(page);
}

void HomeStandIn::openOver(QWidget* screen) {
    auto* back = new ui::IconButton(QStringLiteral("arrow_back"), tolv::tr("Back"));
    // The back button is placed only on these two screen types; another type passed in here would
    // need a line of its own to show it.
    if (auto* closeShift = qobject_cast<CloseShiftScreen*>(screen)) closeShift->appBar()->setLeading(back);
    if (auto* z = qobject_cast<ZReportScreen*>(screen)) z->appBar()->setLeading(back);
    // The screen is the context object, so the connection ends with it.
    connect(back, &QAbstractButton::clicked, screen, [this, screen] {
        stack_->removeWidget(screen);
        screen->deleteLater();
        // Returns to whatever is now on top. With the base and one screen the count drops from 2
        // to 1, giving index 0; with two screens open it drops from 3 to 2, giving the lower
        // screen at index 1.
        stack_->setCurrentIndex(stack_->count() - 1);
    });
    stack_->addWidget(screen);
    stack_->setCurrentWidget(screen);
}

void HomeStandIn::rebuild() {
    const auto& shift = watch(currentShiftProvider);
    // The spinner is only for a load with nothing to show yet. A reload that still holds an
    // earlier value falls through and keeps its page.
    if (shift.isLoading() && !shift.value()) {
        if (shown_ != Shown::loading) {
            shown_ = Shown::loading;
            auto* spinner = new ui::CircularProgress();
            spinner->setColour(AppColors::accent());
            auto* page = new QWidget;
            (new QVBoxLayout(page))->addWidget(spinner, 0, Qt::AlignCenter);
            show(page);
        }
        return;
    }
    // Tested before the value, so an error wins over a value held from earlier. There is no shown_
    // check here: the page is built anew each time so that its text matches the latest error.
    if (shift.hasError()) {
        shown_ = Shown::failed;
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->addStretch(1);
        failure_ = new QLabel(tolv::tr("Failed to load shift: {0}", failureText(shift.error())));
        failure_->setWordWrap(true);
        failure_->setAlignment(Qt::AlignCenter);
        column->addWidget(failure_);
        auto* retry = ui::button(tolv::tr("Retry"), QStringLiteral("outlined"));
        retry->setMaximumWidth(200);
        connect(retry, &QPushButton::clicked, this, [this] { requireContainer().invalidate(currentShiftProvider); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
        show(page);
        return;
    }
    // Two levels are unwrapped: the outer one says whether a result has arrived, the inner one
    // whether a shift is open. Both empty cases lead to the open-shift screen.
    const std::optional<PosShift> open = shift.value() ? *shift.value() : std::nullopt;
    if (!open) {
        if (shown_ != Shown::openShift) {
            shown_ = Shown::openShift;
            show(new OpenShiftScreen);
        }
        return;
    }
    // A business unit selling at the counter goes straight to its sales screen, with the
    // shift's screens in its app bar.
    const auto& catalog = watch(salesCatalogProvider);
    // While the catalog has no value this is false, so the home page shows first; the watch brings
    // rebuild() back when the catalog changes, and the sales screen can then take over.
    const bool counter = catalog.value() && !catalog.value()->isTablesMode();
    const Shown want = counter ? Shown::counter : Shown::home;
    // Without this return, each catalog or shift update would throw away the sales screen along
    // with whatever was entered on it.
    if (shown_ == want) return;
    shown_ = want;
    auto* closeShift = ui::button(tolv::tr("Close shift"), QStringLiteral("outlined"));
    closeShift->setObjectName(QStringLiteral("standInCloseShift"));
    auto* zReport = ui::button(tolv::tr("Z report"), QStringLiteral("outlined"));
    zReport->setObjectName(QStringLiteral("standInZReport"));
    connect(closeShift, &QPushButton::clicked, this, [this] {
        // Read at the time of the click, since the page can outlast the shift value it was built
        // from. If no shift is open by then, the click does nothing.
        const auto& now = requireContainer().read(currentShiftProvider);
        if (now.value() && now.value()->has_value()) openOver(new CloseShiftScreen(**now.value()));
    });
    connect(zReport, &QPushButton::clicked, this, [this] { openOver(new ZReportScreen); });
    if (counter) {
        auto* sales = new SimpleSalesScreen;
        for (QPushButton* b : {closeShift, zReport}) {
            // ui::button() makes outlined buttons expand to the full width, which suits the home
            // page's row but not an app bar.
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            b->setStyleSheet(QStringLiteral("padding: 0 12px;"));
        }
        // Both go in at index 0, so the one inserted last comes first: Close shift, then Z report.
        sales->appBar()->insertAction(0, zReport);
        sales->appBar()->insertAction(0, closeShift);
        show(sales);
        return;
    }
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the placeholder all spare height and keeps the two buttons at the bottom.
    column->addWidget(makeHomePlaceholder(), 1);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(24, 12, 24, 24);
    actions->addWidget(closeShift);
    actions->addWidget(zReport);
    column->addLayout(actions);
    show(page);
}

}  // namespace tolv
