/*
 * Checks routeRedirect() as a plain function of pairing state, sign-in state and path, with no
 * router or widget involved. The table fixes the order of its decisions: a loading pairing stops
 * everything, a missing pairing comes next, then the sign-in, and last the entry locations that
 * lead home. A second test covers states that still carry an older value.
 */
#include "app/router/route_guard.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace tolv {
namespace {

// None and Failed stay apart although the guard treats them alike: one is a loaded state without a
// value, the other an error, and the table has to show that both lead to the same place.
enum class P { Loading, None, Failed, Paired };
enum class S { Loading, None, Failed, SignedIn };

PairingState pairing(P p) {
    switch (p) {
        case P::Loading: return PairingState::loading();
        case P::None: return PairingState::data(std::nullopt);
        case P::Failed: return PairingState::error(std::runtime_error("prefs"));
        case P::Paired: return PairingState::data(PairedDevice{"c1", "Acme", "bu1", "Bar"});
    }
    // No named enumerator gets here; the line gives the function a result on every path. With no
    // default in the switch, compilers that check enum switches can point out a newly added
    // enumerator.
    return {};
}

SignInState signIn(S s) {
    switch (s) {
        case S::Loading: return SignInState::loading();
        case S::None: return SignInState::data(std::nullopt);
        case S::Failed: return SignInState::error(std::runtime_error("auth"));
        case S::SignedIn: return SignInState::data(auth::User{"u1", "op@x", "Op"});
    }
    return {};
}

TEST(RouteGuard, DecidesEveryCombination) {
    struct Case {
        P pairing;
        S signIn;
        const char* location;
        const char* expected;  // nullptr: stay
    };
    const Case cases[] = {
        // The pairing is loading: nothing moves, whatever else holds.
        {P::Loading, S::SignedIn, "/", nullptr},
        {P::Loading, S::None, "/home", nullptr},
        {P::Loading, S::Loading, "/operators", nullptr},
        // Unpaired (none or failed): everything but "/setup" goes there; sign-in not consulted.
        {P::None, S::Loading, "/", "/setup"},
        {P::None, S::SignedIn, "/operators", "/setup"},
        {P::None, S::SignedIn, "/home", "/setup"},
        {P::None, S::None, "/home/table/t1", "/setup"},
        {P::None, S::SignedIn, "/setup", nullptr},
        {P::Failed, S::SignedIn, "/home", "/setup"},
        {P::Failed, S::Loading, "/setup", nullptr},
        // Paired, sign-in loading: stay.
        {P::Paired, S::Loading, "/", nullptr},
        {P::Paired, S::Loading, "/setup", nullptr},
        // Paired, nobody (or a failed stream): the picker.
        {P::Paired, S::None, "/", "/operators"},
        {P::Paired, S::None, "/setup", "/operators"},
        {P::Paired, S::None, "/home", "/operators"},
        {P::Paired, S::None, "/home/returns", "/operators"},
        {P::Paired, S::None, "/home/table/t1", "/operators"},
        {P::Paired, S::None, "/operators", nullptr},
        {P::Paired, S::Failed, "/home", "/operators"},
        {P::Paired, S::Failed, "/operators", nullptr},
        // Both: the entry locations go home; the rest stays.
        {P::Paired, S::SignedIn, "/", "/home"},
        {P::Paired, S::SignedIn, "/setup", "/home"},
        {P::Paired, S::SignedIn, "/operators", "/home"},
        {P::Paired, S::SignedIn, "/home", nullptr},
        {P::Paired, S::SignedIn, "/home/returns", nullptr},
        {P::Paired, S::SignedIn, "/home/table/t1", nullptr},
        {P::Paired, S::SignedIn, "/nowhere", nullptr},
        // Exact comparison: a trailing slash is another location.
        {P::Paired, S::SignedIn, "/setup/", nullptr},
    };
    for (const auto& c : cases) {
        // The states print as enumerator positions: "pairing 3, sign-in 1" is a paired till with
        // nobody signed in.
        SCOPED_TRACE(testing::Message() << "pairing " << int(c.pairing) << ", sign-in " << int(c.signIn) << ", at "
                                        << c.location);
        const auto got = routeRedirect(pairing(c.pairing), signIn(c.signIn), QString::fromUtf8(c.location));
        // "Stay" needs its own branch: fromUtf8(nullptr) gives a null QString, and wrapped in an
        // optional that would mean a redirect to an empty path, not the absence of one.
        if (c.expected)
            EXPECT_EQ(got, std::optional<QString>(QString::fromUtf8(c.expected)));
        else
            EXPECT_EQ(got, std::nullopt);
    }
}

TEST(RouteGuard, ReloadingPairingWithAnOldValueStillCountsAsLoading) {
    // The reloading state still holds the old paired value. A guard that looked at the value
    // before the loading flag would see a paired till with nobody signed in and answer
    // "/operators".
    const auto reloading = PairingState::loading().copyWithPrevious(pairing(P::Paired));
    EXPECT_EQ(routeRedirect(reloading, signIn(S::None), "/home"), std::nullopt);
    // The opposite trap: the error also carries the old pairing, but the failure counts. Going by
    // the old value, a signed-in operator at "/home" would stay and the result would be nullopt.
    const auto failedAfterValue = PairingState::error(std::runtime_error("x")).copyWithPrevious(pairing(P::Paired));
    EXPECT_EQ(routeRedirect(failedAfterValue, signIn(S::SignedIn), "/home"), std::optional<QString>("/setup"));
}

}  // namespace
}  // namespace tolv
