/*
 * Joins a router::Router to state providers and checks that a change of pairing or session moves
 * the router without a navigation call. A change runs from the notifier through the listeners in
 * routerProvider to the Listenable, which makes the router apply its redirect to the current
 * location again. The redirect reads both providers afresh on each run, so it judges by the state
 * of the moment.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>
#include <optional>

#include "platform/async/event_loop.h"
#include "platform/router/router.h"
#include "platform/state/state.h"

namespace {

class Pairing : public state::AsyncNotifier<bool> {
public:
    // Stays unfulfilled until the test sets it, which holds the provider in its loading state.
    async::Promise<bool> load;
    async::Future<bool> build() override { return load.future(); }
    void set(bool paired) { setData(paired); }
};

class Session : public state::Notifier<std::optional<QString>> {
public:
    std::optional<QString> build() override { return std::nullopt; }
    void signIn(const QString& user) { setState(user); }
    void signOut() { setState(std::nullopt); }
};

const state::AsyncNotifierProvider<Pairing> pairingProvider("pairing");
const state::NotifierProvider<Session> sessionProvider("session");

QWidget* page(const router::RouteMatch& m) { return new QLabel(m.pattern + "|" + m.param("tableId")); }

// The router made once by its provider; the guard reads state, the refresh signal is fed
// by listeners that live as long as the router's provider.
const state::Provider<std::shared_ptr<router::Router>> routerProvider("router", [](state::Ref& ref) {
    // Shared by both listeners and the router's configuration, so it lives as long as any of them.
    auto refresh = std::make_shared<router::Listenable>();
    ref.listen(pairingProvider, [refresh](const state::AsyncValue<bool>&) { refresh->notifyListeners(); });
    ref.listen(sessionProvider, [refresh](const std::optional<QString>&) { refresh->notifyListeners(); });

    router::RouterConfig config;
    for (const char* path : {"/", "/setup", "/operators", "/home", "/home/table/:tableId"})
        config.routes.push_back({path, page});
    config.refresh = refresh;
    // Captures the container and not ref, since the redirect runs long after this function has
    // returned. The container must outlive the router.
    config.redirect = [&c = ref.container()](const QString& path) -> std::optional<QString> {
        const auto& pairing = c.read(pairingProvider);
        if (pairing.isLoading()) return std::nullopt;
        // Pairing is judged before the session, so a signed-in user on an unpaired device still
        // goes to "/setup". Each step returns nullopt on its own target; redirecting "/setup" to
        // itself would never settle.
        if (!pairing.hasValue() || !*pairing.value()) return path == "/setup" ? std::nullopt : std::optional<QString>("/setup");
        if (!c.read(sessionProvider)) return path == "/operators" ? std::nullopt : std::optional<QString>("/operators");
        if (path == "/" || path == "/setup" || path == "/operators") return QString("/home");
        return std::nullopt;
    };
    return std::make_shared<router::Router>(std::move(config));
});

}  // namespace

TEST(RouterWithProviders, StateChangesMoveTheRouterWhereverItIs) {
    state::ProviderContainer c;
    auto r = c.read(routerProvider);
    EXPECT_EQ(r->location(), "/");  // the pairing is still loading
    r->go("/home");
    EXPECT_EQ(r->location(), "/home");

    c.notifier(pairingProvider).load.setValue(true);
    // The loaded value reaches its listeners through posted work, which has to be run here. The
    // direct state changes below need no such step.
    async::drainPosted();
    EXPECT_EQ(r->location(), "/operators");

    c.notifier(sessionProvider).signIn("ana");
    EXPECT_EQ(r->location(), "/home");
    r->push("/home/table/12");
    EXPECT_EQ(r->location(), "/home/table/12");
    EXPECT_EQ(qobject_cast<QLabel*>(r->currentPage())->text(), "/home/table/:tableId|12");

    c.notifier(sessionProvider).signOut();
    EXPECT_EQ(r->location(), "/operators");
    // The redirect replaced the whole stack of "/home" and the table page, so nobody can go back
    // to them after signing out.
    EXPECT_EQ(r->depth(), 1);

    c.notifier(pairingProvider).set(false);
    EXPECT_EQ(r->location(), "/setup");

    // Unpaired, a sign-in changes nothing.
    c.notifier(sessionProvider).signIn("ana");
    EXPECT_EQ(r->location(), "/setup");
    EXPECT_EQ(c.read(routerProvider), r);  // made once
}
