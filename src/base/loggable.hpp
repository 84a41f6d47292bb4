#pragma once
// Text from outside the program (a remote server's reply) made fit for one log
// line: what a server sends must not forge log lines or drive the terminal that
// shows them, nor flood the log.
//
// Control characters (C0, DEL and C1) are written as escapes ("\n", "\r", "\t",
// "\x1b", "\u{85}"), a backslash as "\\", invalid UTF-8 as U+FFFD; and only the
// first `max_bytes` bytes of the text are kept, cut at a character's start and
// followed by "… (N bytes)" with the whole text's length. Linear in the length
// of the kept prefix.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnel {

inline constexpr std::size_t kLoggedPrefixBytes = 256;

std::string loggable(std::string_view text, std::size_t max_bytes = kLoggedPrefixBytes);

}  // namespace varnel
