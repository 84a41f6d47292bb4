// Writes the preflop chart files under the folder given as the second
// argument, {format}/{stack}bb/{path} for every format and stack depth the
// page offers, from the class equities in the file given as the first:
// varnel-preflop-charts tools/preflop_charts/class_equities.txt resources/preflop_ranges_viewer

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/preflop_charts/charts.hpp"

namespace {

constexpr double kTargetExploitability = 0.01;  // bb per hand
constexpr double kPushFoldStack = 20;

}  // namespace

int main(int argc, char** argv) {
    using namespace preflop;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s EQUITY_TABLE OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const auto parsed = read_equity_table(argv[1]);
    if (!parsed) {
        std::fprintf(stderr, "%s is not a table of 169 x 169 equities\n", argv[1]);
        return 1;
    }
    const auto& equity = *parsed;
    const auto push_fold = solve_push_fold(equity, kPushFoldStack, kTargetExploitability);
    std::printf("push/fold at %gbb: exploitability %.5f bb\n", kPushFoldStack,
                push_fold.exploitability);

    const std::vector<std::string> nine = {"UTG", "UTG1", "UTG2", "LJ", "HJ", "CO", "BTN", "SB", "BB"};
    const std::vector<std::string> six = {"UTG", "HJ", "CO", "BTN", "SB", "BB"};
    const std::vector<std::pair<Format, std::vector<double>>> tables = {
        {{"HU", {"SB", "BB"}, false}, {100, 50}},
        {{"6max", six, false}, {100, 50}},
        {{"9max", nine, false}, {100}},
        {{"6max_mtt", six, true}, {20, 40}},
        {{"9max_mtt", nine, true}, {20, 40}},
    };
    const std::filesystem::path root = argv[2];
    int written = 0;
    for (const auto& [format, stacks] : tables) {
        for (double stack : stacks) {
            const bool solved = format.tournament && stack == kPushFoldStack;
            const auto charts = format_charts(format, stack, equity, solved ? &push_fold : nullptr);
            for (const auto& [path, chart] : charts) {
                const auto file = root / format.name / (std::to_string(int(stack)) + "bb") / path;
                std::filesystem::create_directories(file.parent_path());
                std::ofstream(file) << chart_json(chart);
                ++written;
            }
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    std::printf("%d charts in %.1f s\n", written, elapsed.count());
    return 0;
}
