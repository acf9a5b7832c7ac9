/*
 * Runs read-then-write transactions against each back-end and checks what ends up stored. A
 * function handed a Transaction reads through it, computes from what it read and queues writes,
 * which the store commits together or not at all. When a document it read has changed meanwhile,
 * the store runs the function again, so its body must tolerate repeats. Conflicts come from a
 * second connection opened with openAnother(), and number() also serves as the ready-made
 * transaction for the offline and rules cases.
 */
#include <set>

#include "tests/platform/store/store_fixture.h"

using store::Map;
using store::Transaction;
using store::Value;

namespace {

class StoreTransaction : public storetest::StoreTest {
protected:
    // The reports live beside the counter in its parent collection, so queries there must filter
    // it out by a field it lacks.
    store::DocumentReference counter() { return db().doc("companies/c1/businessUnits/bu1/zReports/_counter"); }

    // The Z numbering: read the counter, write it and a new report, return the number.
    static async::Future<std::int64_t> number(store::Database db, store::DocumentReference counterRef) {
        // The report's id is picked outside the transaction function, so a repeated attempt writes
        // to the same reference.
        const auto reportRef = db.collection(counterRef.parent().path()).doc();
        // References are captured by value because number() returns while the transaction may
        // still be running, and its own parameters are gone by then.
        return db.runTransaction([counterRef, reportRef](Transaction& tx) -> async::Future<std::int64_t> {
            const auto snap = co_await tx.get(counterRef);
            // A missing counter counts as 0, so the first number is 1; with "last" at 1 the next
            // is 2.
            const std::int64_t next = (snap.exists() ? snap.data().value("last").toInt() : 0) + 1;
            tx.set(counterRef, {{"last", next}, {"updatedAt", Value::serverTimestamp()}});
            tx.set(reportRef, {{"number", next}});
            co_return next;
        });
    }
};

STORE_TEST_ON_EVERY_BACKEND(StoreTransaction);

}  // namespace

TEST_P(StoreTransaction, CounterRaisedByOneEachTime) {
    EXPECT_EQ(await(number(db(), counter())), 1);
    EXPECT_EQ(await(number(db(), counter())), 2);
    EXPECT_EQ(await(counter().get()).data().value("last"), Value(2));
    const auto reports = await(db().collection(counter().parent().path()).orderBy("number").get());
    ASSERT_EQ(reports.size(), 2);  // the counter has no "number"
    EXPECT_EQ(reports.docs[1].data().value("number"), Value(2));
}

TEST_P(StoreTransaction, TwoTillsGetDifferentConsecutiveNumbers) {
    store::Database otherTill = openAnother();
    // Both are started before either is awaited, so they can overlap. Comparing a set leaves open
    // which till gets 1.
    const auto a = number(db(), counter());
    const auto b = number(otherTill, otherTill.doc(counter().path()));
    std::set<std::int64_t> got{await(a), await(b)};
    EXPECT_EQ(got, (std::set<std::int64_t>{1, 2}));
    EXPECT_EQ(await(counter().get()).data().value("last"), Value(2));
    // The condition on "number" keeps the counter document out of the two results.
    EXPECT_EQ(await(db().collection(counter().parent().path()).where("number", ">", 0).get()).size(), 2);
}

TEST_P(StoreTransaction, RetriesWhenAReadDocumentChangesBeforeCommit) {
    store::Database other = openAnother();
    await(counter().set({{"n", 1}}));
    int attempts = 0;
    const auto ref = counter();
    const auto result = db().runTransaction([&, ref](Transaction& tx) -> async::Future<std::int64_t> {
        ++attempts;
        const auto snap = co_await tx.get(ref);
        const Map meanwhile{{"n", 100}};  // (g++ 12 cannot brace-initialise inside co_await)
        // Only the first attempt is disturbed: it reads 1, the outside write stores 100, and its
        // update to 2 is discarded. The second reads 100 and commits 101.
        if (attempts == 1) co_await other.doc(ref.path()).set(meanwhile);  // another till
        const std::int64_t n = snap.data().value("n").toInt() + 1;
        tx.update(ref, {{"n", n}});
        co_return n;
    });
    EXPECT_EQ(await(result), 101);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(await(counter().get()).data().value("n"), Value(101));
}

TEST_P(StoreTransaction, AbortsAfterFiveAttempts) {
    store::Database other = openAnother();
    await(counter().set({{"n", 1}}));
    int attempts = 0;
    const auto ref = counter();
    const auto result = db().runTransaction([&, ref](Transaction& tx) -> async::Future<void> {
        ++attempts;
        const auto snap = co_await tx.get(ref);
        // Writing a new value on each attempt makes all of them conflict: 1001 on the first, 1005
        // on the fifth.
        const Map meanwhile{{"n", 1000 + attempts}};
        co_await other.doc(ref.path()).set(meanwhile);
        tx.set(ref, {{"n", -1}});
    });
    EXPECT_EQ(codeOf(result), "aborted");
    EXPECT_EQ(attempts, 5);
    // The fifth outside write is what remains, so the queued -1 was never committed.
    EXPECT_EQ(await(counter().get()).data().value("n"), Value(1005));
}

TEST_P(StoreTransaction, FailuresWriteNothing) {
    const auto ref = counter();
    // The function's own failure passes through and is not retried.
    int attempts = 0;
    const auto thrown = db().runTransaction([&, ref](Transaction& tx) -> async::Future<void> {
        ++attempts;
        co_await tx.get(ref);
        tx.set(ref, {{"n", 1}});
        throw store::StoreException("failed-precondition", "Both tables must have an active order to merge");
    });
    EXPECT_EQ(codeOf(thrown), "failed-precondition");
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(await(ref.get()).exists());

    // Reads must all come before the first write; a get after a set fails the transaction.
    const auto readAfterWrite = db().runTransaction([ref](Transaction& tx) -> async::Future<void> {
        tx.set(ref, {{"n", 1}});
        co_await tx.get(ref);
    });
    EXPECT_EQ(codeOf(readAfterWrite), "invalid-argument");

    // Having read the document does not help: update still needs one that exists.
    const auto updateMissing = db().runTransaction([ref](Transaction& tx) -> async::Future<void> {
        co_await tx.get(ref);
        tx.update(ref, {{"n", 1}});
    });
    EXPECT_EQ(codeOf(updateMissing), "not-found");
    EXPECT_FALSE(await(ref.get()).exists());

    // A transaction fails at once as unavailable while the network is off, on the local back-ends
    // too.
    db().setNetworkEnabled(false);
    EXPECT_EQ(codeOf(number(db(), ref)), "unavailable");
    db().setNetworkEnabled(true);
    EXPECT_FALSE(await(ref.get()).exists());
}

TEST_P(StoreTransaction, RulesRefuseInsideTransactions) {
    // Creating passes and updating is refused. The plain set below creates the counter, while the
    // set inside number() meets an existing one, counts as an update and fails the transaction.
    db().setRules([](const store::RuleRequest& r) -> std::optional<QString> {
        if (r.operation == store::RuleRequest::Operation::Update) return QStringLiteral("read-only");
        return std::nullopt;
    });
    await(counter().set({{"last", 1}}));
    EXPECT_EQ(codeOf(number(db(), counter())), "permission-denied");
    EXPECT_EQ(await(counter().get()).data().value("last"), Value(1));
}
