/*
 * Turns the equity table into text and back: equity_table_text writes one line per row with ten
 * decimals, parse_equity_table reads the numbers back in row order, and read_equity_table loads a
 * whole file and hands it to the parser.
 */
#include "tools/preflop_charts/class_equity.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace preflop {

std::string equity_table_text(const EquityTable& equity) {
    std::string text;
    char number[32];
    for (const auto& row : equity) {
        for (int b = 0; b < kNumClasses; ++b) {
            // Only the first value of a row goes without a leading space, so values are split by
            // single spaces.
            std::snprintf(number, sizeof number, b == 0 ? "%.10f" : " %.10f", row[b]);
            text += number;
        }
        text += '\n';
    }
    return text;
}

std::optional<EquityTable> parse_equity_table(const std::string& text) {
    std::istringstream in(text);
    EquityTable equity{};
    for (auto& row : equity) {
        for (auto& value : row) {
            // Text that runs out early or holds a token that is not a number also fails here.
            if (!(in >> value) || value < 0 || value > 1) return std::nullopt;
        }
    }
    std::string rest;
    // Anything left after the last expected value rejects the whole text.
    if (in >> rest) return std::nullopt;
    return equity;
}

std::optional<EquityTable> read_equity_table(const std::string& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return parse_equity_table(text.str());
}

}  // namespace preflop
