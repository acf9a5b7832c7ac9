/*
 * Streams the open tickets for the paired company and business unit, passing the two ids to the
 * repository. A pairing that failed to read, has no value yet or is unpaired gives a stream
 * without a list.
 */
#include "features/sales/application/open_tickets_provider.h"

#include "features/pairing/application/paired_device_provider.h"
#include "features/sales/application/sales_repository_provider.h"

namespace tolv {

const state::StreamProvider<std::vector<Ticket>> openTicketsProvider(
    "openTickets", [](state::Ref& ref) -> async::Stream<std::vector<Ticket>> {
        const auto& pairing = ref.watch(pairedDeviceProvider);
        const std::optional<PairedDevice>* device = pairing.hasError() ? nullptr : pairing.value();
        if (!device || !device->has_value()) return {};
        return ref.watch(salesRepositoryProvider)->watchOpenTickets((*device)->companyId, (*device)->businessUnitId);
    });

}  // namespace tolv
