// Password hashing in the local cloud runs on the hashing pool: while a hash is under
// way the server answers other calls, and the hashing call completes once it is done.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QThreadPool>

#include "platform/crypto/password_hash.h"
#include "tests/cloud/in_process_cloud.h"

namespace {

using cloudtest::InProcessCloud;

// Holds the hashing pool: hashes started meanwhile wait until release().
class HeldPool {
public:
    // Cuts the shared pool to one thread and fills that thread with a task that blocks on gate_.
    // It returns only when the task is running, since until then a hash could still get the thread
    // first. The old limit is read before it is changed.
    HeldPool() : pool_(&crypto::hashingPool()), previous_(pool_->maxThreadCount()) {
        pool_->setMaxThreadCount(1);
        pool_->start([this] {
            running_.release();
            gate_.acquire();
        });
        running_.acquire();
    }
    // Releasing comes first, or waitForDone() would wait for the blocked task for ever. The thread
    // limit is restored once the queue is empty, even when an ASSERT leaves the test early.
    ~HeldPool() {
        release();
        pool_->waitForDone();
        pool_->setMaxThreadCount(previous_);
    }
    void release() {
        // May be called twice, by the test and again by the destructor; the gate is opened once.
        if (!released_) gate_.release();
        released_ = true;
    }

private:
    QThreadPool* pool_;
    int previous_;
    QSemaphore running_, gate_;
    bool released_ = false;
};

// Returns at once with the reply still pending, so the caller can do other things meanwhile. The
// arguments are wrapped in "data", as the callable protocol expects.
QNetworkReply* post(QNetworkAccessManager& manager, const QString& url, const QJsonObject& data,
                    const QString& token = {}) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    return manager.post(request, QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson());
}

// The function itself under another name, telling when a call has started and whether
// it has completed.
struct Watched {
    QString name;
    // Shared pointers, because the copy of this struct held by the registered function and the one
    // the test reads must see the same flags.
    std::shared_ptr<bool> started = std::make_shared<bool>(false);
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
};

// The function must already be registered, as the result of find() is used directly. Its access
// rule and body are copied into the new entry, so the wrapper is called under the same conditions
// as the original.
Watched watch(cloud::FunctionRegistry& registry, const QString& function) {
    Watched w{QStringLiteral("watched_") + function};
    const cloud::CloudFunction* original = registry.find(function);
    registry.add({w.name, original->access, [run = original->run, w](cloud::Call call) {
                      *w.started = true;
                      async::Future<QJsonObject> result = run(std::move(call));
                      result.onComplete([done = w.done](const async::Future<QJsonObject>&) { *done = true; });
                      return result;
                  }});
    return w;
}

// Runs posted async work and Qt events while it waits, for up to 10 seconds; a plain blocking wait
// would hold up what is delivered to this thread. The condition is evaluated once more at the end,
// so reaching it right at the limit still counts.
bool waitUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 10000) {
        async::drainPosted();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return condition();
}

// Gives 0 when no HTTP status arrived, for example when the wait ran out.
int statusOf(QNetworkReply* reply) {
    waitUntil([reply] { return reply->isFinished(); });
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

TEST(SlowCalls, HashingCallsLeaveTheServerFreeForOthers) {
    auto clock = cloudtest::manualClockAtNow();
    InProcessCloud cloud({.scheduler = clock.get()});
    const QString token = cloud.idTokenFor(QStringLiteral("arta.hoxha@bregdeti.example"),
                                           QStringLiteral("1234") + cloudtest::kTestPinSuffix);
    ASSERT_FALSE(token.isEmpty());
    QNetworkAccessManager manager;

    struct Case {
        const char* function;
        QJsonObject data;
    };
    const Case cases[] = {
        {"verifyPosPairing",
         {{QStringLiteral("companyId"), QStringLiteral("demo-bregdeti")},
          {QStringLiteral("businessUnitId"), QStringLiteral("restaurant")},
          {QStringLiteral("password"), QStringLiteral("DETI-4821")}}},
        {"changeOwnPin", {{QStringLiteral("newPin"), QStringLiteral("8642")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        const Watched watched = watch(cloud.registry(), QLatin1String(c.function));
        HeldPool held;
        QNetworkReply* slow = post(manager, cloud.baseUrl() + QLatin1Char('/') + watched.name, c.data, token);
        // The other call must not go out before this one has begun, or it would prove nothing
        // about a server busy with a hash.
        ASSERT_TRUE(waitUntil([&] { return *watched.started; }));
        const auto other = cloud.call(QStringLiteral("listCompaniesForSetup"), QJsonValue());
        EXPECT_EQ(other.httpStatus, 200);
        // The other call has been answered while this one is still waiting, so its hash did go to
        // the held pool and not to some other thread.
        EXPECT_FALSE(*watched.done) << "completed without the hashing pool";
        held.release();
        EXPECT_EQ(statusOf(slow), 200) << slow->readAll().toStdString();
        slow->deleteLater();
    }
    // Signing in with the new PIN shows that the delayed call really took effect, beyond answering
    // 200.
    EXPECT_TRUE(cloud.canSignIn(QStringLiteral("arta.hoxha@bregdeti.example"),
                                QStringLiteral("8642") + cloudtest::kTestPinSuffix));
}

}  // namespace
