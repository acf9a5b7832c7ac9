#pragma once
// The rules of the operator picker's PIN pad, without widgets: which operator is
// chosen, the digits typed so far, whether a sign-in runs and the message under the dots.
#include <QChar>
#include <QString>
#include <exception>
#include <optional>

#include "core/i18n/ui_message.h"

namespace tolv {

inline constexpr int kPinLength = 4;

class PinEntry {
public:
    enum class Result { Ignored, Changed, Submit };

    // A tile tap: that operator, an empty PIN, no message.
    void select(const QString& uid);
    const std::optional<QString>& selectedUid() const { return selected_; }

    const QString& pin() const { return pin_; }
    const UiMessage& error() const { return error_; }
    bool signingIn() const { return signingIn_; }
    // Every key of the pad, backspace included.
    bool keysEnabled() const { return selected_.has_value() && !signingIn_; }

    // Appends the digit and clears the message; the fourth digit asks for a sign-in.
    Result digit(QChar d);
    // Removes the last digit; the message stays.
    Result backspace();
    // A complete PIN that is not being signed in yet is submitted again.
    Result enter();

    void beginSignIn() { signingIn_ = true; }
    // The message shows under the dots and the PIN is emptied for the next try.
    void signInFailed(UiMessage message);
    void signInEnded() { signingIn_ = false; }

private:
    std::optional<QString> selected_;
    QString pin_;
    UiMessage error_;
    bool signingIn_ = false;
};

// A key of the physical keyboard as a pad key.
struct PinKey {
    enum class Kind { Digit, Backspace, Enter };
    Kind kind = Kind::Digit;
    QChar digit;
};
// Digits (main row and keypad), Backspace, Enter and Return; none for any other key.
std::optional<PinKey> pinKeyFor(int qtKey);

// What the picker shows for a failed sign-in: "Incorrect PIN" for a refused PIN (and
// anything unrecognised); the connection failure when the service could not be reached;
// the lock-out when it refused for too many attempts; the missing PIN setting.
UiMessage signInFailureMessage(std::exception_ptr failure);

// The badge letter of a tile: the display name's first character in upper case, "?"
// for an empty name.
QString badgeInitial(const QString& displayName);

enum class PickerLayout { SideBySide, Stacked };
// Wider than 760 px: grid and pad side by side; otherwise stacked.
PickerLayout pickerLayoutFor(int bodyWidth);

}  // namespace tolv
