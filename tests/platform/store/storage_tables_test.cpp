// The tables under the engine, on both back-ends: the write ids a server records with
// its commits, the epoch, and sequence numbers across connections. Then what only the
// PostgreSQL back-end meets: connection strings, an unreachable or restarted server.
#include <sys/wait.h>
#include <unistd.h>

#include <QRandomGenerator>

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

TEST_P(StoreTables, OldWriteIdsAreForgottenAndTheLogReportsWhereItStarts) {
    auto s = openStorage();
    const std::int64_t first = commitOne(*s, QStringLiteral("a"), QStringLiteral("old"));
    const std::int64_t second = commitOne(*s, QStringLiteral("b"), QStringLiteral("new"));
    s->begin();
    s->trimWriteIdsBefore(1700000000 + second);
    s->commit();
    EXPECT_EQ(s->findWriteId(QStringLiteral("old")), std::nullopt);
    EXPECT_EQ(s->findWriteId(QStringLiteral("new")), (WriteIdRecord{second, Timestamp{1700000000 + second, 250}}));

    EXPECT_EQ(s->headSeq(), second);
    EXPECT_EQ(s->trimmedUpTo(), first - 1);
    s->begin();
    s->trimChangesUpTo(first);
    s->commit();
    EXPECT_EQ(s->trimmedUpTo(), first);
    QStringList seen;
    s->forEachDocument([&](const QString& parent, const QString& id, std::int64_t version, const char*, int) {
        seen << QStringLiteral("%1/%2@%3").arg(parent, id).arg(version);
    });
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("items/a@%1").arg(first), QStringLiteral("items/b@%1").arg(second)}));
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

// A server's reader connects while its writer is inside a commit: opening reads what is
// committed and waits for nothing.
TEST_P(StoreTables, AConnectionOpensWhileAnotherIsInsideACommit) {
    auto writer = openStorage();
    const std::int64_t committed = commitOne(*writer, QStringLiteral("a"));
    writer->begin();
    const std::int64_t pending = writer->logChange(QStringLiteral("items"), QStringLiteral("b"));
    writer->put(QStringLiteral("items"), QStringLiteral("b"), QByteArray(), pending, store::Map{});
    const auto reader = openStorage();
    EXPECT_EQ(reader->openedAtSeq(), committed);
    EXPECT_EQ(reader->epoch(), writer->epoch());
    writer->commit();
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

// Servers started at once on a fresh database make its tables once between them.
TEST_F(StorePostgres, ConnectionsOpeningAFreshDatabaseAtOnceMakeItsTablesOnce) {
    const QString fresh = testsupport::PgCluster::shared()->freshConninfo();
    ASSERT_FALSE(fresh.isEmpty());
    constexpr int kOpeners = 6;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kOpeners; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 0) _exit(5);  // released together when the pipe closes
            try {
                const auto db = store::Database::onPostgres(fresh, {});
                auto done = db.doc(QStringLiteral("openers/o%1").arg(i)).set({{"i", i}});
                while (!done.isReady()) async::drainPosted();
                _exit(done.isFailed() ? 3 : 0);
            } catch (...) {
                _exit(2);
            }
        }
        children.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    const auto db = store::Database::onPostgres(fresh, {});
    EXPECT_EQ(await(db.collection(QStringLiteral("openers")).count()), kOpeners);
}

