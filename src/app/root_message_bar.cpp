/*
 * Forwards bars to the bound host; the QPointer turns null if it is destroyed.
 */
#include "app/root_message_bar.h"

namespace tolv {

RootMessageBar rootMessageBar;

ui::TransientBar* RootMessageBar::show(const ui::BarOptions& options) const {
    if (!host_) return nullptr;
    return ui::showTransientBar(host_.data(), options);
}

}  // namespace tolv
