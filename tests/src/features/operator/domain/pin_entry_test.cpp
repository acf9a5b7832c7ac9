/*
 * Covers the rules behind the PIN screen without any widget: which key presses change or submit
 * the PIN, which keys count at all, how a failed sign-in is worded, and how the operator tiles are
 * labelled and laid out. PinEntry is a small state machine. Selecting an operator turns the keys
 * on, the fourth digit asks for a submit, and beginSignIn and signInEnded bracket the time in
 * which input is ignored. A failure is reported between those two calls.
 */
#include "features/operator/domain/pin_entry.h"

#include <gtest/gtest.h>

#include "core/functions/callables.h"
#include "core/i18n/app_lang.h"
#include "features/operator/domain/pos_operator.h"
#include "platform/auth/auth_exception.h"

namespace tolv {
namespace {

using R = PinEntry::Result;

TEST(PinEntry, KeysDoNothingUntilAnOperatorIsSelected) {
    PinEntry e;
    EXPECT_FALSE(e.keysEnabled());
    EXPECT_EQ(e.digit('1'), R::Ignored);
    EXPECT_EQ(e.backspace(), R::Ignored);
    EXPECT_EQ(e.pin(), "");
}

TEST(PinEntry, TheFourthDigitSubmitsAndAFifthCannotBeTyped) {
    PinEntry e;
    e.select("u1");
    EXPECT_EQ(e.digit('1'), R::Changed);
    EXPECT_EQ(e.digit('2'), R::Changed);
    EXPECT_EQ(e.digit('3'), R::Changed);
    // The result of the key press tells the caller to start the sign-in; PinEntry does not start
    // it on its own, hence the explicit beginSignIn.
    EXPECT_EQ(e.digit('4'), R::Submit);
    EXPECT_EQ(e.pin(), "1234");
    e.beginSignIn();
    EXPECT_FALSE(e.keysEnabled()) << "keys are off while signing in";
    EXPECT_EQ(e.digit('5'), R::Ignored);
    EXPECT_EQ(e.backspace(), R::Ignored);
    // No failure was reported, so the four digits are still there: a fifth is refused and Enter
    // can send them again.
    e.signInEnded();
    EXPECT_EQ(e.digit('5'), R::Ignored) << "never more than four digits";
    EXPECT_EQ(e.pin(), "1234");
    EXPECT_EQ(e.enter(), R::Submit) << "Enter submits a complete PIN again";
}

TEST(PinEntry, AFailedSignInEmptiesThePinAndTheMessageStaysUntilADigitOrATile) {
    PinEntry e;
    e.select("u1");
    for (QChar d : QStringLiteral("9999")) e.digit(d);
    e.beginSignIn();
    // Reported before signInEnded, so the PIN is already empty when the keys come back on.
    e.signInFailed({"Incorrect PIN", {}});
    e.signInEnded();
    EXPECT_EQ(e.pin(), "");
    EXPECT_EQ(e.error().english, "Incorrect PIN");
    EXPECT_EQ(e.selectedUid(), QString("u1")) << "the operator stays selected";

    // Ignored keys must leave the message alone, or the operator could lose it before reading it.
    EXPECT_EQ(e.backspace(), R::Ignored) << "backspace on an empty PIN does nothing";
    EXPECT_EQ(e.enter(), R::Ignored);
    EXPECT_EQ(e.error().english, "Incorrect PIN");

    e.digit('1');
    EXPECT_TRUE(e.error().isEmpty()) << "a digit clears the message";
    e.digit('2');
    // From "12" one backspace leaves "1", which shows that the digits typed after a failure start
    // from an empty PIN.
    EXPECT_EQ(e.backspace(), R::Changed);
    EXPECT_EQ(e.pin(), "1");

    e.signInFailed({"Incorrect PIN", {}});
    e.digit('7');
    e.select("u2");
    EXPECT_EQ(e.pin(), "") << "another tile empties the PIN";
    EXPECT_TRUE(e.error().isEmpty()) << "and clears the message";
    EXPECT_EQ(e.selectedUid(), QString("u2"));
}

TEST(PinKey, MapsDigitsBackspaceAndEnterOnly) {
    // The result is an optional: recognised keys are dereferenced here, and the keys at the end
    // must give an empty one.
    EXPECT_EQ(pinKeyFor(Qt::Key_0)->digit, QChar('0'));
    EXPECT_EQ(pinKeyFor(Qt::Key_7)->digit, QChar('7'));
    EXPECT_EQ(pinKeyFor(Qt::Key_Backspace)->kind, PinKey::Kind::Backspace);
    EXPECT_EQ(pinKeyFor(Qt::Key_Enter)->kind, PinKey::Kind::Enter);
    EXPECT_EQ(pinKeyFor(Qt::Key_Return)->kind, PinKey::Kind::Enter);
    EXPECT_FALSE(pinKeyFor(Qt::Key_A));
    EXPECT_FALSE(pinKeyFor(Qt::Key_Delete));
    EXPECT_FALSE(pinKeyFor(Qt::Key_Space));
}

// An unknown account and a wrong password share one text, so the screen does not reveal which
// accounts exist. An unexpected error gets that text too, and its own message is not shown.
TEST(SignInFailureMessage, NamesUnreachableServiceAndLockOutButNeverLeaksOtherCauses) {
    struct Case {
        std::exception_ptr failure;
        QString english;
        QString sq;
    };
    const Case cases[] = {
        {std::make_exception_ptr(auth::AuthException("wrong-password", "The password is invalid.")), "Incorrect PIN",
         "PIN i gabuar"},
        {std::make_exception_ptr(auth::AuthException("user-not-found", "No such account.")), "Incorrect PIN",
         "PIN i gabuar"},
        {std::make_exception_ptr(auth::AuthException("too-many-requests", "Locked.")),
         "Too many wrong attempts. Try again in 15 minutes.",
         "Shumë tentativa të gabuara. Provo përsëri pas 15 minutash."},
        {std::make_exception_ptr(auth::AuthException("network-request-failed", "database unreachable")),
         "Could not connect: [auth/network-request-failed] database unreachable",
         "Lidhja dështoi: [auth/network-request-failed] database unreachable"},
        {std::make_exception_ptr(std::runtime_error("boom")), "Incorrect PIN", "PIN i gabuar"},
    };
    // The language is global to the process, so it is saved here and put back after the loop.
    const AppLang saved = AppI18n::lang();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english.toStdString());
        // The message is built once and read in both languages, so text() has to translate when it
        // is called and not when the message is made.
        const UiMessage m = signInFailureMessage(c.failure);
        AppI18n::setLang(AppLang::en);
        EXPECT_EQ(m.text(), c.english);
        AppI18n::setLang(AppLang::sq);
        EXPECT_EQ(m.text(), c.sq);
    }
    AppI18n::setLang(saved);
    // A missing suffix is a setup problem that no other PIN would solve, so it must not be shown
    // as an incorrect PIN.
    const UiMessage missing = signInFailureMessage(std::make_exception_ptr(PinSuffixMissingError()));
    EXPECT_NE(missing.english, "Incorrect PIN");
    EXPECT_TRUE(missing.english.contains("PIN suffix"));
}

TEST(PickerRules, BadgeInitialAndLayoutBreakpoint) {
    EXPECT_EQ(badgeInitial("arta"), "A");
    EXPECT_EQ(badgeInitial("ëndrit"), "Ë");
    EXPECT_EQ(badgeInitial(""), "?");
    // The first character needs two QChars, a surrogate pair. A size of 2 means that both halves
    // were kept and the x was left out; taking one QChar would give half a character.
    EXPECT_EQ(badgeInitial(QString::fromUtf8("\xF0\x9D\x90\x80x")).size(), 2) << "a whole character";
    // The limit belongs to the stacked layout: 760 is still stacked and 761 is the first width
    // that goes side by side.
    EXPECT_EQ(pickerLayoutFor(760), PickerLayout::Stacked);
    EXPECT_EQ(pickerLayoutFor(761), PickerLayout::SideBySide);
    EXPECT_EQ(pickerLayoutFor(320), PickerLayout::Stacked);
}

}  // namespace
}  // namespace tolv
