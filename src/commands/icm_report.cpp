/*
 * Writes the ICM report lines to standard output: the raw inputs, the values the set-up game
 * computed, and an exploitability line. Each function builds its text in a string stream and
 * writes it with one flushed output call. The floating-point values go through decimal_text.
 */
#include "src/commands/icm_report.hpp"

#include <charconv>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "quillet/src/game/base.hpp"

namespace varnel {

namespace {

// Formats the values as "[a, b, c]"; an empty vector gives "[]".
std::string list_text(const std::vector<int32_t>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(values[i]);
    }
    return text + "]";
}

// Shortest for the value's own type: a float's digits, not its double's. No
// double takes more than 330 characters written out in full.
template <class Real>
std::string decimal_text(Real value) {
    char buffer[400];
    // Fixed notation without a precision gives the shortest digits that round-trip for Real, so a
    // float 0.1 prints as 0.1 rather than as its double expansion.
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, written.ptr);
}

}  // namespace

void print_icm_inputs(const TreeFields& args) {
    std::ostringstream out;
    out << "using icm: " << (args.using_icm ? "true" : "false") << '\n'
        << "payouts icm: " << list_text(args.payouts_icm) << '\n'
        << "stacks icm: " << list_text(args.stacks_icm) << '\n'
        << "oop stack icm: " << args.oop_stack_icm << '\n'
        << "ip stack icm: " << args.ip_stack_icm << '\n';
    std::cout << out.str() << std::flush;
}

void print_icm_values(const quillet::PostFlopGame& game) {
    std::ostringstream out;
    out << "-----------self.total_payout: " << game.icm_total_payout << '\n'
        << "oop_icm_value: " << decimal_text(game.icm_stack_values[0])
        << " ip_icm_value: " << decimal_text(game.icm_stack_values[1]) << '\n'
        << "sorted stacks: " << list_text(quillet::icm_sorted_stacks(game.tree_config)) << '\n';
    std::cout << out.str() << std::flush;
}

void print_icm_exploitability(const quillet::PostFlopGame& game, float exploit) {
    std::ostringstream out;
    // The payout and the effective stack are converted to float before printing, so they show a
    // float's digits.
    out << "payout: " << decimal_text(static_cast<float>(game.icm_total_payout))
        << ", effective_stack: " << decimal_text(static_cast<float>(game.icm_effective_stack))
        << ", exploit: " << decimal_text(exploit) << '\n';
    std::cout << out.str() << std::flush;
}

}  // namespace varnel
