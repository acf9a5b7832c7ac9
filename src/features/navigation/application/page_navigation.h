#pragma once
// How the menu and the rail open what they lead to: a route of the application's router,
// or a full-window page over the current screen with a back button.
#include <QString>
#include <functional>

#include "platform/async/future.h"
#include "platform/state/state.h"

class QWidget;
namespace ui {
class AppBar;
}

namespace tolv {

// Pushes a route; start-up connects the application's router. Until then a push is only
// written to the debug log.
using PushRoute = std::function<void(const QString& location)>;
extern const state::Provider<PushRoute> pushRouteProvider;

// Shows page over the whole window of from, with a back button in bar (when given) and
// Esc closing it; from's container serves it. It closes with the router page that holds
// from, so leaving the route takes its pages along. Completes when the page is closed.
// With onBack, the back button and Esc call it instead, and the page closes itself
// (hides and deletes itself) when it agrees to go, as a page with unsaved work does.
async::Future<void> pushPage(QWidget* from, QWidget* page, ui::AppBar* bar, std::function<void()> onBack = {});

}  // namespace tolv
