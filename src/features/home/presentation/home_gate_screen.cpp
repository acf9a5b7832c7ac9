/*
 * Watches the shift and the catalogue, reduces them to one view and keeps the page for it as the
 * current widget of a stacked layout. Each rebuild asks chooseHomeView for the outcome and builds
 * a new page only if it changed or is a failure; show then swaps the pages. The last outcome is
 * remembered between rebuilds, so a page keeps its state while the data behind it refreshes.
 */
#include "features/home/presentation/home_gate_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>

#include "core/errors/failure_text.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/fiscal_queue/application/fiscal_queue_processor.h"
#include "features/home/presentation/tables_screen.h"
#include "features/printing/application/print_queue_worker.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/shift/application/shift_providers.h"
#include "features/shift/presentation/open_shift_screen.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/widgets.h"

namespace tolv {
namespace {

template <class T>
LoadState loadState(const state::AsyncValue<T>& v) {
    // A failure shows even over an earlier value; a reload keeps showing the value.
    if (v.hasError()) return LoadState::failed;
    // With neither an error nor a value the state counts as loading.
    return v.value() ? LoadState::loaded : LoadState::loading;
}

}  // namespace

HomeGateScreen::HomeGateScreen(std::function<QWidget*()> counterSales, QWidget* parent)
    : state::ConsumerWidget(parent), counterSales_(std::move(counterSales)) {
    setObjectName(QStringLiteral("homeGate"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
}

QWidget* HomeGateScreen::current() const { return stack_->currentWidget(); }

// Takes over the page by making it a child of the gate, and disposes of the one before, so a page
// must not be passed in again after it has been replaced.
void HomeGateScreen::show(HomeView view, QWidget* page) {
    if (QWidget* old = stack_->currentWidget()) {
        stack_->removeWidget(old);
        // Removing a widget from the layout leaves it a visible child of the gate, so it is hidden
        // until it is deleted.
        old->hide();
        // Deletion waits for the event loop, because the swap may have been set off by a signal
        // from the old page, such as a click on Retry.
        old->deleteLater();
    }
    shown_ = view;
    page->setParent(this);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
}

// Builds the page without a parent; show gives it one. The stretches above and below keep text and
// button in the middle.
QWidget* HomeGateScreen::failure(const QString& text, std::function<void()> retry) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("homeFailure"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("homeFailureText"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textSecondary())));
    column->addWidget(label);
    column->addSpacing(16);
    auto* button = ui::button(tolv::tr("Retry"), QStringLiteral("filled"));
    button->setObjectName(QStringLiteral("homeRetry"));
    button->setFixedWidth(200);
    connect(button, &QPushButton::clicked, this, std::move(retry));
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

void HomeGateScreen::rebuild() {
    // Held for as long as the gate shows; their values are not used here.
    watch(fiscalQueueProcessorProvider);
    watch(printQueueWorkerProvider);
    // Both are watched before the early return below and even while the shift alone decides, so a
    // change of either leads to a rebuild.
    const auto& catalog = watch(salesCatalogProvider);
    const auto& shift = watch(currentShiftProvider);

    // The outer value says that the shift has loaded, the inner one that a shift is open; loaded
    // but empty leads to the open shift page.
    const bool open = shift.value() && shift.value()->has_value();
    // The empty mode is only a filler: chooseHomeView reads the mode once the catalogue has
    // loaded.
    const QString mode = catalog.value() ? catalog.value()->salesMode : QString();
    const HomeView view = chooseHomeView(loadState(shift), open, loadState(catalog), mode);
    // A failure is shown afresh each time (its text may change); the others stay the
    // same instance while the outcome does.
    if (view == shown_ && !first_ && view != HomeView::shiftFailed && view != HomeView::catalogFailed) return;
    // Until the first page exists the comparison with shown_ is not trusted, so a page is built
    // whatever value shown_ starts with.
    first_ = false;
    switch (view) {
    case HomeView::loading: {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("homeLoading"));
        auto* s = new ui::CircularProgress;
        s->setColour(AppColors::accent());
        (new QVBoxLayout(page))->addWidget(s, 0, Qt::AlignCenter);
        show(view, page);
        break;
    }
    case HomeView::shiftFailed:
        // Retry invalidates the shift provider alone; the catalogue's failure page does the same
        // for its own provider.
        show(view, failure(tolv::tr("Failed to load shift: {0}", failureText(shift.error())),
                           [this] { requireContainer().invalidate(currentShiftProvider); }));
        break;
    case HomeView::catalogFailed:
        show(view, failure(tolv::tr("Failed to load: {0}", failureText(catalog.error())),
                           [this] { requireContainer().invalidate(salesCatalogProvider); }));
        break;
    case HomeView::openShift:
        show(view, new OpenShiftScreen);
        break;
    case HomeView::tables:
        show(view, new TablesScreen);
        break;
    case HomeView::counter:
        // The function has to make a new widget on each call, since show deletes the page it
        // replaces. Without a function a blank page stands in.
        show(view, counterSales_ ? counterSales_() : new QWidget);
        break;
    }
}

}  // namespace tolv
