// The tables under the engine, on both back-ends: the write ids a server records with
// its commits, the epoch, and sequence numbers across connections. Then what only the
// PostgreSQL back-end meets: connection strings, an unreachable or restarted server.
#include "platform/store/internal/postgres_storage.h"
#include "tests/platform/store/store_fixture.h"

using store::Timestamp;
using storetest::ids;
using store::detail::Storage;
using store::detail::WriteIdRecord;

namespace {

class StoreTables : public storetest::StoreTest {
protected:
    // One logged write of a document, committed: its sequence number.
    static std::int64_t commitOne(Storage& s, const QString& id, const QString& writeId = {}) {
        s.begin();
        const std::int64_t seq = s.logChange(QStringLiteral("items"), id);
        s.put(QStringLiteral("items"), id, QByteArray(), seq, store::Map{});
        if (!writeId.isEmpty()) s.recordWriteId(writeId, seq, Timestamp{1700000000 + seq, 250});
        s.commit();
        return seq;
    }
};
STORE_TEST_ON_BOTH_BACKENDS(StoreTables);

TEST_P(StoreTables, AWriteIdIsKeptWithItsCommitAndOnlyWithIt) {
    auto s = openStorage();
    const std::int64_t seq = commitOne(*s, QStringLiteral("a"), QStringLiteral("till1-7"));
    EXPECT_EQ(s->findWriteId(QStringLiteral("till1-7")), (WriteIdRecord{seq, Timestamp{1700000000 + seq, 250}}));
    EXPECT_EQ(s->findWriteId(QStringLiteral("till1-8")), std::nullopt);
    EXPECT_EQ(s->findWriteId(QStringLiteral("TILL1-7")), std::nullopt) << "ids compare exactly";

    // Rolled back with its transaction.
    s->begin();
    s->recordWriteId(QStringLiteral("till1-8"), s->logChange(QStringLiteral("items"), QStringLiteral("b")), Timestamp{});
    s->rollback();
    EXPECT_EQ(s->findWriteId(QStringLiteral("till1-8")), std::nullopt);

    // Recorded once: a second time is refused, and that commit's writes go with it.
    s->begin();
    s->logChange(QStringLiteral("items"), QStringLiteral("c"));
    EXPECT_EQ(codeOfCall([&] { s->recordWriteId(QStringLiteral("till1-7"), seq + 5, Timestamp{}); }), "already-exists");
    s->rollback();
    EXPECT_EQ(s->load(QStringLiteral("items"), QStringLiteral("c")), nullptr);

    // Another connection, and a later one, see it as committed.
    EXPECT_EQ(openStorage()->findWriteId(QStringLiteral("till1-7")), (WriteIdRecord{seq, Timestamp{1700000000 + seq, 250}}));
}

TEST_P(StoreTables, TheEpochIsMadeOnceAndKept) {
    auto first = openStorage();
    const QString epoch = first->epoch();
    EXPECT_GE(epoch.size(), 16);
    commitOne(*first, QStringLiteral("a"));
    first.reset();
    EXPECT_EQ(openStorage()->epoch(), epoch);
    EXPECT_EQ(db().location().isEmpty(), false);

    // Another database has another.
    QTemporaryDir otherDir;
    std::unique_ptr<Storage> other;
    if (backend() == storetest::Backend::Postgres)
        other = std::make_unique<store::detail::PostgresStorage>(testsupport::PgCluster::shared()->freshConninfo());
    else
        other = std::make_unique<store::detail::SqliteStorage>(otherDir.filePath(QStringLiteral("other.db")));
    EXPECT_NE(other->epoch(), epoch);
}

TEST_P(StoreTables, SequenceNumbersFollowCommitOrderAcrossConnections) {
    auto a = openStorage();
    auto b = openStorage();
    std::vector<std::int64_t> seqs;
    for (int i = 0; i < 4; ++i) {
        seqs.push_back(commitOne(*a, QStringLiteral("a%1").arg(i)));
        seqs.push_back(commitOne(*b, QStringLiteral("b%1").arg(i)));
    }
    // A rolled-back write gives its number to nobody: the log has no gap.
    b->begin();
    b->logChange(QStringLiteral("items"), QStringLiteral("gone"));
    b->rollback();
    seqs.push_back(commitOne(*a, QStringLiteral("last")));
    for (size_t i = 1; i < seqs.size(); ++i) EXPECT_EQ(seqs[i], seqs[i - 1] + 1) << i;

    std::vector<std::int64_t> logged;
    openStorage()->changesSince(seqs.front() - 1, [&](std::int64_t seq, QString, QString) { logged.push_back(seq); });
    EXPECT_EQ(logged, seqs);
    EXPECT_EQ(openStorage()->openedAtSeq(), seqs.back());
}

// --- PostgreSQL only

class StorePostgres : public storetest::StoreFileTest {
protected:
    storetest::Backend backend() const override { return storetest::Backend::Postgres; }
};

TEST_F(StorePostgres, BadConnectionStringsFailWithoutShowingThePassword) {
    struct Case {
        const char* name;
        QString conninfo;
        const char* code;
    };
    const Case cases[] = {
        {"malformed", QStringLiteral("host=/tmp password=Pg-secret-1 dbname"), "invalid-argument"},
        {"unterminated quote", QStringLiteral("password='Pg-secret-1"), "invalid-argument"},
        {"no such server", QStringLiteral("host=/nonexistent-tolv port=1 password=Pg-secret-1"), "unavailable"},
        {"no such database",
         QStringLiteral("host=%1 port=%2 dbname=nowhere password=Pg-secret-1")
             .arg(testsupport::PgCluster::shared()->socketDir())
             .arg(testsupport::PgCluster::shared()->port()),
         "unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            store::Database::onPostgres(c.conninfo, {});
            ADD_FAILURE() << "opened";
        } catch (const store::StoreException& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_FALSE(e.message().contains(QStringLiteral("Pg-secret-1"))) << e.message().toStdString();
        }
    }
}

TEST_F(StorePostgres, ValuesNeverBecomeSql) {
    // Ids, paths and field values that would be SQL if spliced in are only data.
    const QString hostile = QStringLiteral("x'); DROP TABLE _store_documents; --");
    auto col = db().collection(QStringLiteral("items"));
    await(col.doc(hostile).set({{"name", hostile}, {hostile, 1}}));
    await(col.doc(QStringLiteral("plain")).set({{"name", "plain"}}));
    EXPECT_EQ(ids(await(col.where("name", "==", hostile).get())), (QStringList{hostile}));
    EXPECT_EQ(ids(await(col.orderBy(store::FieldPath(std::vector<QString>{hostile})).get())), (QStringList{hostile}));
    EXPECT_EQ(await(col.count()), 2);
}

TEST_F(StorePostgres, AServerRestartFailsTheWritesOfItsDowntimeAndIsReconnectedTo) {
    auto* pg = testsupport::PgCluster::shared();
    auto doc = db().doc(QStringLiteral("items/a"));
    await(doc.set({{"n", 1}}));
    storetest::Recorder<store::DocumentSnapshot> live(doc.snapshots());
    ASSERT_TRUE(testsupport::waitUntil([&] { return live.count() == 1; }));

    pg->stop();
    EXPECT_EQ(codeOf(doc.set({{"n", 2}})), "unavailable");
    testsupport::pump(std::chrono::milliseconds(300));  // polls that cannot reach it
    ASSERT_TRUE(pg->start()) << pg->problem().toStdString();
    await(doc.update({{"n", store::Value::increment(10)}}));
    EXPECT_EQ(*await(doc.get(store::Source::Server)).get("n"), store::Value(11));
    // Another connection's commit reaches the listener that lived through the outage.
    await(openAnother().doc(QStringLiteral("items/a")).update({{"n", store::Value::increment(1)}}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return live.count() > 0 && *live.last().get("n") == store::Value(12); }));
    EXPECT_TRUE(live.errors->empty());
}

}  // namespace
