#pragma once
// The window's icon in the sizes the desktop picks from (32, 128 and 256
// pixels), as PNG files built into the executable from src/shell/icons/.

#include <span>
#include <vector>

namespace varnel {

std::vector<std::span<const unsigned char>> window_icon_pngs();

}  // namespace varnel
