/*
 * Checks what printing a shift report or a Z report returns, sends and stores, using a fake
 * transport and the printJobs collection. The returned flag tells whether a receipt printer was
 * there to take the job, not whether paper came out. Delivery failures show up only as job
 * documents that stay pending.
 */
#include "features/shift/application/shift_report_printer.h"

#include "features/printing/application/print_queue.h"
#include "tests/src/features/printing/printing_fixture.h"
#include "tests/src/features/shift/domain/shift_fixtures.h"

namespace printingtest {
namespace {

using namespace tolv::shift_fixtures;

class ShiftReportPrinterTest : public PrintingTest {
protected:
    tolv::ShiftReportPrinter& reports() { return *container().read(tolv::shiftReportPrinterProvider); }
    std::vector<store::DocumentSnapshot> jobs() { return testsupport::await(collection("printJobs").get()).docs; }
    tolv::ShiftReport report() {
        // Opening and closing cash are both 10 and there are no sales, so the report is balanced
        // and only its title and heading matter.
        return tolv::ShiftReport::build(shift("s1", "u1", "Ana", 10, 10), {}, {});
    }
};

TEST_F(ShiftReportPrinterTest, WithoutAReceiptPrinterNothingIsPrinted) {
    putPrinter(networkPrinter("k1", "Kitchen", {"FOOD"}, false));
    printers();
    EXPECT_FALSE(testsupport::await(reports().printShift(report())));
    EXPECT_FALSE(testsupport::await(reports().printZ(tolv::ZReport({report()}), 1, std::nullopt)));
    EXPECT_TRUE(transport->sent.empty());
    EXPECT_TRUE(jobs().empty());
}

TEST_F(ShiftReportPrinterTest, APrinterThatIsOffLeavesThePrintOutPendingAndStillGivesTrue) {
    putPrinter(networkPrinter("k1", "Kitchen", {"FOOD"}, false));
    putPrinter(networkPrinter("r1", "Receipt", {}, true));
    // The transport still records a send that fails, which is why two entries are expected in sent
    // below.
    transport->failWith("r1", std::make_exception_ptr(std::runtime_error("Printer unreachable")));
    printers();
    EXPECT_TRUE(testsupport::await(reports().printShift(report())));
    EXPECT_TRUE(testsupport::await(reports().printZ(tolv::ZReport({report()}), 12, std::nullopt)));
    ASSERT_EQ(transport->sent.size(), 2u);
    EXPECT_EQ(transport->sent[0].printerId, "r1");
    EXPECT_TRUE(decoded(transport->sent[0].bytes).contains("Acme · Beach bar"));
    const auto docs = jobs();
    ASSERT_EQ(docs.size(), 2u);
    QStringList titles;
    for (const auto& d : docs) {
        EXPECT_EQ(d.data().value("status").toString(), "pending");
        EXPECT_EQ(d.data().value("kind").toString(), "report");
        titles << d.data().value("title").toString();
    }
    // The query gives no promise about which job comes first, so the titles are sorted before they
    // are compared.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Mbyllje turni · Ana", "Raporti Z #12"}));
}

}  // namespace
}  // namespace printingtest
