#pragma once
// A prepared statement on one connection. Every value goes in through a bound
// parameter; SQL text is always a constant of the caller's.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

// SQLite's result code and message. busy(): another connection holds the lock past
// the busy time-out.
class Error : public std::runtime_error {
public:
    Error(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }
    bool busy() const;

private:
    int code_;
};

// How a layer reports a failure of its own connection: throws (never returns).
using Raise = void (*)(int code, const std::string& message);

// What a connection's statements report failures with: the label prefixes the message
// ("auth database: ..."); raise, when set, throws the layer's own exception, else Error.
struct Failure {
    std::string label;
    Raise raise = nullptr;
    [[noreturn]] void operator()(int code, const std::string& detail) const;
};

class Statement {
public:
    // failure must outlive the statement (it is the connection's).
    Statement(sqlite3* db, const char* sql, const Failure& failure, bool persistent = false);
    ~Statement();
    Statement(Statement&& o) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    Statement& bind(int index, const QString& value);
    Statement& bind(int index, qint64 value);
    Statement& bindBlob(int index, const QByteArray& value);  // copied

    // True while a row is available. A failure resets the statement and throws.
    bool step();
    // Runs to completion, then resets for the next use.
    void run();
    // Ready for the next use, with its parameters cleared.
    void reset();

    QString text(int column) const;
    qint64 int64(int column) const;
    QByteArray blob(int column) const;
    // The column's bytes without a copy; valid until the next step or reset.
    const char* blobData(int column) const;
    int bytes(int column) const;

private:
    void check(int rc) const;
    [[noreturn]] void fail(int rc) const;
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    const Failure* failure_;
};

// Resets a statement when leaving the scope that stepped it.
struct ResetOnExit {
    Statement& statement;
    ~ResetOnExit() { statement.reset(); }
};

}  // namespace sqlite
