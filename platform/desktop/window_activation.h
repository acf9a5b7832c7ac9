#pragma once
class QWidget;

namespace desktop {

// Brings a window back for the user: out of the minimised state (into the state it had
// before, such as maximised), shown, raised above other windows and made active.
void restoreAndRaise(QWidget* window);

}  // namespace desktop
