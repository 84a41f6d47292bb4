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

constexpr double kTargetExploitability = 0.01;  // bb per deal that reaches a jam spot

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
    const std::filesystem::path root = argv[2];
    int written = 0;
    for (const auto& [format, stacks] : offered_formats()) {
        for (double stack : stacks) {
            const auto folder = format.name + "/" + std::to_string(int(stack)) + "bb";
            const auto made = format_charts(format, stack, equity, kTargetExploitability);
            for (const auto& spot : made.jam_spots) {
                std::printf("%s %s against %s: exploitability %.5f bb\n", folder.c_str(),
                            spot.jammer_chart.c_str(), spot.caller_chart.c_str(),
                            spot.exploitability);
            }
            for (const auto& [path, chart] : made.charts) {
                const auto file = root / folder / path;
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
