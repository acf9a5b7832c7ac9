#pragma once
// A transaction's view of the database: reads first, then writes, committed together
// when the transaction function's future completes. Database::runTransaction runs the
// function again when a document it read changed before the commit.
#include <memory>

#include "platform/async/future.h"
#include "platform/store/reference.h"

namespace store {

namespace detail {
struct TransactionState;
}

class Transaction {
public:
    // Fails "invalid-argument" after a write in the same transaction.
    async::Future<DocumentSnapshot> get(const DocumentReference& ref);
    Transaction& set(const DocumentReference& ref, const Map& data, SetOptions options = {});
    Transaction& update(const DocumentReference& ref, const Map& fields);
    Transaction& remove(const DocumentReference& ref);

    explicit Transaction(std::shared_ptr<detail::TransactionState> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<detail::TransactionState> state_;
};

}  // namespace store
