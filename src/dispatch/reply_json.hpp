#pragma once
// JSON as it leaves for the page. A float32 goes out in its shortest float32
// form (0.1f reaches the page as 0.1, not 0.10000000149011612); a non-finite
// number is written as null.

#include <string>
#include <vector>

#include "src/base/json_reader.hpp"

namespace varnel {

// The double whose shortest text equals `value`'s shortest float32 text.
double page_float(float value);

// A float32 list written element by element through `page_float`.
OrderedJson page_floats(const std::vector<float>& values);

// The text of `value` as it leaves for the page: a string that is not UTF-8
// (a file name, a system's error text) has its bad bytes replaced by U+FFFD
// instead of failing the write.
template <class J>
std::string json_text(const J& value) {
    return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace varnel
