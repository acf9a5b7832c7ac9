#pragma once
class QWidget;

namespace desktop {

// Whether a window manager looks after top-level windows (places, maximises, decorates
// them). False only where the host can tell that none runs: an X11 session without one,
// as on a bare till or a virtual display. Elsewhere true.
bool windowManagerRunning();

// Shows the window maximised. Without a window manager nobody would act on that state,
// so the window then covers its screen's available area itself.
void showMaximized(QWidget* window);

}  // namespace desktop
