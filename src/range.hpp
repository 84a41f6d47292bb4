#pragma once
// Placeholder until the range commands land: they replace this file with the
// ranges the page edits (six of them, every weight 0 at start-up).

namespace varnel {

struct RangeManager {};

}  // namespace varnel
