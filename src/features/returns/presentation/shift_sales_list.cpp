/*
 * Loads a shift's sales and returns, turns each sale into a row of finished texts and paints the
 * rows as cards in a scroll area. A load fetches both lists; a tap hands the row's index to open,
 * which uses it on sales_, so rows and sales must keep the same order. Closing the sheet fetches
 * the returns alone and updates the rows in place. generation_ counts the full loads, and an
 * answer that arrives under an older number is dropped.
 */
#include "features/returns/presentation/shift_sales_list.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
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
#include "platform/async/while_alive.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icons.h"
#include "platform/ui/overlay_host.h"

namespace tolv {
namespace {

QString money(double v) { return QString::number(v, 'f', 2); }

// What one row shows.
struct SaleRow {
    QString title;
    QString detail;
    // Empty without a discount; an empty discount or status takes no line, which makes the card
    // shorter.
    QString discount;
    QString status;
    // Chooses the colour of the status line: the error colour for a full return, the accent colour
    // for a partial one.
    bool fullyReturned = false;
    QString total;
};

SaleRow rowOf(const ShiftSale& sale, const SaleReturnState& state, const SalesCatalog& catalog) {
    const Ticket& t = sale.ticket;
    SaleRow row;
    row.title = t.label;
    // Counts ticket lines, not pieces. Later parts are added only when known, so a sale of two
    // lines with no customer or method reads "2 items · 14:05".
    QStringList parts{t.lines.size() == 1 ? tolv::tr("1 item") : tolv::tr("{0} items", int(t.lines.size()))};
    const QString customer = customerNameOf(catalog, t.customerCode, t.buyer);
    if (!customer.isEmpty()) parts << customer;
    if (const auto method = PaymentMethod::fromCode(t.paymentMethod)) parts << method->label();
    if (t.completedAt) parts << saleTimeText(*t.completedAt);
    row.detail = parts.join(QStringLiteral(" · "));
    if (t.discountAmount() > 0)
        row.discount = tolv::tr("Subtotal {0} · -{1} discount", money(t.subtotal()), money(t.discountAmount()));
    if (state.isFullyReturned() || state.isPartiallyReturned()) {
        row.fullyReturned = state.isFullyReturned();
        row.status = row.fullyReturned ? tolv::tr("Fully returned")
                                       : tolv::tr("Partially returned (-{0})", money(state.returnedTotal()));
    }
    row.total = money(t.total());
    return row;
}

// Measuring and painting both take their fonts from here, which keeps the computed heights and
// widths equal to what is drawn.
QFont fontOf(const QFont& base, int pixels, QFont::Weight weight) {
    QFont f = base;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

}  // namespace

// Every sale as a painted card: a busy shift's thousands of sales need no widget each.
class SaleRows : public QWidget {
public:
    static constexpr int kMargin = 16;
    static constexpr int kGap = 8;

    SaleRows(std::function<void(std::size_t)> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("shiftSalesTiles"));
        setCursor(Qt::PointingHandCursor);
    }

    void setRows(std::vector<SaleRow> rows) {
        rows_ = std::move(rows);
        // The tops must be recomputed before the next paint, because tileRect looks up each row's
        // top by index.
        layoutRows();
        update();
    }
    // Repaints only the rows that differ; their heights may change, the others stay.
    void updateRows(std::vector<SaleRow> rows) {
        bool moved = false;
        // Rows are paired by index, so the new ones must describe the same sales in the same
        // order; a surplus on either side is ignored.
        for (std::size_t i = 0; i < rows.size() && i < rows_.size(); ++i) {
            // Only texts that can differ after a refresh are compared: the status follows the
            // returns, and the detail may gain a customer's name from the catalogue. Title,
            // discount and total come from the unchanged ticket.
            const bool changed = rows[i].status != rows_[i].status || rows[i].fullyReturned != rows_[i].fullyReturned ||
                                 rows[i].detail != rows_[i].detail;
            if (!changed) continue;
            // Must come before the move below, which empties rows[i]. A first return adds a status
            // line, so the card grows and those below shift; going from partly to fully returned
            // keeps the height and repaints one card.
            const bool sameHeight = heightOf(rows[i]) == heightOf(rows_[i]);
            rows_[i] = std::move(rows[i]);
            if (sameHeight)
                update(tileRect(i));
            else
                moved = true;
        }
        if (moved) {
            layoutRows();
            update();
        }
    }
    std::size_t count() const { return rows_.size(); }
    const SaleRow& row(std::size_t i) const { return rows_[i]; }

