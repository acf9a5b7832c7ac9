/*
 * Keeps one salted hash of a suffix in a single-row table and tells whether a given suffix matches
 * it. Each public function opens its own connection and creates the table if it is missing, so
 * either may be called first.
 */
#include "cloud/server/pin_suffix_record.h"

#include <optional>

#include "platform/crypto/password_hash.h"
#include "platform/crypto/random_id.h"
#include "platform/sqlite/connection.h"

namespace cloud {
namespace {

// The CHECK holds the table to one row, which the upsert in recordSeededPinSuffix relies on.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS _cloud_pin_suffix("
    "  id INTEGER PRIMARY KEY CHECK(id = 1),"
    "  suffix_hash TEXT NOT NULL)";

std::optional<QByteArray> storedHash(sqlite::Connection& db) {
    auto st = db.prepare("SELECT suffix_hash FROM _cloud_pin_suffix WHERE id = 1");
    if (!st.step()) return std::nullopt;
    return st.text(0).toLatin1();
}

}  // namespace

bool recordSeededPinSuffix(const QString& databasePath, const QString& suffix, const auth::PasswordCost& cost) {
    crypto::ensureSodium();
    sqlite::Connection db(databasePath, "cloud database");
    db.exec(kSchema);
    const auto current = storedHash(db);
    // The salt makes a second hash of the same suffix differ, so the stored one is verified, not
    // compared. A match writes nothing, even when cost has changed.
    if (current && crypto::verifyPassword(*current, suffix)) return false;
    const QByteArray hash = crypto::hashPassword(suffix, cost);
    db.prepare("INSERT INTO _cloud_pin_suffix(id, suffix_hash) VALUES(1, ?1) "
               "ON CONFLICT(id) DO UPDATE SET suffix_hash = excluded.suffix_hash")
        .bind(1, QString::fromLatin1(hash))
        .run();
    return true;
}

PinSuffixMatch matchSeededPinSuffix(const QString& databasePath, const QString& suffix) {
    crypto::ensureSodium();
    sqlite::Connection db(databasePath, "cloud database");
    db.exec(kSchema);
    const auto hash = storedHash(db);
    if (!hash) return PinSuffixMatch::Unknown;
    return crypto::verifyPassword(*hash, suffix) ? PinSuffixMatch::Same : PinSuffixMatch::Different;
}

}  // namespace cloud
