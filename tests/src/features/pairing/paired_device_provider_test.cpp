/*
 * Runs the pairing controller on a real preferences file in a temporary folder, and compares the
 * state it publishes with what the file holds. A container is built over a path and the first load
 * awaited; where that succeeds, the pairing is then saved or cleared. The stored side is read
 * through a new repository, so a value kept in memory cannot pass for a saved one. The failure
 * tests use a path that cannot be read or written.
 */
#include "features/pairing/application/paired_device_provider.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "features/pairing/data/pairing_repository.h"
#include "platform/prefs/preferences.h"
#include "tests/support/async_helpers.h"

namespace tolv {
namespace {

using testsupport::await;
using PairingValue = state::AsyncValue<std::optional<PairedDevice>>;

// Repository and preferences are created anew on every call, so two containers on one path share
// only the file.
std::unique_ptr<state::ProviderContainer> containerOn(const QString& prefsPath) {
    auto repo = std::make_shared<PairingRepository>(nullptr, std::make_shared<prefs::Preferences>(prefsPath));
    return std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{pairingRepositoryProvider.overrideWithValue(repo)});
}

TEST(PairedDeviceController, LoadsThenFollowsSetPairedAndClear) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    {
        // Only the two ids are written; the names missing from the file come back as empty texts.
        prefs::Preferences p(path);
        await(p.set(kPairedCompanyIdKey, "c1"));
        await(p.set(kPairedBusinessUnitIdKey, "bu1"));
    }
    auto c = containerOn(path);
    std::vector<PairingValue> seen;
    auto sub = c->listen(pairedDeviceProvider, [&](const PairingValue& v) { seen.push_back(v); });
    EXPECT_TRUE(c->read(pairedDeviceProvider).isLoading());
    EXPECT_EQ(await(c->future(pairedDeviceProvider)), (PairedDevice{"c1", "", "bu1", ""}));

    const PairedDevice next{"c2", "Bistro", "bu9", "Terrace"};
    await(c->notifier(pairedDeviceProvider).setPaired(next));
    EXPECT_EQ(*c->read(pairedDeviceProvider).value(), next);
    EXPECT_EQ(await(PairingRepository(nullptr, std::make_shared<prefs::Preferences>(path)).loadPairedDevice()), next);

    await(c->notifier(pairedDeviceProvider).clear());
    // Cleared is a data state whose value is nullopt, not a loading or failed state; the outer
    // value exists and the inner optional is empty.
    ASSERT_TRUE(c->read(pairedDeviceProvider).isData());
    EXPECT_EQ(*c->read(pairedDeviceProvider).value(), std::nullopt);
    EXPECT_EQ(await(PairingRepository(nullptr, std::make_shared<prefs::Preferences>(path)).loadPairedDevice()),
              std::nullopt);
    // At least the loaded pairing, the new one and the cleared one; the exact number of
    // notifications is left open.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(*seen.back().value(), std::nullopt);
}

// The container (and with it the controller) goes while the write is under way: the
// pairing is still saved, and nothing is published on the gone controller.
TEST(PairedDeviceController, SetPairedAndClearOutliveTheirContainer) {
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.json");
    const PairedDevice next{"c2", "Bistro", "bu9", "Terrace"};
    // setPaired runs first, so the clear pass finds c2 stored and has something to remove.
    for (const bool clearing : {false, true}) {
        SCOPED_TRACE(clearing ? "clear" : "setPaired");
        auto c = containerOn(path);
        await(c->future(pairedDeviceProvider));
        auto& controller = c->notifier(pairedDeviceProvider);
        async::Future<void> done = clearing ? controller.clear() : controller.setPaired(next);
        ASSERT_FALSE(done.isReady()) << "the write's result comes on a later loop turn";
        // The controller reference dangles from here on; only the future may still be used.
        c.reset();
        await(done);
        const auto stored = await(PairingRepository(nullptr, std::make_shared<prefs::Preferences>(path)).loadPairedDevice());
        EXPECT_EQ(stored, clearing ? std::nullopt : std::optional<PairedDevice>(next));
    }
}

TEST(PairedDeviceController, UnreadablePreferencesGiveTheFailedState) {
    QTemporaryDir dir;
    // A folder where the file should be cannot be read.
    ASSERT_TRUE(QDir(dir.path()).mkdir("preferences.json"));
    auto c = containerOn(dir.filePath("preferences.json"));
    c->read(pairedDeviceProvider);
    EXPECT_THROW(await(c->future(pairedDeviceProvider)), prefs::PrefsException);
    EXPECT_TRUE(c->read(pairedDeviceProvider).hasError());
}

TEST(PairedDeviceController, FailedSaveLeavesTheStateAndReachesTheCaller) {
    QTemporaryDir dir;
    // Nothing stored yet reads fine; writing needs a folder that cannot be made under a file.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto c = containerOn(dir.filePath("blocker/preferences.json"));
    // The missing file reads as no pairing, so the load succeeds and the failure below comes from
    // the write alone.
    ASSERT_EQ(await(c->future(pairedDeviceProvider)), std::nullopt);
    EXPECT_THROW(await(c->notifier(pairedDeviceProvider).setPaired(PairedDevice{"c1", "A", "bu1", "B"})),
                 prefs::PrefsException);
    ASSERT_TRUE(c->read(pairedDeviceProvider).isData());
    EXPECT_EQ(*c->read(pairedDeviceProvider).value(), std::nullopt);
}

}  // namespace
}  // namespace tolv
