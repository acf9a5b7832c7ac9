/*
 * Maps each Status to its protocol name and HTTP code through one table, which the lookups in both
 * directions share.
 */
#include "cloud/server/call_status.h"

#include <array>
#include <utility>

namespace cloud {
namespace {

struct StatusInfo {
    Status status;
    const char* name;
    int http;
};

// Holds one row per enumerator, so a new Status needs a row and a larger size. Codes repeat, such
// as 409 for AlreadyExists and Aborted, so an HTTP code alone does not identify a status.
constexpr std::array<StatusInfo, 17> kStatuses{{
    {Status::Ok, "OK", 200},
    {Status::Cancelled, "CANCELLED", 499},
    {Status::Unknown, "UNKNOWN", 500},
    {Status::InvalidArgument, "INVALID_ARGUMENT", 400},
    {Status::DeadlineExceeded, "DEADLINE_EXCEEDED", 504},
    {Status::NotFound, "NOT_FOUND", 404},
    {Status::AlreadyExists, "ALREADY_EXISTS", 409},
    {Status::PermissionDenied, "PERMISSION_DENIED", 403},
    {Status::ResourceExhausted, "RESOURCE_EXHAUSTED", 429},
    {Status::FailedPrecondition, "FAILED_PRECONDITION", 400},
    {Status::Aborted, "ABORTED", 409},
    {Status::OutOfRange, "OUT_OF_RANGE", 400},
    {Status::Unimplemented, "UNIMPLEMENTED", 501},
    {Status::Internal, "INTERNAL", 500},
    {Status::Unavailable, "UNAVAILABLE", 503},
    {Status::DataLoss, "DATA_LOSS", 500},
    {Status::Unauthenticated, "UNAUTHENTICATED", 401},
}};

const StatusInfo& info(Status status) {
    for (const auto& s : kStatuses)
        if (s.status == status) return s;
    // The index relies on Unknown being the third row; reordering the table would change this
    // fallback.
    return kStatuses[2];  // UNKNOWN
}

}  // namespace

QString statusName(Status status) { return QString::fromLatin1(info(status).name); }

// The match is exact and case-sensitive: "not_found" gives nullopt.
std::optional<Status> statusFromName(const QString& name) {
    for (const auto& s : kStatuses)
        if (name == QLatin1String(s.name)) return s.status;
    return std::nullopt;
}

int httpStatus(Status status) { return info(status).http; }

}  // namespace cloud
