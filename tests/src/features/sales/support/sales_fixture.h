#pragma once
// A sales repository on the shared sales till (manual clock, fresh files, a local HTTP
// responder as the functions' endpoint, recorded receipt hooks), with readers of what it
// stored.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <memory>
#include <vector>

#include "tests/src/features/sales/support/sales_till.h"
#include "tests/support/async_helpers.h"

namespace salestest {

using namespace std::chrono_literals;

inline testsupport::HttpReply jsonReply(int status, const QByteArray& body) {
    testsupport::HttpReply r;
    r.status = status;
    r.body = body;
    return r;
}

inline testsupport::HttpReply errorReply(int status, const QString& code, const QString& message) {
    return jsonReply(status, QStringLiteral(R"({"error":{"status":"%1","message":"%2"}})").arg(code, message).toUtf8());
}

// The failure's kind and code or text, for comparing outcomes in tables.
inline QString outcomeOf(const std::exception_ptr& e) {
    if (!e) return QStringLiteral("ok");
    try {
        std::rethrow_exception(e);
    } catch (const tolv::CallableException& c) {
        return QStringLiteral("callable:") + c.code();
    } catch (const tolv::FiscalQueuedException& q) {
        return QStringLiteral("queued:") + q.text();
    } catch (const store::StoreException& s) {
        return QStringLiteral("store:") + s.code();
    } catch (const std::exception& x) {
        return QStringLiteral("error:") + QString::fromUtf8(x.what());
    }
}

template <class T>
QString outcomeOf(const async::Future<T>& f) {
    if (!testsupport::waitFor(f)) return QStringLiteral("pending");
    return outcomeOf(f.error());
}

class SalesFixture : public ::testing::Test, public SalesTill {
public:
    std::shared_ptr<tolv::SalesRepository> repo_;

    tolv::SalesRepository& repo() { return *sharedRepo(); }
    std::shared_ptr<tolv::SalesRepository> sharedRepo() {
        if (!repo_) repo_ = makeSalesRepository();
        return repo_;
    }

    std::vector<tolv::PendingFiscalOp> queued() { return testsupport::await(queue->list(kUnit)); }

    store::DocumentReference unitDoc(const QString& collection, const QString& id) {
        return db.doc(QStringLiteral("companies/%1/businessUnits/%2/%3/%4").arg(kCompany, kUnit, collection, id));
    }
    // The stored document's data; empty when it does not exist.
    store::Map stored(const store::DocumentReference& ref) {
        const store::DocumentSnapshot snap = testsupport::await(ref.get());
        return snap.exists() ? snap.data() : store::Map{};
    }
    bool exists(const store::DocumentReference& ref) {
        try {
            return testsupport::await(ref.get()).exists();
        } catch (const std::exception&) {
            return false;
        }
    }
    std::vector<store::DocumentSnapshot> docsOf(const QString& collection) {
        return testsupport::await(
                   db.collection(QStringLiteral("companies/%1/businessUnits/%2/%3").arg(kCompany, kUnit, collection)).get())
            .docs;
    }
    // Runs posted work and timers due by now without moving the clock.
    void settle() {
        clock.advance(0ms);
        testsupport::pump(5ms);
        clock.advance(0ms);
    }
    bool requestsArrive(int n) {
        for (int i = 0; i < 400 && server.requests().size() < n; ++i) testsupport::pump(5ms);
        return server.requests().size() >= qsizetype(n);
    }
    static QJsonObject sentData(const testsupport::HttpRequest& r) {
        return QJsonDocument::fromJson(r.body).object().value("data").toObject();
    }
};

}  // namespace salestest
