#pragma once
// Widgets that show providers.
//
// A ConsumerWidget calls watch(provider) inside its rebuild(); when any watched provider
// changes, rebuild() runs again, once per event-loop turn however many changes came in
// (async::post). Dependencies are collected afresh on every rebuild. The first rebuild
// runs on the loop turn after construction, or at once when the widget is shown first.
//
// The container: the one set with setContainer(), else the nearest ancestor widget bound
// with state::bindContainer() (a ProviderScope does that for itself). It is looked up at
// each rebuild, so a page made without a parent and put into a window later finds it.
// The container must outlive the widgets that use it.
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <utility>

#include "platform/async/while_alive.h"
#include "platform/state/provider_container.h"

namespace state {

// Binds c to w: ConsumerWidgets below w use it. c must outlive the binding's users.
void bindContainer(QWidget* w, ProviderContainer* c);
// The container bound to w or its nearest bound ancestor; nullptr when none is.
ProviderContainer* containerOf(const QWidget* w);

// A widget that holds one child and binds a container for everything below it.
class ProviderScope : public QWidget {
    Q_OBJECT
public:
    explicit ProviderScope(ProviderContainer* container, QWidget* parent = nullptr);
    ProviderContainer* container() const { return container_; }
    // Shows child filling the scope (the old child is deleted).
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

private:
    ProviderContainer* container_;
    QPointer<QWidget> child_;
};

class ConsumerWidget : public QWidget {
    Q_OBJECT
public:
    explicit ConsumerWidget(QWidget* parent = nullptr);
    ~ConsumerWidget() override;

    void setContainer(ProviderContainer* c);
    // The explicit container, else the nearest bound ancestor's.
    ProviderContainer* container() const;

    // Asks for a rebuild on a later loop turn; several requests make one.
    void scheduleRebuild();
    // Runs a pending rebuild now (first show does this; tests may too).
    void rebuildNow();
    bool isRebuildPending() const { return pending_; }

protected:
    // Reads the providers it shows with watch() and updates the child widgets.
    virtual void rebuild() = 0;

    // The value of p; rebuild() runs again when it changes. Only inside rebuild().
    template <class P>
    const typename P::Value& watch(const P& p);
    // The value of p without a dependency.
    template <class P>
    const typename P::Value& read(const P& p) {
        return requireContainer().read(p);
    }
    template <class P>
    typename P::NotifierType& notifier(const P& p) {
        return requireContainer().notifier(p);
    }
    ProviderContainer& requireContainer() const;

    bool event(QEvent* e) override;

private:
    void runRebuild();

    ProviderContainer* explicit_ = nullptr;
    ProviderContainer* subscribedTo_ = nullptr;
    bool pending_ = false;
    bool rebuilding_ = false;
    bool waitingForContainer_ = false;
    std::map<const ProviderBase*, ProviderSubscription> subs_;
    std::map<const ProviderBase*, ProviderSubscription> nextSubs_;
};

template <class P>
const typename P::Value& ConsumerWidget::watch(const P& p) {
    if (!rebuilding_) throw std::logic_error("ConsumerWidget::watch of '" + p.name() + "' outside rebuild()");
    auto& c = requireContainer();
    const ProviderBase* key = &p;
    if (!nextSubs_.count(key)) {
        auto old = subs_.find(key);
        if (old != subs_.end()) {
            nextSubs_.emplace(key, std::move(old->second));
            subs_.erase(old);
        } else {
            nextSubs_.emplace(key, c.listen(p, async::whileAlive(this, [this](const typename P::Value&) {
                                      scheduleRebuild();
                                  })));
        }
    }
    return c.read(p);
}

}  // namespace state