    QSize sizeHint() const override { return {320, height_}; }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Tops ascend, so a binary search finds the first card that starts below the top of the
        // area to paint; the card before it may still reach into that area. With tops 16, 80 and
        // 144 and an area from 100, the search gives 2 and painting starts at card 1.
        const auto first = std::upper_bound(tops_.begin(), tops_.end(), e->rect().top()) - tops_.begin();
        for (std::size_t i = first > 0 ? std::size_t(first - 1) : 0; i < rows_.size(); ++i) {
            const QRect r = tileRect(i);
            if (r.top() > e->rect().bottom()) break;
            paintRow(p, rows_[i], r);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !onTap_) return;
        const QPoint at = e->position().toPoint();
        // A release in the margin or in a gap between cards matches no tile and does nothing.
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (tileRect(i).contains(at)) {
                onTap_(i);
                return;
            }
    }

public:
    // The texts of row i that do not fit beside its total.
    QStringList cutTexts(std::size_t i) const {
        const SaleRow& r = rows_[i];
        // The same width paintRow gives its left column: 15 is its left inset and textRight its
        // end. A text wider than this is one that gets elided there.
        const int room = textRight(r, tileRect(i)) - (tileRect(i).left() + 15);
        QStringList out;
        const auto check = [&](const QString& text, const QFont& f) {
            if (QFontMetrics(f).horizontalAdvance(text) > room) out << text;
        };
        check(r.title, titleFont());
        check(r.detail, fontOf(font(), 12, QFont::Normal));
        check(r.discount, fontOf(font(), 12, QFont::Normal));
        check(r.status, fontOf(font(), 12, QFont::DemiBold));
        return out;
    }
    QRect tileRect(std::size_t i) const {
        // The index must be below count(). The width stops at 0 when the widget is narrower than
        // its two margins.
        return {kMargin, tops_[i], std::max(0, width() - 2 * kMargin), heightOf(rows_[i])};
    }

private:
    // pixelSize() is -1 for a font set in points; QFontInfo then supplies the size in pixels.
    QFont titleFont() const { return fontOf(font(), font().pixelSize() > 0 ? font().pixelSize() : QFontInfo(font()).pixelSize(), QFont::DemiBold); }
    // Where the left column ends: the total and the chevron take the right.
    int textRight(const SaleRow& r, const QRect& tile) const {
        const int totalWidth = QFontMetrics(fontOf(font(), 16, QFont::Bold)).horizontalAdvance(r.total);
        // Taken off from the right: the inset, the chevron, a gap, the total and another gap.
        // QRect::right() lies one short of the real edge, hence the + 1. A tile with left 16 and
        // width 300 ends at 316; with a total 50 wide the text ends at 316 - 11 - 22 - 6 - 50 - 6
        // = 221.
        return tile.right() + 1 - 11 - 22 - 6 - totalWidth - 6;
    }
    int heightOf(const SaleRow& r) const {
        int h = QFontMetrics(titleFont()).height() + 2 + QFontMetrics(fontOf(font(), 12, QFont::Normal)).height();
        if (!r.discount.isEmpty()) h += 2 + QFontMetrics(fontOf(font(), 12, QFont::Normal)).height();
        if (!r.status.isEmpty()) h += 2 + QFontMetrics(fontOf(font(), 12, QFont::DemiBold)).height();
        // The text block is at least as high as the chevron; the other 22 are the insets of 11
        // above and below.
        return std::max(h, 22) + 22;
    }
    void layoutRows() {
        tops_.clear();
        int y = kMargin;
        for (const SaleRow& r : rows_) {
            tops_.push_back(y);
            y += heightOf(r) + kGap;
        }
        // The loop leaves y one gap past the last card, so that gap is exchanged for the bottom
        // margin. Two cards of 59 move y from 16 to 83 to 150, which gives 150 - 8 + 16 = 158.
        height_ = rows_.empty() ? 0 : y - kGap + kMargin;
        // Without a minimum height the resizable scroll area could squeeze the widget to the
        // viewport instead of scrolling it.
        setMinimumHeight(height_);
        updateGeometry();
    }
    void paintRow(QPainter& p, const SaleRow& r, const QRect& tile) const {
        p.setPen(QPen(AppColors::border(), 1));
        p.setBrush(AppColors::surface());
        // The inset of half a pixel puts the one-pixel border on whole pixels; antialiasing would
        // otherwise smear it over two.
        p.drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const QRect inner = tile.adjusted(15, 11, -11, -11);  // the margins inside the border
        // The right: the total and a chevron, centred.
        const QFont totalFont = fontOf(font(), 16, QFont::Bold);
        const QRect chevron(inner.right() + 1 - 22, inner.top(), 22, inner.height());
        // Comes out exactly as wide as the total. In the example at textRight the chevron starts
        // at 283, so this begins at 227 and is 283 - 6 - 221 - 6 = 50 wide.
        const QRect total(textRight(r, tile) + 6, inner.top(), chevron.left() - 6 - textRight(r, tile) - 6, inner.height());
        ui::paintGlyph(p, QRectF(chevron.left(), chevron.center().y() - 11, 22, 22), QStringLiteral("chevron_right"), 22,
                       AppColors::textMuted());
        p.setFont(totalFont);
        p.setPen(AppColors::textPrimary());
        p.drawText(total, Qt::AlignRight | Qt::AlignVCenter, r.total);
        // The left: title, detail, discount, return state.
        const int right = textRight(r, tile);
        int y = inner.top();
        // Draws one text, cut with an ellipsis if too long, and moves y on by the same step
        // heightOf counts. The order of the calls is therefore the order on the card.
        const auto line = [&](const QString& text, const QFont& f, const QColor& c) {
            const QFontMetrics fm(f);
            p.setFont(f);
            p.setPen(c);
            const QRect rect(inner.left(), y, std::max(0, right - inner.left()), fm.height());
            p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, rect.width()));
            y += fm.height() + 2;
        };
        line(r.title, titleFont(), AppColors::textPrimary());
        line(r.detail, fontOf(font(), 12, QFont::Normal), AppColors::textMuted());
        if (!r.discount.isEmpty()) line(r.discount, fontOf(font(), 12, QFont::Normal), AppColors::textMuted());
        if (!r.status.isEmpty())
            line(r.status, fontOf(font(), 12, QFont::DemiBold), r.fullyReturned ? AppColors::error() : AppColors::accent());
    }

    std::function<void(std::size_t)> onTap_;
    std::vector<SaleRow> rows_;
    // One top per row, in ascending order. layoutRows has to refill it whenever the number of rows
    // or a height changes.
    std::vector<int> tops_;
    int height_ = 0;
};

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
    // A stacked layout shows the first page added to it, so the list starts out on the progress
    // page.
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

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    rows_ = new SaleRows([this](std::size_t i) { open(i); }, nullptr);
    scroll_->setWidget(rows_);
    // Has to follow setWidget, which switches this property on for the widget it receives.
    rows_->setAutoFillBackground(false);  // the screen's background shows between the cards
    stack_->addWidget(scroll_);
}