// Both of libpq's forms open the same database; a time-out the string sets is its own.
TEST_F(StorePostgres, ConnectionStringsInEitherFormOpenTheDatabase) {
    auto* pg = testsupport::PgCluster::shared();
    await(db().doc(QStringLiteral("items/a")).set({{"n", 7}}));
    const QString schema = conninfo().section(QStringLiteral("search_path="), 1).section(QLatin1Char('\''), 0, 0);
    const QString forms[] = {
        conninfo() + QStringLiteral(" connect_timeout=3"),
        QStringLiteral("postgresql:///postgres?host=%1&port=%2&user=postgres").arg(pg->socketDir()).arg(pg->port()) +
            QStringLiteral("&options=-csearch_path%3D") + schema,
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.toStdString());
        const auto other = store::Database::onPostgres(form, {});
        EXPECT_EQ(*await(other.doc(QStringLiteral("items/a")).get()).get("n"), store::Value(7));
        EXPECT_TRUE(other.filePath().isEmpty());
        EXPECT_TRUE(other.location().startsWith(QStringLiteral("PostgreSQL database postgres"))) << other.location().toStdString();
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

// A batch's writes go to the server together: one the server refuses fails the whole
// batch, leaves nothing behind, and the connection goes on as before.
TEST_F(StorePostgres, AWriteTheServerRefusesFailsItsWholeBatch) {
    auto tickets = db().collection(QStringLiteral("tickets"));
    await(tickets.doc(QStringLiteral("t0")).set({{"note", "short"}}));
    ASSERT_EQ(await(tickets.where("note", "==", "short").count()), 1);  // the field is indexed now

    QString huge;
    QRandomGenerator random(11);
    while (huge.size() < 40000) huge += QString::number(random.generate64(), 36);
    auto batch = db().batch();
    for (int i = 1; i <= 30; ++i) batch.set(tickets.doc(QStringLiteral("t%1").arg(i)), {{"note", "fine"}});
    batch.set(tickets.doc(QStringLiteral("t31")), {{"note", huge}});  // past the index's limit for one value
    EXPECT_EQ(codeOf(batch.commit()), "invalid-argument");

    EXPECT_EQ(await(tickets.count()), 1);
    EXPECT_EQ(await(openAnother().collection(QStringLiteral("tickets")).count()), 1);
    await(tickets.doc(QStringLiteral("t1")).set({{"note", "fine"}}));
    EXPECT_EQ(ids(await(tickets.where("note", "==", "fine").get())), (QStringList{"t1"}));
}

// Stopped cleanly or killed as by a crash: what was acknowledged is there after the
// restart, the writes of the downtime failed, and listeners live on.
TEST_F(StorePostgres, AServerRestartFailsTheWritesOfItsDowntimeAndIsReconnectedTo) {
    auto* pg = testsupport::PgCluster::shared();
    struct Case {
        const char* name;
        bool kill;
        int linesAfter;  // each case commits 50 more
    };
    for (const Case c : {Case{"stopped", false, 50}, Case{"killed", true, 100}}) {
        SCOPED_TRACE(c.name);
        auto doc = db().doc(QStringLiteral("items/%1").arg(c.name));
        auto batch = db().batch();
        batch.set(doc, {{"n", 1}});
        for (int i = 0; i < 50; ++i) batch.set(db().doc(QStringLiteral("lines/%1-%2").arg(c.name).arg(i)), {{"i", i}});
        await(batch.commit());
        storetest::Recorder<store::DocumentSnapshot> live(doc.snapshots());
        ASSERT_TRUE(testsupport::waitUntil([&] { return live.count() == 1; }));

        if (c.kill)
            pg->kill();
        else
            pg->stop();
        EXPECT_EQ(codeOf(doc.set({{"n", 2}})), "unavailable");
        testsupport::pump(std::chrono::milliseconds(300));  // polls that cannot reach it
        ASSERT_TRUE(pg->start()) << pg->problem().toStdString();

        EXPECT_EQ(await(openAnother().collection(QStringLiteral("lines")).where("i", ">=", 0).count()),
                  c.linesAfter);
        // This connection tries again once its back-off has passed; until then it fails at once.
        bool written = false;  // the condition is asked again after it holds
        ASSERT_TRUE(testsupport::waitUntil([&] {
            if (!written) {
                const auto f = doc.update({{"n", store::Value::increment(10)}});
                written = testsupport::waitFor(f) && !f.isFailed();
            }
            return written;
        }));
        EXPECT_EQ(*await(doc.get(store::Source::Server)).get("n"), store::Value(11));
        // Another connection's commit reaches the listener that lived through the outage.
        await(openAnother().doc(doc.path()).update({{"n", store::Value::increment(1)}}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return live.count() > 0 && *live.last().get("n") == store::Value(12); }));
        EXPECT_TRUE(live.errors->empty());
    }
}

}  // namespace
