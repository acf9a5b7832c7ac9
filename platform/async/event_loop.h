#pragma once
// The application's one event loop, as the async layer sees it: a FIFO of callbacks
// that run on a later turn of Qt's loop, never inside the caller.
#include <chrono>
#include <functional>

namespace async {

// Queues fn for a later turn of the event loop. Callbacks run in the order posted.
// Safe to call from any thread; callbacks always run on the thread that owns the
// application object (or inside drainPosted()).
void post(std::function<void()> fn);

// Runs posted callbacks until none is left, including those they post. For tests and
// for ManualScheduler, which need deterministic progress without Qt's loop.
// Returns the number of callbacks run.
int drainPosted(int maxRounds = 100000);

// Destroys the waiting callbacks without running them (and those their destruction
// queues). For the end of the program, once its loop has stopped: coroutines still
// waiting are destroyed like a screen's coroutines when the screen goes.
void discardPosted();

// Number of callbacks waiting. Diagnostic only.
int pendingPosted();

}  // namespace async
