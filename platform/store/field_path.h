#pragma once
// A path to a field inside a document: "lines", "buyer.nipt" or the document id.
// Dotted text splits on dots; a segment in backticks may hold dots itself
// ("`a.b`.c").
#include <QString>
#include <vector>

namespace store {

class FieldPath {
public:
    FieldPath() = default;
    explicit FieldPath(std::vector<QString> segments);  // throws invalid-argument on an empty segment
    // Dotted form; throws StoreException "invalid-argument" when malformed.
    FieldPath(const QString& dotted);  // NOLINT: implicit so that where("a.b", ...) reads well
    FieldPath(const char* dotted);     // NOLINT

    // The document's id, for orderBy, where and cursors.
    static FieldPath documentId();

    bool isDocumentId() const { return documentId_; }
    bool isEmpty() const { return segments_.empty() && !documentId_; }
    const std::vector<QString>& segments() const { return segments_; }
    QString toString() const;
    bool operator==(const FieldPath& o) const {
        return documentId_ == o.documentId_ && segments_ == o.segments_;
    }
    bool operator!=(const FieldPath& o) const { return !(*this == o); }
    // True when o is this path or lies below it.
    bool isPrefixOf(const FieldPath& o) const;

private:
    std::vector<QString> segments_;
    bool documentId_ = false;
};

}  // namespace store
