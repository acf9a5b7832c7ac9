#include <gtest/gtest.h>

#include <cmath>

#include "features/floor_plan/presentation/plan_zoom.h"

using namespace tolv;

// Zooming holds the point under the fingers, stays within the limits, and the content is
// never dragged past its edges; content smaller than the window sits in its middle.
TEST(PlanZoom, ZoomAndPanStayInsideTheLimitsAndEdges) {
    struct Case {
        QSizeF viewport, content;
        double minZoom, maxZoom;
        QPointF at;
        double factor;
        QPointF pan;
        double zoom;
        QPointF offset;
        bool holds = false;  // the content point under `at` stays there (no edge in the way)
    } cases[] = {
        {{400, 800}, {1000, 800}, 0.4, 4, {200, 400}, 1, {0, 0}, 1, {-300, 0}},       // opens on the middle
        {{400, 800}, {1000, 800}, 0.4, 4, {200, 400}, 1, {5000, 0}, 1, {0, 0}},       // left edge
        {{400, 800}, {1000, 800}, 0.4, 4, {200, 400}, 1, {-5000, 0}, 1, {-600, 0}},   // right edge
        {{400, 800}, {1000, 800}, 0.4, 4, {200, 400}, 0.01, {0, 0}, 0.4, {0, 240}},   // smaller: centred
        {{1000, 700}, {1000, 700}, 1, 4, {500, 350}, 100, {0, 0}, 4, {-1500, -1050}, true}, // at most 4
        {{1000, 700}, {1000, 700}, 1, 4, {0, 0}, 2, {0, 0}, 2, {0, 0}, true},
        {{1000, 700}, {1000, 700}, 1, 4, {500, 350}, 2, {600, -900}, 2, {0, -700}},
    };
    for (const auto& c : cases) {
        PlanZoom z(c.minZoom, c.maxZoom);
        z.setSizes(c.viewport, c.content);
        z.centre();
        const QPointF held = z.toContent(c.at);
        z.zoomAt(c.at, c.factor);
        if (c.holds) {
            EXPECT_NEAR((z.toContent(c.at) - held).manhattanLength(), 0, 1e-9);
        }
        z.panBy(c.pan);
        EXPECT_DOUBLE_EQ(z.zoom(), c.zoom);
        EXPECT_NEAR(z.offset().x(), c.offset.x(), 1e-9) << c.factor << " " << c.pan.x();
        EXPECT_NEAR(z.offset().y(), c.offset.y(), 1e-9) << c.factor << " " << c.pan.y();
    }
}

TEST(PlanZoom, APressThatTravelsIsADragNotATap) {
    PlanZoom z(1, 4);
    z.setSizes({100, 100}, {100, 100});
    z.press({10, 10});
    EXPECT_FALSE(z.move({14, 13}));
    EXPECT_TRUE(z.release()) << "within the slop";
    z.press({10, 10});
    z.move({30, 10});
    EXPECT_FALSE(z.release());
    EXPECT_FALSE(z.release()) << "no press, no tap";
}

TEST(PlanZoom, ZoomedPlansAreDrawnFinerInQuarterOctaveSteps) {
    const QSizeF room(1280, 720);
    struct Case {
        double zoom, dpr, scale;
    };
    for (const Case c : {Case{1, 1, 1}, Case{0.5, 1, 1}, Case{2, 1, 2}, Case{2.1, 1, std::pow(2, 1.25)},
                         Case{1.05, 1, std::pow(2, 0.25)}, Case{3, 1, std::pow(2, 1.75)}, Case{4, 1, std::sqrt(12e6 / (1280.0 * 720))}})
        EXPECT_NEAR(planRenderScale(c.zoom, room, c.dpr), c.scale, 1e-9) << c.zoom;
    // However far it zooms, one cache of the content stays within the budget.
    for (const double zoom : {2.0, 3.0, 4.0})
        for (const double dpr : {1.0, 2.0}) {
            const double s = planRenderScale(zoom, QSizeF(1920, 1080), dpr) * dpr;
            EXPECT_LE(1920 * 1080 * s * s, kPlanCacheMaxPixels * 1.0001);
            EXPECT_GE(planRenderScale(zoom, QSizeF(1920, 1080), dpr), 1);
        }
    EXPECT_NEAR(planRenderScale(4, QSizeF(400, 300), 1), 4, 1e-9);
}
