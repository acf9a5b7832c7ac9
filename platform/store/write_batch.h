#pragma once
// Several writes committed atomically (one SQLite transaction): all or none. The
// commit's future completes when the server acknowledges it, which is later while the
// network is disabled; the writes are visible locally at once either way.
#include <memory>
#include <vector>

#include "platform/async/future.h"
#include "platform/store/reference.h"

namespace store {

namespace detail {
struct Write;
}

class WriteBatch {
public:
    WriteBatch& set(const DocumentReference& ref, const Map& data, SetOptions options = {});
    WriteBatch& update(const DocumentReference& ref, const Map& fields);  // dotted keys
    WriteBatch& remove(const DocumentReference& ref);
    // Commits once; a second commit fails "failed-precondition".
    async::Future<void> commit();
    int size() const;

private:
    friend class Database;
    explicit WriteBatch(std::shared_ptr<detail::Engine> engine);
    std::shared_ptr<detail::Engine> engine_;
    std::shared_ptr<std::vector<detail::Write>> writes_;
    bool committed_ = false;
};

}  // namespace store
