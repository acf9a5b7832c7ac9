// The returns screen's list of a busy shift: 2,000 sales, offscreen, in the light look
// with the application's style sheet, from the loaded sales to the painted window: as
// the list paints its rows now, and as it built them before (a card of labels, each
// with its own style sheet, per sale). The goal: under 30 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "core/functions/callables.h"
#include "core/theme/app_colors.h"
#include "features/fiscal_queue/data/fiscal_queue_repository.h"
#include "features/returns/presentation/shift_sales_list.h"
#include "features/sales/application/sales_catalog_provider.h"
#include "features/sales/application/sales_repository_provider.h"
#include "features/sales/data/sales_repository.h"
#include "platform/async/event_loop.h"
#include "platform/net/http_client.h"
#include "platform/prefs/preferences.h"
#include "platform/state/consumer_widget.h"
#include "platform/state/provider_container.h"
#include "platform/store/store.h"
#include "platform/ui/icons.h"

namespace {

using namespace tolv;

// Must stay a multiple of 500, because Shift writes whole batches of 500 and then waits for
// exactly this many sales. With 2100 it would write 2500 and the two counts would differ.
constexpr int kSales = 2000;

// Runs posted work on the calling thread until the future is ready. There is no timeout, so a
// future that never completes blocks the benchmark here.
template <class T>
const async::Stored<T>& wait(const async::Future<T>& f) {
    while (!f.isReady()) async::drainPosted();
    return f.value();
}

// The list as it was: a card of labels per sale.
QWidget* labelledTile(const ShiftSale& sale) {
    // The tile starts without a parent. The caller must put it in a layout that belongs to a
    // widget, which then owns it along with its labels.
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("saleTile"));
    // The selectors name saleTile, so the border and radius stay on the card and don't spread to
    // the labels inside it. This sheet and the four set on the labels below are parsed for every
    // sale, which is a cost this variant is meant to show.
    tile->setStyleSheet(QStringLiteral("#saleTile { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                       "#saleTile QLabel { background: transparent; }")
                            .arg(AppColors::css(AppColors::surface()), AppColors::css(AppColors::border())));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 10, 10, 10);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    auto* title = new QLabel(sale.ticket.label, tile);
    title->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(AppColors::css(AppColors::textPrimary())));
    left->addWidget(title);
    auto* detail = new QLabel(QStringLiteral("%1 items · Cash").arg(sale.ticket.lines.size()), tile);
    detail->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppColors::css(AppColors::textMuted())));
    left->addWidget(detail);
    // Stretch 1 gives the text column all the spare width and pushes the total and the chevron to
    // the right edge.
    row->addLayout(left, 1);
    auto* total = new QLabel(QString::number(sale.ticket.total(), 'f', 2), tile);
    total->setStyleSheet(
        QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(AppColors::css(AppColors::textPrimary())));
    row->addWidget(total);
    auto* chevron = new QLabel(QStringLiteral("chevron_right"), tile);
    // The label's text is an icon name, which the icon font draws as a symbol. The style sheet set
    // next changes only the colour, so this font stays in force.
    chevron->setFont(ui::iconFont(22));
    chevron->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::textMuted())));
    row->addWidget(chevron);
    return tile;
}

// The lines of every invoice: 2 * 1.5 + 1 * 2.0 gives 5.00 before any other rule of the ticket
// applies.
store::List twoLines() {
    return {store::Map{{"itemCode", "ESP"}, {"description", "Espresso"}, {"unitPrice", 1.5}, {"qty", 2}},
            store::Map{{"itemCode", "TEA"}, {"description", "Tea"}, {"unitPrice", 2.0}, {"qty", 1}}};
}

// Member order matters, since destruction runs backwards: the window goes before the container it
// points to, then the repository and the database, and the folder holding their files is removed
// last.
struct Shift {
    QTemporaryDir dir;
    store::Database db{dir.filePath("store.db")};
    std::shared_ptr<prefs::Preferences> prefs = std::make_shared<prefs::Preferences>(dir.filePath("prefs.json"));
    std::shared_ptr<SalesRepository> repo;
    std::unique_ptr<state::ProviderContainer> container;
    std::unique_ptr<state::ProviderScope> window;
    // Not owned here. The window owns the list from setChild on, so this pointer dangles once the
    // window is given another child.
    ShiftSalesList* list = nullptr;

