/*
 * Collects set, update and remove calls as Write records in call order, then hands the whole list
 * to the engine in one commit. The methods that add a record return the batch, so calls can be
 * chained.
 */
#include "platform/store/write_batch.h"

#include "platform/store/internal/engine.h"
#include "platform/store/store_exception.h"

namespace store {

using detail::Write;

using detail::writeFor;

WriteBatch::WriteBatch(std::shared_ptr<detail::Engine> engine)
    : engine_(std::move(engine)), writes_(std::make_shared<std::vector<Write>>()) {}

WriteBatch& WriteBatch::set(const DocumentReference& ref, const Map& data, SetOptions options) {
    Write w = writeFor(engine_, ref, options.merge ? Write::Kind::Merge : Write::Kind::Set);
    w.data = data;
    // Runs before the append, so a write whose validation throws leaves the list as it was.
    detail::validateWrite(w);
    writes_->push_back(std::move(w));
    return *this;
}

WriteBatch& WriteBatch::update(const DocumentReference& ref, const Map& fields) {
    Write w = writeFor(engine_, ref, Write::Kind::Update);
    w.fields = detail::parseUpdateFields(fields);
    detail::validateWrite(w);
    writes_->push_back(std::move(w));
    return *this;
}

WriteBatch& WriteBatch::remove(const DocumentReference& ref) {
    writes_->push_back(writeFor(engine_, ref, Write::Kind::Delete));
    return *this;
}

int WriteBatch::size() const { return static_cast<int>(writes_->size()); }

async::Future<void> WriteBatch::commit() {
    if (committed_)
        return async::makeFailed<void>(
            StoreException(QStringLiteral("failed-precondition"), QStringLiteral("This batch was committed already")));
    // Set before the list is moved out, so a second call on this object takes the failed branch
    // above.
    committed_ = true;
    return engine_->commit(std::move(*writes_));
}

}  // namespace store
