#pragma once
// Texts users type (ranges, bet sizes), read by whole characters and quoted
// in messages.
//
// A text may hold characters of several bytes: the parsers read characters,
// and a message quotes a character whole. A byte that does not belong to
// valid UTF-8 is shown as "\xNN", so that every message stays valid UTF-8.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct TextChar {
    std::string_view bytes;  // one character, or one byte that is not UTF-8
    bool valid;
};

// The character that starts at byte `at` of `text`.
TextChar char_at(std::string_view text, std::size_t at);

// The characters of a text, one after the other.
std::vector<TextChar> chars_of(std::string_view text);

// A character as a message may quote it.
std::string shown(TextChar c);

// A text as a message may quote it.
std::string text_of(std::string_view text);

// The opening of a text as a message may quote it: whole characters up to
// `bytes` bytes of the text, then "…" when the text goes on.
std::string opening_of(std::string_view text, std::size_t bytes);

}  // namespace quillet
