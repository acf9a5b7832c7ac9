// The system's spooler back-end on a machine that may have no print server: it answers,
// and a printer it does not know opens nothing.
#include <gtest/gtest.h>

#include "platform/spooler/spooler.h"

namespace {

TEST(SystemSpooler, AnUnknownPrinterOpensNothing) {
    const std::shared_ptr<spooler::Spooler> s = spooler::systemSpooler();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->open(QStringLiteral("no printer by this name")), spooler::Handle(0));
    EXPECT_NE(s->lastError(), 0u);
    // Without a print server the list fails or is empty; with one it names real queues.
    if (const auto names = s->enumeratePrinters()) {
        for (const QString& name : *names) EXPECT_FALSE(name.isEmpty());
    }
}

}  // namespace
