#pragma once
// A message kept as its English text and arguments, translated each time it is shown,
// so that a language switch re-translates a message already on screen.
#include <QString>
#include <QStringList>

#include "core/i18n/tr.h"

namespace tolv {

struct UiMessage {
    QString english;
    QStringList args;

    bool isEmpty() const { return english.isEmpty(); }
    QString text() const { return english.isEmpty() ? QString() : tolv::tr(english, args); }

    bool operator==(const UiMessage&) const = default;
};

}  // namespace tolv
