#pragma once
// The paired business unit's open counter tickets (oldest first) and open table orders.
// Without a pairing each is an empty stream that never delivers a list.
#include <vector>

#include "features/sales/domain/ticket.h"
#include "platform/state/state.h"

namespace tolv {

extern const state::StreamProvider<std::vector<Ticket>> openTicketsProvider;
extern const state::StreamProvider<std::vector<Ticket>> openOrdersProvider;

}  // namespace tolv
