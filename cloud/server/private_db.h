#pragma once
// The local cloud's own connection to the shared database file, for its private tables
// (names starting with "_cloud_"): the document store never lists them, so no till can
// read what they hold. Every value goes in through a bound parameter.
#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace cloud {

class PrivateDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PrivateDb {
public:
    class Statement {
    public:
        Statement(sqlite3* db, const char* sql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        Statement& bind(int index, const QString& value);
        Statement& bind(int index, qint64 value);
        bool step();  // true while a row is available
        void run();
        QString text(int column) const;
        qint64 int64(int column) const;

    private:
        sqlite3* db_;
        sqlite3_stmt* stmt_ = nullptr;
    };

    // Opens (and creates) the file; schemaSql runs once, with CREATE ... IF NOT EXISTS.
    PrivateDb(const QString& path, const char* schemaSql);
    ~PrivateDb();
    PrivateDb(const PrivateDb&) = delete;
    PrivateDb& operator=(const PrivateDb&) = delete;

    Statement prepare(const char* sql) { return Statement(db_, sql); }
    void exec(const char* sql);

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

private:
    void rollback() noexcept;
    sqlite3* db_ = nullptr;
};

}  // namespace cloud
