/*
 * Keeps a transaction's reads and writes in a state that copies of the Transaction share. Nothing
 * here commits: set, update and remove only append to the write list in call order, while get
 * answers at once from the engine and records the version it saw. Once a write is queued, get
 * refuses. Its failures travel in the returned future, whereas the other three let exceptions
 * reach the caller.
 */
#include "platform/store/transaction.h"

#include "platform/store/internal/engine.h"
#include "platform/store/store_exception.h"

namespace store {

using detail::Write;

using detail::writeFor;

async::Future<DocumentSnapshot> Transaction::get(const DocumentReference& ref) {
    try {
        if (!state_->writes.empty())
            throw StoreException(QStringLiteral("invalid-argument"),
                                 QStringLiteral("A transaction must do all its reads before its writes"));
        writeFor(state_->engine, ref, Write::Kind::Delete);  // checks the reference
        const QString& parent = detail::Access::parent(ref);
        detail::DocPtr doc = state_->engine->getDocument(parent, ref.id());
        state_->engine->checkRule(RuleRequest::Operation::Get, ref.path(), doc ? doc->data.get() : nullptr, nullptr);
        // A missing document is recorded too, with doc null, so the list of reads also covers
        // absence.
        state_->reads.push_back(detail::ReadVersion{parent, ref.id(), state_->engine->readVersion(parent, ref.id(), doc)});
        return async::makeReady(detail::Access::snapshot(state_->engine, parent, ref.id(), doc ? doc->data : nullptr,
                                                         state_->engine->metadataFor(parent, ref.id())));
    } catch (...) {
        return async::makeFailed<DocumentSnapshot>(std::current_exception());
    }
}

Transaction& Transaction::set(const DocumentReference& ref, const Map& data, SetOptions options) {
    Write w = writeFor(state_->engine, ref, options.merge ? Write::Kind::Merge : Write::Kind::Set);
    w.data = data;
    // Checked before the push, so a write that throws here never joins the list.
    detail::validateWrite(w);
    state_->writes.push_back(std::move(w));
    return *this;
}

Transaction& Transaction::update(const DocumentReference& ref, const Map& fields) {
    Write w = writeFor(state_->engine, ref, Write::Kind::Update);
    w.fields = detail::parseUpdateFields(fields);
    detail::validateWrite(w);
    state_->writes.push_back(std::move(w));
    return *this;
}

Transaction& Transaction::remove(const DocumentReference& ref) {
    state_->writes.push_back(writeFor(state_->engine, ref, Write::Kind::Delete));
    return *this;
}

}  // namespace store
