/*
 * Checks how master data gets from the store into a catalogue: which reads are made, how changes
 * join the cached documents, and how raw documents become items and customers. The first tests
 * drive readMasterData with a scripted reader and compare the calls it records. The store tests
 * then read a collection larger than one page through a repository. The RawCatalog tests feed
 * documents in by hand; a RawCatalog keeps state between builds, so the order of changes and
 * builds is part of what they check.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <deque>
#include <set>

#include "features/sales/data/master_data_reads.h"
#include "features/sales/data/raw_catalog.h"
#include "tests/src/features/sales/support/sales_fixture.h"
#include "tests/support/log_capture.h"

using namespace tolv;
using testsupport::await;

namespace {

store::Timestamp ts(std::int64_t seconds) { return {seconds, 0}; }

// Uses the id as the code as well. Without a time the syncedAt field is left out altogether, which
// is what makes a cached document unfit for a delta read.
MasterDataDoc doc(const QString& id, std::optional<std::int64_t> syncedAt) {
    store::Map data{{"Code", id}};
    if (syncedAt) data.insert("syncedAt", ts(*syncedAt));
    return {data, id};
}

// Answers from scripted lists and records every call.
class ScriptedReader : public MasterDataReader {
public:
    // The three lists answer the cache read, both full reads and the window read. Left alone, they
    // are empty.
    MasterDataDocs cache, server, changed;
    // No value means the server answered without giving a count, which differs from countFails,
    // where the request itself fails.
    std::optional<std::int64_t> count;
    bool cacheFails = false, changedFails = false, countFails = false;
    QStringList calls;

    // Both server sources return the same list and differ only in the name recorded, so the calls
    // show which source was passed on.
    async::Future<MasterDataDocs> readAll(MasterDataSource source) override {
        switch (source) {
            case MasterDataSource::cacheOnly:
                calls << "cache";
                if (cacheFails) return async::makeFailed<MasterDataDocs>(std::runtime_error("cache"));
                return async::makeReady(cache);
            case MasterDataSource::serverOnly: calls << "full:server"; return async::makeReady(server);
            case MasterDataSource::serverWithCacheFallback: calls << "full:default"; return async::makeReady(server);
        }
        return async::makeReady(MasterDataDocs{});
    }
    async::Future<MasterDataDocs> readServerChangedAfter(store::Timestamp t) override {
        // Writes the exact start of the window into the call, so the table of cases checks the 600
        // s step back along with the order of calls.
        calls << QStringLiteral("changedAfter:%1.%2").arg(t.seconds).arg(t.nanos);
        if (changedFails) return async::makeFailed<MasterDataDocs>(std::runtime_error("offline"));
        return async::makeReady(changed);
    }
    async::Future<std::optional<std::int64_t>> serverCount() override {
        calls << "count";
        if (countFails) return async::makeFailed<std::optional<std::int64_t>>(std::runtime_error("offline"));
        return async::makeReady(count);
    }
};

QStringList idsOf(const MasterDataDocs& docs) {
    QStringList ids;
    for (const auto& d : docs) ids << d.id;
    return ids;
}

}  // namespace

TEST(MasterDataDelta, DecisionTable) {
    struct Case {
        const char* what;
        MasterDataSource source;
        std::function<void(ScriptedReader&)> arrange;
        QStringList calls;
        QStringList ids;
    };
    // Newest stamp 2000, so the window starts at 2000 - 600 = 1400. It is static so that the
    // lambdas below can use it without capturing it.
    static const auto cached2 = [](ScriptedReader& r) { r.cache = {doc("A", 1000), doc("B", 2000)}; };
    const Case cases[] = {
        {"cache only reads the cache alone", MasterDataSource::cacheOnly, cached2, {"cache"}, {"A", "B"}},
        {"empty cache: a full read with the source", MasterDataSource::serverWithCacheFallback,
         [](ScriptedReader& r) { r.server = {doc("S", 5)}; }, {"cache", "full:default"}, {"S"}},
        {"unreadable cache counts as empty", MasterDataSource::serverOnly,
         [](ScriptedReader& r) {
             r.cacheFails = true;
             r.server = {doc("S", 5)};
         },
         {"cache", "full:server"}, {"S"}},
        {"a cached document without syncedAt: a full read", MasterDataSource::serverWithCacheFallback,
         [](ScriptedReader& r) {
             r.cache = {doc("A", 1000), doc("B", std::nullopt)};
             r.server = {doc("S", 5)};
         },
         {"cache", "full:default"}, {"S"}},
        {"window from 600 s before the newest; changes merged by id", MasterDataSource::serverWithCacheFallback,
         [](ScriptedReader& r) {
             // B is replaced and C added, which gives three documents. That equals the count, so
             // no full read follows.
             r.cache = {doc("A", 1000), doc("B", 2000)};
             r.changed = {doc("B", 2100), doc("C", 2100)};
             r.count = 3;
         },
         {"cache", "changedAfter:1400.0", "count"}, {"A", "B", "C"}},
        {"count differs (a deletion): a full server read", MasterDataSource::serverWithCacheFallback,
         [](ScriptedReader& r) {
             cached2(r);
             // The cache holds two documents and the window brings none, so two against a count of
             // one means something was deleted.
             r.count = 1;
             r.server = {doc("A", 1000)};
         },
         {"cache", "changedAfter:1400.0", "count", "full:server"}, {"A"}},
        {"no count: a full server read", MasterDataSource::serverWithCacheFallback,
         [](ScriptedReader& r) {
             // The count is left without a value. That cannot confirm the merged list, so the
             // server is read in full.
             cached2(r);
             r.server = {doc("Z", 1)};
         },
         {"cache", "changedAfter:1400.0", "count", "full:server"}, {"Z"}},
        {"offline window read: a full read with the source", MasterDataSource::serverWithCacheFallback,
         [](ScriptedReader& r) {
             cached2(r);
             r.changedFails = true;
             // The count would match the cache, yet the failed window read still rules the merge
             // out. A failure falls back to the caller's own source, while a wrong count insists
             // on the server.
             r.count = 2;
             r.server = {doc("F", 1)};
         },
         {"cache", "changedAfter:1400.0", "count", "full:default"}, {"F"}},
        {"failed count: a full read with the source", MasterDataSource::serverOnly,
         [](ScriptedReader& r) {
             cached2(r);
             // Here the caller's source is the server itself, so the fallback is recorded as a
             // server read.
             r.countFails = true;
             r.server = {doc("F", 1)};
         },
         {"cache", "changedAfter:1400.0", "count", "full:server"}, {"F"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reader for each case, so neither calls nor scripted answers carry over.
        auto reader = std::make_shared<ScriptedReader>();
        c.arrange(*reader);
        const MasterDataDocs docs = await(readMasterData(reader, c.source));
        EXPECT_EQ(reader->calls, c.calls);
        EXPECT_EQ(idsOf(docs), c.ids);
    }
}

TEST(MasterDataDelta, WindowStartKeepsWholeMicroseconds) {
    // 10000 - 600 gives 9400 s, and the last 789 ns are cut off. Cutting moves the start earlier,
    // so the window can only grow and no change slips out of it.
    const store::Timestamp start = deltaWindowStart({10'000, 123'456'789});
    EXPECT_EQ(start.seconds, 9'400);
    EXPECT_EQ(start.nanos, 123'456'000);
}

class MasterDataStoreTest : public salestest::SalesFixture {
public:
    store::CollectionReference items() {
        return db.collection(QStringLiteral("companies/%1/ITEM").arg(salestest::kCompany));
    }
    void writeItems(int n, std::int64_t syncedAt = 1000) {
        // Writes in batches of 400. For 5003 items that makes twelve full batches and one of 203.
        for (int start = 0; start < n; start += 400) {
            store::WriteBatch b = db.batch();
            for (int i = start; i < std::min(n, start + 400); ++i)
                b.set(items().doc(QStringLiteral("I%1").arg(i, 5, 10, QChar('0'))),
                      {{"Code", QStringLiteral("C%1").arg(i)}, {"syncedAt", ts(syncedAt)}});
            await(b.commit());
        }
    }
};

TEST_F(MasterDataStoreTest, ACollectionAboveOnePageIsReadWhole) {
    writeItems(5003);
    for (auto source : {MasterDataSource::cacheOnly, MasterDataSource::serverOnly}) {
        const MasterDataDocs docs = await(repo().fetchMasterData(salestest::kCompany, "ITEM", source));
        ASSERT_EQ(docs.size(), 5003u);
        EXPECT_EQ(docs.front().id, "I00000");
        EXPECT_EQ(docs.back().id, "I05002");
    }
    // The delta path's count check agrees with the cache read, so nothing is read again.
    const MasterDataDocs delta = await(repo().fetchMasterData(salestest::kCompany, "ITEM", MasterDataSource::serverWithCacheFallback));
    // Only the size is compared here; the order was checked for the two plain sources.
    EXPECT_EQ(delta.size(), 5003u);
}

TEST_F(MasterDataStoreTest, ADocumentOfTheWrongShapeIsLeftOutAndLogged) {
    RawCatalog raw;
    raw.setDocument("ITEM", "good", {{"Code", "A1"}, {"BasePrice", 2.5}});
    // A number where text is expected makes this one document unreadable. The build leaves it out
    // and goes on with the next.
    raw.setDocument("ITEM", "bad", {{"Code", 42}});
    raw.setDocument("ITEM", "also-good", {{"Code", "A2"}});
    raw.setDocument("CUSTOMER", "c1", {{"description", "Walk-in"}, {"priceLevel", "2"}});
    // The price level is refused for the same reason: c1 holds it as the text "2", this one as the
    // number 7.
    raw.setDocument("CUSTOMER", "c2", {{"priceLevel", 7}});
    testsupport::LogCapture log;
    SalesCatalog c = raw.build();
    ASSERT_EQ(c.items->list().size(), 2u);
    EXPECT_EQ(c.items->list()[0].code, "A1");
    EXPECT_EQ(c.items->list()[1].code, "A2");
    ASSERT_EQ(c.customers.size(), 1u);
    EXPECT_EQ(c.customers[0].key, "c1");
    EXPECT_EQ(log.startingWith("Sales catalogue: ITEM/bad left out").size(), 1);
    EXPECT_EQ(log.startingWith("Sales catalogue: CUSTOMER/c2 left out").size(), 1);

    // Unchanged items share one list between builds; a fixed document comes back.
    EXPECT_EQ(raw.build().items, c.items);
    // The document kept its place while it was left out, so once readable it appears second,
    // between A1 and A2.
    raw.setDocument("ITEM", "bad", {{"Code", "A3"}});
    c = raw.build();
    ASSERT_EQ(c.items->list().size(), 3u);
    EXPECT_EQ(c.items->list()[1].code, "A3");
    // Still one line after three builds: the failure was logged when first met and not again while
    // the document stayed the same.
    EXPECT_EQ(log.startingWith("Sales catalogue: ITEM/bad").size(), 1);
}

TEST(RawCatalogTest, NewestSyncedAtSkipsDocumentsWithoutOne) {
    RawCatalog raw;
    // A collection that was never filled gives no time stamp and no error.
    EXPECT_FALSE(raw.newestSyncedAt("ITEM"));
    raw.setDocument("ITEM", "a", {{"syncedAt", store::Timestamp{50, 7}}});
    raw.setDocument("ITEM", "b", {{"syncedAt", "yesterday"}});
    raw.setDocument("ITEM", "c", {{"syncedAt", store::Timestamp{50, 9}}});
    raw.setDocument("ITEM", "d", store::Map{});
    // Both stamps have 50 seconds, so the nanoseconds decide: 9 is newer than 7. The text in b and
    // the missing field in d are passed over.
    EXPECT_EQ(raw.newestSyncedAt("ITEM"), (store::Timestamp{50, 9}));
}

TEST(RawCatalogTest, ChangesAfterALoadedCollectionIsBuiltShowTheirNewValuesInPlace) {
    // A loaded collection is built without its indexes by id; the first live change makes them.
    const auto item = [](const QString& code, double price) {
        return store::Map{{"Code", code}, {"BasePrice", price}};
    };
    MasterDataDocs loaded;
    // Codes are the ids in capitals, so a mix-up between finding by id and finding by code would
    // show.
    for (const char* id : {"a", "b", "c", "d"}) loaded.emplace_back(item(QString(id).toUpper(), 1), id);
    RawCatalog raw;
    raw.replaceCollection("ITEM", loaded);
    const SalesCatalog first = raw.build();
    ASSERT_EQ(first.items->size(), 4u);

    raw.setDocument("ITEM", "c", item("C", 7));  // in place, not added again
    const SalesCatalog changed = raw.build();
    ASSERT_EQ(changed.items->size(), 4u);
    // The changed value is checked by position and then by code, because both ways into the list
    // must lead to the new item.
    EXPECT_EQ((*changed.items)[2].basePrice, 7);
    EXPECT_EQ(changed.items->findByCode("C")->basePrice, 7);
    // The first catalogue may still be in use elsewhere, so a change must not write into the list
    // it holds.
    EXPECT_EQ((*first.items)[2].basePrice, 1) << "an earlier catalogue keeps its values";
    EXPECT_EQ(raw.collection("ITEM").find("c")->value("BasePrice"), store::Value(7));

    // Removing a moves b from position 1 to 0. The later change to b must find it at its new
    // position; with the old one, price 5 would land on C. The three changes are made without a
    // build in between, so they also have to add up correctly.
    raw.removeDocument("ITEM", "a");
    raw.setDocument("ITEM", "e", item("E", 3));
    raw.setDocument("ITEM", "b", item("B", 5));
    const SalesCatalog reordered = raw.build();
    QStringList codes;
    for (const PosItem& i : *reordered.items) codes << QStringLiteral("%1=%2").arg(i.code).arg(i.basePrice);
    // E joins at the end and B is changed where it stands, which gives B, C, D, E.
    EXPECT_EQ(codes, (QStringList{"B=5", "C=7", "D=1", "E=3"}));
    EXPECT_EQ(raw.collection("ITEM").size(), 4);
    EXPECT_EQ(raw.collection("ITEM").find("a"), nullptr);

    // Loaded again: the new read replaces everything, its indexes made afresh.
    raw.replaceCollection("ITEM", {MasterDataDoc(item("Z", 9), "z")});
    // This must find z in the newly loaded collection and replace it; if it were added instead,
    // the size checked next would be two.
    raw.setDocument("ITEM", "z", item("Z", 10));
    const SalesCatalog reloaded = raw.build();
    ASSERT_EQ(reloaded.items->size(), 1u);
    EXPECT_EQ((*reloaded.items)[0].basePrice, 10);
}

TEST(RawCatalogTest, ALargeCollectionConvertsInOrderAndLeavesOutEachUnreadableDocumentOnce) {
    // Large enough to be shared out among threads; the unreadable ones fall in different shares.
    constexpr int kDocs = 9000;
    // Takes the second document, two from the inner part and the very last one, so that the edges
    // of the shares are tried too.
    const std::set<int> bad{1, 2500, 4501, kDocs - 1};
    MasterDataDocs loaded;
    for (int i = 0; i < kDocs; ++i) {
        const QString id = QStringLiteral("I%1").arg(i, 5, 10, QChar('0'));
        // Unreadable documents carry a number as their code. The others hold their prices as JSON
        // text that depends on i, so a result in the wrong place gives itself away.
        loaded.emplace_back(bad.contains(i) ? store::Map{{"Code", i}}
                                            : store::Map{{"Code", id}, {"SalesPrices", QStringLiteral(R"([{"priceLevel":"%1","value":%2}])").arg(i % 3).arg(i)}},
                            id);
    }
    RawCatalog raw;
    raw.replaceCollection("ITEM", loaded);
    testsupport::LogCapture log;
    const SalesCatalog c = raw.build();
    ASSERT_EQ(c.items->size(), static_cast<std::size_t>(kDocs) - bad.size());
    // i walks the input and at walks the result. At an unreadable document only i moves on, so
    // each remaining item is compared with its own source.
    std::size_t at = 0;
    for (int i = 0; i < kDocs; ++i) {
        if (bad.contains(i)) continue;
        const PosItem& item = (*c.items)[at++];
        ASSERT_EQ(item.code, QStringLiteral("I%1").arg(i, 5, 10, QChar('0')));
        // For i = 4 this is level "1" with value 4. The third field is not in the text and reads
        // as 0.
        ASSERT_EQ(item.salesPrices, (std::vector<SalesPriceEntry>{{QString::number(i % 3), double(i), 0}}));
    }
    EXPECT_EQ(log.startingWith("Sales catalogue: ITEM/").size(), static_cast<int>(bad.size()));
    EXPECT_EQ(log.startingWith("Sales catalogue: ITEM/I02500 left out").size(), 1);
    // Changing one document makes the collection build again while three others are still
    // unreadable, which is when repeated log lines could appear.
    raw.setDocument("ITEM", "I00001", {{"Code", "again"}});  // fixed: back in; the others are not logged again
    EXPECT_EQ(raw.build().items->findByCode("again")->code, "again");
    EXPECT_EQ(log.startingWith("Sales catalogue: ITEM/").size(), static_cast<int>(bad.size()));
}
