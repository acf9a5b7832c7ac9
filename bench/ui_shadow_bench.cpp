// Cost of painting blurred box shadows: the cached nine-patch path that every repaint
// takes, and the one-off blur behind it.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "platform/ui/painting.h"

namespace {

void BM_ShadowCached(benchmark::State& state) {
    QImage target(600, 200, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter p(&target);
    const QColor colour(0xF2, 0x6B, 0x1D, 77);
    for (auto _ : state) {
        ui::drawBoxShadow(p, QRectF(40, 40, 520, 50), 12, 10, colour, QPointF(0, 4));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShadowCached);

void BM_ShadowUncached(benchmark::State& state) {
    QImage target(600, 200, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter p(&target);
    int n = 0;
    for (auto _ : state) {
        // A new colour each time misses the cache: blur plus nine-patch.
        ui::drawBoxShadow(p, QRectF(40, 40, 520, 50), 12, state.range(0), QColor(0, 0, 0, 1 + (n++ % 254)),
                          QPointF(0, 4));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShadowUncached)->Arg(4)->Arg(10)->Arg(24);

void BM_BlurAlpha(benchmark::State& state) {
    const int side = int(state.range(0));
    QImage src(side, side, QImage::Format_ARGB32_Premultiplied);
    src.fill(Qt::transparent);
    {
        QPainter p(&src);
        p.fillRect(side / 4, side / 4, side / 2, side / 2, Qt::black);
    }
    for (auto _ : state) {
        QImage img = src;
        img.detach();
        ui::blurAlpha(img, 6);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_BlurAlpha)->Arg(64)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
