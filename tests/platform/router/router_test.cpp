/*
 * Checks how router::RoutePattern matches locations and how router::Router handles its page stack,
 * redirects and refresh signal. Test pages are labels whose text names the pattern and parameter
 * that built them, so the widget alone shows which route was taken. The redirect function acts as
 * a guard: it runs at construction, on navigation, on a refresh and when a pop uncovers a page.
 * Discarded pages go through Qt's deferred deletion, so a test must deliver those events before it
 * checks that a page is gone.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <memory>
#include <stdexcept>

#include "platform/router/router.h"

namespace {

// A page that shows where it came from: "pattern|param".
QWidget* labelPage(const router::RouteMatch& m) {
    auto* label = new QLabel(m.pattern + "|" + m.param("id"));
    // The shared name lets findChildren() pick out these pages among the view's other widgets.
    label->setObjectName("page");
    return label;
}

// Gives a null string when the current page is not a label, so a comparison fails instead of
// crashing.
QString shown(const router::Router& r) {
    auto* label = qobject_cast<QLabel*>(r.currentPage());
    return label ? label->text() : QString();
}

// Delivers only the pending deletions, at once and without an event loop.
void deleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

router::RouterConfig plainConfig() {
    router::RouterConfig c;
    for (const char* path : {"/", "/a", "/b", "/c", "/login", "/home", "/home/item/:id"})
        c.routes.push_back({path, labelPage});
    return c;
}

}  // namespace

TEST(RoutePattern, MatchesSegmentsAndExtractsTheParameter) {
    struct Case {
        const char* pattern;
        const char* location;
        bool matches;
        const char* param;
    };
    // In "/home/table/t%2F7%20b" the encoded slash must not split the segment: the location is
    // divided first and decoded afterwards, which gives "t/7 b". Decoding first would give one
    // segment too many and no match. A trailing slash is tolerated, but a missing leading one is
    // not.
    const Case cases[] = {
        {"/", "/", true, ""},
        {"/", "/?from=x", true, ""},
        {"/home", "/home", true, ""},
        {"/home", "/home/", true, ""},
        {"/home", "/homes", false, ""},
        {"/home", "/home/returns", false, ""},
        {"/home", "home", false, ""},
        {"/home/table/:tableId", "/home/table/42", true, "42"},
        {"/home/table/:tableId", "/home/table/42?seat=3#x", true, "42"},
        {"/home/table/:tableId", "/home/table/t%2F7%20b", true, "t/7 b"},
        {"/home/table/:tableId", "/home/table", false, ""},
        {"/home/table/:tableId", "/home/table/1/2", false, ""},
        {"/home/table/:tableId", "/home/tables/1", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.location);
        const auto m = router::RoutePattern(c.pattern).match(c.location);
        // Stops the test on a mismatch, before the match is dereferenced below.
        ASSERT_EQ(m.has_value(), c.matches);
        if (m) {
            // For a pattern without a parameter the lookup yields an empty string, which is what
            // those cases expect.
            EXPECT_EQ(m->param("tableId"), c.param);
            EXPECT_EQ(m->location, c.location);
            EXPECT_EQ(m->path, router::pathOf(c.location));
        }
    }
    const auto withQuery = router::RoutePattern("/home").match("/home?seat=3&x=%20y");
    ASSERT_TRUE(withQuery);
    EXPECT_EQ(withQuery->query.queryItemValue("seat"), "3");

    // The constructor rejects a second parameter, a parameter without a name and a pattern without
    // a leading slash, so a bad route shows up at setup and not during navigation.
    EXPECT_THROW(router::RoutePattern("/a/:x/:y"), std::invalid_argument);
    EXPECT_THROW(router::RoutePattern("/a/:"), std::invalid_argument);
    EXPECT_THROW(router::RoutePattern("a"), std::invalid_argument);
}

TEST(Router, StackOperationsShowOnlyTheTopPage) {
    router::Router r(plainConfig());
    // Attached after construction, so the initial "/" is not among the recorded changes.
    QSignalSpy changes(&r, &router::Router::locationChanged);
    EXPECT_EQ(r.location(), "/");
    EXPECT_FALSE(r.canPop());

    r.push("/a");
    r.push("/home/item/7?tab=2");
    EXPECT_EQ(r.depth(), 3);
    EXPECT_EQ(r.location(), "/home/item/7?tab=2");
    EXPECT_EQ(shown(r), "/home/item/:id|7");
    // A child widget counts as visible only when its parents are shown, so without this the sum
    // below would be 0.
    r.view()->show();
    int visible = 0;
    // Adds 1 for each visible page; three are on the stack, and only the top one may count.
    for (auto* page : r.view()->findChildren<QWidget*>("page")) visible += page->isVisible();
    EXPECT_EQ(visible, 1);

    // A QPointer turns null when its widget is deleted, which is how the test sees that a replaced
    // or popped page was really freed.
    QPointer<QWidget> replaced = r.currentPage();
    r.replace("/b");
    EXPECT_EQ(r.depth(), 3);
    EXPECT_EQ(r.location(), "/b");

    QPointer<QWidget> popped = r.currentPage();
    EXPECT_TRUE(r.pop());
    EXPECT_EQ(r.location(), "/a");
    deleteLaterNow();
    EXPECT_TRUE(replaced.isNull());
    EXPECT_TRUE(popped.isNull());

    QPointer<QWidget> first = r.view()->findChildren<QWidget*>("page").first();
    // go() discards the stack of "/" and "/a" instead of covering it, so one page is left in the
    // view.
    r.go("/c");
    deleteLaterNow();
    EXPECT_EQ(r.depth(), 1);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(r.view()->count(), 1);

    // Popping the last page does nothing.
    QPointer<QWidget> last = r.currentPage();
    EXPECT_FALSE(r.pop());
    deleteLaterNow();
    EXPECT_FALSE(last.isNull());
    EXPECT_EQ(r.location(), "/c");

    QStringList seen;
    for (const auto& args : changes) seen << args.at(0).toString();
    // Each operation reports once, a pop reports the page it uncovers, and the refused pop after
    // "/c" reports nothing.
    EXPECT_EQ(seen, QStringList({"/a", "/home/item/7?tab=2", "/b", "/a", "/c"}));
}

TEST(Router, UnmatchedLocationsAndFailingFactoriesShowStandardPages) {
    auto config = plainConfig();
    // A factory that throws must not bring down the navigation: the router catches the exception
    // and carries its message into errorText().
    config.routes.push_back({"/broken", [](const router::RouteMatch&) -> QWidget* {
                                 throw std::runtime_error("no data");
                             }});
    router::Router r(std::move(config));

    r.push("/nowhere?x=1");
    EXPECT_EQ(r.currentKind(), router::Router::PageKind::NotFound);
    // The unmatched location is kept with its query, and the page sits on the stack like any
    // other, so the user can go back.
    EXPECT_EQ(r.location(), "/nowhere?x=1");
    EXPECT_EQ(r.currentPage()->objectName(), "routerNotFoundPage");
    EXPECT_TRUE(r.canPop());

    r.replace("/broken");
    EXPECT_EQ(r.currentKind(), router::Router::PageKind::Error);
    EXPECT_TRUE(r.errorText().contains("no data"));
}

TEST(Router, FollowsAtMostFiveRedirectsInARow) {
    // "/r0" redirects to "/r1" and so on, up to "/rN" which stays.
    for (int chain : {5, 6}) {
        SCOPED_TRACE(chain);
        router::RouterConfig config;
        config.routes.push_back({"/", labelPage});
        for (int i = 0; i <= chain; ++i) config.routes.push_back({QString("/r%1").arg(i), labelPage});
        int calls = 0;
        config.redirect = [&](const QString& path) -> std::optional<QString> {
            ++calls;
            // "/r3" gives 3. For "/" nothing is left after mid(2) and toInt() gives 0, so the
            // startsWith() test is what keeps "/" from being redirected.
            const int n = path.mid(2).toInt();
            if (path.startsWith("/r") && n < chain) return QString("/r%1").arg(n + 1);
            return std::nullopt;
        };
        router::Router r(std::move(config));
        // The constructor has already run the guard for "/", so the count starts again for go()
        // alone.
        calls = 0;
        r.go("/r0");
        // With a chain of 5 the guard redirects five times, from "/r0" to "/r5", and its sixth
        // call lets the location stand.
        if (chain == 5) {
            EXPECT_EQ(r.location(), "/r5");
            EXPECT_EQ(r.currentKind(), router::Router::PageKind::Route);
        } else {
            EXPECT_EQ(r.currentKind(), router::Router::PageKind::Error);
            EXPECT_TRUE(r.errorText().contains("redirect loop"));
            EXPECT_TRUE(shown(r).contains("redirect loop"));
            // With a chain of 6 the sixth call still asks for a redirect, to "/r6". That is one
            // more than allowed, so the router stops there without a seventh call.
            EXPECT_EQ(calls, 6);
        }
    }

    // A guard that bounces between two locations forever ends on the error page.
    auto config = plainConfig();
    config.redirect = [](const QString& path) -> std::optional<QString> {
        if (path == "/a") return QString("/b");
        if (path == "/b") return QString("/a");
        return std::nullopt;
    };
    router::Router r(std::move(config));
    r.go("/a");
    EXPECT_EQ(r.currentKind(), router::Router::PageKind::Error);
    EXPECT_TRUE(r.errorText().contains("redirect loop"));
}

TEST(Router, RefreshRerunsTheGuardAgainstTheCurrentLocation) {
    bool signedIn = false;
    int guardRuns = 0;
    auto refresh = std::make_shared<router::Listenable>();
    auto config = plainConfig();
    config.refresh = refresh;
    config.redirect = [&](const QString& path) -> std::optional<QString> {
        ++guardRuns;
        if (!signedIn) return path == "/login" ? std::nullopt : std::optional<QString>("/login");
        if (path == "/login" || path == "/") return QString("/home");
        return std::nullopt;
    };
    router::Router r(std::move(config));
    // The guard already applies to the initial location, so a signed-out start never rests on "/".
    EXPECT_EQ(r.location(), "/login");

    refresh->notifyListeners();  // nothing changed: the page stays
    EXPECT_EQ(r.location(), "/login");
    QPointer<QWidget> loginPage = r.currentPage();
    EXPECT_FALSE(loginPage.isNull());

    signedIn = true;
    refresh->notifyListeners();
    EXPECT_EQ(r.location(), "/home");
    r.push("/home/item/9");
    EXPECT_EQ(r.location(), "/home/item/9");

    // Signing out deep in the stack lands on the sign-in page alone.
    signedIn = false;
    refresh->notifyListeners();
    EXPECT_EQ(r.location(), "/login");
    // "/home" and the item page are both gone, so going back cannot reveal them.
    EXPECT_EQ(r.depth(), 1);

    // The guard also runs for the page uncovered by a pop.
    signedIn = true;
    // From "/login" this leads to "/home", so the push that follows makes a stack of "/home" and
    // "/a".
    refresh->notifyListeners();
    r.push("/a");
    // No notification follows this change, so the pop is the only thing that can run the guard.
    // The counter is cleared to count those runs alone.
    signedIn = false;
    guardRuns = 0;
    EXPECT_TRUE(r.pop());
    EXPECT_EQ(guardRuns, 2);  // "/home" redirects, "/login" stays
    EXPECT_EQ(r.location(), "/login");
}

TEST(Router, RefreshDuringANavigationWaitsForIt) {
    auto refresh = std::make_shared<router::Listenable>();
    bool toB = false;
    int nested = 0;
    auto config = plainConfig();
    config.refresh = refresh;
    config.redirect = [&](const QString& path) -> std::optional<QString> {
        // Reading state inside the guard may fire the refresh signal (a provider listener).
        if (path == "/a" && nested++ == 0) {
            toB = true;
            refresh->notifyListeners();
        }
        if (toB && path == "/a") return QString("/b");
        return std::nullopt;
    };
    router::Router r(std::move(config));
    // The guard sets toB and fires the signal while this navigation is still under way, then
    // redirects "/a" to "/b". The postponed refresh finds "/b", which stands, and must not add a
    // second page.
    r.go("/a");
    EXPECT_EQ(r.location(), "/b");
    EXPECT_EQ(r.depth(), 1);
}
