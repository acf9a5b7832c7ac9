/*
 * Each provider turns the pairing into a scope and watches the repository's matching query for it.
 * The device pointer points into the watched pairing value, so it is used up inside the builder
 * and must not be captured for later. Without a device the function returns before it touches the
 * repository.
 */
#include "features/sales/application/open_sales_providers.h"

#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/paired_device_of.h"
#include "features/sales/application/sales_repository_provider.h"

namespace tolv {

const state::StreamProvider<std::vector<Ticket>> openTicketsProvider(
    "openTickets", [](state::Ref& ref) -> async::Stream<std::vector<Ticket>> {
        const PairedDevice* device = pairedDeviceOf(ref.watch(pairedDeviceProvider));
        if (!device) return {};
        return ref.watch(salesRepositoryProvider)->watchOpenTickets(SalesScope::of(*device));
    });

const state::StreamProvider<std::vector<Ticket>> openOrdersProvider(
    "openOrders", [](state::Ref& ref) -> async::Stream<std::vector<Ticket>> {
        const PairedDevice* device = pairedDeviceOf(ref.watch(pairedDeviceProvider));
        if (!device) return {};
        return ref.watch(salesRepositoryProvider)->watchOpenOrders(SalesScope::of(*device));
    });

}  // namespace tolv
