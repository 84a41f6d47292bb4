#pragma once
// The page's solve loop and a comparison of what two solves show, for tests
// that hold an ICM spot against an equivalent chip spot. `App` is anything
// that answers `value(cmd, args)` as the page's commands do: the in-process
// harness or the headless driver.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/tests/commands/command_harness.hpp"

namespace varnel {

// What the page's solve loop saw: every exploitability reading, in chips,
// and the steps taken when the target was met.
struct SolveRun {
    std::vector<double> readings;
    int steps = 0;

    double first() const { return readings.at(0); }
};

// Measures, then takes two steps and measures again until the reading is at
// most the target (or 1000 steps), and finalises, as the run-solver screen does.
template <class App>
SolveRun solve_to_target(App& app, double target) {
    SolveRun run;
    const auto measure = [&] {
        run.readings.push_back(std::max(app.value("game_exploitability").template get<double>(), 0.0));
        return run.readings.back();
    };
    for (double exploit = measure(); exploit > target && run.steps < 1000; exploit = measure()) {
        for (int t = run.steps; t < run.steps + 2; ++t) {
            app.value("game_solve_step", {{"currentIteration", t}});
        }
        run.steps += 2;
    }
    app.value("game_finalize");
    return run;
}

// The same loop stopped after `steps` steps instead: to hold a run against
// another that its own readings stopped at that step.
template <class App>
void solve_steps_as_page(App& app, int steps) {
    for (int t = 0; t < steps; ++t) {
        if (t % 2 == 0) app.value("game_exploitability");
        app.value("game_solve_step", {{"currentIteration", t}});
    }
    app.value("game_finalize");
}

// Every number of two replies at the same place, as the page reads them:
// chips within `tolerance`; a realisation, EV / (pot x equity), within what
// that tolerance moves it at an equity of 10 % or more of a pot `pot`.
inline void expect_same_values(const Json& chips, const Json& icm, const std::string& where,
                               double tolerance, double pot) {
    ASSERT_EQ(chips.type(), icm.type()) << where;
    if (chips.is_object()) {
        for (auto it = chips.begin(); it != chips.end(); ++it) {
            const bool shares = it.key() == "eqr";
            expect_same_values(*it, icm.at(it.key()), where + "/" + it.key(),
                               shares ? tolerance / (pot * 0.1) : tolerance, pot);
        }
    } else if (chips.is_array()) {
        ASSERT_EQ(chips.size(), icm.size()) << where;
        for (size_t i = 0; i < chips.size(); ++i) {
            expect_same_values(chips[i], icm[i], where + "/" + std::to_string(i), tolerance, pot);
        }
    } else if (chips.is_number()) {
        EXPECT_NEAR(icm.get<double>(), chips.get<double>(), tolerance) << where;
    } else {
        EXPECT_EQ(icm, chips) << where;
    }
}

}  // namespace varnel
