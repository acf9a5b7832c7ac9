/*
 * Checks failureText against a table of exception pointers: null gives an empty text, a
 * CallableException its code in a bracketed prefix before the message, another std::exception its
 * own text, and a thrown int the fixed fallback "unknown error".
 */
#include "core/errors/failure_text.h"

#include <gtest/gtest.h>

#include "core/functions/callables.h"

namespace tolv {
namespace {

TEST(FailureText, NamesEachKindOfFailure) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString text;
    };
    const Case cases[] = {
        {"none", nullptr, ""},
        {"callable", std::make_exception_ptr(CallableException("unavailable", "HTTP 503")),
         "[firebase_functions/unavailable] HTTP 503"},
        {"standard", std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
        {"not a std::exception", std::make_exception_ptr(42), "unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureText(c.failure), c.text);
    }
}

}  // namespace
}  // namespace tolv
