#pragma once
// The page's build output, compiled into the executable by the build
// (varnel-embed-page writes the definition).

#include <span>

#include "src/page/page_assets.hpp"

namespace varnel {

std::span<const EmbeddedAsset> embedded_page();

}  // namespace varnel
