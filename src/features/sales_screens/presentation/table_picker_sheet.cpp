/*
 * Lists the tables that a ticket can be moved to or merged from, and returns the id of the one
 * picked. showTablePickerSheet() opens the sheet and waits; rebuild() fills it from the watched
 * catalog, orders, permissions and pairing; pick() closes the modal layer with the table id, which
 * resumes the waiting call. rows_ and the entries of list_ share their order, since a pick is only
 * a row number looked up in rows_. Which tables qualify is decided by tablePickerRows(), not here.
 */
#include "features/sales_screens/presentation/table_picker_sheet.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>

#include "core/errors/failure_text.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/open_sales_providers.h"
#include "features/sales/application/paired_device_of.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay_host.h"
#include "platform/ui/widgets.h"

namespace tolv {

// Progress, message and list share the space below the title with equal stretch. rebuild() shows
// one of them at a time, and that one gets the whole height.
TablePickerSheet::TablePickerSheet(QString currentTableId, bool merge, QString operatorUid, QWidget* parent)
    : state::ConsumerWidget(parent),
      currentTableId_(std::move(currentTableId)),
      merge_(merge),
      operatorUid_(std::move(operatorUid)) {
    setObjectName(QStringLiteral("tablePickerSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 12, 0, 8);
    col->setSpacing(0);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("tablePickerTitle"));
    title_->setContentsMargins(16, 4, 16, 12);
    col->addWidget(title_);
    col->addWidget(ui::divider());
    progress_ = new ui::CircularProgress;
    progress_->setColour(AppColors::accent());
    col->addWidget(progress_, 1, Qt::AlignCenter);
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("tablePickerMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    col->addWidget(message_, 1);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("tablePickerList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setIconSize(QSize(24, 24));
    list_->setSpacing(2);
    col->addWidget(list_, 1);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pick(list_->row(item)); });
    // Activation also covers the keyboard, so Enter picks the highlighted row.
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { pick(list_->row(item)); });
}

// Rows outside rows_ are ignored, including the -1 that QListWidget gives for an unknown item.
// Outside a modal layer nothing happens.
void TablePickerSheet::pick(int row) {
    if (row < 0 || row >= int(rows_.size())) return;
    if (ui::ModalLayer* layer = ui::ModalLayer::containing(this)) layer->finish(rows_[size_t(row)].tableId);
}

// Checks errors first, then data still loading, then an empty result, and fills the list only when
// none of these applies.
void TablePickerSheet::rebuild() {
    const auto& catalog = watch(salesCatalogProvider);
    const auto& orders = watch(openOrdersProvider);
    const OperatorPermissions& perms = effectivePermissions(watch(currentOperatorPermissionsProvider));
    const PairedDevice* pairing = pairedDeviceOf(watch(pairedDeviceProvider));
    title_->setText(merge_ ? tolv::tr("Merge from which table?") : tolv::tr("Transfer to which table?"));
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 700;")
                              .arg(AppColors::css(AppColors::textPrimary())));
    // Chooses what fills the sheet: spin shows the progress ring, a text without spin shows the
    // message, and neither of them shows the list.
    auto show = [&](bool spin, const QString& text, const QColor& colour) {
        progress_->setVisible(spin);
        message_->setVisible(!spin && !text.isEmpty());
        message_->setText(text);
        message_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(AppColors::css(colour)));
        list_->setVisible(!spin && text.isEmpty());
    };
    if (catalog.hasError()) return show(false, failureText(catalog.error()), AppColors::textSecondary());
    if (orders.hasError()) return show(false, failureText(orders.error()), AppColors::textSecondary());
    // Both sources are needed before any row can be worked out, so the ring stays until the later
    // one arrives.
    if (!catalog.value() || !orders.value()) return show(true, {}, {});

    TablePickerInputs in;
    // Points into the catalog instead of copying the zones, so the inputs must not be kept beyond
    // this call.
    in.zones = &catalog.value()->zones;
    in.orders = orders.value();
    in.permissions = perms;
    in.businessUnitId = pairing ? pairing->businessUnitId : QString();
    in.currentTableId = currentTableId_;
    in.merge = merge_;
    in.operatorUid = operatorUid_;
    rows_ = tablePickerRows(in);
    if (rows_.empty())
        return show(false, merge_ ? tolv::tr("No other open tables of yours") : tolv::tr("No free tables"),
                    AppColors::textMuted());
    show(false, {}, {});
    // The old entries have to go before the refill, or a second rebuild would append to them and
    // the row numbers would no longer match rows_.
    list_->clear();
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; color: %1; font-size: 15px; }"
                                        " QListWidget::item { padding: 8px 12px; }"
                                        " QListWidget::item:selected { background: %2; color: %1; }")
                             .arg(AppColors::css(AppColors::textPrimary()), AppColors::css(AppColors::accentSoft())));
    const QIcon icon = ui::icon(QStringLiteral("table_restaurant"), 24, AppColors::accent());
    for (const TablePickerRow& r : rows_) {
        QString subtitle = r.zoneName;
        // The total is optional and shown without decimals: a zone "Terrace" with a total of 12.7
        // reads "Terrace · 13", and without a total just "Terrace".
        if (r.total) subtitle += QStringLiteral(" · ") + QString::number(*r.total, 'f', 0);
        auto* item = new QListWidgetItem(icon, r.tableName + QLatin1Char('\n') + subtitle);
        list_->addItem(item);
    }
    // rows_ is not empty at this point, so row 0 exists. Each rebuild puts the highlight back on
    // it, even if the user had moved on.
    list_->setCurrentRow(0);
}

// Gives the id of the picked table, or nullopt when the sheet is closed without a pick. context is
// used only before the wait, so it need not outlive it.
async::Future<std::optional<QString>> showTablePickerSheet(QWidget* context, QString currentTableId, bool merge,
                                                          QString operatorUid) {
    auto* sheet = new TablePickerSheet(std::move(currentTableId), merge, std::move(operatorUid));
    // The sheet takes 70 percent of the context's height, so 1000 pixels give 700; the fraction
    // set in the options below matches it.
    const int height = context ? int(context->height() * 0.7) : 400;
    sheet->setFixedHeight(height);
    ui::SheetOptions o;
    o.background = AppColors::surface();
    o.maxHeightFraction = 0.7;
    async::Future<ui::ModalResult> shown = ui::showBottomSheet(ui::OverlayHost::of(context), sheet, o);
    const ui::ModalResult r = co_await shown;
    if (!r) co_return std::nullopt;
    co_return r->toString();
}

}  // namespace tolv
