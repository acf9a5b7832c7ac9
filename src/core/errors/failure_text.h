#pragma once
// The text of a failure, for logs and for messages that quote it: what() of a standard
// exception (a callable's "[firebase_functions/<code>] <message>", the database's
// "<code>: <message>"), "unknown error" for anything else, empty for no failure.
#include <QString>
#include <exception>

namespace tolv {

QString failureText(const std::exception_ptr& failure);

}  // namespace tolv
