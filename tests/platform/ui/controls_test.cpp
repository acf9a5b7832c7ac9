/*
 * Checks the grid, scroll column, icon button, progress ring and tab strip by giving each known
 * sizes or input and comparing exact numbers or pixels. The grid tests need no window: one calls
 * the geometry function directly, the other lays out real tiles. The rest use the window fixture,
 * add the control to its layout and call settle() before measuring or sending keys. Positions are
 * mapped to window or viewport coordinates first, because the controls sit inside other widgets.
 */
#include <QScrollBar>
#include <QSignalSpy>

#include "platform/ui/centered_scroll_column.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/max_extent_grid.h"
#include "platform/ui/tab_strip.h"
#include "tests/platform/ui/ui_fixture.h"

namespace {

using uitest::WindowTest;

// The column count is the width divided by tile extent plus spacing, rounded up, and at least one.
// For 1000 wide, 1000 / 208 = 4.8 gives 5 columns, and 7 tiles then fill 2 rows. At 416 the
// division is exactly 2, while one more pixel gives 3.
TEST(MaxExtentGrid, ColumnsAndTilesFromTheWidth) {
    struct Case {
        double width;
        // In the order used below: largest tile width, column gap, row gap, width-to-height ratio,
        // fixed tile height. A row gap of -1 takes the column gap, and a fixed height of 0 leaves
        // the height to the ratio, as in 141 / 1.4.
        ui::GridOptions options;
        int count;
        int columns;
        double tileWidth;
        double tileHeight;
        double height;
    };
    const Case cases[] = {
        // As many columns as needed to keep tiles at most 200 wide.
        {1000, {200, 8, -1, 1, 0}, 7, 5, (1000 - 4 * 8) / 5.0, (1000 - 4 * 8) / 5.0, 2 * 193.6 + 8},
        {416, {200, 8, -1, 1, 0}, 3, 2, 204, 204, 2 * 204 + 8},  // exactly two 200 tiles plus spacing fit
        {417, {200, 8, -1, 1, 0}, 3, 3, (417 - 16) / 3.0, (417 - 16) / 3.0, (417 - 16) / 3.0},
        {150, {200, 8, -1, 1, 0}, 2, 1, 150, 150, 308},  // narrower than one tile: one column
        {0, {200, 8, -1, 1, 0}, 2, 1, 0, 0, 8},
        {600, {140, 12, 6, 1.4, 0}, 8, 4, (600 - 36) / 4.0, (600 - 36) / 4.0 / 1.4, 2 * (141 / 1.4) + 6},
        {600, {140, 12, 20, 1, 72}, 5, 4, 141, 72, 2 * 72 + 20},  // fixed tile height
        {600, {140, 12, -1, 1, 0}, 0, 4, 141, 141, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.count << " tiles");
        const ui::GridGeometry g = ui::gridGeometry(c.width, c.count, c.options);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_NEAR(g.tileWidth, c.tileWidth, 1e-9);
        EXPECT_NEAR(g.tileHeight, c.tileHeight, 1e-9);
        // Height counts gaps only between rows, so two rows of zero-high tiles still give 8. With
        // no tiles it is 0, though columns and tile width are still worked out.
        EXPECT_NEAR(g.height, c.height, 1e-9);
    }
}

TEST(MaxExtentGrid, LaysTilesOutEdgeToEdgeWithoutOverlap) {
    ui::MaxExtentGrid grid({100, 10});
    std::vector<QWidget*> tiles;
    for (int i = 0; i < 7; ++i) {
        tiles.push_back(new QWidget);
        grid.addTile(tiles.back());
    }
    // The height must be asked for the same width the grid is given, or the rows would not match
    // the widget.
    grid.resize(333, grid.heightForWidth(333));
    grid.show();
    QCoreApplication::processEvents();
    // ceil(333 / 110) = 4 columns of (333 - 30) / 4 = 75.75.
    EXPECT_EQ(tiles[0]->geometry().left(), 0);
    // QRect::right() is the last pixel inside the rectangle, so 332 means the tile touches the
    // edge of a 333 wide grid. The other checks add 1 for the same reason.
    EXPECT_EQ(tiles[3]->geometry().right(), 332);
    EXPECT_EQ(tiles[4]->geometry().top(), tiles[0]->geometry().bottom() + 1 + 10);
    // The 303 pixels left for tiles do not divide by 4, so whole-pixel tile widths must differ.
    // The gaps may not absorb that difference.
    for (int i = 0; i + 1 < 4; ++i) EXPECT_EQ(tiles[i + 1]->x() - (tiles[i]->geometry().right() + 1), 10);
    // Two rows of 75.75 and a gap make 161.5, which is reported as 162 so that the last row is not
    // cut.
    EXPECT_EQ(grid.heightForWidth(333), 2 * 76 + 10);
}

TEST_F(WindowTest, CentredColumnIsCappedAndCentred) {
    auto* scroll = new ui::CenteredScrollColumn(420, 24);
    auto* content = new QWidget;
    content->setMinimumHeight(100);
    scroll->addWidget(content);
    window->layout()->addWidget(scroll);
    window->resize(1000, 600);
    settle();
    QWidget* column = scroll->columnWidget();
    EXPECT_EQ(column->width(), 420);
    const int left = column->mapTo(scroll->viewport(), QPoint(0, 0)).x();
    // One pixel of slack covers an odd remainder when the free space is halved.
    EXPECT_NEAR(left, (scroll->viewport()->width() - 420) / 2, 1);
    const int top = column->mapTo(scroll->viewport(), QPoint(0, 0)).y();
    EXPECT_NEAR(top + column->height() / 2, scroll->viewport()->height() / 2, 2) << "short content sits in the middle";

    // Narrower than the cap: the column takes the width less the inset, and scrolls.
    window->resize(300, 200);
    // Content taller than the 200 high window is what makes the scroll bar range grow above zero.
    content->setMinimumHeight(900);
    settle();
    // The 48 is the inset of 24 on both sides.
    EXPECT_EQ(column->width(), scroll->viewport()->width() - 48);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

TEST_F(WindowTest, IconButtonBadgeAndKeyboard) {
    auto* button = new ui::IconButton("cloud_sync", "Pending fiscalization: 3");
    window->layout()->addWidget(button);
    settle();
    EXPECT_EQ(button->toolTip(), "Pending fiscalization: 3");
    struct Case {
        int count;
        QString shown;
    };
    for (const Case& c : {Case{1, "1"}, Case{999, "999"}, Case{1000, "999+"}}) {
        button->setBadgeCount(c.count);
        EXPECT_EQ(button->badgeText(), c.shown);
    }
    // The badge left by the last case above has to be cleared before this grab, or both images
    // would show one.
    const QImage without = [&] { button->clearBadge(); return button->grab().toImage(); }();
    button->setBadgeCount(3);
    const QImage with = button->grab().toImage();
    EXPECT_NE(without, with);
    // The badge is painted in the accent colour.
    bool accent = false;
    // The match is exact, so at least one pixel must be pure accent, not blended at an edge. The
    // search stops at the first hit.
    for (int y = 0; y < with.height() && !accent; ++y)
        for (int x = 0; x < with.width() && !accent; ++x) accent = with.pixelColor(x, y) == ui::currentPalette().accent;
    EXPECT_TRUE(accent);

    QSignalSpy clicked(button, &QAbstractButton::clicked);
    button->setFocus();
    key(Qt::Key_Return);
    // The button releases itself a moment later, then clicks.
    ASSERT_TRUE(testsupport::waitUntil([&] { return clicked.count() == 1; }));
    key(Qt::Key_Space);
    // The spy keeps counting from the Return press, so 2 means Space added exactly one click.
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(WindowTest, CircularProgressSpinsOnlyWhileShownAndIndeterminate) {
    auto* spinner = new ui::CircularProgress(20, 2);
    window->layout()->addWidget(spinner);
    settle();
    EXPECT_EQ(spinner->size(), QSize(20, 20));
    EXPECT_TRUE(spinner->isSpinning());
    spinner->hide();
    EXPECT_FALSE(spinner->isSpinning());
    spinner->show();
    EXPECT_TRUE(spinner->isSpinning());
    // A set value makes the progress determinate, which stops the animation even though the widget
    // is still visible.
    spinner->setValue(0.25);
    EXPECT_FALSE(spinner->isSpinning());

    // A quarter: drawn from twelve o'clock to three, nothing on the left half.
    auto* ring = new ui::CircularProgress(40, 4);
    ring->setColour(QColor(0, 200, 0));
    ring->setValue(0.25);
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the image transparent where the ring draws nothing,
    // so alpha alone tells drawn from empty.
    ring->render(&img, {}, {}, QWidget::DrawChildren);
    // Both points lie about 18 from the centre, within a 4 wide stroke along the edge of a 40 wide
    // ring. They are roughly 36 and 73 degrees past twelve o'clock, inside the quarter.
    EXPECT_EQ(img.pixelColor(30, 5).green(), 200);
    EXPECT_EQ(img.pixelColor(37, 20 - 6).green(), 200);
    // Nine and six o'clock must be empty; the small alpha limit only allows for smoothing.
    EXPECT_LT(img.pixelColor(3, 20).alpha(), 10);
    EXPECT_LT(img.pixelColor(20, 37).alpha(), 10);
    // The ring was never given a parent, so nothing else deletes it.
    delete ring;
}

TEST_F(WindowTest, TabStripMovesWithArrowKeys) {
    auto* tabs = new ui::TabStrip;
    for (const char* t : {"Ticket 1", "Ticket 2", "Ticket 3"}) tabs->addTab(t);
    window->layout()->addWidget(tabs);
    settle();
    // Adding the first tab already moves the current index from -1 to 0. The spy starts afterwards
    // so that it counts only the key press and the click.
    QSignalSpy changed(tabs, &QTabBar::currentChanged);
    tabs->setFocus();
    key(Qt::Key_Right);
    EXPECT_EQ(tabs->currentIndex(), 1);
    clickAt(tabs->mapTo(window.get(), tabs->tabRect(2).center()));
    EXPECT_EQ(tabs->currentIndex(), 2);
    EXPECT_EQ(changed.count(), 2);
}

}  // namespace
