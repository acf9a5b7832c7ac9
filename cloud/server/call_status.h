#pragma once
// The callable protocol's canonical statuses and how each travels over HTTP.
#include <QString>
#include <optional>
#include <stdexcept>

namespace cloud {

enum class Status {
    Ok,
    Cancelled,
    Unknown,
    InvalidArgument,
    DeadlineExceeded,
    NotFound,
    AlreadyExists,
    PermissionDenied,
    ResourceExhausted,
    FailedPrecondition,
    Aborted,
    OutOfRange,
    Unimplemented,
    Internal,
    Unavailable,
    DataLoss,
    Unauthenticated,
};

// "NOT_FOUND", "PERMISSION_DENIED", ...
QString statusName(Status status);
std::optional<Status> statusFromName(const QString& name);
// The HTTP status that carries it: 400, 401, 403, 404, 409, 429, 500, 501, 503, 504, ...
int httpStatus(Status status);

// What a function throws to refuse a call; the message goes to the caller as it is.
class CallError : public std::runtime_error {
public:
    CallError(Status status, QString message)
        : std::runtime_error(message.toStdString()), status_(status), message_(std::move(message)) {}
    Status status() const { return status_; }
    const QString& message() const { return message_; }

private:
    Status status_;
    QString message_;
};

}  // namespace cloud
