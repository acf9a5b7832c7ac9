// The server's side of the store on both back-ends: tills' commits that wait for the
// writer are applied together in one transaction, each landing or failing on its own.
#include <QJsonArray>
#include <QJsonObject>

#include "platform/store/served_store.h"
#include "tests/platform/store/store_fixture.h"

using store::Value;

namespace {

std::optional<QString> lockedRules(const store::RuleRequest& r) {
    const bool write = r.operation != store::RuleRequest::Operation::Get && r.operation != store::RuleRequest::Operation::List;
    if (write && r.path.startsWith(QLatin1String("locked/"))) return QStringLiteral("Locked.");
    return std::nullopt;
}

QJsonObject setWrite(const QString& path, const QJsonValue& n) {
    return {{"kind", "set"}, {"path", path}, {"data", QJsonArray{QJsonArray{"n", n}}}};
}

class ServedStoreTest : public storetest::StoreTest {};
STORE_TEST_ON_BOTH_BACKENDS(ServedStoreTest);

struct Answer {
    QString writeId;
    store::ServedStore::Ack ack;
    QString code;
};

}  // namespace

TEST_P(ServedStoreTest, CommitsAppliedTogetherEachLandOrFailOnTheirOwn) {
    store::Database::Settings admin;
    admin.admin = true;
    store::Database server = openAnother(admin);
    await(server.doc(QStringLiteral("items/read")).set({{"n", 1}}));
    store::ServedStore served(server, &lockedRules);
    QObject context;
    std::vector<Answer> answers;
    auto commit = [&](const QString& writeId, QJsonArray writes, std::optional<QJsonValue> reads = std::nullopt) {
        served.commit(QStringLiteral("u1"), writeId, writes, reads, nullptr, &context,
                      [&answers, writeId](store::ServedStore::Ack ack, QString code, QString) {
                          answers.push_back({writeId, ack, code});
                      });
    };
    {
        // Another connection holds the write lock: c0 waits for it, the rest queue behind.
        auto other = openStorage();
        other->begin();
        commit("c0", {setWrite("items/c0", 0)});
        testsupport::pump(std::chrono::milliseconds(100));
        const struct {
            const char* writeId;
            QJsonArray writes;
            std::optional<QJsonValue> reads;
        } queued[] = {
            {"c1", {setWrite("items/c1", 1)}, std::nullopt},
            {"c2", {setWrite("items/c2", 2), setWrite("locked/c2", 2)}, std::nullopt},  // refused by the rules
            {"c3", {setWrite("items/c3", 3)}, QJsonArray{QJsonObject{{"path", "items/read"}, {"version", 999}}}},
            {"c4", {setWrite("items/c4a", 4), setWrite("items/c4b", QString(1100 * 1024, 'x'))}, std::nullopt},  // too big
            {"c5", {setWrite("items/c5", 5), setWrite("items/c1", 15)}, std::nullopt},  // reads what c1 left
            {"c1", {setWrite("items/c1", 99)}, std::nullopt},  // c1 sent again
        };
        for (const auto& q : queued) commit(q.writeId, q.writes, q.reads);
        testsupport::pump(std::chrono::milliseconds(50));
        EXPECT_TRUE(answers.empty());
        other->rollback();
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return answers.size() == 7; })) << answers.size();
    std::vector<std::pair<QString, QString>> got;
    for (const auto& a : answers) got.emplace_back(a.writeId, a.code);
    EXPECT_EQ(got, (std::vector<std::pair<QString, QString>>{{"c0", ""}, {"c1", ""}, {"c2", "permission-denied"},
                                                             {"c3", "aborted"}, {"c4", "invalid-argument"}, {"c5", ""},
                                                             {"c1", ""}}));
    EXPECT_LT(answers[0].ack.seq, answers[1].ack.seq);
    // Nothing of c2, c3 or c4 took a number; c5's two writes did.
    EXPECT_EQ(answers[5].ack.seq, answers[1].ack.seq + 2);
    EXPECT_GE(answers[3].ack.headSeq, answers[1].ack.seq);  // a conflict says where to catch up to
    EXPECT_TRUE(answers[6].ack.repeated);
    EXPECT_EQ(answers[6].ack.seq, answers[1].ack.seq);

    store::Database check = openAnother();
    auto n = [&](const char* path) {
        const auto snap = await(check.doc(QString::fromLatin1(path)).get());
        return snap.exists() ? snap.data().value("n") : Value(-1);
    };
    EXPECT_EQ(n("items/c1"), Value(15));
    EXPECT_EQ(n("items/c5"), Value(5));
    for (const char* gone : {"items/c2", "locked/c2", "items/c3", "items/c4a", "items/c4b"}) EXPECT_EQ(n(gone), Value(-1)) << gone;
}
