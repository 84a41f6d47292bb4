#pragma once
// The page's text forms of actions: the line text and the action label.
//
// Line text (`ActionLineText`) is how a line of the betting tree travels
// between page and program and how saved tree configurations store their added
// and removed lines: "(Root)" for the empty line, otherwise one token per
// action, "F", "X", "C", or "B", "R", "A" followed by the street amount in
// decimal ("X-B30-C|X-X|B60"). "|" follows a token that closed a street (a call,
// or the second check in a row) and "-" any other; the reader treats both
// alike. Several lines are joined with ","; readers differ on an empty last
// piece (the tree editor skips one, a game set-up refuses it), so
// `split_line_list` keeps every piece and leaves that rule to its caller.
//
// An action label (`ActionLabel`) names one available action for the page:
// "Fold:0", "Check:0", "Call:0", "Bet:75", "Raise:250", "Allin:1000".
//
// Writing is linear in the number of actions; reading in the text's length.
// Lines never hold `None` or `Chance`: writing one is a broken invariant.

#include <string>
#include <string_view>
#include <vector>

#include "quillet/src/action_tree.hpp"
#include "quillet/src/result.hpp"

namespace varnel {

using quillet::Line;

// "(Root)" for the empty line.
std::string line_to_text(const Line& line);
// The lines' texts joined with ","; "" for no lines.
std::string lines_to_text(const std::vector<Line>& lines);

// One token: "F", "X" or "C" exactly, else "A", "B" or "R" followed by a
// decimal 32-bit amount with an optional sign. Fails with
// "Invalid line token: " followed by the token.
quillet::Result<quillet::Action> parse_line_token(std::string_view token);
// One line, split at every "-" and "|". "(Root)" and "" are not lines here:
// the empty line has no tokens to read. Fails with "Invalid line: " followed
// by the text.
quillet::Result<Line> parse_line_text(std::string_view text);

// The pieces between the ","s, empty ones included: "" gives one empty piece.
std::vector<std::string_view> split_line_list(std::string_view text);

std::string action_label(quillet::Action action);

}  // namespace varnel
