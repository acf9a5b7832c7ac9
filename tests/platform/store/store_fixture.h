#pragma once
// A fresh database file per test, and helpers to wait for futures and gather
// listener snapshots.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "platform/store/store.h"
#include "tests/support/async_helpers.h"

namespace storetest {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        db_ = std::make_unique<store::Database>(file());
    }
    QString file() const { return dir_.filePath(QStringLiteral("store.db")); }
    store::Database& db() { return *db_; }

    template <class T>
    static auto await(const async::Future<T>& f) {
        return testsupport::await(f);
    }
    // The failure code of a future that must fail.
    template <class T>
    static QString codeOf(const async::Future<T>& f) {
        if (!testsupport::waitFor(f)) return QStringLiteral("<pending>");
        if (!f.isFailed()) return QStringLiteral("<succeeded>");
        try {
            std::rethrow_exception(f.error());
        } catch (const store::StoreException& e) {
            return e.code();
        } catch (const std::exception& e) {
            return QStringLiteral("<other: %1>").arg(QString::fromUtf8(e.what()));
        }
    }
    template <class Fn>
    static QString codeOfCall(Fn fn) {
        try {
            fn();
        } catch (const store::StoreException& e) {
            return e.code();
        }
        return QStringLiteral("<no failure>");
    }

    QTemporaryDir dir_;
    std::unique_ptr<store::Database> db_;
};

// Everything a listener received, in order.
template <class Snap>
struct Recorder {
    std::shared_ptr<std::vector<Snap>> snaps = std::make_shared<std::vector<Snap>>();
    std::shared_ptr<std::vector<QString>> errors = std::make_shared<std::vector<QString>>();
    async::Subscription sub;

    explicit Recorder(const async::Stream<Snap>& stream) {
        auto s = snaps;
        auto e = errors;
        sub = stream.listen([s](const Snap& snap) { s->push_back(snap); },
                            [e](std::exception_ptr err) {
                                try {
                                    std::rethrow_exception(err);
                                } catch (const store::StoreException& ex) {
                                    e->push_back(ex.code());
                                } catch (...) {
                                    e->push_back(QStringLiteral("other"));
                                }
                            });
    }
    int count() const { return static_cast<int>(snaps->size()); }
    const Snap& last() const { return snaps->back(); }
};

inline QStringList ids(const store::QuerySnapshot& s) {
    QStringList out;
    for (const auto& d : s.docs) out << d.id();
    return out;
}

}  // namespace storetest
