#pragma once
// The application's two looks, in the toolkit's palette type.
#include "platform/ui/theme.h"

namespace tolv {

const ui::Palette& classicPalette();
const ui::Palette& smartPalette();

}  // namespace tolv
