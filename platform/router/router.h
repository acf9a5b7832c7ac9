#pragma once
// The path router: a stack of pages, each made by the route whose path matches the
// location. A redirect hook (the guard) runs on every navigation and again whenever the
// refresh signal fires; at most redirectLimit redirects in a row are followed, then an
// error page says "redirect loop". Unmatched locations show a not-found page.
//
// The pages live in view(), a widget to place in the window; only the top page is
// visible. A popped or replaced page is hidden at once and deleted on a later loop turn
// (it may be the one whose button asked for the pop).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/router/listenable.h"
#include "platform/router/route_match.h"

class QStackedLayout;

namespace router {

using PageFactory = std::function<QWidget*(const RouteMatch&)>;
// Given the location's path (no query), the location to go to instead, or nothing to stay.
using RedirectHook = std::function<std::optional<QString>(const QString& path)>;

struct Route {
    QString path;  // "/home", "/home/table/:tableId"
    PageFactory page;
};

struct RouterConfig {
    std::vector<Route> routes;
    RedirectHook redirect;
    std::shared_ptr<Listenable> refresh;  // each notification re-runs the guard
    QString initialLocation = QStringLiteral("/");
    int redirectLimit = 5;
    // Optional replacements of the standard pages.
    std::function<QWidget*(const QString& location)> notFoundPage;
    std::function<QWidget*(const QString& location, const QString& message)> errorPage;
};

// The host of the pages: a stack showing its top widget.
class RouterView : public QWidget {
    Q_OBJECT
public:
    explicit RouterView(QWidget* parent = nullptr);
    void pushPage(QWidget* page);
    void removePage(QWidget* page);  // hides it and deletes it later
    QWidget* currentPage() const;
    int count() const;

private:
    QStackedLayout* stack_;
};

class Router : public QObject {
    Q_OBJECT
public:
    enum class PageKind { Route, NotFound, Error };

    // Throws std::invalid_argument for a malformed route path. Navigates to the initial
    // location at once.
    explicit Router(RouterConfig config, QObject* parent = nullptr);
    ~Router() override;

    RouterView* view() const { return view_; }

    void go(const QString& location);       // the stack becomes this one page
    void push(const QString& location);     // a page on top
    void replace(const QString& location);  // the top page swapped
    bool pop();                             // false (and nothing done) on the last page
    bool canPop() const { return stack_.size() > 1; }

    // Re-runs the guard for the top location; goes where it redirects.
    void refresh();

    QString location() const;  // the top page's location, query included
    int depth() const { return static_cast<int>(stack_.size()); }
    QWidget* currentPage() const;
    PageKind currentKind() const;
    QString errorText() const;  // of an error page on top; else empty

signals:
    void locationChanged(const QString& location);

private:
    struct Entry {
        QString location;
        PageKind kind = PageKind::Route;
        QString error;
        QPointer<QWidget> page;
    };
    struct Resolved {
        QString location;
        PageKind kind = PageKind::Route;
        QString error;
        const Route* route = nullptr;
        std::optional<RouteMatch> match;
    };
    enum class Op { Go, Push, Replace };

    Resolved resolve(const QString& location) const;
    Entry makeEntry(const Resolved& r);
    void navigate(Op op, const QString& location);
    void apply(Op op, const Resolved& r);
    void guardTop();
    void runQueued();

    RouterConfig config_;
    std::vector<RoutePattern> patterns_;
    QPointer<RouterView> view_;
    std::vector<Entry> stack_;
    Listenable::ListenerId refreshId_ = 0;
    bool busy_ = false;
    std::vector<std::function<void()>> queued_;
};

}  // namespace router
