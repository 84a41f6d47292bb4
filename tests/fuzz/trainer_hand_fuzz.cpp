// libFuzzer harness: any bytes through the trainer-hand decoder, from memory and
// from a stream. A hand that decodes must encode back to the bytes it was read
// from (less whatever followed it).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>

#include "src/state/trainer_hand_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace varnel::trainer;
    const std::span<const uint8_t> bytes(data, size);
    auto from_memory = decode_trainer_hand(bytes);
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    auto from_stream = decode_trainer_hand(stream);
    if (from_memory.ok() != from_stream.ok()) std::abort();
    if (!from_memory.ok()) {
        if (from_memory.error() != from_stream.error()) std::abort();
        return 0;
    }
    const auto encoded = encode_trainer_hand(*from_memory);
    if (encoded.size() > size || !std::equal(encoded.begin(), encoded.end(), data)) std::abort();
    return 0;
}
