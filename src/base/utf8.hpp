#pragma once
// UTF-8 text from bytes that may not be UTF-8.
//
// `utf8_lossy` keeps every well-formed sequence and replaces each ill-formed one (bad lead
// byte, missing continuation, overlong form, surrogate, beyond U+10FFFF) by U+FFFD; since
// U+FFFD is itself well-formed, the bytes are valid UTF-8 exactly when nothing was replaced.
// Both are linear in the length.

#include <string>
#include <string_view>

namespace varnel {

void append_utf8(std::string& out, char32_t code_point);
std::string utf8_lossy(std::string_view bytes);
bool is_utf8(std::string_view bytes);
// The longest prefix of valid UTF-8 `text` that is at most `max_bytes` long and ends
// between two characters.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes);

}  // namespace varnel
