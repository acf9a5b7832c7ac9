/*
 * Checks that a theme reaches real widgets, mostly by grabbing them and comparing one pixel with a
 * palette colour. The window tests start from the dark theme set by the fixture, add widgets to
 * its layout and call settle() before reading, since restyling and layout may still be queued. The
 * tests at the end need no shown window: they look for style sheet warnings, the mapping to
 * QPalette, and the fallback of unset measures.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "platform/ui/app_bar.h"
#include "platform/ui/card.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/widgets.h"
#include "tests/platform/ui/ui_fixture.h"

namespace {

using uitest::darkPalette;
using uitest::lightMetrics;
using uitest::lightPalette;
using uitest::WindowTest;

// Collects Qt's warnings for a scope (style sheet parse errors arrive this way).
class WarningCatcher {
public:
    // The message handler is global to the process, so the earlier one is remembered and put back
    // by the destructor.
    WarningCatcher() { previous_ = qInstallMessageHandler(&WarningCatcher::handle); }
    ~WarningCatcher() { qInstallMessageHandler(previous_); }
    // Qt calls the handler as a plain function with no object attached, so the list is static. It
    // outlives each catcher, and a test has to clear it before use.
    static QStringList& messages() {
        static QStringList m;
        return m;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& msg) {
        // Warnings and anything more severe are kept; debug and info messages are dropped. Nothing
        // is passed on to the earlier handler while a catcher lives.
        if (type != QtDebugMsg && type != QtInfoMsg) messages().append(msg);
    }
    QtMessageHandler previous_;
};

// Treats widget coordinates as image coordinates, which holds at a device pixel ratio of 1.
QColor centrePixel(QWidget* w) { return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2); }

TEST_F(WindowTest, SwitchingThePaletteRestylesAButtonAlreadyOnScreen) {
    auto* filled = ui::button("Connect", "filled");
    auto* text = ui::button("Retry now", "text");
    window->layout()->addWidget(filled);
    window->layout()->addWidget(text);
    settle();
    // The label is far from the centre row's ends: sample near the left edge.
    const auto fill = [](QWidget* w) { return w->grab().toImage().pixelColor(8, w->height() / 2); };
    EXPECT_EQ(fill(filled), darkPalette().accent);
    // A text button has no fill to sample, so its colour is read from its palette.
    EXPECT_EQ(text->palette().color(QPalette::ButtonText), darkPalette().accent);

    // The same two buttons are kept across the switch; making new ones would only show that
    // creation picks up the theme.
    ui::applyTheme(*qApp, lightPalette(), lightMetrics());
    settle();
    EXPECT_EQ(fill(filled), lightPalette().accent) << "the live button took the new palette";
    EXPECT_EQ(text->palette().color(QPalette::ButtonText), lightPalette().accent);
    EXPECT_EQ(window->palette().color(QPalette::Window), lightPalette().background);
    EXPECT_EQ(ui::currentPalette().accent, lightPalette().accent);
}

TEST_F(WindowTest, MetricsShapeButtonsAndInputs) {
    struct Case {
        ui::ThemeMetrics metrics;
        int height;
    };
    ui::ThemeMetrics tall;
    tall.buttonMinHeight = 50;
    // 46 is the default minimum height, and the second case raises it to 50.
    const Case cases[] = {{ui::ThemeMetrics{}, 46}, {tall, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        ui::applyTheme(*qApp, darkPalette(), c.metrics);
        auto* filled = ui::button("Create Invoice", "filled");
        auto* outlined = ui::button("Cancel", "outlined");
        window->layout()->addWidget(filled);
        window->layout()->addWidget(outlined);
        settle();
        EXPECT_EQ(filled->height(), c.height);
        EXPECT_EQ(outlined->height(), c.height);
        // Doubling the left margin stands for both sides, so this relies on the layout's margins
        // being equal.
        EXPECT_EQ(filled->width(), window->width() - 2 * window->layout()->contentsMargins().left())
            << "filled buttons take the full width";
        // Deleting a widget also takes it out of its layout, so the next case measures only its
        // own buttons.
        delete filled;
        delete outlined;
    }
}

TEST_F(WindowTest, FocusedInputShowsTheAccentBorderAndErrorsTheErrorBorder) {
    auto* field = new QLineEdit;
    field->setMinimumWidth(300);
    window->layout()->addWidget(field);
    settle();
    // Row 0 at half width lies on the top border. The lambda grabs anew on every call, so it
    // follows the field's current state.
    const auto border = [field] { return field->grab().toImage().pixelColor(field->width() / 2, 0); };
    // The field has neither text nor placeholder, so nothing but the fill is at its centre.
    EXPECT_EQ(centrePixel(field), darkPalette().surfaceHigh) << "inputs are filled";
    EXPECT_EQ(border(), darkPalette().border);
    field->setFocus();
    settle();
    EXPECT_EQ(border(), darkPalette().accent);
    // Focus leaves the field first, so the error colour is checked without the focus border
    // competing with it.
    pageButton->setFocus();
    ui::setError(field, true);
    settle();
    EXPECT_EQ(border(), darkPalette().error);
}

TEST_F(WindowTest, ToneAndVariantPickTheirColours) {
    struct Case {
        const char* variant;
        const char* tone;
        QColor fill;
    };
    const Case cases[] = {
        {"filled", "", darkPalette().accent},
        {"filled", "error", darkPalette().error},
        {"filled", "success", darkPalette().success},
        {"outlined", "", darkPalette().background},  // no fill of its own in the dark theme
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + "/" + c.tone);
        auto* b = ui::button("Unpair", c.variant, c.tone);
        window->layout()->addWidget(b);
        settle();
        // The window is grabbed rather than the button, so whatever lies behind an unfilled button
        // shows through. That is how the outlined case comes to read the page background. Column 8
        // stays left of the label.
        EXPECT_EQ(window->grab(b->geometry()).toImage().pixelColor(8, b->height() / 2), c.fill);
        delete b;
    }
}

TEST_F(WindowTest, ChipsCardsAndAppBarsFollowTheTheme) {
    ui::applyTheme(*qApp, lightPalette(), lightMetrics());
    auto* chipOff = ui::chip("Bar");
    auto* chipOn = ui::chip("Kitchen", true);
    auto* card = new ui::Card;
    card->setMinimumHeight(60);
    auto* bar = new ui::AppBar("Tables");
    auto* badge = new ui::IconButton("cloud_sync", "Pending fiscalization: 2");
    bar->addAction(badge);
    // The casts give the braced list one element type; the loop could not deduce it from mixed
    // pointer types.
    for (QWidget* w : {static_cast<QWidget*>(chipOff), static_cast<QWidget*>(chipOn), static_cast<QWidget*>(card),
                       static_cast<QWidget*>(bar)})
        window->layout()->addWidget(w);
    settle();
    const auto p = lightPalette();
    EXPECT_EQ(window->grab(chipOn->geometry()).toImage().pixelColor(10, chipOn->height() / 2), p.accent);
    // Counts near-white pixels. The accent behind the label has a grey of about 141, well under
    // 240, so the fill itself adds nothing.
    const auto whiteInk = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) > 240;
        return n;
    };
    EXPECT_GT(whiteInk(chipOn->grab().toImage()), 10) << "the selected label is white";
    EXPECT_EQ(window->grab(chipOff->geometry()).toImage().pixelColor(10, chipOff->height() / 2), p.surface);
    EXPECT_EQ(centrePixel(card), p.surface);
    // A plain card is edged with border, not with the palette's cardBorder, which differs in the
    // light theme.
    EXPECT_EQ(card->grab().toImage().pixelColor(card->width() / 2, 0), p.border);
    EXPECT_EQ(centrePixel(bar), p.topBar);
    EXPECT_EQ(bar->titleLabel()->palette().color(QPalette::WindowText), p.onTopBar);
    // ExtraBold is 800, the title weight set in lightMetrics().
    EXPECT_EQ(bar->titleLabel()->font().weight(), QFont::ExtraBold);
    EXPECT_EQ(badge->palette().color(QPalette::WindowText), p.onTopBar) << "icons in the bar use its foreground";
}

TEST(Theme, TheGeneratedSheetParsesCleanlyForEveryWidgetKind) {
    WarningCatcher catcher;
    // Drops whatever an earlier catcher may have left in the shared list.
    WarningCatcher::messages().clear();
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    // The element type is spelled out because the pointers have different types. The layout then
    // makes root the owner of all of them.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui::button("a", "filled"), ui::button("b", "outlined", "error"), ui::button("c", "text", "info"),
             ui::chip("d"), ui::label("e", "headlineSmall"), ui::divider(), ui::divider(true), new QLineEdit,
             new QComboBox, new QProgressBar, new ui::TabStrip, new ui::Card, new ui::AppBar("f")})
        layout->addWidget(w);
    for (const auto& [p, m] : {std::pair{darkPalette(), ui::ThemeMetrics{}}, {lightPalette(), lightMetrics()}}) {
        ui::applyTheme(&root, p, m);
        // Rendering makes Qt polish the widgets and work through the sheet even though root is
        // never shown.
        root.grab();
    }
    EXPECT_TRUE(WarningCatcher::messages().isEmpty()) << WarningCatcher::messages().join("\n").toStdString();
}

TEST(Theme, QPaletteCarriesTheColourRoles) {
    const auto p = lightPalette();
    const QPalette q = ui::makeQPalette(p);
    EXPECT_EQ(q.color(QPalette::Window), p.background);
    EXPECT_EQ(q.color(QPalette::WindowText), p.textPrimary);
    EXPECT_EQ(q.color(QPalette::Base), p.surfaceHigh);
    EXPECT_EQ(q.color(QPalette::Highlight), p.accent);
    EXPECT_EQ(q.color(QPalette::HighlightedText), p.onAccent);
    EXPECT_EQ(q.color(QPalette::PlaceholderText), p.textMuted);
    // Disabled text has a colour group of its own, so it is asked for explicitly; the checks above
    // read the default group.
    EXPECT_EQ(q.color(QPalette::Disabled, QPalette::Text), p.textMuted);
}

TEST(Theme, UnsetMeasuresFallBackToPaletteRoles) {
    const auto p = darkPalette();
    // resolve() returns a copy with the gaps filled: the default measures name no bar colour, so
    // the palette's surfaceHigh is used.
    const ui::ThemeMetrics dark = ui::ThemeMetrics{}.resolve(p);
    EXPECT_EQ(dark.barBackground, p.surfaceHigh);
    EXPECT_EQ(dark.barText, p.textPrimary);
    EXPECT_EQ(dark.inputBorder, p.border);
    EXPECT_EQ(dark.progress, p.accent);
    const ui::ThemeMetrics light = lightMetrics().resolve(lightPalette());
    EXPECT_EQ(light.barBackground, lightPalette().inverseSurface) << "a set measure is kept";
    EXPECT_EQ(light.barText, QColor(Qt::white));
}

}  // namespace
