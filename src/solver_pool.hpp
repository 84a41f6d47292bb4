#pragma once
// Placeholder until the solver pool is wired to the engine's worker pool.

namespace varnel {

struct SolverPool {};

}  // namespace varnel
