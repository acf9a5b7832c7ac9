/*
 * Finds the provider container for a widget and reruns its rebuild() when watched providers
 * change. Requests set pending_ and post one callback; that callback, rebuildNow() or a show event
 * then calls runRebuild(). During a rebuild, watch() moves or adds subscriptions to nextSubs_,
 * which afterwards replaces subs_.
 */
#include "platform/state/consumer_widget.h"

#include <QDebug>
#include <QEvent>
#include <QVBoxLayout>

#include "platform/async/event_loop.h"

namespace state {
namespace {

constexpr const char* kContainerProperty = "_tolv_provider_container";

}  // namespace

void bindContainer(QWidget* w, ProviderContainer* c) {
    w->setProperty(kContainerProperty, QVariant::fromValue(static_cast<void*>(c)));
}

ProviderContainer* containerOf(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property(kContainerProperty);
        // A bound null pointer is still a valid property, so it ends the search and hides
        // containers further up.
        if (v.isValid()) return static_cast<ProviderContainer*>(v.value<void*>());
    }
    return nullptr;
}

// --- ProviderScope

ProviderScope::ProviderScope(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), container_(container) {
    bindContainer(this, container);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ProviderScope::setChild(QWidget* child) {
    if (child_ == child) return;
    // The QPointer is already null if the child was destroyed elsewhere, so nothing is deleted
    // twice.
    delete child_.data();
    child_ = child;
    if (child) layout()->addWidget(child);
}

// --- ConsumerWidget

ConsumerWidget::ConsumerWidget(QWidget* parent) : QWidget(parent) { scheduleRebuild(); }

ConsumerWidget::~ConsumerWidget() = default;

void ConsumerWidget::setContainer(ProviderContainer* c) {
    // Passing null returns the widget to its ancestors' container.
    if (explicit_ == c) return;
    explicit_ = c;
    scheduleRebuild();
}

ProviderContainer* ConsumerWidget::container() const { return explicit_ ? explicit_ : containerOf(this); }

ProviderContainer& ConsumerWidget::requireContainer() const {
    auto* c = container();
    if (!c) throw std::logic_error("ConsumerWidget has no provider container (no ProviderScope above it)");
    return *c;
}

void ConsumerWidget::scheduleRebuild() {
    if (pending_) return;
    pending_ = true;
    async::post(async::whileAlive(this, [this] {
        // A show or rebuildNow() may have done the work since the post.
        if (pending_) runRebuild();
    }));
}

void ConsumerWidget::rebuildNow() {
    if (pending_) runRebuild();
}

void ConsumerWidget::runRebuild() {
    // Cleared before rebuild() so that a change arriving during it can schedule another run.
    pending_ = false;
    auto* c = container();
    waitingForContainer_ = !c;
    if (!c) return;  // not placed below a scope yet; a parent change or show asks again
    if (c != subscribedTo_) {
        // Subscriptions are keyed by provider alone, so watch() would reuse the old container's if
        // they stayed.
        subs_.clear();
        subscribedTo_ = c;
    }
    rebuilding_ = true;
    nextSubs_.clear();
    try {
        // A throw is logged and stops here. Providers watched before it stay subscribed, so a
        // change in one tries again.
        rebuild();
    } catch (const std::exception& e) {
        qWarning().noquote() << metaObject()->className() << "rebuild failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << metaObject()->className() << "rebuild failed";
    }
    rebuilding_ = false;
    // Providers no longer watched are dropped here.
    subs_.swap(nextSubs_);
    // If the last build watched A and B and this one A and C, A was moved across and C added; B is
    // what remains to be destroyed here.
    nextSubs_.clear();
}

bool ConsumerWidget::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::ParentChange:
        if (waitingForContainer_ || (!explicit_ && containerOf(this) != subscribedTo_)) scheduleRebuild();
        break;
    case QEvent::Show:
        // Qt sends ParentChange only to the widget that moved, not its descendants, so one whose
        // ancestor was placed in a scope finds its container here.
        if (pending_ || waitingForContainer_) runRebuild();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

}  // namespace state
