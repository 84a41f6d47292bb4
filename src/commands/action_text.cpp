/*
 * Converts between actions and the page's line tokens and labels. Writing renders each action as a
 * token and picks each separator from how the preceding actions closed the street. Reading splits
 * on separators and parses each token, and one bad token fails the whole line. Chance and empty
 * actions reach panic in both writers.
 */
#include "src/commands/action_text.hpp"

#include <charconv>
#include <cstdint>

#include "src/base/crash_hook.hpp"

namespace varnel {

using quillet::Action;
using quillet::ActionKind;

namespace {

std::string token_text(Action action) {
    switch (action.kind()) {
        case ActionKind::Fold:
            return "F";
        case ActionKind::Check:
            return "X";
        case ActionKind::Call:
            return "C";
        case ActionKind::Bet:
            return "B" + std::to_string(action.amount());
        case ActionKind::Raise:
            return "R" + std::to_string(action.amount());
        case ActionKind::AllIn:
            return "A" + std::to_string(action.amount());
        case ActionKind::None:
        case ActionKind::Chance:
            break;
    }
    panic("a line holds no chance action and no empty one");
}

// from_chars takes a "-" but not a "+"; saved configurations may hold either.
bool parse_amount(std::string_view text, std::int32_t& amount) {
    // A '+' is stripped only when no '-' follows it, so "+-5" keeps its '+' and from_chars fails.
    // The check ptr == end rejects trailing characters such as "30x".
    if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, amount);
    return error == std::errc() && ptr == end;
}

}  // namespace

std::string line_to_text(const Line& line) {
    if (line.empty()) return "(Root)";
    std::string text;
    // Actions that closed the current street so far: a call closes it at once,
    // a check counts, anything else reopens it.
    int closing = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i > 0) {
            // For X, B30, C, X, X, B60: after X closing is 1, so '-'; B30 resets it to 0; C sets
            // 2, so the next separator is '|' and closing resets. X, X reaches 2 again, giving
            // "X-B30-C|X-X|B60".
            text += closing == 2 ? '|' : '-';
            if (closing == 2) closing = 0;
        }
        text += token_text(line[i]);
        switch (line[i].kind()) {
            case ActionKind::Check:
                closing += 1;
                break;
            case ActionKind::Call:
                closing = 2;
                break;
            default:
                closing = 0;
                break;
        }
    }
    return text;
}

std::string lines_to_text(const std::vector<Line>& lines) {
    std::string text;
    // Each line is written on its own, so an empty line appears as (Root) inside the list.
    for (const Line& line : lines) {
        if (!text.empty()) text += ',';
        text += line_to_text(line);
    }
    return text;
}

quillet::Result<Action> parse_line_token(std::string_view token) {
    if (token == "F") return Action::fold();
    if (token == "X") return Action::check();
    if (token == "C") return Action::call();
    std::int32_t amount = 0;
    // The size check makes sure an amount follows the letter. An unknown letter with a valid
    // amount, such as "Q30", still falls through to the failure.
    if (token.size() >= 2 && parse_amount(token.substr(1), amount)) {
        switch (token.front()) {
            case 'A':
                return Action::all_in(amount);
            case 'B':
                return Action::bet(amount);
            case 'R':
                return Action::raise(amount);
        }
    }
    return quillet::fail("Invalid line token: " + std::string(token));
}

quillet::Result<Line> parse_line_text(std::string_view text) {
    Line line;
    std::size_t start = 0;
    while (true) {
        // An empty piece, from "" or a doubled separator as in "X--C", parses as an empty token
        // and fails the line. When end is npos, substr clamps the count, so the last piece runs to
        // the end of the text.
        std::size_t end = text.find_first_of("-|", start);
        auto action = parse_line_token(text.substr(start, end - start));
        if (!action) return quillet::fail("Invalid line: " + std::string(text));
        line.push_back(*action);
        if (end == std::string_view::npos) return line;
        start = end + 1;
    }
}

std::vector<std::string_view> split_line_list(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(',', start);
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

std::string action_label(Action action) {
    switch (action.kind()) {
        case ActionKind::Fold:
            return "Fold:0";
        case ActionKind::Check:
            return "Check:0";
        case ActionKind::Call:
            return "Call:0";
        case ActionKind::Bet:
            return "Bet:" + std::to_string(action.amount());
        case ActionKind::Raise:
            return "Raise:" + std::to_string(action.amount());
        case ActionKind::AllIn:
            return "Allin:" + std::to_string(action.amount());
        case ActionKind::None:
        case ActionKind::Chance:
            break;
    }
    panic("only a decision node's actions have a label");
}

}  // namespace varnel
