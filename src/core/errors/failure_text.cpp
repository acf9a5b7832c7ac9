/*
 * Rethrows the stored exception to read its text, since an exception_ptr gives no direct access to
 * what it holds.
 */
#include "core/errors/failure_text.h"

namespace tolv {

QString failureText(const std::exception_ptr& failure) {
    // rethrow_exception() must not be given a null pointer.
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace tolv
