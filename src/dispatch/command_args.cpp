/*
 * Reads the page's append indices, turning each -1 into the all-ones uint64 index and failing on a
 * value that is not an array.
 */
#include "src/dispatch/command_args.hpp"

#include <limits>

namespace varnel {

Result<AppendIndices> ArgReader::read_append_indices(const Json& value) {
    if (!value.is_array()) return fail(detail::invalid_type(value, "a sequence"));
    AppendIndices out;
    out.indices.reserve(value.size());
    for (const Json& element : value) {
        // JavaScript cannot carry 2^64 - 1; the page writes -1 for it.
        if (element.is_number_integer() && element.get<int64_t>() == -1) {
            out.indices.push_back(std::numeric_limits<uint64_t>::max());
            continue;
        }
        // Any other element goes to read_json, and its first error fails the whole list.
        auto index = read_json<uint64_t>(element);
        if (!index) return fail(index.error());
        out.indices.push_back(*index);
    }
    return out;
}

}  // namespace varnel
