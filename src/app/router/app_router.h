#pragma once
// The application's router: six top-level routes and the guard, made once for the run.
#include <memory>
#include <vector>

#include "platform/router/listenable.h"
#include "platform/router/router.h"
#include "platform/state/state.h"

namespace tolv {

// Notifies on every new state (loading, value or error) of the pairing and of the
// sign-in state. Its subscriptions keep both providers alive for the whole run.
class RouterRefreshNotifier : public router::Listenable {
public:
    explicit RouterRefreshNotifier(state::Ref& ref);
};

// The route table: "/", "/setup", "/operators", "/home", "/home/table/:tableId",
// "/home/returns".
std::vector<router::Route> appRoutes();

// The router's configuration on c: the routes, the guard reading the pairing and the
// sign-in state of c, refresh as its refresh signal, at most 5 redirects in a row.
router::RouterConfig appRouterConfig(state::ProviderContainer& c, std::shared_ptr<router::Listenable> refresh);

// Created on first use (the root application's first build); watches nothing, so the
// router is never recreated.
extern const state::Provider<std::shared_ptr<router::Router>> routerProvider;

}  // namespace tolv
