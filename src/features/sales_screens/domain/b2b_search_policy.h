#pragma once
// When the B2B buyer picker searches, and which answer it keeps.
#include <QString>

namespace tolv {

inline constexpr int kB2bDebounceMs = 400;

// More than 2 characters start the (debounced) search; fewer clear the results.
inline bool startsB2bSearch(const QString& query) { return query.size() > 2; }
// With no saved match, numbers of more than 7 characters ask the taxpayer lookup.
inline bool asksTaxpayerLookup(const QString& query) { return query.size() > 7; }
// "No match" shows for a finished search of at least 3 characters that found nothing.
inline bool showsNoMatch(const QString& query, bool loading, bool failed, bool empty) {
    return !loading && !failed && query.size() >= 3 && empty;
}

// Searches are numbered; only the newest one's answer is shown.
class LatestSearch {
public:
    int start() { return ++latest_; }
    bool isLatest(int ticket) const { return ticket == latest_; }
    void cancel() { ++latest_; }

private:
    int latest_ = 0;
};

}  // namespace tolv
