/*
 * Keeps the PIN pad's state and translates keys, sign-in failures, names and widths into what the
 * picker shows. select() has to come first, since keys are ignored without an operator; digits
 * then build up until Submit is returned. The caller brackets the sign-in with beginSignIn() and
 * signInEnded(), between which keys are ignored, and reports a failure through signInFailed().
 */
#include "features/operator/domain/pin_entry.h"

#include <Qt>

#include "features/operator/domain/pos_operator.h"
#include "platform/auth/auth_exception.h"

namespace tolv {

void PinEntry::select(const QString& uid) {
    selected_ = uid;
    pin_.clear();
    error_ = {};
}

PinEntry::Result PinEntry::digit(QChar d) {
    if (!keysEnabled() || !d.isDigit() || pin_.size() >= kPinLength) return Result::Ignored;
    pin_.append(d);
    error_ = {};
    return pin_.size() == kPinLength ? Result::Submit : Result::Changed;
}

PinEntry::Result PinEntry::backspace() {
    if (!keysEnabled() || pin_.isEmpty()) return Result::Ignored;
    pin_.chop(1);
    return Result::Changed;
}

// A failed sign-in empties the PIN, so Enter then does nothing. signInEnded() keeps the digits, so
// Enter can submit the same PIN again after an attempt that did not fail.
PinEntry::Result PinEntry::enter() {
    if (!keysEnabled() || pin_.size() != kPinLength) return Result::Ignored;
    return Result::Submit;
}

void PinEntry::signInFailed(UiMessage message) {
    error_ = std::move(message);
    pin_.clear();
}

std::optional<PinKey> pinKeyFor(int qtKey) {
    // Qt numbers Key_0 to Key_9 consecutively, so Key_7 - Key_0 is 7 and u'0' + 7 is '7'.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return PinKey{PinKey::Kind::Digit, QChar(u'0' + (qtKey - Qt::Key_0))};
    if (qtKey == Qt::Key_Backspace) return PinKey{PinKey::Kind::Backspace, {}};
    if (qtKey == Qt::Key_Enter || qtKey == Qt::Key_Return) return PinKey{PinKey::Kind::Enter, {}};
    return std::nullopt;
}

// A null failure, an auth code not listed here and an exception of another type all fall through
// to the last return.
UiMessage signInFailureMessage(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const PinSuffixMissingError&) {
        return {QStringLiteral("PIN sign-in is not set up on this till. Ask your administrator to set the PIN suffix."), {}};
    } catch (const auth::AuthException& e) {
        if (e.code() == QLatin1String("network-request-failed")) return {QStringLiteral("Could not connect: {0}"), {QString::fromUtf8(e.what())}};
        if (e.code() == QLatin1String("too-many-requests"))
            return {QStringLiteral("Too many wrong attempts. Try again in 15 minutes."), {}};
    } catch (...) {
    }
    return {QStringLiteral("Incorrect PIN"), {}};
}

QString badgeInitial(const QString& displayName) {
    if (displayName.isEmpty()) return QStringLiteral("?");
    // A character outside the basic plane is two code units; keep both.
    const int length = displayName.at(0).isHighSurrogate() && displayName.size() > 1 ? 2 : 1;
    return displayName.left(length).toUpper();
}

PickerLayout pickerLayoutFor(int bodyWidth) {
    return bodyWidth > 760 ? PickerLayout::SideBySide : PickerLayout::Stacked;
}

}  // namespace tolv
