#pragma once
// A thin wrapper over one SQLite connection for the account tables. Every value goes
// in through a bound parameter; SQL text is always a constant.
#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace auth::internal {

class DbError : public std::runtime_error {
public:
    DbError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    Statement& bind(int index, const QString& value);
    Statement& bind(int index, qint64 value);
    Statement& bindBlob(int index, const QByteArray& value);

    bool step();  // true while a row is available
    void run();   // runs to completion

    QString text(int column) const;
    qint64 int64(int column) const;
    QByteArray blob(int column) const;
    bool isNull(int column) const;

private:
    void check(int rc) const;
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
public:
    explicit Database(QString path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return path_; }

    Statement prepare(const char* sql);  // opens the connection and the schema on first use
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
    sqlite3* handle();
    void rollback() noexcept;
    void createSchema();

    QString path_;
    sqlite3* db_ = nullptr;
};

}  // namespace auth::internal
