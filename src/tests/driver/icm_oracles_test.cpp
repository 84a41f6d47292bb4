// ICM spots through the headless driver, held against oracles that need no
// tournament arithmetic:
// - heads-up for first and second prize, tournament equity is linear in
//   chips, so the spot is the chip spot: the page's solve loop reads the same
//   exploitability, takes about as many steps and shows the same values;
// - facing an all-in, a hand that mixes is indifferent between folding and
//   calling, and a hand that always folds gets at least its call's value;
// - the payouts' unit is no part of the spot: paid 1 or 1000, or 5, 3, 2 or
//   500, 300, 200, the values in chips are the same, and winner-take-all is
//   linear in chips, so it is the chip spot however small the prize.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "src/tests/commands/page_solve.hpp"
#include "src/tests/commands/spot_fixture.hpp"
#include "src/tests/driver/driver_process.hpp"

namespace varnel {
namespace {

using testing_support::DriverProcess;

constexpr double kTarget = 0.003 * kPot;  // the page's default target, 0.3 % of the pot
constexpr uint8_t k7c = 20;

void set_up(DriverProcess& driver, const Json& args, const char* oop = kOopRange,
            const char* ip = kIpRange) {
    driver.value("range_from_string", {{"player", 0}, {"str", oop}});
    driver.value("range_from_string", {{"player", 1}, {"str", ip}});
    EXPECT_EQ(driver.value("game_init", args), Json(nullptr)) << args.dump();
    driver.value("set_num_threads", {{"numThreads", 2}});
    driver.value("game_allocate_memory", {{"enableCompression", false}});
}

TEST(IcmOracles, HeadsUpForFirstAndSecondIsTheChipSpot) {
    Json args = spot_args(kTurnBoard);
    args["usingIcm"] = true;
    args["payoutsIcm"] = {70, 30};
    args["stacksIcm"] = Json::array();  // no other player
    args["oopStackIcm"] = 100;
    args["ipStackIcm"] = 100;
    DriverProcess chips(VARNEL_CMD), icm(VARNEL_CMD);
    set_up(chips, spot_args(kTurnBoard));
    set_up(icm, args);
    const SolveRun chip_run = solve_to_target(chips, kTarget);
    const SolveRun icm_run = solve_to_target(icm, kTarget);
    EXPECT_NEAR(icm_run.first(), chip_run.first(), 0.02 * chip_run.first());
    EXPECT_GT(chip_run.steps, 0);
    EXPECT_LE(std::abs(icm_run.steps - chip_run.steps), 0.25 * chip_run.steps)
        << "steps to the target: chips " << chip_run.steps << ", ICM " << icm_run.steps;

    // The values against the chip spot solved as many steps, where the page
    // shows them: the root, facing a bet, the river to come after a bet and a
    // call, and that street's river cards. Payoffs in payout units round
    // otherwise than chips do; the solve answers that with other strategies
    // for actions that are never taken, so their values and the lines behind
    // them are no measure of the unit.
    DriverProcess same_steps(VARNEL_CMD);
    set_up(same_steps, spot_args(kTurnBoard));
    solve_steps_as_page(same_steps, icm_run.steps);
    const auto values = [](const Json& reply) {
        return Json{{"ev", reply["ev"]}, {"equity", reply["equity"]}};
    };
    const double tolerance = 0.005 * kPot;
    const Json lines[] = {Json::array(), {1}, {1, 1}};
    for (const Json& line : lines) {
        for (DriverProcess* d : {&same_steps, &icm}) d->value("game_apply_history", {{"history", line}});
        expect_same_values(values(same_steps.value("game_get_results")),
                           values(icm.value("game_get_results")), "results after " + line.dump(),
                           tolerance, kPot);
    }
    const Json reports = {{"append", {255}}, {"numActions", 2}};
    expect_same_values(values(same_steps.value("game_get_chance_reports", reports)),
                       values(icm.value("game_get_chance_reports", reports)), "chance reports",
                       tolerance, kPot);
}

// A bubble: four players left, three paid. OOP may check or move all in on
// the river; IP then folds or calls.
TEST(IcmOracles, FacingAnAllInFoldingIsValuedLikeCalling) {
    constexpr int kBubblePot = 100;
    Json args = spot_args({kQs, kJh, k2h, k8d, k7c});
    args["startingPot"] = kBubblePot;
    args["effectiveStack"] = 1000;
    args["oopRiverBet"] = "a";
    args["oopRiverRaise"] = "";
    args["ipRiverBet"] = "";
    args["ipRiverRaise"] = "";
    args["usingIcm"] = true;
    args["payoutsIcm"] = {50, 30, 20};
    args["stacksIcm"] = {2000, 300};
    args["oopStackIcm"] = 1000;
    args["ipStackIcm"] = 1500;
    DriverProcess driver(VARNEL_CMD);
    set_up(driver, args, "AA,KK,QQ,AK,AQs,KQs,T9s,A5s,65s", "QQ-88,AQ,KQ,QJ,QTs,JTs,KJs");
    // Indifference is a property of the equilibrium: at the page's default
    // target a mixing hand's two values may still be several percent of the
    // pot apart, so this solve goes ten times as far.
    solve_to_target(driver, 0.0003 * kBubblePot);

    const Json actions = driver.value("game_actions_after", {{"append", Json::array()}});
    const auto all_in = std::find(actions.begin(), actions.end(), "Allin:1000");
    ASSERT_NE(all_in, actions.end()) << actions;
    driver.value("game_apply_history", {{"history", {all_in - actions.begin()}}});
    ASSERT_EQ(driver.value("game_actions_after", {{"append", Json::array()}}),
              Json({"Fold:0", "Call:0"}));
    const Json results = driver.value("game_get_results");
    ASSERT_EQ(results["current_player"], "ip");
    const Json& weights = results["weights"][1];
    const Json& strategy = results["strategy"];
    const Json& action_ev = results["action_ev"];
    const size_t hands = weights.size();
    const double few = 0.02 * kBubblePot;
    int mixed = 0, folded = 0;
    for (size_t h = 0; h < hands; ++h) {
        if (weights[h].get<double>() == 0.0) continue;
        const double fold = strategy[h].get<double>();
        const double fold_ev = action_ev[h].get<double>();
        const double call_ev = action_ev[hands + h].get<double>();
        if (fold > 0.05 && fold < 0.95) {
            EXPECT_NEAR(fold_ev, call_ev, few) << "a mixing hand, " << h << " folds " << fold;
            ++mixed;
        } else if (fold >= 0.999) {
            EXPECT_GE(fold_ev, call_ev - 0.01 * kBubblePot) << "a pure fold, hand " << h;
            ++folded;
        }
    }
    EXPECT_GT(mixed, 0) << "the oracle needs a hand that mixes";
    EXPECT_GT(folded, 0) << "and one that always folds";
}

// Each player's range EV in chips where the game stands, as the results
// screen sums it: the hands' EVs weighted by their normalisers.
std::array<double, 2> range_evs(DriverProcess& driver) {
    const Json results = driver.value("game_get_results");
    std::array<double, 2> evs{};
    for (int p = 0; p < 2; ++p) {
        const Json& weights = results["normalizer"][p];
        const Json& ev = results["ev"][p];
        double sum = 0.0, total = 0.0;
        for (size_t h = 0; h < weights.size(); ++h) {
            sum += weights[h].get<double>() * ev[h].get<double>();
            total += weights[h].get<double>();
        }
        evs[p] = sum / total;
    }
    return evs;
}

// A river with a 75 % bet and all-in, pot 100, both players 1000 deep in the
// tournament; solved to 0.1 % of the pot, the range EVs of two ways of
// writing the same tournament may differ by no more than that.
TEST(IcmOracles, PayoutsInAnyUnitGiveTheSameValues) {
    static constexpr int kRiverPot = 100;
    const auto args_paying = [](Json payouts, Json stacks) {
        Json args = spot_args({kQs, kJh, k2h, k8d, k7c});
        args["startingPot"] = kRiverPot;
        args["effectiveStack"] = 1000;
        for (const char* player : {"oop", "ip"}) {
            args[std::string(player) + "RiverBet"] = "75%";
            args[std::string(player) + "RiverRaise"] = "a";
        }
        if (payouts.is_null()) return args;
        args["usingIcm"] = true;
        args["payoutsIcm"] = payouts;
        args["stacksIcm"] = stacks;
        args["oopStackIcm"] = 1000;
        args["ipStackIcm"] = 1000;
        return args;
    };
    const auto solved_evs = [&](const Json& args) {
        DriverProcess driver(VARNEL_CMD);
        set_up(driver, args);
        solve_to_target(driver, 0.001 * kRiverPot);
        return range_evs(driver);
    };
    const struct {
        Json payouts, scaled, stacks;
        bool linear_in_chips;
        const char* why;
    } cases[] = {
        {{1}, {1000}, {800}, true, "winner takes all"},
        {{5, 3, 2}, {500, 300, 200}, {800, 1200}, false, "a bubble, three paid of four"},
    };
    const double tolerance = 0.001 * kRiverPot;
    const std::array<double, 2> chips = solved_evs(args_paying(nullptr, nullptr));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::array<double, 2> small = solved_evs(args_paying(c.payouts, c.stacks));
        const std::array<double, 2> large = solved_evs(args_paying(c.scaled, c.stacks));
        for (int p = 0; p < 2; ++p) {
            EXPECT_NEAR(small[p], large[p], tolerance) << "player " << p;
            if (c.linear_in_chips) EXPECT_NEAR(small[p], chips[p], tolerance) << "player " << p;
        }
    }
}

}  // namespace
}  // namespace varnel
