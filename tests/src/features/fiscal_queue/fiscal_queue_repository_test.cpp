/*
 * Checks a queue of pending fiscal operations that is kept as one JSON array per business unit in
 * the preferences file. The tests change it through the repository and then compare the list it
 * returns with the raw text under its key. Content that cannot be read must move to a second key
 * and be logged, while the readable operations stay. Changes are asynchronous but chained, so
 * several can be started without waiting and still apply in the order they were started. The last
 * test covers the provider that builds the repository.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/json/json_text.h"
#include "core/services/core_providers.h"
#include "features/fiscal_queue/application/fiscal_queue_repository_provider.h"
#include "features/fiscal_queue/data/fiscal_queue_repository.h"
#include "platform/prefs/preferences.h"
#include "tests/support/async_helpers.h"
#include "tests/support/log_capture.h"

using namespace tolv;
using testsupport::await;

namespace {

// The creation time is fixed, so equal arguments give equal operations. Its 125 milliseconds would
// expose a store that keeps whole seconds.
PendingFiscalOp makeOp(const QString& id, const QString& fn, store::Map data, const QString& label = "label") {
    PendingFiscalOp op;
    op.id = id;
    op.functionName = fn;
    op.data = std::move(data);
    op.label = label;
    op.createdAt = QDateTime(QDate(2027, 1, 15), QTime(8, 0, 0, 125));
    return op;
}

class FiscalQueueStoreTest : public ::testing::Test {
protected:
    // Declaration order matters: each member here is built from the one before it, and destruction
    // runs in reverse, so the folder goes last.
    QTemporaryDir dir;
    QString file = dir.filePath("prefs.json");
    std::shared_ptr<prefs::Preferences> prefs = std::make_shared<prefs::Preferences>(file);
    std::shared_ptr<FiscalQueueRepository> queue = std::make_shared<FiscalQueueRepository>(prefs);

    // Goes through list, so it also sets unreadable elements aside as a normal read does. Use
    // stored to see the text untouched.
    std::vector<QString> ids(const QString& bu = "bu1") {
        std::vector<QString> out;
        for (const auto& op : await(queue->list(bu))) out.push_back(op.id);
        return out;
    }
    std::optional<QString> stored(const QString& key) { return await(prefs->get(key)); }
    void storeText(const QString& bu, const QString& text) { await(prefs->set(FiscalQueueRepository::_key(bu), text)); }
};

}  // namespace

TEST_F(FiscalQueueStoreTest, EnqueuedOperationsSurviveARestartInOrder) {
    EXPECT_TRUE(await(queue->list("bu1")).empty());  // never written
    // Listing an unwritten queue must not create it: the key stays absent instead of holding an
    // empty array.
    EXPECT_FALSE(stored("pending_fiscal_ops_bu1"));

    const auto first = makeOp("a", "fiscalizeOrderRound", {{"companyId", "c"}, {"businessUnitId", "bu1"}, {"tableId", "T1"}});
    const auto second = makeOp("b", "fiscalizeSimpleTicket", {{"companyId", "c"}, {"businessUnitId", "bu1"}, {"ticketId", "K1"}});
    await(queue->enqueue("bu1", first));
    await(queue->enqueue("bu1", second));

    // The stored text: an array of two objects with all eight members, in order.
    const auto text = stored("pending_fiscal_ops_bu1");
    ASSERT_TRUE(text);
    const auto parsed = decodeJsonText(*text);
    ASSERT_TRUE(parsed && parsed->isList());
    ASSERT_EQ(parsed->toList().size(), 2u);
    for (const auto& element : parsed->toList()) {
        ASSERT_TRUE(element.isMap());
        // Comparing the keys as a vector checks their order too. It also proves that the two null
        // members below are really present, not just missing.
        EXPECT_EQ(element.toMap().keys(), (std::vector<QString>{"id", "functionName", "data", "label", "createdAt",
                                                                "attemptCount", "lastError", "nextAttemptAt"}));
        EXPECT_TRUE(element.toMap().value("lastError").isNull());
        EXPECT_TRUE(element.toMap().value("nextAttemptAt").isNull());
    }

    // A new run: new preferences object on the same file, new store.
    auto reopened = std::make_shared<FiscalQueueRepository>(std::make_shared<prefs::Preferences>(file));
    const auto ops = await(reopened->list("bu1"));
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0], first);
    EXPECT_EQ(ops[1], second);
    EXPECT_TRUE(await(reopened->list("bu2")).empty());  // each business unit its own queue
}

TEST_F(FiscalQueueStoreTest, UpdateAndRemoveWorkById) {
    await(queue->enqueue("bu1", makeOp("a", "f", {})));
    await(queue->enqueue("bu1", makeOp("b", "f", {})));
    await(queue->enqueue("bu1", makeOp("c", "f", {})));
    const QString before = *stored("pending_fiscal_ops_bu1");

    // Updating an unknown id must not insert it. Comparing the whole text also rules out a
    // reordering of the three operations.
    await(queue->update("bu1", makeOp("zz", "f", {}).copyWith(1, QString("x"), std::nullopt)));
    EXPECT_EQ(*stored("pending_fiscal_ops_bu1"), before);
    await(queue->remove("bu1", "zz"));
    EXPECT_EQ(*stored("pending_fiscal_ops_bu1"), before);

    const QDateTime next(QDate(2027, 1, 15), QTime(8, 0, 30));
    // The new version of b must land at index 1. Removing it and appending it again would give a,
    // c, b and change the order.
    await(queue->update("bu1", makeOp("b", "f", {}).copyWith(1, QString("internal error"), next)));
    auto ops = await(queue->list("bu1"));
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].id, "b");  // replaced in place
    EXPECT_EQ(ops[1].attemptCount, 1);
    EXPECT_EQ(ops[1].lastError, QString("internal error"));
    EXPECT_EQ(ops[1].nextAttemptAt, next);

    await(queue->remove("bu1", "a"));
    EXPECT_EQ(ids(), (std::vector<QString>{"b", "c"}));
}

TEST_F(FiscalQueueStoreTest, TextThatIsNotAnArrayIsSetAsideAndTheQueueStartsAgain) {
    testsupport::LogCapture log;
    // The first text is not JSON; the other two parse, but as an object and a number instead of an
    // array.
    for (const QString& garbage : {QString("{not json"), QString(R"({"id":"x"})"), QString("42")}) {
        SCOPED_TRACE(garbage.toStdString());
        storeText("bu1", garbage);
        // Entries set aside accumulate, so the previous round's entry is dropped; otherwise the
        // second round would find two where one is expected.
        await(prefs->remove(FiscalQueueRepository::unreadableKey("bu1")));
        EXPECT_TRUE(await(queue->list("bu1")).empty());
        await(queue->enqueue("bu1", makeOp("new", "f", {})));
        EXPECT_EQ(ids(), (std::vector<QString>{"new"}));
        // The unreadable text is kept beside the queue, exactly.
        const auto aside = decodeJsonText(stored(FiscalQueueRepository::unreadableKey("bu1")).value_or(""));
        ASSERT_TRUE(aside && aside->isList());
        ASSERT_EQ(aside->toList().size(), 1u);
        EXPECT_EQ(aside->toList()[0].toMap().value("text").toString(), garbage);
    }
    // Three rounds give three messages: the first read of a round logs, then the enqueue and the
    // second read find a readable queue.
    EXPECT_EQ(log.startingWith("Fiscal queue bu1: unreadable entry set aside").size(), 3);
}

TEST_F(FiscalQueueStoreTest, AnUnreadableElementIsSkippedLoggedAndKeptWithoutLosingTheOthers) {
    await(queue->enqueue("bu1", makeOp("a", "fiscalizeOrderRound", {{"tableId", "T1"}})));
    await(queue->enqueue("bu1", makeOp("c", "fiscalizeOrderRound", {{"tableId", "T2"}})));
    // Someone's bad element lands between the two valid ones.
    auto list = decodeJsonText(*stored("pending_fiscal_ops_bu1"))->toList();
    const store::Map bad{{"id", "b"}, {"functionName", 12}, {"data", store::Map{}}};
    // After both insertions the array is a, bad, "stray", c: an object whose function name is a
    // number, then an element that is no object.
    list.insert(list.begin() + 1, store::Value(bad));
    list.insert(list.begin() + 2, store::Value("stray"));
    storeText("bu1", encodeJsonText(store::Value(list)));

    testsupport::LogCapture log;
    EXPECT_EQ(ids(), (std::vector<QString>{"a", "c"}));
    EXPECT_EQ(log.startingWith("Fiscal queue bu1: unreadable entry set aside").size(), 2);

    // Both are kept beside the queue, and the queue itself no longer holds them, so the
    // next read logs nothing.
    const auto aside = decodeJsonText(*stored(FiscalQueueRepository::unreadableKey("bu1")));
    ASSERT_TRUE(aside && aside->isList());
    ASSERT_EQ(aside->toList().size(), 2u);
    // What is kept is the JSON text of the element, so the object has to be decoded again and the
    // string shows its quotes.
    EXPECT_EQ(decodeJsonText(aside->toList()[0].toMap().value("text").toString())->toMap(), bad);
    EXPECT_EQ(aside->toList()[1].toMap().value("text").toString(), "\"stray\"");
    log.clear();
    EXPECT_EQ(ids(), (std::vector<QString>{"a", "c"}));
    EXPECT_TRUE(log.messages().isEmpty());

    // Later unreadable text is added to what was set aside before.
    storeText("bu1", "[1]");
    // No operation has this id, but the change still reads the queue first, and that read sets the
    // element 1 aside. With the two earlier entries this makes three.
    await(queue->remove("bu1", "nothing"));
    EXPECT_EQ(decodeJsonText(*stored(FiscalQueueRepository::unreadableKey("bu1")))->toList().size(), 3u);
}

TEST_F(FiscalQueueStoreTest, ADoubleTapQueuesOneTableInvoice) {
    const store::Map args{{"companyId", "c"}, {"businessUnitId", "bu1"}, {"tableId", "T4"}, {"shiftId", "s1"}};
    // Both taps start before either is stored: the test and the append are one change.
    auto tap1 = queue->enqueueUnlessQueued("bu1", makeOp("a", "fiscalizeTableInvoice", args));
    // The ids differ while function and arguments are the same, so the duplicate is not recognised
    // by its id.
    auto tap2 = queue->enqueueUnlessQueued("bu1", makeOp("b", "fiscalizeTableInvoice", args));
    EXPECT_TRUE(await(tap1));
    EXPECT_FALSE(await(tap2));
    EXPECT_EQ(ids(), (std::vector<QString>{"a"}));
}

TEST_F(FiscalQueueStoreTest, ChangesStartedTogetherApplyInOrderWithoutLosingAny) {
    std::vector<async::Future<void>> changes;
    // Nothing is awaited here, so each change must build on the result of the one before. If they
    // all started from the same stored text, the last write would erase the others. The queue goes
    // from 0 1 2 3 4 to 0 2 3 4, then 3 is edited in place and 5 is appended.
    for (int i = 0; i < 5; ++i) changes.push_back(queue->enqueue("bu1", makeOp(QString::number(i), "f", {})));
    changes.push_back(queue->remove("bu1", "1"));
    changes.push_back(queue->update("bu1", makeOp("3", "f", {}).copyWith(2, QString("e"), std::nullopt)));
    changes.push_back(queue->enqueue("bu1", makeOp("5", "f", {})));
    auto listed = queue->list("bu1");  // asked for last: sees every change before it
    await(async::whenAll(changes));
    const auto ops = await(listed);
    std::vector<QString> got;
    for (const auto& op : ops) got.push_back(op.id);
    EXPECT_EQ(got, (std::vector<QString>{"0", "2", "3", "4", "5"}));
    EXPECT_EQ(ops[2].attemptCount, 2);
}

TEST_F(FiscalQueueStoreTest, APreferencesFailureReachesTheChangeAndLeavesTheQueue) {
    const QString folder = dir.filePath("sub");
    auto own = std::make_shared<prefs::Preferences>(folder + "/prefs.json");
    FiscalQueueRepository q(own);
    await(q.enqueue("bu1", makeOp("a", "f", {})));
    // The preferences file can no longer be written: a plain file stands where its folder was.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    auto change = q.enqueue("bu1", makeOp("b", "f", {}));
    // The wait also succeeds for a failed future; the exception comes out when value() is called.
    ASSERT_TRUE(testsupport::waitFor(change));
    EXPECT_THROW(change.value(), prefs::PrefsException);

    // The folder and its file are gone, so a can only come from what the preferences object holds
    // in memory. The failed write must not have left b there.
    ASSERT_TRUE(QFile::remove(folder));
    std::vector<QString> got;
    for (const auto& op : await(q.list("bu1"))) got.push_back(op.id);
    EXPECT_EQ(got, (std::vector<QString>{"a"}));
    // The chain goes on after a failed change.
    await(q.enqueue("bu1", makeOp("c", "f", {})));
    EXPECT_EQ(await(q.list("bu1")).size(), 2u);
}

// A second read must give the same pointer, so users of one container share one repository.
// Finding the key in the overriding preferences shows which storage it was built on.
TEST(FiscalQueueRepositoryProvider, IsOneStoreOnThePreferences) {
    QTemporaryDir dir;
    auto prefs = std::make_shared<prefs::Preferences>(dir.filePath("prefs.json"));
    state::ProviderContainer c({preferencesProvider.overrideWithValue(prefs)});
    const auto queue = c.read(fiscalQueueRepositoryProvider);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(c.read(fiscalQueueRepositoryProvider), queue);
    await(queue->enqueue("bu9", makeOp("x", "f", {})));
    EXPECT_TRUE(await(prefs->get("pending_fiscal_ops_bu9")));
}
