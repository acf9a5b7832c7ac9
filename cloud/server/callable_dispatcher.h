#pragma once
// The callable protocol over one HTTP exchange: POST /{name} with {"data": ...} gives
// 200 {"result": {...}} or {"error": {"status", "message"}} with the status's HTTP code.
// One log line per call (function, status, duration); argument values are never logged,
// since several of them are secrets (pairing passwords, PINs).
#include <QByteArray>
#include <QString>
#include <functional>

#include "platform/async/future.h"

namespace cloud {

class CloudServices;
class FunctionRegistry;

struct HttpCall {
    QByteArray method;         // "POST"
    QString path;              // "/listCompaniesForSetup"
    QByteArray authorization;  // the header's value, empty when absent
    QByteArray contentType;
    QByteArray body;
};

struct HttpReply {
    int status = 200;
    QByteArray body;  // JSON
};

class CallableDispatcher {
public:
    using LogFn = std::function<void(const QString& line)>;

    // Both must outlive the dispatcher and every call it has started.
    CallableDispatcher(const FunctionRegistry& registry, CloudServices& services);

    void setLog(LogFn log) { log_ = std::move(log); }
    async::Future<HttpReply> dispatch(HttpCall call);
    // Whether an Authorization header holds a Bearer token that verifies now.
    bool verifiesSignIn(const QByteArray& authorization) const;

private:
    const FunctionRegistry& registry_;
    CloudServices& services_;
    LogFn log_;
};

}  // namespace cloud
