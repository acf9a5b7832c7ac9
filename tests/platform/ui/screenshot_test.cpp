// Renders a sample page in both sample palettes. With TOLV_UI_SCREENSHOT_DIR set the
// images are written there for a person to look at; the checks hold either way.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>

#include "platform/ui/app_bar.h"
#include "platform/ui/bottom_sheet.h"
#include "platform/ui/dialog.h"
#include "platform/ui/card.h"
#include "platform/ui/centered_scroll_column.h"
#include "platform/ui/circular_progress.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/icons.h"
#include "platform/ui/max_extent_grid.h"
#include "platform/ui/painting.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/transient_bar.h"
#include "platform/ui/widgets.h"
#include "tests/platform/ui/ui_fixture.h"

namespace {

using namespace std::chrono_literals;

// A stand-in for the call-to-action button: gradient box with a shadow, filled button
// on it with a transparent fill.
QWidget* ctaLike(bool light) {
    // In the dark look neither gradient nor shadow is set, and the filled button shows its own
    // accent fill.
    ui::BoxDecoration d;
    d.radius = 12;
    if (light) {
        d.gradient = ui::ColourStops{{0, QColor(0xFF, 0x8A, 0x3D)}, {1, QColor(0xF0, 0x60, 0x1A)}};
        d.shadow = ui::BoxShadow{QColor(0xF2, 0x6B, 0x1D, 77), QPointF(0, 4), 10, 0};
    }
    auto* box = new ui::DecoratedBox(d);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(box->contentsMargins());
    auto* b = ui::button("Create Invoice", "filled");
    // The icon is given its colour here, when it is made: white to stand on the gradient, onAccent
    // on the plain accent fill.
    b->setIcon(ui::icon("account_balance_wallet", 20, light ? Qt::white : ui::currentPalette().onAccent));
    // The button's own fill would cover the gradient, so it is made transparent and the box behind
    // shows through.
    if (light) b->setStyleSheet("background: transparent; color: white; font-size: 16px; font-weight: 800;");
    layout->addWidget(b);
    return box;
}

// Builds the page without a parent; the caller's layout takes it over. The flag only picks the
// look of the call-to-action box. Other colours come from the theme in force, so the theme must be
// applied before this is called.
QWidget* samplePage(bool light) {
    auto* page = new QWidget;
    // A plain child widget does not paint its own background by default; this makes the page fill
    // itself with its palette's window colour.
    page->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(page);
    // Without margins the bar reaches the window's corner, where the test samples it at (5, 5).
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new ui::AppBar("Tables");
    auto* badge = new ui::IconButton("cloud_sync", "Pending fiscalization: 2");
    badge->setBadgeCount(2);
    bar->addAction(badge);
    bar->addAction(new ui::IconButton("link_off", "Unpair this device"));
    bar->addAction(new ui::IconButton("receipt_long", "Receipts"));
    outer->addWidget(bar);
    auto* tabs = new ui::TabStrip;
    for (const char* t : {"Ticket 1", "Ticket 2", "Ticket 3"}) tabs->addTab(t);
    outer->addWidget(tabs);

    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);
    auto* column = new ui::CenteredScrollColumn(420, 24);
    column->addWidget(ui::label("Set up this device", "headlineSmall"), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* card = new ui::Card(24);
    auto* company = new QComboBox;
    company->addItems({"Beach Bar Durres", "Other company"});
    card->addWidget(ui::label("Company", "fieldLabel"));
    card->addWidget(company);
    auto* password = new QLineEdit;
    password->setPlaceholderText("Business unit password");
    password->setEchoMode(QLineEdit::Password);
    password->addAction(ui::icon("visibility", 20, ui::currentPalette().textSecondary), QLineEdit::TrailingPosition);
    card->addWidget(password);
    // This row has no parent yet. Its chips get one when the card's column adopts the layout
    // further down.
    auto* chips = new QHBoxLayout;
    chips->addWidget(ui::chip("Kitchen", true));
    chips->addWidget(ui::chip("Bar"));
    chips->addStretch(1);
    card->column()->addLayout(chips);
    card->addWidget(ui::button("Connect", "filled"));
    card->addWidget(ui::button("Cancel", "outlined"));
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(ui::button("Retry now", "text"));
    textRow->addWidget(ui::button("Discard", "text", "error"));
    textRow->addStretch(1);
    textRow->addWidget(new ui::CircularProgress(20, 2));
    card->column()->addLayout(textRow);
    card->addWidget(ui::divider());
    auto* progress = new ui::CircularProgress(36, 4);
    // A fixed value gives this one the same arc in every picture; the smaller one above is left
    // without a value.
    progress->setValue(0.66);
    card->addWidget(progress);
    column->addWidget(card);
    column->addSpacing(16);
    column->addWidget(ctaLike(light));
    body->addWidget(column, 1);

    auto* grid = new ui::MaxExtentGrid({120, 10});
    for (int i = 1; i <= 8; ++i) {
        auto* tile = new ui::Card(8);
        // Odd tiles get the table icon and even ones the deck, so T1, T3, T5 and T7 share one
        // picture.
        auto* icon = new ui::Icon(i % 2 ? "table_restaurant" : "deck", 32, ui::currentPalette().accent);
        tile->addWidget(icon);
        // Qt finds the item by its widget, so the alignment can only be set once the icon is in
        // the layout.
        tile->column()->setAlignment(icon, Qt::AlignCenter);
        tile->addWidget(ui::label(QStringLiteral("T%1").arg(i), "titleMedium"));
        grid->addTile(tile);
    }
    auto* gridBox = new QVBoxLayout;
    // The right margin doubles as a sampling spot: in a window 1100 wide, x = 1095 falls inside
    // these 16 pixels and shows bare page background.
    gridBox->setContentsMargins(16, 16, 16, 16);
    gridBox->addWidget(grid);
    // Takes up the spare height, so the tiles stay at the top.
    gridBox->addStretch(1);
    body->addLayout(gridBox, 1);
    return page;
}

TEST(Screenshots, SamplePageInBothPalettes) {
    const QString dir = qEnvironmentVariable("TOLV_UI_SCREENSHOT_DIR");
    struct Look {
        const char* name;
        ui::Palette palette;
        ui::ThemeMetrics metrics;
    };
    // The dark look keeps the default measures, so the pair covers both unset and explicitly set
    // ones.
    const Look looks[] = {{"dark", uitest::darkPalette(), {}},
                          {"light", uitest::lightPalette(), uitest::lightMetrics()}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        async::ManualScheduler clock;  // outlives the window and the bar's timer
        // Locals go in reverse order: the window first, then this scope, then the clock, so a
        // timer still held by the bar never meets a dead scheduler.
        async::ScopedScheduler scoped(clock);
        // Has to come before samplePage(), which reads the current palette while it creates its
        // icons.
        ui::applyTheme(*qApp, look.palette, look.metrics);
        QWidget window;
        window.resize(1100, 760);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The name is wrapped in std::string because comparing two const char pointers would
        // compare addresses, not text.
        layout->addWidget(samplePage(std::string(look.name) == "light"));
        auto* host = ui::OverlayHost::install(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ui::showTransientBar(host, {.text = "Sent to kitchen/bar", .actionLabel = "Undo"});
        // Grabbing earlier could catch the bar halfway through its slide and make the picture
        // differ from run to run.
        ASSERT_TRUE(uitest::waitForAnimations(&window));
        const QImage shot = window.grab().toImage();
        EXPECT_EQ(shot.pixelColor(window.width() - 5, window.height() / 2), look.palette.background);
        EXPECT_EQ(shot.pixelColor(5, 5), look.palette.topBar);
        // The same page under a sheet with a confirmation dialog on top of it.
        auto* sheetBody = new QWidget;
        auto* sheetLayout = new QVBoxLayout(sheetBody);
        sheetLayout->setContentsMargins(24, 20, 24, 24);
        sheetLayout->addWidget(ui::label("Pending fiscalization", "titleMedium"));
        sheetLayout->addWidget(ui::label("These will fiscalize automatically once this device is back online.", "muted"));
        sheetLayout->addWidget(ui::divider());
        sheetLayout->addWidget(ui::label("Table 4 invoice", "labelLarge"));
        // The sheet is opened before the dialog so that the dialog ends up above it.
        auto sheet = ui::showBottomSheet(host, sheetBody);
        auto dialog = ui::confirm(host, "Discard this fiscalization?",
                                  "Table 4 invoice\n\nIt will be removed from the queue and will NOT be sent for "
                                  "fiscalization.",
                                  "Cancel", "Discard", "error");
        ASSERT_TRUE(uitest::waitForAnimations(&window));
        const QImage modal = window.grab().toImage();
        // The + 1 turns this into "not lighter": the dark bar is nearly black already, and a scrim
        // may leave its rounded grey unchanged.
        EXPECT_LT(qGray(modal.pixel(window.width() - 5, 5)), qGray(shot.pixel(window.width() - 5, 5)) + 1);
        // Compares the same margin pixel in both grabs, (1095, 380), where no page content can
        // cause a difference.
        EXPECT_NE(modal.pixel(window.width() - 5, window.height() / 2), shot.pixel(window.width() - 5, window.height() / 2))
            << "the scrim lies over the page";
        if (!dir.isEmpty()) {
            // Creates missing parent directories too, and does nothing harmful if the directory
            // exists.
            QDir().mkpath(dir);
            // Each look gets its own pair of names, such as sample_dark.png and
            // sample_dark_modal.png. A failed write fails the test, but the remaining images are
            // still tried.
            EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("sample_%1.png").arg(look.name))));
            EXPECT_TRUE(modal.save(QDir(dir).filePath(QStringLiteral("sample_%1_modal.png").arg(look.name))));
        }
    }
}

}  // namespace
