/*
 * Checks that the item popularity store follows the pairing: none without one, and a separate
 * store with its own key for each company and unit. The container is given a pairing the test can
 * change and preferences kept in a temporary folder. Since the scheduler is manual and never
 * advanced here, a count can reach the preferences only because its store was disposed.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/services/core_providers.h"
#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/item_popularity_provider.h"
#include "tests/support/async_helpers.h"

namespace {

using namespace std::chrono_literals;
using namespace tolv;

class FixedPairing : public PairedDeviceController {
public:
    explicit FixedPairing(std::optional<PairedDevice> d) : device_(std::move(d)) {}
    async::Future<std::optional<PairedDevice>> build() override { return async::makeReady(device_); }
    // Publishes a new pairing to whatever depends on the provider, as when the device is paired
    // again.
    void change(std::optional<PairedDevice> d) { setData(std::move(d)); }

private:
    std::optional<PairedDevice> device_;
};

class ItemPopularityProviderTest : public ::testing::Test {
protected:
    // Declared first, so the folder exists before the preferences take their path from it and is
    // removed after they are gone.
    QTemporaryDir dir;
    std::shared_ptr<prefs::Preferences> prefs = std::make_shared<prefs::Preferences>(dir.filePath("prefs.json"));
    async::ManualScheduler scheduler;
    async::ScopedScheduler scoped{scheduler};

    // The preferences are shared with the fixture and outlive the container, so a test can still
    // read them after destroying it.
    std::unique_ptr<state::ProviderContainer> containerWith(std::optional<PairedDevice> device) {
        return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            pairedDeviceProvider.overrideWith([device] { return new FixedPairing(device); }),
            preferencesProvider.overrideWithValue(prefs)});
    }
    std::shared_ptr<ItemPopularityStore> storeOf(state::ProviderContainer& c) {
        return testsupport::await(c.future(itemPopularityProvider));
    }
    std::optional<QString> saved(const QString& key) { return testsupport::await(prefs->get(key)); }
};

}  // namespace

TEST_F(ItemPopularityProviderTest, NoStoreWithoutAPairing) {
    auto c = containerWith(std::nullopt);
    EXPECT_EQ(storeOf(*c), nullptr);
}

TEST_F(ItemPopularityProviderTest, ANewPairingDisposesTheOldStoreAndLoadsItsOwn) {
    auto c = containerWith(PairedDevice{"co1", "", "bu1", ""});
    const auto first = storeOf(*c);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->key(), "item_popularity_co1_bu1");
    first->record("ESP");

    // The cast holds because the override in containerWith creates a FixedPairing.
    static_cast<FixedPairing&>(c->notifier(pairedDeviceProvider)).change(PairedDevice{"co1", "", "bu2", ""});
    const auto second = storeOf(*c);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->key(), "item_popularity_co1_bu2");
    EXPECT_TRUE(second->counts().isEmpty());
    // The old store's pending count was saved when it was disposed, before its 2 s.
    EXPECT_EQ(parsePopularityCounts(saved("item_popularity_co1_bu1").value_or("")),
              (PopularityCounts{{"ESP", 1.0}}));

    second->record("TEA");
    c.reset();  // the container's end disposes the store
    EXPECT_EQ(parsePopularityCounts(saved("item_popularity_co1_bu2").value_or("")),
              (PopularityCounts{{"TEA", 1.0}}));
}
