/*
 * Works as a mark-then-settle engine over a graph of elements. A changed value marks its watchers
 * Dirty and whatever lies behind them Check, and puts them in stale_. When the outermost Batch
 * closes, settle() drains that queue, where refresh() rebuilds observed elements and retire()
 * frees the resources of unobserved ones, and then runs queued listener calls. Edges are stored on
 * both sides, in dependencies_ and dependants_, and rebuild() keeps the two in step. Code that
 * marks elements must hold a Batch, or nothing may trigger the settling.
 */
#include "platform/state/provider_container.h"

#include <QDebug>
#include <QLoggingCategory>

namespace state {
namespace {

Q_LOGGING_CATEGORY(lcState, "tolv.state", QtInfoMsg)

template <class T>
bool contains(const std::vector<T>& v, const T& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

template <class T>
void eraseOne(std::vector<T>& v, const T& x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) v.erase(it);
}

// Rethrows the exception being handled to find its type, so call it only inside a catch block;
// with no active exception, throw; ends the program.
QString describeCurrent() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

// --- ProviderSubscription

void ProviderSubscription::cancel() {
    if (auto l = listener_.lock()) detail::detachListener(*l);
    listener_.reset();
}

bool ProviderSubscription::isActive() const {
    auto l = listener_.lock();
    return l && l->element;
}

// --- ElementBase

namespace detail {

ElementBase::ElementBase(ProviderContainer& c, const ProviderBase& p)
    : container_(c), provider_(p), ref_(std::make_unique<Ref>(*this)) {}

ElementBase::~ElementBase() {
    // Subscriptions and queued calls can still hold these listeners, so clearing the pointer tells
    // them that the element is gone.
    for (auto& l : listeners_) l->element = nullptr;
}

void ElementBase::notifyChanged() {
    for (ElementBase* d : dependants_) {
        // A dependant in the middle of its build only needs another one when it has
        // already read this element's old value.
        if (d->building_ && !contains(d->dependencies_, static_cast<ElementBase*>(this))) continue;
        container_.markDirty(*d);
    }
}

void ElementBase::queueNotification(std::function<void()> fn) {
    if (container_.disposing_) return;
    container_.notifications_.push_back(std::move(fn));
}

}  // namespace detail

// --- Ref

void Ref::invalidate(const ProviderBase& p) { container().invalidate(p); }
void Ref::invalidate(const FamilyBase& f) { container().invalidate(f); }

void Ref::invalidateSelf() {
    auto& c = container();
    ProviderContainer::Batch batch(c);
    // Also works inside the provider's own build: the status is already Clean by then, so the mark
    // sticks and another build follows.
    c.markDirty(self_);
}

void Ref::onDispose(std::function<void()> fn) { self_.disposers_.push_back(std::move(fn)); }

ProviderContainer& Ref::container() { return self_.container(); }

const std::string& Ref::name() const { return self_.provider().name(); }

// --- ProviderContainer

ProviderContainer::ProviderContainer(std::vector<Override> overrides) {
    for (auto& o : overrides) {
        const void* target = o.target;
        // When two overrides name the same target, the later one wins.
        overrides_[target] = std::move(o);
    }
}

ProviderContainer::~ProviderContainer() {
    disposing_ = true;
    stale_.clear();
    notifications_.clear();
    // All resources are released before any element is destroyed, so a dispose callback can still
    // reach elements that exist. disposing_ keeps it from creating new ones or starting a settle.
    for (auto it = creationOrder_.rbegin(); it != creationOrder_.rend(); ++it) releaseResources(**it);
    for (auto it = creationOrder_.rbegin(); it != creationOrder_.rend(); ++it) {
        qCDebug(lcState) << "dispose" << (*it)->provider().name().c_str();
        elements_.erase(&(*it)->provider());
    }
    elements_.clear();
}

detail::ElementBase* ProviderContainer::find(const ProviderBase& p) const {
    auto it = elements_.find(&p);
    return it == elements_.end() ? nullptr : it->second.get();
}

bool ProviderContainer::exists(const ProviderBase& p) const { return find(p) != nullptr; }

int ProviderContainer::listenerCount(const ProviderBase& p) const {
    auto* e = find(p);
    return e ? static_cast<int>(e->listeners_.size()) : 0;
}

detail::ElementBase& ProviderContainer::elementFor(const ProviderBase& p) {
    if (auto* e = find(p)) return *e;
    if (disposing_) throw std::logic_error("provider '" + p.name() + "' read while its container is disposed");
    auto o = overrides_.find(&p);
    // An override of the single provider takes precedence over one of its family.
    if (o == overrides_.end() && p.family()) o = overrides_.find(p.family());
    std::unique_ptr<detail::ElementBase> made = o != overrides_.end() ? o->second.make(*this, p) : p.createElement(*this);
    auto& e = *made;
    // Registered before the first build, so that a factory that reaches itself finds this element
    // with building_ set and gets the circular dependency error instead of recursing.
    elements_.emplace(&p, std::move(made));
    qCDebug(lcState) << "create" << p.name().c_str() << (o != overrides_.end() ? "(overridden)" : "");
    Batch batch(*this);
    rebuild(e);
    e.created_ = true;
    // Appended after the build, so dependencies first created during it come earlier in the list.
    creationOrder_.push_back(&e);
    return e;
}

bool ProviderContainer::dependenciesUnchanged(detail::ElementBase& e) {
    using Status = detail::ElementBase::Status;
    if (e.status_ != Status::Check) return false;
    const auto deps = e.dependencies_;
    for (auto* d : deps) {
        refresh(*d);
        // A dependency whose value changed has marked e Dirty through notifyChanged(). Example: A
        // watches B and C, and both watch D. If D changes but B rebuilds to an equal value, A
        // stays Check; if C then differs, A turns Dirty and is rebuilt once.
        if (e.status_ == Status::Dirty) break;
    }
    if (e.status_ != Status::Check) return false;
    e.status_ = Status::Clean;
    return true;
}

void ProviderContainer::refresh(detail::ElementBase& e) {
    using Status = detail::ElementBase::Status;
    // Must come before the Clean test, because an element is already marked Clean while it builds.
    if (e.building_) throw CircularDependencyError("circular dependency on provider '" + e.provider().name() + "'");
    if (e.status_ == Status::Clean) return;
    if (dependenciesUnchanged(e)) return;
    rebuild(e);
}

void ProviderContainer::retire(detail::ElementBase& e) {
    if (dependenciesUnchanged(e)) return;
    // Stale and unobserved: its timers and subscriptions stop now, the factory runs on
    // the next read.
    releaseResources(e);
}

void ProviderContainer::rebuild(detail::ElementBase& e) {
    if (e.created_) qCDebug(lcState) << "rebuild" << e.provider().name().c_str();
    // Set before the factory runs, so that a change arriving during the build marks e again and is
    // not overwritten afterwards.
    e.status_ = detail::ElementBase::Status::Clean;
    releaseResources(e);
    e.oldDependencies_.swap(e.dependencies_);
    e.dependencies_.clear();
    e.building_ = true;
    try {
        e.runBuild();
    } catch (...) {
        qCWarning(lcState).noquote() << "build of" << e.provider().name().c_str() << "threw:" << describeCurrent();
    }
    e.building_ = false;
    // Links to dependencies watched again were left in place by watch(). With old {A, B} and new
    // {B, C}, only A loses its link here, B keeps its one entry and C was linked during the build.
    for (auto* d : e.oldDependencies_)
        if (!contains(e.dependencies_, d)) eraseOne(d->dependants_, &e);
    e.oldDependencies_.clear();
}

void ProviderContainer::releaseResources(detail::ElementBase& e) {
    // The list is moved out first, so a callback that registers another one does not disturb this
    // loop; the new one waits for the next release.
    auto disposers = std::move(e.disposers_);
    e.disposers_.clear();
    for (auto& fn : disposers) {
        try {
            fn();
        } catch (...) {
            qCWarning(lcState).noquote() << "onDispose of" << e.provider().name().c_str() << "threw:" << describeCurrent();
        }
    }
    auto subs = std::move(e.ownSubscriptions_);
    e.ownSubscriptions_.clear();
    for (auto& l : subs) detail::detachListener(*l);
    e.releaseBuild();
}

void ProviderContainer::markDirty(detail::ElementBase& e) {
    using Status = detail::ElementBase::Status;
    // Only Dirty stops here: a Check element must still be raised to Dirty, since a direct
    // dependency has really changed.
    if (e.status_ == Status::Dirty) return;
    e.status_ = Status::Dirty;
    enqueue(e);
    for (auto* d : e.dependants_) markCheck(*d);
}

void ProviderContainer::markCheck(detail::ElementBase& e) {
    using Status = detail::ElementBase::Status;
    // Stopping at marked elements keeps shared paths from being walked twice.
    if (e.status_ != Status::Clean) return;
    e.status_ = Status::Check;
    enqueue(e);
    for (auto* d : e.dependants_) markCheck(*d);
}

void ProviderContainer::enqueue(detail::ElementBase& e) {
    if (e.queued_) return;
    e.queued_ = true;
    stale_.push_back(&e);
}

void ProviderContainer::invalidate(const ProviderBase& p) {
    Batch batch(*this);
    if (auto* e = find(p)) markDirty(*e);
}

void ProviderContainer::invalidate(const FamilyBase& f) {
    Batch batch(*this);
    // Marking only queues work, so creationOrder_ cannot grow during the loop; rebuilds wait for
    // the batch to end.
    for (auto* e : creationOrder_)
        if (e->provider().family() == &f) markDirty(*e);
}

void ProviderContainer::settle() {
    // Batches closed by factories or listeners during settling return here, and the running loop
    // picks up their work.
    if (settling_ || disposing_) return;
    settling_ = true;
    for (;;) {
        if (!stale_.empty()) {
            auto* e = stale_.front();
            stale_.pop_front();
            // Cleared before the update, so that e can be queued again if it is marked meanwhile.
            // An entry that was brought up to date through another path is found Clean and
            // skipped.
            e->queued_ = false;
            const bool observed = !e->dependants_.empty() || !e->listeners_.empty();
            if (e->status_ != detail::ElementBase::Status::Clean) {
                try {
                    if (observed)
                        refresh(*e);
                    else
                        retire(*e);
                } catch (...) {
                    qCWarning(lcState).noquote() << "update of" << e->provider().name().c_str() << "failed:" << describeCurrent();
                }
            }
            continue;
        }
        // Reached only with stale_ empty, and one call runs per pass, so changes made by one
        // listener settle before the next is called.
        if (!notifications_.empty()) {
            auto fn = std::move(notifications_.front());
            notifications_.pop_front();
            try {
                fn();
            } catch (...) {
                qCWarning(lcState).noquote() << "provider listener threw:" << describeCurrent();
            }
            continue;
        }
        break;
    }
    settling_ = false;
}

namespace detail {

void detachListener(ListenerBase& l) {
    if (!l.element) return;
    auto& list = l.element->listeners_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &l; });
    // Calls already queued for this listener check this pointer and skip it once it is null.
    l.element = nullptr;
    if (it != list.end()) list.erase(it);
}

}  // namespace detail

}  // namespace state
