#include "platform/async/event_loop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <deque>
#include <mutex>

namespace async {
namespace {

std::atomic<bool> queueGone{false};

struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> items;
    bool turnScheduled = false;

    // Callbacks still queued when the process ends are destroyed, not run; what
    // they own (a waiting coroutine's frame) goes with them, and may queue more.
    void discard() {
        for (;;) {
            std::deque<std::function<void()>> batch;
            {
                std::lock_guard lock(mutex);
                if (items.empty()) return;
                batch.swap(items);
            }
            batch.clear();
        }
    }
    ~Queue() {
        discard();
        queueGone = true;
    }
};

Queue& queue() {
    static Queue q;
    return q;
}

void runOneTurn();

void scheduleTurnLocked(Queue& q) {
    if (q.turnScheduled) return;
    auto* app = QCoreApplication::instance();
    if (!app) return;  // no loop yet: drainPosted() or the first post after start picks it up
    q.turnScheduled = true;
    QMetaObject::invokeMethod(app, &runOneTurn, Qt::QueuedConnection);
}

// Runs what was queued when the turn began; callbacks posted meanwhile wait for the
// next turn, so a continuation never runs inside the code that scheduled it.
void runOneTurn() {
    auto& q = queue();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(q.mutex);
        q.turnScheduled = false;
        batch.swap(q.items);
    }
    for (auto& fn : batch) fn();
    std::lock_guard lock(q.mutex);
    if (!q.items.empty()) scheduleTurnLocked(q);
}

}  // namespace

void post(std::function<void()> fn) {
    if (queueGone) return;  // the process is ending: fn is destroyed unrun
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    q.items.push_back(std::move(fn));
    scheduleTurnLocked(q);
}

int drainPosted(int maxRounds) {
    auto& q = queue();
    int ran = 0;
    for (int round = 0; round < maxRounds; ++round) {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(q.mutex);
            if (q.items.empty()) break;
            batch.swap(q.items);
        }
        for (auto& fn : batch) {
            fn();
            ++ran;
        }
    }
    return ran;
}

void discardPosted() { queue().discard(); }

int pendingPosted() {
    auto& q = queue();
    std::lock_guard lock(q.mutex);
    return static_cast<int>(q.items.size());
}

}  // namespace async
