// libFuzzer harness: any text as the identity provider's key set, read and its
// keys built as a fetch does.
//
// Checked: a set that is read holds at most kMaxKeySetKeys keys, and every key
// is prepared, in order, with its type.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/online/json_web_keys.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto keys =
        varnel::parse_key_set(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!keys) return 0;
    fuzz_check(keys->size() <= varnel::kMaxKeySetKeys, "a set within the key limit");
    const varnel::PreparedKeys prepared = varnel::prepare_keys(*keys);
    fuzz_check(prepared->size() == keys->size(), "every key prepared");
    for (size_t i = 0; i < keys->size(); ++i) {
        fuzz_check((*prepared)[i].kty == (*keys)[i].kty, "the keys in order");
    }
    return 0;
}
