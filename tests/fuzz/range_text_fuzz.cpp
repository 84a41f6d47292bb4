// libFuzzer harness: any text through the range parser, and what it parses
// through the writer and back.
//
// A text either fails with a message that is valid UTF-8, or gives weights in
// [0, 1] whose written text reads back to the same range.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillet/src/range.hpp"
#include "src/base/utf8.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto range = quillet::Range::from_text(text);
    if (!range.ok()) {
        fuzz_check(varnel::is_utf8(range.error()), "a parse error that is not UTF-8");
        return 0;
    }
    for (float weight : range->weights) {
        fuzz_check(weight >= 0.0f && weight <= 1.0f, "a parsed weight outside [0, 1]");
    }
    auto again = quillet::Range::from_text(quillet::range_to_text(*range));
    fuzz_check(again.ok() && again->weights == range->weights,
               "the written text does not read back to the same range");
    return 0;
}
