/*
 * Checks when a widget that watches providers rebuilds, what it stays subscribed to and how it
 * finds its container. Chooser counts its rebuilds and shows the value it read; the tests compare
 * both around async::drainPosted(), which runs pending rebuilds. The provider objects are shared
 * by the tests, but values and subscriptions belong to each test's own container.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "platform/async/event_loop.h"
#include "platform/state/consumer_widget.h"
#include "platform/state/state.h"

namespace {

class Counter : public state::Notifier<int> {
public:
    int build() override { return 0; }
    void set(int v) { setState(v); }
};

class Flag : public state::Notifier<bool> {
public:
    bool build() override { return true; }
    void set(bool v) { setState(v); }
};

const state::NotifierProvider<Counter> aProvider("a");
const state::NotifierProvider<Counter> bProvider("b");
const state::NotifierProvider<Flag> useAProvider("useA");

// Shows a or b, as the flag says.
class Chooser : public state::ConsumerWidget {
public:
    explicit Chooser(QWidget* parent = nullptr) : ConsumerWidget(parent), label_(new QLabel(this)) {}
    int rebuilds = 0;
    QString text() const { return label_->text(); }

protected:
    void rebuild() override {
        ++rebuilds;
        // One of the two counters is watched per rebuild, so the widget's subscriptions change
        // with the flag and must be collected anew each time.
        const int v = watch(useAProvider) ? watch(aProvider) : watch(bProvider);
        label_->setText(QString::number(v));
    }

private:
    QLabel* label_;
};

}  // namespace

TEST(ConsumerWidget, CoalescesChangesIntoOneRebuildPerTurn) {
    state::ProviderContainer c;
    Chooser w;
    w.setContainer(&c);
    async::drainPosted();
    EXPECT_EQ(w.rebuilds, 1);
    EXPECT_EQ(w.text(), "0");

    c.notifier(aProvider).set(1);
    // Two changes before the drain give one rebuild, which reads the latest value, 2.
    c.notifier(aProvider).set(2);
    EXPECT_EQ(w.rebuilds, 1);  // not inside the change
    async::drainPosted();
    EXPECT_EQ(w.rebuilds, 2);
    EXPECT_EQ(w.text(), "2");

    c.notifier(aProvider).set(2);  // unchanged: no rebuild
    async::drainPosted();
    EXPECT_EQ(w.rebuilds, 2);
}

TEST(ConsumerWidget, RecollectsDependenciesOnEveryRebuild) {
    state::ProviderContainer c;
    Chooser w;
    w.setContainer(&c);
    async::drainPosted();
    EXPECT_EQ(c.listenerCount(bProvider), 0);

    c.notifier(useAProvider).set(false);
    async::drainPosted();
    EXPECT_EQ(c.listenerCount(aProvider), 0);
    EXPECT_EQ(c.listenerCount(bProvider), 1);
    // Taken after the switch to b, so that a rebuild caused by the change to a would show as a
    // difference.
    const int before = w.rebuilds;
    c.notifier(aProvider).set(5);  // no longer watched
    async::drainPosted();
    EXPECT_EQ(w.rebuilds, before);
    c.notifier(bProvider).set(7);
    async::drainPosted();
    EXPECT_EQ(w.text(), "7");
}

TEST(ConsumerWidget, FindsTheContainerOfItsScopeAndUnsubscribesWhenDestroyed) {
    state::ProviderContainer c;
    state::ProviderScope scope(&c);
    QPointer<Chooser> page = new Chooser;  // made without a parent, placed later
    async::drainPosted();
    // With no container set and no scope above it, the widget has nothing to watch and does not
    // build, even after a drain.
    EXPECT_EQ(page->rebuilds, 0);

    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->addWidget(page);
    // The page now sits below the scope through holder, so the container is found through its
    // ancestors and not only from a direct parent.
    scope.setChild(holder);
    async::drainPosted();
    EXPECT_EQ(state::containerOf(page), &c);
    EXPECT_EQ(page->rebuilds, 1);
    EXPECT_EQ(c.listenerCount(aProvider), 1);

    // Destroyed with a rebuild pending: nothing runs for it and its subscriptions end.
    c.notifier(aProvider).set(3);
    delete page.data();
    // Checked before the drain: the subscription ends with the widget itself, not in later posted
    // work. One left behind would call into a deleted widget on the set(4) below.
    EXPECT_EQ(c.listenerCount(aProvider), 0);
    async::drainPosted();
    c.notifier(aProvider).set(4);
    async::drainPosted();
}

TEST(ConsumerWidget, FirstShowBuildsAtOnce) {
    state::ProviderContainer c;
    state::ProviderScope scope(&c);
    auto* w = new Chooser;
    scope.setChild(w);
    scope.show();
    // No drain has run yet, so the first show already has its content. The drain below must not
    // add a second rebuild for the same start.
    EXPECT_EQ(w->rebuilds, 1);
    EXPECT_EQ(w->text(), "0");
    async::drainPosted();
    EXPECT_EQ(w->rebuilds, 1);
}
