#pragma once
// One SQLite connection as every layer opens it: WAL, synchronous=FULL (a commit that
// returned is on disk), one busy time-out, and the file and its folder readable by the
// owner only. Not thread-safe: one connection per thread of use.
#include <QString>
#include <type_traits>

#include "platform/sqlite/statement.h"

namespace sqlite {

// How long a statement waits for another connection's lock before failing busy.
inline constexpr int kBusyTimeoutMs = 5000;

class Connection {
public:
    // Opens (creating when needed) path and its folder. label prefixes messages
    // ("auth database: ..."); raise, when given, turns every failure of this connection
    // into the layer's own exception.
    Connection(const QString& path, std::string label, Raise raise = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& path() const { return path_; }
    sqlite3* handle() const { return db_; }

    // persistent: kept for many uses (reset after each), as SQLite's prepare flag says.
    Statement prepare(const char* sql, bool persistent = false);
    void exec(const char* sql);
    qint64 lastInsertRowid() const;
    bool inTransaction() const;

    // Runs f inside BEGIN IMMEDIATE ... COMMIT; a throw rolls back and propagates.
    template <class F>
    auto immediate(F&& f) -> decltype(f()) {
        exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(f())>) {
                f();
                exec("COMMIT");
            } else {
                auto result = f();
                exec("COMMIT");
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }
    void rollback() noexcept;

private:
    QString path_;
    Failure failure_;
    sqlite3* db_ = nullptr;
};

}  // namespace sqlite
