#pragma once
// Expected failures in tests:
//
//   EXPECT_EQ(testsupport::failureOf<NetException>(f).kind(), NetException::Kind::TimedOut);
//   EXPECT_EQ(testsupport::codeOf<CallableException>(f), "permission-denied");
//
// failureOf waits for f and returns its failure, which must be an E. When f does not
// complete, succeeds or fails with something else, it throws ExpectedFailureMissing,
// which fails the test with that reason.
#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/async/future.h"
#include "tests/support/async_helpers.h"

namespace testsupport {

class ExpectedFailureMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class E>
E failureOf(const std::exception_ptr& failure) {
    if (!failure) throw ExpectedFailureMissing("expected a failure; there was none");
    try {
        std::rethrow_exception(failure);
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        throw ExpectedFailureMissing(std::string("expected another kind of failure, got: ") + e.what());
    } catch (...) {
        throw ExpectedFailureMissing("expected a failure, got something that is not a std::exception");
    }
}

template <class E, class T>
E failureOf(const async::Future<T>& f, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (!waitFor(f, limit)) throw ExpectedFailureMissing("expected a failure; the future did not complete in time");
    if (!f.isFailed()) throw ExpectedFailureMissing("expected a failure; the future succeeded");
    return failureOf<E>(f.error());
}

// The code() of f's failure, an E.
template <class E, class T>
auto codeOf(const async::Future<T>& f, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return failureOf<E>(f, limit).code();
}

}  // namespace testsupport
