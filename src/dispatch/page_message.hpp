#pragma once
// One page message as the dispatcher reads it: a JSON object {"cmd": name,
// "callback": id, "error": id, ...arguments}, parsed once.
//
// Two limits keep a hostile or broken page from taking the process down, both
// far above anything the page sends: a message over kMaxPageMessageBytes is not
// parsed at all (only its reply ids are looked for, at the front, where the
// page writes them), and one nested deeper than kMaxPageJsonDepth keeps only
// its shallow part. Either is refused with an error reply when its ids can be
// read, and so is a message the parser refuses, such as one holding a lone
// surrogate escape ("\ud800", which a page's string may carry): its ids are
// looked for with every unreadable string emptied. Without readable ids a
// message cannot be answered: reading it fails.
//
// Cost: linear in the message's length; a refused message's deep or excess part
// is scanned but never stored.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/base/json_reader.hpp"

namespace varnel {

inline constexpr std::size_t kMaxPageMessageBytes = std::size_t{16} << 20;
inline constexpr int kMaxPageJsonDepth = 128;

struct PageMessage {
    uint32_t callback = 0;
    uint32_t error = 0;
    Json body;            // the whole object; null when refused
    std::string refusal;  // why the message is refused, or empty
};

quillet::Result<PageMessage> read_page_message(std::string_view text);

}  // namespace varnel
