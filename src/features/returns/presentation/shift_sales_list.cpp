#include "features/returns/presentation/shift_sales_list.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <functional>

#include "core/errors/failure_text.h"
#include "core/i18n/tr.h"
#include "core/theme/app_colors.h"
#include "features/operator/application/operator_providers.h"
#include "features/returns/presentation/return_sheet.h"
#include "features/returns/presentation/sale_names.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales/data/sales_repository.h"
#include "features/sales/domain/payment_method.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay_host.h"

namespace tolv {
namespace {

QString money(double v) { return QString::number(v, 'f', 2); }

class SaleTile : public QFrame {
public:
    SaleTile(const ShiftSale& sale, const SaleReturnState& state, const SalesCatalog& catalog,
             std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("saleTile"));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("#saleTile { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                     "#saleTile QLabel { background: transparent; }")
                          .arg(AppColors::css(AppColors::surface()), AppColors::css(AppColors::border())));
        const Ticket& t = sale.ticket;
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 10, 10);
        auto* left = new QVBoxLayout;
        left->setSpacing(2);
        auto* title = new QLabel(t.label, this);
        title->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(AppColors::css(AppColors::textPrimary())));
        left->addWidget(title);
        QStringList parts{t.lines.size() == 1 ? tolv::tr("1 item") : tolv::tr("{0} items", int(t.lines.size()))};
        const QString customer = customerNameOf(catalog, t.customerCode, t.buyer);
        if (!customer.isEmpty()) parts << customer;
        if (const auto method = PaymentMethod::fromCode(t.paymentMethod)) parts << method->label();
        if (t.completedAt) parts << saleTimeText(*t.completedAt);
        const QString muted = QStringLiteral("color: %1; font-size: %2px;").arg(AppColors::css(AppColors::textMuted()));
        auto* detail = new QLabel(parts.join(QStringLiteral(" · ")), this);
        detail->setObjectName(QStringLiteral("saleTileDetail"));
        detail->setStyleSheet(muted.arg(12));
        detail->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        left->addWidget(detail);
        if (t.discountAmount() > 0) {
            auto* discount = new QLabel(
                tolv::tr("Subtotal {0} · -{1} discount", money(t.subtotal()), money(t.discountAmount())), this);
            discount->setStyleSheet(muted.arg(11.5));
            left->addWidget(discount);
        }
        if (state.isFullyReturned() || state.isPartiallyReturned()) {
            auto* status = new QLabel(state.isFullyReturned()
                                          ? tolv::tr("Fully returned")
                                          : tolv::tr("Partially returned (-{0})", money(state.returnedTotal())),
                                      this);
            status->setObjectName(QStringLiteral("saleTileStatus"));
            status->setStyleSheet(QStringLiteral("color: %1; font-size: 11.5px; font-weight: 600;")
                                      .arg(AppColors::css(state.isFullyReturned() ? AppColors::error()
                                                                                  : AppColors::accent())));
            left->addWidget(status);
        }
        row->addLayout(left, 1);
        auto* total = new QLabel(money(t.total()), this);
        total->setStyleSheet(
            QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(AppColors::css(AppColors::textPrimary())));
        row->addWidget(total);
        auto* chevron = new QLabel(QStringLiteral("chevron_right"), this);
        chevron->setFont(ui::iconFont(22));
        chevron->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textMuted())));
        row->addWidget(chevron);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

ShiftSalesList::ShiftSalesList(QString companyId, QString businessUnitId, QString shiftId, QWidget* parent)
    : state::ConsumerWidget(parent),
      companyId_(std::move(companyId)),
      businessUnitId_(std::move(businessUnitId)),
      shiftId_(std::move(shiftId)) {
    setObjectName(QStringLiteral("shiftSalesList"));
    stack_ = new QStackedLayout(this);

    progress_ = new QWidget(this);
    auto* progressColumn = new QVBoxLayout(progress_);
    auto* spinner = new ui::CircularProgress(36, 4, progress_);
    spinner->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::accent())));
    progressColumn->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(progress_);

    errorPage_ = new QWidget(this);
    auto* errorColumn = new QVBoxLayout(errorPage_);
    errorColumn->addStretch(1);
    errorText_ = new QLabel(errorPage_);
    errorText_->setObjectName(QStringLiteral("shiftSalesError"));
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(AppColors::css(AppColors::error())));
    retry_ = new QPushButton(tolv::tr("Retry"), errorPage_);
    connect(retry_, &QPushButton::clicked, this, [this] { reload(); });
    errorColumn->addWidget(errorText_);
    errorColumn->addWidget(retry_, 0, Qt::AlignCenter);
    errorColumn->addStretch(1);
    stack_->addWidget(errorPage_);

    empty_ = new QLabel(tolv::tr("No sales yet this shift"), this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textMuted())));
    stack_->addWidget(empty_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    listPage_ = new QWidget;
    listPage_->setObjectName(QStringLiteral("shiftSalesTiles"));
    listPage_->setStyleSheet(QStringLiteral("#shiftSalesTiles { background: transparent; }"));
    listColumn_ = new QVBoxLayout(listPage_);
    listColumn_->setContentsMargins(16, 16, 16, 16);
    listColumn_->setSpacing(8);
    scroll->setWidget(listPage_);
    stack_->addWidget(scroll);
}

