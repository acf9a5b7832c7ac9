#pragma once
// The account tables' connection to the shared database file, opened on first use
// (so a till that never signs in never touches them), with their schema.
#include <QString>
#include <memory>

#include "platform/sqlite/connection.h"

namespace auth::internal {

using DbError = sqlite::Error;
using Statement = sqlite::Statement;

class Database {
public:
    explicit Database(QString path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite::Connection& connection();  // opens the connection and the schema on first use

    Statement prepare(const char* sql) { return connection().prepare(sql); }
    void exec(const char* sql) { connection().exec(sql); }

    // Runs f inside BEGIN IMMEDIATE ... COMMIT; a throw rolls back and propagates.
    template <class F>
    auto immediate(F&& f) -> decltype(f()) {
        return connection().immediate(std::forward<F>(f));
    }

private:
    QString path_;
    std::unique_ptr<sqlite::Connection> connection_;
};

}  // namespace auth::internal
