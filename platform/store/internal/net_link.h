#pragma once
// A networked engine's connection to the server: one WebSocket, signed in with the
// user's ID token, reconnected with back-off (0.5 s doubling to 10 s) while enabled, and
// cut when the server stays silent. Messages go to the engine, which decides what they mean.
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <memory>

class QWebSocket;

#include "platform/async/scheduler.h"
#include "platform/store/database.h"

namespace store::detail {

class Engine;

class NetLink : public QObject {
public:
    NetLink(QUrl server, std::weak_ptr<Engine> engine);
    ~NetLink() override;

    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }
    void setTokenSource(IdTokenSource source);
    // Signs in again (a new user, or the server refused the token).
    void reauthenticate(bool forceRefresh);
    bool authed() const { return authed_; }
    // A sign-in sent (or its token on the way) that the server has not answered yet.
    bool authPending() const { return authPending_; }
    void send(const QJsonObject& message);

private:
    void connectNow();
    void opened();
    void received(const QString& text);
    void closed();
    void sendToken(bool forceRefresh);
    void scheduleReconnect();

    QUrl url_;
    std::weak_ptr<Engine> engine_;
    std::unique_ptr<QWebSocket> socket_;
    IdTokenSource tokens_;
    bool enabled_ = true;
    bool open_ = false;
    bool authed_ = false;
    bool authPending_ = false;
    bool forcedOnce_ = false;
    int authRound_ = 0;
    std::chrono::milliseconds backoff_{500};
    std::chrono::milliseconds tokenRetry_{500};  // after the sign-in service did not answer
    async::Timer reconnect_;
    async::Timer keepAlive_;
    async::Timer refresh_;
    async::TimePoint lastHeard_{};
};

}  // namespace store::detail
