// libFuzzer harness: any text through the reader of the hand service's reply.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/online/lambda_response.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reply =
        varnel::parse_lambda_response(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)reply;
    return 0;
}
