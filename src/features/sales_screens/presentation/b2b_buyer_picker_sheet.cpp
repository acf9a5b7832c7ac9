/*
 * Turns typing into a debounced buyer search and closes the surrounding modal layer with the
 * picked buyer. A text change reaches onChanged, which either starts the timer for search or
 * clears the list. The search asks for saved customers first and may then ask the taxpayer lookup.
 * Both change the state fields and then call render, which sets the widgets from them. The picked
 * buyer leaves as a string map, which showB2bBuyerPickerSheet turns back into a B2bBuyer.
 */
#include "features/sales_screens/presentation/b2b_buyer_picker_sheet.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include "core/errors/failure_text.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/paired_device_of.h"
#include "features/sales/application/sales_repository_provider.h"
#include "platform/async/while_alive.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/modal_layer.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/widgets.h"

namespace tolv {

B2bBuyerPickerSheet::B2bBuyerPickerSheet(QWidget* parent) : state::ConsumerWidget(parent) {
    setObjectName(QStringLiteral("b2bBuyerPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(10);
    column->addWidget(ui::label(tolv::tr("B2B buyer — search by NIPT"), QStringLiteral("titleMedium")));
    column->addWidget(ui::label(tolv::tr("NIPT"), QStringLiteral("fieldLabel")));
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("b2bSearchField"));
    field_->setInputMethodHints(Qt::ImhUppercaseOnly);
    field_->addAction(ui::icon(QStringLiteral("search"), 20, AppColors::textMuted()), QLineEdit::LeadingPosition);
    column->addWidget(field_);
    progress_ = new ui::CircularProgress(22, 2);
    progress_->setColour(AppColors::accent());
    column->addWidget(progress_, 0, Qt::AlignHCenter);
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("b2bError"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::error())));
    column->addWidget(error_);
    noMatch_ = ui::label(tolv::tr("No match"), QStringLiteral("muted"));
    noMatch_->setObjectName(QStringLiteral("b2bNoMatch"));
    column->addWidget(noMatch_);
    caption_ = ui::label(tolv::tr("From vantri taxpayer lookup"), QStringLiteral("muted"));
    caption_->setObjectName(QStringLiteral("b2bLookupCaption"));
    column->addWidget(caption_);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("b2bResults"));
    list_->setFrameShape(QFrame::NoFrame);
    // The results take the sheet's room; without them the field stays at the top.
    column->addWidget(list_, 100);
    column->addStretch(1);
    connect(field_, &QLineEdit::textChanged, this, &B2bBuyerPickerSheet::onChanged);
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int i = list_->row(item);
        // render() adds one item per buyer in the order of results_, so the row number is also the
        // index of the buyer.
        if (i >= 0 && i < int(results_.size())) pick(results_[size_t(i)]);
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int i = list_->row(item);
        if (i >= 0 && i < int(results_.size())) pick(results_[size_t(i)]);
    });
    // Enter in the field takes the first result.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (!results_.empty()) pick(results_.front());
    });
    // Focus waits for the event loop, when the sheet has been put on screen. With field_ as the
    // timer's context the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, field_, [f = field_] { f->setFocus(Qt::OtherFocusReason); });
    // The first render hides the progress, the error, the caption and the list, whose state is
    // still empty.
    render();
}

B2bBuyerPickerSheet::~B2bBuyerPickerSheet() {
    if (debounce_) debounce_->cancel();
}

void B2bBuyerPickerSheet::onChanged(const QString& text) {
    // Each change restarts the wait, so a search starts only after a pause of kB2bDebounceMs.
    if (debounce_) debounce_->cancel();
    query_ = text.trimmed();
    // The lookup caption goes at once, while the old results stay listed until the next answer.
    fromLookup_ = false;
    if (startsB2bSearch(query_)) {
        if (!debounce_) debounce_ = std::make_unique<async::Timer>();
        debounce_->start(std::chrono::milliseconds(kB2bDebounceMs), async::whileAlive(this, [this] { search().ignore(); }));
    } else {
        // This text starts no search, so the list empties and a search still running gives up its
        // claim to it.
        searches_.cancel();
        results_.clear();
        loading_ = false;
    }
    render();
}

