#pragma once
// The document store served to the tills: one WebSocket per till at /store/v1 on the
// functions' port, JSON text messages. The till signs in with its ID token (and sends a
// new one whenever it changes); every commit, read and streamed change is checked by the
// deployment's rules for that user. Commits carry a write id and are answered once
// durable; one sent again is answered with its first answer and not applied again.
//
//   till -> {"type":"auth","token":T}          <- {"type":"authed","uid","expires"} | {"type":"auth-failed","code","message"}
//   till -> {"type":"listen","since":S,"epoch":E}
//        <- {"type":"resync","seq","docs","last"}... when S or E cannot be gone on from
//        <- {"type":"changes","upTo","docs","live"}... in seq order, then as they happen
//   till -> {"type":"commit","writeId","writes","reads"?}
//        <- {"type":"ack","writeId","seq","time"} | {"type":"refused","writeId","code","message","seq"}
//   till -> {"type":"get","id","path"} | {"type":"query","id","query","count"?} | {"type":"head","id"}
//        <- {"type":"result","id","doc"|"docs"|"count"|"seq"} | {"type":"error","id","code","message"}
//
// Under rules, a socket not signed in reads nothing: its listen gets an empty set, its
// commits and reads "permission-denied", none touching the store. While the database
// cannot be reached, reads answer "unavailable" and a commit or a stream closes the
// socket with 1013 (the till keeps its writes and sends them again once back); the log
// says so once when it starts and once when it ends. The loop only moves messages:
// commits are applied one at a time in the order they came on the store's writer, and
// reads, the stream's pages and a resync's on workers of their own (served_store.h).
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <memory>
#include <vector>

#include "cloud/server/http_server.h"
#include "cloud/server/web_socket.h"
#include "platform/auth/token_verifier.h"
#include "platform/store/served_store.h"

namespace cloud {

inline const QString kStoreSocketPath = QStringLiteral("/store/v1");

struct StoreEndpointSettings {
    WebSocketLimits limits;
    int maxSessions = 256;
    int pageDocs = 500;                    // documents per streamed message (stored ones read, for a resync)
    qint64 pauseAboveUnsent = 1024 * 1024;  // a stream waits while this much is unsent
    size_t maxWaiting = 1024;  // a till's requests not yet answered by the store: more wait unread
    std::chrono::milliseconds recheckToken{30'000};
    // While the database is unavailable it is tried this often, doubling up to the most.
    std::chrono::milliseconds probeFirst{1'000};
    std::chrono::milliseconds probeMost{15'000};
};

class StoreEndpoint : public QObject {
public:
    using LogFn = std::function<void(const QString&)>;
    // db: the server's database (admin); tokens must outlive the endpoint.
    StoreEndpoint(store::Database db, auth::TokenVerifier& tokens, store::RulesFn rules,
                  StoreEndpointSettings settings = {}, QObject* parent = nullptr);
    ~StoreEndpoint() override;

    void attach(HttpRouter& router);
    void setLog(LogFn log) { log_ = std::move(log); }
    // The tills connected now.
    int sessionCount() const { return connected_; }

private:
    class Session;
    friend class Session;
    std::optional<HttpResponse> upgrade(const HttpRequest& request, QTcpSocket* socket, const QByteArray& buffered,
                                        QObject* owner);
    void changed();
    void pumpLater(Session* session);
    void pumpAll();
    // The session's next page of changes, read with those of the others wanting one now.
    void readChangesFor(Session* session);
    void readChanges();
    void log(const QString& line) const;
    // What a store call found: the failing state begins or ends (one line each).
    void storeFailed(const QString& why);
    void storeAnswered();
    void probe();

    bool signInRequired_;  // under rules; a server without them lets anyone do anything
    store::ServedStore store_;
    auth::TokenVerifier& tokens_;
    StoreEndpointSettings settings_;
    LogFn log_;
    QSet<Session*> sessions_;  // every session alive, connected or closing
    std::vector<QPointer<Session>> pumpWanted_;     // this turn's pumps
    std::vector<QPointer<Session>> changesWanted_;  // whose next page of changes is to be read
    bool pumpPosted_ = false;
    int batching_ = 0;  // reads wanted meanwhile wait for the batch's end
    int connected_ = 0;
    bool storeDown_ = false;
    QTimer probe_;
    std::chrono::milliseconds probeDelay_{0};
};

}  // namespace cloud