void ShiftSalesList::rebuild() {
    // The catalogue names customers; the list follows it.
    watch(salesCatalogProvider);
    // generation_ is 0 only before the first load, so this branch starts loading once; a shift
    // that turns out to have no sales does not load again at each rebuild.
    if (!loading_ && failure_.isEmpty() && sales_.empty() && generation_ == 0) {
        reload();
        return;
    }
    // A later rebuild, such as after a catalogue change, makes the rows anew from the data already
    // held. During a load or on the error page it changes nothing.
    if (!loading_ && failure_.isEmpty()) showList();
}

QWidget* ShiftSalesList::rows() const { return rows_; }
std::size_t ShiftSalesList::rowCount() const { return rows_->count(); }

QRect ShiftSalesList::rowRect(std::size_t index) const {
    return index < rows_->count() ? rows_->tileRect(index) : QRect();
}

QStringList ShiftSalesList::elidedTexts(std::size_t index) const {
    return index < rows_->count() ? rows_->cutTexts(index) : QStringList();
}

// Whole texts in the order painted, with the total last; empty ones are left out, and an index
// past the end gives an empty list.
QStringList ShiftSalesList::rowTexts(std::size_t index) const {
    if (index >= rows_->count()) return {};
    const SaleRow& r = rows_->row(index);
    QStringList out{r.title, r.detail};
    if (!r.discount.isEmpty()) out << r.discount;
    if (!r.status.isEmpty()) out << r.status;
    return out << r.total;
}

void ShiftSalesList::reload() { load().ignore(); }

