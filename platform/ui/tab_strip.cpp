/*
 * Sets up a tab bar with keyboard focus, content-width tabs and scroll buttons on overflow.
 */
#include "platform/ui/tab_strip.h"

namespace ui {

TabStrip::TabStrip(QWidget* parent) : QTabBar(parent) {
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideRight);
    setDocumentMode(true);
    setFocusPolicy(Qt::StrongFocus);
}

}  // namespace ui