void ShiftSalesList::rebuild() {
    // The catalogue names customers; the list follows it.
    watch(salesCatalogProvider);
    if (!loading_ && failure_.isEmpty() && sales_.empty() && generation_ == 0) {
        reload();
        return;
    }
    if (!loading_ && failure_.isEmpty()) showList();
}

std::vector<QWidget*> ShiftSalesList::tiles() const { return tiles_; }

void ShiftSalesList::reload() { load().ignore(); }

async::Future<void> ShiftSalesList::load() {
    const int generation = ++generation_;
    loading_ = true;
    failure_.clear();
    stack_->setCurrentWidget(progress_);
    QPointer<ShiftSalesList> self(this);
    state::ProviderContainer* c = container();
    if (!c) co_return;
    const std::shared_ptr<SalesRepository> repository = c->read(salesRepositoryProvider);
    async::Future<std::vector<ShiftSale>> sales = repository->fetchShiftSales(companyId_, businessUnitId_, shiftId_);
    async::Future<std::vector<TicketReturn>> returns =
        repository->fetchShiftReturns(companyId_, businessUnitId_, shiftId_);
    std::exception_ptr failure;
    std::vector<ShiftSale> loadedSales;
    std::vector<TicketReturn> loadedReturns;
    try {
        loadedSales = co_await sales;
        loadedReturns = co_await returns;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != generation_) co_return;
    loading_ = false;
    if (failure) {
        failure_ = failureText(failure);
        errorText_->setText(tolv::tr("Failed to load: {0}", failure_));
        stack_->setCurrentWidget(errorPage_);
        co_return;
    }
    sales_ = std::move(loadedSales);
    returns_ = std::move(loadedReturns);
    showList();
}

void ShiftSalesList::showList() {
    for (QWidget* t : tiles_) delete t;
    tiles_.clear();
    while (QLayoutItem* item = listColumn_->takeAt(0)) delete item;
    if (sales_.empty()) {
        stack_->setCurrentWidget(empty_);
        return;
    }
    const auto* catalogValue = container() ? container()->read(salesCatalogProvider).value() : nullptr;
    const SalesCatalog catalog = catalogValue ? *catalogValue : SalesCatalog{};
    for (std::size_t i = 0; i < sales_.size(); ++i) {
        auto* tile = new SaleTile(sales_[i], SaleReturnState(sales_[i].ticket, returns_), catalog,
                                  [this, i] { open(i); }, listPage_);
        listColumn_->addWidget(tile);
        tiles_.push_back(tile);
    }
    listColumn_->addStretch(1);
    stack_->setCurrentIndex(stack_->count() - 1);
}

ReturnSheet* ShiftSalesList::open(std::size_t index) {
    if (index >= sales_.size() || !container()) return nullptr;
    const auto* permissions = container()->read(currentOperatorPermissionsProvider).value();
    const auto* catalogValue = container()->read(salesCatalogProvider).value();
    auto* sheet = new ReturnSheet(sales_[index], SaleReturnState(sales_[index].ticket, returns_),
                                  permissions && permissions->canVoidInvoices,
                                  catalogValue ? *catalogValue : SalesCatalog{}, shiftId_);
    QPointer<ShiftSalesList> self(this);
    // Every close reloads: a return recorded just now, or one whose wait ran out, is then
    // counted before the next one.
    openReturnSheet(ui::OverlayHost::of(this), sheet).onComplete([self](const auto&) {
        if (self) self->reload();
    });
    return sheet;
}

}  // namespace tolv
