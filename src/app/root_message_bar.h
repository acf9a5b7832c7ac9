#pragma once
// The application-wide handle on the root's transient-bar host, for code without a
// screen of its own (the fiscal queue processor, the order slips). It has a messenger
// only while the root application is mounted; without one, show() shows nothing.
#include <QPointer>

#include "platform/ui/overlay_host.h"
#include "platform/ui/transient_bar.h"

namespace tolv {

class RootMessageBar {
public:
    // The current messenger, or nullptr before the first frame and after shutdown.
    ui::OverlayHost* currentState() const { return host_.data(); }
    // Shows the bar on the current messenger; nullptr (and nothing shown) without one.
    ui::TransientBar* show(const ui::BarOptions& options) const;

    // The root application binds its host while mounted.
    void attach(ui::OverlayHost* host) { host_ = host; }
    void detach(const ui::OverlayHost* host) {
        if (host_ == host) host_ = nullptr;
    }

private:
    QPointer<ui::OverlayHost> host_;
};

extern RootMessageBar rootMessageBar;

}  // namespace tolv