    Shift() {
        // The look is applied before any widget exists, so the list is built and measured in its
        // final colours and style. It uses qApp, so the application object must be created before
        // a Shift.
        AppColors::apply(AppThemeId::smart);
        AppTheme::apply(*qApp, AppThemeId::smart);
        for (int start = 0; start < kSales; start += 500) {
            store::WriteBatch b = db.batch();
            for (int i = start; i < start + 500; ++i)
                b.set(db.doc(QStringLiteral("companies/co1/businessUnits/bu1/invoices/I%1").arg(i, 5, 10, QChar('0'))),
                      {{"shiftId", "sh1"}, {"label", QStringLiteral("Invoice %1").arg(i)}, {"lines", twoLines()},
                       {"paymentMethod", "cash"}});
            // Each batch is committed before the next is filled, so all four are stored by the
            // time the list loads.
            wait(b.commit());
        }
        Callables::Options o;
        o.region = "europe-west8";
        o.baseUrl = "http://127.0.0.1:9";
        o.http = std::make_shared<net::HttpClient>();
        repo = std::make_shared<SalesRepository>(SalesRepository::Dependencies{
            .database = db,
            .callables = Callables::create(o),
            .fiscalQueue = std::make_shared<FiscalQueueRepository>(prefs),
            .afterNonFiscal = [](const auto&) {},
            .afterFiscal = [](const QString&, const store::Map&, const QJsonObject&) {},
        });
        // The list gets the repository above and an empty catalogue, so no catalogue is loaded
        // from the store in this benchmark.
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            salesRepositoryProvider.overrideWithValue(repo),
            salesCatalogProvider.overrideWith([](state::Ref&) {
                return async::Stream<SalesCatalog>([](async::Handlers<SalesCatalog> h) {
                    // The value is posted instead of being delivered inside the subscribe call, so
                    // the subscriber has its subscription before data arrives. The handlers are
                    // captured by copy because the lambda runs after this function has returned.
                    async::post([h] {
                        if (h.onData) h.onData(SalesCatalog{});
                    });
                    return async::Subscription([] {});
                });
            }),
        });
        // Lets the posted catalogue arrive before the window is built, which keeps that change out
        // of the timed loops.
        wait(container->future(salesCatalogProvider));
        window = std::make_unique<state::ProviderScope>(container.get());
        window->resize(1280, 720);
        list = new ShiftSalesList("co1", "bu1", "sh1");
        window->setChild(list);
        window->show();
        // Waits for both conditions: not loading could also be true before the load has begun,
        // while the count shows that the sales have arrived.
        list->reload();
        while (list->isLoading() || list->sales().size() != kSales) async::drainPosted();
    }
    // repaint draws at once, without waiting for an event loop. No loop runs between iterations,
    // so objects handed to deleteLater are deleted here; otherwise they would pile up and their
    // cost would go uncounted.
    void paint() {
        window->repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_ShiftSales2000_PaintedRows(benchmark::State& state) {
    Shift shift;
    for (auto _ : state) {
        // Only showing the sales is timed, since the store is read once in the constructor.
        shift.list->scheduleRebuild();  // the loaded sales shown again, as a load ends
        shift.list->rebuildNow();
        shift.paint();
    }
    // Guards the figure: a list that showed fewer rows would look fast, so the run is reported as
    // an error.
    if (shift.list->rowCount() != kSales) state.SkipWithError("wrong row count");
}
BENCHMARK(BM_ShiftSales2000_PaintedRows)->Unit(benchmark::kMillisecond);

void BM_ShiftSales2000_WidgetPerSale(benchmark::State& state) {
    Shift shift;
    const std::vector<ShiftSale> sales = shift.list->sales();  // the list goes with the window's next child
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    shift.window->setChild(scroll);
    for (auto _ : state) {
        // The page is filled before it joins the scroll area, so the tiles are not laid out in a
        // visible window one by one.
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        for (const ShiftSale& sale : sales) column->addWidget(labelledTile(sale));
        column->addStretch(1);
        // takeWidget hands ownership back, so the old page must be deleted here. On the first pass
        // it returns null and the delete does nothing; later passes include tearing down the
        // previous 2,000 tiles.
        delete scroll->takeWidget();
        scroll->setWidget(page);
        shift.paint();
    }
}
BENCHMARK(BM_ShiftSales2000_WidgetPerSale)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin when constructed. It
    // replaces any value already in the environment, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
