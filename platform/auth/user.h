#pragma once
#include <QString>

namespace auth {

// The signed-in account as the till sees it.
struct User {
    QString uid;
    QString email;
    QString displayName;

    bool operator==(const User&) const = default;
};

// An account as the admin API reports it.
struct UserRecord {
    QString uid;
    QString email;
    QString displayName;
    bool disabled = false;

    bool operator==(const UserRecord&) const = default;
};

}  // namespace auth
