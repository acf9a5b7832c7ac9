/*
 * Checks how the signed-in operator's rights follow from three live inputs: the device pairing,
 * the sign-in state and the user document. The fixture feeds the first two from a promise and a
 * stream and the third from a real database file, so a test decides when each one arrives. A
 * standing subscription keeps the permissions provider running while the test changes an input and
 * pumps the event loop until the expected value shows. The final test needs no fixture and passes
 * hand-made async values to effectivePermissions.
 */
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/services/database_provider.h"
#include "features/auth/application/auth_providers.h"
#include "features/operator/application/operator_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "platform/async/event_loop.h"
#include "platform/async/stream.h"
#include "tests/support/async_helpers.h"

namespace tolv {
namespace {

// Keeps the pairing in its loading state until the test settles the promise, which makes the order
// of pairing and sign-in controllable.
class ControlledPairing : public PairedDeviceController {
public:
    explicit ControlledPairing(async::Promise<std::optional<PairedDevice>>* first) : first_(first) {}
    async::Future<std::optional<PairedDevice>> build() override { return first_->future(); }

private:
    // Borrowed from the fixture, which declares the promise before the container and so destroys
    // it later.
    async::Promise<std::optional<PairedDevice>>* first_;
};

const PairedDevice kDevice{"c1", "Acme", "bu1", "Beach"};
const auth::User kUser{"u1", "op@acme.test", "Ana"};

class CurrentOperatorPermissionsTest : public ::testing::Test {
protected:
    CurrentOperatorPermissionsTest()
        : db_(dir_.filePath("tolv.db"), adminSettings()),
          container_({pairedDeviceProvider.overrideWith([this] { return new ControlledPairing(&pairing_); }),
                      authStateChangesProvider.overrideWith([this](state::Ref&) { return signIn_.stream(); }),
                      databaseProvider.overrideWithValue(db_)}) {
        // The callback does nothing; the subscription is what counts, since it keeps the provider
        // following its inputs between reads.
        sub_ = container_.listen(currentOperatorPermissionsProvider, [](const auto&) {});
    }

    // Starts from the client's own settings and changes only the admin flag, so the database
    // otherwise opens as it does for the client.
    static store::Database::Settings adminSettings() {
        auto s = clientDatabaseSettings();
        s.admin = true;
        return s;
    }

    const state::AsyncValue<OperatorPermissions>& now() { return container_.read(currentOperatorPermissionsProvider); }

    // Runs the loop until the provider holds data equal to expected (or 3 s pass).
    ::testing::AssertionResult settlesTo(const OperatorPermissions& expected) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            testsupport::pump(std::chrono::milliseconds(5));
            // isData is tested first because value() is dereferenced next. The check follows a 5
            // ms pump, so a value that already matches succeeds on the first turn.
            if (now().isData() && *now().value() == expected) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "still " << (now().isData() ? "a different value" : "not data");
    }
    // The path is built from the ids in kDevice and kUser; change them together, or the provider
    // will look at another document.
    void writeUser(const store::Map& data) {
        testsupport::await(db_.doc("companies/c1/users/u1").set(data));
    }

    // The order of these members matters. They are destroyed from the bottom up: first the
    // subscription, then the container, then the stream, promise and database its overrides use,
    // and last the folder with the database file.
    QTemporaryDir dir_;
    store::Database db_;
    async::Promise<std::optional<PairedDevice>> pairing_;
    async::StreamController<std::optional<auth::User>> signIn_;
    state::ProviderContainer container_;
    state::ProviderSubscription sub_;
};

TEST_F(CurrentOperatorPermissionsTest, UnknownWhileLoadingThenDefaultsWithoutPairingOrOperator) {
    EXPECT_TRUE(settlesTo(OperatorPermissions::whileUnknown())) << "both still loading";
    EXPECT_FALSE(effectivePermissions(now()).canSkipFiscalization);

    // A known operator is not enough: without the pairing there is no company to look the user up
    // in, so the cautious value stays.
    signIn_.add(kUser);
    EXPECT_TRUE(settlesTo(OperatorPermissions::whileUnknown())) << "pairing still loading";

    // An empty optional is an answer, unlike a pending promise, so the result moves on from the
    // cautious value to the defaults.
    pairing_.setValue(std::nullopt);
    EXPECT_TRUE(settlesTo(OperatorPermissions::defaults())) << "no pairing";

    signIn_.add(std::nullopt);
    EXPECT_TRUE(settlesTo(OperatorPermissions::defaults())) << "nobody signed in";
}

TEST_F(CurrentOperatorPermissionsTest, FollowsTheUserDocumentLive) {
    // All three flags differ from the defaults, so a match can only come from the document.
    store::Map denied{{"canSkipFiscalization", false}, {"canCancelOrders", false}, {"canApplyDiscounts", true}};
    writeUser(denied);
    pairing_.setValue(kDevice);
    signIn_.add(kUser);
    OperatorPermissions expected = OperatorPermissions::defaults();
    expected.canSkipFiscalization = false;
    expected.canCancelOrders = false;
    expected.canApplyDiscounts = true;
    EXPECT_TRUE(settlesTo(expected));

    // Writing replaces the whole document. The two flags denied before are no longer in it, so
    // they return to their defaults and only the new right is added.
    writeUser({{"canVoidInvoices", true}});
    OperatorPermissions voids = OperatorPermissions::defaults();
    voids.canVoidInvoices = true;
    EXPECT_TRUE(settlesTo(voids));

    testsupport::await(db_.doc("companies/c1/users/u1").remove());
    EXPECT_TRUE(settlesTo(OperatorPermissions::defaults())) << "no document: the defaults";
}

TEST_F(CurrentOperatorPermissionsTest, AMalformedDocumentFailsUntilItReadsCleanlyAndGrantsNothingMeanwhile) {
    writeUser({{"canSkipFiscalization", "yes"}});
    pairing_.setValue(kDevice);
    signIn_.add(kUser);
    // settlesTo waits for data only, so the error needs its own wait, with the same limit of 3 s.
    QElapsedTimer clock;
    clock.start();
    while (!now().hasError() && clock.elapsed() < 3000) testsupport::pump(std::chrono::milliseconds(5));
    ASSERT_TRUE(now().hasError());
    EXPECT_EQ(effectivePermissions(now()), OperatorPermissions::whileUnknown());

    // The provider has to recover from its error by itself once the document is readable. True is
    // also the default for this flag, hence the plain defaults.
    writeUser({{"canSkipFiscalization", true}});
    EXPECT_TRUE(settlesTo(OperatorPermissions::defaults()));
}

TEST(EffectivePermissions, OnlyDataGrantsRights) {
    OperatorPermissions all;
    all.canApplyDiscounts = all.canVoidInvoices = true;
    EXPECT_EQ(effectivePermissions(state::AsyncValue<OperatorPermissions>::data(all)), all);
    EXPECT_EQ(effectivePermissions(state::AsyncValue<OperatorPermissions>::loading()),
              OperatorPermissions::whileUnknown());
    // An error that still carries the earlier data. Code that merely asked whether a value is
    // present would hand out the old rights, so the state has to decide.
    const auto failedAfterData =
        state::AsyncValue<OperatorPermissions>::error(std::runtime_error("bad")).copyWithPrevious(
            state::AsyncValue<OperatorPermissions>::data(all));
    EXPECT_EQ(effectivePermissions(failedAfterData), OperatorPermissions::whileUnknown())
        << "a failed read does not keep stale rights";
}

}  // namespace
}  // namespace tolv