async::Future<void> ShiftSalesList::load() {
    // Each load keeps its own number. If load 1 is still waiting when load 2 starts, it later
    // finds 1 against 2 and leaves without touching anything.
    const int generation = ++generation_;
    loading_ = true;
    failure_.clear();
    stack_->setCurrentWidget(progress_);
    state::ProviderContainer* c = container();
    if (!c) co_return;
    const std::shared_ptr<SalesRepository> repository = c->read(salesRepositoryProvider);
    // Both calls are made before the first await, so the request for the returns does not wait for
    // the answer about the sales.
    async::Future<std::vector<ShiftSale>> sales = repository->fetchShiftSales({companyId_, businessUnitId_}, shiftId_);
    async::Future<std::vector<TicketReturn>> returns =
        repository->fetchShiftReturns({companyId_, businessUnitId_}, shiftId_);
    std::exception_ptr failure;
    // The results stay local until both have arrived; a failure of the second fetch thus never
    // leaves new sales beside old returns.
    std::vector<ShiftSale> loadedSales;
    std::vector<TicketReturn> loadedReturns;
    try {
        loadedSales = co_await async::whileAlive(this, sales);
        loadedReturns = co_await async::whileAlive(this, returns);
    } catch (...) {
        // Kept for later, so that the generation check below covers failures as well: an outdated
        // load must not bring up the error page over a newer one.
        failure = std::current_exception();
    }
    // Comes before loading_ is cleared, because that flag now belongs to the newer load.
    if (generation != generation_) co_return;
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

// The rows of the loaded sales with their return states.
static std::vector<SaleRow> rowsOf(const std::vector<ShiftSale>& sales, const std::vector<TicketReturn>& returns,
                                   const SalesCatalog& catalog) {
    std::vector<SaleRow> rows;
    rows.reserve(sales.size());
    // One row for each sale, in the same order; this is what lets a row's index serve as an index
    // into sales_.
    for (const ShiftSale& sale : sales) rows.push_back(rowOf(sale, SaleReturnState(sale.ticket, returns), catalog));
    return rows;
}

void ShiftSalesList::showList() {
    if (sales_.empty()) {
        rows_->setRows({});
        stack_->setCurrentWidget(empty_);
        return;
    }
    // Until the catalogue has a value an empty one takes its place, and customers without buyer
    // data appear by their code.
    const auto* catalogValue = container() ? container()->read(salesCatalogProvider).value() : nullptr;
    rows_->setRows(rowsOf(sales_, returns_, catalogValue ? *catalogValue : SalesCatalog{}));
    stack_->setCurrentWidget(scroll_);
}

async::Future<void> ShiftSalesList::refreshReturns() {
    state::ProviderContainer* c = container();
    // A running load fetches the returns itself, so a refresh beside it would add nothing.
    if (!c || loading_) co_return;
    // Read but not raised: a refresh does not outdate a load, while a load started during the wait
    // outdates this refresh.
    const int generation = generation_;
    std::vector<TicketReturn> loaded;
    try {
        loaded = co_await async::whileAlive(
            this, c->read(salesRepositoryProvider)->fetchShiftReturns({companyId_, businessUnitId_}, shiftId_));
    } catch (...) {
        // The list keeps what it showed; the sheet checks a sale's returns again when it opens.
        co_return;
    }
    if (generation != generation_ || loading_) co_return;
    returns_ = std::move(loaded);
    const auto* catalogValue = container() ? container()->read(salesCatalogProvider).value() : nullptr;
    // sales_ has not changed since the rows were made, so they still match by index and can be
    // updated without switching the page.
    rows_->updateRows(rowsOf(sales_, returns_, catalogValue ? *catalogValue : SalesCatalog{}));
}

ReturnSheet* ShiftSalesList::open(std::size_t index) {
    if (index >= sales_.size() || !container()) return nullptr;
    // Permissions that are not loaded yet count as no right to return; the sheet still opens,
    // without the choice of what to return.
    const auto* permissions = container()->read(currentOperatorPermissionsProvider).value();
    const auto* catalogValue = container()->read(salesCatalogProvider).value();
    // The sheet takes the sale, its return state and the catalogue by value, so a reload that
    // replaces sales_ while it is open does not pull them away.
    auto* sheet = new ReturnSheet(sales_[index], SaleReturnState(sales_[index].ticket, returns_),
                                  permissions && permissions->canVoidInvoices,
                                  catalogValue ? *catalogValue : SalesCatalog{}, shiftId_);
    // Every close loads the returns again: a return recorded just now, one whose wait ran
    // out, or another till's, is then counted before the next one.
    openReturnSheet(ui::OverlayHost::of(this), sheet).onComplete(async::whileAlive(this, [this](const auto&) {
        refreshReturns().ignore();
    }));
    return sheet;
}

}  // namespace tolv
