#pragma once
// What a read or a live listener delivers: one document, or a query's documents with
// the changes since the listener's previous snapshot.
#include <QString>
#include <memory>
#include <vector>

#include "platform/store/field_path.h"
#include "platform/store/types.h"
#include "platform/store/value.h"

namespace store {

class DocumentReference;
namespace detail {
class Engine;
struct Access;
}  // namespace detail

class DocumentSnapshot {
public:
    DocumentSnapshot() = default;

    const QString& id() const { return id_; }
    QString path() const;
    DocumentReference reference() const;
    bool exists() const { return data_ != nullptr; }
    // The document's fields in stored order; empty when it does not exist.
    const Map& data() const;
    // The same fields as one shared, never changed map (nullptr when it does not exist):
    // for a reader that keeps many documents without copying each.
    const std::shared_ptr<const Map>& sharedData() const { return data_; }
    // The value at a field path, or nullptr when absent.
    const Value* get(const FieldPath& field) const;
    const SnapshotMetadata& metadata() const { return metadata_; }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::Engine> engine_;
    QString parent_;
    QString id_;
    std::shared_ptr<const Map> data_;  // shared with the store's cache, never changed
    SnapshotMetadata metadata_;
};

struct DocumentChange {
    enum class Type { Added, Modified, Removed };
    Type type = Type::Added;
    DocumentSnapshot doc;
    int oldIndex = -1;  // -1 for Added
    int newIndex = -1;  // -1 for Removed
};

struct QuerySnapshot {
    std::vector<DocumentSnapshot> docs;
    // For a listener: changes since its previous snapshot, removals first, applied in
    // order (each index counts the changes before it). For a get: every doc as Added.
    std::vector<DocumentChange> docChanges;
    SnapshotMetadata metadata;

    int size() const { return static_cast<int>(docs.size()); }
    bool empty() const { return docs.empty(); }
};

}  // namespace store
