#include "platform/router/router.h"

#include <QLabel>
#include <QStackedLayout>
#include <stdexcept>

namespace router {
namespace {

QString describeCurrent() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QWidget* standardPage(const QString& objectName, const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// --- RouterView

RouterView::RouterView(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
}

void RouterView::pushPage(QWidget* page) {
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
}

void RouterView::removePage(QWidget* page) {
    if (!page) return;
    stack_->removeWidget(page);
    page->hide();
    page->deleteLater();
    if (stack_->count() > 0) stack_->setCurrentIndex(stack_->count() - 1);
}

QWidget* RouterView::currentPage() const { return stack_->currentWidget(); }

int RouterView::count() const { return stack_->count(); }

// --- Router

Router::Router(RouterConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {
    patterns_.reserve(config_.routes.size());
    for (const auto& r : config_.routes) patterns_.emplace_back(r.path);
    view_ = new RouterView;
    if (config_.refresh) refreshId_ = config_.refresh->addListener([this] { refresh(); });
    go(config_.initialLocation);
}

Router::~Router() {
    if (config_.refresh) config_.refresh->removeListener(refreshId_);
    delete view_.data();
}

QString Router::location() const { return stack_.empty() ? QString() : stack_.back().location; }

QWidget* Router::currentPage() const { return stack_.empty() ? nullptr : stack_.back().page.data(); }

Router::PageKind Router::currentKind() const { return stack_.empty() ? PageKind::NotFound : stack_.back().kind; }

QString Router::errorText() const { return stack_.empty() ? QString() : stack_.back().error; }

Router::Resolved Router::resolve(const QString& location) const {
    Resolved r;
    QString current = location;
    int redirects = 0;
    while (config_.redirect) {
        std::optional<QString> next;
        try {
            next = config_.redirect(pathOf(current));
        } catch (...) {
            r.location = location;
            r.kind = PageKind::Error;
            r.error = QStringLiteral("Navigation to %1 failed: the redirect failed: %2").arg(current, describeCurrent());
            return r;
        }
        if (!next || *next == current || *next == pathOf(current)) break;
        if (++redirects > config_.redirectLimit) {
            r.location = location;
            r.kind = PageKind::Error;
            r.error = QStringLiteral("Navigation to %1 failed: redirect loop (more than %2 redirects)")
                          .arg(location)
                          .arg(config_.redirectLimit);
            return r;
        }
        current = *next;
    }
    r.location = current;
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        if (auto m = patterns_[i].match(current)) {
            r.route = &config_.routes[i];
            r.match = std::move(m);
            return r;
        }
    }
    r.kind = PageKind::NotFound;
    return r;
}

Router::Entry Router::makeEntry(const Resolved& r) {
    Entry e;
    e.location = r.location;
    e.kind = r.kind;
    e.error = r.error;
    if (r.kind == PageKind::Route) {
        QWidget* page = nullptr;
        try {
            page = r.route->page ? r.route->page(*r.match) : nullptr;
            if (!page) e.error = QStringLiteral("The page of %1 could not be made").arg(r.location);
        } catch (...) {
            e.error = QStringLiteral("The page of %1 could not be made: %2").arg(r.location, describeCurrent());
        }
        if (page) {
            e.page = page;
            return e;
        }
        e.kind = PageKind::Error;
    }
    if (e.kind == PageKind::NotFound) {
        e.page = config_.notFoundPage ? config_.notFoundPage(r.location)
                                      : standardPage(QStringLiteral("routerNotFoundPage"),
                                                     QStringLiteral("Page not found: %1").arg(r.location));
    } else {
        e.page = config_.errorPage ? config_.errorPage(r.location, e.error)
                                   : standardPage(QStringLiteral("routerErrorPage"), e.error);
    }
    return e;
}

void Router::go(const QString& location) { navigate(Op::Go, location); }
void Router::push(const QString& location) { navigate(Op::Push, location); }
void Router::replace(const QString& location) { navigate(Op::Replace, location); }

void Router::navigate(Op op, const QString& target) {
    // A page factory or guard that navigates waits for the navigation under way.
    if (busy_) {
        queued_.push_back([this, op, target] { navigate(op, target); });
        return;
    }
    busy_ = true;
    apply(op, resolve(target));
    busy_ = false;
    emit locationChanged(location());
    runQueued();
}

void Router::apply(Op op, const Resolved& r) {
    Entry e = makeEntry(r);
    if (op == Op::Go) {
        for (auto& old : stack_) view_->removePage(old.page);
        stack_.clear();
    } else if (op == Op::Replace && !stack_.empty()) {
        view_->removePage(stack_.back().page);
        stack_.pop_back();
    }
    if (e.page) view_->pushPage(e.page);
    stack_.push_back(std::move(e));
}

bool Router::pop() {
    if (busy_) {
        if (!canPop()) return false;
        queued_.push_back([this] { pop(); });
        return true;
    }
    if (!canPop()) return false;
    busy_ = true;
    view_->removePage(stack_.back().page);
    stack_.pop_back();
    busy_ = false;
    emit locationChanged(location());
    guardTop();
    runQueued();
    return true;
}

void Router::refresh() {
    if (busy_) {
        queued_.push_back([this] { refresh(); });
        return;
    }
    guardTop();
    runQueued();
}

void Router::guardTop() {
    if (stack_.empty()) return;
    busy_ = true;
    const Entry& top = stack_.back();
    const Resolved r = resolve(top.location);
    const bool stay = r.location == top.location && r.kind == top.kind;  // the guard lets it be
    if (!stay) apply(Op::Go, r);
    busy_ = false;
    if (!stay) emit locationChanged(location());
}

void Router::runQueued() {
    while (!queued_.empty() && !busy_) {
        auto next = std::move(queued_.front());
        queued_.erase(queued_.begin());
        next();
    }
}

}  // namespace router
