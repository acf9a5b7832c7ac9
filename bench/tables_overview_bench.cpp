// The tables overview's card grid at 200 tables, offscreen, in the light look with the
// application's style sheet: the first paint of the grid, as the cards paint it now
// (their texts painted) and as it was (a style sheet per label); one order change as the
// overview used to take it (every card built again) and as it takes it now (only the
// changed table's card builds again), each until the window has repainted. The goals:
// first paint under 30 ms, one order change under 8 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "core/theme/app_colors.h"
#include "features/home/presentation/tables_screen.h"
#include "platform/ui/icons.h"
#include "platform/ui/max_extent_grid.h"

namespace {

using namespace tolv;

constexpr int kTables = 200;

Ticket order(int table, double total) {
    Ticket t;
    t.id = QString::number(table);
    t.tableId = t.id;
    t.operatorName = QStringLiteral("Arta Hoxha");
    TicketLine l;
    l.unitPrice = total;
    l.qty = 1;
    t.lines.push_back(l);
    return t;
}

// The card as it was: a layout of labels, each with its own style sheet, over the
// painted frame. Kept here to measure the first paint against it.
class LabelledCard : public QWidget {
public:
    LabelledCard(const ZoneTable& table, const Ticket* order) : occupied_(order != nullptr) {
        const bool smart = AppColors::isSmart();
        const QColor accent = smart ? (occupied_ ? AppColors::accent() : AppColors::textPrimary()) : AppColors::accent();
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        auto* header = new QHBoxLayout;
        header->addWidget(new ui::Icon(smart || !occupied_ ? QStringLiteral("table_restaurant") : QStringLiteral("groups"),
                                       smart ? 22 : 26, smart || occupied_ ? accent : AppColors::textMuted()));
        header->addWidget(label(table.name, AppColors::textPrimary(),
                                smart ? QStringLiteral("font-size: 30px; font-weight: 800;")
                                      : QStringLiteral("font-size: 20px; font-weight: 700;")),
                          1);
        column->addLayout(header);
        column->addStretch(1);
        const QString status = order ? order->operatorName + QStringLiteral(" · ") + QString::number(order->total(), 'f', 0)
                                     : QStringLiteral("Free");
        auto* line = label(status, order ? (smart ? AppColors::accentText() : AppColors::accent())
                                         : (smart ? AppColors::successText() : AppColors::textMuted()),
                           QStringLiteral("font-size: 14px; font-weight: 600;"));
        if (smart && !order) {
            line->setText(QStringLiteral("● ") + status);
            line->setStyleSheet(line->styleSheet() +
                                QStringLiteral("background: #EAF7EE; border-radius: 10px; padding: 2px 10px;"));
            column->addWidget(line, 0, Qt::AlignHCenter);
        } else {
            column->addWidget(line);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool smart = AppColors::isSmart();
        const double radius = smart ? 16 : 12;
        if (smart) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 14));
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -2, 0), radius, radius);
        }
        p.setBrush(occupied_ ? AppColors::accentSoft() : AppColors::surface());
        p.setPen(QPen(occupied_ ? AppColors::cardBorder() : AppColors::border(), smart ? 1.2 : 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -3), radius, radius);
    }

private:
    static QLabel* label(const QString& text, const QColor& colour, const QString& css) {
        auto* l = new QLabel(text);
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(colour)) + css);
        return l;
    }
    bool occupied_;
};

struct Room {
    QWidget window;
    QScrollArea* scroll = new QScrollArea(&window);
    std::vector<ZoneTable> tables;
    std::vector<Ticket> orders;  // every other table has one

    Room() {
        AppColors::apply(AppThemeId::smart);
        AppTheme::apply(*qApp, AppThemeId::smart);
        for (int i = 0; i < kTables; ++i) {
            tables.push_back({QString::number(i), QStringLiteral("S%1").arg(i + 1)});
            orders.push_back(order(i, 10 + i));
        }
        (new QVBoxLayout(&window))->addWidget(scroll);
        scroll->setWidgetResizable(true);
        window.resize(1280, 720);
        window.show();
    }

    const Ticket* orderOf(int i) const { return i % 2 ? nullptr : &orders[size_t(i)]; }

    // What the overview builds for a zone's cards.
    void buildGrid(bool labelled = false) {
        auto* grid = new QWidget;
        ui::GridOptions o;
        o.maxExtent = 300;
        o.spacing = 14;
        o.aspectRatio = 1.6;
        auto* layout = new ui::MaxExtentGridLayout(o, grid);
        layout->setContentsMargins(16, 16, 16, 16);
        for (int i = 0; i < kTables; ++i)
            layout->addWidget(labelled ? static_cast<QWidget*>(new LabelledCard(tables[size_t(i)], orderOf(i)))
                                       : new TableCard(tables[size_t(i)], orderOf(i), false));
        delete scroll->takeWidget();
        scroll->setWidget(grid);
    }
    void paint() {
        window.repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_TablesFirstPaint200(benchmark::State& state) {
    Room room;
    for (auto _ : state) {
        room.buildGrid();
        room.paint();
    }
}
BENCHMARK(BM_TablesFirstPaint200)->Unit(benchmark::kMillisecond);

void BM_TablesFirstPaint200_StyleSheetPerLabel(benchmark::State& state) {
    Room room;
    for (auto _ : state) {
        room.buildGrid(true);
        room.paint();
    }
}
BENCHMARK(BM_TablesFirstPaint200_StyleSheetPerLabel)->Unit(benchmark::kMillisecond);

void BM_TablesOrderChange200_EveryCardAgain(benchmark::State& state) {
    Room room;
    room.buildGrid();
    room.paint();
    int n = 0;
    for (auto _ : state) {
        room.orders[0] = order(0, 20 + n++ % 50);
        room.buildGrid();
        room.paint();
    }
}
BENCHMARK(BM_TablesOrderChange200_EveryCardAgain)->Unit(benchmark::kMillisecond);

void BM_TablesOrderChange200_OnlyItsCard(benchmark::State& state) {
    Room room;
    room.buildGrid();
    room.paint();
    const QList<TableCard*> cards = room.scroll->widget()->findChildren<TableCard*>();
    int n = 0;
    int rebuilt = 0;
    for (auto _ : state) {
        room.orders[0] = order(0, 20 + n++ % 50);
        // The overview hands every card its table's facts; only the changed one builds.
        for (int i = 0; i < kTables; ++i) rebuilt += cards[i]->setState(room.orderOf(i), false) ? 1 : 0;
        room.paint();
    }
    if (rebuilt != int(state.iterations())) state.SkipWithError("a card that did not change was built again");
}
BENCHMARK(BM_TablesOrderChange200_OnlyItsCard)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