async::Future<void> B2bBuyerPickerSheet::search() {
    state::ProviderContainer& c = requireContainer();
    const PairedDevice* pairing = pairedDeviceOf(c.read(pairedDeviceProvider));
    if (!pairing) co_return;
    // The ids and the query are copied before the first co_await: while the search is suspended
    // the pairing can change and the operator can type on.
    const QString companyId = pairing->companyId;
    const QString businessUnitId = pairing->businessUnitId;
    const QString query = query_;
    // The number taken here is compared after the waits; a search started in between makes it
    // outdated.
    const int ticket = searches_.start();
    loading_ = true;
    errorText_.reset();
    render();
    auto repo = c.read(salesRepositoryProvider);
    std::vector<B2bBuyer> found;
    bool lookup = false;
    try {
        found = co_await async::whileAlive(this, repo->searchB2bCustomers(companyId, query));
        // The lookup is asked only when no saved buyer matched. The flag records that it was
        // asked, even if it found nothing; render() shows the caption only with results.
        if (found.empty() && asksTaxpayerLookup(query)) {
            found = co_await async::whileAlive(this, repo->fetchTaxpayers({companyId, businessUnitId}, query));
            lookup = true;
        }
    } catch (const async::OwnerGone&) {
        // The sheet was destroyed during a wait, so no member may be touched from here on.
        co_return;
    } catch (...) {
        // The failure of an overtaken search stays silent, as the newer search owns the error and
        // the progress.
        if (!searches_.isLatest(ticket)) co_return;
        errorText_ = tolv::tr("Search failed: {0}", failureText(std::current_exception()));
        loading_ = false;
        render();
        co_return;
    }
    if (!searches_.isLatest(ticket)) co_return;  // a newer search owns the list
    results_ = std::move(found);
    fromLookup_ = lookup;
    loading_ = false;
    render();
}

void B2bBuyerPickerSheet::pick(const B2bBuyer& buyer) {
    state::ProviderContainer& c = requireContainer();
    // The buyer is saved without waiting: a failed save does not hold up the pick, and without a
    // pairing the pick goes through unsaved.
    if (const PairedDevice* pairing = pairedDeviceOf(c.read(pairedDeviceProvider)))
        c.read(salesRepositoryProvider)->upsertB2bCustomer(SalesScope::of(*pairing), buyer).ignore();
    // showB2bBuyerPickerSheet reads these same keys; a key changed on one side only would come
    // back as empty text.
    if (ui::ModalLayer* layer = ui::ModalLayer::containing(this)) layer->finish(QVariantMap{{QStringLiteral("nipt"), buyer.nipt},
                                                                     {QStringLiteral("name"), buyer.name},
                                                                     {QStringLiteral("address"), buyer.address},
                                                                     {QStringLiteral("town"), buyer.town},
                                                                     {QStringLiteral("country"), buyer.country}});
}

void B2bBuyerPickerSheet::render() {
    progress_->setVisible(loading_);
    error_->setVisible(errorText_.has_value());
    error_->setText(errorText_.value_or(QString()));
    noMatch_->setVisible(showsNoMatch(query_, loading_, errorText_.has_value(), results_.empty()));
    caption_->setVisible(fromLookup_ && !results_.empty());
    list_->clear();
    for (const B2bBuyer& b : results_) {
        // Two lines for each buyer: the name, then the number and the town.
        auto* item = new QListWidgetItem(b.name + QLatin1Char('\n') + b.nipt + QStringLiteral(" · ") + b.town);
        list_->addItem(item);
    }
    list_->setVisible(!results_.empty());
}

async::Future<std::optional<B2bBuyer>> showB2bBuyerPickerSheet(QWidget* context) {
    auto* sheet = new B2bBuyerPickerSheet;
    // Opens at its working height, not squashed to the field: results arrive as one types.
    if (ui::OverlayHost* host = ui::OverlayHost::of(context)) sheet->setMinimumHeight(int(host->height() * 0.6));
    // On a host 800 pixels high the minimum set above is 480, and the sheet may grow to 0.9 of the
    // available height.
    ui::SheetOptions o;
    o.maxHeightFraction = 0.9;
    const ui::ModalResult r = co_await ui::showBottomSheet(ui::OverlayHost::of(context), sheet, o);
    // No result means the sheet was dismissed without a pick.
    if (!r) co_return std::nullopt;
    const QVariantMap m = r->toMap();
    // The values are positional, so their order has to follow that of B2bBuyer: nipt, name,
    // address, town, country.
    co_return B2bBuyer{m.value(QStringLiteral("nipt")).toString(), m.value(QStringLiteral("name")).toString(),
                       m.value(QStringLiteral("address")).toString(), m.value(QStringLiteral("town")).toString(),
                       m.value(QStringLiteral("country")).toString()};
}

}  // namespace tolv
