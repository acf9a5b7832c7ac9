/*
 * Converts between the dotted text of a field path and its list of segments, and compares paths by
 * segment. The document id is no segment but a flag of its own, written "__name__", and a path
 * carrying it has no segments. Malformed text is refused with "invalid-argument" while parsing.
 */
#include "platform/store/field_path.h"

#include "platform/store/store_exception.h"

namespace store {

namespace {

[[noreturn]] void malformed(const QString& text) {
    throw StoreException(QStringLiteral("invalid-argument"),
                         QStringLiteral("Invalid field path \"%1\"").arg(text));
}

std::vector<QString> parseDotted(const QString& text) {
    std::vector<QString> out;
    if (text.isEmpty()) malformed(text);
    QString current;
    bool quoted = false;
    // Stays set after the closing backtick until the next dot, so that text right after it, as in
    // "`a`b", is refused.
    bool segmentWasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                // Inside backticks a backslash makes the next character literal, which is how a
                // segment can hold a backtick.
                current.append(text.at(++i));
            } else if (c == QLatin1Char('`')) {
                quoted = false;
            } else {
                current.append(c);
            }
            continue;
        }
        if (c == QLatin1Char('`')) {
            if (!current.isEmpty() || segmentWasQuoted) malformed(text);
            quoted = true;
            segmentWasQuoted = true;
        } else if (c == QLatin1Char('.')) {
            if (current.isEmpty() && !segmentWasQuoted) malformed(text);
            out.push_back(current);
            current.clear();
            segmentWasQuoted = false;
        } else {
            if (segmentWasQuoted) malformed(text);
            current.append(c);
        }
    }
    // Catches an unclosed backtick and a trailing dot: "a." leaves an empty last segment.
    if (quoted || (current.isEmpty() && !segmentWasQuoted)) malformed(text);
    out.push_back(current);
    return out;
}

}  // namespace

FieldPath::FieldPath(std::vector<QString> segments) : segments_(std::move(segments)) {
    if (segments_.empty()) malformed(QString());
    for (const auto& s : segments_)
        if (s.isEmpty()) malformed(toString());
}

FieldPath::FieldPath(const QString& dotted) {
    if (dotted == QLatin1String("__name__")) {
        documentId_ = true;
        return;
    }
    segments_ = parseDotted(dotted);
}

FieldPath::FieldPath(const char* dotted) : FieldPath(QString::fromUtf8(dotted)) {}

FieldPath FieldPath::documentId() {
    FieldPath p;
    p.documentId_ = true;
    return p;
}

QString FieldPath::toString() const {
    if (documentId_) return QStringLiteral("__name__");
    QString out;
    for (size_t i = 0; i < segments_.size(); ++i) {
        if (i) out.append(QLatin1Char('.'));
        const QString& s = segments_[i];
        bool plain = !s.isEmpty();
        for (QChar c : s)
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) plain = false;
        if (plain) {
            out.append(s);
        } else {
            QString escaped = s;
            // Backslashes are doubled first; the other way round, those just added before
            // backticks would be doubled too and the text would not parse back. The segment a`b
            // becomes `a\`b`.
            escaped.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("`"), QLatin1String("\\`"));
            out.append(QLatin1Char('`') + escaped + QLatin1Char('`'));
        }
    }
    return out;
}

// Whole segments are compared, so "a.b" is a prefix of "a.b.c" and of itself but not of "a.bc".
// The document id is a prefix only of itself.
bool FieldPath::isPrefixOf(const FieldPath& o) const {
    if (documentId_ || o.documentId_) return documentId_ && o.documentId_;
    if (segments_.size() > o.segments_.size()) return false;
    for (size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i] != o.segments_[i]) return false;
    return true;
}

}  // namespace store
